/*
 * Converts row and column sizes between pixels, points, characters and 1/256-character column
 * units. One set of constants, chosen by resolution, does the arithmetic. The free functions
 * forward to a process-wide set that starts with the 96 dpi values and can be replaced once.
 */
#include "workbook/XLSMeasure.h"

#include <cmath>
#include <limits>

namespace upd {

namespace {
TMeasuringConstants GConstants;
bool GFixed = false;
}  // namespace

TMeasuringConstants TMeasuringConstants::ForScreenDpi(int AScreenDpi) {
  TMeasuringConstants C;
  if (AScreenDpi <= 0 || AScreenDpi == 96) return C;
  C.ScreenDpi = AScreenDpi;
  C.DefaultColumnWidthPx = 80;
  C.DefaultRowHeightPx = 22;
  C.DigitWidthPx = 9;
  C.CellMarginPx = 7;
  C.NarrowWidthFactor = 0.0626;
  C.PointsPerPixel = 0.6;
  return C;
}

double TMeasuringConstants::PixelsToChars(double APx) const {
  // At 96 dpi the default 64 pixels give (64 - 5) / 7 = 8.43 characters, while 11 pixels give 11 *
  // 0.0834 = 0.92.
  if (APx > 11) return (APx - CellMarginPx) / DigitWidthPx;
  return APx * NarrowWidthFactor;
}

double TMeasuringConstants::CharsToPixels(double AChars) const {
  if (AChars < 1) return AChars / NarrowWidthFactor;
  return AChars * DigitWidthPx + CellMarginPx;
}

int32_t TMeasuringConstants::CharsToColumnUnits(double AChars) const {
  // The unit counts the cell margin in: 8.43 characters are 64 pixels at 96 dpi, and 64 / 7 * 256
  // rounds to 2341.
  return RoundPx(CharsToPixels(AChars) / DigitWidthPx * 256.0);
}

const TMeasuringConstants& MeasuringConstants() { return GConstants; }

bool FixScreenDpi(int AScreenDpi) {
  if (GFixed || AScreenDpi <= 0) return false;
  GConstants = TMeasuringConstants::ForScreenDpi(AScreenDpi);
  GFixed = true;
  return true;
}

double PixelsToPoints(double APx) { return GConstants.PixelsToPoints(APx); }
double PointsToPixels(double APt) { return GConstants.PointsToPixels(APt); }
double PixelsToChars(double APx) { return GConstants.PixelsToChars(APx); }
double CharsToPixels(double AChars) { return GConstants.CharsToPixels(AChars); }
double ColumnUnitsToChars(double AUnits) { return GConstants.ColumnUnitsToChars(AUnits); }
int32_t CharsToColumnUnits(double AChars) { return GConstants.CharsToColumnUnits(AChars); }

int32_t RoundPx(double AValue) {
  // NaN fails both range checks below and would reach the integer cast, which is undefined for it.
  if (std::isnan(AValue)) return 0;
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  if (AValue <= kMin) return std::numeric_limits<int32_t>::min();
  if (AValue >= kMax) return std::numeric_limits<int32_t>::max();
  // Halves go to the even neighbour (banker's rounding).
  const double Floor = std::floor(AValue);
  const double Diff = AValue - Floor;
  double R = Floor;
  // 2.5 stays 2 and 3.5 becomes 4; -2.5 has the odd floor -3 and becomes -2.
  if (Diff > 0.5 || (Diff == 0.5 && std::fmod(Floor, 2.0) != 0.0)) R = Floor + 1.0;
  return static_cast<int32_t>(R);
}

}  // namespace upd
