/*
 * Parses A1 references into rectangles and keeps lists of rectangles and single cells in step with
 * inserted and deleted rows and columns. Positions count from 0 and both ends of a span are
 * inclusive. The list methods pass a shift rule to a shared helper, which applies it to the row or
 * column part of each entry and rebuilds the list from the entries the rule accepts. Parsing is
 * layered from cell to area to list, and each layer writes its result only after its whole input
 * has been accepted.
 */
#include "workbook/XLSRects.h"

#include "platform/SysUtils.h"

namespace upd {

namespace {
// The int is checked for a negative value before the cast, which would otherwise turn it into a
// huge size_t.
template <typename TList>
void CheckIndex(const TList& AList, int Ind) {
  if (Ind < 0 || static_cast<size_t>(Ind) >= AList.size()) throw EListError::OutOfBounds(Ind);
}

// Applies AShift to the row span (ARows) or the column span of every rectangle, dropping those
// it rejects.
template <typename F>
void ShiftRects(std::vector<TRangeRect>& ARects, bool ARows, F AShift) {
  std::vector<TRangeRect> Kept;
  Kept.reserve(ARects.size());
  // Taken by value, so the other dimension and the "$" flags carry over unchanged.
  for (TRangeRect R : ARects) {
    int From = ARows ? R.RowFrom : R.ColumnFrom;
    int To = ARows ? R.RowTo : R.ColumnTo;
    if (!AShift(From, To)) continue;
    if (ARows) {
      // The narrowing relies on the shift rule having kept the bounds within the sheet's limits.
      R.RowFrom = static_cast<uint16_t>(From);
      R.RowTo = static_cast<uint16_t>(To);
    } else {
      R.ColumnFrom = static_cast<uint8_t>(From);
      R.ColumnTo = static_cast<uint8_t>(To);
    }
    Kept.push_back(R);
  }
  ARects = std::move(Kept);
}

// Parses "$"? letters "$"? digits from APos; advances APos past what it took.
bool ParseCellRefAt(std::string_view AText, size_t& APos, TCellCoord& ACoord) {
  // Works on a local position, so APos and ACoord stay untouched when the parse fails.
  size_t P = APos;
  uint8_t Flags = 0;
  if (P < AText.size() && AText[P] == '$') {
    Flags |= 1;
    ++P;
  }
  int Column = 0;
  size_t Letters = 0;
  while (P < AText.size()) {
    char C = AText[P];
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    if (C < 'A' || C > 'Z') break;
    // Base 26 without a zero digit: A is 1, Z is 26 and AA is 1 * 26 + 1 = 27, stored as column
    // 26.
    Column = Column * 26 + (C - 'A' + 1);
    // Checked after each letter, so a long run of letters fails early instead of overflowing the
    // int.
    if (Column > kXLSMaxColumn + 1) return false;
    ++Letters;
    ++P;
  }
  if (Letters == 0) return false;
  if (P < AText.size() && AText[P] == '$') {
    Flags |= 2;
    ++P;
  }
  long Row = 0;
  size_t Digits = 0;
  while (P < AText.size() && AText[P] >= '0' && AText[P] <= '9') {
    Row = Row * 10 + (AText[P] - '0');
    if (Row > kXLSMaxRow + 1) return false;
    ++Digits;
    ++P;
  }
  // Rows are written from 1, so "A0" is rejected, as is a column without digits.
  if (Digits == 0 || Row < 1) return false;
  ACoord.Row = static_cast<uint16_t>(Row - 1);
  ACoord.Column = static_cast<uint8_t>(Column - 1);
  ACoord.RelativeFlags = Flags;
  APos = P;
  return true;
}

}  // namespace

// Returns false when the whole span is pushed past ALimit. Inserting 3 at 4 widens 2..5 to 2..8;
// inserting 3 at 2 moves it to 5..8. A span that ends before AFirst is unchanged.
bool ShiftSpanForInsert(int& AFrom, int& ATo, int AFirst, int ACount, int ALimit) {
  if (ACount <= 0 || ATo < AFirst) return true;
  if (AFrom >= AFirst) AFrom += ACount;
  ATo += ACount;
  // AFrom may already be altered at this point, so the caller must discard the span on false.
  if (AFrom > ALimit) return false;
  // Only the tail went over the limit: the span is cut there.
  if (ATo > ALimit) ATo = ALimit;
  return true;
}

// Returns false when nothing of the span is left, with both bounds unchanged. Deleting 4..5 turns
// 2..8 into 2..6.
bool ShiftSpanForDelete(int& AFrom, int& ATo, int AFirst, int ALast) {
  if (ALast < AFirst || ATo < AFirst) return true;
  const int Count = ALast - AFirst + 1;
  if (AFrom > ALast) {
    AFrom -= Count;
    ATo -= Count;
    return true;
  }
  const int From = AFrom < AFirst ? AFrom : AFirst;
  // If the span ends inside the deleted block, its last survivor is the one before AFirst: 3..6
  // without 5..9 is 3..4. For 4..5 without 3..6 this gives 3..2, which is empty.
  const int To = ATo > ALast ? ATo - Count : AFirst - 1;
  if (To < From) return false;
  AFrom = From;
  ATo = To;
  return true;
}

bool ParseA1CellRef(std::string_view AText, TCellCoord& ACoord) {
  size_t Pos = 0;
  TCellCoord C;
  // The whole text must be consumed, so "A1:B2" or "A1 " is no cell reference.
  if (!ParseCellRefAt(AText, Pos, C) || Pos != AText.size()) return false;
  ACoord = C;
  return true;
}

bool ParseA1AreaRef(std::string_view AText, TRangeRect& ARect) {
  size_t Pos = 0;
  TCellCoord First, Last;
  if (!ParseCellRefAt(AText, Pos, First)) return false;
  if (Pos == AText.size()) {
    // A single cell is an area whose two corners coincide, "$" marks included.
    Last = First;
  } else if (AText[Pos] != ':' || !ParseCellRefAt(AText, ++Pos, Last) || Pos != AText.size()) {
    return false;
  }
  // Each bound keeps its own "$" mark when the corners are put in order.
  auto ColAbs = [](const TCellCoord& C) { return (C.RelativeFlags & 1) != 0; };
  auto RowAbs = [](const TCellCoord& C) { return (C.RelativeFlags & 2) != 0; };
  // Rows and columns are ordered independently, so "C1:A5" becomes columns A..C and rows 1..5.
  const bool ColsSwap = Last.Column < First.Column;
  const bool RowsSwap = Last.Row < First.Row;
  const TCellCoord& ColA = ColsSwap ? Last : First;
  const TCellCoord& ColB = ColsSwap ? First : Last;
  const TCellCoord& RowA = RowsSwap ? Last : First;
  const TCellCoord& RowB = RowsSwap ? First : Last;
  TRangeRect R;
  R.ColumnFrom = ColA.Column;
  R.ColumnTo = ColB.Column;
  R.RowFrom = RowA.Row;
  R.RowTo = RowB.Row;
  // Bits 1 and 2 mark the first column and row as absolute, bits 4 and 8 the last ones: "$A1:B$2"
  // gives 1 + 8 = 9.
  R.RelativeFlags = static_cast<uint8_t>((ColAbs(ColA) ? 1 : 0) | (RowAbs(RowA) ? 2 : 0) | (ColAbs(ColB) ? 4 : 0) |
                                         (RowAbs(RowB) ? 8 : 0));
  ARect = R;
  return true;
}

bool ParseA1RangeRef(std::string_view AText, char ASeparator, std::vector<TRangeRect>& ARects) {
  std::vector<TRangeRect> Parsed;
  size_t Start = 0;
  while (true) {
    const size_t End = AText.find(ASeparator, Start);
    const std::string_view Piece = AText.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start);
    TRangeRect R;
    // An empty piece does not parse, so an empty text and a leading, doubled or trailing separator
    // fail.
    if (!ParseA1AreaRef(Piece, R)) return false;
    Parsed.push_back(R);
    if (End == std::string_view::npos) break;
    Start = End + 1;
  }
  // Reached only when each piece has parsed, so on failure ARects keeps its old content.
  ARects.insert(ARects.end(), Parsed.begin(), Parsed.end());
  return true;
}

