#include "platform/DecimalDigits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace upd {

namespace {

void TrimZeros(TDecimalDigits& AD) {
  while (AD.Digits.size() > 1 && AD.Digits.back() == '0') AD.Digits.pop_back();
}

// Most numbers of a form are the nearest double to a decimal of at most 15 significant digits and
// a few fraction digits (prices, quantities, amounts). Such a double comes back from its digits
// as itself, so the division, exact for both operands and rounded to nearest, tells whether it is
// that decimal, without printing the number.
bool ShortDecimal(double AMagnitude, TDecimalDigits& AOut) {
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  for (int K = 0; K < static_cast<int>(std::size(kPowers)) && AMagnitude * kPowers[K] < 1e15; ++K) {
    const double N = std::nearbyint(AMagnitude * kPowers[K]);
    if (N < 1 || N / kPowers[K] != AMagnitude) continue;
    char Buf[24];
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, static_cast<uint64_t>(N));
    AOut.Digits.assign(Buf, R.ptr);
    AOut.Exp = static_cast<int>(AOut.Digits.size()) - 1 - K;
    TrimZeros(AOut);
    return true;
  }
  return false;
}

}  // namespace

TDecimalDigits SignificantDigits(long double AValue, int ACount) {
  TDecimalDigits D;
  const long double M = std::fabs(AValue);
  if (M == 0 || !std::isfinite(M)) return D;
  // Cell values are doubles: the same number's digits come from the double conversion, which is
  // several times quicker than the long double one (that goes through printf) and rounds alike.
  const double Narrow = static_cast<double>(M);
  const bool IsDouble = static_cast<long double>(Narrow) == M;
  if (IsDouble && ACount == 15 && ShortDecimal(Narrow, D)) return D;
  char Buf[64];
  const auto R = IsDouble ? std::to_chars(Buf, Buf + sizeof Buf, Narrow, std::chars_format::scientific, ACount - 1)
                          : std::to_chars(Buf, Buf + sizeof Buf, M, std::chars_format::scientific, ACount - 1);
  const std::string_view Sci(Buf, static_cast<size_t>(R.ptr - Buf));  // d.ddde+xx, whatever the C locale
  const size_t E = Sci.find('e');
  D.Digits = std::string(Sci.substr(0, 1));
  if (E > 2) D.Digits += Sci.substr(2, E - 2);
  std::from_chars(Sci.data() + E + (Sci[E + 1] == '+' ? 2 : 1), Sci.data() + Sci.size(), D.Exp);
  TrimZeros(D);
  return D;
}

TDecimalDigits RoundDigits(const TDecimalDigits& ADigits, int AFractionDigits, TRounding AMode) {
  if (ADigits.IsZero()) return ADigits;
  const int Count = static_cast<int>(ADigits.Digits.size());
  const long long KeepWide = static_cast<long long>(ADigits.Exp) + 1 + AFractionDigits;
  if (KeepWide >= Count) return ADigits;  // nothing beyond the place
  TDecimalDigits R;
  if (KeepWide < 0 || (KeepWide == 0 && AMode != TRounding::Up && !(AMode == TRounding::HalfAway && ADigits.Digits[0] >= '5'))) {
    // Every digit lies beyond the place and more than half a unit below it, or rounds towards zero.
    if (AMode != TRounding::Up) return R;
    R.Digits = "1";
    R.Exp = -AFractionDigits;
    return R;
  }
  const auto Keep = static_cast<size_t>(KeepWide);
  std::string Kept = ADigits.Digits.substr(0, Keep);
  // The digits left out are never all zeros (the digits end on a non-zero one).
  const bool Up = AMode == TRounding::Up || (AMode == TRounding::HalfAway && ADigits.Digits[Keep] >= '5');
  int Exp = ADigits.Exp;
  if (Up) {
    int I = static_cast<int>(Kept.size()) - 1;
    while (I >= 0 && Kept[static_cast<size_t>(I)] == '9') Kept[static_cast<size_t>(I--)] = '0';
    if (I < 0) {
      Kept.insert(Kept.begin(), '1');
      ++Exp;
    } else {
      ++Kept[static_cast<size_t>(I)];
    }
  }
  R.Digits = Kept.empty() ? "0" : Kept;
  R.Exp = Exp;
  TrimZeros(R);
  if (R.Digits.find_first_not_of('0') == std::string::npos) return TDecimalDigits{};
  return R;
}

double DigitsValue(const TDecimalDigits& ADigits, bool ANegative) {
  if (ADigits.IsZero()) return 0;
  const std::string Text = ADigits.Digits + "e" + std::to_string(ADigits.Exp - static_cast<int>(ADigits.Digits.size()) + 1);
  double D = 0;
  std::from_chars(Text.data(), Text.data() + Text.size(), D);
  return ANegative ? -D : D;
}

}  // namespace upd
