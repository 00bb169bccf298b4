/*
 * Exact decimal arithmetic on a 128-bit count of units with a decimal scale, and its conversion
 * from numbers and typed text to fixed-notation text. Finite values are brought to a common scale
 * before they are added; subtraction adds the negated operand, and finite comparison takes the
 * sign of a difference. Values that are not finite take a detour through long double. Text output
 * splits the units into digits and an exponent and lets one layout routine place the full stop. An
 * addition that would leave the 128-bit range throws instead of losing digits.
 */
#include "document/DecimalText.h"

#include <charconv>
#include <cmath>

#include "platform/DecimalDigits.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {

using int128 = __int128;

// Digits of a non-negative count.
std::string UnitDigits(int128 aUnits) {
  // The loop below yields an empty string for zero. Callers pass the magnitude and write the sign
  // themselves.
  if (aUnits == 0) return "0";
  std::string S;
  while (aUnits > 0) {
    S.insert(S.begin(), static_cast<char>('0' + static_cast<int>(aUnits % 10)));
    aUnits /= 10;
  }
  return S;
}

// Ten to the power of aPower, for 0..38; beyond that the operation cannot be exact in 128 bits.
int128 PowerOfTen(int aPower) {
  if (aPower < 0 || aPower > 38) throw Exception("сумма выходит за пределы точного расчёта");
  int128 P = 1;
  for (int I = 0; I < aPower; ++I) P *= 10;
  return P;
}

// All ones shifted right by one: the largest signed 128-bit value. Sums are held between minus and
// plus this bound, so flipping the sign of a count never overflows.
constexpr int128 kMaxUnits = static_cast<int128>(~static_cast<unsigned __int128>(0) >> 1);

int128 Scaled(int128 aUnits, int aBy) {
  const int128 P = PowerOfTen(aBy);
  // Dividing the bound first tests the product without computing it, as signed overflow would be
  // undefined.
  const int128 Limit = kMaxUnits / P;
  if (aUnits > Limit || aUnits < -Limit) throw Exception("сумма выходит за пределы точного расчёта");
  return aUnits * P;
}

// Significant digits and the exponent of the first one, as in TDecimalDigits, in fixed notation: the
// schema's decimals take no exponent, whatever the size of the number.
std::string LayoutText(bool aNegative, const std::string& aDigits, int aExp) {
  std::string Out = aNegative ? "-" : "";
  if (aExp < 0) {
    // Digits "5" with exponent -2 give one zero after the stop: "0.05".
    Out += "0." + std::string(static_cast<size_t>(-aExp - 1), '0') + aDigits;
  } else {
    // Exponent 1 means two integer digits: "1234" becomes "12.34", while "5" is padded to "50"
    // with no stop.
    const size_t IntLen = static_cast<size_t>(aExp) + 1;
    if (aDigits.size() <= IntLen)
      Out += aDigits + std::string(IntLen - aDigits.size(), '0');
    else
      Out += aDigits.substr(0, IntLen) + "." + aDigits.substr(IntLen);
  }
  return Out;
}

}  // namespace

TDecimal::TDecimal(long double aValue) {
  if (std::isnan(aValue)) {
    FKind = kNaN;
    return;
  }
  if (std::isinf(aValue)) {
    FKind = aValue < 0 ? kMinusInfinity : kInfinity;
    return;
  }
  // Negative zero ends here too and so loses its sign.
  if (aValue == 0) return;
  const TDecimalDigits D = SignificantDigits(aValue);
  FUnits = 0;
  for (char C : D.Digits) FUnits = FUnits * 10 + (C - '0');
  if (aValue < 0) FUnits = -FUnits;
  // Digits "402" with exponent 1 give scale 3 - 1 - 1 = 1, that is 402 tenths. Large round numbers
  // get a negative scale.
  FScale = static_cast<int>(D.Digits.size()) - 1 - D.Exp;
}

TDecimal TDecimal::FromUnits(long long aUnits, int aScale) {
  TDecimal R;
  R.FUnits = aUnits;
  R.FScale = aScale;
  return R;
}

std::optional<TDecimal> TDecimal::FromText(std::u16string_view aText) {
  auto Blank = [](char16_t C) { return C == u' ' || C == u'\t' || C == u'\u00A0'; };
  while (!aText.empty() && Blank(aText.front())) aText.remove_prefix(1);
  while (!aText.empty() && Blank(aText.back())) aText.remove_suffix(1);
  bool Negative = false;
  if (!aText.empty() && (aText[0] == u'-' || aText[0] == u'+')) {
    Negative = aText[0] == u'-';
    aText.remove_prefix(1);
  }
  constexpr int kMostDigits = 38;
  int128 Units = 0;
  int Digits = 0, Scale = 0;
  bool Point = false, Any = false;
  for (char16_t C : aText) {
    // Only the first separator is taken; a second one fails the digit test below. "1,234"
    // therefore reads as 1.234, and "1,234.5" is refused.
    if ((C == u'.' || C == u',') && !Point) {
      Point = true;
      continue;
    }
    if (C < u'0' || C > u'9') return std::nullopt;
    Any = true;
    // Leading zeros don't use up the 38 digits, but those after the separator still move the
    // scale: "0.05" ends as 5 units at scale 2.
    if (Units == 0 && C == u'0') {
      Scale += Point;
      continue;
    }
    if (++Digits > kMostDigits) return std::nullopt;
    Units = Units * 10 + (C - u'0');
    Scale += Point;
  }
  if (!Any) return std::nullopt;
  TDecimal R;
  R.FUnits = Negative ? -Units : Units;
  R.FScale = Units == 0 ? 0 : Scale;
  return R;
}

