// The exact decimal money is carried in: the text it writes is the text a number of the same 15
// digits gives, and sums stay exact however many amounts they add.

#include <gtest/gtest.h>

#include <limits>

#include "document/DecimalText.h"
#include "platform/SysUtils.h"

using namespace upd;

namespace {

TEST(Decimal, WritesTheTextOfTheNumberItCameFrom) {
  const long double Values[] = {0,      1234.5L, 100,     0.1L + 0.2L, 0.00005L, 0.0001L, 1e15L, 999999999999999.0L,
                                -12.75L, 40.2L,  1.0L / 3, 2.675L,      1e-300L,  1e300L,  -0.5L};
  for (long double V : Values) EXPECT_EQ(DecimalText(TDecimal(V)), DecimalText(V)) << static_cast<double>(V);
  EXPECT_EQ(DecimalText(TDecimal(0.1L + 0.2L)), "0.3");
  EXPECT_EQ(DecimalText(TDecimal(0.00005L)), "5E-5");
  EXPECT_EQ(DecimalText(TDecimal(1e15L)), "1E15");
  EXPECT_EQ(QuantityText(TDecimal(2.5L)), QuantityText(2.5L));
  EXPECT_EQ(QuantityText(TDecimal(1.0L / 3)), "0.33333333333");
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
