#pragma once
// The in-memory workbook: a TWorkbook owns its sheets and the tables all cells share; a TSheet owns
// its cells (and rows, columns, ranges, print settings and pictures); cells are kept in a hashed
// store and found by their coordinates.
//
// Lookups never fail for a valid coordinate: an absent cell comes back as the collection's one
// temporary, unstored item, which the next lookup miss in the same collection destroys. Setters
// store it. A caller must not keep a temporary item across another lookup in its collection, nor
// across an editing operation (insert, delete, copy or move of rows, columns or cell ranges),
// which destroys the temporary items of the collections it changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/HList.h"
#include "workbook/Variant.h"
#include "workbook/XLSError.h"
#include "workbook/XLSFont.h"
#include "workbook/XLSFormat.h"
#include "workbook/XLSFormatStr.h"
#include "workbook/XLSFormatXF.h"
#include "workbook/XLSImages.h"
#include "workbook/XLSMeasure.h"
#include "workbook/XLSRects.h"

namespace upd {

enum TXLSProcessingState { psNothing, psReading, psDataFromFile };

// What a cell's hyperlink points at.
enum TCellHyperlinkType : uint8_t { hltAuto, hltURL, hltFile, hltUNC, hltCurrentWorkbook };

// The 16-bit password verifier of the binary document formats, over the 8-bit characters of the
// password: the value a file's protection records hold ("password" gives 0x83AF). A password
// longer than 15 characters raises Exception "Sheet protection password must have 0-15
// characters.".
uint16_t PasswordVerifier(std::string_view APassword);

class TWorkbook;
class TSheets;
class TSheet;
class TCells;
class TCell;
class TCustomXLSItems;
class TRows;
class TColumns;

// Supplied by the formula and drawing libraries, which build on this one.
class TXLSLinkTable;
class TCellValidations;
class TCellComments;

// One per workbook: every sheet, collection and item points here to reach the shared tables
// without walking up the owner chain.
struct TCommonWorkbookCellData {
  TVirtualFontTable* FontTable = nullptr;
  TVirtualXFTable* XFTable = nullptr;
  TFormatStrings* FormatStringsTable = nullptr;
  TXLPalette* Palette = nullptr;
  TXLSProcessingState ProcessingState = psNothing;
};

// A part of the model that a library built on this one supplies (the link table, data
// validations, cell comments). The owner holds it through this base, so that it can clear and
// destroy the part without knowing its type; the supplying library attaches it.
class TModelPart {
 public:
  virtual ~TModelPart() = default;
  // Called by TWorkbook::Clear on the link table.
  virtual void Clear() {}
};

template <typename T>
class TModelPartSlot {
 public:
  T* Get() const { return FView; }
  // U derives from both T and TModelPart (usually U is T).
  template <typename U>
  void Attach(std::unique_ptr<U> APart) {
    FView = APart.get();
    FOwned = std::move(APart);
  }
  void Clear() {
    if (FOwned) FOwned->Clear();
  }

 private:
  std::unique_ptr<TModelPart> FOwned;
  T* FView = nullptr;
};

// A range of a sheet: rectangles of cells with an optional name, possibly merged. A sheet read
// from a file holds one unnamed merged range per merged area, then one named range per defined
// name of the sheet.
//
// The format and value setters are write-only: each applies the cell setter of the same name to
// every cell of every rectangle, row by row and left to right (absent cells are looked up as
// usual, so the cell's own rule decides whether it is stored). A merged range gives its value,
// formula and hyperlink to its first cell (top-left of its first rectangle) only.
class TRange : public TRangeRects {
 public:
  explicit TRange(TSheet* ASheet) : FSheet(ASheet) {}
  // The rectangles of an A1 range text (TRanges::AddFromA1Ref); EXLSError EXLS_BADROWCOL when it
  // does not parse.
  static std::unique_ptr<TRange> CreateFromA1Ref(TSheet* ASheet, std::string_view ARangeA1Ref);
  // Appends the rectangles of an A1 range text; EXLS_BADROWCOL, with nothing added, when it does
  // not parse.
  void AddFromA1Ref(std::string_view ARangeA1Ref);
  // Takes over the rectangles, name and merged flag of another range (not its sheet).
  void Assign(const TRange& ASource);

  TSheet* Sheet() const { return FSheet; }
  bool Empty() const { return FRects.empty(); }
  bool Merged() const { return FMerged; }
  const std::u16string& Name() const { return FName; }
  // EXLSError EXLS_INVALIDNAME "Invalid range name: %s." for a name holding a blank (a character
  // of code 32 or less); the empty name is the unnamed range's.
  void SetName(const std::u16string& AValue);

  // Marks the range merged and sets Merged on every cell of it (making and storing them).
  void MergeCells();
  // Clears the mark and the cells' Merged flags.
  void UnMergeCells();
  // Removes every stored cell of the range.
  void Clear();

