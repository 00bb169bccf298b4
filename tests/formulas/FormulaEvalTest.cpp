// The calculation of formulas a file holds without a value: the spreadsheet's rules for numbers,
// text, empty cells and errors, references across sheets, the functions of a form, and the
// faults of what it cannot calculate. Formulas come as the .xlsx reader keeps them (A1 text) and
// as the .xls reader does (BIFF8 tokens).

#include <gtest/gtest.h>

#include <cstring>
#include <variant>

#include "formulas/FormulaEval.h"
#include "formulas/FormulaText.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "workbook/Variant.h"
#include "workbook/XLSCells.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;

namespace {

struct TFault {
  const char16_t* Part;  // a part of the fault's text
};
using TExpected = std::variant<double, std::u16string, bool, TFault>;

class FormulaEval : public ::testing::Test {
 protected:
  void SetUp() override {
    FormatSettings() = TFormatSettings::Russian();
    Book.Sheets()->GetSheet(0)->SetName(u"Шапка");
    Book.Sheets()->GetSheet(1)->SetName(u"Товары");
    Set(0, 0, 0, 2.0);           // A1
    Set(0, 0, 1, 3.0);           // B1
    Set(0, 0, 2, u"4");          // C1: a number typed as text
    Set(0, 0, 4, true);          // E1
    Set(0, 0, 5, u"abc");        // F1
    Set(1, 0, 0, 10.0);          // Товары!A1
  }
  TCell& Cell(int ASheet, int ARow, int ACol) {
    return *Book.Sheets()->GetSheet(ASheet)->Cells()->GetCell(static_cast<uint16_t>(ARow), static_cast<uint16_t>(ACol));
  }
  void Set(int ASheet, int ARow, int ACol, const Variant& AValue) { Cell(ASheet, ARow, ACol).SetValue(AValue); }
  // A formula waiting in row 10 of the first sheet, column ACol.
  void Text(int ACol, const std::string& AFormula) {
    Cell(0, 9, ACol).SetValue(Variant(0.0));  // the 0 a writer stores instead of the value
    KeepFormulaForCalculation(Cell(0, 9, ACol), TFormulaSourceKind::A1Text, AFormula);
  }
  void Expect(TCell& ACell, const TExpected& AWant, const std::string& AWhat) {
    SCOPED_TRACE(AWhat);
    EXPECT_FALSE(NeedsCalculation(ACell));
    const Variant& V = ACell.Value();
    if (const double* D = std::get_if<double>(&AWant)) {
      ASSERT_TRUE(V.IsFloat()) << VarTypeName(V.VarType()) << " " << Utf16ToUtf8(FormulaFault(ACell));
      EXPECT_DOUBLE_EQ(V.AsDouble(), *D);
    } else if (const std::u16string* S = std::get_if<std::u16string>(&AWant)) {
      EXPECT_EQ(S->empty() ? std::u16string() : ValueToText(V), *S);
      EXPECT_EQ(V.IsEmpty(), S->empty());
    } else if (const bool* B = std::get_if<bool>(&AWant)) {
      ASSERT_EQ(V.VarType(), varBoolean) << Utf16ToUtf8(FormulaFault(ACell));
      EXPECT_EQ(V.AsInt64() != 0, *B);
    } else {
      const std::u16string Fault = FormulaFault(ACell);
      EXPECT_NE(Fault.find(std::get<TFault>(AWant).Part), std::u16string::npos) << Utf16ToUtf8(Fault);
      EXPECT_TRUE(V.IsEmpty()) << "a cell without a value keeps none";
    }
  }
  TWorkbook Book{2};
};

TEST_F(FormulaEval, TextFormulasFollowTheSpreadsheetsRules) {
  const std::u16string Resave = u"Откройте файл в Excel или LibreOffice Calc, сохраните его и конвертируйте снова.";
  struct Case {
    std::string Formula;
    TExpected Want;
  } const Cases[] = {
      {"A1*B1", 6.0},
      {"ROUND(F4*0+2.675,2)", 2.68},  // on the 15 digits a spreadsheet keeps, not the binary value
      {"ROUND(1234.5,-2)", 1200.0},
      {"ROUNDUP(1.231,2)", 1.24},
      {"ROUNDDOWN(-1.239,2)", -1.23},
      {"ROUND(3*33.35,2)", 100.05},
      {"C1+1", 5.0},                  // text that spells a number counts in arithmetic
      {"F1+1", TFault{u"даёт ошибку #VALUE!"}},
      {"D1+1", 1.0},                  // an empty cell is 0
      {"D1&\"x\"", std::u16string(u"x")},  // and the empty text
      {"A1&\"-\"&G4", std::u16string(u"2-")},
      {"SUM(A1:F1)", 5.0},            // text, TRUE and empty cells of a range do not count
      {"SUM(A1,C1,E1)", 2.0},         // so do the same cells one by one
      {"SUM(2,\"4\",TRUE)", 7.0},     // given as values they do
      {"SUM(Товары!A1:A3)*2", 20.0},
      {"'Товары'!A1/4", 2.5},
      {"Нет!A1", TFault{u"даёт ошибку #REF!"}},
      {"IF(A1>B1,\"a\",\"b\")", std::u16string(u"b")},
      {"IF(D1=0,1,2)", 1.0},
      {"IF(F1=\"ABC\",1)", 1.0},      // text compares without case
      {"IF(A1>5,1)", false},
      {"IF(F1,1,2)", TFault{u"#VALUE!"}},
      {"1/0", TFault{u"формула =1/0 даёт ошибку #DIV/0!: исправьте формулу"}},
      {"-2^2", 4.0},
      {"50%*A1", 1.0},
      {"2*-A1%", -0.04},
      {"MIN(A1:B1)+MAX(A1:B1)", 5.0},
      {"MIN(F1)", 0.0},
      {"PRODUCT(A1:B1,2)", 12.0},
      {"AND(TRUE,A1>1)", true},
      {"OR(FALSE,0)", false},
      {"NOT(A1=2)", false},
      {"AND(F1)", TFault{u"#VALUE!"}},
      {"ABS(-3)+INT(-1.5)", 1.0},
      {"A1<>\"2\"", true},            // a number is never equal to a text
      {"\"a\"\"b\"", std::u16string(u"a\"b")},
      {"_xlfn.ROUND(A1/3, 2)", 0.67},
      {"\"20%\"*A1", 0.4},          // text a spreadsheet reads as a percentage
      {"ROUND(B1*IF(ISNUMBER(F1),F1,IF(ISERROR(VALUE(F1)),0,VALUE(F1))),2)", 0.0},
      {"ROUND(B1*IF(ISNUMBER(\"20%\"),1,IF(ISERROR(VALUE(\"20%\")),0,VALUE(\"20%\"))),2)", 0.6},
      {"VLOOKUP(1,A1:B1,2)", TFault{u"функция VLOOKUP не поддерживается"}},
      {"Итог", TFault{u"имя \"Итог\" не поддерживается"}},
      {"A1:B1", TFault{u"#VALUE!"}},
      {"(A1+B1", TFault{Resave.c_str()}},
      {"F1=\"\"", false},
      {"TODAY()-INT(NOW())", 0.0},
      {"D1=\"\"", true},
      {"\"\"", std::u16string()},     // the empty text: no value, as a file's empty result reads
  };
  int Col = 20;
  for (const Case& C : Cases) Text(Col++, C.Formula);
  const int Sheets[] = {0};
  const std::vector<TFormulaFault> Faults = CalculateFormulas(Book, Sheets);
  Col = 20;
  size_t FaultCount = 0;
  for (const Case& C : Cases) {
    Expect(Cell(0, 9, Col++), C.Want, C.Formula);
    FaultCount += std::holds_alternative<TFault>(C.Want);
  }
  ASSERT_EQ(Faults.size(), FaultCount);
  EXPECT_EQ(Faults[0].Sheet, 0);
  EXPECT_EQ(Faults[0].Row, 9);
  EXPECT_EQ(Faults[0].Text, FormulaFault(Cell(0, 9, Faults[0].Col)));
}

TEST_F(FormulaEval, FormulasOnFormulasAndCircles) {
  // J = F*G, L = J*0.2, M = J+L on two goods rows, the way a generated form holds them, listed
  // in the file bottom-up.
  Set(0, 3, 5, 2.5);
  Set(0, 3, 6, 100.0);
  Set(0, 4, 5, 3.0);
  Set(0, 4, 6, 33.35);
  for (int R : {5, 4}) {
    const std::string N = std::to_string(R);
    KeepFormulaForCalculation(Cell(0, R - 1, 12), TFormulaSourceKind::A1Text, "J" + N + "+L" + N);
    KeepFormulaForCalculation(Cell(0, R - 1, 11), TFormulaSourceKind::A1Text, "ROUND(J" + N + "*0.2,2)");
    KeepFormulaForCalculation(Cell(0, R - 1, 9), TFormulaSourceKind::A1Text, "ROUND(F" + N + "*G" + N + ",2)");
  }
  // A circle of two cells, and a cell that refers to one of them.
  KeepFormulaForCalculation(Cell(0, 20, 0), TFormulaSourceKind::A1Text, "A22+1");
  KeepFormulaForCalculation(Cell(0, 21, 0), TFormulaSourceKind::A1Text, "A21*2");
  KeepFormulaForCalculation(Cell(0, 22, 0), TFormulaSourceKind::A1Text, "A21");
  const int Sheets[] = {0};
  const std::vector<TFormulaFault> Faults = CalculateFormulas(Book, Sheets);
  Expect(Cell(0, 3, 12), 300.0, "M4");
  Expect(Cell(0, 4, 9), 100.05, "J5");
  Expect(Cell(0, 4, 12), 120.06, "M5");
  Expect(Cell(0, 20, 0), TFault{u"циклическая ссылка"}, "A21");
  Expect(Cell(0, 21, 0), TFault{u"циклическая ссылка"}, "A22");
  Expect(Cell(0, 22, 0), TFault{u"значение не вычислено из-за ошибки в ячейке Лист 1, ячейка A21"}, "A23");
  EXPECT_EQ(Faults.size(), 3u);
}

// BIFF8 tokens as a FORMULA record (or the SHRFMLA a cell points to) holds them.
std::string Bytes(std::initializer_list<int> AValues) {
  std::string S;
  for (int V : AValues) S += static_cast<char>(V);
  return S;
}
std::string Number(double AValue) {
  std::string S(1, '\x1F');
  char B[8];
  std::memcpy(B, &AValue, 8);
  return S + std::string(B, 8);
}
std::string Ref(int ARow, int ACol, int AFlags = 0xC0) { return Bytes({0x24, ARow & 0xFF, ARow >> 8, ACol, AFlags}); }

TEST_F(FormulaEval, TokenFormulasOfBiffFiles) {
  struct Case {
    const char* What;
    std::string Tokens;
    TExpected Want;
  } const Cases[] = {
      {"ROUND(A1*B1,2)", Ref(0, 0) + Ref(0, 1) + Bytes({0x05, 0x1E, 2, 0, 0x21, 27, 0}), 6.0},
      {"-A1%+B1^2", Ref(0, 0) + Bytes({0x13, 0x14}) + Ref(0, 1) + Bytes({0x1E, 2, 0, 0x07, 0x03}), 8.98},
      {"SUM(A1:B1) by the attribute token", Bytes({0x25, 0, 0, 0, 0, 0, 0xC0, 1, 0xC0, 0x19, 0x10, 0, 0}), 5.0},
      {"IF(A1>1,\"да\",\"нет\") with its jumps",
       Ref(0, 0) + Bytes({0x1E, 1, 0, 0x0D, 0x19, 0x02, 9, 0}) + Bytes({0x17, 2, 1, 0x34, 0x04, 0x30, 0x04}) +
           Bytes({0x19, 0x08, 10, 0}) + Bytes({0x17, 3, 1, 0x3D, 0x04, 0x35, 0x04, 0x42, 0x04}) +
           Bytes({0x19, 0x08, 3, 0, 0x42, 3, 1, 0}),
       std::u16string(u"да")},
      {"a relative reference of a shared formula: the row above, same column",
       Bytes({0x2C, 0xFF, 0xFF, 0x00, 0xC0}) + Number(0.5) + Bytes({0x05}), 1.5},
      {"a cached #DIV/0! recalculated", Number(1) + Bytes({0x1E, 0, 0, 0x06}), TFault{u"#DIV/0!"}},
      {"VLOOKUP by its number", Ref(0, 0) + Bytes({0x25, 0, 0, 0, 0, 0, 0xC0, 1, 0xC0, 0x1E, 2, 0, 0x42, 3, 102, 0}),
       TFault{u"функция VLOOKUP не поддерживается"}},
      {"a defined name", Bytes({0x23, 1, 0, 0, 0}), TFault{u"имя в формуле не поддерживается"}},
      {"cut short", Bytes({0x1F, 1, 2}), TFault{u"обрезанная запись формулы"}},
  };
  Set(0, 1, 2, 3.0);  // C2, the row above the shared formula's cell C3
  int Col = 30;
  for (const Case& C : Cases) {
    TCell& Target = C.What[0] == 'a' && C.What[2] == 'r' ? Cell(0, 2, 2) : Cell(0, 9, Col++);
    KeepFormulaForCalculation(Target, TFormulaSourceKind::Tokens, C.Tokens);
  }
  const int Sheets[] = {0};
  CalculateFormulas(Book, Sheets);
  Col = 30;
  for (const Case& C : Cases) {
    TCell& Target = C.What[0] == 'a' && C.What[2] == 'r' ? Cell(0, 2, 2) : Cell(0, 9, Col++);
    Expect(Target, C.Want, C.What);
  }
}

}  // namespace

