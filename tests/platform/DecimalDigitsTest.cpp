// The one routine that turns a number into decimal digits, and the rounding on those digits that
// the formulas' ROUND, the amounts and the quantities share.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/DecimalDigits.h"

using namespace upd;

namespace {

TEST(DecimalDigits, FifteenSignificantDigitsOfTheNumber) {
  struct Case {
    long double Value;
    const char* Digits;
    int Exp;
  } const Cases[] = {
      {1234.5L, "12345", 3},
      {0.05L, "5", -2},
      {40.2, "402", 1},                       // the decimal, not the binary value next to it
      {0.1 + 0.2, "3", -1},                   // noise beyond 15 digits is gone
      {2.675, "2675", 0},
      {1e15L, "1", 15},
      {1234567890123456.0L, "123456789012346", 15},
      {123456789.123456789L, "123456789123457", 8},
      {-12.75L, "1275", 1},
      {1e-45L, "1", -45},
      {5e-324, "494065645841247", -324},
      {1.0L / 3, "333333333333333", -1},      // a long double rounds as well
      {0, "0", 0},
  };
  for (const Case& C : Cases) {
    const TDecimalDigits D = SignificantDigits(C.Value);
    EXPECT_EQ(D.Digits, C.Digits) << static_cast<double>(C.Value);
    EXPECT_EQ(D.Exp, C.Exp) << static_cast<double>(C.Value);
  }
  EXPECT_EQ(SignificantDigits(0.1 + 0.2, 17).Digits, "30000000000000004");
}

TEST(DecimalDigits, RoundingOnTheDigits) {
  struct Case {
    double Value;
    int Places;
    TRounding Mode;
    double Want;
  } const Cases[] = {
      {2.675, 2, TRounding::HalfAway, 2.68},  {1.005, 2, TRounding::HalfAway, 1.01},
      {-2.5, 0, TRounding::HalfAway, -3},     {0.4, 0, TRounding::HalfAway, 0},
      {0.5, 0, TRounding::HalfAway, 1},       {999.5, 0, TRounding::HalfAway, 1000},
      {1234.5, -2, TRounding::HalfAway, 1200}, {9999, -2, TRounding::HalfAway, 10000},
      {1.231, 2, TRounding::Up, 1.24},        {0.001, -1, TRounding::Up, 10},
      {-1.239, 2, TRounding::Down, -1.23},    {0.009, 2, TRounding::Down, 0},
      {1e-45, 2, TRounding::HalfAway, 0},     {1e-45, 2, TRounding::Up, 0.01},
      {0.1 + 0.2, 20, TRounding::HalfAway, 0.3},
  };
  for (const Case& C : Cases) {
    const TDecimalDigits D = RoundDigits(SignificantDigits(C.Value), C.Places, C.Mode);
    EXPECT_EQ(DigitsValue(D, C.Value < 0), C.Want) << C.Value << " at " << C.Places;
  }
}

}  // namespace
