/*
 * Checks text conversion and casing, spreadsheet date serials and their formatting, GUID text,
 * trimming and the wording of error classes. Each case builds its own input and compares the
 * results mostly with literal values, so the cases do not feed one another. The replaced clock
 * outlives the call that sets it, which is why its case puts it back before ending.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "platform/SysUtils.h"
#include "workbook/XLSError.h"

using namespace upd;

TEST(CodePage, RoundTripsCyrillicThroughWindows1251) {
  std::u16string Text = u"Товарная накладная №5";
  std::string Bytes = UnicodeToAnsi(Text, 1251);
  // Windows-1251 holds each character in one byte, so equal sizes mean nothing was dropped or
  // doubled.
  ASSERT_EQ(Bytes.size(), Text.size());
  EXPECT_EQ(static_cast<unsigned char>(Bytes[0]), 0xD2);  // Т
  EXPECT_EQ(static_cast<unsigned char>(Bytes.back() - 0), '5');
  EXPECT_EQ(AnsiToUnicode(Bytes, 1251), Text);
}

TEST(CodePage, UnrepresentableCharactersBecomeOneQuestionMarkEach) {
  bool Lossy = false;
  // U+1F600 takes two UTF-16 units but gives one question mark: five units go in, four bytes come
  // out.
  EXPECT_EQ(UnicodeToAnsi(u"a\u4E2D\U0001F600b", 1251, &Lossy), "a??b");
  EXPECT_TRUE(Lossy);
}

TEST(CodePage, LatinOneWideningIsNotCodePageDecoding) {
  std::string Bytes = "\xB1\xE9";  // ± é as BIFF8 stores them in 8 bits
  EXPECT_EQ(WidenLatin1(Bytes), u"±é");
  // Byte 0xB1 is ± in both encodings; the difference comes from 0xE9, which Windows-1251 reads as
  // й.
  EXPECT_NE(AnsiToUnicode(Bytes, 1251), u"±é");
}

TEST(CodePage, CasingIsUnicodeAware) {
  // ß becomes SS, so upper-casing can lengthen the text and cannot be done unit by unit in place.
  EXPECT_EQ(WideUpperCase(u"россия ёж straße"), u"РОССИЯ ЁЖ STRASSE");
  EXPECT_EQ(WideLowerCase(u"РОССИЯ"), u"россия");
  EXPECT_EQ(AnsiUpperCase(UnicodeToAnsi(u"workbook ёж")), UnicodeToAnsi(u"WORKBOOK ЁЖ"));
}

TEST(CodePage, Utf8RoundTrip) {
  std::u16string W = u"Файл \U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(W)), W);
}

// Characters as a schema counts them: one held in two UTF-16 units is one, a lone half is one too,
// and a cut never splits a pair.
TEST(CodePage, CharactersAreCountedAndCutWhole) {
  const std::u16string Wide = u"😀";
  struct TCase {
    std::u16string Text;
    size_t Count;
    size_t Take;
    std::u16string First;
  } const Cases[] = {
      {u"", 0, 3, u""},
      {u"абв", 3, 2, u"аб"},
      {u"аб", 2, 5, u"аб"},
      {Wide + u"а", 2, 1, Wide},
      {u"а" + Wide, 2, 1, u"а"},
      {u"а" + Wide + u"б", 3, 2, u"а" + Wide},
      {std::u16string(1, char16_t(0xD83D)) + u"а", 2, 1, std::u16string(1, char16_t(0xD83D))},
      {u"а" + std::u16string(1, char16_t(0xDE00)), 2, 2, u"а" + std::u16string(1, char16_t(0xDE00))},
  };
  // Take counts characters, not units: 1 taken from the emoji and а returns both halves of the
  // pair. A Take past the end, 5 of 2, returns the whole text.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Utf16ToUtf8(C.Text));
    EXPECT_EQ(CharacterCount(C.Text), C.Count);
    EXPECT_EQ(std::u16string(FirstCharacters(C.Text, C.Take)), C.First);
  }
}

// Day 0 is 30 December 1899, so 1 January 1900 is 2 and 1 March is 2 + 31 + 28 = 61. From there on
// the serials agree with Excel, which counts a 29 February 1900.
TEST(DateTime, SerialsMatchTheSpreadsheetCalendar) {
  struct Case { int Y, M, D; double Serial; } Cases[] = {
      {1899, 12, 30, 0}, {1900, 1, 1, 2}, {1900, 3, 1, 61}, {2020, 1, 21, 43851}, {2023, 3, 15, 45000}};
  for (const auto& C : Cases) {
    EXPECT_EQ(EncodeDate(C.Y, C.M, C.D), C.Serial) << C.Y << "-" << C.M << "-" << C.D;
    TDateParts P = DecodeDateTime(C.Serial);
    EXPECT_EQ(P.Year, C.Y);
    EXPECT_EQ(P.Month, C.M);
    EXPECT_EQ(P.Day, C.D);
  }
  EXPECT_FALSE(IsValidDate(2021, 2, 29));
  EXPECT_THROW(EncodeDate(2021, 2, 29), Exception);
}

TEST(DateTime, FormatsWithThePlatformLetters) {
  TFormatSettings Ru = TFormatSettings::Russian();
  double T = 43851.75;  // 21.01.2020 18:00
  EXPECT_EQ(FormatDateTime(u"dd.mm.yyyy", T, Ru), u"21.01.2020");
  EXPECT_EQ(FormatDateTime(u"hh.nn.ss", 43851 + EncodeTime(9, 5, 7, 0), Ru), u"09.05.07");
  EXPECT_EQ(FormatDateTime(u"yyyymmdd", T, Ru), u"20200121");
  // Here mm means minutes because it follows the hour, while in dd.mm.yyyy it is the month.
  EXPECT_EQ(FormatDateTime(u"h:mm", T, Ru), u"18:00");
  EXPECT_EQ(FormatDateTime(u"d mmmm yyyy 'г.'", T, Ru), u"21 Январь 2020 г.");
  EXPECT_EQ(DateTimeToStrFull(43851 + EncodeTime(20, 38, 14, 0), Ru), u"21.01.2020 20:38:14");
  // A serial without a fraction prints as the date alone; the .5 below brings out the time, noon.
  EXPECT_EQ(DateTimeToStr(43851, Ru), u"21.01.2020");
  EXPECT_EQ(DateTimeToStr(43851.5, Ru), u"21.01.2020 12:00:00");
}

TEST(DateTime, MillisecondRoundingCarriesIntoTheNextDay) {
  // Less than a microsecond is missing to midnight, so rounding to milliseconds gives 24:00, which
  // has to become hour 0 of the 22nd.
  TDateParts P = DecodeDateTime(43851.99999999999);
  EXPECT_EQ(P.Day, 22);
  EXPECT_EQ(P.Hour, 0);
}

TEST(DateTime, ClockCanBeFixed) {
  SetClockForTesting([] { return 43851.5; });
  EXPECT_EQ(Now(), 43851.5);
  // Without this reset, later cases in the same process would still see the fixed time. The next
  // check tells the two apart, as 43851.5 lies below 45000, 15 March 2023.
  SetClockForTesting(nullptr);
  EXPECT_GT(Now(), 45000.0);
}

TEST(Guid, RegistryFormIsBracedUpperHex) {
  std::u16string A, B;
  ASSERT_TRUE(CoCreateGuidText(A));
  ASSERT_TRUE(CoCreateGuidText(B));
  EXPECT_NE(A, B);
  ASSERT_EQ(A.size(), 38u);
  EXPECT_EQ(A.front(), u'{');
  EXPECT_EQ(A.back(), u'}');
  // The 38 units are 32 hex digits, four hyphens and the two braces at 0 and 37, which the loop
  // leaves out. Hyphens stand at 9, 14, 19 and 24, after groups of 8, 4, 4 and 4 digits.
  for (size_t I = 1; I < 37; ++I) {
    char16_t C = A[I];
    if (I == 9 || I == 14 || I == 19 || I == 24) EXPECT_EQ(C, u'-');
    else EXPECT_TRUE((C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F')) << static_cast<int>(C);
  }
}

TEST(SysUtils, TrimRemovesControlCharactersAndBlanks) {
  EXPECT_EQ(Trim(std::u16string(u"\t  ab c \r\n")), u"ab c");
  EXPECT_TRUE(IsBlank(u" \x01\x1F "));
  EXPECT_FALSE(IsBlank(u"\u00A0"));  // no-break space is above 32: not blank
}

TEST(Errors, CodesCarryTheirFixedTexts) {
  EXPECT_STREQ(EXLSError(EXLS_BADROWCOL).what(), "Invalid row or column number.");
  // CreateFmt puts the argument inside the fixed text, while CreateWithText below adds it after
  // the end.
  EXPECT_STREQ(EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, "Workbook").what(),
               "Stream not found: Workbook. File format is not Excel 97 or higher.");
  EXPECT_STREQ(EXLSError::CreateWithText(EXLS_BADFORMULA, "X").what(), "Invalid formula. X");
  EXPECT_EQ(EXLSError(EXLS_INVALIDHLINK).ErrorCode(), 16);
  EXPECT_STREQ(ECFileError(ECFILE_OPEN_DOCFILE).what(),
               "Can not open a file (probably it is already opened or does not exist)");
  EXPECT_EQ(ECFileError(ECFILE_COMMIT_STORAGE).ErrorCode(), 7);
  EXPECT_STREQ(EListError::OutOfBounds(3).what(), "List index (3) out of bounds");
  EXPECT_STREQ(EListError::OutOfBounds(2, true).what(), "List index (2) out of bounds !");
}
