// The cell sink both readers put cells through: values under their formats, formatted empty
// cells, and the budget that merged areas and hyperlinks share, on a real workbook model.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/DateTime.h"
#include "reader/CellSink.h"
#include "workbook/XLSFormatStr.h"
#include "workbook/XLSFormatXF.h"

using namespace upd;

namespace {

// A workbook whose cell formats are: 0 the default, 1 a built-in date format, 2 a bordered
// General, 3 a format of its own that shows dates.
struct TBook {
  // Has to stay the first member: members are initialised in declaration order, and the two
  // references and the sink below are all built from this workbook.
  TWorkbook Workbook;
  TCells& Cells = *Workbook.Sheets()->GetSheet(0)->Cells();
  TRanges& Ranges = *Workbook.Sheets()->GetSheet(0)->Ranges();
  TCellSink Sink{Workbook};
  TBook() {
    TVirtualXFTable* XFs = Workbook.XFTable();
    // Each format is made in the same three steps: clear the buffer, set the fields that matter,
    // save. The save appends, so the order of the three blocks gives the indexes 1, 2 and 3 that
    // the test tables use.
    TXFData* X = XFs->ClearBuffer();
    // The format index is the table's own position for the number format, so the file's number 14
    // has to be translated first; 164 below goes the same way, through the index that adding the
    // format returns.
    X->FormatIndex = static_cast<uint16_t>(Workbook.FormatStrings()->GetIndexByIfmt(14));
    XFs->SaveChangedBufferWithDuplicates();
    X = XFs->ClearBuffer();
    X->LeftBorderStyle = bsThin;
    XFs->SaveChangedBufferWithDuplicates();
    X = XFs->ClearBuffer();
    X->FormatIndex = static_cast<uint16_t>(Workbook.FormatStrings()->AddFormatAndIfmt(u"dd.mm.yyyy", 164));
    XFs->SaveChangedBufferWithDuplicates();
  }
};

}  // namespace

// Puts one value per case into a fresh book and checks the stored cell, its format index and the
// sink's own answer about that format. Only numbers turn into dates; booleans and texts keep their
// type whatever the format.
TEST(CellSink, ValuesUnderTheirFormats) {
  struct TCase {
    const char* Name;
    uint32_t XF;
    // Moves the start of the day count by 1462 days: serial 43851 is 21 January 2020 in the 1900
    // system and 22 January 2024 in the 1904 one.
    bool A1904;
    Variant Value;
    Variant Expected;
    // The index the cell ends up with: the one asked for when the table has it, otherwise 0.
    int ExpectedXF;
  };
  // Serials 59 to 61 surround the 29 February 1900 that the 1900 system counts although that year
  // had none: 59 is 28 February, and both 60 and 61 come out as 1 March.
  const TCase kCases[] = {
      {"a number under General", 0, false, Variant(43851.0), Variant(43851.0), 0},
      {"a number under a built-in date format", 1, false, Variant(43851.0), Variant::FromDate(EncodeDate(2020, 1, 21)), 1},
      {"a number under a date format of its own", 3, false, Variant(43851.0), Variant::FromDate(EncodeDate(2020, 1, 21)), 3},
      {"the same serial in the 1904 system", 1, true, Variant(43851.0), Variant::FromDate(EncodeDate(2024, 1, 22)), 1},
      {"serial 59, the last day of February 1900", 1, false, Variant(59.0), Variant::FromDate(EncodeDate(1900, 2, 28)), 1},
      {"serial 60, a day that never was, is 1 March", 1, false, Variant(60.0), Variant::FromDate(EncodeDate(1900, 3, 1)), 1},
      {"serial 61, 1 March 1900", 1, false, Variant(61.0), Variant::FromDate(EncodeDate(1900, 3, 1)), 1},
      {"a boolean under a date format stays one", 1, false, Variant(true), Variant(true), 1},
      {"a text under a date format stays one", 1, false, Variant(std::u16string(u"45")), Variant(std::u16string(u"45")), 1},
      {"a format beyond the table leaves the default", 4, false, Variant(43851.0), Variant(43851.0), 0},
      {"a format index far beyond the table", UINT32_MAX, false, Variant(1.5), Variant(1.5), 0},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Name);
    TBook B;
    // Set before the value is put, because the serial is turned into a date at that moment.
    B.Sink.Set1904(C.A1904);
    TCell* Cell = B.Sink.PutValue(B.Cells, 4, 3, C.XF, C.Value);
    // The returned pointer must be the sheet's own cell at row 4, column 3, not a copy, since
    // callers go on to change the cell through it.
    EXPECT_EQ(Cell, B.Cells.FindCell(4, 3));
    EXPECT_EQ(Cell->Value(), C.Expected);
    EXPECT_EQ(Cell->XFTableIndex(), C.ExpectedXF);
    // The answer depends on the format alone: it is true for the boolean and the text under format
    // 1 too, and false for an index beyond the table.
    EXPECT_EQ(B.Sink.IsDateXF(C.XF), C.ExpectedXF == 1 || C.ExpectedXF == 3);
  }
}

