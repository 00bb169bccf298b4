// Edits of a sheet's grid: rows and columns inserted, deleted and copied, cell ranges copied and
// moved, columns fitted to their text.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "workbook/XLSWorkbook.h"

using namespace upd;

namespace {

// Checks that edits of a sheet's grid carry along what hangs on it: cells, row and column
// settings, merged and named ranges, print settings, page breaks and images. The fixture gives
// each test a fresh one-sheet workbook and shortcuts to its collections. A test usually fills the
// block, sets up a few dependents, makes an edit and reads the results back by coordinate. Rows
// and columns count from 0 in the calls but from 1 in A1 references, so "A2:B4" means rows 1..3.
// The sheet ends at row 65535 and column 255, and cells pushed past either edge are dropped.
class SheetEditing : public ::testing::Test {
 protected:
  // Numbers row * 100 + column in the block rows 0..5, columns 0..3.
  void FillBlock() {
    // GetCell makes a cell that is not there yet, while FindCell returns null for it, so this
    // leaves 24 stored cells. Each number tells where its cell began: 201 comes from row 2, column
    // 1.
    for (uint16_t Row = 0; Row < 6; ++Row)
      for (uint16_t Col = 0; Col < 4; ++Col) Cells->GetCell(Row, Col)->SetValue(Variant(Row * 100.0 + Col));
  }
  // The stored cells as (row, column) -> number, read through the lookup (which also proves that
  // every cell is filed under its new coordinates).
  std::map<std::pair<int, int>, double> Contents() {
    std::map<std::pair<int, int>, double> Out;
    for (int I = 0; I < Cells->Count(); ++I) {
      TCell* C = Cells->GetItem(I);
      EXPECT_EQ(Cells->FindCell(C->Row(), C->Col()), C);
      // An empty cell is shown as -1, which no cell of the block can hold, so a blank is not
      // mistaken for the 0 in the first cell.
      Out[{C->Row(), C->Col()}] = C->Value().IsEmpty() ? -1 : C->Value().AsDouble();
    }
    return Out;
  }
  TRangeRect RectOf(const TRange* R, int I = 0) {
    TRangeRect X;
    R->GetRect(I, X);
    return X;
  }

  // The order of these members matters: they are initialized from top to bottom, and each pointer
  // is taken from one declared above it.
  TWorkbook W{1};
  TSheet* Sheet = W.Sheets()->GetSheet(0);
  TCells* Cells = Sheet->Cells();
  TRows* Rows = Sheet->Rows();
  TColumns* Columns = Sheet->Columns();
};

}  // namespace

