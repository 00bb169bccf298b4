#pragma once
// A formula's text as the user's Russian spreadsheet shows it, for the lines that speak of it.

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

}  // namespace upd