// Contrasts the two ways to put a cell without a value: PutBlank makes a cell only when its format
// would be visible, while PutFormat makes one under any format.
TEST(CellSink, EmptyCellsOnlyWhereTheirFormatShows) {
  struct TCase {
    const char* Name;
    uint32_t XF;
    bool Kept;
  };
  const TCase kCases[] = {
      {"the default format", 0, false},
      {"a number format shows", 1, true},
      {"a border shows", 2, true},
      {"a format beyond the table", 4, false},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Name);
    TBook B;
    B.Sink.PutBlank(B.Cells, 1, 1, C.XF);
    const TCell* Cell = B.Cells.FindCell(1, 1);
    // Stops the test on a mismatch; the check below then runs only for cases where a cell was
    // kept.
    ASSERT_EQ(Cell != nullptr, C.Kept);
    if (Cell) {
      EXPECT_EQ(Cell->XFTableIndex(), static_cast<int>(C.XF));
    }
    // A formula without a value gets the format that the table has, and no value; the reader
    // then gives it its formula text.
    TCell* Formula = B.Sink.PutFormat(B.Cells, 2, 2, C.XF);
    ASSERT_TRUE(Formula);
    // An index the table does not have falls back to 0, as it does for values.
    EXPECT_EQ(Formula->XFTableIndex(), B.Sink.KnownXF(C.XF) ? static_cast<int>(C.XF) : 0);
    EXPECT_TRUE(Formula->Value().IsEmpty());
  }
}

// The sink remembers what it learnt about a format, so code that rebuilds the format table must
// call FormatsChanged before it puts more cells.
TEST(CellSink, WhatIsKnownOfAFormatIsForgottenWhenTheFormatsChange) {
  // As a reader meets the file's first cell format: the table is made anew.
  TBook B;
  ASSERT_TRUE(B.Sink.IsDateXF(1));
  // Together with the question above, this makes the sink learn both facts about format 1: that it
  // shows dates and that it shows on an empty cell.
  B.Sink.PutBlank(B.Cells, 0, 0, 1);
  ASSERT_TRUE(B.Cells.FindCell(0, 0));
  TVirtualXFTable* XFs = B.Workbook.XFTable();
  XFs->Clear();
  // Two plain formats take indexes 0 and 1. Index 1 still exists but is no longer a date, and
  // index 2, the bordered one before, is now past the end.
  for (int I = 0; I < 2; ++I) {
    XFs->ClearBuffer();
    XFs->SaveChangedBufferWithDuplicates();
  }
  EXPECT_TRUE(B.Sink.IsDateXF(1)) << "kept until told";
  B.Sink.FormatsChanged();
  EXPECT_FALSE(B.Sink.IsDateXF(1));
  // Uses a cell not touched so far, because the one at 0, 0 exists from the first put and would
  // hide the result.
  B.Sink.PutBlank(B.Cells, 5, 5, 1);
  EXPECT_FALSE(B.Cells.FindCell(5, 5));
  EXPECT_FALSE(B.Sink.IsDateXF(2)) << "beyond the new table";
}

