#pragma once
// What a call raises, as a value a test can compare.

#include <functional>
#include <string>

#include "workbook/XLSError.h"

namespace upd::test {

// The code of the EXLSError AFn raises; EXLS_NOERROR when it returns.
TXLSErrorCode CodeOf(const std::function<void()>& AFn);
// The message of the EListError AFn raises; "no error" when it returns.
std::string ListErrorOf(const std::function<void()>& AFn);

}  // namespace upd::test
