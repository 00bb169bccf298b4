/*
 * Checks how a Variant turns into text, a real number or an integer, and how it copies and
 * compares. The conversion tests run on a fixture that puts Russian format settings into the
 * global FormatSettings, which the conversions read when they get no settings of their own. Tables
 * of cases pair a value with its expected result or its exact error message. The plain Variant
 * tests at the end need no locale: they cover equality by kind, text shared between copies, and
 * the names of kinds.
 */
#include <gtest/gtest.h>

#include <vector>

#include <climits>
#include <string>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "workbook/Variant.h"

using namespace upd;

namespace {

// Swaps the global format settings for the length of one test. Without the restore, the Russian
// separators would leak into other tests in the same program.
class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old settings must be saved before the next line overwrites them.
    Saved = FormatSettings();
    FormatSettings() = TFormatSettings::Russian();
  }
  void TearDown() override { FormatSettings() = Saved; }
  TFormatSettings Saved;
};

// Comparing in UTF-8 makes a failed check print readable text instead of a list of 16-bit units.
std::string Utf8(const std::u16string& S) { return Utf16ToUtf8(S); }

}  // namespace

// The cases mark where the notation changes: 0.0001 and numbers of up to 15 integer digits stay
// fixed, while 0.00005 and 16 digits go scientific. Text carries 15 significant digits, so 0.1 +
// 0.2 gives 0,3 and 1234567890123456 rounds to 1,23456789012346E15. Currency is held in
// ten-thousandths, so 15000 is 1,5. The fraction of a date is the time of day: .75 is 18:00.
TEST_F(ConversionTest, TextOfEachKind) {
  TFormatSettings Ru = TFormatSettings::Russian();
  TFormatSettings En = TFormatSettings::English();
  struct Case {
    const char* Name;
    Variant Value;
    // Points at one of the two locals above, which therefore have to outlive the table.
    const TFormatSettings* Settings;
    std::u16string Text;
  } Cases[] = {
      {"empty", Variant(), &Ru, u""},
      {"small number", Variant(0.00005), &Ru, u"5E-5"},
      {"1E-4 stays fixed", Variant(0.0001), &Ru, u"0,0001"},
      {"1E-4 under a full stop", Variant(0.0001), &En, u"0.0001"},
      {"big number", Variant(1E20), &Ru, u"1E20"},
      {"mantissa with decimals", Variant(1.5E-7), &Ru, u"1,5E-7"},
      {"15 integer digits stay fixed", Variant(123456789012345.0), &Ru, u"123456789012345"},
      {"16 integer digits go scientific", Variant(1234567890123456.0), &Ru, u"1,23456789012346E15"},
      {"trailing zeros dropped", Variant(12.5), &Ru, u"12,5"},
      {"15 significant digits", Variant(0.1 + 0.2), &Ru, u"0,3"},
      {"negative", Variant(-2.75), &En, u"-2.75"},
      {"whole double", Variant(100.0), &Ru, u"100"},
      {"zero", Variant(0.0), &Ru, u"0"},
      {"single widened", Variant::FromSingle(0.5f), &Ru, u"0,5"},
      {"true", Variant(true), &Ru, u"True"},
      {"false", Variant(false), &Ru, u"False"},
      {"date", Variant::FromDate(45000), &Ru, u"15.03.2023"},
      {"date with time", Variant::FromDate(45000.75), &Ru, u"15.03.2023 18:00:00"},
      {"integer", Variant(int32_t{-42}), &Ru, u"-42"},
      {"long word", Variant::FromInteger(varLongWord, 4000000000LL), &Ru, u"4000000000"},
      {"int64", Variant::FromInteger(varInt64, INT64_MIN), &Ru, u"-9223372036854775808"},
      {"currency", Variant::FromCurrency(15000), &Ru, u"1,5"},
      {"whole currency", Variant::FromCurrency(-30000), &Ru, u"-3"},
      {"ole string", Variant(u"Товар"), &Ru, u"Товар"},
      {"ustring", Variant::FromUString(u"x"), &Ru, u"x"},
      {"8-bit string through 1251", Variant::FromAnsi(UnicodeToAnsi(u"Ящик", 1251)), &Ru, u"Ящик"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Utf8(ValueToText(C.Value, *C.Settings)), Utf8(C.Text)) << C.Name;
}

// Integers come from rounding to the nearest, with halves going to the even neighbour: 2.5 gives
// 2, 3.5 gives 4, and the text 1 234,5 gives 1234. True converts to -1, not 1. An empty variant
// counts as 0, unlike empty text, which is refused in the next test.
TEST_F(ConversionTest, RealAndIntegerOfEachKind) {
  struct Case {
    const char* Name;
    Variant Value;
    long double Real;
    int32_t Int;
  } Cases[] = {
      {"empty", Variant(), 0, 0},
      {"double", Variant(12.5), 12.5L, 12},
      {"half rounds to even (down)", Variant(2.5), 2.5L, 2},
      {"half rounds to even (up)", Variant(3.5), 3.5L, 4},
      {"negative half", Variant(-2.5), -2.5L, -2},
      {"date", Variant::FromDate(45000.5), 45000.5L, 45000},
      {"true", Variant(true), -1, -1},
      {"false", Variant(false), 0, 0},
      {"currency", Variant::FromCurrency(25000), 2.5L, 2},
      {"byte", Variant::FromInteger(varByte, 200), 200, 200},
      {"smallint", Variant::FromInteger(varSmallint, -7), -7, -7},
      {"text under a decimal comma", Variant(u" 1 234,5 "), 1234.5L, 1234},
      {"text with no-break grouping", Variant(u"1\u00A0000"), 1000, 1000},
      {"text with exponent", Variant(u"-1,5E2"), -150, -150},
      {"8-bit text", Variant::FromAnsi("7"), 7, 7},
  };
  for (const auto& C : Cases) {
    // No settings are passed, so the decimal comma comes from the fixture. The comparison is
    // exact, which works because the fractions used are halves and binary holds them without
    // error.
    EXPECT_EQ(ValueToReal(C.Value), C.Real) << C.Name;
    EXPECT_EQ(ValueToInteger(C.Value), C.Int) << C.Name;
  }
}

// The message names the kind of the source and the target type, so both conversions are checked
// for each value. The text 1.5 is refused because the decimal separator here is a comma.
TEST_F(ConversionTest, TextThatIsNoNumberIsAConversionError) {
  struct Case {
    Variant Value;
    const char* RealMessage;
    const char* IntMessage;
  } Cases[] = {
      {Variant(u"21.01.2020"), "Could not convert variant of type (OleStr) into type (Double)",
       "Could not convert variant of type (OleStr) into type (Integer)"},
      {Variant(u"1.5"), "Could not convert variant of type (OleStr) into type (Double)",
       "Could not convert variant of type (OleStr) into type (Integer)"},
      {Variant::FromUString(u""), "Could not convert variant of type (UString) into type (Double)",
       "Could not convert variant of type (UString) into type (Integer)"},
      {Variant::FromAnsi("abc"), "Could not convert variant of type (String) into type (Double)",
       "Could not convert variant of type (String) into type (Integer)"},
      {Variant::Null(), "Could not convert variant of type (Null) into type (Double)",
       "Could not convert variant of type (Null) into type (Integer)"},
  };
  for (const auto& C : Cases) {
    try {
      ValueToReal(C.Value);
      // Reports a missing error without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << C.RealMessage;
    } catch (const EVariantError& E) {
      EXPECT_STREQ(E.what(), C.RealMessage);
    }
    try {
      ValueToInteger(C.Value);
      ADD_FAILURE() << C.IntMessage;
    } catch (const EVariantError& E) {
      EXPECT_STREQ(E.what(), C.IntMessage);
    }
  }
  // Null has no text either, whereas an empty variant gives an empty string.
  EXPECT_THROW(ValueToText(Variant::Null()), EVariantError);
}

TEST_F(ConversionTest, EnglishLocaleReadsAFullStop) {
  // Passed explicitly, these settings take precedence over the Russian ones the fixture installed.
  TFormatSettings En = TFormatSettings::English();
  EXPECT_EQ(ValueToReal(Variant(u"1,234.5"), En), 1234.5L);
  // Commas are not simply dropped as grouping, or this would read as 12345.
  EXPECT_THROW(ValueToReal(Variant(u"1234,5,"), En), EVariantError);
}

// The limit applies after rounding: 2147483647.4 rounds down to the largest integer and is
// accepted. Values beyond it raise ERangeError rather than EVariantError, whether they come from a
// double, a wider integer or text.
TEST_F(ConversionTest, IntegerRange) {
  EXPECT_EQ(ValueToInteger(Variant(2147483647.0)), INT32_MAX);
  EXPECT_EQ(ValueToInteger(Variant(-2147483648.0)), INT32_MIN);
  EXPECT_EQ(ValueToInteger(Variant(2147483647.4)), INT32_MAX);
  for (const Variant& V : {Variant(2147483648.0), Variant(-2147483649.0), Variant(1E20),
                           Variant::FromInteger(varLongWord, 4000000000LL), Variant::FromInteger(varInt64, -3000000000LL),
                           Variant(u"3000000000")})
    EXPECT_THROW(ValueToInteger(V), ERangeError) << Utf8(ValueToText(V));
  // The real conversion has no such limit.
  EXPECT_EQ(ValueToReal(Variant::FromInteger(varLongWord, 4000000000LL)), 4000000000.0L);
}

TEST(Variant, CopiesCompareByKindAndPayload) {
  Variant A(u"text");
  Variant B = A;
  EXPECT_EQ(A, B);
  B = Variant::FromUString(u"text");
  EXPECT_NE(A, B);  // same text, other kind
  EXPECT_NE(Variant(1.0), Variant::FromDate(1.0));
  EXPECT_NE(Variant(int32_t{1}), Variant::FromInteger(varSmallint, 1));
  // 300 - 256 = 44 is what remains in one byte.
  EXPECT_EQ(Variant::FromInteger(varByte, 300).AsInt64(), 44);  // cut to the kind's width
  EXPECT_EQ(A.WideValue(), u"text");
  EXPECT_TRUE(Variant().IsEmpty());
  EXPECT_TRUE(Variant::Null().IsNull());
}

TEST(Variant, TextCopiesOutliveTheirOriginalAndKeepTheirKind) {
  // Copies share their text: each must stay whole whatever happens to the others.
  std::vector<Variant> Cells;
  {
    Variant Shared(u"Бумага офисная");
    for (int I = 0; I < 3; ++I) Cells.push_back(Shared);
    Cells.push_back(Variant::FromAnsi("bytes"));
    // The move leaves its source empty, so the text of Cells[0] now lives in Moved until the next
    // assignment shares it back.
    Variant Moved = std::move(Cells[0]);
    EXPECT_TRUE(Cells[0].IsEmpty());
    Cells[0] = Moved;
    Cells[1] = Cells[1];  // self-assignment keeps the text
    // Replacing text with a number gives up this copy's share only; the others must keep theirs.
    Cells[2] = Variant(2.5);
  }
  // Shared and Moved are gone by now, so the text survives only through the copies in the vector.
  EXPECT_EQ(Cells[0].WideValue(), u"Бумага офисная");
  EXPECT_EQ(Cells[0].VarType(), varOleStr);
  EXPECT_EQ(Cells[1], Cells[0]);
  EXPECT_EQ(Cells[2].AsDouble(), 2.5);
  EXPECT_EQ(Cells[2].WideValue(), u"");
  EXPECT_EQ(Cells[3].AnsiValue(), "bytes");
  Variant Other = Variant::FromUString(Cells[0].WideValue());
  EXPECT_NE(Other, Cells[0]);  // same text, other kind
  Other = Cells[3];
  EXPECT_EQ(Other, Variant::FromAnsi("bytes"));
  // These accessors return zero for text and convert nothing; ValueToInteger and ValueToReal would
  // raise an error for such a string.
  EXPECT_EQ(Other.AsInt64(), 0);
  EXPECT_EQ(Other.AsDouble(), 0.0);
}

TEST(Variant, KindNames) {
  EXPECT_EQ(VarTypeName(varOleStr), "OleStr");
  EXPECT_EQ(VarTypeName(varString), "String");
  EXPECT_EQ(VarTypeName(varUString), "UString");
  // A kind without a name of its own is shown as a dollar sign and its hexadecimal code.
  EXPECT_EQ(VarTypeName(static_cast<TVarType>(0x2005)), "$2005");
  EXPECT_TRUE(IsCellValueKind(varInt64));
  for (TVarType K : {varDispatch, varError, varVariant, varUnknown, varDecimal, varUInt64, varArray})
    EXPECT_FALSE(IsCellValueKind(K)) << VarTypeName(K);
}
