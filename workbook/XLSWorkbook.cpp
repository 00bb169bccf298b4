#include "workbook/XLSWorkbook.h"

#include <algorithm>
#include <cmath>

#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "workbook/ItemPool.h"
#include "workbook/NumberFormat.h"
#include "workbook/XLSSettings.h"

namespace upd {

uint16_t PasswordVerifier(std::string_view APassword) {
  if (APassword.size() > 15) throw Exception("Sheet protection password must have 0-15 characters.");
  // The characters from the last to the first, then the length: each step rotates the 15-bit
  // register left by one and adds the byte.
  uint16_t Verifier = 0;
  auto Step = [&Verifier](uint8_t AByte) {
    const uint16_t High = (Verifier & 0x4000) ? 1 : 0;
    Verifier = static_cast<uint16_t>(((Verifier << 1) & 0x7FFF) | High);
    Verifier ^= AByte;
  };
  for (auto It = APassword.rbegin(); It != APassword.rend(); ++It) Step(static_cast<uint8_t>(*It));
  Step(static_cast<uint8_t>(APassword.size()));
  return static_cast<uint16_t>(Verifier ^ 0xCE4B);
}

// ---------------------------------------------------------------------------------------------
// TCustomXLSItem

TCustomXLSItem::TCustomXLSItem(TCustomXLSItems* AOwner, TCommonWorkbookCellData* ACommonCellData)
    : FOwner(AOwner),
      FXFTableIndex(ACommonCellData && ACommonCellData->XFTable ? ACommonCellData->XFTable->DefaultIndex() : 0) {}

void TCustomXLSItem::StoreSelf() {
  if (FOwner) FOwner->StoreItem(this);
}

void TCustomXLSItem::SetXFTableIndex(int32_t AValue) {
  if (AValue == FXFTableIndex) return;
  FXFTableIndex = AValue;
  StoreSelf();
}


namespace {

// Writes AValue into AField when it differs; reports whether it did.
template <typename T>
bool Change(T& AField, T AValue) {
  if (AField == AValue) return false;
  AField = AValue;
  return true;
}

}  // namespace

TXFData TCustomXLSItem::CurrentXF() const {
  const TVirtualXFTable* T = CommonCellData() ? CommonCellData()->XFTable : nullptr;
  if (!T || FXFTableIndex < 0 || FXFTableIndex >= T->Count()) return DefaultXFData();
  return T->XFAt(FXFTableIndex);
}

TFontData TCustomXLSItem::CurrentFont() const {
  const TVirtualFontTable* T = CommonCellData() ? CommonCellData()->FontTable : nullptr;
  int I = CurrentXF().FontIndex;
  if (!T || I >= T->Count()) return DefaultFontData();
  return T->FontAt(I);
}

TColor TCustomXLSItem::IndexToColor(int AColorIndex) const {
  if (CommonCellData() && CommonCellData()->Palette) return CommonCellData()->Palette->XLSColorIndexToColorRGB(AColorIndex);
  return DefaultColorTableColor(AColorIndex);
}

int TCustomXLSItem::ColorToIndex(TColor AColor) const {
  if (CommonCellData() && CommonCellData()->Palette) return CommonCellData()->Palette->ColorToXLSColorIndex(AColor);
  return DefaultColorTableNearestIndex(AColor);
}

bool TCustomXLSItem::EditXF(const std::function<bool(TXFData&)>& AEdit) {
  TVirtualXFTable* T = CommonCellData() ? CommonCellData()->XFTable : nullptr;
  if (!T) return false;
  // A position the table does not have is edited as the default record.
  TXFData* W = (FXFTableIndex >= 0 && FXFTableIndex < T->Count()) ? T->LoadXFToBuffer(FXFTableIndex) : T->ClearBuffer();
  if (!AEdit(*W)) return false;
  FXFTableIndex = T->SaveChangedBuffer();
  return true;
}

bool TCustomXLSItem::EditFont(const std::function<bool(TFontData&)>& AEdit) {
  TVirtualFontTable* T = CommonCellData() ? CommonCellData()->FontTable : nullptr;
  if (!T || !CommonCellData()->XFTable) return false;
  const int Current = CurrentXF().FontIndex;
  TFontData* W = Current < T->Count() ? T->LoadFontToBuffer(Current) : T->ClearBuffer();
  if (!AEdit(*W)) return false;
  const int FontPos = T->SaveChangedBuffer();
  EditXF([&](TXFData& X) { return Change(X.FontIndex, static_cast<uint16_t>(FontPos)); });
  StoreSelf();
  return true;
}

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

void TCustomXLSItem::SetWrap(bool AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.Wrap, AValue); }) && AValue) StoreSelf();
}

void TCustomXLSItem::SetRotation(uint8_t AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.Rotation, AValue); }) && AValue != 0) StoreSelf();
}

void TCustomXLSItem::SetIndent(uint8_t AValue) {
  const uint8_t V = AValue > 15 ? 15 : AValue;
  if (EditXF([&](TXFData& X) { return Change(X.Indent, V); }) && V != 0) StoreSelf();
}

void TCustomXLSItem::SetLocked(bool AValue) {
  if (EditXF([&](TXFData& X) { return Change(X.Locked, AValue); }) && !AValue) StoreSelf();
}

void TCustomXLSItem::SetBorderColorIndex(TCellBorderIndex ASide, TXLColorIndex AValue) {
  if (EditXF([&](TXFData& X) {
        TXFData Before = X;
        X.SetBorderColor(ASide, AValue);
        return !(Before == X);
      }))
    StoreSelf();
}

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
#define UPD_SIDED_RGB_SETTER(Name, IndexName)                                 \
  void TCustomXLSItem::Set##Name(TCellBorderIndex ASide, TColor AValue) {      \
    Set##IndexName(ASide, static_cast<TXLColorIndex>(ColorToIndex(AValue)));   \
  }
#include "workbook/XLSFormatSetters.def"

// ---------------------------------------------------------------------------------------------
// TCustomXLSItems

TCustomXLSItems::TCustomXLSItems(TSheet* AOwner, TCommonWorkbookCellData* ACommonWorkbookCellData)
    : FOwner(AOwner),
      FItems(kItemsHashTableSize,
             [this](const void* AItem, std::string& AKey) { GetItemKey(static_cast<const TCustomXLSItem*>(AItem), AKey); }),
      FCommonWorkbookCellData(ACommonWorkbookCellData) {}

TCustomXLSItems::~TCustomXLSItems() {
  // The store holds its items by plain pointer; ownership is taken back here to destroy them.
  for (int I = 0; I < FItems.Count(); ++I) std::unique_ptr<TCustomXLSItem>(static_cast<TCustomXLSItem*>(FItems.GetItem(I)));
}

const std::string* TCustomXLSItems::ItemString(const TCustomXLSItem* AItem) const {
  auto It = FItemStrings.find(AItem);
  return It == FItemStrings.end() ? nullptr : &It->second;
}

void TCustomXLSItems::SetItemString(TCustomXLSItem* AItem, std::string AValue) {
  if (AValue.empty()) {
    FItemStrings.erase(AItem);
    AItem->FHasItemString = false;
  } else {
    FItemStrings[AItem] = std::move(AValue);
    AItem->FHasItemString = true;
  }
}

void TCustomXLSItems::StoreItem(TCustomXLSItem* AItem) {
  if (FPreventStoreItems || !AItem || AItem->FStored) return;
  if (AItem != FTmpItem.get()) return;
  FItems.Add(FTmpItem.release());
  AItem->FStored = true;
}

int TCustomXLSItems::IndexOfItem(const TCustomXLSItem* AItem) {
  if (!AItem || !AItem->FStored) return -1;
  GetItemKey(AItem, FKeyScratch);
  return FItems.IndexByKey(FKeyScratch);
}

void TCustomXLSItems::RemoveItem(TCustomXLSItem* AItem) {
  if (!AItem || !AItem->FStored || AItem->FOwner != this) return;
  std::string Key;
  GetItemKey(AItem, Key);
  if (FItems.ItemByKey(Key) != AItem) return;
  FItems.RemoveItemByKey(Key);
  std::unique_ptr<TCustomXLSItem> Doomed(AItem);
}

int TCustomXLSItems::RemoveItemsIf(const std::function<bool(const TCustomXLSItem&)>& APred) {
  std::vector<void*> Removed =
      FItems.ExtractIf([&APred](const void* AItem) { return APred(*static_cast<const TCustomXLSItem*>(AItem)); });
  for (void* P : Removed) std::unique_ptr<TCustomXLSItem>(static_cast<TCustomXLSItem*>(P));
  return static_cast<int>(Removed.size());
}

TCustomXLSItem* TCustomXLSItems::StoredItem(int Ind) const {
  return static_cast<TCustomXLSItem*>(FItems.GetItem(Ind));
}

TCustomXLSItem* TCustomXLSItems::FindItemByKey(std::string_view AKey) {
  return static_cast<TCustomXLSItem*>(FItems.ItemByKey(AKey));
}

