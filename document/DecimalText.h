#pragma once
// Numbers as the exchange format's decimals take them: a full stop whatever the user's regional
// settings, no exponent where the schema's xs:decimal forbids one.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace upd {

// An exact decimal number: an integer count of units of ten to the power of minus Scale. Money
// is carried in it from the cell to the written text, so that sums over any number of rows stay
// exactly the sums of the amounts the sheet shows.
class TDecimal {
 public:
  TDecimal() = default;
  // The 15 significant digits a spreadsheet keeps of the number (40.2 is 40.2, not the binary
  // value next to it). Implicit: an amount may be given as a number. NaN and infinities are
  // kept as not finite.
  TDecimal(long double aValue);
  // aUnits times ten to the power of minus aScale (0..18).
  static TDecimal FromUnits(long long aUnits, int aScale);
  // A number typed as text, digit for digit: blanks around, a sign, digits with a full stop or a
  // comma before the fraction, at most 38 digits. None for anything else (grouped digits, an
  // exponent), which is left to the number conversion.
  static std::optional<TDecimal> FromText(std::u16string_view aText);

  bool IsFinite() const { return FKind == kFinite; }
  bool IsZero() const { return FKind == kFinite && FUnits == 0; }
  bool IsNegative() const { return FKind == kFinite ? FUnits < 0 : FKind == kMinusInfinity; }
  // Fraction digits without trailing zeros: 12.50 has 1.
  int FractionDigits() const;
  long double ToLongDouble() const;
  // Rounded half away from zero to aDigits fraction digits.
  TDecimal Rounded(int aDigits) const;

  // Exact; a result beyond 38 digits raises upd::Exception.
  TDecimal operator+(const TDecimal& aOther) const;
  TDecimal operator-(const TDecimal& aOther) const;
  TDecimal& operator+=(const TDecimal& aOther) { return *this = *this + aOther; }
  std::strong_ordering operator<=>(const TDecimal& aOther) const;
  bool operator==(const TDecimal& aOther) const { return (*this <=> aOther) == 0; }

 private:
  enum TKind : uint8_t { kFinite, kNaN, kInfinity, kMinusInfinity };
  __int128 FUnits = 0;
  int FScale = 0;
  TKind FKind = kFinite;
  friend std::string DecimalText(const TDecimal& aValue);
  friend std::string QuantityText(const TDecimal& aValue);
};

// The exact value in fixed notation, whatever its size (the schema's decimals take no exponent):
// 1E-10 is "0.0000000001", 10^17 is "100000000000000000". Digits beyond 15 significant ones are
// kept, never rounded away; trailing zeros never show.
std::string DecimalText(const TDecimal& aValue);

// An amount: rounded to the 15 significant digits a spreadsheet keeps, then as the exact value.
std::string DecimalText(long double aValue);

// A quantity: the value a spreadsheet holds (15 significant digits) in fixed notation, rounded
// half away from zero to at most 11 fraction digits, as the quantity attribute allows. Never an
// exponent; trailing zeros and a bare full stop never show; a value that rounds to zero is "0".
std::string QuantityText(long double aValue);
std::string QuantityText(const TDecimal& aValue);

}  // namespace upd
