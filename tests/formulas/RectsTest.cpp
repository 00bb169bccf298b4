/*
 * Checks the lists of cell rectangles and cell coordinates: adding, replacing, deleting, appending
 * one list to another or to itself, and finding the rectangle around a cell. Rectangles are turned
 * into a plain comparable struct, so whole lists are compared at once, order and flags included.
 * Removing at a bad position is ignored, while reading or replacing there raises a list error. The
 * last test reaches a coordinate list through a workbook's sheet.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "support/Raises.h"
#include "workbook/XLSRects.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;
using upd::test::ListErrorOf;

namespace {
// Its defaulted comparison covers all five fields, so a wrong flag fails a test just as a wrong
// edge does.
struct RectText {
  int RowFrom, RowTo, ColumnFrom, ColumnTo, Flags;
  bool operator==(const RectText&) const = default;
};
RectText Text(const TRangeRect& R) { return {R.RowFrom, R.RowTo, R.ColumnFrom, R.ColumnTo, R.RelativeFlags}; }

std::vector<RectText> All(const TRangeRects& L) {
  std::vector<RectText> Out;
  for (int I = 0; I < L.RectsCount(); ++I) {
    TRangeRect R;
    L.GetRect(I, R);
    Out.push_back(Text(R));
  }
  return Out;
}
}  // namespace

TEST(RangeRects, KeepsRectanglesInOrderWithTheirFlags) {
  TRangeRects L;
  L.AddRect(0, 9, 0, 0);
  TRangeRect Abs;
  Abs.RowFrom = 4;
  Abs.RowTo = 4;
  Abs.ColumnFrom = 2;
  Abs.ColumnTo = 255;
  Abs.RelativeFlags = 0x0F;
  L.AddRectRec(Abs);
  EXPECT_EQ(All(L), (std::vector<RectText>{{0, 9, 0, 0, 0}, {4, 4, 2, 255, 15}}));

  // Changing Abs after it was added must not touch the stored rectangle: the second entry still
  // ends at row 4, while SetRect replaces the first one entirely, flags too.
  Abs.RowTo = 65535;
  L.SetRect(0, Abs);
  EXPECT_EQ(All(L), (std::vector<RectText>{{4, 65535, 2, 255, 15}, {4, 4, 2, 255, 15}}));
}

TEST(RangeRects, AppendsCopiesOfAnotherListAndOfItself) {
  TRangeRects A, B;
  A.AddRect(1, 2, 3, 4);
  B.AddRect(5, 6, 7, 8);
  A.AddRangeRects(B);
  B.SetRect(0, TRangeRect{});  // the copy in A stays as it was
  // Appending a list to itself must stop at the count it had at the start: two entries become
  // four, in the same order, instead of growing without end.
  A.AddRangeRects(A);
  EXPECT_EQ(All(A), (std::vector<RectText>{{1, 2, 3, 4, 0}, {5, 6, 7, 8, 0}, {1, 2, 3, 4, 0}, {5, 6, 7, 8, 0}}));
}

TEST(RangeRects, DeleteIgnoresBadPositionsButAccessDoesNot) {
  TRangeRects L;
  L.AddRect(1, 1, 1, 1);
  L.AddRect(2, 2, 2, 2);
  // With two entries, 2 is the first position past the end.
  L.DeleteRect(2);
  L.DeleteRect(-1);
  EXPECT_EQ(L.RectsCount(), 2);
  L.DeleteRect(0);
  EXPECT_EQ(All(L), (std::vector<RectText>{{2, 2, 2, 2, 0}}));
  TRangeRect R;
  // One rectangle is left after the deletion, so index 1, valid before, is now out of range.
  EXPECT_EQ(ListErrorOf([&] { L.GetRect(1, R); }), "List index (1) out of bounds");
  EXPECT_EQ(ListErrorOf([&] { L.SetRect(-1, R); }), "List index (-1) out of bounds");
}

TEST(RangeRects, FindsTheLastRectangleContainingACell) {
  TRangeRects L;
  L.AddRect(0, 10, 0, 10);
  L.AddRect(5, 6, 5, 6);
  L.AddRect(20, 20, 0, 255);
  struct Case {
    int Row, Column;
    bool Found;
    RectText Rect;
  };
  // Edges belong to the rectangle, so (10, 10) is found and (11, 0) is not. Cell (5, 6) lies in
  // the first two rectangles and the later one wins.
  const Case Cases[] = {
      {0, 0, true, {0, 10, 0, 10, 0}},     {10, 10, true, {0, 10, 0, 10, 0}},
      {5, 6, true, {5, 6, 5, 6, 0}},       {20, 255, true, {20, 20, 0, 255, 0}},
      {11, 0, false, {9, 9, 9, 9, 9}},     {0, 11, false, {9, 9, 9, 9, 9}},
      {19, 255, false, {9, 9, 9, 9, 9}},
  };
  for (const auto& C : Cases) {
    // Filled with nines so that a failed search can be seen to leave the caller's rectangle
    // unchanged.
    TRangeRect R{9, 9, 9, 9, 9};
    EXPECT_EQ(L.FindRectContainingCellCoord(static_cast<uint16_t>(C.Row), static_cast<uint8_t>(C.Column), R), C.Found)
        << C.Row << "," << C.Column;
    EXPECT_EQ(Text(R), C.Rect) << C.Row << "," << C.Column;
  }
}

TEST(CellCoords, AddRemoveAndCopy) {
  TCellCoords L;
  L.Add(4, 3);
  L.Add(65535, 255);
  // Only two entries exist, so this removal does nothing.
  L.Remove(5);
  ASSERT_EQ(L.ItemsCount(), 2);
  EXPECT_EQ(L.GetItem(1).Row, 65535);
  EXPECT_EQ(L.GetItem(1).Column, 255);
  EXPECT_EQ(L.GetItem(0).RelativeFlags, 0);
  // Self-append again: the copies land at 2 and 3, so item 2 repeats the first entry's row 4.
  L.AddCellCoords(L);
  ASSERT_EQ(L.ItemsCount(), 4);
  EXPECT_EQ(L.GetItem(2).Row, 4);
  // Later entries move down by one, which leaves three and makes index 3 invalid.
  L.Remove(0);
  EXPECT_EQ(L.GetItem(0).Row, 65535);
  EXPECT_EQ(ListErrorOf([&] { L.GetItem(3); }), "List index (3) out of bounds");
}

TEST(CellCoords, AreASheetsPageBreaks) {
  TWorkbook W;
  // A new workbook already has a sheet at index 0, so none is added first.
  TCellCoords* Breaks = W.Sheets()->GetSheet(0)->PageBreaks();
  ASSERT_NE(Breaks, nullptr);
  EXPECT_EQ(Breaks->ItemsCount(), 0);
  Breaks->Add(10, 0);
  EXPECT_EQ(Breaks->ItemsCount(), 1);
}