TCustomXLSItem* TCustomXLSItems::ReplaceTmpItem(std::unique_ptr<TCustomXLSItem> AItem) {
  FTmpItem = std::move(AItem);
  return FTmpItem.get();
}

// ---------------------------------------------------------------------------------------------
// TCell

namespace {
TItemPool& CellPool() {
  // Never destroyed: cells of workbooks that live in static objects may outlast it otherwise.
  static TItemPool* Pool = std::make_unique<TItemPool>(sizeof(TCell), alignof(TCell)).release();
  return *Pool;
}
}  // namespace

// A workbook of a million cells costs a million of these; keep the layout from growing unseen.
static_assert(sizeof(void*) != 8 || sizeof(TCell) <= 40, "a cell takes more than 40 bytes");

void* TCell::operator new(std::size_t ASize) { return CellPool().Allocate(ASize); }

void TCell::operator delete(void* ABlock) noexcept { CellPool().Free(ABlock); }

size_t TCell::PoolBytes() { return CellPool().HeldBytes(); }

TCell::TCell(TCells* AOwner, uint16_t ARow, uint16_t ACol, TCommonWorkbookCellData* ACommonCellData)
    : TCustomXLSItem(AOwner, ACommonCellData), FCol(static_cast<uint8_t>(ACol)), FRow(ARow) {
  // While a file is read its records give every format exactly.
  if (ACommonCellData && ACommonCellData->ProcessingState != psReading) InheritRowColFormat();
}

void TCell::InheritRowColFormat() {
  TSheet* Sheet = FOwner ? FOwner->Owner() : nullptr;
  TVirtualXFTable* XFs = CommonCellData() ? CommonCellData()->XFTable : nullptr;
  if (!Sheet || !XFs) return;
  const int D = XFs->DefaultIndex();
  TRow* Row = Sheet->Rows() ? Sheet->Rows()->FindRow(FRow) : nullptr;
  TColumn* Col = Sheet->Columns() ? Sheet->Columns()->FindColumn(FCol) : nullptr;
  const int R = Row ? Row->XFTableIndex() : D;
  const int C = Col ? Col->XFTableIndex() : D;
  if (R == D) {
    FXFTableIndex = C;
    return;
  }
  if (C == D) {
    FXFTableIndex = R;
    return;
  }
  // Both differ: merge property by property. The setters must not store the new cell.
  struct TPreventGuard {
    TCustomXLSItems* Items;
    bool Saved;
    ~TPreventGuard() { Items->SetPreventStoreItems(Saved); }
  } Guard{FOwner, FOwner->PreventStoreItems()};
  FOwner->SetPreventStoreItems(true);
  auto Pick = [](auto ARowValue, auto AColValue, auto AUnset) { return ARowValue != AUnset ? ARowValue : AColValue; };
  for (TCellBorderIndex Side : {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom}) {
    SetBorderColorIndex(Side, Pick(Row->BorderColorIndex(Side), Col->BorderColorIndex(Side), kXLColorAutoBackground));
    SetBorderStyle(Side, Pick(Row->BorderStyle(Side), Col->BorderStyle(Side), bsNone));
  }
  SetFillPatternBGColorIndex(Pick(Row->FillPatternBGColorIndex(), Col->FillPatternBGColorIndex(), kXLColorAutoBackground));
  SetFillPatternFGColorIndex(Pick(Row->FillPatternFGColorIndex(), Col->FillPatternFGColorIndex(), kXLColorAutoForeground));
  SetFillPattern(Pick(Row->FillPattern(), Col->FillPattern(), xlPatternNone));
  SetFormatStringIndex(Pick(Row->FormatStringIndex(), Col->FormatStringIndex(), 0));
  SetHAlign(Pick(Row->HAlign(), Col->HAlign(), xlHAlignGeneral));
  SetVAlign(Pick(Row->VAlign(), Col->VAlign(), xlVAlignTop));
  SetRotation(Pick(Row->Rotation(), Col->Rotation(), uint8_t{0}));
  SetIndent(Pick(Row->Indent(), Col->Indent(), uint8_t{0}));
  SetFontUnderlineStyle(Pick(Row->FontUnderlineStyle(), Col->FontUnderlineStyle(), TXLFontUnderlineStyle{0}));
  SetFontSSStyle(Pick(Row->FontSSStyle(), Col->FontSSStyle(), xlFontSSNone));
  SetFontName(Pick(Row->FontName(), Col->FontName(), std::u16string(u"Arial")));
  SetFontColorIndex(Pick(Row->FontColorIndex(), Col->FontColorIndex(), kXLColorAutoForeground));
  SetFontHeight(Pick(Row->FontHeight(), Col->FontHeight(), uint16_t{10}));
  SetWrap(Row->Wrap() || Col->Wrap());
  SetFontBold(Row->FontBold() || Col->FontBold());
  SetFontItalic(Row->FontItalic() || Col->FontItalic());
  SetFontUnderline(Row->FontUnderline() || Col->FontUnderline());
  SetFontStrikeOut(Row->FontStrikeOut() || Col->FontStrikeOut());
}

void TCell::SetValue(const Variant& AValue) {
  if (!IsCellValueKind(AValue.VarType())) throw EXLSError(EXLS_BADCELLVALUE);
  constexpr size_t kMaxTextLength = 65535;
  if (AValue.VarType() == varString) {
    // A single-byte code page gives one UTF-16 unit per byte, so only long texts need decoding.
    if (AValue.AnsiValue().size() > kMaxTextLength &&
        AnsiToUnicode(AValue.AnsiValue(), GetACP()).size() > kMaxTextLength)
      throw EXLSError(EXLS_BADCELLVALUE);
  } else if (AValue.IsString() && AValue.WideValue().size() > kMaxTextLength) {
    throw EXLSError(EXLS_BADCELLVALUE);
  }
  // A date on a cell that shows General would read as a bare serial number.
  if (AValue.VarType() == varDate && FData.Value.VarType() != varDate && FormatStringIndex() == 0)
    SetFormatStringIndex(kShortDateFormatIndex);
  if (FData.Value != AValue) FData.Value = AValue;
  if (!FData.Value.IsNull()) StoreSelf();
}

std::u16string TCell::ValueAsString() const {
  int Ifmt = 0;
  std::u16string Text;
  if (CommonCellData() && CommonCellData()->XFTable && CommonCellData()->FormatStringsTable) {
    const TVirtualXFTable& XFs = *CommonCellData()->XFTable;
    const TFormatStrings& Formats = *CommonCellData()->FormatStringsTable;
    if (FXFTableIndex >= 0 && FXFTableIndex < XFs.Count()) {
      int Pos = XFs.XFAt(FXFTableIndex).FormatIndex;
      if (Pos < Formats.FormatsCount()) {
        TNumberFormat F = Formats.GetFormat(Pos);
        Ifmt = F.ifmt;
        if (CommonCellData()->ProcessingState == psDataFromFile || Ifmt >= TFormatStrings::kFirstCustomIfmt)
          Text = F.FormatString;
      }
    }
  }
  return FormatValueAsText(FData.Value, Ifmt, Text);
}

const std::string& TCell::StringData() const {
  static const std::string kNone;
  const std::string* S = FHasItemString && FOwner ? FOwner->ItemString(this) : nullptr;
  return S ? *S : kNone;
}

void TCell::SetStringData(std::string AValue) {
  // A cell always belongs to its collection (TCells makes every cell).
  if (FOwner && (FHasItemString || !AValue.empty())) FOwner->SetItemString(this, std::move(AValue));
}

TCell::~TCell() {
  if (FHasItemString && FOwner) FOwner->SetItemString(this, std::string());
}

void TCell::Clear() {
  if (FStored && FOwner) FOwner->RemoveItem(this);
}

namespace {

// The span of a tag's value in a tagged string: [AValueStart, AValueEnd); AEntryEnd is past the
// closing separator. False when the tag has no entry or its entry is unterminated (AEntryStart is
// then set when the opening was found).
bool FindTagged(const std::string& AData, char ATag, size_t& AEntryStart, size_t& AValueStart, size_t& AValueEnd) {
  const std::string_view Sep = TCell::kStringDataSeparator;
  std::string Head;
  Head.reserve(2 * Sep.size() + 1);
  Head.append(Sep);
  Head += ATag;
  Head.append(Sep);
  AEntryStart = AData.find(Head);
  if (AEntryStart == std::string::npos) return false;
  AValueStart = AEntryStart + Head.size();
  AValueEnd = AData.find(Sep, AValueStart);
  return AValueEnd != std::string::npos;
}

std::string Utf16LEBytes(const std::u16string& AText) {
  std::string Out;
  Out.reserve(AText.size() * 2);
  for (char16_t C : AText) {
    Out += static_cast<char>(C & 0xFF);
    Out += static_cast<char>(C >> 8);
  }
  return Out;
}

}  // namespace

