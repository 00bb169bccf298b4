#pragma once
// The one way a binary number becomes decimal digits, for everything that shows, rounds, compares
// or writes a number as a spreadsheet has it: the amounts and quantities of a document, the
// calculation of formulas, the reading of a form.

#include <string>

namespace upd {

// A magnitude as significant digits: Digits without zeros at either end ("0" for zero), Exp the
// decimal exponent of the first digit. 1234.5 is {"12345", 3}, 0.05 is {"5", -2}.
struct TDecimalDigits {
  std::string Digits = "0";
  int Exp = 0;

  bool IsZero() const { return Digits == "0"; }
};

// The digits of the magnitude of a finite AValue rounded to ACount significant digits (1..18),
// half to even on the exact binary value; 15 is what a spreadsheet keeps of a number (40.2 is
// {"402", 1}, not the binary value next to it).
TDecimalDigits SignificantDigits(long double AValue, int ACount = 15);

// How RoundDigits rounds: half away from zero, away from zero, towards zero.
enum class TRounding { HalfAway, Up, Down };

// The digits rounded at AFractionDigits places after the decimal point (before it when
// negative), as a spreadsheet's ROUND, ROUNDUP and ROUNDDOWN do on the digits it keeps.
TDecimalDigits RoundDigits(const TDecimalDigits& ADigits, int AFractionDigits, TRounding AMode);

// The nearest double to the digits, negative when ANegative.
double DigitsValue(const TDecimalDigits& ADigits, bool ANegative = false);

}  // namespace upd
