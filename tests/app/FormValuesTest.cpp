// The values a form means rather than what a spreadsheet made of them: codes typed into General
// cells (numbers that lost their leading zeros, or digits beyond the 15 a number keeps), amounts
// summed exactly over any number of rows, goods rows left below the list's end, goods cells however
// the sheet stores them, and formulas the file holds without values.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "AppTestSupport.h"
#include "app/uFieldMap.h"
#include "formulas/FormulaEval.h"
#include "workbook/XLSFormatStr.h"

using namespace upd;
using namespace upd::test;

namespace {

using F = TFormFieldId;
const std::string kDoc = "/Файл/Документ";
const std::string kSaler = kDoc + "/СвСчФакт/СвПрод";
const std::string kGoods = kDoc + "/ТаблСчФакт/СведТов";
const std::u16string kTypeAsText =
    u"Введите номер как текст: отформатируйте ячейку как текстовую или поставьте перед ним апостроф.";

class FormValues : public TStageTest {};

TEST_F(FormValues, IdentifierCellsTypedAsNumbers) {
  struct Case {
    F Field;
    double Number;
    const char16_t* Format;  // nullptr: General, as every cell of a blank sheet
    std::string Path;        // where the document shows the value
    std::optional<std::string> Written;  // the value written; none: the run stops naming the cell
    const char16_t* Problem = nullptr;
  } const Cases[] = {
      {F::SalerBankIdCode, 44599987, nullptr, kSaler + "/БанкРекв/СвБанк/@БИК", "044599987"},
      {F::SalerBankIdCode, 44599987, u"000000000", kSaler + "/БанкРекв/СвБанк/@БИК", "044599987"},
      {F::SalerBankIdCode, 44599987, u"0", kSaler + "/БанкРекв/СвБанк/@БИК", "044599987"},
      {F::SalerBankIdCode, 444599987, nullptr, kSaler + "/БанкРекв/СвБанк/@БИК", "444599987"},
      {F::SalerRegistrationReasonCode, 12345678, nullptr, kSaler + "/ИдСв/СвЮЛУч/@КПП", "012345678"},
      {F::SalerAddrRegionCode, 5, nullptr, kSaler + "/Адрес/АдрРФ/@КодРегион", "05"},
      {F::SalerAddrRegionCode, 77, nullptr, kSaler + "/Адрес/АдрРФ/@КодРегион", "77"},
      {F::SalerAddrIndex, 101000, nullptr, kSaler + "/Адрес/АдрРФ/@Индекс", "101000"},
      {F::CurrencyCode, 643, nullptr, kDoc + "/СвСчФакт/@КодОКВ", "643"},
      {F::GoodsUnitCode, 6, nullptr, kGoods + "[1]/@ОКЕИ_Тов", "006"},
      {F::GoodsUnitCode, 796, nullptr, kGoods + "[1]/@ОКЕИ_Тов", "796"},
      // A taxpayer number: the control digits say whether 10 or 12 digits lost their zero.
      {F::SalerITN, 123456788, nullptr, kSaler + "/ИдСв/СвЮЛУч/@ИННЮЛ", "0123456788"},
      {F::SalerITN, 7789012347, nullptr, kSaler + "/ИдСв/СвЮЛУч/@ИННЮЛ", "7789012347"},
      {F::BuyerITN, 12345678943, nullptr, kDoc + "/СвСчФакт/СвПокуп/ИдСв/СвИП/@ИННФЛ", "012345678943"},
      {F::SalerITN, 123456789, nullptr, "", std::nullopt,
       u"Лист 1, ячейка D29 («ИНН»): номер «123456789» записан числом, и по нему не восстановить потерянные "
       u"начальные нули: ни 10, ни 12 цифр с верными контрольными разрядами из него не получается."},
      // More digits than a number keeps: never the E notation, never a digit the user did not type.
      {F::SalerBankAccount, 40702810600000004321.0, nullptr, "", std::nullopt,
       u"Лист 1, ячейка D71 («Расчётный счёт»): номер записан числом («4,07028106E19»), а в числе Excel хранит "
       u"не больше 15 цифр, так что цифры номера уже потеряны."},
      {F::SalerBankCorrAcc, 30101810600000000987.0, u"0", "", std::nullopt, u"Лист 1, ячейка D77"},
      {F::GoodsCode, 1234567890123456.0, nullptr, "", std::nullopt, u"Лист 2, ячейка B4"},
      {F::GoodsCode, 1e15, nullptr, "", std::nullopt, u"Лист 2, ячейка B4"},  // 16 digits: the first past 15
      {F::GoodsCode, 999999999999999.0, nullptr, kGoods + "[1]/ДопСведТов/@КодТов", "999999999999999"},
      // 12 digits of a person's number typed as a number: taken as they are.
      {F::BuyerITN, 500100732259, nullptr, kDoc + "/СвСчФакт/СвПокуп/ИдСв/СвИП/@ИННФЛ", "500100732259"},
      // Zeros put back make a valid number of 10 digits and one of 12: no guessing which.
      {F::SalerITN, 100000004, nullptr, "", std::nullopt,
       u"Лист 1, ячейка D29 («ИНН»): номер «100000004» записан числом, и по нему не восстановить потерянные "
       u"начальные нули: ни 10, ни 12 цифр с верными контрольными разрядами получаются оба варианта."},
      {F::SalerContactPhone, 74950000001, nullptr, kSaler + "/Контакт/@Тлф", "74950000001"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(FormField(C.Field).Name) + " " + std::to_string(C.Number));
    UI.Lines.clear();
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
    TCell* Cell = FieldCellOf(*W, C.Field);
    Cell->SetValue(C.Number);
    if (C.Format) Cell->SetFormatStringIndex(W->FormatStrings()->AddFormat(C.Format));
    const auto File = Run(*W);
    if (!C.Written) {
      EXPECT_TRUE(File.empty());
      bool Named = false;
      for (const auto& L : Log())
        Named = Named || (L.find(C.Problem) != std::u16string::npos && L.find(kTypeAsText) != std::u16string::npos);
      EXPECT_TRUE(Named) << Utf16ToUtf8(UI.LogText());
      continue;
    }
    ASSERT_FALSE(File.empty()) << Utf16ToUtf8(UI.LogText());
    EXPECT_EQ(TXmlFile(File).Str(C.Path), *C.Written);
    std::filesystem::remove(File);
  }
}

// Fifty thousand goods rows with a tax of 40.20 each: the totals are the exact sums, which binary
// floating point misses by a remainder the schema refuses.
TEST_F(FormValues, TotalsOfFiftyThousandRowsAreExact) {
  auto W = MakeForm({});
  for (int N = 1; N <= 50000; ++N) {
    SetField(*W, F::GoodsNumber, double(N), N);
    SetField(*W, F::GoodsPriceWithoutTax, 201.0, N);
    SetField(*W, F::GoodsPriceWithTax, 241.2, N);
  }
  const TFormData D = ReadForm(*W->Sheets()->GetSheet(kHeaderSheet), *W->Sheets()->GetSheet(kGoodsSheet));
  ASSERT_EQ(D.Note.Goods.size(), 50000u);
  const TGoodsTotals& T = D.Note.Totals;
  EXPECT_EQ(DecimalText(T.PriceWithoutTax), "10050000");
  EXPECT_EQ(DecimalText(T.PriceWithTax), "12060000");
  EXPECT_EQ(DecimalText(T.TaxSum), "2010000");
  // The same amounts added as numbers, as they once were, leave a remainder behind.
  long double With = 0, Without = 0;
  for (int N = 1; N <= 50000; ++N) {
    With += D.Number(F::GoodsPriceWithTax, N);
    Without += D.Number(F::GoodsPriceWithoutTax, N);
  }
  EXPECT_NE(With - Without, 2010000.0L);
}

TEST_F(FormValues, GoodsRowsBelowTheListsEnd) {
  struct Case {
    const char* Name;
    std::function<void(TWorkbook&)> Fill;  // on a form of three numbered goods rows (4 to 6)
    const char16_t* Problem;                // nullptr: the document is written
  } const Cases[] = {
      {"a forgotten number", [](TWorkbook& W) { SetField(W, F::GoodsNumber, Variant(), 2); },
       u"Ошибка! Лист 2, строка 5: товар «Товар 2» с количеством или ценой не входит в список товаров (список "
       u"закончен на позиции №1 в строке 4) и в документ не попадёт. Пронумеруйте строки товаров в столбце A подряд "
       u"(1, 2, 3 …) или удалите строку."},
      {"a goods row after an empty row",
       [](TWorkbook& W) {
         SetGoodsRow(W, 5, Good(5, u"Россия", u"", 10, 12));
         SetField(W, F::GoodsNumber, Variant(), 5);
       },
       u"Ошибка! Лист 2, строка 8: товар «Товар 5»"},
      {"only a price under the name", [](TWorkbook& W) {
         SetField(W, F::GoodsName, u"Доставка", 5);
         SetField(W, F::GoodsPrice, u"150", 5);
       },
       u"Ошибка! Лист 2, строка 8: товар «Доставка»"},
      {"a totals row with the total quantity", [](TWorkbook& W) {
         SetField(W, F::GoodsName, u"Итого:", 4);
         SetField(W, F::GoodsAmount, 6.0, 4);
         SetField(W, F::GoodsPriceWithoutTax, 300.0, 4);
       },
       nullptr},
      {"notes and signatures", [](TWorkbook& W) {
         SetField(W, F::GoodsName, u"Товар сдал: Смирнова А. В.", 6);
         SetField(W, F::GoodsName, u"Примечание", 7);
         SetField(W, F::GoodsAmount, u"без возврата", 7);
       },
       nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    UI.Lines.clear();
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Россия", u"", 50, 60), Good(3, u"Россия", u"", 5, 6)});
    C.Fill(*W);
    const auto File = Run(*W);
    EXPECT_EQ(File.empty(), C.Problem != nullptr) << Utf16ToUtf8(UI.LogText());
    if (C.Problem) {
      bool Named = false;
      for (const auto& L : Log()) Named = Named || L.starts_with(C.Problem);
      EXPECT_TRUE(Named) << Utf16ToUtf8(UI.LogText());
    } else {
      EXPECT_EQ(TXmlFile(File).Count(kGoods), 3);
      std::filesystem::remove(File);
    }
  }
}

// The decimal of a cell's number is the one TDecimal makes of it, for amounts as typed and for
// any other number: digits beyond 15, ties of the rounding, fractions no double holds, values
// that are no double at all.
TEST_F(FormValues, CellDecimalsAreTheDecimalsOfTheNumbers) {
  std::vector<long double> Values = {
      40.2, 0.1, 100, 2000, 33.35, 100.05, 1.005, 8.675, -12.34, 0.30000000000000004, 1.0 / 3, 2.0 / 3,
      999999999999999.0, 99999999999999.9, 123456789012345.5, 1e15, 1e15 + 2, 1e-9, 1e-10, 0.000000123,
      5e-324, 1.7976931348623157e308, -0.0, 0.5, 0.05, 1e21, 4503599627370495.5,
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(), 0.1L, 1.0L / 3, 40.2L * 100, 0.2 * 100.0L};
  for (int I = 1; I <= 20000; ++I) {
    Values.push_back(I / 100.0);
    Values.push_back(I * 0.07);
    Values.push_back(-I / 1000.0);
  }
  std::mt19937_64 Random(20201);
  for (int I = 0; I < 20000; ++I) {
    Values.push_back(std::uniform_real_distribution<double>(0, 1e6)(Random));
    const uint64_t Bits = Random();
    double D;
    std::memcpy(&D, &Bits, sizeof D);
    Values.push_back(D);
  }
  // What an operation gives, or that it raises (a sum beyond the exact range does).
  auto Outcome = [](const std::function<std::string()>& AOp) {
    try {
      return AOp();
    } catch (const std::exception& E) {
      return std::string("raises ") + E.what();
    }
  };
  const TDecimal One = TDecimal::FromUnits(1, 0);
  for (const long double V : Values) {
    const TDecimal Expected(V), Got = CellDecimal(V);
    SCOPED_TRACE(DecimalText(Expected));
    ASSERT_EQ(DecimalText(Got), DecimalText(Expected));
    ASSERT_EQ(Got.FractionDigits(), Expected.FractionDigits());
    ASSERT_EQ(Outcome([&] { return QuantityText(Got); }), Outcome([&] { return QuantityText(Expected); }));
    ASSERT_EQ(Outcome([&] { return DecimalText(Got.Rounded(2)); }), Outcome([&] { return DecimalText(Expected.Rounded(2)); }));
    ASSERT_EQ(Outcome([&] { return DecimalText(Got + One); }), Outcome([&] { return DecimalText(Expected + One); }));
  }
}

// Where a sheet keeps its goods cells changes nothing the form reads: cells stored from the last
// row up (as an edited sheet stores them), places never stored, a merged area over two rows, stray
// cells far below the goods, numbers typed as text.
TEST_F(FormValues, GoodsCellsWhereverTheSheetKeepsThem) {
  struct Value {
    F Field;
    int Item;
    const char16_t* Text;
  };
  struct Case {
    const char* Name;
    std::function<void(TWorkbook&)> Fill;  // on a form without goods
    size_t Items;
    std::vector<Value> Values;
    std::vector<std::pair<int, const char16_t*>> CountryCodes;  // by item
    const char16_t* Line;  // the start of a run log line or a problem; nullptr: neither is expected
  } const Cases[] = {
      {"rows stored from the last up",
       [](TWorkbook& W) {
         for (int N = 5; N >= 1; --N) SetGoodsRow(W, N, Good(N, u"Россия", u"", 10.0 * N, 12.0 * N));
       },
       5, {{F::GoodsName, 1, u"Товар 1"}, {F::GoodsName, 5, u"Товар 5"}}, {{5, u"643"}}, nullptr},
      {"places never stored",
       [](TWorkbook& W) {
         for (int N = 1; N <= 3; ++N) SetGoodsRow(W, N, Good(N, N == 2 ? u"" : u"Китай", N == 2 ? u"" : u"10702010/210120/0001234", 100, 120));
         FieldCellOf(W, F::GoodsUnit, 3)->Clear();
       },
       3, {{F::GoodsCountry, 2, u""}, {F::GoodsUnit, 3, u""}, {F::GoodsDeclaration, 2, u"-"}},
       {{1, u"156"}, {2, u""}, {3, u"156"}}, u"Позиция №2. Отсутствует страна происхождения!"},
      {"a name merged over two rows",
       [](TWorkbook& W) {
         for (int N = 1; N <= 3; ++N) SetGoodsRow(W, N, Good(N, u"Россия", u"", 100, 120));
         SetField(W, F::GoodsName, Variant(), 3);
         W.Sheets()->GetSheet(kGoodsSheet)->Ranges()->AddFromA1Ref("C5:C6")->MergeCells();
       },
       3, {{F::GoodsName, 2, u"Товар 2"}, {F::GoodsName, 3, u""}}, {}, nullptr},
      {"stray cells far below the goods",
       [](TWorkbook& W) {
         for (int N = 1; N <= 3; ++N) SetGoodsRow(W, N, Good(N, u"Россия", u"", 100, 120));
         SetField(W, F::GoodsName, u"Далёкий товар", 60000);
         SetField(W, F::GoodsAmount, 2.0, 60000);
         SetField(W, F::GoodsNumber, 7.0, 65533);
       },
       3, {{F::GoodsName, 3, u"Товар 3"}}, {}, u"Лист 2, строка 60003: товар «Далёкий товар»"},
      {"numbers typed as text",
       [](TWorkbook& W) {
         for (int N = 1; N <= 3; ++N) SetGoodsRow(W, N, Good(N, u"Россия", u"", 100, 120));
         SetField(W, F::GoodsNumber, u" 2 ", 2);
         SetField(W, F::GoodsNumber, u"Итого", 4);
       },
       3, {{F::GoodsName, 2, u"Товар 2"}}, {},
       u"Лист 2, ячейка A7: «Итого» не является номером позиции, список товаров закончен на позиции №3."},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto W = MakeForm({});
    C.Fill(*W);
    const TFormData D = ReadForm(*W->Sheets()->GetSheet(kHeaderSheet), *W->Sheets()->GetSheet(kGoodsSheet));
    EXPECT_EQ(D.Note.Goods.size(), C.Items);
    for (const Value& V : C.Values)
      EXPECT_EQ(Utf16ToUtf8(D.Text(V.Field, V.Item)), Utf16ToUtf8(V.Text)) << FormField(V.Field).Name << " " << V.Item;
    for (const auto& [Item, Code] : C.CountryCodes)
      EXPECT_EQ(Utf16ToUtf8(D.Note.Goods.at(static_cast<size_t>(Item - 1)).CountryCode), Utf16ToUtf8(Code)) << Item;
    std::vector<std::u16string> Said = D.Problems;
    for (const auto& L : D.Lines) Said.push_back(L.Text);
    bool Found = false;
    for (const auto& L : Said) Found = Found || (C.Line && L.starts_with(C.Line));
    EXPECT_EQ(Found, C.Line != nullptr);
    // Nothing else went wrong: the goods' first line and the expected one are all the run says.
    EXPECT_EQ(Said.size(), C.Line ? 2u : 1u);
  }
}

// Formulas waiting for their values, as the readers leave them: calculated before the form is
// read; one that gives an error or cannot be calculated stops the run where the document needs
// its value, and only there.
TEST_F(FormValues, FormulasGetTheirValuesOrNameTheirCells) {
  auto Waiting = [](TWorkbook& W, F AId, const std::string& AFormula, int AItem = 1) {
    TCell* C = FieldCellOf(W, AId, AItem);
    C->SetValue(0.0);
    KeepFormulaForCalculation(*C, TFormulaSourceKind::A1Text, AFormula);
  };
  struct Case {
    const char* Name;
    std::function<void(TWorkbook&)> Fill;
    std::vector<std::pair<std::string, std::string>> Values;  // when written
    const char16_t* Problem;
  } const Cases[] = {
      {"costs and a header value",
       [&](TWorkbook& W) {
         Waiting(W, F::GoodsPriceWithoutTax, "ROUND(F4*G4,2)");
         Waiting(W, F::GoodsPriceWithTax, "ROUND(J4*1.2,2)");
         Waiting(W, F::SalerFirmName, "D16");
         SetField(W, F::GoodsPrice, 33.35);
         SetField(W, F::GoodsAmount, 3.0);
       },
       {{kGoods + "[1]/@СтТовБезНДС", "100.05"}, {kGoods + "[1]/@СтТовУчНал", "120.06"},
        {kSaler + "/ИдСв/СвЮЛУч/@НаимОрг", "ООО \"Ромашка\""}},
       nullptr},
      {"an error value", [&](TWorkbook& W) { Waiting(W, F::GoodsPriceWithoutTax, "F4/0", 2); }, {},
       u"Ошибка! Лист 2, ячейка J5 («Стоимость без НДС»): формула =F4/0 даёт ошибку #DIV/0!: исправьте формулу в "
       u"ячейке J5 или значения, на которые она ссылается."},
      {"a function the program does not calculate",
       [&](TWorkbook& W) { Waiting(W, F::SalerITN, "VLOOKUP(D27,Справочник!A:B,2)"); }, {},
       u"Ошибка! Лист 1, ячейка D29 («ИНН»): формулу =ВПР(D27;Справочник!A:B;2) не удалось вычислить: функция "
       u"VLOOKUP не поддерживается. Откройте файл в Excel или LibreOffice Calc, сохраните его и конвертируйте снова."},
      {"a faulty formula in a cell the document does not take",
       [&](TWorkbook& W) {
         TCell* L = W.Sheets()->GetSheet(kGoodsSheet)->Cells()->GetCell(3, 11);
         KeepFormulaForCalculation(*L, TFormulaSourceKind::A1Text, "1/0");
       },
       {{kGoods + "[1]/@СтТовБезНДС", "100"}},
       nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    UI.Lines.clear();
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Россия", u"", 50, 60)});
    C.Fill(*W);
    const auto File = Run(*W);
    EXPECT_EQ(File.empty(), C.Problem != nullptr) << Utf16ToUtf8(UI.LogText());
    if (C.Problem) {
      EXPECT_TRUE(Logged(C.Problem)) << Utf16ToUtf8(UI.LogText());
      continue;
    }
    TXmlFile X(File);
    for (const auto& [Path, Value] : C.Values) EXPECT_EQ(X.Str(Path), Value) << Path;
    std::filesystem::remove(File);
  }
}

std::string Repeated(const std::string& APart, int ACount) {
  std::string S;
  for (int I = 0; I < ACount; ++I) S += APart;
  return S;
}

// Formulas and numbers through the whole form, checked by the schema: the values Excel gives,
// amounts at any size in fixed notation (or refused for the true reason, naming the cell), nesting
// at the bounds and beyond in a cell the document takes and in one it does not, an error value
// told once with the cells that carry it.
TEST_F(FormValues, FormulasAndNumbersAsTheSpreadsheetHasThem) {
  auto Waiting = [](TWorkbook& W, F AId, const std::string& AFormula, int AItem = 1) {
    TCell* C = FieldCellOf(W, AId, AItem);
    C->SetValue(0.0);
    KeepFormulaForCalculation(*C, TFormulaSourceKind::A1Text, AFormula);
  };
  auto Unused = [](TWorkbook& W, const std::string& AFormula) {  // Q30 of the goods sheet
    KeepFormulaForCalculation(*W.Sheets()->GetSheet(kGoodsSheet)->Cells()->GetCell(29, 16), TFormulaSourceKind::A1Text,
                              AFormula);
  };
  auto Amounts = [](TWorkbook& W, const Variant& AWithout, const Variant& AWith) {
    SetField(W, F::GoodsPriceWithoutTax, AWithout);
    SetField(W, F::GoodsPriceWithTax, AWith);
  };
  const std::string kNumber = kDoc + "/СвСчФакт/@НомерСчФ";
  const std::string kWithout = kGoods + "[1]/@СтТовБезНДС", kWith = kGoods + "[1]/@СтТовУчНал";
  struct Case {
    const char* Name;
    std::function<void(TWorkbook&)> Fill;
    std::vector<std::pair<std::string, std::string>> Values;  // when written
    std::vector<std::u16string> Problems;                     // parts of one line, when not written
    std::vector<std::u16string> Unsaid = {};                  // in no line
  } const Cases[] = {
      {"a comparison at 15 digits", [&](TWorkbook& W) { Waiting(W, F::GoodsPriceWithoutTax, "IF(0.1+0.2=0.3,100,0)"); },
       {{kWithout, "100"}}, {}},
      {"a comparison with <= of equal values",
       [&](TWorkbook& W) { Waiting(W, F::GoodsPriceWithoutTax, "IF(0.1+0.2<=0.3,100,0)"); }, {{kWithout, "100"}}, {}},
      {"a difference that is binary noise",
       [&](TWorkbook& W) {
         Waiting(W, F::GoodsPriceWithoutTax, "0.1*3-0.3");
         Waiting(W, F::GoodsPriceWithTax, "J4*1.2");
       },
       {{kWithout, "0"}, {kWith, "0"}}, {}},
      {"a small number in a text", [&](TWorkbook& W) { Waiting(W, F::DeliveryNoteNumber, "\"x\"&0.000012345"); },
       {{kNumber, "x0,000012345"}}, {}},
      {"a large number in a text", [&](TWorkbook& W) { Waiting(W, F::DeliveryNoteNumber, "\"N\"&1E20&\"-\"&LEN(-0.00001)"); },
       {{kNumber, "N1E+20-8"}}, {}},
      {"a small number typed into a text field", [&](TWorkbook& W) { SetField(W, F::DeliveryNoteNumber, 0.000012345); },
       {{kNumber, "0,000012345"}}, {}},
      {"MOD with the divisor's sign", [&](TWorkbook& W) { Waiting(W, F::DeliveryNoteNumber, "MOD(-1,3)&MOD(1,-3)"); },
       {{kNumber, "2-2"}}, {}},
      {"amounts of 10^15", [&](TWorkbook& W) { Amounts(W, 1e15, 1.2e15); },
       {{kWithout, "1000000000000000"}, {kWith, "1200000000000000"}}, {}},
      {"amounts of 10^17", [&](TWorkbook& W) { Amounts(W, 1e17, 1.2e17); },
       {{kWithout, "100000000000000000"}, {kWith, "120000000000000000"}}, {}},
      {"the schema's 19 digits typed as text (the totals with the second row too)",
       [&](TWorkbook& W) { Amounts(W, Variant(u"99999999999999799,99"), Variant(u"99999999999999839,99")); },
       {{kWithout, "99999999999999799.99"}, {kWith, "99999999999999839.99"},
        {kDoc + "/ТаблСчФакт/ВсегоОпл/@СтТовБезНДСВсего", "99999999999999849.99"}}, {}},
      {"a price of 10^-10", [&](TWorkbook& W) { SetField(W, F::GoodsPrice, 1e-10); },
       {{kGoods + "[1]/@ЦенаТов", "0.0000000001"}}, {}},
      {"an amount of 10^-10: more fraction digits than the schema allows",
       [&](TWorkbook& W) { Amounts(W, 1e-10, 120.0); }, {}, {{u"J4", u"0.0000000001", u"2"}}},
      {"an amount of 10^19: more digits than the schema allows", [&](TWorkbook& W) { Amounts(W, 1e19, 120.0); }, {},
       {{u"J4", u"10000000000000000000", u"19"}}},
      {"nesting at the bound",
       [&](TWorkbook& W) { Waiting(W, F::GoodsPriceWithoutTax, Repeated("(", 256) + "100" + Repeated(")", 256)); },
       {{kWithout, "100"}}, {}},
      {"nesting beyond the bound",
       [&](TWorkbook& W) { Waiting(W, F::GoodsPriceWithoutTax, Repeated("(", 2150) + "100" + Repeated(")", 2150)); },
       {}, {{u"Лист 2, ячейка J4", u"формула вложена слишком глубоко", u"Исправьте формулу в ячейке J4."}},
       {u"сохраните"}},
      {"14,900 signs", [&](TWorkbook& W) { Waiting(W, F::GoodsPriceWithoutTax, Repeated("-", 14900) + "100"); },
       {{kWithout, "100"}}, {}},
      {"nesting beyond the bound in a cell the document does not take",
       [&](TWorkbook& W) {
         Unused(W, Repeated("(", 2150) + "1" + Repeated(")", 2150));
         Unused(W, Repeated("-", 14900) + Repeated("ABS(", 300) + "1" + Repeated(")", 300));
       },
       {{kWithout, "100"}}, {}},
      {"an error carried through two cells",
       [&](TWorkbook& W) {
         Waiting(W, F::GoodsPrice, "F5/0", 2);
         Waiting(W, F::GoodsPriceWithoutTax, "ROUND(F5*G5,2)", 2);
         Waiting(W, F::GoodsPriceWithTax, "J5*1.2", 2);
       },
       {},
       {{u"Лист 2, ячейка G5 («Цена»): формула =F5/0 даёт ошибку #DIV/0!: исправьте формулу в ячейке G5 или значения, "
         u"на которые она ссылается. J5, M5 — из-за ошибки в G5."}},
       {u"ячейка J5", u"ячейка M5", u"сохраните"}},
  };
  Options.SchemaOff = false;
  Options.SchemaPath = ShippedSchema(SchemaFileName(Options.Format));
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    UI.Lines.clear();
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Россия", u"", 50, 60)});
    C.Fill(*W);
    const TRunResult R = RunStage(*W);
    const std::vector<std::u16string> Lines = Log();
    std::string All;
    for (const auto& L : Lines) All += "\n  " + Utf16ToUtf8(L);
    if (!C.Problems.empty()) {
      bool Found = false;
      for (const auto& L : Lines) {
        bool Each = true;
        for (const std::u16string& P : C.Problems) Each = Each && L.find(P) != std::u16string::npos;
        Found = Found || Each;
      }
      EXPECT_TRUE(Found) << All;
    }
    for (const std::u16string& U : C.Unsaid)
      for (const auto& L : Lines) EXPECT_EQ(L.find(U), std::u16string::npos) << Utf16ToUtf8(U) << All;
    if (!C.Problems.empty()) {
      EXPECT_NE(R.Outcome, TRunOutcome::Done) << All;
      continue;
    }
    ASSERT_EQ(R.Outcome, TRunOutcome::Done) << All;
    TXmlFile X(std::filesystem::path(Utf16ToUtf8(R.OutputFile)));
    for (const auto& [Path, Value] : C.Values) EXPECT_EQ(X.Str(Path), Value) << Path;
    std::filesystem::remove(Utf16ToUtf8(R.OutputFile));
  }
}

}  // namespace