std::string TCell::GetTaggedValue(char ATag) const {
  if (!FHasItemString) return {};
  const std::string& Data = StringData();
  size_t Entry, From, To;
  if (!FindTagged(Data, ATag, Entry, From, To)) return {};
  return Data.substr(From, To - From);
}

void TCell::SetTaggedValue(char ATag, std::string_view AValue) {
  std::string Data = StringData();
  const std::string_view Sep = kStringDataSeparator;
  size_t Entry = std::string::npos, From = 0, To = 0;
  size_t EntryEnd = std::string::npos;
  if (FindTagged(Data, ATag, Entry, From, To)) {
    EntryEnd = To + Sep.size();
  } else if (Entry != std::string::npos) {
    EntryEnd = Data.size();  // an unterminated entry runs to the end
  }
  std::string NewEntry;
  if (!AValue.empty()) {
    NewEntry.reserve(3 * Sep.size() + 1 + AValue.size());
    NewEntry.append(Sep);
    NewEntry += ATag;
    NewEntry.append(Sep);
    NewEntry.append(AValue);
    NewEntry.append(Sep);
  }
  if (Entry == std::string::npos)
    Data += NewEntry;
  else
    Data.replace(Entry, EntryEnd - Entry, NewEntry);
  SetStringData(std::move(Data));
}

void TCell::SetFormula(const std::string& AValue) {
  if (AValue == Formula()) return;
  SetTaggedValue(kTagFormula, AValue);
  StoreSelf();
}

std::u16string TCell::Hyperlink() const {
  const std::string Bytes = GetTaggedValue(kTagHyperlink);
  std::u16string Out;
  Out.reserve(Bytes.size() / 2);
  for (size_t I = 0; I + 1 < Bytes.size(); I += 2)
    Out += static_cast<char16_t>(static_cast<uint8_t>(Bytes[I]) | (static_cast<uint8_t>(Bytes[I + 1]) << 8));
  return Out;
}

void TCell::SetHyperlink(const std::u16string& AValue) {
  const std::string Bytes = Utf16LEBytes(AValue);
  if (Bytes == GetTaggedValue(kTagHyperlink)) return;
  SetTaggedValue(kTagHyperlink, Bytes);
  if (AValue.empty()) {
    // Taking a link away must not dress the cell up as one.
    SetTaggedValue(kTagHyperlinkType, {});
    return;
  }
  constexpr TXLColorIndex kHyperlinkBlue = 5;
  SetFontColorIndex(kHyperlinkBlue);
  SetFontUnderline(true);
  if (FData.Value.IsEmpty()) SetValue(Variant::FromOleStr(AValue));
  StoreSelf();
}

TCellHyperlinkType TCell::HyperlinkType() const {
  const std::string V = GetTaggedValue(kTagHyperlinkType);
  if (V.size() != 1 || static_cast<uint8_t>(V[0]) > hltCurrentWorkbook) return hltAuto;
  return static_cast<TCellHyperlinkType>(V[0]);
}

void TCell::SetHyperlinkType(TCellHyperlinkType AValue) {
  const char Byte = static_cast<char>(AValue);
  SetTaggedValue(kTagHyperlinkType, std::string_view(&Byte, 1));
}

void TCell::SetRichFormat(const std::string& AValue) {
  if (AValue == RichFormat()) return;
  SetTaggedValue(kTagRichFormat, AValue);
  StoreSelf();
}

void TCell::CopyFrom(const TCell& ASource) {
  if (&ASource == this) return;
  FData.Value = ASource.FData.Value;
  SetStringData(ASource.StringData());
  FXFTableIndex = ASource.FXFTableIndex;
  if (ASource.FStored) StoreSelf();
}

// ---------------------------------------------------------------------------------------------
// TCells

void TCells::CellKey(uint16_t ARow, uint16_t ACol, std::string& AKey) {
  AKey.resize(4);
  AKey[0] = static_cast<char>(ARow & 0xFF);
  AKey[1] = static_cast<char>(ARow >> 8);
  AKey[2] = static_cast<char>(ACol & 0xFF);
  AKey[3] = static_cast<char>(ACol >> 8);
}

void TCells::GetItemKey(const TCustomXLSItem* AItem, std::string& AKey) const {
  const auto* C = static_cast<const TCell*>(AItem);
  CellKey(C->Row(), C->Col(), AKey);
}

TCell* TCells::FindCell(uint16_t ARow, uint16_t ACol) {
  // A file gives its cells row by row, left to right: each new cell lies beyond every stored one
  // and needs no search of the store.
  if (RowMajorOrder(ARow, ACol) > FLastStoredOrder) return nullptr;
  std::string Key;
  CellKey(ARow, ACol, Key);
  return static_cast<TCell*>(FindItemByKey(Key));
}

void TCells::RekeyItems() {
  TCustomXLSItems::RekeyItems();
  FLastStoredOrder = -1;
  for (int I = 0; I < Count(); ++I)
    FLastStoredOrder = std::max(FLastStoredOrder, RowMajorOrder(GetItem(I)->Row(), GetItem(I)->Col()));
}

void TCells::StoreItem(TCustomXLSItem* AItem) {
  const bool Was = AItem && AItem->Stored();
  TCustomXLSItems::StoreItem(AItem);
  if (!Was && AItem && AItem->Stored()) {
    const auto* C = static_cast<const TCell*>(AItem);
    FLastStoredOrder = std::max(FLastStoredOrder, RowMajorOrder(C->Row(), C->Col()));
  }
}

TCell* TCells::GetCell(uint16_t ARow, uint16_t ACol) {
  if (ACol > 255) throw EXLSError(EXLS_BADROWCOL);
  if (TCell* C = FindCell(ARow, ACol)) return C;
  // The old temporary goes first, so that the new cell never meets it.
  ReplaceTmpItem(nullptr);
  return static_cast<TCell*>(ReplaceTmpItem(std::make_unique<TCell>(this, ARow, ACol, FCommonWorkbookCellData)));
}

TCell* TCells::GetItem(int Ind) const { return static_cast<TCell*>(StoredItem(Ind)); }

void TCells::CopyCellsRange(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ALeftColumn, uint16_t ARightColumn,
                            uint16_t ADestTopRow, uint16_t ADestLeftColumn) {
  if (!FOwner || ATopRow > ABottomRow || ALeftColumn > ARightColumn || ARightColumn > kXLSMaxColumn) return;
  TRangeRect Block;
  Block.RowFrom = ATopRow;
  Block.RowTo = ABottomRow;
  Block.ColumnFrom = static_cast<uint8_t>(ALeftColumn);
  Block.ColumnTo = static_cast<uint8_t>(ARightColumn);
  FOwner->CopyBlock(Block, ADestTopRow, ADestLeftColumn, false);
}

void TCells::MoveCellsRange(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ALeftColumn, uint16_t ARightColumn,
                            uint16_t ADestTopRow, uint16_t ADestLeftColumn) {
  if (!FOwner || ATopRow > ABottomRow || ALeftColumn > ARightColumn || ARightColumn > kXLSMaxColumn) return;
  TRangeRect Block;
  Block.RowFrom = ATopRow;
  Block.RowTo = ABottomRow;
  Block.ColumnFrom = static_cast<uint8_t>(ALeftColumn);
  Block.ColumnTo = static_cast<uint8_t>(ARightColumn);
  FOwner->CopyBlock(Block, ADestTopRow, ADestLeftColumn, true);
}

void TCells::ClearCellsRange(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ALeftColumn, uint16_t ARightColumn) {
  if (ATopRow > ABottomRow || ALeftColumn > ARightColumn) return;
  RemoveItemsIf([&](const TCustomXLSItem& AItem) {
    const auto& C = static_cast<const TCell&>(AItem);
    return C.Row() >= ATopRow && C.Row() <= ABottomRow && C.Col() >= ALeftColumn && C.Col() <= ARightColumn;
  });
}

TCell* TCells::GetCellByA1Ref(std::string_view ACellA1Ref) {
  TCellCoord C;
  if (!ParseA1CellRef(ACellA1Ref, C)) throw EXLSError(EXLS_BADROWCOL);
  return GetCell(C.Row, C.Column);
}

// ---------------------------------------------------------------------------------------------
// Rows and columns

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
  StoreSelf();
}

void TCustomRowCol::ForEachCell(const std::function<void(TCell&)>& AFn) {
  TSheet* Sheet = FOwner ? FOwner->Owner() : nullptr;
  if (!Sheet || !Sheet->Cells()) return;
  TCells* Cells = Sheet->Cells();
  for (int I = 0; I < Cells->Count(); ++I) {
    TCell* C = Cells->GetItem(I);
    if (Holds(*C)) AFn(*C);
  }
}