int TDecimal::FractionDigits() const {
  if (FKind != kFinite || FUnits == 0) return 0;
  int128 U = FUnits;
  int Scale = FScale;
  while (Scale > 0 && U % 10 == 0) {
    U /= 10;
    --Scale;
  }
  return Scale > 0 ? Scale : 0;
}

long double TDecimal::ToLongDouble() const {
  switch (FKind) {
    case kNaN: return std::nanl("");
    case kInfinity: return HUGE_VALL;
    case kMinusInfinity: return -HUGE_VALL;
    case kFinite: break;
  }
  // 402 units at scale 1 become "402e-1", so the value is rounded to binary once, by the parser,
  // with no division by an inexact power.
  const std::string Text = (FUnits < 0 ? "-" : "") + UnitDigits(FUnits < 0 ? -FUnits : FUnits) + "e" + std::to_string(-FScale);
  long double R = 0;
  std::from_chars(Text.data(), Text.data() + Text.size(), R);
  return R;
}

TDecimal TDecimal::Rounded(int aDigits) const {
  if (FKind != kFinite || FScale <= aDigits) return *this;
  // Units are below 2 * 10^38: ten to the 39th or more places to cut leave less than half a unit.
  constexpr int kWidest = 38;
  if (FScale - aDigits > kWidest) return FromUnits(0, aDigits);
  const int128 P = PowerOfTen(FScale - aDigits);
  const int128 Magnitude = FUnits < 0 ? -FUnits : FUnits;
  int128 Q = Magnitude / P;
  // Working on the magnitude sends halves away from zero: -2.5 to 0 digits has quotient 2 and
  // remainder 5, giving -3.
  if ((Magnitude % P) * 2 >= P) ++Q;
  TDecimal R;
  R.FUnits = FUnits < 0 ? -Q : Q;
  R.FScale = aDigits;
  return R;
}

TDecimal TDecimal::operator+(const TDecimal& aOther) const {
  if (FKind != kFinite || aOther.FKind != kFinite) return TDecimal(ToLongDouble() + aOther.ToLongDouble());
  TDecimal R;
  // The finer scale wins, so no digit is dropped: 1.25 + 0.5 is 125 + 50 at scale 2.
  R.FScale = std::max(FScale, aOther.FScale);
  const int128 A = Scaled(FUnits, R.FScale - FScale), B = Scaled(aOther.FUnits, R.FScale - aOther.FScale);
  // Checked before adding; each bound is moved towards zero by B, so the check itself cannot
  // overflow.
  if ((B > 0 && A > kMaxUnits - B) || (B < 0 && A < -kMaxUnits - B))
    throw Exception("сумма выходит за пределы точного расчёта");
  R.FUnits = A + B;
  return R;
}

TDecimal TDecimal::operator-(const TDecimal& aOther) const {
  TDecimal Negated = aOther;
  if (Negated.FKind == kFinite) Negated.FUnits = -Negated.FUnits;
  else if (Negated.FKind != kNaN) Negated.FKind = Negated.FKind == kInfinity ? kMinusInfinity : kInfinity;
  return *this + Negated;
}

std::strong_ordering TDecimal::operator<=>(const TDecimal& aOther) const {
  if (FKind != kFinite || aOther.FKind != kFinite) {
    const long double A = ToLongDouble(), B = aOther.ToLongDouble();
    return A < B ? std::strong_ordering::less : A > B ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  // The difference aligns the scales, so 1.5 equals 1.50. It can also throw, as addition does.
  const TDecimal D = *this - aOther;
  return D.FUnits < 0 ? std::strong_ordering::less : D.FUnits > 0 ? std::strong_ordering::greater
                                                                     : std::strong_ordering::equal;
}

std::string DecimalText(const TDecimal& aValue) {
  switch (aValue.FKind) {
    case TDecimal::kNaN: return "NAN";
    case TDecimal::kInfinity: return "INF";
    case TDecimal::kMinusInfinity: return "-INF";
    case TDecimal::kFinite: break;
  }
  if (aValue.FUnits == 0) return "0";
  std::string Digits = UnitDigits(aValue.FUnits < 0 ? -aValue.FUnits : aValue.FUnits);
  // Taken before the zeros are stripped, since it depends on the full digit count: 1250 at scale 2
  // gives exponent 1, then "125" is laid out as "12.5".
  const int Exp = static_cast<int>(Digits.size()) - 1 - aValue.FScale;
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
  return LayoutText(aValue.FUnits < 0, Digits, Exp);
}

std::string QuantityText(const TDecimal& aValue) {
  if (!aValue.IsFinite()) return "0";
  const TDecimal R = aValue.Rounded(11);
  if (R.IsZero()) return "0";
  return DecimalText(R);
}

std::string DecimalText(long double aValue) { return DecimalText(TDecimal(aValue)); }

std::string QuantityText(long double aValue) {
  constexpr int kFractionDigits = 11;
  if (!std::isfinite(aValue) || aValue == 0) return "0";
  const TDecimalDigits D = RoundDigits(SignificantDigits(aValue), kFractionDigits, TRounding::HalfAway);
  // The sign below comes from the unrounded value, so without this a tiny negative would be
  // written with a minus before zero.
  if (D.IsZero()) return "0";
  return LayoutText(aValue < 0, D.Digits, D.Exp);
}

}  // namespace upd
