/*
 * Holds the process-wide colour table, code page and list separator, and converts between colour
 * indexes and colour values. The table starts as a copy of constant built-in colours and can be
 * overwritten entry by entry; a palette takes its own copy when it is built or reset, so later
 * table changes do not reach it. Searches for a near colour first resolve system colour constants,
 * then compare byte by byte. The two settings stay empty until set, and their getters fall back to
 * the system's values meanwhile.
 */
#include "workbook/XLSFormat.h"

#include <array>
#include <cmath>
#include <optional>

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {

// Swaps the outer bytes: 0xFF8000 becomes 0x0080FF.
constexpr TColor Rgb(uint32_t ARgb) {
  // Written as RRGGBB for reading; held as 0x00BBGGRR.
  return ((ARgb >> 16) & 0xFF) | (ARgb & 0xFF00) | ((ARgb & 0xFF) << 16);
}

// Colour index i is at position i - 1. The two zeros at the end are the automatic colours, 57 and
// 58, both black here.
constexpr std::array<TColor, kDefaultColorTableSize> kBuiltInColors = {
    Rgb(0x000000), Rgb(0xFFFFFF), Rgb(0xFF0000), Rgb(0x00FF00), Rgb(0x0000FF), Rgb(0xFFFF00), Rgb(0xFF00FF),
    Rgb(0x00FFFF), Rgb(0x800000), Rgb(0x008000), Rgb(0x000080), Rgb(0x808000), Rgb(0x800080), Rgb(0x008080),
    Rgb(0xC0C0C0), Rgb(0x808080), Rgb(0x9999FF), Rgb(0x993366), Rgb(0xFFFFCC), Rgb(0xCCFFFF), Rgb(0x660066),
    Rgb(0xFF8080), Rgb(0x0066CC), Rgb(0xCCCCFF), Rgb(0x000080), Rgb(0xFF00FF), Rgb(0xFFFF00), Rgb(0x00FFFF),
    Rgb(0x800080), Rgb(0x800000), Rgb(0x008080), Rgb(0x0000FF), Rgb(0x00CCFF), Rgb(0xCCFFFF), Rgb(0xCCFFCC),
    Rgb(0xFFFF99), Rgb(0x99CCFF), Rgb(0xFF99CC), Rgb(0xCC99FF), Rgb(0xFFCC99), Rgb(0x3366FF), Rgb(0x33CCCC),
    Rgb(0x99CC00), Rgb(0xFFCC00), Rgb(0xFF9900), Rgb(0xFF6600), Rgb(0x666699), Rgb(0x969696), Rgb(0x003366),
    Rgb(0x339966), Rgb(0x003300), Rgb(0x333300), Rgb(0x993300), Rgb(0x993366), Rgb(0x333399), Rgb(0x333333),
    0, 0};

// The changeable copy, made on first call, so it is ready even for code that runs during static
// initialisation.
std::array<TColor, kDefaultColorTableSize>& Table() {
  static std::array<TColor, kDefaultColorTableSize> T = kBuiltInColors;
  return T;
}

// The classic Windows colours of the system colour constants 0..30 (COLOR_SCROLLBAR ...).
constexpr std::array<TColor, 31> kSystemColors = {
    Rgb(0xC8C8C8), Rgb(0x000000), Rgb(0x99B4D1), Rgb(0xBFCDDB), Rgb(0xF0F0F0), Rgb(0xFFFFFF), Rgb(0x646464),
    Rgb(0x000000), Rgb(0x000000), Rgb(0x000000), Rgb(0xB4B4B4), Rgb(0xF4F7FC), Rgb(0xABABAB), Rgb(0x3399FF),
    Rgb(0xFFFFFF), Rgb(0xF0F0F0), Rgb(0xA0A0A0), Rgb(0x6D6D6D), Rgb(0x000000), Rgb(0x434E54), Rgb(0xFFFFFF),
    Rgb(0x696969), Rgb(0xE3E3E3), Rgb(0x000000), Rgb(0xFFFFE1), Rgb(0x000000), Rgb(0x0066CC), Rgb(0xB9D1EA),
    Rgb(0xD7E4F2), Rgb(0x3399FF), Rgb(0xF0F0F0)};

std::optional<int>& CodePageSetting() {
  static std::optional<int> V;
  return V;
}
std::optional<char>& ListSeparatorSetting() {
  static std::optional<char> V;
  return V;
}

}  // namespace