  // The format setters of the cells but merging, and the content setters (listed in
  // workbook/XLSFormatSetters.def). A setter whose cell setter raises an error on its value, as
  // SetFormatStringIndex does, raises it before any cell changes.
#define UPD_ITEM_SETTER(Name, Type) void Set##Name(Type AValue);
#define UPD_ITEM_SIDED_SETTER(Name, Type) void Set##Name(TCellBorderIndex ASide, Type AValue);
#define UPD_KEPT_SETTER(Name, Type)
#define UPD_RANGE_CONTENT_SETTER(Name, Type) void Set##Name(Type AValue);
#include "workbook/XLSFormatSetters.def"

  // Per rectangle: the top row's cells get the top border, the bottom row's the bottom border,
  // the left column's the left border and the right column's the right border.
  void BordersOutline(TXLColorIndex AColorIndex, TXLBorderStyle AStyle);
  // One edge of each rectangle; xlBorderAll is BordersOutline.
  void BordersEdge(TXLColorIndex AColorIndex, TXLBorderStyle AStyle, TCellBorderIndex AEdge);
  // The same with the nearest palette colour.
  void BordersOutlineRGB(TColor AColor, TXLBorderStyle AStyle);
  void BordersEdgeRGB(TColor AColor, TXLBorderStyle AStyle, TCellBorderIndex AEdge);

 private:
  // Every cell of every rectangle through GetCell, row by row, left to right.
  void ForEachCell(const std::function<void(TCell&)>& AFn) const;
  // The stored cells inside the rectangles (each once), collected before AFn runs.
  void ForEachStoredCell(const std::function<void(TCell&)>& AFn) const;
  // The cell a value goes to: every cell, or only the first of a merged range.
  void ForEachValueCell(const std::function<void(TCell&)>& AFn) const;
  TXLColorIndex NearestColorIndex(TColor AColor) const;

  TSheet* FSheet;
  std::u16string FName;
  bool FMerged = false;
};

// The ranges of a sheet, in the order they were added; owned.
class TRanges {
 public:
  explicit TRanges(TSheet* ASheet) : FSheet(ASheet) {}
  ~TRanges();
  TRanges(const TRanges&) = delete;
  TRanges& operator=(const TRanges&) = delete;

  TSheet* Sheet() const { return FSheet; }
  // A new empty range, appended.
  TRange* Add();
  // A new range of the rectangles of an A1 range text: the text is split at the list separator
  // (XLSListSeparator) into areas such as "A1" or "$B$2:C3". EXLSError EXLS_BADROWCOL, with
  // nothing added, when a piece does not parse.
  TRange* AddFromA1Ref(std::string_view ARangeA1Ref);
  int RangesCount() const { return static_cast<int>(FItems.size()); }
  // EListError "List index (N) out of bounds" outside 0..RangesCount-1.
  TRange* GetRange(int AIndex) const;
  // The first range whose name equals AName exactly (case-sensitive), or nullptr.
  TRange* GetRangeByName(const std::u16string& AName) const;
  // Destroys the range; a position outside the list is ignored.
  void Delete(int AIndex);
  void Clear() { FItems.clear(); }
  // Copies of the ranges of another sheet, appended.
  void AddCopies(const TRanges& ASource);

  // Shifting for the editing operations: every range's rectangles move (TRangeRects), and a
  // merged range left without rectangles goes.
  void InsertRows(int AFirst, int ACount);
  void InsertColumns(int AFirst, int ACount);
  void DeleteRows(int AFirst, int ALast);
  void DeleteColumns(int AFirst, int ALast);

 private:
  void DropEmptyMerged();

  TSheet* FSheet;
  std::vector<std::unique_ptr<TRange>> FItems;
};

// Paper sizes in the order of the file's paper codes 0..41.
enum TXLPaperSize : uint8_t {
  xlPaperDefault,
  xlPaperLetter,
  xlPaperLetterSmall,
  xlPaperTabloid,
  xlPaperLedger,
  xlPaperLegal,
  xlPaperStatement,
  xlPaperExecutive,
  xlPaperA3,
  xlPaperA4,
  xlPaperA4Small,
  xlPaperA5,
  xlPaperB4,
  xlPaperB5,
  xlPaperFolio,
  xlPaperQuarto,
  xlPaper10x14,
  xlPaper11x17,
  xlPaperNote,
  xlPaperEnvelope9,
  xlPaperEnvelope10,
  xlPaperEnvelope11,
  xlPaperEnvelope12,
  xlPaperEnvelope14,
  xlPaperCsheet,
  xlPaperDsheet,
  xlPaperEsheet,
  xlPaperEnvelopeDL,
  xlPaperEnvelopeC3,
  xlPaperEnvelopeC4,
  xlPaperEnvelopeC5,
  xlPaperEnvelopeC6,
  xlPaperEnvelopeC65,
  xlPaperEnvelopeB4,
  xlPaperEnvelopeB5,
  xlPaperEnvelopeB6,
  xlPaperEnvelopeItaly,
  xlPaperEnvelopeMonarch,
  xlPaperEnvelopePersonal,
  xlPaperFanfoldUS,
  xlPaperFanfoldStdGerman,
  xlPaperFanfoldLegalGerman,
};

enum TXLSPrintOrder : uint8_t { xlDownOver, xlOverDown };
enum TXLSPageOrientation : uint8_t { xlLandscape, xlPortrait };

// Print settings of a sheet. Margins are in inches.
class TPageSetup {
 public:
  explicit TPageSetup(TSheet* ASheet);
  ~TPageSetup();
  TPageSetup(const TPageSetup&) = delete;
  TPageSetup& operator=(const TPageSetup&) = delete;

