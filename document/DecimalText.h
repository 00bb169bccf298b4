#pragma once
// Numbers as the exchange format's decimals take them: a full stop whatever the user's regional
// settings, no exponent where the schema's xs:decimal forbids one.

#include <string>

namespace upd {

// An amount: rounded to 15 significant digits; fixed notation while the rounded magnitude is
// within [0.0001, 10^15), otherwise one digit, the rest after a full stop and "E" with the
// exponent. Trailing zeros never show.
std::string DecimalText(long double aValue);

// A quantity: the value a spreadsheet holds (15 significant digits) in fixed notation, rounded
// half away from zero to at most 11 fraction digits, as the quantity attribute allows. Never an
// exponent; trailing zeros and a bare full stop never show; a value that rounds to zero is "0".
std::string QuantityText(long double aValue);

}  // namespace upd
