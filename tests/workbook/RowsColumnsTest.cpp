/*
 * Checks the conversions between pixels, points and character widths, then the rows and columns
 * that use them. GetRow and GetColumn hand out an item with default settings that is not yet
 * stored; the first setter that counts as a change stores it, after which FindRow or FindColumn
 * and Count see it. The tests follow this through sizes, hiding, outline levels and clearing,
 * which also removes the cells. The measuring constants are shared by the whole process, so the
 * expected numbers hold only while it stays at 96 dpi.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "workbook/XLSWorkbook.h"

using namespace upd;

// These tests run with the constants of a 96 dpi screen (nothing here fixes another resolution).

TEST(Measuring, ConstantsAndConversionsAt96Dpi) {
  const TMeasuringConstants& M = MeasuringConstants();
  // Every number below depends on this, so the test stops here otherwise. At 96 dpi a digit is 7
  // pixels wide, the margin is 5 and a pixel is 0.75 points: 64 pixels are (64 - 5) / 7
  // characters, 10 characters are 10 x 7 + 5 = 75 pixels, and 17 pixels are 12.75 points.
  ASSERT_EQ(M.ScreenDpi, 96);
  EXPECT_DOUBLE_EQ(PixelsToChars(64), 59.0 / 7);
  EXPECT_NEAR(PixelsToChars(64), 8.43, 0.005);
  EXPECT_DOUBLE_EQ(PixelsToPoints(17), 12.75);
  EXPECT_DOUBLE_EQ(PointsToPixels(15), 20);
  EXPECT_DOUBLE_EQ(CharsToPixels(10), 75);
  // Narrow columns: up to 11 pixels and below one character.
  EXPECT_DOUBLE_EQ(PixelsToChars(10), 0.834);
  // Below 12 pixels the width is pixels x 0.0834, since (px - 5) / 7 would fall to zero at 5
  // pixels. At 12 the usual formula takes over with exactly (12 - 5) / 7 = 1.
  EXPECT_DOUBLE_EQ(PixelsToChars(11), 11 * 0.0834);
  EXPECT_DOUBLE_EQ(PixelsToChars(12), 1.0);
  EXPECT_DOUBLE_EQ(CharsToPixels(0.834), 10);
  // A file's column width of 2560 (ten digit widths of 256) is 70 pixels.
  EXPECT_DOUBLE_EQ(ColumnUnitsToChars(2560), 65.0 / 7);
  // The way back must return the same number: 65 / 7 characters are 70 pixels, and 70 / 7 x 256 =
  // 2560.
  EXPECT_EQ(CharsToColumnUnits(ColumnUnitsToChars(2560)), 2560);
  // A default column: 64 / 7 x 256 = 2340.57 units.
  EXPECT_EQ(CharsToColumnUnits(PixelsToChars(64)), 2341);
}

// A half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and negative values mirror
// this. Values beyond the 32-bit range stop at its ends instead of overflowing.
TEST(Measuring, WholePixelsRoundHalvesToEven) {
  struct Case {
    double Value;
    int32_t Px;
  } Cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2.5001, 3}, {0.5, 0}, {1.5, 2},
               {1e300, INT32_MAX}, {-1e300, INT32_MIN}};
  for (const Case& C : Cases) EXPECT_EQ(RoundPx(C.Value), C.Px) << C.Value;
  // NaN has no nearest integer and converting it to one is undefined in C++, so it gets a fixed
  // result of 0.
  EXPECT_EQ(RoundPx(std::nan("")), 0);
}

TEST(Measuring, ResolutionsOtherThan96ShareOneSet) {
  const TMeasuringConstants At96 = TMeasuringConstants::ForScreenDpi(96);
  const TMeasuringConstants At120 = TMeasuringConstants::ForScreenDpi(120);
  const TMeasuringConstants At144 = TMeasuringConstants::ForScreenDpi(144);
  EXPECT_EQ(At96.DefaultColumnWidthPx, 64);
  // A resolution of 0 gives the 96 dpi set.
  EXPECT_EQ(TMeasuringConstants::ForScreenDpi(0).DefaultColumnWidthPx, 64);
  // 120 and 144 dpi must agree on every constant. With 9-pixel digits and a margin of 7, 10
  // characters are 97 pixels, and 22 pixels x 0.6 are 13.2 points.
  for (const TMeasuringConstants& M : {At120, At144}) {
    EXPECT_EQ(M.DefaultColumnWidthPx, 80);
    EXPECT_EQ(M.DefaultRowHeightPx, 22);
    EXPECT_EQ(M.DigitWidthPx, 9);
    EXPECT_EQ(M.CellMarginPx, 7);
    EXPECT_DOUBLE_EQ(M.NarrowWidthFactor, 0.0626);
    EXPECT_DOUBLE_EQ(M.PointsPerPixel, 0.6);
    EXPECT_DOUBLE_EQ(M.CharsToPixels(10), 97);
    EXPECT_DOUBLE_EQ(M.PixelsToPoints(22), 13.2);
  }
}

// The pointers reach into W and are initialised from it, so W stays declared before them.
class RowsColumns : public ::testing::Test {
 protected:
  TWorkbook W{1};
  TSheet* Sheet = W.Sheets()->GetSheet(0);
  TRows* Rows = Sheet->Rows();
  TColumns* Columns = Sheet->Columns();
  TCells* Cells = Sheet->Cells();
};

TEST_F(RowsColumns, NewItemsHaveTheDefaultSizeAndAreNotStored) {
  TRow* R = Rows->GetRow(3);
  EXPECT_EQ(R->HeightPx(), 17);
  EXPECT_DOUBLE_EQ(R->Height(), 12.75);
  EXPECT_FALSE(R->Hidden());
  EXPECT_EQ(R->OutlineLevel(), 0);
  EXPECT_FALSE(R->Changed());
  EXPECT_FALSE(R->SizeChanged());
  EXPECT_EQ(R->XFTableIndex(), W.XFTable()->DefaultIndex());
  TColumn* C = Columns->GetColumn(3);
  EXPECT_EQ(C->WidthPx(), 64);
  EXPECT_DOUBLE_EQ(C->Width(), 59.0 / 7);
  EXPECT_EQ(Rows->Count(), 0);
  EXPECT_EQ(Columns->Count(), 0);
}

// Each case calls one setter on one of the two items, so the other must keep its default size and
// stay unstored; the two counts therefore add up to 1.
TEST_F(RowsColumns, SizeSettersStoreAndConvert) {
  struct Case {
    const char* Name;
    std::function<void(TRow&, TColumn&)> Set;
    double Height, Width;
    int32_t HeightPx, WidthPx;
  } Cases[] = {
      {"SetHeight(15)", [](TRow& R, TColumn&) { R.SetHeight(15); }, 15, 59.0 / 7, 20, 64},
      // 9.375 points are 12.5 pixels, 10.125 are 13.5: halves go to the even pixel.
      {"SetHeight(9.375)", [](TRow& R, TColumn&) { R.SetHeight(9.375); }, 9.375, 59.0 / 7, 12, 64},
      {"SetHeight(10.125)", [](TRow& R, TColumn&) { R.SetHeight(10.125); }, 10.125, 59.0 / 7, 14, 64},
      {"SetHeightPx(30)", [](TRow& R, TColumn&) { R.SetHeightPx(30); }, 22.5, 59.0 / 7, 30, 64},
      {"SetWidth(10)", [](TRow&, TColumn& C) { C.SetWidth(10); }, 12.75, 10, 17, 75},
      {"SetWidthPx(10)", [](TRow&, TColumn& C) { C.SetWidthPx(10); }, 12.75, 0.834, 17, 10},
      {"SetWidth(65/7)", [](TRow&, TColumn& C) { C.SetWidth(ColumnUnitsToChars(2560)); }, 12.75, 65.0 / 7, 17, 70},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    TWorkbook Wb(1);
    TSheet* S = Wb.Sheets()->GetSheet(0);
    TRow* R = S->Rows()->GetRow(2);
    R->Clear();  // nothing stored yet: clearing leaves the temporary row as it was
    TColumn* C = S->Columns()->GetColumn(2);
    K.Set(*R, *C);
    // The size is kept as it was given, not worked back from rounded pixels: 9.375 points stay
    // 9.375, although their 12 pixels would be 9 points.
    EXPECT_DOUBLE_EQ(R->Height(), K.Height);
    EXPECT_EQ(R->HeightPx(), K.HeightPx);
    EXPECT_DOUBLE_EQ(C->Width(), K.Width);
    EXPECT_EQ(C->WidthPx(), K.WidthPx);
    EXPECT_EQ(S->Rows()->Count() + S->Columns()->Count(), 1);
    // Whichever list holds an item shows which one the setter changed. The cast gives both
    // branches of the conditional the common base type.
    TCustomRowCol* Set = S->Rows()->Count() ? static_cast<TCustomRowCol*>(R) : C;
    EXPECT_TRUE(Set->Changed());
    EXPECT_TRUE(Set->SizeChanged());
  }
}

// Setting the size an item already has is not a change, in either unit: 12.75 points and 17 pixels
// are the same default height, 64 pixels and 59 / 7 characters the same default width.
TEST_F(RowsColumns, AnUnchangedSizeStoresNothing) {
  TRow* R = Rows->GetRow(0);
  R->SetHeight(12.75);
  R->SetHeightPx(17);
  TColumn* C = Columns->GetColumn(0);
  C->SetWidthPx(64);
  C->SetWidth(59.0 / 7);
  EXPECT_EQ(Rows->Count(), 0);
  EXPECT_EQ(Columns->Count(), 0);
  EXPECT_FALSE(R->Changed());
  EXPECT_FALSE(C->SizeChanged());
}

TEST_F(RowsColumns, AutoFitClearsOnlySizeChanged) {
  TRow* R = Rows->GetRow(5);
  R->SetHeight(30);
  // Only the mark of an explicitly set size goes; the row stays stored, stays changed and still
  // has its 30 points.
  R->AutoFit();
  EXPECT_FALSE(R->SizeChanged());
  EXPECT_TRUE(R->Changed());
  EXPECT_DOUBLE_EQ(R->Height(), 30);
  EXPECT_EQ(Rows->FindRow(5), R);
}

TEST_F(RowsColumns, HiddenItemsHaveNoVisibleSize) {
  TRow* R = Rows->GetRow(1);
  R->SetHidden(false);  // not hidden: no change, not stored
  EXPECT_EQ(Rows->Count(), 0);
  EXPECT_FALSE(R->Changed());
  R->SetHeight(20);
  // Hiding brings the visible sizes to zero but leaves the real height alone, so showing the row
  // again needs no saved copy.
  R->SetHidden(true);
  EXPECT_TRUE(R->Hidden());
  EXPECT_EQ(R->VisibleHeight(), 0);
  EXPECT_EQ(R->VisibleHeightPx(), 0);
  EXPECT_DOUBLE_EQ(R->Height(), 20);
  R->SetHidden(false);
  EXPECT_DOUBLE_EQ(R->VisibleHeight(), 20);
  EXPECT_EQ(R->VisibleHeightPx(), R->HeightPx());

  TColumn* C = Columns->GetColumn(7);
  // Hiding is enough to store the column and mark it as changed, yet it does not count as a change
  // of size.
  C->SetHidden(true);
  EXPECT_EQ(Columns->FindColumn(7), C);
  EXPECT_TRUE(C->Changed());
  EXPECT_FALSE(C->SizeChanged());
  EXPECT_EQ(C->VisibleWidthPx(), 0);
  EXPECT_EQ(C->VisibleWidth(), 0);
  EXPECT_EQ(C->WidthPx(), 64);
}

TEST_F(RowsColumns, OutlineLevelsStayWithin0And7) {
  TRow* R = Rows->GetRow(9);
  R->DecOutlineLevel();  // at 0: stays 0, but counts as a change
  EXPECT_EQ(R->OutlineLevel(), 0);
  EXPECT_EQ(Rows->FindRow(9), R);
  EXPECT_TRUE(R->Changed());
  // Ten steps up stop at 7 and the surplus is not remembered: one step down gives 6, not 9.
  for (int I = 0; I < 10; ++I) R->IncOutlineLevel();
  EXPECT_EQ(R->OutlineLevel(), 7);
  R->DecOutlineLevel();
  EXPECT_EQ(R->OutlineLevel(), 6);
  EXPECT_FALSE(R->SizeChanged());
}

TEST_F(RowsColumns, GroupingRaisesEveryLevelOfTheSpan) {
  // Spans include both ends, and a reversed one does nothing and stores nothing.
  Sheet->GroupRows(5, 3);
  Sheet->GroupColumns(4, 1);
  Sheet->UnGroupRows(2, 1);
  EXPECT_EQ(Rows->Count(), 0);
  EXPECT_EQ(Columns->Count(), 0);

  // Rows 2..4 go to level 1, row 3 rises to 2 and row 4 drops back to 0. Row 4 stays stored at
  // level 0, so the count is 3.
  Sheet->GroupRows(2, 4);
  Sheet->GroupRows(3, 3);
  Sheet->UnGroupRows(4, 4);
  EXPECT_EQ(Rows->Count(), 3);
  EXPECT_EQ(Rows->GetRow(2)->OutlineLevel(), 1);
  EXPECT_EQ(Rows->GetRow(3)->OutlineLevel(), 2);
  EXPECT_EQ(Rows->GetRow(4)->OutlineLevel(), 0);
  EXPECT_EQ(Rows->FindRow(1), nullptr);

  // The last row and column of a sheet end the span without wrapping around.
  Sheet->GroupRows(65534, 65535);
  // 65535 is the largest 16-bit value, so a 16-bit counter stepping past it would return to 0 and
  // go on from the top of the sheet; the check of row 0 would show that.
  EXPECT_EQ(Rows->FindRow(65535)->OutlineLevel(), 1);
  EXPECT_EQ(Rows->FindRow(0), nullptr);
  Sheet->GroupColumns(254, 255);
  Sheet->UnGroupColumns(255, 255);
  EXPECT_EQ(Columns->Count(), 2);
  EXPECT_EQ(Columns->FindColumn(254)->OutlineLevel(), 1);
  EXPECT_EQ(Columns->FindColumn(255)->OutlineLevel(), 0);
}

TEST_F(RowsColumns, ClearingPutsSettingsBackAndRemovesTheCells) {
  // Each value encodes its position, row x 10 + column, so a surviving cell can be told from one
  // that moved: 53 is row 5, column 3.
  for (uint16_t Row = 0; Row < 6; ++Row)
    for (uint16_t Col = 0; Col < 4; ++Col) Cells->GetCell(Row, Col)->SetValue(Variant(Row * 10.0 + Col));
  for (uint16_t Row : {1, 2, 3}) {
    TRow* R = Rows->GetRow(Row);
    R->SetHeight(40);
    R->SetHidden(true);
    R->SetFontBold(true);
    R->IncOutlineLevel();
  }
  Rows->ClearRows(3, 1);  // reversed: nothing
  EXPECT_EQ(Cells->Count(), 24);

  // Three rows of four cells go, so 24 becomes 12.
  Rows->ClearRows(2, 4);
  EXPECT_EQ(Cells->Count(), 12);
  for (uint16_t Row = 0; Row < 6; ++Row)
    for (uint16_t Col = 0; Col < 4; ++Col) {
      TCell* C = Cells->FindCell(Row, Col);
      if (Row >= 2 && Row <= 4) {
        EXPECT_EQ(C, nullptr);
      } else {
        ASSERT_NE(C, nullptr) << Row << "," << Col;
        EXPECT_EQ(C->Value(), Variant(Row * 10.0 + Col));
      }
    }
  // Rows 1, 2 and 3 are still stored: clearing resets a row's settings but keeps the item. Row 4
  // had cells but was never stored as a row, and clearing does not add it.
  EXPECT_EQ(Rows->Count(), 3);
  for (uint16_t Row : {2, 3}) {
    TRow* R = Rows->FindRow(Row);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->HeightPx(), 17);
    EXPECT_FALSE(R->Hidden());
    EXPECT_FALSE(R->FontBold());
    EXPECT_EQ(R->OutlineLevel(), 1);  // grouping is not a setting the clear takes back
  }
  EXPECT_TRUE(Rows->FindRow(1)->Hidden());
  // The bold font set on row 1 had reached its cells, and clearing the rows below has not undone
  // it.
  EXPECT_TRUE(Cells->FindCell(1, 0)->FontBold());

  Columns->GetColumn(1)->SetWidth(20);
  // A column clears its cells too: column 1 still had them in rows 0, 1 and 5, so 12 becomes 9.
  Columns->GetColumn(1)->Clear();
  EXPECT_EQ(Columns->FindColumn(1)->WidthPx(), 64);
  EXPECT_EQ(Cells->Count(), 9);
  EXPECT_EQ(Cells->FindCell(5, 1), nullptr);
  EXPECT_EQ(Cells->FindCell(5, 3)->Value(), Variant(53.0));
  // Row 0 was never stored as a row, yet clearing it removes its three remaining cells and leaves
  // 6.
  Rows->GetRow(0)->Clear();
  EXPECT_EQ(Cells->Count(), 6);
  EXPECT_EQ(Cells->FindCell(5, 0)->Value(), Variant(50.0));
}
