#include "workbook/XLSRects.h"

#include "platform/SysUtils.h"

namespace upd {

namespace {
template <typename TList>
void CheckIndex(const TList& AList, int Ind) {
  if (Ind < 0 || static_cast<size_t>(Ind) >= AList.size()) throw EListError::OutOfBounds(Ind);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TRangeRects

void TRangeRects::AddRect(uint16_t ARowFrom, uint16_t ARowTo, uint8_t AColumnFrom, uint8_t AColumnTo) {
  TRangeRect R;
  R.RowFrom = ARowFrom;
  R.RowTo = ARowTo;
  R.ColumnFrom = AColumnFrom;
  R.ColumnTo = AColumnTo;
  R.RelativeFlags = 0;
  FRects.push_back(R);
}

void TRangeRects::AddRectRec(const TRangeRect& ARect) { FRects.push_back(ARect); }

void TRangeRects::AddRangeRects(const TRangeRects& ARangeRects) {
  // Copied first: appending a list to itself would otherwise walk a growing vector.
  const std::vector<TRangeRect> Copy = ARangeRects.FRects;
  FRects.insert(FRects.end(), Copy.begin(), Copy.end());
}

void TRangeRects::GetRect(int Ind, TRangeRect& ARect) const {
  CheckIndex(FRects, Ind);
  ARect = FRects[static_cast<size_t>(Ind)];
}

void TRangeRects::SetRect(int Ind, const TRangeRect& ARect) {
  CheckIndex(FRects, Ind);
  FRects[static_cast<size_t>(Ind)] = ARect;
}

void TRangeRects::DeleteRect(int Ind) {
  if (Ind < 0 || static_cast<size_t>(Ind) >= FRects.size()) return;
  FRects.erase(FRects.begin() + Ind);
}

bool TRangeRects::FindRectContainingCellCoord(uint16_t ARow, uint8_t AColumn, TRangeRect& ARect) const {
  for (auto It = FRects.rbegin(); It != FRects.rend(); ++It) {
    const TRangeRect R = *It;
    if (ARow >= R.RowFrom && ARow <= R.RowTo && AColumn >= R.ColumnFrom && AColumn <= R.ColumnTo) {
      ARect = R;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// TCellCoords

void TCellCoords::Add(uint16_t ARow, uint8_t AColumn) {
  TCellCoord C;
  C.Row = ARow;
  C.Column = AColumn;
  C.RelativeFlags = 0;
  FItems.push_back(C);
}

void TCellCoords::Remove(int Ind) {
  if (Ind < 0 || static_cast<size_t>(Ind) >= FItems.size()) return;
  FItems.erase(FItems.begin() + Ind);
}

TCellCoord& TCellCoords::GetItem(int Ind) {
  CheckIndex(FItems, Ind);
  return FItems[static_cast<size_t>(Ind)];
}

const TCellCoord& TCellCoords::GetItem(int Ind) const {
  CheckIndex(FItems, Ind);
  return FItems[static_cast<size_t>(Ind)];
}

void TCellCoords::AddCellCoords(const TCellCoords& ACellCoords) {
  const std::vector<TCellCoord> Copy = ACellCoords.FItems;
  FItems.insert(FItems.end(), Copy.begin(), Copy.end());
}

}  // namespace upd
