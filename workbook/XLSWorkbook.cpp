#include "workbook/XLSWorkbook.h"

#include "platform/CodePage.h"
#include "workbook/NumberFormat.h"
#include "platform/SysUtils.h"

namespace upd {

// ---------------------------------------------------------------------------------------------
// TCustomXLSItem

TCustomXLSItem::TCustomXLSItem(TCustomXLSItems* AOwner, TCommonWorkbookCellData* ACommonCellData)
    : FOwner(AOwner),
      FCommonCellData(ACommonCellData),
      FXFTableIndex(ACommonCellData && ACommonCellData->XFTable ? ACommonCellData->XFTable->DefaultIndex() : 0) {}

void TCustomXLSItem::StoreSelf() {
  if (FOwner) FOwner->StoreItem(this);
}

void TCustomXLSItem::SetXFTableIndex(int32_t AValue) {
  if (AValue == FXFTableIndex) return;
  FXFTableIndex = AValue;
  StoreSelf();
}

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

TCell::TCell(TCells* AOwner, uint16_t ARow, uint16_t ACol, TCommonWorkbookCellData* ACommonCellData)
    : TCustomXLSItem(AOwner, ACommonCellData) {
  FData.Row = ARow;
  FData.Col = ACol;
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
  if (FData.Value != AValue) FData.Value = AValue;
  if (!FData.Value.IsNull()) StoreSelf();
}

std::u16string TCell::ValueAsString() const {
  int Ifmt = 0;
  std::u16string Text;
  if (FCommonCellData && FCommonCellData->XFTable && FCommonCellData->FormatStringsTable) {
    const TVirtualXFTable& XFs = *FCommonCellData->XFTable;
    const TFormatStrings& Formats = *FCommonCellData->FormatStringsTable;
    if (FXFTableIndex >= 0 && FXFTableIndex < XFs.Count()) {
      int Pos = XFs.XFAt(FXFTableIndex).FormatIndex;
      if (Pos < Formats.FormatsCount()) {
        TNumberFormat F = Formats.GetFormat(Pos);
        Ifmt = F.ifmt;
        if (FCommonCellData->ProcessingState == psDataFromFile || Ifmt >= TFormatStrings::kFirstCustomIfmt)
          Text = F.FormatString;
      }
    }
  }
  return FormatValueAsText(FData.Value, Ifmt, Text);
}

const std::string& TCell::StringData() const {
  static const std::string kNone;
  return FData.StringData ? *FData.StringData : kNone;
}

void TCell::SetStringData(std::string AValue) {
  if (AValue.empty())
    FData.StringData.reset();
  else if (FData.StringData)
    *FData.StringData = std::move(AValue);
  else
    FData.StringData = std::make_unique<std::string>(std::move(AValue));
}

void TCell::Clear() {
  if (FStored && FOwner) FOwner->RemoveItem(this);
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
  std::string Key;
  CellKey(ARow, ACol, Key);
  return static_cast<TCell*>(FindItemByKey(Key));
}

TCell* TCells::GetCell(uint16_t ARow, uint16_t ACol) {
  if (ACol > 255) throw EXLSError(EXLS_BADROWCOL);
  if (TCell* C = FindCell(ARow, ACol)) return C;
  // The old temporary goes first, so that the new cell never meets it.
  ReplaceTmpItem(nullptr);
  return static_cast<TCell*>(ReplaceTmpItem(std::make_unique<TCell>(this, ARow, ACol, FCommonWorkbookCellData)));
}

TCell* TCells::GetItem(int Ind) const { return static_cast<TCell*>(StoredItem(Ind)); }

// ---------------------------------------------------------------------------------------------
// TSheet

TSheet::TSheet(TWorkbook* AWorkbook, TCommonWorkbookCellData* ACommonWorkbookCellData)
    : FWbk(AWorkbook),
      FCommonWorkbookCellData(ACommonWorkbookCellData),
      FCells(std::make_unique<TCells>(this, ACommonWorkbookCellData)),
      FColumns(std::make_unique<TColumns>(this)),
      FRows(std::make_unique<TRows>(this)),
      FRanges(std::make_unique<TRanges>(this)),
      FPageSetup(std::make_unique<TPageSetup>(this)),
      FPageBreaks(std::make_unique<TCellCoords>()),
      FImages(std::make_unique<TXLSImages>()) {}

TSheet::~TSheet() = default;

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

void TWorkbook::Clear() {
  FSheets = std::make_unique<TSheets>(this);
  MakeTables();
  FLinkTable.Clear();
  FProtectPassword.clear();
  FProtectPasswordHash = 0;
}

}  // namespace upd
