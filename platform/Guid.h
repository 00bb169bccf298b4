#pragma once
#include <string>

namespace upd {
// A new random GUID in the registry text form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
// Returns false (and leaves AText empty) when no GUID can be made.
bool CoCreateGuidText(std::u16string& AText);
}  // namespace upd
