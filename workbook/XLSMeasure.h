#pragma once
// Sizes of rows and columns on screen. A row height is held in points and a column width in
// characters (widths of the default font's digit), each together with its size in screen pixels.
// The constants between them depend on the screen: they are fixed once at start-up, before any
// workbook exists, and only read afterwards.

#include <cstdint>

namespace upd {

struct TMeasuringConstants {
  int ScreenDpi = 96;
  int DefaultColumnWidthPx = 64;
  int DefaultRowHeightPx = 17;
  int DigitWidthPx = 7;
  int CellMarginPx = 5;
  // Characters per pixel of a column narrower than a digit and its margins.
  double NarrowWidthFactor = 0.0834;
  double PointsPerPixel = 0.75;

  // The constants of a screen: 96 dpi has its own set and every other resolution shares one (a
  // resolution of 0 or less is taken as unknown, that is 96).
  static TMeasuringConstants ForScreenDpi(int AScreenDpi);

  double PixelsToPoints(double APx) const { return APx * PointsPerPixel; }
  double PointsToPixels(double APt) const { return APt / PointsPerPixel; }
  // Columns of up to 11 pixels follow the narrow rule.
  double PixelsToChars(double APx) const;
  double CharsToPixels(double AChars) const;
  // AUnits is a column width of the file, in 1/256 of a character.
  double ColumnUnitsToChars(double AUnits) const { return PixelsToChars(AUnits / 256.0 * DigitWidthPx); }
  // The file's width of a column of AChars characters (rounded, ties to even).
  int32_t CharsToColumnUnits(double AChars) const;
};

// The process-wide constants: those of 96 dpi until FixScreenDpi.
const TMeasuringConstants& MeasuringConstants();
// Fixes the process-wide constants for the screen's resolution (the window reads it at start-up).
// Only the first call with a resolution above 0 counts, and it must come before any workbook
// exists: rows and columns made earlier keep the sizes of the old constants. Returns whether
// this call fixed them.
bool FixScreenDpi(int AScreenDpi);

// The conversions with the process-wide constants.
double PixelsToPoints(double APx);
double PointsToPixels(double APt);
double PixelsToChars(double APx);
double CharsToPixels(double AChars);
double ColumnUnitsToChars(double AUnits);
int32_t CharsToColumnUnits(double AChars);

// The size of a row or column nobody has sized: the default pixels of the process-wide constants,
// in points and in characters.
inline double DefaultRowHeight() { return PixelsToPoints(MeasuringConstants().DefaultRowHeightPx); }
inline double DefaultColumnWidth() { return PixelsToChars(MeasuringConstants().DefaultColumnWidthPx); }

// Whole pixels of a size: the nearest integer, ties to even, within the 32-bit range (a value
// that is no number gives 0).
int32_t RoundPx(double AValue);

}  // namespace upd