#define UPD_PASSED_SETTER(Name, Type)                     \
  void TCustomRowCol::Set##Name(Type AValue) {            \
    TCustomXLSItem::Set##Name(AValue);                    \
    ForEachCell([&](TCell& C) { C.Set##Name(AValue); });  \
  }
#define UPD_PASSED_SIDED_SETTER(Name, Type)                              \
  void TCustomRowCol::Set##Name(TCellBorderIndex ASide, Type AValue) {   \
    TCustomXLSItem::Set##Name(ASide, AValue);                            \
    ForEachCell([&](TCell& C) { C.Set##Name(ASide, AValue); });          \
  }
#include "workbook/XLSFormatSetters.def"

// A sheet may store a row for each of its 65536 rows; keep the item within a cache line.
static_assert(sizeof(void*) != 8 || sizeof(TRow) <= 56, "TRow grew");
static_assert(sizeof(void*) != 8 || sizeof(TColumn) <= 56, "TColumn grew");

namespace {

double DefaultRowHeight() { return PixelsToPoints(MeasuringConstants().DefaultRowHeightPx); }
double DefaultColumnWidth() { return PixelsToChars(MeasuringConstants().DefaultColumnWidthPx); }

}  // namespace

TRow::TRow(TRows* AOwner, uint16_t AIndex, TCommonWorkbookCellData* ACommonCellData)
    : TCustomRowCol(AOwner, AIndex, ACommonCellData) {
  FSizePx = MeasuringConstants().DefaultRowHeightPx;
  FSize = DefaultRowHeight();
}

bool TRow::Holds(const TCell& ACell) const { return ACell.Row() == FIndex; }

void TRow::SetHeight(double AValue) {
  if (std::isnan(AValue) || AValue == FSize) return;
  ChangeSize(AValue, RoundPx(PointsToPixels(AValue)));
}

void TRow::SetHeightPx(int32_t AValue) {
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
  if (AValue == FSizePx) return;
  ChangeSize(PixelsToChars(AValue), AValue);
}

void TColumn::Clear() {
  if (auto* Columns = static_cast<TColumns*>(FOwner)) Columns->ClearColumns(FIndex, FIndex);
}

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
    if (R->Index() >= ATopRow && R->Index() <= ABottomRow) R->ResetSettings(DefaultRowHeight(), MeasuringConstants().DefaultRowHeightPx);
  }
  if (TCells* Cells = FOwner ? FOwner->Cells() : nullptr)
    Cells->RemoveItemsIf([&](const TCustomXLSItem& AItem) {
      const auto& C = static_cast<const TCell&>(AItem);
      return C.Row() >= ATopRow && C.Row() <= ABottomRow;
    });
}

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

void TRows::InsertRows(int ARowAfter, int RowCountToInsert) {
  if (!FOwner || ARowAfter < -1 || ARowAfter >= kXLSMaxRow) return;
  FOwner->InsertSpan(true, ARowAfter + 1, RowCountToInsert);
}

void TRows::DeleteRows(uint16_t ATopRow, uint16_t ABottomRow) {
  if (FOwner && ATopRow <= ABottomRow) FOwner->DeleteSpan(true, ATopRow, ABottomRow);
}

void TRows::CopyRows(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ADestTopRow) {
  if (!FOwner || ATopRow > ABottomRow) return;
  TRangeRect Block;
  Block.RowFrom = ATopRow;
  Block.RowTo = ABottomRow;
  Block.ColumnFrom = 0;
  Block.ColumnTo = kXLSMaxColumn;
  FOwner->CopyBlock(Block, ADestTopRow, 0, false);
  FOwner->CopySpanSettings(true, ATopRow, ABottomRow, ADestTopRow, false);
}

void TRows::MoveRows(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ADestTopRow) {
  if (!FOwner || ATopRow > ABottomRow) return;
  TRangeRect Block;
  Block.RowFrom = ATopRow;
  Block.RowTo = ABottomRow;
  Block.ColumnFrom = 0;
  Block.ColumnTo = kXLSMaxColumn;
  FOwner->CopyBlock(Block, ADestTopRow, 0, true);
  FOwner->CopySpanSettings(true, ATopRow, ABottomRow, ADestTopRow, true);
}

void TColumns::InsertColumns(int AColumnAfter, int ColumnCountToInsert) {
  if (!FOwner || AColumnAfter < -1 || AColumnAfter >= kXLSMaxColumn) return;
  FOwner->InsertSpan(false, AColumnAfter + 1, ColumnCountToInsert);
}

void TColumns::DeleteColumns(uint16_t ALeftColumn, uint16_t ARightColumn) {
  if (!FOwner || ALeftColumn > ARightColumn || ALeftColumn > kXLSMaxColumn) return;
  FOwner->DeleteSpan(false, ALeftColumn, std::min<int>(ARightColumn, kXLSMaxColumn));
}

void TColumns::CopyColumns(uint16_t ALeftColumn, uint16_t ARightColumn, uint16_t ADestLeftColumn) {
  if (!FOwner || ALeftColumn > ARightColumn || ALeftColumn > kXLSMaxColumn || ADestLeftColumn > kXLSMaxColumn) return;
  const int Right = std::min<int>(ARightColumn, kXLSMaxColumn);
  TRangeRect Block;
  Block.RowFrom = 0;
  Block.RowTo = kXLSMaxRow;
  Block.ColumnFrom = static_cast<uint8_t>(ALeftColumn);
  Block.ColumnTo = static_cast<uint8_t>(Right);
  FOwner->CopyBlock(Block, 0, ADestLeftColumn, false);
  FOwner->CopySpanSettings(false, ALeftColumn, Right, ADestLeftColumn, false);
}

void TColumns::MoveColumns(uint16_t ALeftColumn, uint16_t ARightColumn, uint16_t ADestLeftColumn) {
  if (!FOwner || ALeftColumn > ARightColumn || ALeftColumn > kXLSMaxColumn || ADestLeftColumn > kXLSMaxColumn) return;
  const int Right = std::min<int>(ARightColumn, kXLSMaxColumn);
  TRangeRect Block;
  Block.RowFrom = 0;
  Block.RowTo = kXLSMaxRow;
  Block.ColumnFrom = static_cast<uint8_t>(ALeftColumn);
  Block.ColumnTo = static_cast<uint8_t>(Right);
  FOwner->CopyBlock(Block, 0, ADestLeftColumn, true);
  FOwner->CopySpanSettings(false, ALeftColumn, Right, ADestLeftColumn, true);
}

void TColumns::AutoFit(uint16_t ALeftColumn, uint16_t ARightColumn, uint16_t ATopRow, uint16_t ABottomRow,
                       int32_t AMaxWidthPx) {
  TCells* Cells = FOwner ? FOwner->Cells() : nullptr;
  if (!Cells || ALeftColumn > ARightColumn || ATopRow > ABottomRow || ALeftColumn > kXLSMaxColumn) return;
  const int Right = std::min<int>(ARightColumn, kXLSMaxColumn);
  const TMeasuringConstants& M = MeasuringConstants();
  const TVirtualFontTable* Fonts = FCommonWorkbookCellData ? FCommonWorkbookCellData->FontTable : nullptr;
  std::vector<int32_t> Widest(static_cast<size_t>(Right - ALeftColumn + 1), -1);
  for (int I = 0; I < Cells->Count(); ++I) {
    const TCell* C = Cells->GetItem(I);
    if (C->Col() < ALeftColumn || C->Col() > Right || C->Row() < ATopRow || C->Row() > ABottomRow) continue;
    TRangeRect Area;
    if (C->Merged() || FOwner->FindMergedRectContainingCell(*C, Area)) continue;
    const std::u16string Text = C->ValueAsString();
    if (Text.empty()) continue;
    const int FontIndex = C->FontTableIndex();
    const TFontData Font = Fonts && FontIndex < Fonts->Count() ? Fonts->FontAt(FontIndex) : DefaultFontData();
    int32_t Width = 0;
    for (size_t Start = 0; Start <= Text.size();) {
      size_t End = Text.find(u'\n', Start);
      if (End == std::u16string::npos) End = Text.size();
      Width = std::max(Width, MeasureText(Font, std::u16string_view(Text).substr(Start, End - Start), M.ScreenDpi).Width);
      Start = End + 1;
    }
    Width += M.CellMarginPx;
    if (C->Wrap()) {
      const TColumn* Col = FindColumn(C->Col());
      if (Width > (Col ? Col->WidthPx() : M.DefaultColumnWidthPx)) continue;
    }
    int32_t& W = Widest[static_cast<size_t>(C->Col() - ALeftColumn)];
    W = std::max(W, Width);
  }
  for (size_t I = 0; I < Widest.size(); ++I)
    if (Widest[I] >= 0) GetColumn(static_cast<uint16_t>(ALeftColumn + I))->SetWidthPx(std::min(Widest[I], AMaxWidthPx));
}

// ---------------------------------------------------------------------------------------------
// TRange

namespace {

std::vector<TRangeRect> ParseRangeText(std::string_view AText) {
  std::vector<TRangeRect> Rects;
  if (!ParseA1RangeRef(AText, XLSListSeparator(), Rects)) throw EXLSError(EXLS_BADROWCOL);
  return Rects;
}

bool Holds(const TRangeRect& R, int ARow, int ACol) {
  return ARow >= R.RowFrom && ARow <= R.RowTo && ACol >= R.ColumnFrom && ACol <= R.ColumnTo;
}

}  // namespace

