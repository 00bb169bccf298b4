// Items and cells: what every cell, row and column is, the hashed store of a collection, and
// the cells. The steps a read takes for each of its cells (lookup, the new cell, storing it) are
// kept in this one file, where the compiler can fold the small ones into each other.

#include "workbook/XLSCells.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "workbook/ItemPool.h"
#include "workbook/NumberFormat.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

// ---------------------------------------------------------------------------------------------
// TCustomXLSItem

void TCustomXLSItem::StoreSelf() {
  // Safe to call after each change: StoreItem ignores an item that is already stored.
  if (FOwner) FOwner->StoreItem(this);
}

void TCustomXLSItem::SetXFTableIndex(int32_t AValue) {
  // Writing the index an item already has returns before StoreSelf, so it does not turn a
  // temporary item into a stored one.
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

// The items are destroyed in the body, while FItemStrings still exists, because a cell with an
// item string erases its entry there as it goes.
TCustomXLSItems::~TCustomXLSItems() {
  // The store holds its items by plain pointer; ownership is taken back here to destroy them.
  for (int I = 0; I < FItems.Count(); ++I) std::unique_ptr<TCustomXLSItem>(static_cast<TCustomXLSItem*>(FItems.GetItem(I)));
}

const std::string* TCustomXLSItems::ItemString(const TCustomXLSItem* AItem) const {
  // The result points into the map, so it must not be used after the item's string is erased.
  auto It = FItemStrings.find(AItem);
  return It == FItemStrings.end() ? nullptr : &It->second;
}

// FHasItemString mirrors whether the map has an entry, which lets items without a string skip the
// lookup. An empty text removes the entry instead of storing it.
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
  // Only the pending temporary can be stored, since that is the item whose ownership this
  // collection can hand over.
  if (AItem != FTmpItem.get()) return;
  // Ownership passes from FTmpItem to the store as a plain pointer; the removals and the
  // destructor take it back.
  FItems.Add(FTmpItem.release());
  AItem->FStored = true;
}

int TCustomXLSItems::IndexOfItem(const TCustomXLSItem* AItem) {
  // A temporary item has no position, even when its key could be built.
  if (!AItem || !AItem->FStored) return -1;
  GetItemKey(AItem, FKeyScratch);
  return FItems.IndexByKey(FKeyScratch);
}

void TCustomXLSItems::RemoveItem(TCustomXLSItem* AItem) {
  if (!AItem || !AItem->FStored || AItem->FOwner != this) return;
  std::string Key;
  GetItemKey(AItem, Key);
  // Another item may sit under the same key; removing by key would then take out the wrong one.
  if (FItems.ItemByKey(Key) != AItem) return;
  FItems.RemoveItemByKey(Key);
  // The item is destroyed after the store has let go of it. The caller's pointer is invalid from
  // here on.
  std::unique_ptr<TCustomXLSItem> Doomed(AItem);
}

// Matching items are first taken out of the store and destroyed after that, so APred is not handed
// an item that is already gone.
int TCustomXLSItems::RemoveItemsIf(const std::function<bool(const TCustomXLSItem&)>& APred) {
  std::vector<void*> Removed =
      FItems.ExtractIf([&APred](const void* AItem) { return APred(*static_cast<const TCustomXLSItem*>(AItem)); });
  for (void* P : Removed) std::unique_ptr<TCustomXLSItem>(static_cast<TCustomXLSItem*>(P));
  return static_cast<int>(Removed.size());
}

TCustomXLSItem* TCustomXLSItems::StoredItem(int Ind) const {
  return static_cast<TCustomXLSItem*>(FItems.GetItem(Ind));
}

// ---------------------------------------------------------------------------------------------
// TCell

