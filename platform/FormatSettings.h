#pragma once
// The user's locale settings in one record, as the designed platform keeps them: separators,
// date and time formats, month and day names, currency. Filled once at start-up from the process
// locale; the Russian settings stand in when the locale is C or POSIX (our users are Russian).

#include <array>
#include <string>

namespace upd {

struct TFormatSettings {
  char16_t DecimalSeparator = u',';
  char16_t ThousandSeparator = u'\u00A0';
  char16_t ListSeparator = u';';
  char16_t DateSeparator = u'.';
  char16_t TimeSeparator = u':';
  // Formats use the platform's letters: d, m, y for dates, h, n (or m after h), s, z for times.
  std::u16string ShortDateFormat = u"dd.mm.yyyy";
  std::u16string LongDateFormat = u"d mmmm yyyy 'г.'";
  std::u16string ShortTimeFormat = u"h:mm";
  std::u16string LongTimeFormat = u"h:mm:ss";
  std::u16string TimeAMString;
  std::u16string TimePMString;
  std::array<std::u16string, 12> ShortMonthNames;
  std::array<std::u16string, 12> LongMonthNames;
  std::array<std::u16string, 7> ShortDayNames;  // Sunday first
  std::array<std::u16string, 7> LongDayNames;
  std::u16string CurrencyString = u"₽";
  // Positive: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $". Negative: the platform's 16 patterns (0..15).
  unsigned char CurrencyFormat = 3;
  unsigned char NegCurrFormat = 8;
  unsigned char CurrencyDecimals = 2;

  static TFormatSettings Russian();
  // Settings of the C locale in the platform's English form (full stop, comma list, m/d/yyyy).
  static TFormatSettings English();
};

// The process-wide settings. Tests assign them explicitly.
TFormatSettings& FormatSettings();
// Fills FormatSettings() from the process locale (setlocale(LC_ALL, "") must have run);
// falls back to the Russian settings for C and POSIX.
void InitFormatSettingsFromLocale();

}  // namespace upd
