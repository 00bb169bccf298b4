#pragma once
// The common exception base and the small text helpers every layer shares.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace upd {

// Base of every failure the program raises on purpose. The message is UTF-8.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& AMessage) : std::runtime_error(AMessage) {}
  std::string Message() const { return what(); }
};

// A bad position in a list or collection: "List index (N) out of bounds".
class EListError : public Exception {
 public:
  using Exception::Exception;
  // The texts differ by one trailing " !" between the sheet list and the item lists.
  static EListError OutOfBounds(long long AIndex, bool AWithBang = false);
};

// A value that cannot be converted to the asked type.
class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

// A number outside the range of the target type.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// Blank as the program defines it: characters with a code of 32 or less.
std::u16string Trim(const std::u16string& S);
std::u16string TrimLeft(const std::u16string& S);
std::u16string TrimRight(const std::u16string& S);
std::string Trim(const std::string& S);
bool IsBlank(const std::u16string& S);

std::u16string IntToStr(long long AValue);

// What a system error number means, in the user's language ("нет прав доступа"); the system's
// own English texts never reach the user.
std::u16string SysErrorMessage(int AError);

}  // namespace upd