TEST_F(SheetEditing, InsertedRowsPushEverythingBelowDown) {
  FillBlock();
  Cells->GetCell(65535, 0)->SetValue(Variant(1.0));  // pushed off the sheet
  Rows->GetRow(3)->SetHeight(30);
  TRange* Across = Sheet->Ranges()->AddFromA1Ref("A2:B4");  // rows 1..3
  Across->MergeCells();
  TRange* Below = Sheet->Ranges()->AddFromA1Ref("C5:D5");  // row 4
  Below->MergeCells();
  TRange* Named = Sheet->Ranges()->AddFromA1Ref("A6");
  Named->SetName(u"Total");
  Sheet->PageSetup()->PrintArea()->AddRect(0, 5, 0, 3);
  Sheet->PageSetup()->PrintTitleRows(3, 3);
  Sheet->PageBreaks()->Add(4, 0);
  Sheet->Images()->AddStretch("logo.png", 0, 2, 1, 65535);

  // The first argument is the row after which the new ones go, so rows 0 and 1 stay and row R from
  // 2 on becomes R + 2.
  Rows->InsertRows(1, 2);  // new rows 2 and 3

  auto Got = Contents();
  // 25 cells were stored; the one in row 65535 would land on 65537 and is lost, which leaves the
  // 24 of the block.
  EXPECT_EQ(Got.size(), 24u);
  EXPECT_EQ(Got.count({65535, 0}), 0u);
  EXPECT_EQ(Got[std::make_pair(1, 1)], 101);
  EXPECT_EQ(Got.count({2, 0}), 0u);
  EXPECT_EQ(Got.count({3, 3}), 0u);
  EXPECT_EQ(Got[std::make_pair(4, 0)], 200);
  EXPECT_EQ(Got[std::make_pair(7, 3)], 503);
  // The settings of row 3 went to row 5, and the new row in its place starts without any of its
  // own.
  EXPECT_EQ(Rows->FindRow(3), nullptr);
  ASSERT_NE(Rows->FindRow(5), nullptr);
  // Height is set in points and read here in pixels: 30 * 96 / 72 = 40.
  EXPECT_EQ(Rows->FindRow(5)->HeightPx(), 40);
  EXPECT_EQ(RectOf(Across).RowFrom, 1);
  EXPECT_EQ(RectOf(Across).RowTo, 5);  // the area reaching over the new rows grows
  EXPECT_EQ(RectOf(Below).RowFrom, 6);
  EXPECT_EQ(RectOf(Sheet->Ranges()->GetRangeByName(u"Total")).RowFrom, 7);
  EXPECT_EQ(RectOf(Sheet->PageSetup()->PrintArea()).RowTo, 7);
  EXPECT_EQ(Sheet->PageSetup()->PrintRowsOnEachPageFrom(), 5);
  EXPECT_EQ(Sheet->PageBreaks()->GetItem(0).Row, 6);
  EXPECT_EQ(Sheet->Images()->GetItem(0)->TopRow(), 4);
  // The bottom edge already lies on the last row, so it is held there while the top edge moves
  // from 2 to 4.
  EXPECT_EQ(Sheet->Images()->GetItem(0)->BottomRow(), 65535);
  TRangeRect Found;
  // C5:D5 must be found as merged at its new place, row 6, and not only hold new coordinates.
  EXPECT_TRUE(Sheet->FindMergedRectContainingCellCoord(6, 3, Found));

  Rows->InsertRows(-1, 1);  // before the first row
  EXPECT_EQ(Cells->FindCell(0, 0), nullptr);
  EXPECT_EQ(Cells->FindCell(1, 0)->Value(), Variant(0.0));
  Rows->InsertRows(3, 0);
  // Nothing lies below the last row, so this moves nothing; the zero count above has no effect
  // either.
  Rows->InsertRows(65535, 5);
  EXPECT_EQ(Cells->Count(), 24);
}

TEST_F(SheetEditing, DeletedRowsPullEverythingBelowUp) {
  FillBlock();
  // Row 5 gets its settings before row 2, so the deletion meets settings that were not made in row
  // order.
  Rows->GetRow(5)->SetHidden(true);
  Rows->GetRow(2)->SetHidden(true);
  TRange* Inside = Sheet->Ranges()->AddFromA1Ref("A2:B3");  // rows 1..2: deleted whole
  Inside->MergeCells();
  TRange* Over = Sheet->Ranges()->AddFromA1Ref("C2:C5");  // rows 1..4: shrinks
  Over->MergeCells();
  Sheet->Images()->Add("a.png", 0, 2);

  // Both bounds are deleted: rows 1 and 2 go, and rows 3..5 become 1..3. Eight of the 24 cells are
  // lost.
  Rows->DeleteRows(1, 2);

  auto Got = Contents();
  EXPECT_EQ(Got.size(), 16u);
  EXPECT_EQ(Got[std::make_pair(0, 3)], 3);
  EXPECT_EQ(Got[std::make_pair(1, 0)], 300);
  EXPECT_EQ(Got[std::make_pair(3, 3)], 503);
  EXPECT_EQ(Got.count({4, 0}), 0u);
  EXPECT_EQ(Rows->Count(), 1);
  EXPECT_TRUE(Rows->FindRow(3)->Hidden());
  ASSERT_EQ(Sheet->Ranges()->RangesCount(), 1);
  EXPECT_EQ(Sheet->Ranges()->GetRange(0), Over);
  // Of rows 1..4 only 3 and 4 survive, and they close up to 1 and 2.
  EXPECT_EQ(RectOf(Over).RowFrom, 1);
  EXPECT_EQ(RectOf(Over).RowTo, 2);
  // The image's top row was itself deleted, so the image now starts at the row where the cut was
  // made.
  EXPECT_EQ(Sheet->Images()->GetItem(0)->TopRow(), 1);
  Rows->DeleteRows(3, 2);  // reversed: nothing
  EXPECT_EQ(Cells->Count(), 16);
}

