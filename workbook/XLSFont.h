#pragma once
// The workbook's font table: font records stored once per distinct content, edited through one
// working record.

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/VDataTable.h"
#include "workbook/XLSFormat.h"

namespace upd {

// The file's underline byte as stored: 0 none, 1 single, 2 double, 0x21 single accounting,
// 0x22 double accounting.
using TXLFontUnderlineStyle = uint8_t;
constexpr TXLFontUnderlineStyle xlFontUnderlineNone = 0x00;
constexpr TXLFontUnderlineStyle xlFontUnderlineSingle = 0x01;
constexpr TXLFontUnderlineStyle xlFontUnderlineDouble = 0x02;
constexpr TXLFontUnderlineStyle xlFontUnderlineSingleAccounting = 0x21;
constexpr TXLFontUnderlineStyle xlFontUnderlineDoubleAccounting = 0x22;

enum TXLFontSSStyle : uint8_t { xlFontSSNone, xlFontSSSuper, xlFontSSSub };

constexpr int kFontNameSize = 100;

struct TFontData {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  TXLFontUnderlineStyle UnderlineStyle = 0;
  TXLFontSSStyle SSStyle = xlFontSSNone;
  TXLColorIndex ColorIndex = kXLColorAutoForeground;
  uint16_t Height = 10;  // points
  // Face name: at most 99 units, then zeros.
  char16_t Name[kFontNameSize] = {u'A', u'r', u'i', u'a', u'l'};

  std::u16string GetName() const;
  // Keeps the first 99 units.
  void SetName(std::u16string_view AName);
  bool operator==(const TFontData& AOther) const;
};

// Arial 10, automatic colour, no styles.
TFontData DefaultFontData();

// Packed form of a font record, the key of the table.
std::string PackFontData(const TFontData& AFont);
TFontData UnpackFontData(std::string_view APacked);

class TVirtualFontTable {
 public:
  // The default font is item 0.
  TVirtualFontTable();

  // Copies item AIndex into the working record and its packed bytes into the buffer; returns the
  // working record. EListError outside the table.
  TFontData* LoadFontToBuffer(int AIndex);
  TFontData* GetFont(int Index) { return LoadFontToBuffer(Index); }
  // A copy of item Index, leaving the working record alone.
  TFontData FontAt(int Index) const { return UnpackFontData(FDataTable.GetItem(Index)); }
  // The working record becomes the default font, the buffer empty.
  TFontData* ClearBuffer();
  TFontData* Buffer() { return &FFontData; }
  // The position of a record equal to the working record; appended when there is none.
  int SaveChangedBuffer();
  // Appends the working record; returns its position.
  int SaveChangedBufferWithDuplicates();
  // Empties the table (without the default item) and resets the working record.
  void Clear();
  int Count() const { return FDataTable.Count(); }

 private:
  TVirtualDataTable FDataTable;
  TFontData FFontData;
  std::string FBuffer;
};

struct TTextSize {
  int Width = 0;
  int Height = 0;
};

// The size in screen pixels of a text in a font. An approximation from the font's pixel height
// (average advance about 0.55 of the height, wider for bold and for wide characters): no screen
// font is at hand, and only column auto-fit uses it. An empty text is 0 by 0.
TTextSize MeasureText(const TFontData& AFont, std::u16string_view AText, int AScreenDpi = 96);

}  // namespace upd