namespace {
// One pool serves the cells of all workbooks, so operator delete can return a block without
// knowing the cell's collection.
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

// ACol is cut to eight bits, so it must be at most 255; GetCell checks that before it makes a
// cell.
TCell::TCell(TCells* AOwner, uint16_t ARow, uint16_t ACol, TCommonWorkbookCellData* ACommonCellData)
    : TCustomXLSItem(AOwner, ACommonCellData), FCol(static_cast<uint8_t>(ACol)), FRow(ARow) {
  // While a file is read its records give every format exactly.
  if (ACommonCellData && ACommonCellData->ProcessingState != psReading) InheritRowColFormat();
}

// Gives a new cell the format of its row and column. The default XF index stands for "no format of
// its own": if just one of the two differs from it, that index is taken whole. If both differ, the
// properties are merged one by one and the row wins wherever it has a value set.
void TCell::InheritRowColFormat() {
  TSheet* Sheet = FOwner ? FOwner->Owner() : nullptr;
  TVirtualXFTable* XFs = CommonCellData() ? CommonCellData()->XFTable : nullptr;
  if (!Sheet || !XFs) return;
  const int D = XFs->DefaultIndex();
  TRow* Row = Sheet->Rows() ? Sheet->Rows()->FindRow(FRow) : nullptr;
  TColumn* Col = Sheet->Columns() ? Sheet->Columns()->FindColumn(FCol) : nullptr;
  const int R = Row ? Row->XFTableIndex() : D;
  const int C = Col ? Col->XFTableIndex() : D;
  // This covers the case where neither has a format too, as C is then the default index.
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
    // The guard puts the earlier flag back on every way out, also when a setter throws.
    TCustomXLSItems* Items;
    bool Saved;
    ~TPreventGuard() { Items->SetPreventStoreItems(Saved); }
  } Guard{FOwner, FOwner->PreventStoreItems()};
  FOwner->SetPreventStoreItems(true);
  // A row value equal to AUnset counts as not given. With a General row and a right-aligned column
  // the cell is right-aligned; if the row is centred, it is centred.
  auto Pick = [](auto ARowValue, auto AColValue, auto AUnset) { return ARowValue != AUnset ? ARowValue : AColValue; };
  for (TCellBorderIndex Side : {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom}) {
    // Colour and style are picked separately, so one side can take its style from the row and its
    // colour from the column.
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
  // Arial here, and 10 for the height below, act as the unset marks: a row with either lets the
  // column's value through.
  SetFontName(Pick(Row->FontName(), Col->FontName(), std::u16string(u"Arial")));
  SetFontColorIndex(Pick(Row->FontColorIndex(), Col->FontColorIndex(), kXLColorAutoForeground));
  SetFontHeight(Pick(Row->FontHeight(), Col->FontHeight(), uint16_t{10}));
  // A flag has no separate unset value, so being on in either place is enough; a row cannot switch
  // off what its column turns on.
  SetWrap(Row->Wrap() || Col->Wrap());
  SetFontBold(Row->FontBold() || Col->FontBold());
  SetFontItalic(Row->FontItalic() || Col->FontItalic());
  SetFontUnderline(Row->FontUnderline() || Col->FontUnderline());
  SetFontStrikeOut(Row->FontStrikeOut() || Col->FontStrikeOut());
}

void TCell::SetValue(const Variant& AValue) {
  // The kind and length checks come before the first change, so a refused value leaves the cell as
  // it was.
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
  // An equal value is not assigned again, but it still reaches StoreSelf, so writing Empty to a
  // new cell stores it.
  if (FData.Value != AValue) FData.Value = AValue;
  // Null by itself does not turn a temporary cell into a stored one.
  if (!FData.Value.IsNull()) StoreSelf();
}

std::u16string TCell::ValueAsString() const {
  // Format 0 with no text is the fallback when the tables are absent or the XF index lies outside
  // its table.
  int Ifmt = 0;
  std::u16string Text;
  if (CommonCellData() && CommonCellData()->XFTable && CommonCellData()->FormatStringsTable) {
    const TVirtualXFTable& XFs = *CommonCellData()->XFTable;
    const TFormatStrings& Formats = *CommonCellData()->FormatStringsTable;
    if (FXFTableIndex >= 0 && FXFTableIndex < XFs.Count()) {
      int Pos = XFs.XFAt(FXFTableIndex).FormatIndex;
      if (Pos < Formats.FormatsCount()) {
        TNumberFormat F = Formats.GetFormat(Pos);
        // For a built-in number the text normally stays empty, so that FormatValueAsText uses the
        // locale's form of it. Custom formats, and data in the psDataFromFile state, bring their
        // own text.
        Ifmt = F.ifmt;
        if (CommonCellData()->ProcessingState == psDataFromFile || Ifmt >= TFormatStrings::kFirstCustomIfmt)
          Text = F.FormatString;
      }
    }
  }
  return FormatValueAsText(FData.Value, Ifmt, Text);
}

const std::string& TCell::StringData() const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string kNone;
  const std::string* S = FHasItemString && FOwner ? FOwner->ItemString(this) : nullptr;
  return S ? *S : kNone;
}

