/*
 * Converts between calendar dates, clock times and day-count serials, and writes serials as text
 * by format letters. Dates go through std::chrono day arithmetic against one epoch, so encoding
 * and decoding agree on what serial 0 is. Formatting first decodes the serial into parts, then
 * walks the format string once, calling itself for the letters that stand for a whole locale
 * format. The current time comes from a replaceable clock kept in a function-local static, with
 * the system's local time used while no replacement is set.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/SysUtils.h"

namespace upd {

namespace {
using namespace std::chrono;
// Serial 0. Counting on from it, 1900-01-01 is 2 and 2024-01-01 is 45292.
constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};
constexpr long long kMSecPerDay = 86400000LL;

// An empty function here means the system clock. Being a local static, it is constructed on first
// use, whatever the order of other static initialisation.
std::function<TDateTime()>& Clock() {
  static std::function<TDateTime()> C;
  return C;
}
}  // namespace

bool IsValidDate(int AYear, int AMonth, int ADay) {
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1) return false;
  return year_month_day{year{AYear}, month{static_cast<unsigned>(AMonth)}, day{static_cast<unsigned>(ADay)}}.ok();
}

// AResult is written only on success, so a caller's earlier value survives an invalid date.
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AResult) {
  if (!IsValidDate(AYear, AMonth, ADay)) return false;
  sys_days D{year{AYear} / month{static_cast<unsigned>(AMonth)} / day{static_cast<unsigned>(ADay)}};
  AResult = static_cast<double>((D - kEpoch).count());
  return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
  TDateTime R;
  if (!TryEncodeDate(AYear, AMonth, ADay, R)) throw Exception("Invalid argument to date encode");
  return R;
}

// Checks no ranges: 6:00 gives 21600000 / 86400000 = 0.25, and hour 24 gives 1.0, a whole day. The
// 60.0 factors keep the arithmetic in double, so large hours do not overflow an int.
TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec) {
  return (((AHour * 60.0 + AMin) * 60.0 + ASec) * 1000.0 + AMSec) / static_cast<double>(kMSecPerDay);
}

TDateParts DecodeDateTime(TDateTime AValue) {
  TDateParts P;
  P.DayOfWeek = 7;  // 1899-12-30 was a Saturday; out-of-range serials decode as that day
  // The limits are 0001-01-01 and the end of 9999-12-31. The upper one stops short of midnight so
  // that the carry below cannot reach year 10000. NaN and infinities must leave here too, before
  // the cast to an integer.
  if (!std::isfinite(AValue) || AValue > 2958465.99999 || AValue < -693593.0) return P;
  // The integer part counts days; the fraction is the time of day, also for negative serials.
  double Whole = std::trunc(AValue);
  long long Days = static_cast<long long>(Whole);
  // The fraction counts forward from midnight even when the serial is negative: -1.25 is day -1 at
  // 0.25, so 1899-12-29 06:00.
  long long MSec = std::llround(std::fabs(AValue - Whole) * kMSecPerDay);
  // Rounding may fill the whole day: 1.9999999999 rounds to 86400000 ms and becomes day 2 at 0:00.
  // Without the carry the hour would be 24. Negative serials carry away from zero, as their whole
  // part grows that way.
  if (MSec >= kMSecPerDay) {
    MSec -= kMSecPerDay;
    Days += AValue < 0 ? -1 : 1;
  }
  sys_days D = kEpoch + days{Days};
  year_month_day Ymd{D};
  P.Year = static_cast<int>(Ymd.year());
  P.Month = static_cast<int>(static_cast<unsigned>(Ymd.month()));
  P.Day = static_cast<int>(static_cast<unsigned>(Ymd.day()));
  P.DayOfWeek = static_cast<int>(weekday{D}.c_encoding()) + 1;
  P.Hour = static_cast<int>(MSec / 3600000);
  P.Minute = static_cast<int>(MSec / 60000 % 60);
  P.Second = static_cast<int>(MSec / 1000 % 60);
  P.MSec = static_cast<int>(MSec % 1000);
  return P;
}

TDateTime Now() {
  if (Clock()) return Clock()();
  auto Tp = system_clock::now();
  std::time_t T = system_clock::to_time_t(Tp);
  std::tm Local{};
  localtime_r(&T, &Local);
  // Taken from the same Tp as the calendar fields, so the milliseconds belong to the second they
  // are added to.
  long long Ms = duration_cast<milliseconds>(Tp.time_since_epoch()).count() % 1000;
  return EncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday) +
         EncodeTime(Local.tm_hour, Local.tm_min, Local.tm_sec, static_cast<int>(Ms));
}

// An empty function brings the system clock back.
void SetClockForTesting(std::function<TDateTime()> AClock) { Clock() = std::move(AClock); }

namespace {

// Pads with zeros on the left but cuts nothing: a value wider than AWidth comes out whole.
std::u16string Num(int AValue, int AWidth) {
  std::string S = std::to_string(AValue);
  while (static_cast<int>(S.size()) < AWidth) S.insert(S.begin(), '0');
  return std::u16string(S.begin(), S.end());
}

// Folds the case of ASCII letters only. A word that would run past the end of S simply does not
// match, so callers may ask at any position.
bool StartsWithCI(std::u16string_view S, size_t Pos, std::u16string_view What) {
  if (Pos + What.size() > S.size()) return false;
  for (size_t I = 0; I < What.size(); ++I) {
    char16_t A = S[Pos + I], B = What[I];
    if (A >= u'A' && A <= u'Z') A = static_cast<char16_t>(A + 32);
    if (B >= u'A' && B <= u'Z') B = static_cast<char16_t>(B + 32);
    if (A != B) return false;
  }
  return true;
}

char16_t Lower(char16_t C) { return (C >= u'A' && C <= u'Z') ? static_cast<char16_t>(C + 32) : C; }

void FormatInto(std::u16string& Out, std::u16string_view F, const TDateParts& P, const TFormatSettings& S,
                int ADepth) {
  // Locale formats may themselves contain c, t or ddddd. The depth limit ends a format that refers
  // back to itself; what lies deeper adds nothing.
  if (ADepth > 2) return;
  // An am/pm marker anywhere in the format switches hours to the 12-hour clock.
  bool Clock12 = false;
  for (size_t I = 0; I < F.size(); ++I)
    if (StartsWithCI(F, I, u"am/pm") || StartsWithCI(F, I, u"a/p") || StartsWithCI(F, I, u"ampm")) Clock12 = true;
  // Decides whether m means minutes. Separators and literals leave it set, so in "dd.mm.yyyy
  // hh:mm" the first mm is the month and the second, after hh and the colon, the minutes.
  bool LastWasHour = false;
  size_t I = 0;
  while (I < F.size()) {
    char16_t C = F[I];
    char16_t L = Lower(C);
    size_t Run = 1;
    while (I + Run < F.size() && Lower(F[I + Run]) == L) ++Run;
    if (C == u'"' || C == u'\'') {
      size_t J = I + 1;
      while (J < F.size() && F[J] != C) Out += F[J++];
      I = J + 1;
      continue;
    }
    // The markers must be matched before the switch, which would read the m in them as a month.
    // The case of the marker's first letter picks the case of the output.
    if (StartsWithCI(F, I, u"am/pm")) {
      Out += P.Hour < 12 ? (F[I] == u'a' ? u"am" : u"AM") : (F[I] == u'a' ? u"pm" : u"PM");
      I += 5;
      continue;
    }
    if (StartsWithCI(F, I, u"a/p")) {
      Out += P.Hour < 12 ? (F[I] == u'a' ? u"a" : u"A") : (F[I] == u'a' ? u"p" : u"P");
      I += 3;
      continue;
    }
    if (StartsWithCI(F, I, u"ampm")) {
      Out += P.Hour < 12 ? S.TimeAMString : S.TimePMString;
      I += 4;
      continue;
    }
    // Midnight and noon both show as 12 on the 12-hour clock, and 13 as 1.
    int H12 = P.Hour % 12 == 0 ? 12 : P.Hour % 12;
    int Hour = Clock12 ? H12 : P.Hour;
    switch (L) {
      case u'y':
        Out += Run <= 2 ? Num(P.Year % 100, 2) : Num(P.Year, 4);
        LastWasHour = false;
        break;
      case u'd':
        // The name lists are indexed from Sunday = 0. DecodeDateTime gives 1..7 even for a serial
        // it refuses, which keeps the index in range.
        if (Run == 1) Out += Num(P.Day, 1);
        else if (Run == 2) Out += Num(P.Day, 2);
        else if (Run == 3) Out += S.ShortDayNames[P.DayOfWeek - 1];
        else if (Run == 4) Out += S.LongDayNames[P.DayOfWeek - 1];
        else if (Run == 5) FormatInto(Out, S.ShortDateFormat, P, S, ADepth + 1);
        else FormatInto(Out, S.LongDateFormat, P, S, ADepth + 1);
        LastWasHour = false;
        break;
      case u'm':
        // Only m and mm can be minutes; mmm after an hour is still a month name.
        if (LastWasHour && Run <= 2) {
          Out += Num(P.Minute, Run == 1 ? 1 : 2);
        } else if (Run == 1) Out += Num(P.Month, 1);
        else if (Run == 2) Out += Num(P.Month, 2);
        else if (Run == 3) Out += S.ShortMonthNames[P.Month - 1];
        else Out += S.LongMonthNames[P.Month - 1];
        LastWasHour = false;
        break;
      case u'h':
        Out += Num(Hour, Run == 1 ? 1 : 2);
        LastWasHour = true;
        break;
      case u'n':
        Out += Num(P.Minute, Run == 1 ? 1 : 2);
        LastWasHour = false;
        break;
      case u's':
        Out += Num(P.Second, Run == 1 ? 1 : 2);
        LastWasHour = false;
        break;
      case u'z':
        Out += Num(P.MSec, Run >= 3 ? 3 : 1);
        if (Run > 3) Run = 3;
        LastWasHour = false;
        break;
      case u't':
        FormatInto(Out, Run == 1 ? S.ShortTimeFormat : S.LongTimeFormat, P, S, ADepth + 1);
        if (Run > 2) Run = 2;
        LastWasHour = false;
        break;
      case u'c':
        FormatInto(Out, S.ShortDateFormat, P, S, ADepth + 1);
        // Parts are already rounded to milliseconds, so a time of day that rounds to midnight
        // shows the date alone.
        if (P.Hour || P.Minute || P.Second || P.MSec) {
          Out += u' ';
          FormatInto(Out, S.LongTimeFormat, P, S, ADepth + 1);
        }
        Run = 1;
        break;
      case u'/':
        Out += S.DateSeparator;
        Run = 1;
        break;
      case u':':
        Out += S.TimeSeparator;
        Run = 1;
        break;
      default:
        Out += C;
        Run = 1;
        break;
    }
    // A run of more letters than a specifier takes: the long forms cap it.
    if (L == u'y' && Run > 4) Run = 4;
    if (L == u'd' && Run > 6) Run = 6;
    if (L == u'm' && Run > 4) Run = 4;
    if ((L == u'h' || L == u'n' || L == u's') && Run > 2) Run = 2;
    // Letters beyond a cap are read as a new specifier: "yyyyyy" for 2024 writes 2024, moves on
    // four letters, then reads the remaining yy and writes 24.
    I += Run;
  }
}

}  // namespace

std::u16string FormatDateTime(std::u16string_view AFormat, TDateTime AValue, const TFormatSettings& ASettings) {
  std::u16string Out;
  TDateParts P = DecodeDateTime(AValue);
  if (AFormat.empty()) AFormat = u"c";
  FormatInto(Out, AFormat, P, ASettings, 0);
  return Out;
}

std::u16string DateTimeToStr(TDateTime AValue, const TFormatSettings& ASettings) {
  return FormatDateTime(u"c", AValue, ASettings);
}

std::u16string DateTimeToStrFull(TDateTime AValue, const TFormatSettings& ASettings) {
  // Two separate formats, so an am/pm marker in the time format does not affect the date format.
  return FormatDateTime(ASettings.ShortDateFormat, AValue, ASettings) + u" " +
         FormatDateTime(ASettings.LongTimeFormat, AValue, ASettings);
}

}  // namespace upd