namespace {

// Where a spreadsheet's arithmetic differs from C's, the values Excel gives: numbers compared at
// the 15 digits it keeps, a last addition that cancels out to binary noise is 0, numbers turned
// into text as its General format writes them (with the decimal comma of a Russian spreadsheet),
// MOD with the divisor's sign, rounding of halves away from zero on the 15 digits.
TEST_F(FormulaEval, ArithmeticAsExcelDoesIt) {
  struct Case {
    std::string Formula;
    TExpected Want;
  } const Cases[] = {
      {"IF(0.1+0.2=0.3,2500,0)", 2500.0},
      {"0.1+0.2<=0.3", true},
      {"0.3>=0.1+0.2", true},
      {"0.1+0.2<0.3", false},
      {"0.1+0.2>0.3", false},
      {"0.1+0.2<>0.3", false},
      {"1+1E-14>1", true},  // a difference within the 15 digits counts
      {"A1<=A1", true},
      {"A1<=B1", true},
      {"B1<=A1", false},
      {"0.1*3-0.3", 0.0},
      {"1*(0.1*3-0.3)", 0.1 * 3 - 0.3},  // inside the formula the noise stays, as in Excel
      {"\"x\"&0.000012345", std::u16string(u"x0,000012345")},
      {"\"N\"&1E20", std::u16string(u"N1E+20")},
      {"\"N\"&1/3", std::u16string(u"N0,333333333333333")},
      {"\"N\"&1/3*1E-5", std::u16string(u"N3,33333333333333E-06")},
      {"\"N\"&-2.5", std::u16string(u"N-2,5")},
      {"\"N\"&123456789012345", std::u16string(u"N123456789012345")},
      {"\"N\"&1E15", std::u16string(u"N1E+15")},
      {"\"N\"&0.1+0.2", std::u16string(u"N0,3")},  // the sum first, shown at 15 digits
      {"\"x\"&TRUE", std::u16string(u"xИСТИНА")},
      {"LEN(-0.00001)", 8.0},
      {"LEN(123456789012345678)", 20.0},
      {"LEN(1/3)", 17.0},
      {"MOD(-1,3)", 2.0},
      {"MOD(1,-3)", -2.0},
      {"MOD(-7,-3)", -1.0},
      {"MOD(7.5,2)", 1.5},
      {"MOD(5,0)", TFault{u"#DIV/0!"}},
      {"ROUND(2.5,0)", 3.0},
      {"ROUND(-2.5,0)", -3.0},
      {"ROUND(1.005,2)", 1.01},
      {"ROUND(0.285,2)", 0.29},
      {"ROUNDDOWN(-0.285,2)", -0.28},
      {"ROUNDUP(0.001,-1)", 10.0},
      {"ROUND(0.4,0)", 0.0},
      {"ROUND(999.5,0)", 1000.0},
      {"ROUND(1E-45,2)", 0.0},
  };
  int Col = 60;
  for (const Case& C : Cases) Text(Col++, C.Formula);
  const int Sheets[] = {0};
  CalculateFormulas(Book, Sheets);
  Col = 60;
  for (const Case& C : Cases) Expect(Cell(0, 9, Col++), C.Want, C.Formula);
}

// An error value is told once, where it arises: the cells that take it over carry it (and name
// that cell), ISERROR sees it as a value; the formula is shown as a Russian spreadsheet shows it.
TEST_F(FormulaEval, AnErrorIsToldWhereItArises) {
  Set(0, 4, 5, 3.0);  // F5
  KeepFormulaForCalculation(Cell(0, 4, 6), TFormulaSourceKind::A1Text, "ROUND(F5/0,2)");  // G5
  KeepFormulaForCalculation(Cell(0, 4, 9), TFormulaSourceKind::A1Text, "G5*2");            // J5
  KeepFormulaForCalculation(Cell(0, 4, 12), TFormulaSourceKind::A1Text, "J5+1.5");         // M5
  KeepFormulaForCalculation(Cell(0, 4, 13), TFormulaSourceKind::A1Text, "ISERROR(M5)");    // N5
  KeepFormulaForCalculation(Cell(0, 5, 0), TFormulaSourceKind::A1Text, "VLOOKUP(1,A1:B1,2)");  // A6
  KeepFormulaForCalculation(Cell(0, 5, 1), TFormulaSourceKind::A1Text, "A6*2");                // B6
  const int Sheets[] = {0};
  const std::vector<TFormulaFault> Faults = CalculateFormulas(Book, Sheets);
  const std::u16string Own = u"формула =ОКРУГЛ(F5/0;2) даёт ошибку #DIV/0!: исправьте формулу в ячейке G5 или "
                             u"значения, на которые она ссылается.";
  EXPECT_EQ(FormulaFault(Cell(0, 4, 6)), Own);
  for (int Col : {9, 12}) {
    const auto Source = FormulaFaultSource(Cell(0, 4, Col));
    ASSERT_TRUE(Source.has_value()) << Col;
    EXPECT_TRUE(Source->Carried);
    EXPECT_EQ(std::tie(Source->Sheet, Source->Row, Source->Col), std::make_tuple(0, 4, 6));
    EXPECT_EQ(Source->Text, Own);
    EXPECT_EQ(FormulaFault(Cell(0, 4, Col)), u"значение не вычислено из-за ошибки в ячейке Лист 1, ячейка G5");
  }
  const auto Source = FormulaFaultSource(Cell(0, 4, 6));
  ASSERT_TRUE(Source.has_value());
  EXPECT_FALSE(Source->Carried);
  Expect(Cell(0, 4, 13), true, "ISERROR of a carried error");
  // A formula not calculated: saving the file in a spreadsheet stores its value; its carrier
  // points to it.
  EXPECT_NE(FormulaFault(Cell(0, 5, 0)).find(u"формулу =ВПР(1;A1:B1;2) не удалось вычислить: функция VLOOKUP не "
                                             u"поддерживается. Откройте файл"),
            std::u16string::npos)
      << Utf16ToUtf8(FormulaFault(Cell(0, 5, 0)));
  EXPECT_TRUE(FormulaFaultSource(Cell(0, 5, 1))->Carried);
  EXPECT_EQ(Faults.size(), 5u);
}

TEST(RussianFormulaText, AsARussianSpreadsheetShowsIt) {
  struct Case {
    std::u16string Text;
    char16_t List, Decimal;
    std::u16string Want;
  } const Cases[] = {
      {u"IF(SUM(A1:B2)>1.5,\"a,b\",TRUE)", u',', u'.', u"ЕСЛИ(СУММ(A1:B2)>1,5;\"a,b\";ИСТИНА)"},
      {u"_xlfn.ROUND(1.25E+3*$F$4,2)", u',', u'.', u"ОКРУГЛ(1,25E+3*$F$4;2)"},
      {u"'Лист, 1'!A1+Лист2!B2-'it''s'!C3", u',', u'.', u"'Лист, 1'!A1+Лист2!B2-'it''s'!C3"},
      {u"VLOOKUP(D27,Справочник!A:B,2)", u',', u'.', u"ВПР(D27;Справочник!A:B;2)"},
      {u"ROUND(J4*1,2;2)", u';', u',', u"ОКРУГЛ(J4*1,2;2)"},
      {u"MYFUNC(1.5)&false", u',', u'.', u"MYFUNC(1,5)&ЛОЖЬ"},
      {u"ROUNDUP(A1,0)+ROUNDDOWN(A1,0)+MOD(A1,2)+LEN(A1)", u',', u'.',
       u"ОКРУГЛВВЕРХ(A1;0)+ОКРУГЛВНИЗ(A1;0)+ОСТАТ(A1;2)+ДЛСТР(A1)"},
  };
  for (const Case& C : Cases) EXPECT_EQ(Utf16ToUtf8(RussianFormulaText(C.Text, C.List, C.Decimal)), Utf16ToUtf8(C.Want));
  const std::u16string Long = RussianFormulaText(std::u16string(500, u'('), u',', u'.');
  EXPECT_EQ(Long.size(), 80u);
  EXPECT_EQ(Long.back(), u'…');
}

std::string Repeated(const std::string& APart, int ACount) {
  std::string S;
  for (int I = 0; I < ACount; ++I) S += APart;
  return S;
}

// Nesting of every kind up to the bounds and past them: a formula within them gets its value, one
// beyond gets a fault that names the nesting (and no advice to save the file again); none of them
// runs the program out of stack, in the text of an .xlsx formula and in the tokens of an .xls one.
TEST_F(FormulaEval, NestingUpToTheBoundsAndBeyond) {
  const TExpected TooDeep = TFault{u"формула вложена слишком глубоко"};
  struct Case {
    std::string What;
    TFormulaSourceKind Kind;
    std::string Source;
    TExpected Want;
  } const Cases[] = {
      {"256 parentheses", TFormulaSourceKind::A1Text, Repeated("(", 256) + "A1" + Repeated(")", 256), 2.0},
      {"257 parentheses", TFormulaSourceKind::A1Text, Repeated("(", 257) + "A1" + Repeated(")", 257), TooDeep},
      {"2150 parentheses", TFormulaSourceKind::A1Text, Repeated("(", 2150) + "1" + Repeated(")", 2150), TooDeep},
      {"256 nested functions", TFormulaSourceKind::A1Text, Repeated("ABS(", 256) + "-3" + Repeated(")", 256), 3.0},
      {"257 nested functions", TFormulaSourceKind::A1Text, Repeated("ABS(", 257) + "1" + Repeated(")", 257), TooDeep},
      {"14,900 minus signs", TFormulaSourceKind::A1Text, Repeated("-", 14900) + "A1", 2.0},
      {"14,901 signs", TFormulaSourceKind::A1Text, Repeated("-+", 7450) + "-A1", -2.0},
      {"1,000 additions", TFormulaSourceKind::A1Text, "0" + Repeated("+A1", 1000), 2000.0},
      {"1,024 additions", TFormulaSourceKind::A1Text, "0" + Repeated("+A1", 1024), TooDeep},
      {"5,000 percent signs", TFormulaSourceKind::A1Text, "A1" + Repeated("%", 5000), TooDeep},
      {"8,000 minus tokens", TFormulaSourceKind::Tokens, Ref(0, 0) + std::string(8000, '\x13'), 2.0},
      {"256 ABS tokens", TFormulaSourceKind::Tokens, Number(-1) + Repeated(Bytes({0x21, 24, 0}), 256), 1.0},
      {"257 ABS tokens", TFormulaSourceKind::Tokens, Number(-1) + Repeated(Bytes({0x21, 24, 0}), 257), TooDeep},
      {"5,000 ABS tokens", TFormulaSourceKind::Tokens, Number(-1) + Repeated(Bytes({0x21, 24, 0}), 5000), TooDeep},
      {"5,000 additions in tokens", TFormulaSourceKind::Tokens, Ref(0, 0) + Repeated(Ref(0, 0) + Bytes({0x03}), 5000),
       TooDeep},
  };
  int Col = 40;
  for (const Case& C : Cases) KeepFormulaForCalculation(Cell(0, 9, Col++), C.Kind, C.Source);
  // A chain of cells A21 -> A22 -> A23 -> A24, each 1,000 additions deep: the calculation stops
  // where the whole goes past its bound, and the cells that wait on that one carry its fault.
  for (int R = 0; R < 4; ++R)
    KeepFormulaForCalculation(Cell(0, 20 + R, 0), TFormulaSourceKind::A1Text,
                              (R == 3 ? "1" : "A" + std::to_string(22 + R)) + Repeated("+0", 1000));
  const int Sheets[] = {0};
  CalculateFormulas(Book, Sheets);
  Col = 40;
  for (const Case& C : Cases) {
    Expect(Cell(0, 9, Col), C.Want, C.What);
    if (std::holds_alternative<TFault>(C.Want)) {
      EXPECT_EQ(FormulaFault(Cell(0, 9, Col)).find(u"сохраните"), std::u16string::npos) << C.What;
    }
    ++Col;
  }
  // A21 is calculated first: the bound is passed inside A22. A23 then starts a chain of its own,
  // which passes the bound inside A24.
  Expect(Cell(0, 21, 0), TFault{u"вложены друг в друга слишком глубоко"}, "A22");
  Expect(Cell(0, 20, 0), TFault{u"значение не вычислено из-за ошибки в ячейке Лист 1, ячейка A22"}, "A21");
  Expect(Cell(0, 23, 0), TFault{u"вложены друг в друга слишком глубоко"}, "A24");
  Expect(Cell(0, 22, 0), TFault{u"значение не вычислено из-за ошибки в ячейке Лист 1, ячейка A24"}, "A23");
}

}  // namespace
