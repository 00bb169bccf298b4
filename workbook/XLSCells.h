#pragma once
// Items and cells: the base of cells, rows and columns (TCustomXLSItem), the base of their
// collections with its hashed store (TCustomXLSItems), and the cells of a sheet (TCell, TCells).
//
// Lookups never fail for a valid coordinate: an absent cell comes back as the collection's one
// temporary, unstored item, which the next lookup miss in the same collection destroys. Setters
// store it (see workbook/XLSWorkbook.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "workbook/HList.h"
#include "workbook/Variant.h"
#include "workbook/XLSFont.h"
#include "workbook/XLSFormat.h"
#include "workbook/XLSFormatStr.h"
#include "workbook/XLSFormatXF.h"

namespace upd {

enum TXLSProcessingState { psNothing, psReading, psDataFromFile };

class TSheet;
class TCells;
class TCustomXLSItems;

// One per workbook: every sheet, collection and item points here to reach the shared tables
// without walking up the owner chain.
struct TCommonWorkbookCellData {
  TVirtualFontTable* FontTable = nullptr;
  TVirtualXFTable* XFTable = nullptr;
  TFormatStrings* FormatStringsTable = nullptr;
  TXLPalette* Palette = nullptr;
  TXLSProcessingState ProcessingState = psNothing;
};

// Base of cells, rows and columns. An item holds only the position of its cell format in the XF
// table; every format property is a view on that XF record and on the font it names. A change
// moves the item to the position of a record with the new content (shared records are never
// edited) and, by the rules of each property, stores a temporary item.
class TCustomXLSItem {
 public:
  TCustomXLSItem(TCustomXLSItems* AOwner, TCommonWorkbookCellData* ACommonCellData);
  virtual ~TCustomXLSItem() = default;
  TCustomXLSItem(const TCustomXLSItem&) = delete;
  TCustomXLSItem& operator=(const TCustomXLSItem&) = delete;

  // True once the item has been put into its collection's store.
  bool Stored() const { return FStored; }
  TCustomXLSItems* Owner() const { return FOwner; }

  // Position of the item's cell format in the XF table. Written directly, without a table round
  // trip; a change stores the item.
  int32_t XFTableIndex() const { return FXFTableIndex; }
  void SetXFTableIndex(int32_t AValue);
  int32_t FormatIndex() const { return FXFTableIndex; }
  void SetFormatIndex(int32_t AValue) { SetXFTableIndex(AValue); }

  // Format properties. Colour index 57 is the automatic foreground and 58 the automatic
  // background; the RGB forms map through the workbook's palette. An XF position the table does
  // not have reads as the default format.
  TXLColorIndex FillPatternBGColorIndex() const { return CurrentXF().BgColor; }
  TXLColorIndex FillPatternFGColorIndex() const { return CurrentXF().FgColor; }
  TColor FillPatternBGColorRGB() const { return IndexToColor(FillPatternBGColorIndex()); }
  TColor FillPatternFGColorRGB() const { return IndexToColor(FillPatternFGColorIndex()); }
  TXLPattern FillPattern() const { return CurrentXF().FillPattern; }
  TCellHAlignment HAlign() const { return CurrentXF().HAlign; }
  TCellVAlignment VAlign() const { return CurrentXF().VAlign; }
  bool Merged() const { return CurrentXF().Merge; }
  bool Wrap() const { return CurrentXF().Wrap; }
  bool Locked() const { return CurrentXF().Locked; }
  uint8_t Rotation() const { return CurrentXF().Rotation; }
  uint8_t Indent() const { return CurrentXF().Indent; }
  // xlBorderAll reads as 58 and bsNone.
  TXLColorIndex BorderColorIndex(TCellBorderIndex ASide) const { return CurrentXF().BorderColor(ASide); }
  TColor BorderColorRGB(TCellBorderIndex ASide) const { return IndexToColor(BorderColorIndex(ASide)); }
  TXLBorderStyle BorderStyle(TCellBorderIndex ASide) const { return CurrentXF().BorderStyle(ASide); }
  // Position in the workbook's TFormatStrings.
  int32_t FormatStringIndex() const { return CurrentXF().FormatIndex; }
  int32_t FontTableIndex() const { return CurrentXF().FontIndex; }
  bool FontBold() const { return CurrentFont().Bold; }
  bool FontItalic() const { return CurrentFont().Italic; }
  bool FontUnderline() const { return CurrentFont().Underline; }
  bool FontStrikeOut() const { return CurrentFont().StrikeOut; }
  TXLFontUnderlineStyle FontUnderlineStyle() const { return CurrentFont().UnderlineStyle; }
  TXLFontSSStyle FontSSStyle() const { return CurrentFont().SSStyle; }
  std::u16string FontName() const { return CurrentFont().GetName(); }
  TXLColorIndex FontColorIndex() const { return CurrentFont().ColorIndex; }
  TColor FontColorRGB() const { return IndexToColor(FontColorIndex()); }
  uint16_t FontHeight() const { return CurrentFont().Height; }