TEST_F(SheetEditing, ColumnsInsertAndDeleteLikeRows) {
  FillBlock();
  Columns->GetColumn(2)->SetWidth(15);
  Cells->GetCell(0, 255)->SetValue(Variant(9.0));
  Columns->InsertColumns(0, 1);  // new column 1
  EXPECT_EQ(Cells->FindCell(0, 255), nullptr);
  EXPECT_EQ(Cells->FindCell(2, 0)->Value(), Variant(200.0));
  EXPECT_EQ(Cells->FindCell(2, 1), nullptr);
  EXPECT_EQ(Cells->FindCell(2, 2)->Value(), Variant(201.0));
  EXPECT_DOUBLE_EQ(Columns->FindColumn(3)->Width(), 15);
  // This takes the old column 0 and the blank column just inserted. Six cells go, and the old
  // column 1, by now column 2, becomes column 0.
  Columns->DeleteColumns(0, 1);
  EXPECT_EQ(Cells->FindCell(2, 0)->Value(), Variant(201.0));
  EXPECT_EQ(Cells->FindCell(5, 2)->Value(), Variant(503.0));
  EXPECT_DOUBLE_EQ(Columns->FindColumn(1)->Width(), 15);
  EXPECT_EQ(Cells->Count(), 18);
  Columns->DeleteColumns(300, 400);  // no such columns
  EXPECT_EQ(Cells->Count(), 18);
}

TEST_F(SheetEditing, CopyCellsRangeReplacesTheTarget) {
  FillBlock();
  Cells->GetCell(0, 0)->SetFormula("B1*2");
  Cells->GetCell(0, 0)->SetFontBold(true);
  Cells->GetCell(11, 11)->SetValue(Variant(7.0));  // inside the target, not in the source: goes
  Cells->CopyCellsRange(0, 1, 0, 1, 10, 10);
  EXPECT_EQ(Cells->FindCell(10, 10)->Value(), Variant(0.0));
  // The formula text is copied as it stands: the reference to B1 is not shifted to the new place.
  EXPECT_EQ(Cells->FindCell(10, 10)->Formula(), "B1*2");
  EXPECT_TRUE(Cells->FindCell(10, 10)->FontBold());
  EXPECT_EQ(Cells->FindCell(11, 11)->Value(), Variant(101.0));
  EXPECT_EQ(Cells->FindCell(0, 0)->Value(), Variant(0.0));  // the source stays
  // 24 cells and the one at (11, 11) make 25. The paste replaces that one and adds three more.
  EXPECT_EQ(Cells->Count(), 28);

  // Overlapping: the block one row down takes what was there before the paste.
  Cells->CopyCellsRange(0, 4, 0, 0, 1, 0);
  // Copying row by row straight into the target would spread the 0 of row 0 all the way down; the
  // expected values 0, 100, 200, 300, 400 show that the source is read before it is overwritten.
  for (int Row = 1; Row <= 5; ++Row) EXPECT_EQ(Cells->FindCell(Row, 0)->Value(), Variant((Row - 1) * 100.0)) << Row;

  // Cut off at the sheet's edge.
  Cells->CopyCellsRange(0, 1, 2, 3, 65535, 255);
  EXPECT_EQ(Cells->FindCell(65535, 255)->Value(), Variant(2.0));
  // Only the top left cell of the 2 by 2 block fits on the sheet, so the count grows by one.
  EXPECT_EQ(Cells->Count(), 29);
  Cells->CopyCellsRange(2, 1, 0, 0, 20, 0);  // reversed
  Cells->CopyCellsRange(0, 0, 0, 300, 20, 0);  // beyond column IV
  EXPECT_EQ(Cells->Count(), 29);
}