  TSheet* Sheet() const { return FSheet; }
  // Empty until set: the whole used part of the sheet prints.
  TRange* PrintArea() const { return FPrintArea.get(); }
  // Rows and columns repeated on every printed page; -1 = none.
  int32_t PrintRowsOnEachPageFrom() const { return FPrintRowsOnEachPageFrom; }
  int32_t PrintRowsOnEachPageTo() const { return FPrintRowsOnEachPageTo; }
  int32_t PrintColumnsOnEachPageFrom() const { return FPrintColumnsOnEachPageFrom; }
  int32_t PrintColumnsOnEachPageTo() const { return FPrintColumnsOnEachPageTo; }
  void PrintTitleRows(int32_t ARowFrom, int32_t ARowTo);
  void PrintTitleColumns(int32_t AColumnFrom, int32_t AColumnTo);

  TXLPaperSize PaperSize() const { return FPaperSize; }
  void SetPaperSize(TXLPaperSize AValue) { FPaperSize = AValue; }
  // True: printed at Scale percent; false: fitted to FitPagesWidth x FitPagesHeight pages.
  bool Zoom() const { return FZoom; }
  void SetZoom(bool AValue) { FZoom = AValue; }
  uint16_t Scale() const { return FScale; }
  void SetScale(uint16_t AValue) { FScale = AValue; }
  // 0xFFFF: numbered automatically.
  uint16_t StartPageNum() const { return FStartPageNum; }
  void SetStartPageNum(uint16_t AValue) { FStartPageNum = AValue; }
  uint16_t FitPagesWidth() const { return FFitPagesWidth; }
  void SetFitPagesWidth(uint16_t AValue) { FFitPagesWidth = AValue; }
  uint16_t FitPagesHeight() const { return FFitPagesHeight; }
  void SetFitPagesHeight(uint16_t AValue) { FFitPagesHeight = AValue; }
  TXLSPrintOrder PrintPagesOrder() const { return FPrintPagesOrder; }
  void SetPrintPagesOrder(TXLSPrintOrder AValue) { FPrintPagesOrder = AValue; }
  TXLSPageOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TXLSPageOrientation AValue) { FOrientation = AValue; }

  double HeaderMargin() const { return FHeaderMargin; }
  void SetHeaderMargin(double AValue) { FHeaderMargin = AValue; }
  double FooterMargin() const { return FFooterMargin; }
  void SetFooterMargin(double AValue) { FFooterMargin = AValue; }
  double TopMargin() const { return FTopMargin; }
  void SetTopMargin(double AValue) { FTopMargin = AValue; }
  double BottomMargin() const { return FBottomMargin; }
  void SetBottomMargin(double AValue) { FBottomMargin = AValue; }
  double LeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(double AValue) { FLeftMargin = AValue; }
  double RightMargin() const { return FRightMargin; }
  void SetRightMargin(double AValue) { FRightMargin = AValue; }

  bool BlackAndWhite() const { return FBlackAndWhite; }
  void SetBlackAndWhite(bool AValue) { FBlackAndWhite = AValue; }
  bool Draft() const { return FDraft; }
  void SetDraft(bool AValue) { FDraft = AValue; }
  bool PrintGrid() const { return FPrintGrid; }
  void SetPrintGrid(bool AValue) { FPrintGrid = AValue; }
  bool PrintRowColLabels() const { return FPrintRowColLabels; }
  void SetPrintRowColLabels(bool AValue) { FPrintRowColLabels = AValue; }
  bool CenterHorizontally() const { return FCenterHorizontally; }
  void SetCenterHorizontally(bool AValue) { FCenterHorizontally = AValue; }
  bool CenterVertically() const { return FCenterVertically; }
  void SetCenterVertically(bool AValue) { FCenterVertically = AValue; }

  const std::u16string& HeaderText() const { return FHeaderText; }
  void SetHeaderText(const std::u16string& AValue) { FHeaderText = AValue; }
  const std::u16string& HeaderTextRight() const { return FHeaderTextRight; }
  void SetHeaderTextRight(const std::u16string& AValue) { FHeaderTextRight = AValue; }
  const std::u16string& HeaderTextLeft() const { return FHeaderTextLeft; }
  void SetHeaderTextLeft(const std::u16string& AValue) { FHeaderTextLeft = AValue; }
  const std::u16string& FooterText() const { return FFooterText; }
  void SetFooterText(const std::u16string& AValue) { FFooterText = AValue; }
  const std::u16string& FooterTextRight() const { return FFooterTextRight; }
  void SetFooterTextRight(const std::u16string& AValue) { FFooterTextRight = AValue; }
  const std::u16string& FooterTextLeft() const { return FFooterTextLeft; }
  void SetFooterTextLeft(const std::u16string& AValue) { FFooterTextLeft = AValue; }

