#pragma once
// Rows and columns of a sheet: their sizes, visibility, outline levels and formats (TRow,
// TColumn), and their collections (TRows, TColumns).

#include <cstdint>
#include <functional>
#include <string>

#include "workbook/XLSCells.h"
#include "workbook/XLSMeasure.h"
#include "workbook/XLSRects.h"

namespace upd {

class TRows;
class TColumns;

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

}  // namespace upd
