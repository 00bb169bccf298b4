// Ranges of a sheet and their list.

#include "workbook/XLSRanges.h"

#include <vector>

#include "platform/CodePage.h"
#include "workbook/XLSSettings.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

// ---------------------------------------------------------------------------------------------
// TRange

namespace {

// Turns the whole text into rectangles or throws, so callers never see a partial result. With a
// comma as list separator, "A1,$B$2:C3" gives two rectangles.
std::vector<TRangeRect> ParseRangeText(std::string_view AText) {
  std::vector<TRangeRect> Rects;
  if (!ParseA1RangeRef(AText, XLSListSeparator(), Rects)) throw EXLSError(EXLS_BADROWCOL);
  return Rects;
}

}  // namespace

// If the text does not parse, the exception leaves through the unique_ptr, which destroys the new
// range.
std::unique_ptr<TRange> TRange::CreateFromA1Ref(TSheet* ASheet, std::string_view ARangeA1Ref) {
  auto R = std::make_unique<TRange>(ASheet);
  R->AddFromA1Ref(ARangeA1Ref);
  return R;
}

// The text is parsed completely before the first push_back, which is why a bad piece leaves the
// existing rectangles untouched.
void TRange::AddFromA1Ref(std::string_view ARangeA1Ref) {
  for (const TRangeRect& R : ParseRangeText(ARangeA1Ref)) FRects.push_back(R);
}

void TRange::Assign(const TRange& ASource) {
  FRects = ASource.FRects;
  FName = ASource.FName;
  FMerged = ASource.FMerged;
}

// The check runs over the whole name before the assignment, so a rejected name leaves the old one
// in place. The limit of 32 covers the space as well as tabs and line breaks.
void TRange::SetName(const std::u16string& AValue) {
  for (char16_t C : AValue)
    if (C <= 32) throw EXLSError::CreateFmt(EXLS_INVALIDNAME, Utf16ToUtf8(AValue));
  FName = AValue;
}

// Does nothing without a sheet or its cells. A cell covered by two rectangles is visited twice, so
// AFn should give the same result when repeated. The counters are int because a 16-bit one could
// never pass a RowTo of 65535.
void TRange::ForEachCell(const std::function<void(TCell&)>& AFn) const {
  TCells* Cells = FSheet ? FSheet->Cells() : nullptr;
  if (!Cells) return;
  for (const TRangeRect& R : FRects)
    for (int Row = R.RowFrom; Row <= R.RowTo; ++Row)
      for (int Col = R.ColumnFrom; Col <= R.ColumnTo; ++Col)
        AFn(*Cells->GetCell(static_cast<uint16_t>(Row), static_cast<uint16_t>(Col)));
}

// Walks the stored cells rather than the area, so a huge range on a sparse sheet costs no more
// than the cells that exist, times the rectangles.
void TRange::ForEachStoredCell(const std::function<void(TCell&)>& AFn) const {
  TCells* Cells = FSheet ? FSheet->Cells() : nullptr;
  if (!Cells) return;
  std::vector<TCell*> Found;
  for (int I = 0; I < Cells->Count(); ++I) {
    TCell* C = Cells->GetItem(I);
    for (const TRangeRect& R : FRects)
      if (RectHoldsCell(R, C->Row(), C->Col())) {
        Found.push_back(C);
        // Leaving at the first match keeps a cell in overlapping rectangles from being collected
        // twice.
        break;
      }
  }
  // Runs after the scan, so a callback that alters the cell list cannot upset the index loop
  // above.
  for (TCell* C : Found) AFn(*C);
}

// For a merged range only the top-left cell of the first rectangle counts; further rectangles
// receive no value.
void TRange::ForEachValueCell(const std::function<void(TCell&)>& AFn) const {
  if (!FMerged) return ForEachCell(AFn);
  if (FRects.empty() || !FSheet || !FSheet->Cells()) return;
  AFn(*FSheet->Cells()->GetCell(FRects.front().RowFrom, FRects.front().ColumnFrom));
}

// Uses the workbook's own palette when the sheet can reach one, and the default colour table
// otherwise.
TXLColorIndex TRange::NearestColorIndex(TColor AColor) const {
  const TCommonWorkbookCellData* D = FSheet ? FSheet->CommonWorkbookCellData() : nullptr;
  if (D && D->Palette) return static_cast<TXLColorIndex>(D->Palette->ColorToXLSColorIndex(AColor));
  return static_cast<TXLColorIndex>(DefaultColorTableNearestIndex(AColor));
}

// From here on the flag also steers the content setters to the first cell only.
void TRange::MergeCells() {
  FMerged = true;
  ForEachCell([](TCell& C) { C.SetMerged(true); });
}

void TRange::UnMergeCells() {
  FMerged = false;
  // Only a stored cell can carry the flag that matters.
  ForEachStoredCell([](TCell& C) { C.SetMerged(false); });
}

// Only the cells go: the range keeps its rectangles, name and merged flag. The cast below relies
// on the sheet's cell list holding nothing but TCell items.
void TRange::Clear() {
  if (!FSheet || !FSheet->Cells()) return;
  FSheet->Cells()->RemoveItemsIf([this](const TCustomXLSItem& AItem) {
    const auto& C = static_cast<const TCell&>(AItem);
    for (const TRangeRect& R : FRects)
      if (RectHoldsCell(R, C.Row(), C.Col())) return true;
    return false;
  });
}

// The setters of workbook/XLSFormatSetters.def a range has: the format ones for every cell (a
// colour through the nearest palette index), the content ones for the cells that take a value.
#define UPD_RANGE_PASSED_SETTER(Name, Type) \
  void TRange::Set##Name(Type AValue) { ForEachCell([&](TCell& C) { C.Set##Name(AValue); }); }