  bool RowGroupAtTop() const { return FRowGroupAtTop; }
  void SetRowGroupAtTop(bool AValue) { FRowGroupAtTop = AValue; }
  bool ColumnGroupAtLeft() const { return FColumnGroupAtLeft; }
  void SetColumnGroupAtLeft(bool AValue) { FColumnGroupAtLeft = AValue; }

  // Takes over every setting and the print area of another sheet's page setup.
  void Assign(const TPageSetup& ASource);
  // Shifting for the editing operations: the print area and the print titles move with the rows
  // (columns); titles left without a row (column) become -1.
  void InsertRows(int AFirst, int ACount);
  void InsertColumns(int AFirst, int ACount);
  void DeleteRows(int AFirst, int ALast);
  void DeleteColumns(int AFirst, int ALast);

 private:
  TSheet* FSheet;
  std::unique_ptr<TRange> FPrintArea;
  int32_t FPrintRowsOnEachPageFrom = -1;
  int32_t FPrintRowsOnEachPageTo = -1;
  int32_t FPrintColumnsOnEachPageFrom = -1;
  int32_t FPrintColumnsOnEachPageTo = -1;
  double FHeaderMargin = 0.5;
  double FFooterMargin = 0.5;
  double FTopMargin = 1.0;
  double FBottomMargin = 1.0;
  double FLeftMargin = 0.8;
  double FRightMargin = 0.8;
  uint16_t FScale = 100;
  uint16_t FStartPageNum = 0xFFFF;
  uint16_t FFitPagesWidth = 1;
  uint16_t FFitPagesHeight = 1;
  TXLPaperSize FPaperSize = xlPaperDefault;
  TXLSPrintOrder FPrintPagesOrder = xlDownOver;
  TXLSPageOrientation FOrientation = xlPortrait;
  bool FZoom = true;
  bool FBlackAndWhite = false;
  bool FDraft = false;
  bool FPrintGrid = false;
  bool FPrintRowColLabels = false;
  bool FCenterHorizontally = false;
  bool FCenterVertically = false;
  bool FRowGroupAtTop = false;
  bool FColumnGroupAtLeft = false;
  std::u16string FHeaderText;
  std::u16string FHeaderTextRight;
  std::u16string FHeaderTextLeft;
  std::u16string FFooterText;
  std::u16string FFooterTextRight;
  std::u16string FFooterTextLeft;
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

inline TCommonWorkbookCellData* TCustomXLSItem::CommonCellData() const {
  return FOwner ? FOwner->CommonWorkbookCellData() : nullptr;
}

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
  // byte), 'R' rich-text runs.
  const std::string& StringData() const;
  void SetStringData(std::string AValue);
  static constexpr std::string_view kStringDataSeparator{"\xFF\x00\xFF\x63", 4};
  static constexpr char kTagFormula = 'F';
  static constexpr char kTagHyperlink = 'H';
  static constexpr char kTagHyperlinkType = 'L';
  static constexpr char kTagRichFormat = 'R';
  // The value of a tag's entry; empty when the tag is absent or its entry unterminated.
  std::string GetTaggedValue(char ATag) const;
  // Replaces the tag's entry in place (the entries around it stay), appends one when the tag is
  // absent, and removes it for an empty value. Does not store the cell.
  void SetTaggedValue(char ATag, std::string_view AValue);

  // Formula text (8-bit); empty when the cell has none. A different text stores the cell.
  std::string Formula() const { return GetTaggedValue(kTagFormula); }
  void SetFormula(const std::string& AValue);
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

// Base of rows and columns: an item with its row or column number, its size (a row's height in
// points, a column's width in characters, each also in pixels), hidden flag and outline level. A
// format set on a row or column also reaches the stored cells in it (cells made later take it
// through InheritRowColFormat).
//
// Changed is set by every change of size, hidden flag or outline level, SizeChanged by every size
// change; only the setters set them, and only TRow::AutoFit clears SizeChanged. A stored row or
// column stays stored: clearing it puts its settings back instead.
class TCustomRowCol : public TCustomXLSItem {
 public:
  static constexpr uint8_t kMaxOutlineLevel = 7;

  TCustomRowCol(TCustomXLSItems* AOwner, uint16_t AIndex, TCommonWorkbookCellData* ACommonCellData);
  uint16_t Index() const { return FIndex; }
  uint8_t OutlineLevel() const { return FOutlineLevel; }
  bool Changed() const { return FChanged; }
  bool SizeChanged() const { return FSizeChanged; }
  bool Hidden() const { return FHidden; }
  // True hides the item, marks it changed and stores it. False shows a hidden item again (marked
  // changed); on an item that is not hidden it does nothing.
  void SetHidden(bool AValue);
  // One level up (at most 7) or down (at least 0); either marks the item changed and stores it,
  // also when the level is already at its bound.
  void IncOutlineLevel();
  void DecOutlineLevel();

