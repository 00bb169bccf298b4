/*
 * Checks the way from A1 text to cells: references are parsed into zero-based rectangles with
 * marks for "$", ranges collect those rectangles in a sheet's list, and range setters pass values,
 * formats and borders on to the cells. It also covers lookup of merged areas, page setup defaults
 * and how rectangles follow inserted and deleted rows and columns. Cells come into storage only
 * when something worth keeping is set, so many tests watch the cell count. The list separator is
 * process-wide and is changed only through SeparatorScope.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/Raises.h"
#include "workbook/XLSSettings.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;
using upd::test::CodeOf;

namespace {

// Arguments go rows first, then columns, all zero-based and inclusive. Flags left at 0 mean a
// reference without any "$".
TRangeRect Rect(uint16_t ARowFrom, uint16_t ARowTo, uint8_t AColumnFrom, uint8_t AColumnTo, uint8_t AFlags = 0) {
  TRangeRect R;
  R.RowFrom = ARowFrom;
  R.RowTo = ARowTo;
  R.ColumnFrom = AColumnFrom;
  R.ColumnTo = AColumnTo;
  R.RelativeFlags = AFlags;
  return R;
}

// The flags count too: two rectangles over the same cells differ if their "$" marks do.
bool SameRect(const TRangeRect& A, const TRangeRect& B) {
  return A.RowFrom == B.RowFrom && A.RowTo == B.RowTo && A.ColumnFrom == B.ColumnFrom && A.ColumnTo == B.ColumnTo &&
         A.RelativeFlags == B.RelativeFlags;
}

// std::to_string promotes the 8-bit columns and flags to int, so they print as numbers and not as
// characters.
std::string Show(const TRangeRect& R) {
  return std::to_string(R.RowFrom) + ".." + std::to_string(R.RowTo) + " x " + std::to_string(R.ColumnFrom) + ".." +
         std::to_string(R.ColumnTo) + " flags " + std::to_string(R.RelativeFlags);
}

// Returns a copy that does not follow later changes, so it has to be taken again after each shift
// of the rectangles.
std::vector<TRangeRect> RectsOf(const TRangeRects& ARects) {
  std::vector<TRangeRect> Out;
  for (int I = 0; I < ARects.RectsCount(); ++I) {
    TRangeRect R;
    ARects.GetRect(I, R);
    Out.push_back(R);
  }
  return Out;
}

// The list separator is process-wide; a test sets it and puts the old one back.
class SeparatorScope {
 public:
  // FOld is initialised before the body runs, so it holds the separator from before the change.
  explicit SeparatorScope(char ASeparator) : FOld(XLSListSeparator()) { SetXLSListSeparator(ASeparator); }
  // Runs on every way out of the block, including the early return of a failed ASSERT.
  ~SeparatorScope() { SetXLSListSeparator(FOld); }

 private:
  char FOld;
};

}  // namespace

// Rows and columns come out zero-based: "D5" is row 4, column 3, and "aa10" is column 26, the one
// after Z. Flag 1 marks a "$" before the column and 2 one before the row, so "$d$5" gives 3. The
// limits are IV (255) and 65536 (row 65535). The last literal is split so that the "1" does not
// become part of the hex escape.
TEST(A1References, CellReferences) {
  struct Case {
    const char* Text;
    bool Ok;
    uint16_t Row;
    uint8_t Column;
    uint8_t Flags;
  } Cases[] = {
      {"A1", true, 0, 0, 0},          {"D5", true, 4, 3, 0},        {"$d$5", true, 4, 3, 3},
      {"$D5", true, 4, 3, 1},         {"D$5", true, 4, 3, 2},       {"IV65536", true, 65535, 255, 0},
      {"aa10", true, 9, 26, 0},       {"Z1", true, 0, 25, 0},       {"A01", true, 0, 0, 0},
      {"IW1", false, 0, 0, 0},        {"A0", false, 0, 0, 0},       {"A65537", false, 0, 0, 0},
      {"", false, 0, 0, 0},           {"1A", false, 0, 0, 0},       {"A", false, 0, 0, 0},
      {"7", false, 0, 0, 0},          {"$", false, 0, 0, 0},        {"$$A1", false, 0, 0, 0},
      {"A$$1", false, 0, 0, 0},       {"A1B", false, 0, 0, 0},      {"A 1", false, 0, 0, 0},
      {" A1", false, 0, 0, 0},        {"AAAA1", false, 0, 0, 0},    {"A99999999999999999999", false, 0, 0, 0},
      {"A-1", false, 0, 0, 0},        {"\xC0" "1", false, 0, 0, 0},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Text);
    TCellCoord C;
    // A row that no case expects, so a parser that writes to its output before refusing the text
    // is caught below.
    C.Row = 7;
    // ASSERT, because with a wrong verdict the comparisons below would mean nothing.
    ASSERT_EQ(ParseA1CellRef(K.Text, C), K.Ok);
    if (!K.Ok) {
      EXPECT_EQ(C.Row, 7);  // untouched
      continue;
    }
    EXPECT_EQ(C.Row, K.Row);
    EXPECT_EQ(C.Column, K.Column);
    EXPECT_EQ(C.RelativeFlags, K.Flags);
  }
}

// Looking up a cell that has no content still returns an object with the right coordinates, but
// does not store it. That is why the count at the end is 1, the one cell given a value, in spite
// of the IV65536 lookup and the refused texts.
TEST(A1References, GetCellByA1RefFindsOrRefuses) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  Cells->GetCell(4, 3)->SetValue(Variant(12.5));
  TCell* C = Cells->GetCellByA1Ref("$d$5");
  EXPECT_EQ(C, Cells->FindCell(4, 3));
  EXPECT_EQ(C->Value(), Variant(12.5));
  TCell* Last = Cells->GetCellByA1Ref("IV65536");
  EXPECT_EQ(Last->Row(), 65535);
  EXPECT_EQ(Last->Col(), 255);
  EXPECT_FALSE(Last->Stored());
  // An area is refused as well: "D5:E6" parses as a rectangle but does not name a single cell.
  for (const char* Bad : {"IW1", "A0", "A65537", "", "D5:E6"}) {
    EXPECT_EQ(CodeOf([&] { Cells->GetCellByA1Ref(Bad); }), EXLS_BADROWCOL) << Bad;
  }
  EXPECT_EQ(Cells->Count(), 1);
}

// Flag bits 0 and 1 belong to the first column and row, bits 2 and 3 to the last ones. When
// corners are swapped, each mark travels with its own coordinate: in "$B3:A$1" row 1 becomes the
// first row (0x2) and column B the last column (0x4), which makes 0x6. A single cell serves as
// both corners, so "$C$5" gives 0xF.
TEST(A1References, AreasComeOutOrderedWithTheirMarks) {
  struct Case {
    const char* Text;
    TRangeRect Want;
  } Cases[] = {
      {"A1:B2", Rect(0, 1, 0, 1)},
      {"$A$1:B2", Rect(0, 1, 0, 1, 0x3)},
      {"A1:$B$2", Rect(0, 1, 0, 1, 0xC)},
      {"c5", Rect(4, 4, 2, 2)},
      {"$C$5", Rect(4, 4, 2, 2, 0xF)},
      {"B3:A1", Rect(0, 2, 0, 1)},
      {"$B3:A$1", Rect(0, 2, 0, 1, 0x6)},
      {"A3:B1", Rect(0, 2, 0, 1)},
      {"A1:IV65536", Rect(0, 65535, 0, 255)},
  };
  for (const Case& K : Cases) {
    TRangeRect R;
    ASSERT_TRUE(ParseA1AreaRef(K.Text, R)) << K.Text;
    EXPECT_TRUE(SameRect(R, K.Want)) << K.Text << ": " << Show(R);
  }
  TRangeRect R;
  for (const char* Bad : {"A1:", ":A1", "A1:B2:C3", "A1::B2", "A1-B2"}) EXPECT_FALSE(ParseA1AreaRef(Bad, R)) << Bad;
}

// The text is cut at the current list separator and each piece must be a valid cell or area. The
// two inner blocks limit how long each separator applies.
TEST(A1References, RangeTextSplitsAtTheListSeparator) {
  TWorkbook W(1);
  TRanges* Ranges = W.Sheets()->GetSheet(0)->Ranges();
  {
    SeparatorScope Sep(';');
    TRange* R = Ranges->AddFromA1Ref("a1;$B$2:C3;d4");
    std::vector<TRangeRect> Got = RectsOf(*R);
    // ASSERT guards the indexing that follows.
    ASSERT_EQ(Got.size(), 3u);
    EXPECT_TRUE(SameRect(Got[0], Rect(0, 0, 0, 0)));
    EXPECT_TRUE(SameRect(Got[1], Rect(1, 2, 1, 2, 0x3)));
    EXPECT_TRUE(SameRect(Got[2], Rect(3, 3, 3, 3)));
    EXPECT_EQ(R->Sheet(), W.Sheets()->GetSheet(0));
    // A comma is no separator now.
    EXPECT_EQ(CodeOf([&] { Ranges->AddFromA1Ref("A1,B2"); }), EXLS_BADROWCOL);
  }
  {
    SeparatorScope Sep(',');
    EXPECT_EQ(Ranges->AddFromA1Ref("A1,B2")->RectsCount(), 2);
    // An empty piece is an error wherever it stands, and so is an empty text; pieces are not
    // skipped.
    for (const char* Bad : {"A1,", ",A1", "A1,,B2", "", "A1,IW2"})
      EXPECT_EQ(CodeOf([&] { Ranges->AddFromA1Ref(Bad); }), EXLS_BADROWCOL) << Bad;
    // Index 1 is the "A1,B2" range made above: the text refused under ";" and the bad ones here
    // have left no range in the list.
    TRange* R = Ranges->GetRange(1);
    // "B1" alone would be valid, but the bad "C0" refuses the whole text, so no rectangle may be
    // added before every piece has been parsed.
    EXPECT_EQ(CodeOf([&] { R->AddFromA1Ref("B1,C0"); }), EXLS_BADROWCOL);
    EXPECT_EQ(R->RectsCount(), 2);  // nothing of a refused text is added
  }
  EXPECT_EQ(Ranges->RangesCount(), 2);
}

// Each test gets a new fixture and with it an empty workbook. W has to stay the first member,
// because the pointers below are initialised from it in order of declaration and point into it.
class Ranges : public ::testing::Test {
 protected:
  TWorkbook W{1};
  TSheet* Sheet = W.Sheets()->GetSheet(0);
  TCells* Cells = Sheet->Cells();
  TRanges* List = Sheet->Ranges();
};

TEST_F(Ranges, AMergedAreaStoresItsCellsAndTakesTheValueAtTheTopLeft) {
  TRange* R = List->Add();
  EXPECT_TRUE(R->Empty());
  R->AddRect(1, 2, 1, 2);  // B2:C3
  // Merging stores all four cells although none has a value, so each can report that it is merged.
  R->MergeCells();
  EXPECT_TRUE(R->Merged());
  EXPECT_EQ(Cells->Count(), 4);
  for (uint16_t Row : {1, 2})
    for (uint16_t Col : {1, 2}) {
      TCell* C = Cells->FindCell(Row, Col);
      ASSERT_NE(C, nullptr);
      EXPECT_TRUE(C->Merged());
    }
  R->SetValue(Variant(u"total"));
  EXPECT_EQ(Cells->FindCell(1, 1)->Value(), Variant(u"total"));
  EXPECT_TRUE(Cells->FindCell(1, 2)->Value().IsEmpty());
  EXPECT_TRUE(Cells->FindCell(2, 2)->Value().IsEmpty());

  // A rectangle no lookup here can return, so a successful search must overwrite it. It is set
  // again further down to show that a failed search leaves the output alone.
  TRangeRect Found = Rect(9, 9, 9, 9);
  ASSERT_TRUE(Sheet->FindMergedRectContainingCellCoord(2, 2, Found));
  EXPECT_TRUE(SameRect(Found, Rect(1, 2, 1, 2)));
  ASSERT_TRUE(Sheet->FindMergedRectContainingCell(*Cells->FindCell(1, 1), Found));
  EXPECT_TRUE(SameRect(Found, Rect(1, 2, 1, 2)));
  Found = Rect(9, 9, 9, 9);
  // (3,3) and (0,1) lie one step outside B2:C3, which checks that the bounds are inclusive but go
  // no further.
  EXPECT_FALSE(Sheet->FindMergedRectContainingCellCoord(3, 3, Found));
  EXPECT_FALSE(Sheet->FindMergedRectContainingCellCoord(0, 1, Found));
  EXPECT_TRUE(SameRect(Found, Rect(9, 9, 9, 9)));

  R->UnMergeCells();
  EXPECT_FALSE(R->Merged());
  EXPECT_FALSE(Cells->FindCell(2, 2)->Merged());
  EXPECT_FALSE(Sheet->FindMergedRectContainingCellCoord(2, 2, Found));
  // Unmerged, a value goes to every cell.
  R->SetValue(Variant(3.0));
  EXPECT_EQ(Cells->FindCell(2, 2)->Value(), Variant(3.0));
}

// Ranges are searched in list order, but within a range the last rectangle that holds the cell
// wins. (3,3) lies in two rectangles of First and in Second, and the answer is First's 2..3. The
// rectangle at rows 20 to 21 comes later still but does not hold the cell, so it is passed over.
// (5,5) is only in First's large rectangle, and (8,8) only in the unmerged range, which gives no
// answer.
TEST_F(Ranges, TheFirstMergedRangeHoldingTheCellAnswersWithItsLastRectangle) {
  TRange* Plain = List->Add();
  Plain->AddRect(0, 10, 0, 10);  // not merged: never an answer
  TRange* First = List->Add();
  First->AddRect(0, 5, 0, 5);
  First->AddRect(2, 3, 2, 3);
  First->AddRect(20, 21, 0, 0);
  First->MergeCells();
  TRange* Second = List->Add();
  Second->AddRect(3, 3, 3, 3);
  Second->MergeCells();
  TRangeRect Found;
  ASSERT_TRUE(Sheet->FindMergedRectContainingCellCoord(3, 3, Found));
  EXPECT_TRUE(SameRect(Found, Rect(2, 3, 2, 3)));
  ASSERT_TRUE(Sheet->FindMergedRectContainingCellCoord(5, 5, Found));
  EXPECT_TRUE(SameRect(Found, Rect(0, 5, 0, 5)));
  EXPECT_FALSE(Sheet->FindMergedRectContainingCellCoord(8, 8, Found));
}

TEST_F(Ranges, NamesAndLookupByName) {
  TRange* A = List->Add();
  A->SetName(u"Итого");
  TRange* B = List->Add();
  B->SetName(u"Total");
  EXPECT_EQ(List->GetRangeByName(u"Total"), B);
  EXPECT_EQ(List->GetRangeByName(u"Итого"), A);
  // Names are matched exactly, case included, and a name that is absent gives null rather than an
  // exception.
  EXPECT_EQ(List->GetRangeByName(u"total"), nullptr);
  EXPECT_EQ(List->GetRangeByName(u"Absent"), nullptr);
  // Spaces, tabs and line breaks are all refused, at the end of a name as well as inside it.
  for (const std::u16string& Bad : {std::u16string(u"My Range"), std::u16string(u"Tab\there"), std::u16string(u"x\n")}) {
    try {
      B->SetName(Bad);
      // Reached only if SetName accepts the bad name; the expected path goes through the catch.
      FAIL();
    } catch (const EXLSError& E) {
      EXPECT_EQ(E.ErrorCode(), EXLS_INVALIDNAME);
      if (Bad == u"My Range") {
        EXPECT_STREQ(E.what(), "Invalid range name: My Range.");
      }
    }
  }
  // A refused name leaves the previous one in place. The empty name, set next, is allowed and can
  // even be looked up.
  EXPECT_EQ(B->Name(), u"Total");
  B->SetName(u"");
  EXPECT_EQ(List->GetRangeByName(u""), B);
  EXPECT_THROW(List->GetRange(2), EListError);
  EXPECT_THROW(List->GetRange(-1), EListError);
  // An index out of range is ignored here, whereas GetRange throws for one. Deleting index 0
  // afterwards moves B down to position 0.
  List->Delete(5);
  List->Delete(0);
  EXPECT_EQ(List->GetRange(0), B);
}

// A setter on a range acts on each cell as if called on that cell, so storage follows the cell's
// rule: a value equal to the default stores nothing.
TEST_F(Ranges, FormatSettersReachEveryCellByTheCellsOwnRules) {
  TRange* R = List->AddFromA1Ref("A1:B2");
  R->SetHAlign(xlHAlignGeneral);  // the default: no cell is worth storing
  EXPECT_EQ(Cells->Count(), 0);
  // The count is one past the last valid index, the smallest one that must be refused. The refusal
  // comes before any cell is stored.
  const int Formats = W.FormatStrings()->FormatsCount();
  EXPECT_THROW(R->SetFormatStringIndex(Formats), EListError);
  EXPECT_EQ(Cells->Count(), 0);
  R->SetFontBold(true);
  R->SetFillPatternBGColorRGB(0x0000FF);
  ASSERT_EQ(Cells->Count(), 4);
  // Row by row, left to right.
  EXPECT_EQ(Cells->GetItem(0)->Col(), 0);
  EXPECT_EQ(Cells->GetItem(1)->Col(), 1);
  EXPECT_EQ(Cells->GetItem(2)->Row(), 1);
  for (int I = 0; I < 4; ++I) {
    EXPECT_TRUE(Cells->GetItem(I)->FontBold());
    EXPECT_EQ(Cells->GetItem(I)->FillPatternBGColorRGB(), TColor{0x0000FF});
  }
  // Cells with equal formatting share one XF entry instead of each having its own.
  EXPECT_EQ(Cells->GetItem(0)->XFTableIndex(), Cells->GetItem(3)->XFTableIndex());
  R->Clear();
  EXPECT_EQ(Cells->Count(), 0);
}

// B2:D4 is rows 1 to 3 by columns 1 to 3. A corner such as (1,1) gets two sides, a cell in the
// middle of an edge gets one, and the centre none, so 9 - 1 = 8 cells end up stored.
TEST_F(Ranges, OutlineBordersGoToTheEdgesOfEachRectangle) {
  TRange* R = List->AddFromA1Ref("B2:D4");
  R->BordersOutline(10, bsThin);
  // FindCell does not create cells, so asking for a style cannot change the count checked below. A
  // cell that is not stored counts as having no border.
  auto StyleAt = [&](uint16_t ARow, uint16_t ACol, TCellBorderIndex ASide) {
    TCell* C = Cells->FindCell(ARow, ACol);
    return C ? C->BorderStyle(ASide) : bsNone;
  };
  struct Case {
    uint16_t Row, Col;
    TXLBorderStyle Left, Right, Top, Bottom;
  } Cases[] = {
      {1, 1, bsThin, bsNone, bsThin, bsNone}, {1, 2, bsNone, bsNone, bsThin, bsNone},
      {1, 3, bsNone, bsThin, bsThin, bsNone}, {2, 1, bsThin, bsNone, bsNone, bsNone},
      {2, 2, bsNone, bsNone, bsNone, bsNone}, {3, 3, bsNone, bsThin, bsNone, bsThin},
      {3, 2, bsNone, bsNone, bsNone, bsThin},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(std::to_string(K.Row) + "," + std::to_string(K.Col));
    EXPECT_EQ(StyleAt(K.Row, K.Col, xlBorderLeft), K.Left);
    EXPECT_EQ(StyleAt(K.Row, K.Col, xlBorderRight), K.Right);
    EXPECT_EQ(StyleAt(K.Row, K.Col, xlBorderTop), K.Top);
    EXPECT_EQ(StyleAt(K.Row, K.Col, xlBorderBottom), K.Bottom);
  }
  EXPECT_EQ(Cells->FindCell(1, 1)->BorderColorIndex(xlBorderLeft), 10);
  EXPECT_EQ(Cells->FindCell(2, 2), nullptr);  // the inner cell is never touched
  EXPECT_EQ(Cells->Count(), 8);

  TRange* Top = List->AddFromA1Ref("F1:G3");
  // Only the top row of F1:G3 is touched, which adds F1 and G1 to the eight cells above and makes
  // ten.
  Top->BordersEdgeRGB(0x000000, bsThick, xlBorderTop);
  EXPECT_EQ(Cells->Count(), 10);
  EXPECT_EQ(StyleAt(0, 5, xlBorderTop), bsThick);
  EXPECT_EQ(StyleAt(0, 6, xlBorderLeft), bsNone);
  EXPECT_EQ(Cells->FindCell(0, 6)->BorderColorRGB(xlBorderTop), TColor{0});
}

TEST_F(Ranges, PageSetupDefaultsAndTitles) {
  TPageSetup* P = Sheet->PageSetup();
  EXPECT_EQ(P->Sheet(), Sheet);
  EXPECT_TRUE(P->PrintArea()->Empty());
  // -1 stands for "no title rows or columns", since 0 is already a real row or column.
  EXPECT_EQ(P->PrintRowsOnEachPageFrom(), -1);
  EXPECT_EQ(P->PrintColumnsOnEachPageTo(), -1);
  EXPECT_EQ(P->PaperSize(), xlPaperDefault);
  // These two casts pin numeric values of the enum, so a renumbering that moves either one fails
  // here.
  EXPECT_EQ(static_cast<int>(xlPaperFanfoldLegalGerman), 41);
  EXPECT_EQ(static_cast<int>(xlPaperA4), 9);
  EXPECT_TRUE(P->Zoom());
  EXPECT_EQ(P->Scale(), 100);
  EXPECT_EQ(P->StartPageNum(), 0xFFFF);
  EXPECT_EQ(P->FitPagesWidth(), 1);
  EXPECT_EQ(P->FitPagesHeight(), 1);
  EXPECT_EQ(P->PrintPagesOrder(), xlDownOver);
  EXPECT_EQ(P->Orientation(), xlPortrait);
  EXPECT_DOUBLE_EQ(P->HeaderMargin(), 0.5);
  EXPECT_DOUBLE_EQ(P->FooterMargin(), 0.5);
  EXPECT_DOUBLE_EQ(P->TopMargin(), 1.0);
  EXPECT_DOUBLE_EQ(P->BottomMargin(), 1.0);
  EXPECT_DOUBLE_EQ(P->LeftMargin(), 0.8);
  EXPECT_DOUBLE_EQ(P->RightMargin(), 0.8);
  for (bool Flag : {P->BlackAndWhite(), P->Draft(), P->PrintGrid(), P->PrintRowColLabels(), P->CenterHorizontally(),
                    P->CenterVertically(), P->RowGroupAtTop(), P->ColumnGroupAtLeft()})
    EXPECT_FALSE(Flag);
  EXPECT_TRUE(P->HeaderText().empty() && P->FooterTextLeft().empty());
  // Both ends are zero-based and inclusive: (0, 1) repeats the first two rows, (2, 2) just column
  // C.
  P->PrintTitleRows(0, 1);
  P->PrintTitleColumns(2, 2);
  EXPECT_EQ(P->PrintRowsOnEachPageTo(), 1);
  EXPECT_EQ(P->PrintColumnsOnEachPageFrom(), 2);
}

TEST(RectShifting, SpansMoveGrowShrinkOrGo) {
  struct Case {
    const char* Name;
    bool Insert;
    int First, Second;  // insert: first row, count; delete: first and last row
    int From, To;
    bool Kept;
    int WantFrom, WantTo;
  } Cases[] = {
      {"above an insert", true, 5, 2, 0, 4, true, 0, 4},
      {"below an insert", true, 5, 2, 5, 6, true, 7, 8},
      {"across an insert", true, 5, 2, 3, 6, true, 3, 8},
      {"pushed partly off", true, 65530, 10, 65520, 65533, true, 65520, 65535},
      {"pushed off whole", true, 100, 65500, 65000, 65100, false, 0, 0},
      {"above a delete", false, 4, 6, 0, 3, true, 0, 3},
      {"below a delete", false, 4, 6, 8, 10, true, 5, 7},
      {"inside a delete", false, 4, 6, 4, 6, false, 0, 0},
      {"around a delete", false, 4, 6, 2, 10, true, 2, 7},
      {"into a delete from above", false, 4, 6, 2, 5, true, 2, 3},
      {"out of a delete below", false, 4, 6, 5, 10, true, 4, 7},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    // The functions change both ends in place, so they get copies. Only the insert takes a limit,
    // because a delete moves ends towards zero.
    int From = K.From, To = K.To;
    const bool Kept = K.Insert ? ShiftSpanForInsert(From, To, K.First, K.Second, kXLSMaxRow)
                               : ShiftSpanForDelete(From, To, K.First, K.Second);
    ASSERT_EQ(Kept, K.Kept);
    if (!Kept) continue;
    EXPECT_EQ(From, K.WantFrom);
    EXPECT_EQ(To, K.WantTo);
  }
}

TEST(RectShifting, RectanglesAndCoordinatesFollowTheirRowsAndColumns) {
  TRangeRects Rects;
  Rects.AddRectRec(Rect(1, 2, 1, 2, 0x5));
  Rects.AddRectRec(Rect(10, 10, 250, 255));
  // Columns 250..255 would become 260..265, past the last column 255, so that rectangle is
  // removed. Columns 1..2 lie before the insert and stay.
  Rects.InsertColumns(200, 10);
  std::vector<TRangeRect> Got = RectsOf(Rects);
  ASSERT_EQ(Got.size(), 1u);  // the second was pushed beyond column IV
  EXPECT_TRUE(SameRect(Got[0], Rect(1, 2, 1, 2, 0x5)));
  // Deleting rows 0..1 leaves only old row 2 of rows 1..2, now row 0. The column insert then moves
  // columns 1..2 to 2..3. The "$" flags pass through both unchanged.
  Rects.DeleteRows(0, 1);
  Rects.InsertColumns(0, 1);
  Got = RectsOf(Rects);
  EXPECT_TRUE(SameRect(Got[0], Rect(0, 0, 2, 3, 0x5)));
  Rects.DeleteColumns(2, 3);
  EXPECT_EQ(Rects.RectsCount(), 0);

  // Single coordinates differ from rectangles on a delete: one inside the deleted rows is kept and
  // moved, not dropped.
  TCellCoords Breaks;
  Breaks.Add(10, 0);
  Breaks.Add(0, 5);
  Breaks.DeleteRows(8, 12);  // a break in deleted rows moves to the first of them
  EXPECT_EQ(Breaks.GetItem(0).Row, 8);
  EXPECT_EQ(Breaks.GetItem(1).Row, 0);
  // 5 + 251 = 256 is the first column past the limit, so the break at column 5 goes, while the one
  // at column 0 stays.
  Breaks.InsertColumns(5, 251);
  ASSERT_EQ(Breaks.ItemsCount(), 1);
  EXPECT_EQ(Breaks.GetItem(0).Row, 8);
}

// Each case pairs a setter with a check that one cell received its content. The pair runs on a
// plain and on a merged range, so a new content setter needs just one more row in the table.
TEST_F(Ranges, ContentSettersGoToEveryCellOrToTheTopLeftCellOfAMergedRange) {
  struct Case {
    const char* Name;
    std::function<void(TRange&)> Set;
    std::function<bool(const TCell&)> Took;
  } Cases[] = {
      {"value", [](TRange& R) { R.SetValue(Variant(u"total")); },
       [](const TCell& C) { return C.Value() == Variant(u"total"); }},
      {"formula", [](TRange& R) { R.SetFormula("SUM(A1:A3)"); },
       [](const TCell& C) { return C.Formula() == "SUM(A1:A3)"; }},
      {"hyperlink", [](TRange& R) { R.SetHyperlink(u"https://example.org"); },
       [](const TCell& C) { return C.Hyperlink() == u"https://example.org"; }},
      {"hyperlink type", [](TRange& R) { R.SetHyperlinkType(hltURL); },
       [](const TCell& C) { return C.HyperlinkType() == hltURL; }},
  };
  for (const Case& K : Cases)
    for (bool Merged : {false, true}) {
      SCOPED_TRACE(std::string(K.Name) + (Merged ? " on a merged range" : ""));
      // A workbook for each combination keeps content set by one case from satisfying the check of
      // the next.
      TWorkbook Book(1);
      TSheet* Sh = Book.Sheets()->GetSheet(0);
      TCells* Cs = Sh->Cells();
      TRange* R = Sh->Ranges()->AddFromA1Ref("B2:C3");
      // Every cell made and stored beforehand, so that each one can be asked.
      R->SetFontBold(true);
      if (Merged) R->MergeCells();
      K.Set(*R);
      // ASSERT, because the loop below dereferences the result of FindCell for all four cells.
      ASSERT_EQ(Cs->Count(), 4);
      // The comparison works both ways: in a merged range B2, which is (1,1), must have the
      // content and the other three must not.
      for (uint16_t Row : {1, 2})
        for (uint16_t Col : {1, 2})
          EXPECT_EQ(K.Took(*Cs->FindCell(Row, Col)), !Merged || (Row == 1 && Col == 1)) << Row << "," << Col;
    }
}