std::unique_ptr<TRange> TRange::CreateFromA1Ref(TSheet* ASheet, std::string_view ARangeA1Ref) {
  auto R = std::make_unique<TRange>(ASheet);
  R->AddFromA1Ref(ARangeA1Ref);
  return R;
}

void TRange::AddFromA1Ref(std::string_view ARangeA1Ref) {
  for (const TRangeRect& R : ParseRangeText(ARangeA1Ref)) FRects.push_back(R);
}

void TRange::Assign(const TRange& ASource) {
  FRects = ASource.FRects;
  FName = ASource.FName;
  FMerged = ASource.FMerged;
}

void TRange::SetName(const std::u16string& AValue) {
  for (char16_t C : AValue)
    if (C <= 32) throw EXLSError::CreateFmt(EXLS_INVALIDNAME, Utf16ToUtf8(AValue));
  FName = AValue;
}

void TRange::ForEachCell(const std::function<void(TCell&)>& AFn) const {
  TCells* Cells = FSheet ? FSheet->Cells() : nullptr;
  if (!Cells) return;
  for (const TRangeRect& R : FRects)
    for (int Row = R.RowFrom; Row <= R.RowTo; ++Row)
      for (int Col = R.ColumnFrom; Col <= R.ColumnTo; ++Col)
        AFn(*Cells->GetCell(static_cast<uint16_t>(Row), static_cast<uint16_t>(Col)));
}

void TRange::ForEachStoredCell(const std::function<void(TCell&)>& AFn) const {
  TCells* Cells = FSheet ? FSheet->Cells() : nullptr;
  if (!Cells) return;
  std::vector<TCell*> Found;
  for (int I = 0; I < Cells->Count(); ++I) {
    TCell* C = Cells->GetItem(I);
    for (const TRangeRect& R : FRects)
      if (Holds(R, C->Row(), C->Col())) {
        Found.push_back(C);
        break;
      }
  }
  for (TCell* C : Found) AFn(*C);
}

void TRange::ForEachValueCell(const std::function<void(TCell&)>& AFn) const {
  if (!FMerged) return ForEachCell(AFn);
  if (FRects.empty() || !FSheet || !FSheet->Cells()) return;
  AFn(*FSheet->Cells()->GetCell(FRects.front().RowFrom, FRects.front().ColumnFrom));
}

TXLColorIndex TRange::NearestColorIndex(TColor AColor) const {
  const TCommonWorkbookCellData* D = FSheet ? FSheet->CommonWorkbookCellData() : nullptr;
  if (D && D->Palette) return static_cast<TXLColorIndex>(D->Palette->ColorToXLSColorIndex(AColor));
  return static_cast<TXLColorIndex>(DefaultColorTableNearestIndex(AColor));
}

void TRange::MergeCells() {
  FMerged = true;
  ForEachCell([](TCell& C) { C.SetMerged(true); });
}

void TRange::UnMergeCells() {
  FMerged = false;
  // Only a stored cell can carry the flag that matters.
  ForEachStoredCell([](TCell& C) { C.SetMerged(false); });
}

void TRange::Clear() {
  if (!FSheet || !FSheet->Cells()) return;
  FSheet->Cells()->RemoveItemsIf([this](const TCustomXLSItem& AItem) {
    const auto& C = static_cast<const TCell&>(AItem);
    for (const TRangeRect& R : FRects)
      if (Holds(R, C.Row(), C.Col())) return true;
    return false;
  });
}

#define UPD_RANGE_PASSED_SETTER(Name, Type) \
  void TRange::Set##Name(Type AValue) { ForEachCell([&](TCell& C) { C.Set##Name(AValue); }); }
#define UPD_PASSED_SIDED_SETTER(Name, Type)                         \
  void TRange::Set##Name(TCellBorderIndex ASide, Type AValue) {     \
    ForEachCell([&](TCell& C) { C.Set##Name(ASide, AValue); });     \
  }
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
        const bool Edges[] = {Col == R.ColumnFrom, Col == R.ColumnTo, Row == R.RowFrom, Row == R.RowTo};
        for (TCellBorderIndex Side : {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom}) {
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

TRange* TRanges::Add() {
  FItems.push_back(std::make_unique<TRange>(FSheet));
  return FItems.back().get();
}

TRange* TRanges::AddFromA1Ref(std::string_view ARangeA1Ref) {
  FItems.push_back(TRange::CreateFromA1Ref(FSheet, ARangeA1Ref));
  return FItems.back().get();
}

TRange* TRanges::GetRange(int AIndex) const {
  if (AIndex < 0 || AIndex >= RangesCount()) throw EListError::OutOfBounds(AIndex);
  return FItems[static_cast<size_t>(AIndex)].get();
}

TRange* TRanges::GetRangeByName(const std::u16string& AName) const {
  for (const auto& R : FItems)
    if (R->Name() == AName) return R.get();
  return nullptr;
}

void TRanges::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= RangesCount()) return;
  FItems.erase(FItems.begin() + AIndex);
}

void TRanges::AddCopies(const TRanges& ASource) {
  if (&ASource == this) return;
  for (const auto& R : ASource.FItems) Add()->Assign(*R);
}

void TRanges::DropEmptyMerged() {
  std::erase_if(FItems, [](const std::unique_ptr<TRange>& R) { return R->Merged() && R->Empty(); });
}

void TRanges::InsertRows(int AFirst, int ACount) {
  for (auto& R : FItems) R->TRangeRects::InsertRows(AFirst, ACount);
  DropEmptyMerged();
}

void TRanges::InsertColumns(int AFirst, int ACount) {
  for (auto& R : FItems) R->TRangeRects::InsertColumns(AFirst, ACount);
  DropEmptyMerged();
}

void TRanges::DeleteRows(int AFirst, int ALast) {
  for (auto& R : FItems) R->TRangeRects::DeleteRows(AFirst, ALast);
  DropEmptyMerged();
}

void TRanges::DeleteColumns(int AFirst, int ALast) {
  for (auto& R : FItems) R->TRangeRects::DeleteColumns(AFirst, ALast);
  DropEmptyMerged();
}

// ---------------------------------------------------------------------------------------------
// TPageSetup

TPageSetup::TPageSetup(TSheet* ASheet) : FSheet(ASheet), FPrintArea(std::make_unique<TRange>(ASheet)) {}

TPageSetup::~TPageSetup() = default;

void TPageSetup::PrintTitleRows(int32_t ARowFrom, int32_t ARowTo) {
  FPrintRowsOnEachPageFrom = ARowFrom;
  FPrintRowsOnEachPageTo = ARowTo;
}

void TPageSetup::PrintTitleColumns(int32_t AColumnFrom, int32_t AColumnTo) {
  FPrintColumnsOnEachPageFrom = AColumnFrom;
  FPrintColumnsOnEachPageTo = AColumnTo;
}

void TPageSetup::Assign(const TPageSetup& ASource) {
  if (&ASource == this) return;
  FPrintRowsOnEachPageFrom = ASource.FPrintRowsOnEachPageFrom;
  FPrintRowsOnEachPageTo = ASource.FPrintRowsOnEachPageTo;
  FPrintColumnsOnEachPageFrom = ASource.FPrintColumnsOnEachPageFrom;
  FPrintColumnsOnEachPageTo = ASource.FPrintColumnsOnEachPageTo;
  FHeaderMargin = ASource.FHeaderMargin;
  FFooterMargin = ASource.FFooterMargin;
  FTopMargin = ASource.FTopMargin;
  FBottomMargin = ASource.FBottomMargin;
  FLeftMargin = ASource.FLeftMargin;
  FRightMargin = ASource.FRightMargin;
  FScale = ASource.FScale;
  FStartPageNum = ASource.FStartPageNum;
  FFitPagesWidth = ASource.FFitPagesWidth;
  FFitPagesHeight = ASource.FFitPagesHeight;
  FPaperSize = ASource.FPaperSize;
  FPrintPagesOrder = ASource.FPrintPagesOrder;
  FOrientation = ASource.FOrientation;
  FZoom = ASource.FZoom;
  FBlackAndWhite = ASource.FBlackAndWhite;
  FDraft = ASource.FDraft;
  FPrintGrid = ASource.FPrintGrid;
  FPrintRowColLabels = ASource.FPrintRowColLabels;
  FCenterHorizontally = ASource.FCenterHorizontally;
  FCenterVertically = ASource.FCenterVertically;
  FRowGroupAtTop = ASource.FRowGroupAtTop;
  FColumnGroupAtLeft = ASource.FColumnGroupAtLeft;
  FHeaderText = ASource.FHeaderText;
  FHeaderTextRight = ASource.FHeaderTextRight;
  FHeaderTextLeft = ASource.FHeaderTextLeft;
  FFooterText = ASource.FFooterText;
  FFooterTextRight = ASource.FFooterTextRight;
  FFooterTextLeft = ASource.FFooterTextLeft;
  FPrintArea->Assign(*ASource.FPrintArea);
}

