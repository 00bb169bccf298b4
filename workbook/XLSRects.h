#pragma once
// Rectangles of cells and single cell coordinates: the building blocks of ranges, print areas,
// defined names, data validations and page breaks.

#include <cstdint>
#include <vector>

namespace upd {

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

 protected:
  std::vector<TRangeRect> FRects;
};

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

 private:
  std::vector<TCellCoord> FItems;
};

}  // namespace upd