  // Each setter the list marks as passed on: first the row or column itself, then every stored
  // cell in it.
#define UPD_PASSED_SETTER(Name, Type) void Set##Name(Type AValue) override;
#define UPD_PASSED_SIDED_SETTER(Name, Type) void Set##Name(TCellBorderIndex ASide, Type AValue) override;
#include "workbook/XLSFormatSetters.def"

  // Takes over size, hidden flag, outline level, changed flags and format of another row or
  // column (of the same workbook) and stores itself; the stored cells are left alone.
  void AssignSettings(const TCustomRowCol& ASource);

 protected:
  // Whether a cell lies in this row or column.
  virtual bool Holds(const TCell& ACell) const = 0;
  // Writes a new size; when the size or the pixels differ, marks both flags and stores the item.
  void ChangeSize(double ASize, int32_t ASizePx);
  // The default size, shown, the default format; flags and outline level stay.
  void ResetSettings(double ADefaultSize, int32_t ADefaultSizePx);
  void Touch() {
    FChanged = true;
    StoreSelf();
  }

  // Kept small: a sheet may store all of its 65536 rows.
  uint16_t FIndex;
  uint8_t FOutlineLevel = 0;
  bool FHidden : 1 = false;
  bool FChanged : 1 = false;
  bool FSizeChanged : 1 = false;
  int32_t FSizePx = 0;
  double FSize = 0;

 private:
  friend class TSheet;
  friend class TRows;
  friend class TColumns;
  // One pass over the sheet's stored cells.
  void ForEachCell(const std::function<void(TCell&)>& AFn);
};

class TRow : public TCustomRowCol {
 public:
  // DefaultRowHeightPx pixels high, shown, level 0, the default format, not stored.
  TRow(TRows* AOwner, uint16_t AIndex, TCommonWorkbookCellData* ACommonCellData);

  // In points.
  double Height() const { return FSize; }
  // A different height: pixels = PointsToPixels rounded (ties to even); stores the row.
  void SetHeight(double AValue);
  int32_t HeightPx() const { return FSizePx; }
  // Different pixels: height = PixelsToPoints; stores the row.
  void SetHeightPx(int32_t AValue);
  // 0 while hidden.
  double VisibleHeight() const { return FHidden ? 0 : FSize; }
  int32_t VisibleHeightPx() const { return FHidden ? 0 : FSizePx; }
  // The height follows the row's content again: clears SizeChanged.
  void AutoFit() { FSizeChanged = false; }
  // TRows::ClearRows of this row.
  void Clear();

 protected:
  bool Holds(const TCell& ACell) const override;
};

class TColumn : public TCustomRowCol {
 public:
  // DefaultColumnWidthPx pixels wide, shown, level 0, the default format, not stored.
  TColumn(TColumns* AOwner, uint16_t AIndex, TCommonWorkbookCellData* ACommonCellData);

  // In characters.
  double Width() const { return FSize; }
  // A different width: pixels = CharsToPixels rounded (ties to even); stores the column.
  void SetWidth(double AValue);
  int32_t WidthPx() const { return FSizePx; }
  // Different pixels: width = PixelsToChars; stores the column.
  void SetWidthPx(int32_t AValue);
  // 0 while hidden.
  double VisibleWidth() const { return FHidden ? 0 : FSize; }
  int32_t VisibleWidthPx() const { return FHidden ? 0 : FSizePx; }
  // TColumns::ClearColumns of this column.
  void Clear();

 protected:
  bool Holds(const TCell& ACell) const override;
};

// Base of the row and column collections; an item's key is its number, low byte first.
class TCustomRowCols : public TCustomXLSItems {
 public:
  using TCustomXLSItems::TCustomXLSItems;
  void GetItemKey(const TCustomXLSItem* AItem, std::string& AKey) const override;
  static void IndexKey(uint16_t AIndex, std::string& AKey);

 protected:
  TCustomRowCol* FindByIndex(uint16_t AIndex);
};

class TRows : public TCustomRowCols {
 public:
  using TCustomRowCols::TCustomRowCols;
  // The stored row, or the collection's temporary row for it (as TCells::GetCell does).
  TRow* GetRow(uint16_t ARow);
  // The stored row or nullptr; never creates.
  TRow* FindRow(uint16_t ARow) { return static_cast<TRow*>(FindByIndex(ARow)); }
  // Stored rows in storing order; EListError "List index (N) out of bounds" outside 0..Count-1.
  TRow* GetItem(int Ind) const { return static_cast<TRow*>(StoredItem(Ind)); }

  // Every stored row from ATopRow to ABottomRow gets the default height, is shown and gets the
  // default format (it stays stored), and every stored cell in those rows is removed. Reversed
  // bounds do nothing.
  void ClearRows(uint16_t ATopRow, uint16_t ABottomRow);