namespace {

// Print titles as a span; -1 marks none, and a span that is left with nothing becomes none.
template <typename F>
void ShiftTitles(int32_t& AFrom, int32_t& ATo, F AShift) {
  if (AFrom < 0 || ATo < 0) return;
  int From = AFrom, To = ATo;
  if (AShift(From, To)) {
    AFrom = From;
    ATo = To;
  } else {
    AFrom = ATo = -1;
  }
}

}  // namespace

void TPageSetup::InsertRows(int AFirst, int ACount) {
  FPrintArea->InsertRows(AFirst, ACount);
  ShiftTitles(FPrintRowsOnEachPageFrom, FPrintRowsOnEachPageTo,
              [&](int& F, int& T) { return ShiftSpanForInsert(F, T, AFirst, ACount, kXLSMaxRow); });
}

void TPageSetup::InsertColumns(int AFirst, int ACount) {
  FPrintArea->InsertColumns(AFirst, ACount);
  ShiftTitles(FPrintColumnsOnEachPageFrom, FPrintColumnsOnEachPageTo,
              [&](int& F, int& T) { return ShiftSpanForInsert(F, T, AFirst, ACount, kXLSMaxColumn); });
}

void TPageSetup::DeleteRows(int AFirst, int ALast) {
  FPrintArea->DeleteRows(AFirst, ALast);
  ShiftTitles(FPrintRowsOnEachPageFrom, FPrintRowsOnEachPageTo,
              [&](int& F, int& T) { return ShiftSpanForDelete(F, T, AFirst, ALast); });
}

void TPageSetup::DeleteColumns(int AFirst, int ALast) {
  FPrintArea->DeleteColumns(AFirst, ALast);
  ShiftTitles(FPrintColumnsOnEachPageFrom, FPrintColumnsOnEachPageTo,
              [&](int& F, int& T) { return ShiftSpanForDelete(F, T, AFirst, ALast); });
}

// ---------------------------------------------------------------------------------------------
// TSheet

TSheet::TSheet(TWorkbook* AWorkbook, TCommonWorkbookCellData* ACommonWorkbookCellData)
    : FWbk(AWorkbook),
      FCommonWorkbookCellData(ACommonWorkbookCellData),
      FCells(std::make_unique<TCells>(this, ACommonWorkbookCellData)),
      FColumns(std::make_unique<TColumns>(this, ACommonWorkbookCellData)),
      FRows(std::make_unique<TRows>(this, ACommonWorkbookCellData)),
      FRanges(std::make_unique<TRanges>(this)),
      FPageSetup(std::make_unique<TPageSetup>(this)),
      FPageBreaks(std::make_unique<TCellCoords>()),
      FImages(std::make_unique<TXLSImages>()) {}

TSheet::~TSheet() = default;

void TSheet::GroupRows(uint16_t ARowFrom, uint16_t ARowTo) {
  for (int R = ARowFrom; R <= ARowTo; ++R) FRows->GetRow(static_cast<uint16_t>(R))->IncOutlineLevel();
}

void TSheet::UnGroupRows(uint16_t ARowFrom, uint16_t ARowTo) {
  for (int R = ARowFrom; R <= ARowTo; ++R) FRows->GetRow(static_cast<uint16_t>(R))->DecOutlineLevel();
}

void TSheet::GroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo) {
  for (int C = AColumnFrom; C <= AColumnTo; ++C) FColumns->GetColumn(static_cast<uint16_t>(C))->IncOutlineLevel();
}

void TSheet::UnGroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo) {
  for (int C = AColumnFrom; C <= AColumnTo; ++C) FColumns->GetColumn(static_cast<uint16_t>(C))->DecOutlineLevel();
}

bool TSheet::FindMergedRectContainingCellCoord(uint16_t ARow, uint8_t AColumn, TRangeRect& ARect) const {
  for (int I = 0; I < FRanges->RangesCount(); ++I) {
    const TRange* R = FRanges->GetRange(I);
    if (R->Merged() && R->FindRectContainingCellCoord(ARow, AColumn, ARect)) return true;
  }
  return false;
}

bool TSheet::FindMergedRectContainingCell(const TCell& ACell, TRangeRect& ARect) const {
  if (ACell.Col() > kXLSMaxColumn) return false;
  return FindMergedRectContainingCellCoord(ACell.Row(), static_cast<uint8_t>(ACell.Col()), ARect);
}

void TSheet::ProtectWithMode(const std::string& APassword, uint16_t AProtectMode) {
  const uint16_t Verifier = PasswordVerifier(APassword);
  FProtectPassword = APassword;
  FProtectPasswordHash = Verifier;
  FProtectMode = AProtectMode;
}

bool TSheet::UnProtect(const std::string& APassword) {
  if (PasswordVerifier(APassword) != FProtectPasswordHash) return false;
  UnProtectWithoutPassword();
  return true;
}

void TSheet::UnProtectWithoutPassword() {
  FProtectPassword.clear();
  FProtectPasswordHash = 0;
  FProtectMode = 0x4400;
}

void TSheet::Freeze(uint16_t ARow, uint8_t AColumn) {
  FWindowOptions.FreezePoint.Row = ARow;
  FWindowOptions.FreezePoint.Column = AColumn;
}

bool TSheet::GetUsedRect(TRangeRect& ARect) const {
  if (FCells->Count() == 0) return false;
  int RowFrom = kXLSMaxRow, RowTo = 0, ColFrom = kXLSMaxColumn, ColTo = 0;
  for (int I = 0; I < FCells->Count(); ++I) {
    const TCell* C = FCells->GetItem(I);
    RowFrom = std::min<int>(RowFrom, C->Row());
    RowTo = std::max<int>(RowTo, C->Row());
    ColFrom = std::min<int>(ColFrom, C->Col());
    ColTo = std::max<int>(ColTo, C->Col());
  }
  TRangeRect R;
  R.RowFrom = static_cast<uint16_t>(RowFrom);
  R.RowTo = static_cast<uint16_t>(RowTo);
  R.ColumnFrom = static_cast<uint8_t>(ColFrom);
  R.ColumnTo = static_cast<uint8_t>(ColTo);
  ARect = R;
  return true;
}

void TSheet::CopyFrom(const TSheet& ASource) {
  if (&ASource == this) return;
  // Cells first: with no rows or columns yet, a new cell takes no format of its own before
  // CopyFrom gives it the source's.
  for (int I = 0; I < ASource.FCells->Count(); ++I) {
    const TCell* Src = ASource.FCells->GetItem(I);
    FCells->GetCell(Src->Row(), Src->Col())->CopyFrom(*Src);
  }
  for (int I = 0; I < ASource.FRows->Count(); ++I) {
    const TRow* Src = ASource.FRows->GetItem(I);
    FRows->GetRow(Src->Index())->AssignSettings(*Src);
  }
  for (int I = 0; I < ASource.FColumns->Count(); ++I) {
    const TColumn* Src = ASource.FColumns->GetItem(I);
    FColumns->GetColumn(Src->Index())->AssignSettings(*Src);
  }
  FRanges->AddCopies(*ASource.FRanges);
  FPageSetup->Assign(*ASource.FPageSetup);
  FPageBreaks->AddCellCoords(*ASource.FPageBreaks);
  for (int I = 0; I < ASource.FImages->Count(); ++I) {
    const TXLSImage* Src = ASource.FImages->GetItem(I);
    auto Img = std::make_unique<TXLSImage>();
    Img->SetFileName(Src->FileName());
    Img->SetLeftColumn(Src->LeftColumn());
    Img->SetTopRow(Src->TopRow());
    Img->SetRightColumn(Src->RightColumn());
    Img->SetBottomRow(Src->BottomRow());
    Img->SetStretchToWidthPx(Src->StretchToWidthPx());
    Img->SetStretchToHeightPx(Src->StretchToHeightPx());
    Img->SetLeftColumnOffsetPx(Src->LeftColumnOffsetPx());
    Img->SetTopRowOffsetPx(Src->TopRowOffsetPx());
    // A picture read from a file has no file name: without its bytes the copy would show nothing.
    if (Src->ImageData()) Img->SetImageData(*Src->ImageData());
    FImages->AddItem(std::move(Img));
  }
  FWindowOptions = ASource.FWindowOptions;
  FVisible = ASource.FVisible;
  FProtectPassword = ASource.FProtectPassword;
  FProtectPasswordHash = ASource.FProtectPasswordHash;
  FProtectMode = ASource.FProtectMode;
}

// ---------------------------------------------------------------------------------------------
// Editing operations of a sheet

