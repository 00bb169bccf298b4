// Format properties of cells, rows and columns: the views on the item's XF record and font, and
// the setters that move the item to a record with the new content.

#include "workbook/XLSCells.h"

#include "workbook/XLSError.h"

namespace upd {

namespace {

// Writes AValue into AField when it differs; reports whether it did.
template <typename T>
bool Change(T& AField, T AValue) {
  // Both arguments must deduce the same T, which is why callers cast table positions to uint16_t.
  // The false result makes EditXF and EditFont leave the item where it is.
  if (AField == AValue) return false;
  AField = AValue;
  return true;
}

}  // namespace

// Returns a copy and leaves the table's working record alone, so it can be called without
// disturbing an edit. Without a table, or with a position outside it, the item reads as the
// default XF.
TXFData TCustomXLSItem::CurrentXF() const {
  const TVirtualXFTable* T = CommonCellData() ? CommonCellData()->XFTable : nullptr;
  if (!T || FXFTableIndex < 0 || FXFTableIndex >= T->Count()) return DefaultXFData();
  return T->XFAt(FXFTableIndex);
}

TFontData TCustomXLSItem::CurrentFont() const {
  const TVirtualFontTable* T = CommonCellData() ? CommonCellData()->FontTable : nullptr;
  int I = CurrentXF().FontIndex;
  // A font position past the end of the table reads as the default font, matching what EditFont
  // starts from.
  if (!T || I >= T->Count()) return DefaultFontData();
  return T->FontAt(I);
}

TColor TCustomXLSItem::IndexToColor(int AColorIndex) const {
  // The workbook's own palette decides when there is one; otherwise the default colour table does.
  if (CommonCellData() && CommonCellData()->Palette) return CommonCellData()->Palette->XLSColorIndexToColorRGB(AColorIndex);
  return DefaultColorTableColor(AColorIndex);
}

int TCustomXLSItem::ColorToIndex(TColor AColor) const {
  if (CommonCellData() && CommonCellData()->Palette) return CommonCellData()->Palette->ColorToXLSColorIndex(AColor);
  return DefaultColorTableNearestIndex(AColor);
}

// Records are shared between items, so an edit never changes one in place: the item's record is
// copied into the working record, AEdit changes the copy, and the item moves to a record equal to
// the result. Returns true only when AEdit reports a change.
bool TCustomXLSItem::EditXF(const std::function<bool(TXFData&)>& AEdit) {
  TVirtualXFTable* T = CommonCellData() ? CommonCellData()->XFTable : nullptr;
  if (!T) return false;
  // A position the table does not have is edited as the default record.
  TXFData* W = (FXFTableIndex >= 0 && FXFTableIndex < T->Count()) ? T->LoadXFToBuffer(FXFTableIndex) : T->ClearBuffer();
  // The position stays as it was; the working record is simply loaded anew by the next edit.
  if (!AEdit(*W)) return false;
  // If the item is at 5 and the edited content already exists at 2, the item moves to 2 and
  // nothing is appended.
  FXFTableIndex = T->SaveChangedBuffer();
  return true;
}

// Works in two stages: the font is found or appended in the font table, then the XF record is
// edited to name its position. Other items on the old font keep it.
bool TCustomXLSItem::EditFont(const std::function<bool(TFontData&)>& AEdit) {
  TVirtualFontTable* T = CommonCellData() ? CommonCellData()->FontTable : nullptr;
  // Both tables are required up front; without an XF table a saved font could not be attached to
  // the item.
  if (!T || !CommonCellData()->XFTable) return false;
  const int Current = CurrentXF().FontIndex;
  TFontData* W = Current < T->Count() ? T->LoadFontToBuffer(Current) : T->ClearBuffer();
  if (!AEdit(*W)) return false;
  const int FontPos = T->SaveChangedBuffer();
  EditXF([&](TXFData& X) { return Change(X.FontIndex, static_cast<uint16_t>(FontPos)); });
  // Called for any font change, including a return to default values, unlike setters such as
  // SetWrap.
  StoreSelf();
  return true;
}

// The item moves to the new record on any change, but StoreSelf is called only when the new value
// is not the automatic colour.
void TCustomXLSItem::SetFillPatternBGColorIndex(TXLColorIndex AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.BgColor, AValue); }) && AValue != kXLColorAutoBackground) StoreSelf();
}

void TCustomXLSItem::SetFillPatternFGColorIndex(TXLColorIndex AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.FgColor, AValue); }) && AValue != kXLColorAutoForeground) StoreSelf();
}

void TCustomXLSItem::SetFillPattern(TXLPattern AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.FillPattern, AValue); }) && AValue != xlPatternNone) StoreSelf();
}

void TCustomXLSItem::SetHAlign(TCellHAlignment AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.HAlign, AValue); }) && AValue != xlHAlignGeneral) StoreSelf();
}

void TCustomXLSItem::SetVAlign(TCellVAlignment AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.VAlign, AValue); }) && AValue != xlVAlignTop) StoreSelf();
}

