/*
 * Checks how the data validation rules of a sheet are read from DV record bodies and how they are
 * added from code. The helpers build a record body field by field, and the fixture passes it to
 * ReadCellValidation, which appends a rule to the sheet's list and returns it. The option word
 * gives the kind, operation, style and flags, and the two formulas become expression text through
 * a parser tied to the workbook's link table. The list separator, code page and format settings
 * are global, so a test that depends on one has to set it first. The later tests work on the lists
 * directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawings/XLSCellValidation.h"
#include "formulas/PtgParser.h"
#include "formulas/XLSLinkTable.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "../formulas/RecordBytes.h"
#include "workbook/XLSSettings.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;
using upd::test::Bytes;

namespace {

// Option word bits of a DV record.
constexpr uint32_t kAllowBlank = 1u << 8;
// This bit is inverted against the model: when it is set, InCellDropdown is false.
constexpr uint32_t kNoDropdown = 1u << 9;
constexpr uint32_t kShowInput = 1u << 18;
constexpr uint32_t kShowError = 1u << 19;
// Turns a list (kind 3) into a list of values written in the rule itself; with the other kinds
// tried below it has no effect.
constexpr uint32_t kExplicit = 0x80;

// A text is its length in characters, a byte for the width, then the characters: 0 here for one
// byte each, 1 in Text16 for two. The length counts characters in both forms, not bytes.
Bytes Text8(const std::u16string& S) { return Bytes().W(static_cast<int>(S.size())).B(0).Chars8(S); }
Bytes Text16(const std::u16string& S) { return Bytes().W(static_cast<int>(S.size())).B(1).Chars16(S); }
// How the file writes an empty prompt or message.
Bytes NoText() { return Text8(std::u16string(1, u'\0')); }
// The length in front counts only the token bytes, not the word of zero between it and them.
// Int(10) is 3 bytes long, so its formula takes 7.
Bytes Formula(const Bytes& ATokens) { return Bytes().W(static_cast<int>(ATokens.Size())).W(0).Add(ATokens); }

// Rows and columns count from 0 and both ends belong to the range, so {0, 9, 0, 0} is A1:A10.
struct Rect {
  int RowFrom, RowTo, ColumnFrom, ColumnTo;
};
// Builds a whole record body. Both titles come before both messages, and the ranges come last
// after their count, so a wrong length in any earlier field would shift everything behind it.
Bytes DV(uint32_t AOptions, const Bytes& AInputTitle, const Bytes& AErrorTitle, const Bytes& AInputMessage,
         const Bytes& AErrorMessage, const Bytes& AFormula1, const Bytes& AFormula2, const std::vector<Rect>& ARanges) {
  Bytes R;
  R.D(AOptions).Add(AInputTitle).Add(AErrorTitle).Add(AInputMessage).Add(AErrorMessage);
  R.Add(Formula(AFormula1)).Add(Formula(AFormula2)).W(static_cast<int>(ARanges.size()));
  // Each range takes 8 bytes, rows before columns; the test of short data counts on this size.
  for (const auto& G : ARanges) R.W(G.RowFrom).W(G.RowTo).W(G.ColumnFrom).W(G.ColumnTo);
  return R;
}
// A token for a whole number: Int(10) gives the bytes 1E 0A 00.
Bytes Int(int AValue) { return Bytes().B(0x1E).W(AValue); }

// DV records as LibreOffice writes them into an .xls file: a drop-down of the listed values a, b,
// c on C1, and a drop-down of the cells $F$1:$F$3 on E1; both with the input title "0" and the
// input message "Enter".
const Bytes kLibreOfficeExplicitList{
    0x83, 0x01, 0x24, 0x00, 0x01, 0x00, 0x00, 0x30, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x45, 0x6e, 0x74,
    0x65, 0x72, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x17, 0x05, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63,
    0x03, 0x00, 0x00, 0x00, 0x1e, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00};
const Bytes kLibreOfficeRangeList{
    0x03, 0x01, 0x24, 0x00, 0x01, 0x00, 0x00, 0x30, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x45, 0x6e, 0x74,
    0x65, 0x72, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x25, 0x00, 0x00, 0x02, 0x00, 0x05, 0x00, 0x05,
    0x00, 0x03, 0x00, 0x00, 0x00, 0x1e, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00};

// Gives a range as four numbers in the order of Rect, so that a test can compare it in one step.
std::vector<int> RectOf(const TCellValidation& V, int I) {
  TRangeRect R;
  V.Rects()->GetRect(I, R);
  return {R.RowFrom, R.RowTo, R.ColumnFrom, R.ColumnTo};
}

// Holds a workbook with a second sheet, "Lists", and the link data through which a formula on the
// first sheet can refer to it.
class CellValidationTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture and sets the global settings anew, because a test may
  // change them, as the one on lists does with the separator.
  void SetUp() override {
    FormatSettings() = TFormatSettings::Russian();
    SetXLSListSeparator(';');
    SetXLSCodePage(1251);
    TXLSLinkTable& Links = EnsureLinkTable(Book);
    Links.LocalDocument()->AddSheetName(u"Sheet1");
    Links.LocalDocument()->AddSheetName(u"Lists");
    Book.Sheets()->Add(u"Lists");
    // The first record describes a book of two sheets. The second holds one entry: book 0, from
    // sheet 1 to sheet 1. Link index 0 in a formula therefore means the sheet "Lists".
    Links.AddSupbook(Bytes().W(2).B(1).B(4));
    Links.AddExternsheet(Bytes().W(1).W(0).W(1).W(1));
  }

  // Each call adds one more rule to the sheet. With ARaise false a formula that cannot be decoded
  // becomes an empty expression; with true it raises an error.
  TCellValidation* Read(const std::string& ABody, bool ARaise = false) {
    return ReadCellValidation(ABody, *Sheet, Parser, ARaise);
  }

  // The order of these members matters: the sheet and the parser are both made from Book, so it
  // must be constructed first. The parser gets the link table before SetUp fills it and sees the
  // entries added later.
  TWorkbook Book;
  TSheet* Sheet = Book.Sheets()->GetSheet(0);
  TPtgParser Parser{&EnsureLinkTable(Book)};
};

}  // namespace

// The low bits hold kind 1, a whole number, and the operation bits are 0, which means between. The
// drop-down flag is true although this is no list, since it only reflects that the inverted bit is
// clear.
TEST_F(CellValidationTest, WholeNumberBetweenTwoConstants) {
  TCellValidation* V = Read(DV(1 | kAllowBlank | kShowInput | kShowError, NoText(), NoText(), NoText(), NoText(), Int(1),
                               Int(10), {{0, 9, 0, 0}}));
  ASSERT_EQ(EnsureCellValidations(*Sheet).Count(), 1);
  EXPECT_EQ(Sheet->CellValidations()->GetItem(0), V);
  EXPECT_EQ(V->ValidationType(), cvtIsInteger);
  EXPECT_EQ(V->ValidationOperation(), cvoBetween);
  EXPECT_EQ(V->ErrorStyle(), cveStop);
  EXPECT_EQ(V->Expression1(), "1");
  EXPECT_EQ(V->Expression2(), "10");
  ASSERT_EQ(V->Rects()->RectsCount(), 1);
  EXPECT_EQ(RectOf(*V, 0), (std::vector<int>{0, 9, 0, 0}));
  EXPECT_TRUE(V->AllowBlank());
  EXPECT_TRUE(V->InCellDropdown());
  EXPECT_TRUE(V->ShowInputMessage());
  EXPECT_TRUE(V->ShowErrorMessage());
  EXPECT_EQ(V->InputTitle(), u"");
  EXPECT_EQ(V->ErrorTitle(), u"");
  EXPECT_EQ(V->InputMessage(), u"");
  EXPECT_EQ(V->ErrorMessage(), u"");
}

TEST_F(CellValidationTest, ListsOfValuesAndOfCells) {
  TCellValidation* Listed = Read(kLibreOfficeExplicitList);
  EXPECT_EQ(Listed->ValidationType(), cvtInExplicitList);
  // The file separates the values with the character 0; the model with the list separator.
  EXPECT_EQ(Listed->Expression1(), "a;b;c");
  EXPECT_EQ(Listed->Expression2(), "0");
  EXPECT_EQ(RectOf(*Listed, 0), (std::vector<int>{0, 0, 2, 2}));
  EXPECT_TRUE(Listed->InCellDropdown());
  EXPECT_EQ(Listed->InputTitle(), u"0");  // the digit, not the empty-text marker
  EXPECT_EQ(Listed->InputMessage(), u"Enter");

  TCellValidation* Cells = Read(kLibreOfficeRangeList);
  EXPECT_EQ(Cells->ValidationType(), cvtInList);
  EXPECT_EQ(Cells->Expression1(), "$F$1:$F$3");
  EXPECT_EQ(RectOf(*Cells, 0), (std::vector<int>{0, 0, 4, 4}));

  // The separator applies at the time of reading: the lists read from here on are joined with
  // commas, while the one above was joined with semicolons.
  SetXLSListSeparator(',');
  // A single quoted value, and values on another sheet.
  TCellValidation* One = Read(DV(3 | kExplicit, NoText(), NoText(), NoText(), NoText(),
                                 Bytes().B(0x17).B(7).B(0).Raw(std::string("x\0y\0\"z\"", 7)), Bytes(), {{1, 1, 1, 1}}));
  // Only the quotes around the whole list go.
  EXPECT_EQ(One->Expression1(), "x,y,\"z\"");
  // An area on another sheet: link index 0, rows 0 to 4, column 0 at both ends. Link index 0 leads
  // to "Lists", and with no relative bits in the columns the result is 'Lists'!$A$1:$A$5. The
  // second formula has no tokens, so its expression is empty.
  TCellValidation* Other = Read(DV(3, NoText(), NoText(), NoText(), NoText(), Bytes().B(0x3B).W(0).W(0).W(4).W(0).W(0),
                                   Bytes(), {{1, 1, 1, 1}}));
  EXPECT_EQ(Other->Expression1(), "'Lists'!$A$1:$A$5");
  EXPECT_EQ(Other->Expression2(), "");
  EXPECT_EQ(Sheet->CellValidations()->Count(), 4);
}

TEST_F(CellValidationTest, PromptsAndMessages) {
  // Each case puts the same stored text into the input title and the error message, with fixed
  // texts between them. The text with no characters has not even a width byte, so a reader that
  // expected one would lose its place and spoil the error title after it.
  struct Case {
    const char* What;
    Bytes Stored;
    std::u16string Text;
  };
  const std::vector<Case> Cases = {
      {"the character 0 is no text", NoText(), u""},
      {"also in 16-bit form", Text16(std::u16string(1, u'\0')), u""},
      {"the digit zero is text", Text8(u"0"), u"0"},
      {"no characters at all", Bytes().W(0), u""},
      {"8-bit characters are widened", Text8(u"Caf\u00E9 \u00BD"), u"Caf\u00E9 \u00BD"},
      {"16-bit characters", Text16(u"Введите число"), u"Введите число"},
  };
  for (const auto& C : Cases) {
    // The text in each of the four places, the others marked by their order.
    TCellValidation* V = Read(DV(kShowInput, C.Stored, Text8(u"E"), Text16(u"ВВОД"), C.Stored, Int(1), Bytes(), {{0, 0, 0, 0}}));
    EXPECT_EQ(V->InputTitle(), C.Text) << C.What;
    EXPECT_EQ(V->ErrorTitle(), u"E") << C.What;
    EXPECT_EQ(V->InputMessage(), u"ВВОД") << C.What;
    EXPECT_EQ(V->ErrorMessage(), C.Text) << C.What;
    // The first formula lies behind all four texts, so it reads as 1 only if each text took
    // exactly its own bytes.
    EXPECT_EQ(V->Expression1(), "1") << C.What;
  }
}

// The kind is in the lowest bits, the style starts at bit 4 and the operation at bit 20; the other
// flags are single bits. Each case checks all of them, so that a value leaking into a neighbouring
// field shows up.
TEST_F(CellValidationTest, KindsOperationsStylesAndFlagsFromTheOptionWord) {
  struct Case {
    uint32_t Options;
    TCellValidationType Type;
    TCellValidationOperation Operation;
    TCellValidationErrorStyle Style;
    bool AllowBlank, Dropdown, ShowInput, ShowError;
  };
  // For example, 3 with the no-drop-down bit, 2 at bit 20 and 2 at bit 4 is a list of cells,
  // equal, with the info style and no drop-down. A style of 3 has no meaning of its own and reads
  // as stop.
  const Case Cases[] = {
      {0, cvtNone, cvoBetween, cveStop, false, true, false, false},
      {2 | (1u << 20) | (1u << 4), cvtIsNumber, cvoNotBetween, cveWarning, false, true, false, false},
      {3 | kNoDropdown | (2u << 20) | (2u << 4), cvtInList, cvoEqual, cveInfo, false, false, false, false},
      {3 | kExplicit | (3u << 20) | (3u << 4), cvtInExplicitList, cvoNotEqual, cveStop, false, true, false, false},
      {4 | (4u << 20) | kAllowBlank, cvtIsDate, cvoGT, cveStop, true, true, false, false},
      {5 | (5u << 20) | kShowInput, cvtIsTime, cvoLT, cveStop, false, true, true, false},
      {6 | (6u << 20) | kShowError, cvtTextLength, cvoGTE, cveStop, false, true, false, true},
      {7 | (7u << 20) | kExplicit, cvtCustomFormula, cvoLTE, cveStop, false, true, false, false},
      {1 | kExplicit, cvtIsInteger, cvoBetween, cveStop, false, true, false, false},
  };
  for (const auto& C : Cases) {
    // Both formulas are empty here: the option word alone decides what is checked.
    TCellValidation* V = Read(DV(C.Options, NoText(), NoText(), NoText(), NoText(), Bytes(), Bytes(), {{0, 0, 0, 0}}));
    EXPECT_EQ(V->ValidationType(), C.Type) << std::hex << C.Options;
    EXPECT_EQ(V->ValidationOperation(), C.Operation) << std::hex << C.Options;
    EXPECT_EQ(V->ErrorStyle(), C.Style) << std::hex << C.Options;
    EXPECT_EQ(V->AllowBlank(), C.AllowBlank) << std::hex << C.Options;
    EXPECT_EQ(V->InCellDropdown(), C.Dropdown) << std::hex << C.Options;
    EXPECT_EQ(V->ShowInputMessage(), C.ShowInput) << std::hex << C.Options;
    EXPECT_EQ(V->ShowErrorMessage(), C.ShowError) << std::hex << C.Options;
  }
}

// The tokens hold distances, not cells: 0 rows and 1 row down, both in the same column. Counted
// from the first cell of the first range, row 4 and column 2, they give C5 and C6. Counting from
// the second range would give E1 and E2 instead.
TEST_F(CellValidationTest, FormulasAreRelativeToTheFirstRange) {
  // A custom check over C5:C10 and E1: the cell itself above the one below it.
  const Bytes Check = Bytes().B(0x4C).W(0).W(0xC000).B(0x4C).W(1).W(0xC000).B(0x0D);
  TCellValidation* V = Read(DV(7, NoText(), NoText(), NoText(), NoText(), Check, Bytes(), {{4, 9, 2, 2}, {0, 0, 4, 4}}));
  EXPECT_EQ(V->Expression1(), "C5>C6");
  EXPECT_EQ(V->Rects()->RectsCount(), 2);
  EXPECT_EQ(RectOf(*V, 1), (std::vector<int>{0, 0, 4, 4}));
}

// One formula uses an operator the parser does not decode here, the other link index 7 where the
// book has only one entry. Reading without raising empties just that expression, and the second
// formula is still decoded as 10.
TEST_F(CellValidationTest, FormulasThatCannotBeDecoded) {
  const Bytes Minus = Bytes().B(0x1E).W(5).B(0x13);
  const Bytes BeyondLinks = Bytes().B(0x3A).W(7).W(0).W(0);
  for (const Bytes& Tokens : {Minus, BeyondLinks}) {
    const Bytes Body = DV(1, NoText(), NoText(), NoText(), NoText(), Tokens, Int(10), {{0, 0, 0, 0}});
    TCellValidation* V = Read(Body);
    EXPECT_EQ(V->Expression1(), "");
    EXPECT_EQ(V->Expression2(), "10");
    // Taken after the first reading, which did add a rule. The reading that raises must leave the
    // count as it is, so no half-read rule stays on the sheet.
    const int Before = Sheet->CellValidations()->Count();
    try {
      Read(Body, true);
      ADD_FAILURE() << "expected EXLS_UNKNOWNFORMULA";
    } catch (const EXLSError& E) {
      EXPECT_EQ(E.ErrorCode(), EXLS_UNKNOWNFORMULA);
      EXPECT_STREQ(E.what(), "Formula not recognized.");
    }
    EXPECT_EQ(Sheet->CellValidations()->Count(), Before);
  }
}

// Cuts a complete record at each possible length, from 0 up to one byte less than the whole. Any
// cut damages at least the second range, which comes last, so at most one range can be left.
TEST_F(CellValidationTest, ShortDataNeverFailsNorReadsBeyond) {
  const std::string Full = DV(1 | kAllowBlank | kShowInput | kShowError, Text16(u"Заголовок"), Text8(u"Error"),
                              Text8(u"Input"), Text8(u"Message"), Int(1), Int(10), {{0, 9, 0, 0}, {20, 29, 1, 1}});
  for (size_t Len = 0; Len < Full.size(); ++Len) {
    TCellValidation* V = nullptr;
    EXPECT_NO_THROW(V = Read(Full.substr(0, Len))) << Len;
    // Stops the test here if nothing was returned, because the next line uses the pointer.
    ASSERT_NE(V, nullptr);
    EXPECT_LE(V->Rects()->RectsCount(), 1) << Len;
  }
  // Each shortened record still adds a rule, the empty one included, so there are as many rules as
  // the full record has bytes.
  EXPECT_EQ(Sheet->CellValidations()->Count(), static_cast<int>(Full.size()));
  TCellValidation* Whole = Read(Full);
  EXPECT_EQ(Whole->Rects()->RectsCount(), 2);
  EXPECT_EQ(Whole->InputTitle(), u"Заголовок");
  EXPECT_EQ(Whole->ErrorMessage(), u"Message");

  // A count of ranges far beyond the bytes takes only the ranges present.
  Bytes Huge = Bytes().Raw(Full.substr(0, Full.size() - 18)).W(0xFFFF).W(1).W(2).W(3).W(4).W(5);
  // The 18 bytes cut off are the count and two ranges, 2 + 2 * 8. In their place stand a count of
  // 65535, one full range and a single word of the next, so only 1, 2, 3, 4 can be taken.
  TCellValidation* V = Read(Huge);
  EXPECT_EQ(V->Rects()->RectsCount(), 1);
  EXPECT_EQ(RectOf(*V, 0), (std::vector<int>{1, 2, 3, 4}));
  // A formula longer than the record keeps no tokens.
  TCellValidation* Long = Read(Bytes().D(1).Add(NoText()).Add(NoText()).Add(NoText()).Add(NoText()).W(500).W(0).Add(Int(3)));
  // The formula claims 500 bytes but only 3 follow. Its expression stays empty, while the kind,
  // read earlier from the option word, is kept.
  EXPECT_EQ(Long->Expression1(), "");
  EXPECT_EQ(Long->ValidationType(), cvtIsInteger);
}

// A new rule differs from one read with an option word of 0: its operation is none instead of
// between, and blanks and both messages are switched on.
TEST(CellValidations, DefaultsOfANewValidation) {
  TCellValidation V;
  EXPECT_EQ(V.ValidationType(), cvtNone);
  EXPECT_EQ(V.ValidationOperation(), cvoNone);
  EXPECT_EQ(V.ErrorStyle(), cveStop);
  EXPECT_TRUE(V.ShowInputMessage());
  EXPECT_TRUE(V.ShowErrorMessage());
  EXPECT_TRUE(V.AllowBlank());
  EXPECT_TRUE(V.InCellDropdown());
  EXPECT_EQ(V.InputTitle(), u"");
  EXPECT_EQ(V.Expression1(), "");
  EXPECT_EQ(V.Rects()->RectsCount(), 0);
}

TEST(CellValidations, AddingValidationsByKind) {
  // Set here because this test has no fixture and an earlier one may have left the comma as
  // separator.
  SetXLSListSeparator(';');
  TCellValidations L;
  TCellValidation* N = L.AddValidation(cvtIsNumber, cvoGT, "0", "", false, true, false, cveWarning, u"Ввод", u"Число",
                                       u"Ошибка", u"Нужно число", 1, 5, 2, 3);
  // The texts are passed as input title and message, then error title and message. In the record
  // both titles come first, so the two orders must not be mixed up.
  EXPECT_EQ(N->ValidationType(), cvtIsNumber);
  EXPECT_EQ(N->ValidationOperation(), cvoGT);
  EXPECT_EQ(N->Expression1(), "0");
  EXPECT_FALSE(N->AllowBlank());
  EXPECT_FALSE(N->ShowErrorMessage());
  EXPECT_TRUE(N->InCellDropdown());
  EXPECT_EQ(N->ErrorStyle(), cveWarning);
  EXPECT_EQ(N->InputTitle(), u"Ввод");
  EXPECT_EQ(N->InputMessage(), u"Число");
  EXPECT_EQ(N->ErrorTitle(), u"Ошибка");
  EXPECT_EQ(N->ErrorMessage(), u"Нужно число");
  EXPECT_EQ(RectOf(*N, 0), (std::vector<int>{1, 5, 2, 3}));

  TCellValidation* Area = L.AddListValidation("$F$1:$F$3", true, false, true, true, cveStop, u"", u"", u"", u"", 0, 0, 0, 0);
  EXPECT_EQ(Area->ValidationType(), cvtInList);
  // The two list methods take no operation and leave it at none.
  EXPECT_EQ(Area->ValidationOperation(), cvoNone);
  EXPECT_EQ(Area->Expression1(), "$F$1:$F$3");
  EXPECT_FALSE(Area->InCellDropdown());

  TCellValidation* Listed =
      L.AddExplicitListValidation("a,b,,c", ',', true, true, true, true, cveInfo, u"", u"", u"", u"", 0, 0, 0, 0);
  EXPECT_EQ(Listed->ValidationType(), cvtInExplicitList);
  EXPECT_EQ(Listed->ValidationOperation(), cvoNone);
  // The given separator is replaced by the global one, and the empty entry between b and c is kept
  // as a value.
  EXPECT_EQ(Listed->Expression1(), "a;b;;c");
  EXPECT_EQ(Listed->Expression2(), "");
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.GetItem(2), Listed);
  EXPECT_THROW(L.GetItem(3), EListError);
}

// A list kind is refused with a message naming the method to use, and nothing is added to the list
// before the error is raised.
TEST(CellValidations, AddValidationRefusesTheListKinds) {
  TCellValidations L;
  struct Case {
    TCellValidationType Type;
    const char* Message;
  };
  const Case Cases[] = {{cvtInList, "Use AddListValidation method for list validations."},
                        {cvtInExplicitList, "Use AddExplicitListValidation method for list validations."}};
  for (const auto& C : Cases) {
    try {
      L.AddValidation(C.Type, cvoNone, "A1", "", true, true, true, cveStop, u"", u"", u"", u"", 0, 0, 0, 0);
      ADD_FAILURE() << C.Message;
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), C.Message);
    }
  }
  EXPECT_EQ(L.Count(), 0);
}

// The list of rules is made on first request and then returned again, for each sheet on its own:
// asking for the first sheet's list leaves the second without one.
TEST(CellValidations, AreAttachedToTheirSheet) {
  TWorkbook W(2);
  TSheet* First = W.Sheets()->GetSheet(0);
  TSheet* Second = W.Sheets()->GetSheet(1);
  EXPECT_EQ(First->CellValidations(), nullptr);
  TCellValidations& L = EnsureCellValidations(*First);
  EXPECT_EQ(First->CellValidations(), &L);
  EXPECT_EQ(&EnsureCellValidations(*First), &L);
  EXPECT_EQ(Second->CellValidations(), nullptr);
  // Without a link table, a formula that needs one is simply not decoded.
  TPtgParser Parser(W.LinkTable());
  // Reading makes the missing list of the second sheet by itself. The second formula is a plain
  // number that needs no links, so it is decoded although the first one is not.
  TCellValidation* V = ReadCellValidation(
      DV(1, NoText(), NoText(), NoText(), NoText(), Bytes().B(0x23).W(1).W(0), Int(2), {{0, 0, 0, 0}}), *Second, Parser,
      false);
  EXPECT_EQ(Second->CellValidations()->GetItem(0), V);
  EXPECT_EQ(V->Expression1(), "");
  EXPECT_EQ(V->Expression2(), "2");
}