namespace {

bool Inside(const TRangeRect& AInner, const TRangeRect& AOuter) {
  return AInner.RowFrom >= AOuter.RowFrom && AInner.RowTo <= AOuter.RowTo && AInner.ColumnFrom >= AOuter.ColumnFrom &&
         AInner.ColumnTo <= AOuter.ColumnTo;
}

bool Intersect(const TRangeRect& A, const TRangeRect& B) {
  return A.RowFrom <= B.RowTo && B.RowFrom <= A.RowTo && A.ColumnFrom <= B.ColumnTo && B.ColumnFrom <= A.ColumnTo;
}

// A rectangle moved by (ADRow, ADCol) and cut at the sheet's edges; false when nothing is left.
bool Offset(TRangeRect& ARect, int ADRow, int ADCol) {
  const int RowFrom = ARect.RowFrom + ADRow, RowTo = std::min(ARect.RowTo + ADRow, kXLSMaxRow);
  const int ColFrom = ARect.ColumnFrom + ADCol, ColTo = std::min(ARect.ColumnTo + ADCol, kXLSMaxColumn);
  if (RowFrom > RowTo || ColFrom > ColTo || RowFrom < 0 || ColFrom < 0) return false;
  ARect.RowFrom = static_cast<uint16_t>(RowFrom);
  ARect.RowTo = static_cast<uint16_t>(RowTo);
  ARect.ColumnFrom = static_cast<uint8_t>(ColFrom);
  ARect.ColumnTo = static_cast<uint8_t>(ColTo);
  return true;
}

}  // namespace

void TSheet::RemapSpan(bool ARows, const std::function<int(int)>& AMap) {
  TCustomXLSItems* Items = ARows ? static_cast<TCustomXLSItems*>(FRows.get()) : FColumns.get();
  FCells->ReplaceTmpItem(nullptr);
  Items->ReplaceTmpItem(nullptr);
  FCells->RemoveItemsIf([&](const TCustomXLSItem& I) {
    const auto& C = static_cast<const TCell&>(I);
    return AMap(ARows ? C.Row() : C.Col()) < 0;
  });
  Items->RemoveItemsIf([&](const TCustomXLSItem& I) { return AMap(static_cast<const TCustomRowCol&>(I).Index()) < 0; });
  for (int I = 0; I < FCells->Count(); ++I) {
    TCell* C = FCells->GetItem(I);
    if (ARows)
      C->FRow = static_cast<uint16_t>(AMap(C->FRow));
    else
      C->FCol = static_cast<uint8_t>(AMap(C->FCol));
  }
  for (int I = 0; I < Items->Count(); ++I) {
    auto* R = static_cast<TCustomRowCol*>(Items->StoredItem(I));
    R->FIndex = static_cast<uint16_t>(AMap(R->FIndex));
  }
  FCells->RekeyItems();
  Items->RekeyItems();
}

void TSheet::InsertSpan(bool ARows, int AFirst, int ACount) {
  const int Limit = ARows ? kXLSMaxRow : kXLSMaxColumn;
  if (ACount <= 0 || AFirst < 0 || AFirst > Limit) return;
  ACount = std::min(ACount, Limit + 1);
  auto Map = [&](int V) { return V < AFirst ? V : (V + ACount <= Limit ? V + ACount : -1); };

  RemapSpan(ARows, Map);

  if (ARows) {
    FRanges->InsertRows(AFirst, ACount);
    FPageSetup->InsertRows(AFirst, ACount);
    FPageBreaks->InsertRows(AFirst, ACount);
  } else {
    FRanges->InsertColumns(AFirst, ACount);
    FPageSetup->InsertColumns(AFirst, ACount);
    FPageBreaks->InsertColumns(AFirst, ACount);
  }
  // A picture stays on the sheet: pushed beyond it, it sits on the last row or column.
  auto Pic = [&](int V) { return V < AFirst ? V : std::min(V + ACount, Limit); };
  for (int I = 0; I < FImages->Count(); ++I) {
    TXLSImage* P = FImages->GetItem(I);
    if (ARows) {
      P->SetTopRow(Pic(P->TopRow()));
      if (P->BottomRow() >= 0) P->SetBottomRow(Pic(P->BottomRow()));
    } else {
      P->SetLeftColumn(Pic(P->LeftColumn()));
      if (P->RightColumn() >= 0) P->SetRightColumn(Pic(P->RightColumn()));
    }
  }
}

void TSheet::DeleteSpan(bool ARows, int AFirst, int ALast) {
  if (AFirst < 0 || ALast < AFirst) return;
  const int Count = ALast - AFirst + 1;
  auto Map = [&](int V) { return V < AFirst ? V : (V <= ALast ? -1 : V - Count); };

  RemapSpan(ARows, Map);

  if (ARows) {
    FRanges->DeleteRows(AFirst, ALast);
    FPageSetup->DeleteRows(AFirst, ALast);
    FPageBreaks->DeleteRows(AFirst, ALast);
  } else {
    FRanges->DeleteColumns(AFirst, ALast);
    FPageSetup->DeleteColumns(AFirst, ALast);
    FPageBreaks->DeleteColumns(AFirst, ALast);
  }
  // A picture on deleted rows or columns moves to the first one after them.
  auto Pic = [&](int V) { return V < AFirst ? V : (V <= ALast ? AFirst : V - Count); };
  for (int I = 0; I < FImages->Count(); ++I) {
    TXLSImage* P = FImages->GetItem(I);
    if (ARows) {
      P->SetTopRow(Pic(P->TopRow()));
      if (P->BottomRow() >= 0) P->SetBottomRow(std::max(Pic(P->BottomRow()), P->TopRow()));
    } else {
      P->SetLeftColumn(Pic(P->LeftColumn()));
      if (P->RightColumn() >= 0) P->SetRightColumn(std::max(Pic(P->RightColumn()), P->LeftColumn()));
    }
  }
}

void TSheet::CopyBlock(const TRangeRect& ASource, int ADestRow, int ADestColumn, bool AMove) {
  const TRangeRect S = ASource;
  if (S.RowFrom > S.RowTo || S.ColumnFrom > S.ColumnTo) return;
  if (ADestRow < 0 || ADestRow > kXLSMaxRow || ADestColumn < 0 || ADestColumn > kXLSMaxColumn) return;
  const int DRow = ADestRow - S.RowFrom, DCol = ADestColumn - S.ColumnFrom;
  if (DRow == 0 && DCol == 0) return;
  TRangeRect Dest = S;
  Offset(Dest, DRow, DCol);  // the target's top-left cell is on the sheet, so something is left
  auto In = [](const TRangeRect& R, const TCell& C) { return Holds(R, C.Row(), C.Col()); };

  // What goes, taken first: source and target may overlap.
  struct TSnap {
    uint16_t Row, Col;
    Variant Value;
    std::string StringData;
    int32_t XF;
  };
  std::vector<TSnap> Snap;
  for (int I = 0; I < FCells->Count(); ++I) {
    const TCell* C = FCells->GetItem(I);
    if (In(S, *C)) Snap.push_back({C->Row(), C->Col(), C->Value(), C->StringData(), C->XFTableIndex()});
  }
  FCells->ReplaceTmpItem(nullptr);
  if (AMove) FCells->RemoveItemsIf([&](const TCustomXLSItem& I) { return In(S, static_cast<const TCell&>(I)); });

  // Merged areas inside the source go with it; those the target overlaps come apart.
  std::vector<TRangeRect> Carried;
  for (int I = 0; I < FRanges->RangesCount(); ++I) {
    TRange* R = FRanges->GetRange(I);
    if (!R->Merged()) continue;
    std::vector<TRangeRect> Kept;
    for (int J = 0; J < R->RectsCount(); ++J) {
      TRangeRect X;
      R->GetRect(J, X);
      if (Inside(X, S)) {
        TRangeRect Y = X;
        if (Offset(Y, DRow, DCol)) Carried.push_back(Y);
        if (AMove) continue;
      }
      if (Intersect(X, Dest)) {
        for (int K = 0; K < FCells->Count(); ++K) {
          TCell* C = FCells->GetItem(K);
          if (In(X, *C)) C->SetMerged(false);
        }
        continue;
      }
      Kept.push_back(X);
    }
    R->ClearRects();
    for (const TRangeRect& X : Kept) R->AddRectRec(X);
  }
  for (int I = FRanges->RangesCount() - 1; I >= 0; --I)
    if (FRanges->GetRange(I)->Merged() && FRanges->GetRange(I)->Empty()) FRanges->Delete(I);

  FCells->RemoveItemsIf([&](const TCustomXLSItem& I) { return In(Dest, static_cast<const TCell&>(I)); });
  for (TSnap& P : Snap) {
    const int Row = P.Row + DRow, Col = P.Col + DCol;
    if (Row > kXLSMaxRow || Col > kXLSMaxColumn) continue;
    TCell* C = FCells->GetCell(static_cast<uint16_t>(Row), static_cast<uint16_t>(Col));
    C->FData.Value = std::move(P.Value);
    C->SetStringData(std::move(P.StringData));
    C->FXFTableIndex = P.XF;
    C->StoreSelf();
  }
  for (const TRangeRect& Y : Carried) {
    TRange* R = FRanges->Add();
    R->AddRectRec(Y);
    R->MergeCells();
  }
}

