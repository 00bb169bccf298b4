/*
 * Checks how numbers, dates and Variant values become text under spreadsheet format strings, from
 * the bottom layer up. FormatFloatText fills plain placeholders, FormatNumberByFormat adds
 * percents, colours and fractions, and FormatDateTimeByFormat handles dates. FormatValueAsText
 * chooses among such results by the value's kind and its format number or text, and a cell's
 * ValueAsString gets there through its XF. The table tests pass their locale settings explicitly,
 * while the last test swaps the process-wide FormatSettings() and has to put them back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "workbook/NumberFormat.h"
#include "workbook/XLSFormat.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;

namespace {
// Texts are compared as UTF-8 so that a failed assertion prints legible text, Cyrillic and the
// rouble sign included.
std::string U8(const std::u16string& S) { return Utf16ToUtf8(S); }
// Both locales are fixed here, so results do not depend on the machine: kRu writes a decimal comma
// and groups with U+00A0, kEn writes a dot and groups with commas. Table rows hold pointers to
// these two objects.
const TFormatSettings kRu = TFormatSettings::Russian();
const TFormatSettings kEn = TFormatSettings::English();
}  // namespace

// Digits fill the placeholders from the right and literals stay where they stand, so 1234 under
// "00-00" gives "12-34". In exponent formats the integer placeholders set the size of the
// mantissa: "##0.0E+0" takes three digits of 12345, making 123.45E+2, which rounds to "123.5E+2".
// "E+" writes the sign of a positive exponent, "E-" leaves it out.
TEST(FormatFloatText, Placeholders) {
  struct Case {
    const char16_t* Format;
    long double Value;
    const TFormatSettings* Settings;
    const char16_t* Text;
  } Cases[] = {
      {u"0", 2.5L, &kEn, u"3"},  // halves go away from zero
      {u"0", -2.5L, &kEn, u"-3"},
      {u"0.00", 1.005L, &kEn, u"1.01"},  // at 15 digits 1.005 is 1.005, not 1.00499...
      {u"0.00", 3.14159L, &kRu, u"3,14"},
      {u"#,##0.00", 1234567.891L, &kEn, u"1,234,567.89"},
      {u"#,##0.00", 1234.5L, &kRu, u"1\u00A0234,50"},
      {u"#,##0", 999.6L, &kEn, u"1,000"},
      {u"0.##", 5.0L, &kEn, u"5"},
      {u"0.0#", 5.1L, &kEn, u"5.1"},
      {u"#", 0.0L, &kEn, u""},
      {u"000", 7.0L, &kEn, u"007"},
      {u"00-00", 1234.0L, &kEn, u"12-34"},
      {u"0", 123456.0L, &kEn, u"123456"},
      {u"\"$\"0", -5.0L, &kEn, u"-$5"},
      {u"0 \"шт.\"", 3.0L, &kRu, u"3 шт."},
      {u"0;(0)", -5.0L, &kEn, u"(5)"},
      {u"0;(0);\"zero\"", 0.0L, &kEn, u"zero"},
      {u"0;(0);\"zero\"", 0.2L, &kEn, u"zero"},  // rounds to zero
      {u"0", -0.2L, &kEn, u"0"},                 // no minus on a zero
      {u"0.00E+00", 12345.0L, &kEn, u"1.23E+04"},
      {u"0.00E+00", 0.00012345L, &kEn, u"1.23E-04"},
      {u"0.0E-0", 12345.0L, &kEn, u"1.2E4"},
      {u"##0.0E+0", 12345.0L, &kEn, u"123.5E+2"},
      {u".00", 5.5L, &kEn, u"5.50"},
      {u"0.00", 1e20L, &kEn, u"100000000000000000000.00"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure. Rows have no name, so
  // the format and value identify them; the cast to double serves only the message.
  for (const auto& C : Cases)
    EXPECT_EQ(U8(FormatFloatText(C.Format, C.Value, *C.Settings)), U8(C.Text)) << U8(C.Format) << " " << (double)C.Value;
}

TEST(NumberRules, CasesFromTheFormats) {
  struct Case {
    const char16_t* Format;
    long double Value;
    const TFormatSettings* Settings;
    const char16_t* Text;
  } Cases[] = {
      {u"", 0.00005L, &kRu, u"5E-5"},
      {u"", 12.5L, &kRu, u"12,5"},
      {u"0%", 0.5L, &kEn, u"50%"},
      {u"0.00%", 0.12345L, &kRu, u"12,35%"},
      {u"0;(0)", -5.0L, &kEn, u"(5)"},
      {u"0;-0", -5.0L, &kEn, u"-5"},  // the section's own minus, not two
      {u"#,##0.00;[Red]-#,##0.00", -1234.5L, &kRu, u"-1\u00A0234,50"},
      {u"#,##0.00;[Red]#,##0.00", -1234.5L, &kEn, u"-1,234.50"},
      {u"[Blue]0.0", 2.0L, &kEn, u"2.0"},
      {u"0;0", 5.0L, &kEn, u"5"},
      {u"# ?/?", 2.25L, &kEn, u"2 1/4"},
      {u"# ?/?", 2.75L, &kEn, u"2 3/4"},
      {u"# ?/?", -2.25L, &kEn, u"-2 1/4"},
      {u"# ?/?", 3.0L, &kEn, u"3 "},
      {u"# ?/?", 2.97L, &kEn, u"3 "},  // rounds up into the whole
      {u"# ?" u"?/??", 0.3333L, &kEn, u" 1/3"},
      {u"# ?" u"?/??", 3.14159L, &kEn, u"3 14/99"},
      {u"# ?/8", 1.3L, &kEn, u"1 2/8"},
      {u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", 1234.0L, &kEn, u" 1,234"},
      {u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", -1234.0L, &kEn, u" (1,234)"},
      {u"#,##0.00\\ _₽", 5.0L, &kRu, u"5,00  "},
      {u"\\-0", 5.0L, &kEn, u"-5"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(U8(FormatNumberByFormat(C.Value, C.Format, *C.Settings)), U8(C.Text)) << U8(C.Format) << " " << (double)C.Value;
}

// "mm" means minutes beside hours or seconds and the month elsewhere, so "mm:ss" gives "05:09" and
// "dd.mm.yyyy" gives month 03. Bracketed units count elapsed time without wrapping: 2 days and
// 1:02:03 under "[h]:mm:ss" are 2 x 24 + 1 = 49 hours, and 0:02:03 under "[ss]" is 123 seconds.
TEST(DateRules, CasesFromTheFormats) {
  // The whole part of the value counts days and the fraction is the time of day: 14:05:09 is 50709
  // of 86400 seconds, about 0.587.
  const double T = 45000 + EncodeTime(14, 5, 9, 0);  // 15.03.2023 14:05:09
  struct Case {
    const char16_t* Format;
    double Value;
    const TFormatSettings* Settings;
    const char16_t* Text;
  } Cases[] = {
      {u"dd.mm.yyyy", 45000, &kRu, u"15.03.2023"},
      {u"dd.mm.yyyy;@", 45000, &kRu, u"15.03.2023"},
      {u"d mmmm yyyy", 45000, &kRu, u"15 Март 2023"},
      {u"mmmmm", 45000, &kEn, u"M"},
      {u"mmm-yy", 45000, &kEn, u"Mar-23"},
      {u"h:mm", T, &kRu, u"14:05"},
      {u"h:mm:ss", T, &kRu, u"14:05:09"},
      {u"mm:ss", T, &kRu, u"05:09"},
      {u"h:mm AM/PM", T, &kEn, u"2:05 PM"},
      {u"[h]:mm:ss", 2 + EncodeTime(1, 2, 3, 0), &kEn, u"49:02:03"},
      {u"[mm]:ss", EncodeTime(1, 2, 3, 0), &kEn, u"62:03"},
      {u"[ss]", EncodeTime(0, 2, 3, 0), &kEn, u"123"},
      {u"yyyy-mm-dd", 45000, &kEn, u"2023-03-15"},
      {u"[Red]dd.mm.yy", 45000, &kRu, u"15.03.23"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(U8(FormatDateTimeByFormat(C.Value, C.Format, *C.Settings)), U8(C.Text)) << U8(C.Format);
}

// The same number gives a different text in each locale: 14 is the short date, 22 adds "h:mm" to
// it, and 15 and 17 join their parts with the locale's date separator. Numbers without a built-in
// text, such as 23 and 164, give an empty string.
TEST(BuiltInTexts, ShapedByTheLocale) {
  EXPECT_EQ(LocaleBuiltInFormatText(14, kRu), u"dd.mm.yyyy");
  EXPECT_EQ(LocaleBuiltInFormatText(22, kRu), u"dd.mm.yyyy h:mm");
  EXPECT_EQ(LocaleBuiltInFormatText(15, kRu), u"dd.mmm.yy");
  EXPECT_EQ(LocaleBuiltInFormatText(17, kEn), u"mmm/yy");
  EXPECT_EQ(LocaleBuiltInFormatText(4, kRu), u"#,##0.00");
  EXPECT_EQ(LocaleBuiltInFormatText(49, kRu), u"@");
  EXPECT_EQ(LocaleBuiltInFormatText(23, kRu), u"");
  EXPECT_EQ(LocaleBuiltInFormatText(164, kRu), u"");
  // Currency: Russian "1 ₽" and "-1 ₽"; English "$1" and "($1)".
  EXPECT_EQ(LocaleBuiltInFormatText(5, kRu), u"#,##0 \"₽\"_;-#,##0 \"₽\"");
  EXPECT_EQ(LocaleBuiltInFormatText(7, kEn), u"\"$\"#,##0.00_;(\"$\"#,##0.00)");
  EXPECT_EQ(LocaleBuiltInFormatText(42, kEn), u"_(\"$\"#,##0_);(\"$\"#,##0)");
  // The Russian second section has no minus of its own; the number formatter supplies it, which is
  // why -3 under 37 is expected as "-3" in the next test.
  EXPECT_EQ(LocaleBuiltInFormatText(37, kRu), u"#,##0_;#,##0");
  EXPECT_EQ(LocaleBuiltInFormatText(39, kEn), u"(#,##0.00_);(#,##0.00)");
}

// The kind of the value is looked at before the format. Text passes unchanged even under a number
// format, and empty and null give "". A date value under a format that is not a date format falls
// back to the short date, so 45000.75 under General loses its 18:00. A plain number turns into a
// date only when the format is one.
TEST(RenderValue, ThroughBuiltInFormats) {
  struct Case {
    const char* Name;
    Variant Value;
    int Ifmt;
    const TFormatSettings* Settings;
    const char16_t* Text;
  } Cases[] = {
      {"empty", Variant(), 2, &kRu, u""},
      {"null", Variant::Null(), 2, &kRu, u""},
      {"text stays", Variant(u"0,5"), 2, &kRu, u"0,5"},
      {"boolean", Variant(true), 0, &kRu, u"TRUE"},
      {"general number", Variant(1234.5), 0, &kRu, u"1234,5"},
      {"two decimals", Variant(1234.5), 2, &kRu, u"1234,50"},
      {"grouped", Variant(1234.5), 4, &kRu, u"1\u00A0234,50"},
      {"percent", Variant(0.5), 9, &kEn, u"50%"},
      {"scientific", Variant(12345.0), 11, &kEn, u"1.23E+04"},
      {"fraction", Variant(2.25), 12, &kEn, u"2 1/4"},
      {"short date from a number", Variant(45000.0), 14, &kRu, u"15.03.2023"},
      {"date value under General", Variant::FromDate(45000.75), 0, &kRu, u"15.03.2023"},
      {"date value under a number format", Variant::FromDate(45000), 2, &kRu, u"15.03.2023"},
      {"date and time", Variant::FromDate(45000.75), 22, &kRu, u"15.03.2023 18:00"},
      {"elapsed hours", Variant(1.5), 46, &kEn, u"36:00:00"},
      {"currency ru", Variant(-1234.0), 5, &kRu, u"-1\u00A0234 ₽"},
      {"currency ru positive", Variant(1234.0), 5, &kRu, u"1\u00A0234 ₽   "},
      {"currency en", Variant(-1234.5), 7, &kEn, u"($1,234.50)"},
      {"currency en 44", Variant(1234.5), 44, &kEn, u"$1,234.50"},
      {"accounting en", Variant(-3.0), 37, &kEn, u"(3)"},
      {"accounting ru", Variant(-3.0), 37, &kRu, u"-3"},
      {"text format shows numbers plainly", Variant(0.25), 49, &kRu, u"0,25"},
      {"integer kind", Variant(int32_t{42}), 2, &kEn, u"42.00"},
      {"unknown number", Variant(1.5), 300, &kEn, u"1.5"},
  };
  // The text argument is empty, so the format number alone decides. An unknown number such as 300
  // shows the value plainly.
  for (const auto& C : Cases)
    EXPECT_EQ(U8(FormatValueAsText(C.Value, C.Ifmt, u"", *C.Settings, 1251)), U8(C.Text)) << C.Name;
}

TEST(RenderValue, ThroughGivenTexts) {
  EXPECT_EQ(U8(FormatValueAsText(Variant(-5.0), 164, u"0;(0)", kEn, 1251)), "(5)");
  // The locale tag in brackets leaves no trace in the result, which equals that of the untagged
  // format below.
  EXPECT_EQ(U8(FormatValueAsText(Variant(45000.0), 164, u"[$-419]dd.mm.yyyy", kRu, 1251)), "15.03.2023");
  EXPECT_EQ(U8(FormatValueAsText(Variant(45000.0), 164, u"dd.mm.yyyy", kRu, 1251)), "15.03.2023");
  EXPECT_EQ(U8(FormatValueAsText(Variant(3.0), 164, u"@", kRu, 1251)), "3");
  EXPECT_EQ(U8(FormatValueAsText(Variant(3.0), 0, u"General", kRu, 1251)), "3");
  // 8-bit text is decoded with the given code page.
  EXPECT_EQ(FormatValueAsText(Variant::FromAnsi("\xC0\xE1"), 0, u"", kRu, 1251), u"Аб");
  // The same two bytes as above; only the code page differs, so the letters do too.
  EXPECT_EQ(FormatValueAsText(Variant::FromAnsi("\xC0\xE1"), 0, u"", kRu, 1252), u"Àá");
}

TEST(RenderValue, CellUsesItsFormat) {
  // ValueAsString takes no settings and reads the process-wide ones, so they are saved here and
  // restored on the last line. Keep to EXPECT in this test: a failing ASSERT would return early
  // and leave the Russian settings to later tests.
  TFormatSettings Saved = FormatSettings();
  FormatSettings() = kRu;
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  TCell* C = Cells->GetCell(0, 0);
  C->SetValue(Variant(0.125));
  EXPECT_EQ(U8(C->ValueAsString()), "0,125");
  // A cell on an XF whose number format is the built-in 10 ("0.00%").
  TVirtualXFTable* XFs = W.XFTable();
  // An XF is changed by copying entry 0 into the buffer, editing it there and saving. The cell
  // must then be given the index that the save returns.
  XFs->LoadXFToBuffer(0)->FormatIndex = 9;
  C->SetXFTableIndex(XFs->SaveChangedBuffer());
  EXPECT_EQ(U8(C->ValueAsString()), "12,50%");
  // Built-in texts are the locale's, unless the workbook was read from a file.
  W.FormatStrings()->AddFormatAndIfmt(u"0.0", 2);
  XFs->LoadXFToBuffer(0)->FormatIndex = 2;
  C->SetXFTableIndex(XFs->SaveChangedBuffer());
  EXPECT_EQ(U8(C->ValueAsString()), "0,13");
  // Cell and XF stay the same and only the workbook's state changes. Now the registered "0.0" wins
  // over the locale's two decimals, so 0.125 shows as "0,1" instead of "0,13".
  W.SetProcessingState(psDataFromFile);
  EXPECT_EQ(U8(C->ValueAsString()), "0,1");
  // A custom format always shows by its own text.
  W.SetProcessingState(psNothing);
  XFs->LoadXFToBuffer(0)->FormatIndex = static_cast<uint16_t>(W.FormatStrings()->AddFormat(u"0.0000"));
  C->SetXFTableIndex(XFs->SaveChangedBuffer());
  EXPECT_EQ(U8(C->ValueAsString()), "0,1250");
  // An XF position the table does not have shows the value plainly instead of failing.
  C->SetXFTableIndex(1000);
  EXPECT_EQ(U8(C->ValueAsString()), "0,125");
  FormatSettings() = Saved;
}