// The budget is counted in cells. An area or link that does not fit is still recorded in a reduced
// form: an unmerged range, or a link on the first cell only.
TEST(CellSink, MergedAreasAndHyperlinksShareTheirBudget) {
  struct TCase {
    const char* Name;
    int64_t Budget;
    std::function<void(TBook&)> Put;
    std::function<bool(TBook&)> Then;
  };
  // Ranges are numbered in the order of the MergeArea calls, so index 1 is the second area of a
  // case.
  auto Merged = [](TBook& B, int AIndex) { return B.Ranges.GetRange(AIndex)->Merged(); };
  // Gives an empty text both for a missing cell and for a cell without a link; cases that must
  // tell them apart also look the cell up or count the cells.
  auto Link = [](TBook& B, uint16_t ARow, uint16_t ACol) {
    const TCell* C = B.Cells.FindCell(ARow, ACol);
    return C ? C->Hyperlink() : std::u16string();
  };
  // Areas are given as first and last row, then first and last column, both ends included: 0, 1,
  // 0, 2 is 2 rows by 3 columns, 6 cells. Columns are clipped before the budget is charged: 254 to
  // 300 becomes 254 to 255, which costs 2 and fits a budget of 2.
  const TCase kCases[] = {
      {"an area of exactly the budget is merged", 6, [](TBook& B) { B.Sink.MergeArea(B.Ranges, 0, 1, 0, 2); },
       [&](TBook& B) { return Merged(B, 0) && B.Cells.FindCell(1, 2) && B.Cells.FindCell(1, 2)->Merged(); }},
      {"an area of one cell more stays an unmerged range", 5, [](TBook& B) { B.Sink.MergeArea(B.Ranges, 0, 1, 0, 2); },
       [&](TBook& B) { return B.Ranges.RangesCount() == 1 && !Merged(B, 0) && !B.Cells.FindCell(1, 2); }},
      {"corners in the wrong order make a range and no cells", 0,
       [](TBook& B) { B.Sink.MergeArea(B.Ranges, 3, 1, 0, 0); }, [&](TBook& B) { return B.Ranges.RangesCount() == 1; }},
      {"what an area took is gone for the next", 8,
       [](TBook& B) {
         B.Sink.MergeArea(B.Ranges, 0, 1, 0, 2);
         // Needs 4 cells, but the first area took 6 of the 8 and left 2, so this one stays
         // unmerged.
         B.Sink.MergeArea(B.Ranges, 5, 6, 0, 1);
       },
       [&](TBook& B) { return Merged(B, 0) && !Merged(B, 1); }},
      {"a hyperlink within the budget reaches every cell", 4,
       [](TBook& B) { B.Sink.PutHyperlink(B.Cells, 0, 1, 0, 1, u"http://a.example", hltURL); },
       [&](TBook& B) { return Link(B, 1, 1) == u"http://a.example" && B.Cells.FindCell(1, 1)->HyperlinkType() == hltURL; }},
      {"beyond the budget only its first cell", 3,
       [](TBook& B) { B.Sink.PutHyperlink(B.Cells, 0, 1, 0, 1, u"http://a.example", hltURL); },
       [&](TBook& B) { return Link(B, 0, 0) == u"http://a.example" && !B.Cells.FindCell(1, 1) && B.Cells.Count() == 1; }},
      {"budget added later counts", 0,
       [](TBook& B) {
         // Adds to the 0 set by the loop below, giving exactly the 4 cells of the link's two rows
         // and two columns.
         B.Sink.AddAreaBudget(4);
         B.Sink.PutHyperlink(B.Cells, 0, 1, 0, 1, u"x", hltCurrentWorkbook);
       },
       [&](TBook& B) { return Link(B, 1, 1) == u"x"; }},
      {"columns beyond the sheet's last are left out", 2,
       [](TBook& B) { B.Sink.PutHyperlink(B.Cells, 0, 0, 254, 300, u"x", hltURL); },
       [&](TBook& B) { return Link(B, 0, 255) == u"x" && B.Cells.Count() == 2; }},
      {"an empty text makes nothing", 100, [](TBook& B) { B.Sink.PutHyperlink(B.Cells, 0, 1, 0, 1, u"", hltURL); },
       [](TBook& B) { return B.Cells.Count() == 0; }},
      {"a rectangle beyond the sheet makes nothing", 100,
       [](TBook& B) { B.Sink.PutHyperlink(B.Cells, 0, 1, 256, 300, u"x", hltURL); },
       [](TBook& B) { return B.Cells.Count() == 0; }},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Name);
    TBook B;
    B.Sink.SetAreaBudget(C.Budget);
    C.Put(B);
    EXPECT_TRUE(C.Then(B));
  }
}