void TCell::SetStringData(std::string AValue) {
  // A cell always belongs to its collection (TCells makes every cell).
  if (FOwner && (FHasItemString || !AValue.empty())) FOwner->SetItemString(this, std::move(AValue));
}

TCell::~TCell() {
  // Without this the collection would keep an entry under the address of a destroyed cell.
  if (FHasItemString && FOwner) FOwner->SetItemString(this, std::string());
}

// A stored cell is destroyed by this call, so the pointer it was made through must not be used
// afterwards. A temporary cell is left as it is.
void TCell::Clear() {
  if (FStored && FOwner) FOwner->RemoveItem(this);
}

namespace {

// The span of a tag's value in a tagged string: [AValueStart, AValueEnd); AEntryEnd is past the
// closing separator. False when the tag has no entry or its entry is unterminated (AEntryStart is
// then set when the opening was found).
bool FindTagged(const std::string& AData, char ATag, size_t& AEntryStart, size_t& AValueStart, size_t& AValueEnd) {
  // An entry is laid out as separator, tag, separator, value, separator; the first three form
  // Head, which is what the search looks for.
  const std::string_view Sep = TCell::kStringDataSeparator;
  std::string Head;
  Head.reserve(2 * Sep.size() + 1);
  Head.append(Sep);
  Head += ATag;
  Head.append(Sep);
  AEntryStart = AData.find(Head);
  if (AEntryStart == std::string::npos) return false;
  AValueStart = AEntryStart + Head.size();
  // The search starts behind Head, so its separators are not taken for the closing one. The value
  // ends at the first separator found, so it must not contain one itself.
  AValueEnd = AData.find(Sep, AValueStart);
  return AValueEnd != std::string::npos;
}

std::string Utf16LEBytes(const std::u16string& AText) {
  std::string Out;
  Out.reserve(AText.size() * 2);
  for (char16_t C : AText) {
    // The low byte goes first whatever the machine's byte order: U+20AC becomes AC 20.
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
  // An absent or unterminated entry reads as empty, the same as a value that was never set.
  if (!FindTagged(Data, ATag, Entry, From, To)) return {};
  return Data.substr(From, To - From);
}

void TCell::SetTaggedValue(char ATag, std::string_view AValue) {
  // The edit is made on a copy, because StringData may refer to the very string that SetStringData
  // replaces at the end.
  std::string Data = StringData();
  const std::string_view Sep = kStringDataSeparator;
  size_t Entry = std::string::npos, From = 0, To = 0;
  size_t EntryEnd = std::string::npos;
  if (FindTagged(Data, ATag, Entry, From, To)) {
    // The closing separator belongs to the entry and must go with it, or a stray one would stay in
    // the data.
    EntryEnd = To + Sep.size();
  } else if (Entry != std::string::npos) {
    EntryEnd = Data.size();  // an unterminated entry runs to the end
  }
  std::string NewEntry;
  // With an empty value NewEntry stays empty, so the replacement below deletes the entry and the
  // other tags keep their text.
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
  // If the last entry was removed, Data is empty and the item string itself is dropped.
  SetStringData(std::move(Data));
}

void TCell::SetFormula(const std::string& AValue) {
  // Setting the formula already held changes nothing, so an empty formula does not store a
  // temporary cell.
  if (AValue == Formula()) return;
  SetTaggedValue(kTagFormula, AValue);
  StoreSelf();
}

void TCell::SetCalculation(std::string_view AValue) {
  if (AValue == Calculation()) return;
  SetTaggedValue(kTagCalculation, AValue);
  StoreSelf();
}

std::u16string TCell::Hyperlink() const {
  const std::string Bytes = GetTaggedValue(kTagHyperlink);
  std::u16string Out;
  Out.reserve(Bytes.size() / 2);
  // Two bytes make one unit, low byte first: AC 20 gives U+20AC. The casts to uint8_t keep bytes
  // above 127 from being sign-extended over the high half. An odd last byte is ignored.
  for (size_t I = 0; I + 1 < Bytes.size(); I += 2)
    Out += static_cast<char16_t>(static_cast<uint8_t>(Bytes[I]) | (static_cast<uint8_t>(Bytes[I + 1]) << 8));
  return Out;
}

void TCell::SetHyperlink(const std::u16string& AValue) {
  const std::string Bytes = Utf16LEBytes(AValue);
  // Setting the same link again returns here and so leaves a font changed since then alone.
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
  // The link serves as the cell's text when there is none; a value already present is kept.
  if (FData.Value.IsEmpty()) SetValue(Variant::FromOleStr(AValue));
  StoreSelf();
}

TCellHyperlinkType TCell::HyperlinkType() const {
  const std::string V = GetTaggedValue(kTagHyperlinkType);
  // A missing entry, a longer one and a byte beyond the last known type are read as hltAuto.
  if (V.size() != 1 || static_cast<uint8_t>(V[0]) > hltCurrentWorkbook) return hltAuto;
  return static_cast<TCellHyperlinkType>(V[0]);
}

void TCell::SetHyperlinkType(TCellHyperlinkType AValue) {
  const char Byte = static_cast<char>(AValue);
  // The length of 1 is given explicitly so that a zero byte counts as a value; read as C text it
  // would be empty and remove the entry.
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
  // The XF index is copied as a plain number, so it keeps its meaning only if both cells use the
  // same XF table.
  FXFTableIndex = ASource.FXFTableIndex;
  // A copy from a temporary cell does not by itself store the target.
  if (ASource.FStored) StoreSelf();
}

// ---------------------------------------------------------------------------------------------
// TCells

void TCells::CellKey(uint16_t ARow, uint16_t ACol, std::string& AKey) {
  // Row and column take two bytes each, low byte first: row 258, column 3 gives 02 01 03 00. Zero
  // bytes are part of the key, so its length must be kept.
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
  // At or below the highest stored position a cell may still be absent, so the store decides.
  // Removing cells does not lower that mark here, which costs a search but hides no cell.
  std::string Key;
  CellKey(ARow, ACol, Key);
  return static_cast<TCell*>(FindItemByKey(Key));
}

void TCells::RekeyItems() {
  TCustomXLSItems::RekeyItems();
  // The mark is rebuilt from -1 because cells may have moved. If it were too low, FindCell would
  // report a stored cell beyond it as absent.
  FLastStoredOrder = -1;
  for (int I = 0; I < Count(); ++I)
    FLastStoredOrder = std::max(FLastStoredOrder, RowMajorOrder(GetItem(I)->Row(), GetItem(I)->Col()));
}

void TCells::StoreItem(TCustomXLSItem* AItem) {
  // The base method may decline the item, so the mark is raised only when this call is what
  // changed the stored flag.
  const bool Was = AItem && AItem->Stored();
  TCustomXLSItems::StoreItem(AItem);
  if (!Was && AItem && AItem->Stored()) {
    const auto* C = static_cast<const TCell*>(AItem);
    FLastStoredOrder = std::max(FLastStoredOrder, RowMajorOrder(C->Row(), C->Col()));
  }
}

// Returns the stored cell, or else a temporary one that the collection owns and stores at its
// first real change. The next request for an absent cell replaces that temporary, so a pointer to
// an unstored cell must not be kept across calls.
TCell* TCells::GetCell(uint16_t ARow, uint16_t ACol) {
  if (ACol > 255) throw EXLSError(EXLS_BADROWCOL);
  if (TCell* C = FindCell(ARow, ACol)) return C;
  // The old temporary goes first, so that the new cell never meets it.
  ReplaceTmpItem(nullptr);
  return static_cast<TCell*>(ReplaceTmpItem(std::make_unique<TCell>(this, ARow, ACol, FCommonWorkbookCellData)));
}

TCell* TCells::GetItem(int Ind) const { return static_cast<TCell*>(StoredItem(Ind)); }

void TCells::ClearCellsRange(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ALeftColumn, uint16_t ARightColumn) {
  // The bounds are inclusive, so equal ones clear a single cell, and a reversed range clears
  // nothing.
  if (ATopRow > ABottomRow || ALeftColumn > ARightColumn) return;
  RemoveItemsIf([&](const TCustomXLSItem& AItem) {
    const auto& C = static_cast<const TCell&>(AItem);
    return C.Row() >= ATopRow && C.Row() <= ABottomRow && C.Col() >= ALeftColumn && C.Col() <= ARightColumn;
  });
}

TCell* TCells::GetCellByA1Ref(std::string_view ACellA1Ref) {
  TCellCoord C;
  // Text that is not a cell reference raises the same error as a column beyond 255 does in
  // GetCell.
  if (!ParseA1CellRef(ACellA1Ref, C)) throw EXLSError(EXLS_BADROWCOL);
  return GetCell(C.Row, C.Column);
}

}  // namespace upd
