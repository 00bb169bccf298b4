/*
 * Draws a random UUID and widens its upper-case text to UTF-16 between braces.
 */
#include "platform/Guid.h"

#include <uuid/uuid.h>

namespace upd {

bool CoCreateGuidText(std::u16string& AText) {
  AText.clear();
  uuid_t Id;
  uuid_generate_random(Id);
  // 36 characters and the closing zero.
  char Buf[37];
  uuid_unparse_upper(Id, Buf);
  AText = u"{";
  for (int I = 0; I < 36; ++I) AText += static_cast<char16_t>(Buf[I]);
  AText += u"}";
  return true;
}

}  // namespace upd