void TCustomXLSItem::SetMerged(bool AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.Merge, AValue); }) && AValue) StoreSelf();
}

// Turning wrap off still moves the item to another record; only turning it on calls StoreSelf.
void TCustomXLSItem::SetWrap(bool AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.Wrap, AValue); }) && AValue) StoreSelf();
}

void TCustomXLSItem::SetRotation(uint8_t AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.Rotation, AValue); }) && AValue != 0) StoreSelf();
}

void TCustomXLSItem::SetIndent(uint8_t AValue) {
  // Clamped before the comparison, so 20 on an item already at 15 is no change.
  const uint8_t V = AValue > 15 ? 15 : AValue;
  if (EditXF([&](TXFData& X) { return Change(X.Indent, V); }) && V != 0) StoreSelf();
}

void TCustomXLSItem::SetLocked(bool AValue) {
  // The test is the reverse of SetWrap's because cells are locked by default: unlocking is the
  // departure that calls StoreSelf.
  if (EditXF([&](TXFData& X) { return Change(X.Locked, AValue); }) && !AValue) StoreSelf();
}

void TCustomXLSItem::SetBorderColorIndex(TCellBorderIndex ASide, TXLColorIndex AValue) {
  // xlBorderAll can write four fields, so the whole record is compared with a copy taken before.
  if (EditXF([&](TXFData& X) {
        TXFData Before = X;
        X.SetBorderColor(ASide, AValue);
        return !(Before == X);
      }))
    StoreSelf();
}

// Setting bsNone over an existing border also counts as a change and calls StoreSelf.
void TCustomXLSItem::SetBorderStyle(TCellBorderIndex ASide, TXLBorderStyle AValue) {
  if (EditXF([&](TXFData& X) {
        TXFData Before = X;
        X.SetBorderStyle(ASide, AValue);
        return !(Before == X);
      }))
    StoreSelf();
}

void TCustomXLSItem::SetFormatStringIndex(int32_t AValue) {
  const TFormatStrings* F = CommonCellData() ? CommonCellData()->FormatStringsTable : nullptr;
  // AValue is a position in the format table, not a format number. The check comes before the
  // edit, so a bad position or a missing table raises and leaves the item unchanged.
  if (AValue < 0 || !F || AValue >= F->FormatsCount()) throw EListError::OutOfBounds(AValue);
  if (EditXF([&](TXFData& X) { return Change(X.FormatIndex, static_cast<uint16_t>(AValue)); })) StoreSelf();
}

void TCustomXLSItem::SetFontBold(bool AValue) {
  EditFont([&](TFontData& F) { return Change(F.Bold, AValue); });
}

void TCustomXLSItem::SetFontItalic(bool AValue) {
  EditFont([&](TFontData& F) { return Change(F.Italic, AValue); });
}

void TCustomXLSItem::SetFontUnderline(bool AValue) {
  EditFont([&](TFontData& F) { return Change(F.Underline, AValue); });
}

void TCustomXLSItem::SetFontStrikeOut(bool AValue) {
  EditFont([&](TFontData& F) { return Change(F.StrikeOut, AValue); });
}

void TCustomXLSItem::SetFontUnderlineStyle(TXLFontUnderlineStyle AValue) {
  EditFont([&](TFontData& F) { return Change(F.UnderlineStyle, AValue); });
}

void TCustomXLSItem::SetFontSSStyle(TXLFontSSStyle AValue) {
  EditFont([&](TFontData& F) { return Change(F.SSStyle, AValue); });
}

void TCustomXLSItem::SetFontName(const std::u16string& AValue) {
  EditFont([&](TFontData& F) {
    // The new name is tried on a copy so that both sides are compared as GetName returns them; F
    // is touched only when they differ.
    TFontData Wanted = F;
    Wanted.SetName(AValue);
    if (Wanted.GetName() == F.GetName()) return false;
    F.SetName(AValue);
    return true;
  });
}

void TCustomXLSItem::SetFontColorIndex(TXLColorIndex AValue) {
  EditFont([&](TFontData& F) { return Change(F.ColorIndex, AValue); });
}

void TCustomXLSItem::SetFontHeight(uint16_t AValue) {
  EditFont([&](TFontData& F) { return Change(F.Height, AValue); });
}

// The colour forms: the nearest palette colour, through the index setter.
#define UPD_RGB_SETTER(Name, IndexName) \
  void TCustomXLSItem::Set##Name(TColor AValue) { Set##IndexName(static_cast<TXLColorIndex>(ColorToIndex(AValue))); }
// The side is passed on unchanged. Both macros must be defined before the include below, which
// uses them. The record keeps only an index, so a colour the palette lacks is not preserved
// exactly.
#define UPD_SIDED_RGB_SETTER(Name, IndexName)                                 \
  void TCustomXLSItem::Set##Name(TCellBorderIndex ASide, TColor AValue) {      \
    Set##IndexName(ASide, static_cast<TXLColorIndex>(ColorToIndex(AValue)));   \
  }
#include "workbook/XLSFormatSetters.def"

}  // namespace upd
