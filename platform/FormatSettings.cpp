/*
 * Holds one process-wide record of separators, formats and names, and can refill it from the
 * process locale. The record starts out Russian on first use. The refill begins with a fresh
 * Russian copy, converts each locale text to UTF-16, translates the strftime patterns into the
 * platform's format letters, and overwrites the fields for which the locale gives something
 * usable. It then assigns the finished copy over the shared record, so settings assigned before
 * the refill are lost. Access to the shared record takes no lock.
 */
#include "platform/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/CodePage.h"

namespace upd {

// Sets only the names; separators, formats and currency come from the member initialisers in the
// header, which are already the Russian ones.
TFormatSettings TFormatSettings::Russian() {
  TFormatSettings S;
  S.ShortMonthNames = {u"янв", u"фев", u"мар", u"апр", u"май", u"июн",
                       u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};
  S.LongMonthNames = {u"Январь", u"Февраль", u"Март",     u"Апрель",  u"Май",    u"Июнь",
                      u"Июль",   u"Август",  u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
  S.ShortDayNames = {u"Вс", u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб"};
  S.LongDayNames = {u"воскресенье", u"понедельник", u"вторник", u"среда",
                    u"четверг",     u"пятница",     u"суббота"};
  return S;
}

TFormatSettings TFormatSettings::English() {
  TFormatSettings S;
  S.DecimalSeparator = u'.';
  S.ThousandSeparator = u',';
  S.ListSeparator = u',';
  S.DateSeparator = u'/';
  S.TimeSeparator = u':';
  // An m means the month here, but minutes when it follows h, as in the time formats below.
  S.ShortDateFormat = u"m/d/yyyy";
  S.LongDateFormat = u"dddd, mmmm d, yyyy";
  S.ShortTimeFormat = u"h:mm AMPM";
  S.LongTimeFormat = u"h:mm:ss AMPM";
  S.TimeAMString = u"AM";
  S.TimePMString = u"PM";
  S.ShortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  S.LongMonthNames = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                      u"July",    u"August",   u"September", u"October", u"November", u"December"};
  S.ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  S.LongDayNames = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
  S.CurrencyString = u"$";
  S.CurrencyFormat = 0;
  S.NegCurrFormat = 0;
  return S;
}

// Built on the first call; callers get a reference, so a change made through it is seen
// everywhere.
TFormatSettings& FormatSettings() {
  static TFormatSettings Settings = TFormatSettings::Russian();
  return Settings;
}

namespace {

// A null text gives an empty string, which the checks on separators, currency and formats take as
// "keep the default".
std::u16string FromLocale(const char* AText) {
  if (!AText) return {};
  // nl_langinfo answers in the locale's own charset; UTF-8 locales are the norm on Linux.
  const char* Codeset = nl_langinfo(CODESET);
  if (Codeset && (std::strcmp(Codeset, "UTF-8") == 0 || std::strcmp(Codeset, "utf8") == 0))
    return Utf8ToUtf16(AText);
  return WidenLatin1(AText);
}

// strftime's date format ("%d.%m.%Y") into the platform's letters ("dd.mm.yyyy").
std::u16string FromStrftime(const std::u16string& F, bool ATime) {
  std::u16string Out;
  for (size_t I = 0; I < F.size(); ++I) {
    // A lone % at the very end has no conversion letter and is copied as it stands.
    if (F[I] != u'%' || I + 1 >= F.size()) {
      Out += F[I];
      continue;
    }
    char16_t C = F[++I];
    // Modifiers are skipped and the letter after them decides: "%-d" gives "dd", just like "%d".
    if (C == u'E' || C == u'O' || C == u'-') {
      if (I + 1 >= F.size()) break;
      C = F[++I];
    }
    switch (C) {
      case u'd': Out += u"dd"; break;
      case u'e': Out += u"d"; break;
      case u'm': Out += u"mm"; break;
      case u'y': Out += u"yy"; break;
      case u'Y': Out += u"yyyy"; break;
      case u'b': case u'h': Out += u"mmm"; break;
      case u'B': Out += u"mmmm"; break;
      case u'a': Out += u"ddd"; break;
      case u'A': Out += u"dddd"; break;
      case u'H': Out += u"hh"; break;
      case u'I': Out += u"hh"; break;
      case u'k': case u'l': Out += u"h"; break;
      // Minutes become "nn" in a time format, since "mm" alone would read as the month.
      case u'M': Out += ATime ? u"nn" : u"mm"; break;
      case u'S': Out += u"ss"; break;
      case u'p': Out += u"AMPM"; break;
      case u'T': Out += u"hh:nn:ss"; break;
      case u'R': Out += u"hh:nn"; break;
      case u'D': Out += u"mm/dd/yy"; break;
      case u'F': Out += u"yyyy-mm-dd"; break;
      case u'%': Out += u'%'; break;
      // An unknown conversion adds nothing, so a format made only of such ones comes back empty.
      default: break;
    }
  }
  return Out;
}

// The first character that is no ASCII letter: "dd/mm/yyyy" gives '/', while "yyyymmdd" has none
// and gives ADefault.
char16_t FirstSeparator(const std::u16string& AFormat, char16_t ADefault) {
  for (char16_t C : AFormat)
    if (!((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'))) return C;
  return ADefault;
}

}  // namespace

void InitFormatSettingsFromLocale() {
  // With a null second argument setlocale only reports the current locale and changes nothing.
  const char* Name = setlocale(LC_TIME, nullptr);
  const char* Numeric = setlocale(LC_NUMERIC, nullptr);
  auto IsPlain = [](const char* N) {
    // The prefix test also catches names such as "C.UTF-8".
    return !N || std::strcmp(N, "C") == 0 || std::strcmp(N, "POSIX") == 0 || std::strncmp(N, "C.", 2) == 0;
  };
  TFormatSettings S = TFormatSettings::Russian();
  // Both categories must be plain; if just one names a real locale, the values are read below.
  if (IsPlain(Name) && IsPlain(Numeric)) {
    FormatSettings() = S;
    return;
  }
  if (const lconv* L = localeconv()) {
    std::u16string Dec = FromLocale(L->decimal_point);
    // The field holds one UTF-16 unit, so an empty or longer separator leaves the Russian one in
    // place.
    if (Dec.size() == 1) S.DecimalSeparator = Dec[0];
    std::u16string Thou = FromLocale(L->thousands_sep);
    if (Thou.size() == 1) S.ThousandSeparator = Thou[0];
    std::u16string Cur = FromLocale(L->currency_symbol);
    if (!Cur.empty()) S.CurrencyString = Cur;
    // CHAR_MAX stands for "not specified" in lconv; the range check rejects it and the two
    // decimals stay.
    if (L->frac_digits >= 0 && L->frac_digits <= 9) S.CurrencyDecimals = static_cast<unsigned char>(L->frac_digits);
    // Position and space add up to the format number: a symbol after the amount with a space is 1
    // + 2 = 3, "1 $"; one directly before it is 0, "$1".
    if (L->p_cs_precedes != CHAR_MAX)
      S.CurrencyFormat = static_cast<unsigned char>((L->p_cs_precedes ? 0 : 1) + (L->p_sep_by_space == 1 ? 2 : 0));
  }
  // The list separator follows the decimal one, as on the designed platform.
  S.ListSeparator = S.DecimalSeparator == u',' ? u';' : u',';
  std::u16string DFmt = FromStrftime(FromLocale(nl_langinfo(D_FMT)), false);
  if (!DFmt.empty()) {
    S.ShortDateFormat = DFmt;
    S.DateSeparator = FirstSeparator(DFmt, S.DateSeparator);
  }
  std::u16string TFmt = FromStrftime(FromLocale(nl_langinfo(T_FMT)), true);
  if (!TFmt.empty()) {
    S.LongTimeFormat = TFmt;
    S.TimeSeparator = FirstSeparator(TFmt, S.TimeSeparator);
  }
  S.TimeAMString = FromLocale(nl_langinfo(AM_STR));
  S.TimePMString = FromLocale(nl_langinfo(PM_STR));
  static const nl_item Mon[12] = {MON_1, MON_2, MON_3, MON_4, MON_5, MON_6, MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static const nl_item AbMon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4, ABMON_5, ABMON_6,
                                    ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  // DAY_1 and ABDAY_1 are Sunday, which matches the record's Sunday-first arrays.
  static const nl_item Day[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static const nl_item AbDay[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  for (int I = 0; I < 12; ++I) {
    S.LongMonthNames[I] = FromLocale(nl_langinfo(Mon[I]));
    S.ShortMonthNames[I] = FromLocale(nl_langinfo(AbMon[I]));
  }
  for (int I = 0; I < 7; ++I) {
    S.LongDayNames[I] = FromLocale(nl_langinfo(Day[I]));
    S.ShortDayNames[I] = FromLocale(nl_langinfo(AbDay[I]));
  }
  FormatSettings() = S;
}

}  // namespace upd