  // Setters (workbook/XLSFormatSetters.def lists them with their rules). A value equal to the
  // current one changes nothing and stores nothing. Otherwise the item moves to the record with
  // the new content and is stored by the setter's rule. A colour given as RGB becomes the nearest
  // palette colour's index, through the index setter.
#define UPD_ITEM_SETTER(Name, Type) virtual void Set##Name(Type AValue);
#define UPD_ITEM_SIDED_SETTER(Name, Type) virtual void Set##Name(TCellBorderIndex ASide, Type AValue);
#include "workbook/XLSFormatSetters.def"

 protected:
  // Puts the item into its collection's store (unless the collection prevents it).
  void StoreSelf();
  // Copies of the item's XF record and of the font it names (defaults when the tables lack them).
  TXFData CurrentXF() const;
  TFontData CurrentFont() const;
  TColor IndexToColor(int AColorIndex) const;
  int ColorToIndex(TColor AColor) const;
  // Loads the item's XF into the table's working record and lets AEdit compare and write it.
  // When AEdit reports a change, the record is saved (found or added by content) and the item
  // moves to its position. Returns whether anything changed.
  bool EditXF(const std::function<bool(TXFData&)>& AEdit);
  // The same for the font the XF names; the new font position then goes into the XF, and the
  // item is stored.
  bool EditFont(const std::function<bool(TFontData&)>& AEdit);

  // The workbook's shared tables, through the owner (nullptr for an item without one): a
  // workbook holds items by the hundred thousand, and a pointer of their own would cost each.
  TCommonWorkbookCellData* CommonCellData() const;

  TCustomXLSItems* FOwner;
  int32_t FXFTableIndex;
  // After the index, where they fill what would be padding; a cell's column and row follow in
  // the rest of it.
  bool FStored : 1 = false;
  // The owner keeps text for this item (TCustomXLSItems::ItemString).
  bool FHasItemString : 1 = false;

  friend class TCustomXLSItems;
};

// Base of the cell, row and column collections: a hashed store of the stored items (owned) and
// the one temporary item of the last lookup miss (owned).
class TCustomXLSItems {
 public:
  static constexpr uint32_t kItemsHashTableSize = 131071;

  TCustomXLSItems(TSheet* AOwner, TCommonWorkbookCellData* ACommonWorkbookCellData);
  virtual ~TCustomXLSItems();
  TCustomXLSItems(const TCustomXLSItems&) = delete;
  TCustomXLSItems& operator=(const TCustomXLSItems&) = delete;

  // Stores the item: adds it to the store when it is not stored yet, and when it is the temporary
  // item the store takes it over. Does nothing while PreventStoreItems is set. An item that is
  // neither stored nor this collection's temporary item is not this collection's to own and is
  // left alone.
  virtual void StoreItem(TCustomXLSItem* AItem);
  // The key of an item in the store.
  virtual void GetItemKey(const TCustomXLSItem* AItem, std::string& AKey) const = 0;
  // Position of a stored item, or -1.
  virtual int IndexOfItem(const TCustomXLSItem* AItem);

  // Removes a stored item from the store and destroys it; an unstored item is left unchanged.
  void RemoveItem(TCustomXLSItem* AItem);
  // Removes and destroys every stored item APred picks, with one renumbering however many go
  // (RemoveItem renumbers once per item). The temporary item is left alone. Returns how many went.
  int RemoveItemsIf(const std::function<bool(const TCustomXLSItem&)>& APred);

  int Count() const { return FItems.Count(); }
  TSheet* Owner() const { return FOwner; }
  TCommonWorkbookCellData* CommonWorkbookCellData() const { return FCommonWorkbookCellData; }
  bool PreventStoreItems() const { return FPreventStoreItems; }
  void SetPreventStoreItems(bool AValue) { FPreventStoreItems = AValue; }
  // The temporary item of the last lookup miss, or nullptr.
  TCustomXLSItem* TmpItem() const { return FTmpItem.get(); }

 protected:
  // The stored item at a position; EListError "List index (N) out of bounds" outside the store.
  TCustomXLSItem* StoredItem(int Ind) const;
  TCustomXLSItem* FindItemByKey(std::string_view AKey);
  // Destroys the current temporary item and makes AItem the new one.
  TCustomXLSItem* ReplaceTmpItem(std::unique_ptr<TCustomXLSItem> AItem);
  // Files every stored item again after the editing operations changed their coordinates.
  virtual void RekeyItems() { FItems.Rehash(); }
  friend class TSheet;
  friend class TCell;

