/*
 * Runs a callable and turns one expected exception type into a comparable value; exceptions of
 * other types pass through to the caller.
 */
#include "support/Raises.h"

#include "platform/SysUtils.h"

namespace upd::test {

TXLSErrorCode CodeOf(const std::function<void()>& AFn) {
  try {
    AFn();
  } catch (const EXLSError& E) {
    return E.ErrorCode();
  }
  return EXLS_NOERROR;
}

std::string ListErrorOf(const std::function<void()>& AFn) {
  try {
    AFn();
  } catch (const EListError& E) {
    return E.what();
  }
  return "no error";
}

}  // namespace upd::test