// 8 gives 1, 64 gives 57 and 65 gives 58. Whatever lies outside falls back to 1, which is also
// what 8 gives, so the mapping cannot always be reversed.
TXLColorIndex FileColorIndexToXLColorIndex(int AFileIndex) {
  return (AFileIndex >= 8 && AFileIndex <= 65) ? static_cast<TXLColorIndex>(AFileIndex - 7) : 1;
}

int XLColorIndexToFileColorIndex(TXLColorIndex AIndex) { return AIndex + 7; }

TColor DefaultColorTableEntry(int AIndex) {
  if (AIndex < 1 || AIndex > kDefaultColorTableSize) return 0;
  return Table()[static_cast<size_t>(AIndex - 1)];
}

void SetDefaultColorTableEntry(int AIndex, TColor AColor) {
  if (AIndex < 1 || AIndex > kDefaultColorTableSize) return;
  Table()[static_cast<size_t>(AIndex - 1)] = AColor & 0xFFFFFF;
}

void ResetDefaultColorTable() { Table() = kBuiltInColors; }

// The mask drops bit 7: 0x81 reads entry 1. A masked value of 0 is outside the table and gives
// black.
TColor DefaultColorTableColor(int AColorIndex) { return DefaultColorTableEntry(AColorIndex & 0x7F); }

int DefaultColorTableNearestIndex(TColor AColor) {
  const auto& T = Table();
  return NearestColorIndex(std::vector<TColor>(T.begin(), T.end()), ResolveColor(AColor));
}

TColor ResolveColor(TColor AColor) {
  // The low byte is then a system colour number: 0xFF000005 gives entry 5, white. Numbers above 30
  // give black.
  if ((AColor & 0xFF000000) == 0xFF000000) {
    uint32_t N = AColor & 0xFF;
    return N < kSystemColors.size() ? kSystemColors[N] : 0;
  }
  return AColor & 0xFFFFFF;
}

int NearestColorIndex(const std::vector<TColor>& AColors, TColor AColor) {
  // Larger than any possible distance (at most 442, between black and white), so the first entry
  // is always accepted.
  long Best = 0xFFFFFF;
  size_t BestPos = 0;
  for (size_t I = 0; I < AColors.size(); ++I) {
    long Sum = 0;
    for (int Shift = 0; Shift < 24; Shift += 8) {
      long D = static_cast<long>((AColors[I] >> Shift) & 0xFF) - static_cast<long>((AColor >> Shift) & 0xFF);
      Sum += D * D;
    }
    // Rounding makes close distances tie: sums 1 and 2 both give 1, and the strict comparison
    // below keeps the earlier entry.
    long Dist = std::lround(std::sqrt(static_cast<double>(Sum)));
    if (Dist < Best) {
      Best = Dist;
      BestPos = I;
    }
  }
  return static_cast<int>(BestPos) + 1;
}

void TXLPalette::SetDefault() {
  FPalette.clear();
  // Stops before entry 58, the automatic background, which XLSColorIndexToColorRGB answers itself.
  for (int I = 1; I <= 57; ++I) FPalette.push_back(DefaultColorTableEntry(I));
}

TColor TXLPalette::GetColor(int Pos) const {
  if (Pos < 0 || Pos >= ColorCount()) throw EListError::OutOfBounds(Pos);
  return FPalette[static_cast<size_t>(Pos)];
}

void TXLPalette::SetColor(int Pos, TColor AColor) {
  if (Pos < 0 || Pos >= ColorCount()) throw EListError::OutOfBounds(Pos);
  FPalette[static_cast<size_t>(Pos)] = AColor;
}

TColor TXLPalette::XLSColorIndexToColorRGB(int AColorIndex) const {
  // Index 1 reads position 0. Index 0 gives -1 and so black; 58 gives 57, one past the palette,
  // and so white.
  int I = (AColorIndex & 0x7F) - 1;
  if (I >= 0 && I < ColorCount()) return FPalette[static_cast<size_t>(I)];
  return (AColorIndex & 0x7F) == kXLColorAutoBackground ? Rgb(0xFFFFFF) : 0;
}

// The system code page is asked for on each call and not stored, so reading the setting does not
// fix it.
int XLSCodePage() { return CodePageSetting().value_or(GetACP()); }
void SetXLSCodePage(int ACodePage) { CodePageSetting() = ACodePage; }

char XLSListSeparator() {
  if (ListSeparatorSetting()) return *ListSeparatorSetting();
  return static_cast<char>(FormatSettings().ListSeparator & 0xFF);
}
void SetXLSListSeparator(char ASeparator) { ListSeparatorSetting() = ASeparator; }

}  // namespace upd