  // Text an item rarely has (a cell's tagged attributes), kept here rather than in every item:
  // the item's FHasItemString says whether there is some. ItemString gives nullptr for none;
  // an empty text drops the entry.
  const std::string* ItemString(const TCustomXLSItem* AItem) const;
  void SetItemString(TCustomXLSItem* AItem, std::string AValue);

  TSheet* FOwner;
  // Declared before the items' owners below: destroyed after them, since an item drops its
  // entry when it goes.
  std::unordered_map<const TCustomXLSItem*, std::string> FItemStrings;
  std::unique_ptr<TCustomXLSItem> FTmpItem;
  // Holds the stored items; the collection destroys them with itself.
  THashedList FItems;
  bool FPreventStoreItems = false;
  TCommonWorkbookCellData* FCommonWorkbookCellData;

 private:
  // Reused for key building on lookups.
  std::string FKeyScratch;
};

// The small steps of every lookup and every new item, here so that the lookups of cells, rows and
// columns each fold them in.
inline TCustomXLSItem::TCustomXLSItem(TCustomXLSItems* AOwner, TCommonWorkbookCellData* ACommonCellData)
    : FOwner(AOwner),
      FXFTableIndex(ACommonCellData && ACommonCellData->XFTable ? ACommonCellData->XFTable->DefaultIndex() : 0) {}

inline TCustomXLSItem* TCustomXLSItems::FindItemByKey(std::string_view AKey) {
  return static_cast<TCustomXLSItem*>(FItems.ItemByKey(AKey));
}

inline TCustomXLSItem* TCustomXLSItems::ReplaceTmpItem(std::unique_ptr<TCustomXLSItem> AItem) {
  FTmpItem = std::move(AItem);
  return FTmpItem.get();
}

inline TCommonWorkbookCellData* TCustomXLSItem::CommonCellData() const {
  return FOwner ? FOwner->CommonWorkbookCellData() : nullptr;
}

// What a cell's hyperlink points at.
enum TCellHyperlinkType : uint8_t { hltAuto, hltURL, hltFile, hltUNC, hltCurrentWorkbook };

struct TCellData {
  Variant Value;
};

class TCell : public TCustomXLSItem {
 public:
  // Position of the built-in short-date format (number 14) in a format table.
  static constexpr int32_t kShortDateFormatIndex = 13;

  // Value Empty, no attributes, not stored, on the XF table's default format; outside reading it
  // then takes its format from its row and column (InheritRowColFormat).
  TCell(TCells* AOwner, uint16_t ARow, uint16_t ACol, TCommonWorkbookCellData* ACommonCellData);
  ~TCell() override;

  uint16_t Row() const { return FRow; }
  uint16_t Col() const { return FCol; }
  const Variant& Value() const { return FData.Value; }
  // Raises EXLSError EXLS_BADCELLVALUE for a refused kind or text longer than 65535 UTF-16 units.
  // A date set on a cell showing the General format gives it the short-date format (position 13,
  // format number 14). Stores the cell unless the value is Null.
  void SetValue(const Variant& AValue);

  // Takes the format of a new cell from its stored row and column: the one that differs from the
  // default format, or, when both do, each property from the row unless the row leaves it unset.
  // Does not store the cell.
  void InheritRowColFormat();

  // The value as the cell's number format shows it (the format's text is used for formats read
  // from a file and for custom formats; built-in formats follow the user's locale).
  std::u16string ValueAsString() const;

  // The tagged attribute string (empty when there is none). Setting it does not store the cell.
  //
  // It holds the rarely used text attributes, each as an entry SEP, tag, SEP, value bytes, SEP
  // (SEP being the 4 bytes FF 00 FF 63); a tag occurs at most once and a missing tag reads as
  // empty. Tags: 'F' formula text (8-bit), 'H' hyperlink (UTF-16LE bytes), 'L' hyperlink type (one
  // byte), 'R' rich-text runs, 'C' what a formula's value is calculated from when the file holds
  // no value for it that can be trusted.
  const std::string& StringData() const;
  void SetStringData(std::string AValue);
  static constexpr std::string_view kStringDataSeparator{"\xFF\x00\xFF\x63", 4};
  static constexpr char kTagFormula = 'F';
  static constexpr char kTagHyperlink = 'H';
  static constexpr char kTagHyperlinkType = 'L';
  static constexpr char kTagRichFormat = 'R';
  static constexpr char kTagCalculation = 'C';
  // The value of a tag's entry; empty when the tag is absent or its entry unterminated.
  std::string GetTaggedValue(char ATag) const;
  // Replaces the tag's entry in place (the entries around it stay), appends one when the tag is
  // absent, and removes it for an empty value. Does not store the cell.
  void SetTaggedValue(char ATag, std::string_view AValue);