// ---------------------------------------------------------------------------------------------
// TRangeRects

void TRangeRects::AddRect(uint16_t ARowFrom, uint16_t ARowTo, uint8_t AColumnFrom, uint8_t AColumnTo) {
  TRangeRect R;
  R.RowFrom = ARowFrom;
  R.RowTo = ARowTo;
  R.ColumnFrom = AColumnFrom;
  R.ColumnTo = AColumnTo;
  // No bound counts as absolute.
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

// Ignores a position outside the list, unlike GetRect and SetRect, which throw.
void TRangeRects::DeleteRect(int Ind) {
  if (Ind < 0 || static_cast<size_t>(Ind) >= FRects.size()) return;
  FRects.erase(FRects.begin() + Ind);
}

bool TRangeRects::FindRectContainingCellCoord(uint16_t ARow, uint8_t AColumn, TRangeRect& ARect) const {
  // Searches from the end, so the rectangle added last wins where several overlap.
  for (auto It = FRects.rbegin(); It != FRects.rend(); ++It) {
    const TRangeRect R = *It;
    if (ARow >= R.RowFrom && ARow <= R.RowTo && AColumn >= R.ColumnFrom && AColumn <= R.ColumnTo) {
      ARect = R;
      return true;
    }
  }
  return false;
}

void TRangeRects::InsertRows(int AFirst, int ACount) {
  // The flag selects the row span; rectangles pushed wholly off the sheet are dropped.
  ShiftRects(FRects, true, [&](int& F, int& T) { return ShiftSpanForInsert(F, T, AFirst, ACount, kXLSMaxRow); });
}

void TRangeRects::InsertColumns(int AFirst, int ACount) {
  ShiftRects(FRects, false, [&](int& F, int& T) { return ShiftSpanForInsert(F, T, AFirst, ACount, kXLSMaxColumn); });
}

void TRangeRects::DeleteRows(int AFirst, int ALast) {
  ShiftRects(FRects, true, [&](int& F, int& T) { return ShiftSpanForDelete(F, T, AFirst, ALast); });
}

void TRangeRects::DeleteColumns(int AFirst, int ALast) {
  ShiftRects(FRects, false, [&](int& F, int& T) { return ShiftSpanForDelete(F, T, AFirst, ALast); });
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

// The reference points into the vector and is good only until the list is next changed.
TCellCoord& TCellCoords::GetItem(int Ind) {
  CheckIndex(FItems, Ind);
  return FItems[static_cast<size_t>(Ind)];
}

const TCellCoord& TCellCoords::GetItem(int Ind) const {
  CheckIndex(FItems, Ind);
  return FItems[static_cast<size_t>(Ind)];
}

void TCellCoords::AddCellCoords(const TCellCoords& ACellCoords) {
  // The copy keeps appending a list to itself well defined.
  const std::vector<TCellCoord> Copy = ACellCoords.FItems;
  FItems.insert(FItems.end(), Copy.begin(), Copy.end());
}

namespace {

// The single-position counterpart of ShiftRects: the order of the kept coordinates is preserved.
template <typename F>
void ShiftCoords(std::vector<TCellCoord>& AItems, bool ARows, F AShift) {
  std::vector<TCellCoord> Kept;
  Kept.reserve(AItems.size());
  for (TCellCoord C : AItems) {
    int V = ARows ? C.Row : C.Column;
    if (!AShift(V)) continue;
    if (ARows)
      C.Row = static_cast<uint16_t>(V);
    else
      C.Column = static_cast<uint8_t>(V);
    Kept.push_back(C);
  }
  AItems = std::move(Kept);
}

// A coordinate pushed past ALimit is rejected and so leaves the list; there is no span to cut.
bool ShiftForInsert(int& AValue, int AFirst, int ACount, int ALimit) {
  if (ACount <= 0 || AValue < AFirst) return true;
  AValue += ACount;
  return AValue <= ALimit;
}

// A coordinate inside the deleted block is not dropped but moves to AFirst. Deleting 3..5 takes 4
// to 3 and 8 to 5, so several entries can end on the same cell.
bool ShiftForDelete(int& AValue, int AFirst, int ALast) {
  if (ALast < AFirst || AValue < AFirst) return true;
  AValue = AValue > ALast ? AValue - (ALast - AFirst + 1) : AFirst;
  return true;
}

}  // namespace

void TCellCoords::InsertRows(int AFirst, int ACount) {
  ShiftCoords(FItems, true, [&](int& V) { return ShiftForInsert(V, AFirst, ACount, kXLSMaxRow); });
}

void TCellCoords::InsertColumns(int AFirst, int ACount) {
  ShiftCoords(FItems, false, [&](int& V) { return ShiftForInsert(V, AFirst, ACount, kXLSMaxColumn); });
}

// The number of entries stays the same, unlike deletion in a list of rectangles.
void TCellCoords::DeleteRows(int AFirst, int ALast) {
  ShiftCoords(FItems, true, [&](int& V) { return ShiftForDelete(V, AFirst, ALast); });
}

void TCellCoords::DeleteColumns(int AFirst, int ALast) {
  ShiftCoords(FItems, false, [&](int& V) { return ShiftForDelete(V, AFirst, ALast); });
}

}  // namespace upd
