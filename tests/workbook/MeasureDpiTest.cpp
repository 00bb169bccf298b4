#include <gtest/gtest.h>

#include "workbook/XLSWorkbook.h"

using namespace upd;

// A program on a 120 dpi screen: the resolution is fixed before any workbook exists. The cases
// of this executable all fix the same resolution first, whichever of them runs first.

namespace {
void Fix120() { FixScreenDpi(120); }
}  // namespace

TEST(MeasuringAt120Dpi, OnlyTheFirstResolutionCounts) {
  Fix120();
  EXPECT_FALSE(FixScreenDpi(96));
  EXPECT_FALSE(FixScreenDpi(0));
  EXPECT_EQ(MeasuringConstants().ScreenDpi, 120);
  EXPECT_EQ(MeasuringConstants().DefaultColumnWidthPx, 80);
}

TEST(MeasuringAt120Dpi, NewRowsAndColumnsTakeTheScreensSizes) {
  Fix120();
  TWorkbook W(1);
  TSheet* S = W.Sheets()->GetSheet(0);
  TRow* R = S->Rows()->GetRow(0);
  EXPECT_EQ(R->HeightPx(), 22);
  EXPECT_DOUBLE_EQ(R->Height(), 13.2);
  TColumn* C = S->Columns()->GetColumn(0);
  EXPECT_EQ(C->WidthPx(), 80);
  EXPECT_DOUBLE_EQ(C->Width(), 73.0 / 9);
  C->SetWidth(10);
  EXPECT_EQ(C->WidthPx(), 97);
  C->SetWidthPx(10);
  EXPECT_DOUBLE_EQ(C->Width(), 0.626);
  R->SetHeight(15);
  EXPECT_EQ(R->HeightPx(), 25);
}
