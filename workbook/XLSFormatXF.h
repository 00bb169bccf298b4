#pragma once
// The workbook's table of cell formats (XF records): each names a font and a number format and
// carries alignment, fill, borders and the protection flag. Records are stored once per distinct
// content and edited through one working record.

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/VDataTable.h"
#include "workbook/XLSFormat.h"

namespace upd {

// The file's values 0 to 6.
enum TCellHAlignment : uint8_t {
  xlHAlignGeneral,
  xlHAlignLeft,
  xlHAlignCenter,
  xlHAlignRight,
  xlHAlignFill,
  xlHAlignJustify,
  xlHAlignCenterAcrossSelection,
};

// The file's values 0 to 3.
enum TCellVAlignment : uint8_t { xlVAlignTop, xlVAlignCenter, xlVAlignBottom, xlVAlignJustify };

// The file's fill pattern numbers 0 to 18, in order.
enum TXLPattern : uint8_t {
  xlPatternNone,
  xlPatternSolid,
  xlPatternGray50,
  xlPatternGray75,
  xlPatternGray25,
  xlPatternHorizontal,
  xlPatternVertical,
  xlPatternDown,
  xlPatternUp,
  xlPatternChecker,
  xlPatternSemiGray75,
  xlPatternLightHorizontal,
  xlPatternLightVertical,
  xlPatternLightDown,
  xlPatternLightUp,
  xlPatternGrid,
  xlPatternCrissCross,
  xlPatternGray16,
  xlPatternGray8,
};

// The file's border styles 0 to 13.
enum TXLBorderStyle : uint8_t {
  bsNone,
  bsThin,
  bsMedium,
  bsDashed,
  bsDotted,
  bsThick,
  bsDouble,
  bsHair,
  bsMediumDashed,
  bsDashDot,
  bsMediumDashDot,
  bsDashDotDot,
  bsMediumDashDotDot,
  bsSlantedDashDot,
};

// A side of a cell; xlBorderAll stands for the four at once.
enum TCellBorderIndex : uint8_t { xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom, xlBorderAll };

struct TXFData {
  uint16_t FontIndex = 0;    // position in the font table
  uint16_t FormatIndex = 0;  // position in TFormatStrings, not the format number
  TCellHAlignment HAlign = xlHAlignGeneral;
  TCellVAlignment VAlign = xlVAlignBottom;
  uint8_t Rotation = 0;
  bool Wrap = false;
  TXLPattern FillPattern = xlPatternNone;
  // With a solid fill BgColor is the visible colour; with any other pattern FgColor is the
  // pattern's foreground and BgColor its background.
  TXLColorIndex FgColor = kXLColorAutoForeground;
  TXLColorIndex BgColor = kXLColorAutoBackground;
  bool Merge = false;
  uint8_t Indent = 0;  // 0..15
  TXLColorIndex LeftBorderColor = kXLColorAutoBackground;
  TXLColorIndex RightBorderColor = kXLColorAutoBackground;
  TXLColorIndex TopBorderColor = kXLColorAutoBackground;
  TXLColorIndex BottomBorderColor = kXLColorAutoBackground;
  TXLBorderStyle LeftBorderStyle = bsNone;
  TXLBorderStyle RightBorderStyle = bsNone;
  TXLBorderStyle TopBorderStyle = bsNone;
  TXLBorderStyle BottomBorderStyle = bsNone;
  bool StyleXF = false;
  bool Locked = true;

  // The colour and style of one side (xlBorderAll reads as 58 and bsNone).
  TXLColorIndex BorderColor(TCellBorderIndex ASide) const;
  TXLBorderStyle BorderStyle(TCellBorderIndex ASide) const;
  // Writes one side, or all four for xlBorderAll.
  void SetBorderColor(TCellBorderIndex ASide, TXLColorIndex AColor);
  void SetBorderStyle(TCellBorderIndex ASide, TXLBorderStyle AStyle);

  bool operator==(const TXFData& AOther) const;
};

TXFData DefaultXFData();
// No number format, no wrap, no fill, not merged, no indent, locked and no borders; font,
// alignment, rotation and colours do not count. An empty cell on a plain XF is not worth a cell.
bool IsPlainXF(const TXFData& AXF);

// Packed form of an XF record, the key of the table.
std::string PackXFData(const TXFData& AXF);
TXFData UnpackXFData(std::string_view APacked);

class TVirtualXFTable {
 public:
  // The default XF is item 0 and the default position.
  TVirtualXFTable();

  // Copies item AIndex into the working record and its packed bytes into the buffer; returns the
  // working record. EListError outside the table.
  TXFData* LoadXFToBuffer(int AIndex);
  TXFData* GetXF(int Index) { return LoadXFToBuffer(Index); }
  // A copy of item Index, leaving the working record alone.
  TXFData XFAt(int Index) const { return UnpackXFData(FDataTable.GetItem(Index)); }
  // The working record becomes the default XF, the buffer empty.
  TXFData* ClearBuffer();
  TXFData* Buffer() { return &FXFData; }
  // The position of a record equal to the working record; appended when there is none.
  int SaveChangedBuffer();
  // Appends the working record; returns its position.
  int SaveChangedBufferWithDuplicates();
  // Empties the table (without the default item) and resets the working record.
  void Clear();
  int Count() const { return FDataTable.Count(); }

  // The position new items start on.
  int DefaultIndex() const { return FDefaultIndex; }
  // The first item equal to the default XF becomes the default position; the default XF is
  // appended when the table has none.
  void UpdateDefaultIndex();

 private:
  TVirtualDataTable FDataTable;
  TXFData FXFData;
  std::string FBuffer;
  std::string FDefaultBuffer;
  int FDefaultIndex = 0;
};

}  // namespace upd
