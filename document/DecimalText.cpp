#include "document/DecimalText.h"

#include <charconv>
#include <cmath>

namespace upd {

namespace {

// The 15 significant digits a spreadsheet keeps, without trailing zeros, and the decimal
// exponent of the first one: 1234.5 gives "12345" and 3.
struct TDigits {
  std::string Digits;
  int Exp = 0;
};

TDigits SignificantDigits(long double aMagnitude) {
  char Buf[64];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, aMagnitude, std::chars_format::scientific, 14);
  std::string Sci(Buf, R.ptr);  // d.ddddddddddddddE+xx, independent of the C locale
  size_t EPos = Sci.find('e');
  TDigits D;
  D.Digits = Sci.substr(0, 1) + Sci.substr(2, EPos - 2);
  D.Exp = std::stoi(Sci.substr(EPos + 1));
  while (D.Digits.size() > 1 && D.Digits.back() == '0') D.Digits.pop_back();
  return D;
}

}  // namespace

std::string DecimalText(long double aValue) {
  if (std::isnan(aValue)) return "NAN";
  if (std::isinf(aValue)) return aValue < 0 ? "-INF" : "INF";
  if (aValue == 0) return "0";
  const TDigits D = SignificantDigits(std::fabs(aValue));
  const std::string& Digits = D.Digits;
  const int Exp = D.Exp;
  std::string Out = aValue < 0 ? "-" : "";
  if (Exp >= -4 && Exp < 15) {
    if (Exp < 0) {
      Out += "0." + std::string(static_cast<size_t>(-Exp - 1), '0') + Digits;
    } else {
      size_t IntLen = static_cast<size_t>(Exp) + 1;
      if (Digits.size() <= IntLen) {
        Out += Digits + std::string(IntLen - Digits.size(), '0');
      } else {
        Out += Digits.substr(0, IntLen) + "." + Digits.substr(IntLen);
      }
    }
  } else {
    Out += Digits.substr(0, 1);
    if (Digits.size() > 1) Out += "." + Digits.substr(1);
    Out += "E" + std::to_string(Exp);
  }
  return Out;
}

std::string QuantityText(long double aValue) {
  constexpr int kFractionDigits = 11;
  if (!std::isfinite(aValue) || aValue == 0) return "0";
  const TDigits D = SignificantDigits(std::fabs(aValue));
  // Whole part and fraction as digit strings, exactly as the significant digits place them.
  std::string Whole, Fraction;
  if (D.Exp < 0) {
    Whole = "0";
    Fraction = std::string(static_cast<size_t>(-D.Exp - 1), '0') + D.Digits;
  } else {
    const size_t IntLen = static_cast<size_t>(D.Exp) + 1;
    Whole = D.Digits.substr(0, std::min(IntLen, D.Digits.size()));
    Whole.append(IntLen - Whole.size(), '0');
    if (D.Digits.size() > IntLen) Fraction = D.Digits.substr(IntLen);
  }
  if (Fraction.size() > kFractionDigits) {
    const bool Up = Fraction[kFractionDigits] >= '5';
    Fraction.resize(kFractionDigits);
    if (Up) {
      // Carry through the fraction into the whole part, decimal digit by digit.
      std::string All = Whole + Fraction;
      int I = static_cast<int>(All.size()) - 1;
      while (I >= 0 && All[static_cast<size_t>(I)] == '9') All[static_cast<size_t>(I--)] = '0';
      if (I < 0)
        All.insert(All.begin(), '1');
      else
        ++All[static_cast<size_t>(I)];
      Whole = All.substr(0, All.size() - kFractionDigits);
      Fraction = All.substr(All.size() - kFractionDigits);
    }
  }
  while (!Fraction.empty() && Fraction.back() == '0') Fraction.pop_back();
  if (Whole == "0" && Fraction.empty()) return "0";
  std::string Out = aValue < 0 ? "-" : "";
  Out += Whole;
  if (!Fraction.empty()) Out += "." + Fraction;
  return Out;
}

}  // namespace upd
