#pragma once
// Colours of the workbook and the process-wide settings the model shares with the reader: the
// default colour table (a PALETTE record of a read file overwrites it), the workbook's palette,
// and the code page and list separator of 8-bit texts and range texts.
//
// Colour values are Windows colour values, 0x00BBGGRR. A colour index (TXLColorIndex) is 1..58:
// index i from 1 to 56 is the file's colour index i + 7; 57 is the automatic foreground (the
// file's 64) and 58 the automatic background (the file's 65).

#include <cstdint>
#include <vector>

namespace upd {

using TXLColorIndex = uint8_t;
using TColor = uint32_t;

constexpr TXLColorIndex kXLColorAutoForeground = 57;
constexpr TXLColorIndex kXLColorAutoBackground = 58;
constexpr int kDefaultColorTableSize = 58;

// The file's colour index to the model's: c - 7 for 8..65, else 1.
TXLColorIndex FileColorIndexToXLColorIndex(int AFileIndex);
// The model's colour index to the file's: i + 7.
int XLColorIndexToFileColorIndex(TXLColorIndex AIndex);

// Entry AIndex (1..58) of the process-wide default colour table; 0 (black) outside 1..58.
TColor DefaultColorTableEntry(int AIndex);
// Overwrites entry AIndex (1..58); other positions are ignored.
void SetDefaultColorTableEntry(int AIndex, TColor AColor);
// Puts the table back to the built-in colours.
void ResetDefaultColorTable();
// The colour of a colour index as run descriptions use it: the entry numbered by the index's low
// 7 bits; black for numbers the table does not have.
TColor DefaultColorTableColor(int AColorIndex);
// The nearest entry (1..58) to a colour; ties go to the lower position.
int DefaultColorTableNearestIndex(TColor AColor);

// A colour value with the system colour constants (high byte 0xFF) resolved to their colours.
TColor ResolveColor(TColor AColor);
// Position + 1 of the nearest colour of AColors (squared byte differences, square root rounded);
// the first of equally near entries wins; 1 for an empty list.
int NearestColorIndex(const std::vector<TColor>& AColors, TColor AColor);

// The workbook's palette: 57 colours copied from the default colour table when it was made.
class TXLPalette {
 public:
  TXLPalette() { SetDefault(); }
  // Entries 1 to 57 of the default colour table.
  void SetDefault();
  int ColorCount() const { return static_cast<int>(FPalette.size()); }
  // 0-based; EListError "List index (N) out of bounds" outside the palette.
  TColor GetColor(int Pos) const;
  void SetColor(int Pos, TColor AColor);
  // The nearest palette position + 1 to a colour.
  int ColorToXLSColorIndex(TColor AColor) const { return NearestColorIndex(FPalette, ResolveColor(AColor)); }
  // The colour of a colour index: palette entry (low 7 bits) - 1. Beyond the palette: white for
  // the automatic background (58), which is the window background it stands for, and black
  // for anything else.
  TColor XLSColorIndexToColorRGB(int AColorIndex) const;

 private:
  std::vector<TColor> FPalette;
};

// Process-wide code page of the 8-bit texts of read files (sheet names, format strings, 8-bit cell
// text shown through a format). The file facade sets it; the system ANSI code page until then.
int XLSCodePage();
void SetXLSCodePage(int ACodePage);
// Process-wide list separator of range and formula texts. The file facade sets it; until then the
// low byte of the user locale's list separator.
char XLSListSeparator();
void SetXLSListSeparator(char ASeparator);

}  // namespace upd
