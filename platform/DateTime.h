#pragma once
// Date-time serials: a double counting days since 1899-12-30, the fraction being the time of day.

#include <functional>
#include <string>
#include <string_view>

#include "platform/FormatSettings.h"

namespace upd {

using TDateTime = double;

struct TDateParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
  int DayOfWeek = 0;  // 1 = Sunday .. 7 = Saturday
};

bool IsValidDate(int AYear, int AMonth, int ADay);
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AResult);
TDateTime EncodeDate(int AYear, int AMonth, int ADay);  // raises EConvertError-like Exception when invalid
TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec);
// Splits a serial into its calendar parts (milliseconds rounded; a day boundary carries over).
TDateParts DecodeDateTime(TDateTime AValue);

// The current local date-time. Tests replace the clock.
TDateTime Now();
void SetClockForTesting(std::function<TDateTime()> AClock);

// Formats a serial with the platform's format letters: d dd ddd dddd ddddd dddddd, m mm mmm mmmm
// (minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm,
// / and : as the locale's separators, and quoted literals.
std::u16string FormatDateTime(std::u16string_view AFormat, TDateTime AValue,
                              const TFormatSettings& ASettings = FormatSettings());
// Short date, then a blank and the long time when the time of day is not zero.
std::u16string DateTimeToStr(TDateTime AValue, const TFormatSettings& ASettings = FormatSettings());
// Short date, a blank and the long time, always: the run log's time stamp.
std::u16string DateTimeToStrFull(TDateTime AValue, const TFormatSettings& ASettings = FormatSettings());

}  // namespace upd