  // The editing operations. They move the rows' cells, settings, merged and named ranges, print
  // area and titles, page breaks and pictures with the rows. Notes and data validations, which
  // other libraries attach, stay where they are.
  //
  // RowCountToInsert empty rows after ARowAfter (-1: before the first row); the rows below move
  // down, and what is pushed beyond row 65536 is lost. A count of 0 or less does nothing.
  void InsertRows(int ARowAfter, int RowCountToInsert);
  // Removes the rows ATopRow..ABottomRow; the rows below move up. Reversed bounds do nothing.
  void DeleteRows(uint16_t ATopRow, uint16_t ABottomRow);
  // The rows' cells (TCells::CopyCellsRange over every column) and settings to the rows from
  // ADestTopRow on; a row without settings of its own makes its target row a default one. A move
  // leaves the source rows empty and at their defaults where the target does not cover them.
  void CopyRows(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ADestTopRow);
  void MoveRows(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ADestTopRow);
};

class TColumns : public TCustomRowCols {
 public:
  using TCustomRowCols::TCustomRowCols;
  // The stored column, or the collection's temporary column for it. No range check.
  TColumn* GetColumn(uint16_t ACol);
  // The stored column or nullptr; never creates.
  TColumn* FindColumn(uint16_t ACol) { return static_cast<TColumn*>(FindByIndex(ACol)); }
  // Stored columns in storing order; EListError "List index (N) out of bounds" outside 0..Count-1.
  TColumn* GetItem(int Ind) const { return static_cast<TColumn*>(StoredItem(Ind)); }

  // As TRows::ClearRows, for columns.
  void ClearColumns(uint16_t ALeftColumn, uint16_t ARightColumn);

  // As the row operations of TRows, for columns (the last column is 255; bounds beyond it are
  // cut to it).
  void InsertColumns(int AColumnAfter, int ColumnCountToInsert);
  void DeleteColumns(uint16_t ALeftColumn, uint16_t ARightColumn);
  void CopyColumns(uint16_t ALeftColumn, uint16_t ARightColumn, uint16_t ADestLeftColumn);
  void MoveColumns(uint16_t ALeftColumn, uint16_t ARightColumn, uint16_t ADestLeftColumn);

  // Sizes each column of the span to its widest text: the stored cells in rows ATopRow..ABottomRow
  // are measured by their shown text (ValueAsString, the widest line) in their font (MeasureText
  // at the screen's resolution) plus the cell margin. Merged cells are skipped, and so are wrapped
  // cells whose text is wider than the column. The width is capped at AMaxWidthPx; a column
  // without measured text keeps its width.
  void AutoFit(uint16_t ALeftColumn, uint16_t ARightColumn, uint16_t ATopRow, uint16_t ABottomRow,
               int32_t AMaxWidthPx);
  static constexpr int32_t kAutoFitMaxWidthPx = 10000;
  // At most 10000 pixels.
  void AutoFit(uint16_t ALeftColumn, uint16_t ARightColumn, uint16_t ATopRow, uint16_t ABottomRow) {
    AutoFit(ALeftColumn, ARightColumn, ATopRow, ABottomRow, kAutoFitMaxWidthPx);
  }
  // Every row.
  void AutoFit(uint16_t ALeftColumn, uint16_t ARightColumn) {
    AutoFit(ALeftColumn, ARightColumn, 0, kXLSMaxRow, kAutoFitMaxWidthPx);
  }
  // Every column.
  void AutoFit() { AutoFit(0, kXLSMaxColumn, 0, kXLSMaxRow, kAutoFitMaxWidthPx); }
};

// How a sheet shows in its window.
struct TSheetWindowOptions {
  bool DisplayGrids = true;
  bool DisplayRightToLeft = false;
  bool DisplayRowColHeaders = true;
  bool DisplayZero = true;
  // The top-left cell of the lower-right pane; row 0, column 0 = no frozen panes.
  TCellCoord FreezePoint;
  uint8_t ZoomPercent = 100;
  bool PageBreakPreview = false;
};

class TSheet {
 public:
  TSheet(TWorkbook* AWorkbook, TCommonWorkbookCellData* ACommonWorkbookCellData);
  ~TSheet();
  TSheet(const TSheet&) = delete;
  TSheet& operator=(const TSheet&) = delete;

  TWorkbook* Workbook() const { return FWbk; }
  TCells* Cells() const { return FCells.get(); }
  TColumns* Columns() const { return FColumns.get(); }
  TRows* Rows() const { return FRows.get(); }
  TRanges* Ranges() const { return FRanges.get(); }
  TPageSetup* PageSetup() const { return FPageSetup.get(); }
  TCellCoords* PageBreaks() const { return FPageBreaks.get(); }
  TXLSImages* Images() const { return FImages.get(); }
  TCellValidations* CellValidations() const { return FCellValidations.Get(); }
  TCellComments* CellComments() const { return FCellComments.Get(); }
  TModelPartSlot<TCellValidations>& CellValidationsSlot() { return FCellValidations; }
  TModelPartSlot<TCellComments>& CellCommentsSlot() { return FCellComments; }
  TCommonWorkbookCellData* CommonWorkbookCellData() const { return FCommonWorkbookCellData; }

  // Position in the workbook's sheet list; -1 when the sheet is not in it.
  int Index() const { return FIndex; }
  void SetIndex(int AValue) { FIndex = AValue; }

