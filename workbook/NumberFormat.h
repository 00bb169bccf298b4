#pragma once
// Showing a cell value as its number format shows it: the value as text through a format text
// (sections, percent, fractions, scientific notation, quoted literals, digit grouping) or through
// a date-time format ([h], [mm], [ss], mmmmm, AM/PM), with the locale's separators, names and
// currency shaping the built-in formats.

#include <string>
#include <string_view>

#include "platform/FormatSettings.h"
#include "workbook/Variant.h"

namespace upd {

// Formats a number by a format text as the platform's float formatting does: "0" and "#" digit
// placeholders, the first "." the decimal separator, any "," turns on digit grouping, "E+"/"E-"
// scientific notation, quoted text and other characters copied, up to three sections split by
// ";" (positive, negative, zero; a negative number shown by its own section carries no minus).
// Digits are rounded half away from zero at 15 significant digits.
std::u16string FormatFloatText(std::u16string_view AFormat, long double AValue,
                               const TFormatSettings& ASettings = FormatSettings());

// The text of a built-in format number as the locale shapes it: the table's text (with the
// locale's date separator in 15, 16, 17), the locale's short date (14) and date-time (22), the
// currency (5-8, 41-44) and accounting (37-40) formats built from the locale; empty for other
// numbers.
std::u16string LocaleBuiltInFormatText(int AIfmt, const TFormatSettings& ASettings = FormatSettings());

// A number shown through a number format text (the cell's number rules).
std::u16string FormatNumberByFormat(long double AValue, std::u16string_view AFormat,
                                    const TFormatSettings& ASettings = FormatSettings());
// A date-time serial shown through a date format text (the cell's date rules).
std::u16string FormatDateTimeByFormat(double AValue, std::u16string_view AFormat,
                                      const TFormatSettings& ASettings = FormatSettings());

// A cell value as its format shows it. AFormatText may be empty, and then the locale's built-in
// text of AIfmt is used. 8-bit text is decoded with ACodePage.
std::u16string FormatValueAsText(const Variant& AValue, int AIfmt, std::u16string_view AFormatText,
                                 const TFormatSettings& ASettings, int ACodePage);
std::u16string FormatValueAsText(const Variant& AValue, int AIfmt, std::u16string_view AFormatText);

}  // namespace upd