void TSheet::CopySpanSettings(bool ARows, int AFirst, int ALast, int ADest, bool AMove) {
  const int Limit = ARows ? kXLSMaxRow : kXLSMaxColumn;
  if (AFirst > ALast || AFirst < 0 || ADest < 0 || ADest > Limit || ADest == AFirst) return;
  TCustomXLSItems* Items = ARows ? static_cast<TCustomXLSItems*>(FRows.get()) : FColumns.get();
  auto Find = [&](int AIndex) -> TCustomRowCol* {
    return ARows ? static_cast<TCustomRowCol*>(FRows->FindRow(static_cast<uint16_t>(AIndex)))
                 : FColumns->FindColumn(static_cast<uint16_t>(AIndex));
  };
  auto Get = [&](int AIndex) -> TCustomRowCol* {
    return ARows ? static_cast<TCustomRowCol*>(FRows->GetRow(static_cast<uint16_t>(AIndex)))
                 : FColumns->GetColumn(static_cast<uint16_t>(AIndex));
  };
  auto Reset = [&](TCustomRowCol& R) {
    if (ARows)
      R.ResetSettings(DefaultRowHeight(), MeasuringConstants().DefaultRowHeightPx);
    else
      R.ResetSettings(DefaultColumnWidth(), MeasuringConstants().DefaultColumnWidthPx);
    R.FOutlineLevel = 0;
  };
  // Detached copies of the source settings: source and target may overlap.
  const int Count = ALast - AFirst + 1;
  std::vector<std::unique_ptr<TCustomRowCol>> Snap(static_cast<size_t>(Count));
  for (int I = 0; I < Items->Count(); ++I) {
    const auto* R = static_cast<const TCustomRowCol*>(Items->StoredItem(I));
    if (R->Index() < AFirst || R->Index() > ALast) continue;
    std::unique_ptr<TCustomRowCol> Copy;
    if (ARows)
      Copy = std::make_unique<TRow>(nullptr, R->Index(), FCommonWorkbookCellData);
    else
      Copy = std::make_unique<TColumn>(nullptr, R->Index(), FCommonWorkbookCellData);
    Copy->AssignSettings(*R);
    Snap[static_cast<size_t>(R->Index() - AFirst)] = std::move(Copy);
  }
  Items->ReplaceTmpItem(nullptr);
  if (AMove)
    for (int I = AFirst; I <= ALast; ++I)
      if (I < ADest || I >= ADest + Count)
        if (TCustomRowCol* R = Find(I)) Reset(*R);
  for (int I = 0; I < Count && ADest + I <= Limit; ++I) {
    if (Snap[static_cast<size_t>(I)])
      Get(ADest + I)->AssignSettings(*Snap[static_cast<size_t>(I)]);
    else if (TCustomRowCol* R = Find(ADest + I))
      Reset(*R);
  }
}

void TSheet::SetName(const std::u16string& AValue) {
  TXLSErrorCode Code = FWbk ? FWbk->CheckSheetName(AValue) : EXLS_NOERROR;
  if (Code != EXLS_NOERROR) throw EXLSError(Code);
  FName = AValue;
}

// ---------------------------------------------------------------------------------------------
// TSheets

TSheets::TSheets(TWorkbook* AWorkbook) : FWbk(AWorkbook) {}
TSheets::~TSheets() = default;

TSheet* TSheets::GetSheet(int Ind) const {
  if (Ind < 0 || Ind >= Count()) throw EListError::OutOfBounds(Ind, true);
  return FSheets[static_cast<size_t>(Ind)].get();
}

TSheet* TSheets::GetSheetByName(const std::u16string& ASheetName) const {
  for (const auto& S : FSheets)
    if (S->Name() == ASheetName) return S.get();
  return nullptr;
}

TXLSErrorCode TSheets::CheckSheetName(const std::u16string& ASheetName) const {
  if (ASheetName.empty() || ASheetName.size() > 255) return EXLS_BADSHEETNAMELENGTH;
  if (Trim(ASheetName).empty() || GetSheetByName(ASheetName)) return EXLS_BADSHEETNAME;
  return EXLS_NOERROR;
}

TSheet* TSheets::Add(const std::u16string& ASheetName) {
  TXLSErrorCode Code = CheckSheetName(ASheetName);
  if (Code != EXLS_NOERROR) throw EXLSError(Code);
  auto Sheet = std::make_unique<TSheet>(FWbk, FWbk ? FWbk->CommonWorkbookCellData() : nullptr);
  Sheet->AssignName(ASheetName);
  FSheets.push_back(std::move(Sheet));
  FSheets.back()->SetIndex(Count() - 1);
  return FSheets.back().get();
}

void TSheets::UpdateIndex() {
  for (int I = 0; I < Count(); ++I) FSheets[static_cast<size_t>(I)]->SetIndex(I);
}

namespace {
void CheckSheetPosition(int AInd, int ALast) {
  if (AInd < 0 || AInd > ALast) throw EListError::OutOfBounds(AInd, true);
}
}  // namespace

TSheet* TSheets::AddTo(int ADestInd, const std::u16string& ASheetName) {
  CheckSheetPosition(ADestInd, Count());
  TSheet* Sheet = Add(ASheetName);
  Move(Count() - 1, ADestInd);
  return Sheet;
}

void TSheets::Move(int ASourceInd, int ADestInd) {
  CheckSheetPosition(ASourceInd, Count() - 1);
  CheckSheetPosition(ADestInd, Count() - 1);
  std::unique_ptr<TSheet> Sheet = std::move(FSheets[static_cast<size_t>(ASourceInd)]);
  FSheets.erase(FSheets.begin() + ASourceInd);
  FSheets.insert(FSheets.begin() + ADestInd, std::move(Sheet));
  UpdateIndex();
}

void TSheets::Delete(int Ind) {
  CheckSheetPosition(Ind, Count() - 1);
  FSheets.erase(FSheets.begin() + Ind);
  UpdateIndex();
}

void TSheets::DeleteByName(const std::u16string& ASheetName) {
  if (TSheet* S = GetSheetByName(ASheetName)) Delete(S->Index());
}

void TSheets::Clear() { FSheets.clear(); }

TSheet* TSheets::Copy(int ASourceInd, int ADestInd, const std::u16string& ANewSheetName) {
  CheckSheetPosition(ASourceInd, Count() - 1);
  CheckSheetPosition(ADestInd, Count());
  TXLSErrorCode Code = CheckSheetName(ANewSheetName);
  if (Code != EXLS_NOERROR) throw EXLSError(Code);
  auto Sheet = std::make_unique<TSheet>(FWbk, FWbk ? FWbk->CommonWorkbookCellData() : nullptr);
  Sheet->AssignName(ANewSheetName);
  Sheet->CopyFrom(*FSheets[static_cast<size_t>(ASourceInd)]);
  TSheet* Result = Sheet.get();
  FSheets.insert(FSheets.begin() + ADestInd, std::move(Sheet));
  UpdateIndex();
  return Result;
}

// ---------------------------------------------------------------------------------------------
// TWorkbook

TWorkbook::TWorkbook(int ASheetCount) : FPalette(std::make_unique<TXLPalette>()) {
  MakeTables();
  FSheets = std::make_unique<TSheets>(this);
  for (int I = 1; I <= ASheetCount; ++I) FSheets->Add(u"Sheet" + IntToStr(I));
  if (ASheetCount > 0) FSheets->GetSheet(0)->SetSelected(true);
}

TWorkbook::~TWorkbook() {
  // Sheets go before the tables their items point at.
  FSheets.reset();
}

void TWorkbook::MakeTables() {
  FFormatStrings = std::make_unique<TFormatStrings>();
  FFontTable = std::make_unique<TVirtualFontTable>();
  FXFTable = std::make_unique<TVirtualXFTable>();
  FCommonWorkbookCellData.FontTable = FFontTable.get();
  FCommonWorkbookCellData.XFTable = FXFTable.get();
  FCommonWorkbookCellData.FormatStringsTable = FFormatStrings.get();
  FCommonWorkbookCellData.Palette = FPalette.get();
}

void TWorkbook::Protect(const std::string& APassword) {
  const uint16_t Verifier = PasswordVerifier(APassword);
  FProtectPassword = APassword;
  FProtectPasswordHash = Verifier;
}

bool TWorkbook::UnProtect(const std::string& APassword) {
  if (PasswordVerifier(APassword) != FProtectPasswordHash) return false;
  UnProtectWithoutPassword();
  return true;
}

void TWorkbook::UnProtectWithoutPassword() {
  FProtectPassword.clear();
  FProtectPasswordHash = 0;
}

void TWorkbook::Clear() {
  FSheets = std::make_unique<TSheets>(this);
  MakeTables();
  FLinkTable.Clear();
  FProtectPassword.clear();
  FProtectPasswordHash = 0;
}

}  // namespace upd