  const std::u16string& Name() const { return FName; }
  // Checks the name against the workbook's sheets first (EXLSError with the check's code). The
  // sheet's own current name counts as taken.
  void SetName(const std::u16string& AValue);

  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue) { FVisible = AValue; }
  bool Selected() const { return FSelected; }
  void SetSelected(bool AValue) { FSelected = AValue; }

  // Sheet protection as read from a file: the password verifier (0 = not protected) and the
  // protection option word.
  uint16_t ProtectPasswordHash() const { return FProtectPasswordHash; }
  void SetProtectPasswordHash(uint16_t AValue) { FProtectPasswordHash = AValue; }
  uint16_t ProtectMode() const { return FProtectMode; }
  void SetProtectMode(uint16_t AValue) { FProtectMode = AValue; }
  // The password last given to Protect (empty for a sheet read from a file).
  const std::string& ProtectPassword() const { return FProtectPassword; }
  bool IsProtected() const { return FProtectPasswordHash != 0; }
  // Keeps the password and its verifier (PasswordVerifier, whose exception leaves everything as
  // it was); Protect uses the protection option word 0x4400. The model itself restricts nothing.
  void Protect(const std::string& APassword) { ProtectWithMode(APassword, 0x4400); }
  void ProtectWithMode(const std::string& APassword, uint16_t AProtectMode);
  // With the right password: clears password and verifier, puts the option word back to 0x4400
  // and returns true; otherwise returns false and changes nothing.
  bool UnProtect(const std::string& APassword);
  void UnProtectWithoutPassword();

  TSheetWindowOptions& WindowOptions() { return FWindowOptions; }
  const TSheetWindowOptions& WindowOptions() const { return FWindowOptions; }
  void SetWindowOptions(const TSheetWindowOptions& AValue) { FWindowOptions = AValue; }
  // Freezes the panes above ARow and left of AColumn.
  void Freeze(uint16_t ARow, uint8_t AColumn);
  void UnFreeze() { Freeze(0, 0); }

  // The smallest rectangle holding every stored cell (formatted blank cells too); false, with
  // ARect untouched, when the sheet stores no cell.
  bool GetUsedRect(TRangeRect& ARect) const;

  // Takes over the content of another sheet of the same workbook: cells (value, attributes,
  // format), rows, columns, ranges, page setup, page breaks, pictures (with their bytes), window
  // options, visibility and protection. Cell notes and data validations, which other libraries
  // attach, are not copied. For a sheet that is still empty.
  void CopyFrom(const TSheet& ASource);

  // Outline groups: one level up (Group) or down (UnGroup) for every row or column of the span,
  // looked up with GetRow/GetColumn, so absent ones become stored. Reversed bounds do nothing.
  void GroupRows(uint16_t ARowFrom, uint16_t ARowTo);
  void UnGroupRows(uint16_t ARowFrom, uint16_t ARowTo);
  void GroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo);
  void UnGroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo);

  // Walks the ranges in order: in the first merged range with a rectangle holding the cell, ARect
  // gets the last such rectangle of that range and the result is true; false (ARect untouched)
  // when no merged range holds the cell.
  bool FindMergedRectContainingCellCoord(uint16_t ARow, uint8_t AColumn, TRangeRect& ARect) const;
  bool FindMergedRectContainingCell(const TCell& ACell, TRangeRect& ARect) const;

 private:
  friend class TSheets;
  friend class TRows;
  friend class TColumns;
  friend class TCells;
  // Sets the name without the check: the list has checked it.
  void AssignName(const std::u16string& AValue) { FName = AValue; }

  // The editing operations behind TRows, TColumns and TCells; ARows picks rows or columns.
  // Drops the cells and the rows (or columns) whose row (or column) AMap gives -1 and moves the
  // others to what it gives.
  void RemapSpan(bool ARows, const std::function<int(int)>& AMap);
  void InsertSpan(bool ARows, int AFirst, int ACount);
  void DeleteSpan(bool ARows, int AFirst, int ALast);
  void CopyBlock(const TRangeRect& ASource, int ADestRow, int ADestColumn, bool AMove);
  void CopySpanSettings(bool ARows, int AFirst, int ALast, int ADest, bool AMove);

  TWorkbook* FWbk;
  TCommonWorkbookCellData* FCommonWorkbookCellData;
  std::unique_ptr<TCells> FCells;
  std::unique_ptr<TColumns> FColumns;
  std::unique_ptr<TRows> FRows;
  std::unique_ptr<TRanges> FRanges;
  int FIndex = -1;
  std::u16string FName;
  std::unique_ptr<TPageSetup> FPageSetup;
  std::unique_ptr<TCellCoords> FPageBreaks;
  std::unique_ptr<TXLSImages> FImages;
  std::string FProtectPassword;
  uint16_t FProtectPasswordHash = 0;
  uint16_t FProtectMode = 0x4400;
  TSheetWindowOptions FWindowOptions;
  TModelPartSlot<TCellValidations> FCellValidations;
  TModelPartSlot<TCellComments> FCellComments;
  bool FVisible = true;
  bool FSelected = false;
};

