#pragma once
// The subjects of the Russian Federation by their two-digit code, as the tax service's
// directory of regions names them. Format 5.03 wants the region's name beside its code in every
// Russian address.

#include <string>

namespace upd {

// The name of the subject with that code ("77" gives "г. Москва"); empty when the text is not
// one of the codes in force (codes are exactly two digits, "01" to "95" and "99").
std::u16string RegionName(const std::u16string& aCode);

}  // namespace upd