  // Formula text (8-bit); empty when the cell has none. A different text stores the cell.
  std::string Formula() const { return GetTaggedValue(kTagFormula); }
  void SetFormula(const std::string& AValue);
  // The formula to calculate (formulas/FormulaEval.h reads and writes it); empty when the cell's
  // value stands as read. A different text stores the cell.
  std::string Calculation() const { return GetTaggedValue(kTagCalculation); }
  void SetCalculation(std::string_view AValue);
  std::u16string Hyperlink() const;
  // A different address stores the cell and makes its font blue (colour 5) and underlined; a cell
  // whose value is Empty shows the address as its value. The empty address removes the hyperlink
  // and its type and leaves value and font alone.
  void SetHyperlink(const std::u16string& AValue);
  // hltAuto when unset.
  TCellHyperlinkType HyperlinkType() const;
  // Does not store the cell by itself.
  void SetHyperlinkType(TCellHyperlinkType AValue);
  // Rich-text runs (8-bit run description); a different text stores the cell.
  std::string RichFormat() const { return GetTaggedValue(kTagRichFormat); }
  void SetRichFormat(const std::string& AValue);

  // Takes over value, attributes and format of another cell of the same workbook (not its
  // coordinates); stores itself when the source is stored.
  void CopyFrom(const TCell& ASource);

  // Removes the cell from its collection and destroys it when it is stored; an unstored cell is
  // left unchanged. The object must not be used after a call on a stored cell.
  void Clear();

  // Cells come from a pool of equal blocks (workbook/ItemPool.h): a workbook holds them by the
  // hundred thousand.
  static void* operator new(std::size_t ASize);
  static void operator delete(void* ABlock) noexcept;

  // Heap bytes the cells of all workbooks hold at the moment (for memory measurements).
  static size_t PoolBytes();

 private:
  friend class TSheet;
  // A cell's column is at most 255: with the row it fits into the padding at the end of the
  // item's own fields. The tagged attributes (formula, hyperlink, rich text), absent from most
  // cells, are kept by the collection (ItemString); so a cell takes 40 bytes.
  uint8_t FCol;
  uint16_t FRow;
  TCellData FData;
};

class TCells : public TCustomXLSItems {
 public:
  using TCustomXLSItems::TCustomXLSItems;

  // The stored cell at (ARow, ACol), or the collection's temporary cell for it. Raises EXLSError
  // EXLS_BADROWCOL for ACol > 255.
  TCell* GetCell(uint16_t ARow, uint16_t ACol);
  // The stored cell or nullptr; never creates.
  TCell* FindCell(uint16_t ARow, uint16_t ACol);
  // GetCell of an A1 reference such as "D5" or "$d$5" (ParseA1CellRef); EXLSError EXLS_BADROWCOL
  // for a text that is no reference or lies beyond column IV or row 65536.
  TCell* GetCellByA1Ref(std::string_view ACellA1Ref);
  // Removes every stored cell inside the rectangle (bounds inclusive); reversed bounds remove
  // nothing.
  void ClearCellsRange(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ALeftColumn, uint16_t ARightColumn);
  // Copy and cut-and-paste of a rectangle of cells to the rectangle of the same size whose
  // top-left cell is (ADestTopRow, ADestLeftColumn), as a spreadsheet's paste does: the stored
  // cells of the target are replaced (overlapping source and target included), and what would
  // fall beyond the sheet's last row or column is cut off. A move leaves the source empty. Merged
  // areas wholly inside the source go (or, copied, also go) with the cells; merged areas the
  // target overlaps are unmerged. Reversed bounds or a column beyond 255 do nothing.
  void CopyCellsRange(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ALeftColumn, uint16_t ARightColumn,
                      uint16_t ADestTopRow, uint16_t ADestLeftColumn);
  void MoveCellsRange(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ALeftColumn, uint16_t ARightColumn,
                      uint16_t ADestTopRow, uint16_t ADestLeftColumn);
  // Stored cells in storing order; EListError "List index (N) out of bounds" outside 0..Count-1.
  TCell* GetItem(int Ind) const;

  void GetItemKey(const TCustomXLSItem* AItem, std::string& AKey) const override;
  // Row low, row high, column low, column high.
  static void CellKey(uint16_t ARow, uint16_t ACol, std::string& AKey);

  // Also notes the farthest coordinate stored, row by row: lookups beyond it miss at once.
  void StoreItem(TCustomXLSItem* AItem) override;

 protected:
  // Also notes the farthest of the cells' new coordinates.
  void RekeyItems() override;
  friend class TSheet;

 private:
  static int64_t RowMajorOrder(uint16_t ARow, uint16_t ACol) { return static_cast<int64_t>(ARow) << 16 | ACol; }
  // At least the largest RowMajorOrder of the stored cells, -1 before the first. Stored cells
  // move only in the sheet's editing operations, which refile them through RekeyItems.
  int64_t FLastStoredOrder = -1;
};

}  // namespace upd