#define UPD_PASSED_SIDED_SETTER(Name, Type)                         \
  void TRange::Set##Name(TCellBorderIndex ASide, Type AValue) {     \
    ForEachCell([&](TCell& C) { C.Set##Name(ASide, AValue); });     \
  }
// The colour is resolved to an index once, before the cells are visited, so the whole range gets
// the same index.
#define UPD_RGB_SETTER(Name, IndexName) \
  void TRange::Set##Name(TColor AValue) { Set##IndexName(NearestColorIndex(AValue)); }
#define UPD_SIDED_RGB_SETTER(Name, IndexName) \
  void TRange::Set##Name(TCellBorderIndex ASide, TColor AValue) { Set##IndexName(ASide, NearestColorIndex(AValue)); }
#define UPD_RANGE_CONTENT_SETTER(Name, Type) \
  void TRange::Set##Name(Type AValue) { ForEachValueCell([&](TCell& C) { C.Set##Name(AValue); }); }
#include "workbook/XLSFormatSetters.def"

void TRange::BordersOutline(TXLColorIndex AColorIndex, TXLBorderStyle AStyle) {
  BordersEdge(AColorIndex, AStyle, xlBorderAll);
}

void TRange::BordersEdge(TXLColorIndex AColorIndex, TXLBorderStyle AStyle, TCellBorderIndex AEdge) {
  TCells* Cells = FSheet ? FSheet->Cells() : nullptr;
  if (!Cells) return;
  for (const TRangeRect& R : FRects)
    for (int Row = R.RowFrom; Row <= R.RowTo; ++Row)
      for (int Col = R.ColumnFrom; Col <= R.ColumnTo; ++Col) {
        // Indexed by TCellBorderIndex below, so the entries must stay in the order of the enum's
        // values for left, right, top and bottom.
        const bool Edges[] = {Col == R.ColumnFrom, Col == R.ColumnTo, Row == R.RowFrom, Row == R.RowTo};
        for (TCellBorderIndex Side : {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom}) {
          // Tested before GetCell so that inner cells are not looked up. Outlining a 3 x 3
          // rectangle touches 8 cells, each corner with two sides; a single cell gets all four.
          if (!Edges[Side] || (AEdge != xlBorderAll && AEdge != Side)) continue;
          TCell* C = Cells->GetCell(static_cast<uint16_t>(Row), static_cast<uint16_t>(Col));
          C->SetBorderStyle(Side, AStyle);
          C->SetBorderColorIndex(Side, AColorIndex);
        }
      }
}

void TRange::BordersOutlineRGB(TColor AColor, TXLBorderStyle AStyle) {
  BordersOutline(NearestColorIndex(AColor), AStyle);
}

void TRange::BordersEdgeRGB(TColor AColor, TXLBorderStyle AStyle, TCellBorderIndex AEdge) {
  BordersEdge(NearestColorIndex(AColor), AStyle, AEdge);
}

// ---------------------------------------------------------------------------------------------
// TRanges

TRanges::~TRanges() = default;

// The list holds pointers, so the returned range stays at its address while the list grows. It is
// valid until the range is removed from the list.
TRange* TRanges::Add() {
  FItems.push_back(std::make_unique<TRange>(FSheet));
  return FItems.back().get();
}

// The range is built before the list is changed, so a text that does not parse adds nothing.
TRange* TRanges::AddFromA1Ref(std::string_view ARangeA1Ref) {
  FItems.push_back(TRange::CreateFromA1Ref(FSheet, ARangeA1Ref));
  return FItems.back().get();
}

TRange* TRanges::GetRange(int AIndex) const {
  if (AIndex < 0 || AIndex >= RangesCount()) throw EListError::OutOfBounds(AIndex);
  return FItems[static_cast<size_t>(AIndex)].get();
}

// An empty AName finds the first unnamed range.
TRange* TRanges::GetRangeByName(const std::u16string& AName) const {
  for (const auto& R : FItems)
    if (R->Name() == AName) return R.get();
  return nullptr;
}

void TRanges::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= RangesCount()) return;
  FItems.erase(FItems.begin() + AIndex);
}

// The copies belong to this list's sheet. A list cannot be copied onto itself, because Add would
// grow the vector being walked.
void TRanges::AddCopies(const TRanges& ASource) {
  if (&ASource == this) return;
  for (const auto& R : ASource.FItems) Add()->Assign(*R);
}

// Ranges that are not merged stay even when empty, so a defined name survives the loss of its
// cells. A dropped range is destroyed, and pointers to it become invalid.
void TRanges::DropEmptyMerged() {
  std::erase_if(FItems, [](const std::unique_ptr<TRange>& R) { return R->Merged() && R->Empty(); });
}

// Dropping waits until all ranges have moved, because erasing inside the loop would invalidate it.
void TRanges::InsertRows(int AFirst, int ACount) {
  for (auto& R : FItems) R->TRangeRects::InsertRows(AFirst, ACount);
  DropEmptyMerged();
}

void TRanges::InsertColumns(int AFirst, int ACount) {
  for (auto& R : FItems) R->TRangeRects::InsertColumns(AFirst, ACount);
  DropEmptyMerged();
}

// A merged range on rows 1..2 disappears when rows 1..2 are deleted, and shrinks to row 1 when
// only row 2 is.
void TRanges::DeleteRows(int AFirst, int ALast) {
  for (auto& R : FItems) R->TRangeRects::DeleteRows(AFirst, ALast);
  DropEmptyMerged();
}

void TRanges::DeleteColumns(int AFirst, int ALast) {
  for (auto& R : FItems) R->TRangeRects::DeleteColumns(AFirst, ALast);
  DropEmptyMerged();
}

}  // namespace upd
