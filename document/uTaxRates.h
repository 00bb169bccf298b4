#pragma once
// The tax rates ("НалСт") each format accepts: exactly the list of its schema. Format 5.01 knows
// the rates up to 2018; format 5.03 (revision 05, in force from 1 January 2026) adds 5 %, 7 %,
// 22 % and their fractions. Decimal rates take a comma ("9,09%"), and no rate has a blank in it.

#include <string>
#include <vector>

#include "document/uDeliveryNoteBuilder.h"

namespace upd {

// The rates of the format, in the schema's order.
const std::vector<std::u16string>& TaxRates(TDocumentFormat aFormat);

// Whether the text, exactly as given, is one of the format's rates.
bool IsTaxRateOf(TDocumentFormat aFormat, const std::u16string& aRate);

// Why the format refuses the rate, in Russian: none given, or not in its list (which it names);
// empty for a rate of the format.
std::u16string TaxRateRefusal(TDocumentFormat aFormat, const std::u16string& aRate);

}  // namespace upd
