#pragma once
// Ranges of a sheet: rectangles of cells with an optional name, possibly merged (TRange), and
// the sheet's list of them (TRanges).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/XLSCells.h"
#include "workbook/XLSRects.h"

namespace upd {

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

}  // namespace upd
