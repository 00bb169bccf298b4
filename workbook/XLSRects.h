#pragma once
// Rectangles of cells and single cell coordinates: the building blocks of ranges, print areas,
// defined names, data validations and page breaks.

#include <cstdint>
#include <string_view>
#include <vector>

namespace upd {

// The last row and column of a sheet.
constexpr int kXLSMaxRow = 65535;
constexpr int kXLSMaxColumn = 255;

// A rectangle of cells, bounds inclusive. Packed to 7 bytes: sheets with many merged areas or
// validations keep one of these per rectangle.
#pragma pack(push, 1)
struct TRangeRect {
  uint16_t RowFrom = 0;
  uint16_t RowTo = 0;
  uint8_t ColumnFrom = 0;
  uint8_t ColumnTo = 0;
  // The "$" marks of the rectangle's A1 text: bit 0 first column absolute, bit 1 first row
  // absolute, bit 2 last column absolute, bit 3 last row absolute.
  uint8_t RelativeFlags = 0;
};
#pragma pack(pop)
static_assert(sizeof(TRangeRect) == 7, "TRangeRect is a 7-byte record");

// Whether the rectangle holds the cell.
inline bool RectHoldsCell(const TRangeRect& ARect, int ARow, int AColumn) {
  return ARow >= ARect.RowFrom && ARow <= ARect.RowTo && AColumn >= ARect.ColumnFrom && AColumn <= ARect.ColumnTo;
}

// One cell: bit 0 of RelativeFlags marks the column absolute, bit 1 the row.
struct TCellCoord {
  uint16_t Row = 0;
  uint8_t Column = 0;
  uint8_t RelativeFlags = 0;
};
static_assert(sizeof(TCellCoord) == 4, "TCellCoord is a 4-byte record");

// An ordered list of rectangles.
class TRangeRects {
 public:
  TRangeRects() = default;
  virtual ~TRangeRects() = default;
  TRangeRects(const TRangeRects&) = default;
  TRangeRects& operator=(const TRangeRects&) = default;

  // Appends a rectangle with relative flags 0.
  void AddRect(uint16_t ARowFrom, uint16_t ARowTo, uint8_t AColumnFrom, uint8_t AColumnTo);
  void AddRectRec(const TRangeRect& ARect);
  // Appends copies of every rectangle of ARangeRects (which may be this list).
  void AddRangeRects(const TRangeRects& ARangeRects);
  // EListError "List index (N) out of bounds" outside 0..RectsCount-1.
  void GetRect(int Ind, TRangeRect& ARect) const;
  void SetRect(int Ind, const TRangeRect& ARect);
  // A position outside the list is ignored.
  void DeleteRect(int Ind);
  int RectsCount() const { return static_cast<int>(FRects.size()); }
  void ClearRects() { FRects.clear(); }
  // The last rectangle that contains the cell; false (ARect untouched) when none does.
  bool FindRectContainingCellCoord(uint16_t ARow, uint8_t AColumn, TRangeRect& ARect) const;

  // Shifting for the editing operations of a sheet. Room for ACount new rows (columns) at AFirst:
  // rectangles from AFirst on move down (right), those reaching over it from above (the left)
  // grow; what is pushed beyond the sheet's last row (column) is cut off, and a rectangle pushed
  // out whole is dropped.
  void InsertRows(int AFirst, int ACount);
  void InsertColumns(int AFirst, int ACount);
  // Rows (columns) AFirst..ALast removed: rectangles after them move up (left), those that
  // overlap them shrink, and those inside them are dropped.
  void DeleteRows(int AFirst, int ALast);
  void DeleteColumns(int AFirst, int ALast);

 protected:
  std::vector<TRangeRect> FRects;
};

// The span rules of the shifting routines, for rows or columns AFrom..ATo. After ACount new
// ones at AFirst (ALimit is the sheet's last row or column): false when the span is pushed off
// the sheet whole. After AFirst..ALast are removed: false when the span lay inside them.
bool ShiftSpanForInsert(int& AFrom, int& ATo, int AFirst, int ACount, int ALimit);
bool ShiftSpanForDelete(int& AFrom, int& ATo, int AFirst, int ALast);

// A1 references. The text is taken case-insensitively; an optional "$" may stand before the
// column letters and before the row digits (it sets the absolute flags); the letters run from A
// to IV and the row from 1 to 65536. False, with the result untouched, for anything else.
bool ParseA1CellRef(std::string_view AText, TCellCoord& ACoord);
// One reference, or two joined by ":"; a single reference gives a one-cell rectangle whose last
// corner carries the same "$" marks. The bounds come out ordered (B3:A1 is A1:B3).
bool ParseA1AreaRef(std::string_view AText, TRangeRect& ARect);
// A range text: areas separated by ASeparator, in text order. False, with ARects untouched, when
// any piece does not parse (an empty piece included).
bool ParseA1RangeRef(std::string_view AText, char ASeparator, std::vector<TRangeRect>& ARects);

// An ordered list of cell coordinates (a sheet's page breaks).
class TCellCoords {
 public:
  // Appends a coordinate with relative flags 0.
  void Add(uint16_t ARow, uint8_t AColumn);
  // A position outside the list is ignored.
  void Remove(int Ind);
  // EListError "List index (N) out of bounds" outside 0..ItemsCount-1.
  TCellCoord& GetItem(int Ind);
  const TCellCoord& GetItem(int Ind) const;
  int ItemsCount() const { return static_cast<int>(FItems.size()); }
  // Appends copies of every coordinate of ACellCoords (which may be this list).
  void AddCellCoords(const TCellCoords& ACellCoords);
  void Clear() { FItems.clear(); }

  // Shifting for the editing operations of a sheet, by the coordinate's row (column): one at or
  // after AFirst moves by ACount and is dropped when pushed beyond the sheet; one in deleted rows
  // (columns) moves to the first of them, one after them moves back by their count.
  void InsertRows(int AFirst, int ACount);
  void InsertColumns(int AFirst, int ACount);
  void DeleteRows(int AFirst, int ALast);
  void DeleteColumns(int AFirst, int ALast);

 private:
  std::vector<TCellCoord> FItems;
};

}  // namespace upd
