// The exact decimal money is carried in: the text it writes is the text a number of the same 15
// digits gives, and sums stay exact however many amounts they add.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "document/DecimalText.h"
#include "platform/SysUtils.h"

using namespace upd;

namespace {

TEST(Decimal, WritesTheTextOfTheNumberItCameFrom) {
  const long double Values[] = {0,      1234.5L, 100,     0.1L + 0.2L, 0.00005L, 0.0001L, 1e15L, 999999999999999.0L,
                                -12.75L, 40.2L,  1.0L / 3, 2.675L,      1e-300L,  1e300L,  -0.5L};
  for (long double V : Values) EXPECT_EQ(DecimalText(TDecimal(V)), DecimalText(V)) << static_cast<double>(V);
  EXPECT_EQ(DecimalText(TDecimal(0.1L + 0.2L)), "0.3");
  // Never an exponent, which no xs:decimal takes: tiny and huge amounts in fixed notation.
  EXPECT_EQ(DecimalText(TDecimal(0.00005L)), "0.00005");
  EXPECT_EQ(DecimalText(TDecimal(1e15L)), "1000000000000000");
  EXPECT_EQ(DecimalText(TDecimal(1e-10L)), "0.0000000001");
  EXPECT_EQ(DecimalText(TDecimal(1e17L)), "100000000000000000");
  EXPECT_EQ(DecimalText(TDecimal(1234567890123456.0L)), "1234567890123460");  // the 15 digits a cell keeps
  EXPECT_EQ(DecimalText(TDecimal::FromUnits(999999999999999999, 2)), "9999999999999999.99");
  // Values too small for two fraction digits round to zero, however small.
  for (long double Tiny : {1e-45L, -1e-45L, 1e-300L, 4e-3L})
    EXPECT_TRUE(TDecimal(Tiny).Rounded(2).IsZero()) << static_cast<double>(Tiny);
  EXPECT_EQ(DecimalText(TDecimal(0.005L).Rounded(2)), "0.01");
  EXPECT_EQ(QuantityText(TDecimal(2.5L)), QuantityText(2.5L));
  EXPECT_EQ(QuantityText(TDecimal(1.0L / 3)), "0.33333333333");
}

// The 15 digits of a value that is a double come from the double's own conversion: they must be
// the digits the long double's exact value rounds to (glibc's printf as the reference), ties and
// the ends of the range included.
TEST(Decimal, DigitsOfADoubleAreThoseOfItsExactValue) {
  auto Normal = [](std::string aDigits, int aExp) {  // digits without zeros at either end, exponent of the first
    while (aDigits.size() > 1 && aDigits.back() == '0') aDigits.pop_back();
    return aDigits + "e" + std::to_string(aExp);
  };
  auto Reference = [&Normal](double aValue) {
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%.14Le", static_cast<long double>(std::fabs(aValue)));
    const std::string S = Buf;
    const size_t E = S.find('e');
    return Normal(S.substr(0, 1) + S.substr(2, E - 2), std::stoi(S.substr(E + 1)));
  };
  auto Ours = [&Normal](double aValue) {  // DecimalText read back into digits and exponent
    std::string T = DecimalText(static_cast<long double>(std::fabs(aValue)));
    int Exp = 0;
    if (size_t E = T.find('E'); E != std::string::npos) {
      Exp = std::stoi(T.substr(E + 1));
      T.erase(E);
    }
    const size_t Point = T.find('.');
    const size_t IntegerDigits = Point == std::string::npos ? T.size() : Point;
    if (Point != std::string::npos) T.erase(Point, 1);
    const size_t First = T.find_first_not_of('0');
    if (First == std::string::npos) return Normal("0", 0);
    Exp += static_cast<int>(IntegerDigits) - 1 - static_cast<int>(First);
    return Normal(T.substr(First), Exp);
  };
  std::vector<double> Values = {1000000000000005.0, 1000000000000015.0, 2.5, 0.125, 412.4, 3550.5, 1e-4, 9.99999999999995e14,
                                123456789012345.5, 0.30000000000000004, 5e-324, 1.7976931348623157e308};
  std::mt19937_64 Random(20261218);
  for (int I = 0; I < 100000; ++I) {
    Values.push_back(std::ldexp(static_cast<double>(Random() >> 11), static_cast<int>(Random() % 120) - 100));
    Values.push_back(static_cast<double>(Random() % 100000000) / 100);  // money as cells hold it
  }
  int Shown = 0;
  for (double V : Values) {
    if (V == 0 || !std::isfinite(V)) continue;
    const std::string Expected = Reference(V), Got = Ours(V);
    if (Expected != Got && Shown++ < 5) ADD_FAILURE() << V << ": " << Got << " instead of " << Expected;
  }
  EXPECT_EQ(Shown, 0);
}

TEST(Decimal, SumsStayExact) {
  TDecimal Tax, With, Without;
  long double Binary = 0;
  for (int I = 0; I < 50000; ++I) {
    Tax += TDecimal(40.2L);
    With += TDecimal(241.2L);
    Without += TDecimal(201.0L);
    Binary += 40.2L;
  }
  EXPECT_EQ(DecimalText(Tax), "2010000");
  EXPECT_EQ(DecimalText(With - Without), "2010000");
  EXPECT_EQ(Tax, With - Without);
  EXPECT_NE(Binary, 2010000.0L) << "what the amounts added as numbers would give";
  // Digits beyond fifteen are kept, never rounded away.
  EXPECT_EQ(DecimalText(TDecimal(99999999999999.9L) + TDecimal(0.01L)), "99999999999999.91");
  EXPECT_EQ(DecimalText(TDecimal(12.6L) - TDecimal(10.5L)), "2.1");
  EXPECT_TRUE((TDecimal(10.5L) - TDecimal(12.6L)).IsNegative());
}

TEST(Decimal, FractionDigitsAndRounding) {
  EXPECT_EQ(TDecimal(12.5L).FractionDigits(), 1);
  EXPECT_EQ(TDecimal(12.345L).FractionDigits(), 3);
  EXPECT_EQ(TDecimal(1200).FractionDigits(), 0);
  EXPECT_EQ(DecimalText(TDecimal(2.675L).Rounded(2)), "2.68");
  EXPECT_EQ(DecimalText(TDecimal(-2.675L).Rounded(2)), "-2.68");
  EXPECT_EQ(DecimalText(TDecimal(20.000000000000004L).Rounded(2)), "20");
  EXPECT_EQ(DecimalText(TDecimal::FromUnits(123456, 2)), "1234.56");
  EXPECT_FALSE(TDecimal(std::numeric_limits<long double>::quiet_NaN()).IsFinite());
  EXPECT_EQ(DecimalText(TDecimal(-std::numeric_limits<long double>::infinity())), "-INF");
  // Far apart in scale, an exact sum would need more digits than it holds: refused, not rounded.
  EXPECT_THROW(TDecimal(1e30L) + TDecimal(1e-20L), Exception);
}

}  // namespace