TEST_F(SheetEditing, MoveCellsRangeTakesMergedAreasAlong) {
  FillBlock();
  TRange* Inner = Sheet->Ranges()->AddFromA1Ref("A1:B1");
  Inner->MergeCells();
  TRange* Hit = Sheet->Ranges()->AddFromA1Ref("K10:L12");  // the target overlaps it
  Hit->MergeCells();
  // The target, rows 10..12, shares only rows 10 and 11 with the merged K10:L12, yet that whole
  // area is given up.
  Cells->MoveCellsRange(0, 2, 0, 1, 10, 10);  // A1:B3 to K11:L13
  EXPECT_EQ(Cells->FindCell(0, 0), nullptr);
  EXPECT_EQ(Cells->FindCell(2, 1), nullptr);
  EXPECT_EQ(Cells->FindCell(0, 2)->Value(), Variant(2.0));
  EXPECT_EQ(Cells->FindCell(12, 11)->Value(), Variant(201.0));
  EXPECT_TRUE(Cells->FindCell(10, 11)->Merged());
  // No value was ever written to K10; its cell exists because merging the area made it.
  EXPECT_FALSE(Cells->FindCell(9, 10)->Merged());  // K10 was unmerged with its area
  TRangeRect Found;
  EXPECT_FALSE(Sheet->FindMergedRectContainingCellCoord(0, 0, Found));
  ASSERT_TRUE(Sheet->FindMergedRectContainingCellCoord(10, 11, Found));
  EXPECT_EQ(Found.RowFrom, 10);
  EXPECT_EQ(Found.ColumnFrom, 10);
  EXPECT_EQ(Found.ColumnTo, 11);
  EXPECT_FALSE(Sheet->FindMergedRectContainingCellCoord(9, 10, Found));
  EXPECT_EQ(Sheet->Ranges()->RangesCount(), 1);
}

TEST_F(SheetEditing, RowAndColumnCopiesCarryTheirSettings) {
  FillBlock();
  Rows->GetRow(0)->SetHeight(30);
  Rows->GetRow(0)->IncOutlineLevel();
  Rows->GetRow(11)->SetHidden(true);  // the target of row 1, which has no settings
  Rows->CopyRows(0, 1, 10);
  EXPECT_EQ(Cells->FindCell(10, 3)->Value(), Variant(3.0));
  EXPECT_EQ(Cells->FindCell(11, 0)->Value(), Variant(100.0));
  EXPECT_EQ(Rows->FindRow(10)->HeightPx(), 40);
  EXPECT_EQ(Rows->FindRow(10)->OutlineLevel(), 1);
  // Row 1 has no settings to copy, so the target goes back to the defaults instead of staying
  // hidden.
  EXPECT_FALSE(Rows->FindRow(11)->Hidden());
  EXPECT_EQ(Rows->FindRow(0)->HeightPx(), 40);

  Rows->MoveRows(0, 1, 20);
  EXPECT_EQ(Cells->FindCell(0, 0), nullptr);
  EXPECT_EQ(Cells->FindCell(21, 1)->Value(), Variant(101.0));
  // After the move the source row still has its settings object, reset to the default height of 17
  // pixels and outline level 0.
  EXPECT_EQ(Rows->FindRow(0)->HeightPx(), 17);
  EXPECT_EQ(Rows->FindRow(0)->OutlineLevel(), 0);
  EXPECT_EQ(Rows->FindRow(20)->HeightPx(), 40);

  Columns->GetColumn(1)->SetWidth(12);
  // Column 1 lands on column 0 and replaces its cells, so 201 is then found in column 0.
  Columns->MoveColumns(1, 1, 0);
  EXPECT_DOUBLE_EQ(Columns->FindColumn(0)->Width(), 12);
  EXPECT_EQ(Columns->FindColumn(1)->WidthPx(), 64);
  EXPECT_EQ(Cells->FindCell(2, 0)->Value(), Variant(201.0));
  EXPECT_EQ(Cells->FindCell(2, 1), nullptr);
  Columns->CopyColumns(0, 0, 5);
  EXPECT_DOUBLE_EQ(Columns->FindColumn(5)->Width(), 12);
  EXPECT_EQ(Cells->FindCell(3, 5)->Value(), Variant(301.0));
}

