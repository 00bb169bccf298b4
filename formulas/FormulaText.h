#pragma once
// A formula's text as the user's Russian spreadsheet shows it, for the lines that speak of it, and
// a number as its General format turns it into text.

#include <string>
#include <string_view>

namespace upd {

// AText (without the leading "="), written with AListSeparator between function arguments and
// ADecimalSeparator in numbers, the functions by their English names as files store them: the
// same formula with the Russian names (ОКРУГЛ, СУММ, ЕСЛИ), ";" between arguments, the decimal
// comma, ИСТИНА and ЛОЖЬ. Texts in quotes, sheet names and references stay as they are; a function
// without a Russian name keeps its own. A text longer than AMaxLength characters is cut with "…".
std::u16string RussianFormulaText(std::u16string_view AText, char16_t AListSeparator, char16_t ADecimalSeparator,
                                  size_t AMaxLength = 80);

// A number as text as Excel's General format writes it where a number becomes text (concatenation,
// LEN, a number in a text field): at most 15 significant digits, ADecimalSeparator (the comma of
// a Russian spreadsheet), fixed notation while the number is below 10^15 and needs no more than 15
// places after the separator, else scientific with a signed exponent of two digits at least:
// "0,000012345", "1E+20", "3,33333333333333E-06". LibreOffice writes small numbers with an
// exponent sooner ("1,2345E-05"); this follows Excel.
std::u16string GeneralNumberText(double AValue, char16_t ADecimalSeparator);

}  // namespace upd
