// Rows and columns: sizes, visibility, outline levels, formats passed on to their cells, the
// collections, and the fitting of column widths to their text.

#include "workbook/XLSRowsColumns.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "workbook/XLSWorkbook.h"

namespace upd {

// Implements the settings of single rows and columns, the lookup of these items in their
// collections, and the clearing and fitting that also need the sheet's cells. Items and cells meet
// only through the owning sheet: a format set on a row or column is repeated on its stored cells,
// clearing removes cells, and fitting measures them. A lookup that finds nothing stored hands out
// a temporary item, which becomes a stored one once a setter changes it. Constructors and resets
// write the fields directly and so bypass that storing step.
TCustomRowCol::TCustomRowCol(TCustomXLSItems* AOwner, uint16_t AIndex, TCommonWorkbookCellData* ACommonCellData)
    : TCustomXLSItem(AOwner, ACommonCellData), FIndex(AIndex) {}

void TCustomRowCol::SetHidden(bool AValue) {
  // Showing an item that is not hidden is no change and must not store a temporary one.
  if (!AValue && !FHidden) return;
  FHidden = AValue;
  Touch();
}

void TCustomRowCol::IncOutlineLevel() {
  if (FOutlineLevel < kMaxOutlineLevel) ++FOutlineLevel;
  Touch();
}

void TCustomRowCol::DecOutlineLevel() {
  if (FOutlineLevel > 0) --FOutlineLevel;
  Touch();
}

void TCustomRowCol::ChangeSize(double ASize, int32_t ASizePx) {
  // Both values are compared because two different sizes can round to the same pixel count, and
  // the new exact size must still be kept.
  if (ASize == FSize && ASizePx == FSizePx) return;
  FSize = ASize;
  FSizePx = ASizePx;
  FSizeChanged = true;
  Touch();
}

void TCustomRowCol::ResetSettings(double ADefaultSize, int32_t ADefaultSizePx) {
  FSize = ADefaultSize;
  FSizePx = ADefaultSizePx;
  FHidden = false;
  // The index is written directly rather than through a format setter, so the reset is not passed
  // on to the cells. Without shared data or a format table the index falls back to 0.
  FXFTableIndex = CommonCellData() && CommonCellData()->XFTable ? CommonCellData()->XFTable->DefaultIndex() : 0;
}

void TCustomRowCol::AssignSettings(const TCustomRowCol& ASource) {
  FSize = ASource.FSize;
  FSizePx = ASource.FSizePx;
  FHidden = ASource.FHidden;
  FOutlineLevel = ASource.FOutlineLevel;
  FChanged = ASource.FChanged;
  FSizeChanged = ASource.FSizeChanged;
  FXFTableIndex = ASource.FXFTableIndex;
  // Touch would force the changed flag on; storing directly keeps the flag just copied from the
  // source.
  StoreSelf();
}

void TCustomRowCol::ForEachCell(const std::function<void(TCell&)>& AFn) {
  TSheet* Sheet = FOwner ? FOwner->Owner() : nullptr;
  // An item without a sheet or cells still takes the format itself; there is just nothing to pass
  // it on to.
  if (!Sheet || !Sheet->Cells()) return;
  TCells* Cells = Sheet->Cells();
  // Walks all stored cells of the sheet, not just those of this row or column, so each passed-on
  // setter costs a full pass.
  for (int I = 0; I < Cells->Count(); ++I) {
    TCell* C = Cells->GetItem(I);
    if (Holds(*C)) AFn(*C);
  }
}

// The setters workbook/XLSFormatSetters.def marks as passed on: the row or column itself, then
// each of its stored cells by the cell's own rule.
#define UPD_PASSED_SETTER(Name, Type)                     \
  void TCustomRowCol::Set##Name(Type AValue) {            \
    TCustomXLSItem::Set##Name(AValue);                    \
    ForEachCell([&](TCell& C) { C.Set##Name(AValue); });  \
  }
// The base setter is called by its qualified name; an unqualified call would dispatch back to this
// override and recurse without end.
#define UPD_PASSED_SIDED_SETTER(Name, Type)                              \
  void TCustomRowCol::Set##Name(TCellBorderIndex ASide, Type AValue) {   \
    TCustomXLSItem::Set##Name(ASide, AValue);                            \
    ForEachCell([&](TCell& C) { C.Set##Name(ASide, AValue); });          \
  }
#include "workbook/XLSFormatSetters.def"

// A sheet may store a row for each of its 65536 rows; keep the item within a cache line.
static_assert(sizeof(void*) != 8 || sizeof(TRow) <= 56, "TRow grew");
static_assert(sizeof(void*) != 8 || sizeof(TColumn) <= 56, "TColumn grew");

TRow::TRow(TRows* AOwner, uint16_t AIndex, TCommonWorkbookCellData* ACommonCellData)
    : TCustomRowCol(AOwner, AIndex, ACommonCellData) {
  // Assigned directly instead of through ChangeSize, so a new row starts unmarked and unstored.
  FSizePx = MeasuringConstants().DefaultRowHeightPx;
  FSize = DefaultRowHeight();
}

bool TRow::Holds(const TCell& ACell) const { return ACell.Row() == FIndex; }

void TRow::SetHeight(double AValue) {
  // NaN compares unequal to everything, itself included, so the equality test alone would let it
  // through to the pixel conversion.
  if (std::isnan(AValue) || AValue == FSize) return;
  ChangeSize(AValue, RoundPx(PointsToPixels(AValue)));
}

void TRow::SetHeightPx(int32_t AValue) {
  // Equal pixels leave the height in points as it is, even where converting the pixels back would
  // give a slightly different value.
  if (AValue == FSizePx) return;
  ChangeSize(PixelsToPoints(AValue), AValue);
}

void TRow::Clear() {
  if (auto* Rows = static_cast<TRows*>(FOwner)) Rows->ClearRows(FIndex, FIndex);
}

TColumn::TColumn(TColumns* AOwner, uint16_t AIndex, TCommonWorkbookCellData* ACommonCellData)
    : TCustomRowCol(AOwner, AIndex, ACommonCellData) {
  FSizePx = MeasuringConstants().DefaultColumnWidthPx;
  FSize = DefaultColumnWidth();
}

bool TColumn::Holds(const TCell& ACell) const { return ACell.Col() == FIndex; }

void TColumn::SetWidth(double AValue) {
  if (std::isnan(AValue) || AValue == FSize) return;
  ChangeSize(AValue, RoundPx(CharsToPixels(AValue)));
}

void TColumn::SetWidthPx(int32_t AValue) {
  // AutoFit ends here, so a column that already has the fitted pixel width is neither marked as
  // changed nor stored.
  if (AValue == FSizePx) return;
  ChangeSize(PixelsToChars(AValue), AValue);
}

void TColumn::Clear() {
  if (auto* Columns = static_cast<TColumns*>(FOwner)) Columns->ClearColumns(FIndex, FIndex);
}

// The key is always two bytes, zero bytes included: index 300 (0x012C) gives 0x2C, 0x01.
void TCustomRowCols::IndexKey(uint16_t AIndex, std::string& AKey) {
  AKey.resize(2);
  AKey[0] = static_cast<char>(AIndex & 0xFF);
  AKey[1] = static_cast<char>(AIndex >> 8);
}

void TCustomRowCols::GetItemKey(const TCustomXLSItem* AItem, std::string& AKey) const {
  IndexKey(static_cast<const TCustomRowCol*>(AItem)->Index(), AKey);
}

TCustomRowCol* TCustomRowCols::FindByIndex(uint16_t AIndex) {
  std::string Key;
  IndexKey(AIndex, Key);
  return static_cast<TCustomRowCol*>(FindItemByKey(Key));
}

TRow* TRows::GetRow(uint16_t ARow) {
  if (TRow* R = FindRow(ARow)) return R;
  // Lets go of the previous temporary row before the next is built, as the argument below is
  // constructed before the call replaces anything. Don't hold on to an unstored row across another
  // GetRow.
  ReplaceTmpItem(nullptr);
  return static_cast<TRow*>(ReplaceTmpItem(std::make_unique<TRow>(this, ARow, FCommonWorkbookCellData)));
}

TColumn* TColumns::GetColumn(uint16_t ACol) {
  if (TColumn* C = FindColumn(ACol)) return C;
  ReplaceTmpItem(nullptr);
  return static_cast<TColumn*>(ReplaceTmpItem(std::make_unique<TColumn>(this, ACol, FCommonWorkbookCellData)));
}

void TRows::ClearRows(uint16_t ATopRow, uint16_t ABottomRow) {
  if (ATopRow > ABottomRow) return;
  for (int I = 0; I < Count(); ++I) {
    TRow* R = GetItem(I);
    // Only rows already stored are visited, so clearing a wide span creates no items.
    if (R->Index() >= ATopRow && R->Index() <= ABottomRow) R->ResetSettings(DefaultRowHeight(), MeasuringConstants().DefaultRowHeightPx);
  }
  if (TCells* Cells = FOwner ? FOwner->Cells() : nullptr)
    Cells->RemoveItemsIf([&](const TCustomXLSItem& AItem) {
      const auto& C = static_cast<const TCell&>(AItem);
      return C.Row() >= ATopRow && C.Row() <= ABottomRow;
    });
}

// Columns outside the span and their cells are untouched; a column that isn't stored still loses
// its cells, since these are matched by their own column number.
void TColumns::ClearColumns(uint16_t ALeftColumn, uint16_t ARightColumn) {
  if (ALeftColumn > ARightColumn) return;
  for (int I = 0; I < Count(); ++I) {
    TColumn* C = GetItem(I);
    if (C->Index() >= ALeftColumn && C->Index() <= ARightColumn)
      C->ResetSettings(DefaultColumnWidth(), MeasuringConstants().DefaultColumnWidthPx);
  }
  if (TCells* Cells = FOwner ? FOwner->Cells() : nullptr)
    Cells->RemoveItemsIf([&](const TCustomXLSItem& AItem) {
      const auto& C = static_cast<const TCell&>(AItem);
      return C.Col() >= ALeftColumn && C.Col() <= ARightColumn;
    });
}

void TColumns::AutoFit(uint16_t ALeftColumn, uint16_t ARightColumn, uint16_t ATopRow, uint16_t ABottomRow,
                       int32_t AMaxWidthPx) {
  TCells* Cells = FOwner ? FOwner->Cells() : nullptr;
  // The start must be within the sheet before the end is cut to 255: a span of 300..400 would
  // otherwise give 255 - 300 + 1 = -44 entries, a huge number once cast to size_t.
  if (!Cells || ALeftColumn > ARightColumn || ATopRow > ABottomRow || ALeftColumn > kXLSMaxColumn) return;
  const int Right = std::min<int>(ARightColumn, kXLSMaxColumn);
  const TMeasuringConstants& M = MeasuringConstants();
  const TVirtualFontTable* Fonts = FCommonWorkbookCellData ? FCommonWorkbookCellData->FontTable : nullptr;
  // One entry per column, the first for ALeftColumn. -1 means no text was measured, which keeps
  // such a column out of the final loop.
  std::vector<int32_t> Widest(static_cast<size_t>(Right - ALeftColumn + 1), -1);
  for (int I = 0; I < Cells->Count(); ++I) {
    const TCell* C = Cells->GetItem(I);
    if (C->Col() < ALeftColumn || C->Col() > Right || C->Row() < ATopRow || C->Row() > ABottomRow) continue;
    TRangeRect Area;
    if (C->Merged() || FOwner->FindMergedRectContainingCell(*C, Area)) continue;
    const std::u16string Text = C->ValueAsString();
    if (Text.empty()) continue;
    const int FontIndex = C->FontTableIndex();
    // A missing font table or an index past its end falls back to the default font.
    const TFontData Font = Fonts && FontIndex < Fonts->Count() ? Fonts->FontAt(FontIndex) : DefaultFontData();
    int32_t Width = 0;
    // The bound includes Text.size() so that a last empty line is taken too: "ab\n" gives "ab" at
    // 0 and an empty piece at 3, then Start becomes 4 and the loop ends.
    for (size_t Start = 0; Start <= Text.size();) {
      size_t End = Text.find(u'\n', Start);
      if (End == std::u16string::npos) End = Text.size();
      Width = std::max(Width, MeasureText(Font, std::u16string_view(Text).substr(Start, End - Start), M.ScreenDpi).Width);
      Start = End + 1;
    }
    // Added once per cell, after the widest line is known, so it also counts in the wrap test
    // below.
    Width += M.CellMarginPx;
    if (C->Wrap()) {
      const TColumn* Col = FindColumn(C->Col());
      // Compares with the width from before this fit, as new widths are set only after all cells
      // are measured; the result doesn't depend on cell order. A wrapped cell that fits still
      // counts, so it can narrow the column.
      if (Width > (Col ? Col->WidthPx() : M.DefaultColumnWidthPx)) continue;
    }
    int32_t& W = Widest[static_cast<size_t>(C->Col() - ALeftColumn)];
    W = std::max(W, Width);
  }
  for (size_t I = 0; I < Widest.size(); ++I)
    if (Widest[I] >= 0) GetColumn(static_cast<uint16_t>(ALeftColumn + I))->SetWidthPx(std::min(Widest[I], AMaxWidthPx));
}

}  // namespace upd