TEST_F(SheetEditing, AutoFitSizesColumnsToTheirWidestText) {
  const int Margin = MeasuringConstants().CellMarginPx;
  // The expected width is measured with the workbook's default font at 96 dpi, so the test does
  // not depend on fixed pixel numbers.
  auto Width = [](const std::u16string& AText, bool ABold = false) {
    TFontData F = DefaultFontData();
    F.Bold = ABold;
    return MeasureText(F, AText, 96).Width;
  };
  Cells->GetCell(0, 0)->SetValue(Variant(u"Накладная"));
  Cells->GetCell(1, 0)->SetValue(Variant(u"Счёт"));
  // Each line of a text is measured by itself, and the longest one sets the width.
  Cells->GetCell(2, 0)->SetValue(Variant(u"Short\nmuch longer line"));
  Cells->GetCell(0, 1)->SetValue(Variant(u"Итого"));
  Cells->GetCell(0, 1)->SetFontBold(true);
  // Skipped: a merged cell, a wrapped cell wider than its column.
  Cells->GetCell(5, 1)->SetValue(Variant(u"a merged area's text is much wider than any other"));
  // Rows 5 and 6 lie within the fitted span 0..10, so only the merged and wrap flags keep these
  // long texts from widening the column.
  Cells->GetCell(5, 1)->SetMerged(true);
  Cells->GetCell(6, 1)->SetValue(Variant(u"a wrapped text that is wider than the column"));
  Cells->GetCell(6, 1)->SetWrap(true);
  Cells->GetCell(0, 2)->SetValue(Variant(12345.0));
  Cells->GetCell(0, 3)->SetFontItalic(true);  // a formatted blank: no text
  Columns->GetColumn(3)->SetWidth(20);
  Cells->GetCell(0, 4)->SetValue(Variant(std::u16string(400, u'W')));

  // Fits columns 0..4 by the cells of rows 0..10, to at most 500 pixels; the row of 400 letters in
  // column 4 reaches that limit.
  Columns->AutoFit(0, 4, 0, 10, 500);
  EXPECT_EQ(Columns->FindColumn(0)->WidthPx(), Width(u"much longer line") + Margin);
  EXPECT_EQ(Columns->FindColumn(1)->WidthPx(), Width(u"Итого", true) + Margin);
  EXPECT_EQ(Columns->FindColumn(2)->WidthPx(), Width(u"12345") + Margin);
  EXPECT_DOUBLE_EQ(Columns->FindColumn(3)->Width(), 20);
  EXPECT_EQ(Columns->FindColumn(4)->WidthPx(), 500);

  // Outside the row span nothing is measured.
  Columns->GetColumn(0)->SetWidth(3);
  // Column 0 has texts in rows 0..2 only, so rows 3..10 give nothing to fit and the width of 3
  // stays.
  Columns->AutoFit(0, 0, 3, 10);
  EXPECT_DOUBLE_EQ(Columns->FindColumn(0)->Width(), 3);
  Columns->AutoFit();
  EXPECT_EQ(Columns->FindColumn(0)->WidthPx(), Width(u"much longer line") + Margin);
  // Without arguments the limit is 10000 pixels instead of 500.
  EXPECT_EQ(Columns->FindColumn(4)->WidthPx(), std::min(Width(std::u16string(400, u'W')) + Margin, 10000));
}