class TSheets {
 public:
  explicit TSheets(TWorkbook* AWorkbook);
  ~TSheets();
  TSheets(const TSheets&) = delete;
  TSheets& operator=(const TSheets&) = delete;

  int Count() const { return static_cast<int>(FSheets.size()); }
  // 0-based; EListError "List index (N) out of bounds !" outside 0..Count-1.
  TSheet* GetSheet(int Ind) const;
  // First sheet whose name equals ASheetName exactly (case-sensitive), or nullptr.
  TSheet* GetSheetByName(const std::u16string& ASheetName) const;
  // Checks the name, appends a new sheet with it and gives it its position. EXLSError on a bad name.
  TSheet* Add(const std::u16string& ASheetName);
  // EXLS_NOERROR, EXLS_BADSHEETNAMELENGTH (empty or longer than 255 UTF-16 units) or
  // EXLS_BADSHEETNAME (blank, or the exact name of a sheet already in the list).
  TXLSErrorCode CheckSheetName(const std::u16string& ASheetName) const;
  // Gives every sheet its list position.
  void UpdateIndex();

  // The list edits; each leaves every sheet's Index equal to its position. A position outside the
  // list raises EListError "List index (N) out of bounds !" before anything changes.
  //
  // Add, then Move from the end to ADestInd (0..Count).
  TSheet* AddTo(int ADestInd, const std::u16string& ASheetName);
  // Takes the sheet out at ASourceInd and puts it in at ADestInd (both 0..Count-1).
  void Move(int ASourceInd, int ADestInd);
  // Destroys the sheet.
  void Delete(int Ind);
  // Does nothing when no sheet has the name.
  void DeleteByName(const std::u16string& ASheetName);
  void Clear();
  // A new sheet named ANewSheetName (checked as Add checks it) with the content of the sheet at
  // ASourceInd (TSheet::CopyFrom), put in at ADestInd (0..Count). Not selected.
  TSheet* Copy(int ASourceInd, int ADestInd, const std::u16string& ANewSheetName);
  TWorkbook* Workbook() const { return FWbk; }

 private:
  std::vector<std::unique_ptr<TSheet>> FSheets;
  TWorkbook* FWbk;
};

class TWorkbook {
 public:
  // Makes the tables, the palette and ASheetCount sheets "Sheet1", "Sheet2"...; sheet 0 is selected.
  explicit TWorkbook(int ASheetCount = 1);
  ~TWorkbook();
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  TSheets* Sheets() const { return FSheets.get(); }
  TFormatStrings* FormatStrings() const { return FFormatStrings.get(); }
  TVirtualFontTable* FontTable() const { return FFontTable.get(); }
  TVirtualXFTable* XFTable() const { return FXFTable.get(); }
  TXLPalette* Palette() const { return FPalette.get(); }
  // The link table, once the formula library has attached it (nullptr before).
  TXLSLinkTable* LinkTable() const { return FLinkTable.Get(); }
  TModelPartSlot<TXLSLinkTable>& LinkTableSlot() { return FLinkTable; }
  TCommonWorkbookCellData* CommonWorkbookCellData() { return &FCommonWorkbookCellData; }

  TSheet* SheetByName(const std::u16string& ASheetName) const { return FSheets->GetSheetByName(ASheetName); }
  TXLSErrorCode CheckSheetName(const std::u16string& ASheetName) const { return FSheets->CheckSheetName(ASheetName); }

  // Drops every sheet and makes the format strings, font and XF tables anew; clears the link
  // table and the protection. The palette and the processing state stay.
  void Clear();
  void SetProcessingState(TXLSProcessingState AState) { FCommonWorkbookCellData.ProcessingState = AState; }
  TXLSProcessingState ProcessingState() const { return FCommonWorkbookCellData.ProcessingState; }

  // Workbook protection as read from a file: the password verifier, 0 = not protected.
  uint16_t ProtectPasswordHash() const { return FProtectPasswordHash; }
  void SetProtectPasswordHash(uint16_t AValue) { FProtectPasswordHash = AValue; }
  const std::string& ProtectPassword() const { return FProtectPassword; }
  bool IsProtected() const { return FProtectPasswordHash != 0; }
  // As the sheet's protection, without an option word.
  void Protect(const std::string& APassword);
  bool UnProtect(const std::string& APassword);
  void UnProtectWithoutPassword();

 private:
  void MakeTables();

  // The tables come first so that they outlive the sheets whose items point at them.
  std::unique_ptr<TXLPalette> FPalette;
  std::unique_ptr<TFormatStrings> FFormatStrings;
  std::unique_ptr<TVirtualFontTable> FFontTable;
  std::unique_ptr<TVirtualXFTable> FXFTable;
  TCommonWorkbookCellData FCommonWorkbookCellData;
  std::string FProtectPassword;
  uint16_t FProtectPasswordHash = 0;
  TModelPartSlot<TXLSLinkTable> FLinkTable;
  std::unique_ptr<TSheets> FSheets;
};

}  // namespace upd
