#pragma once
// The data module: preparation of ".xlsx" and ".csv" input as an ".xls" copy (through
// LibreOffice Calc, run headless), the program's temporary folder, the GUID text of output file
// names and the country code lookup. One instance lives as long as the program.

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/SysUtils.h"

namespace upd {

// LibreOffice is not installed (or cannot be started): ".xlsx" and ".csv" cannot be prepared.
// PrepareXLSFile lets this reach its caller, as the run frame expects of a missing spreadsheet
// application.
class EOfficeUnavailable : public Exception {
 public:
  using Exception::Exception;
};

class TDM {
 public:
  // Where preparation failures go as plain lines: the event log's WriteLog in the program.
  using TLogWriter = std::function<void(const std::u16string&)>;

  struct TCountry {
    std::u16string_view Key;   // the Russian name as the table holds it
    std::u16string_view Code;  // three digits of the classifier of countries (OKSM)
  };

  explicit TDM(TLogWriter aWriteLog);

  // A new GUID as 36 characters "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper case, no braces;
  // empty when the platform cannot make one.
  static std::u16string GetGUID();

  // The country code of a country name: aCountry is upper-cased (Unicode) and looked for inside
  // every key of the table in order; the last key containing it gives the code. Empty when none.
  static std::u16string GetCountryCode(const std::u16string& aCountry);
  // The whole table, in its order.
  static std::span<const TCountry> CountryTable();

  // The user's temporary folder ($TMPDIR when it is an absolute path, else /tmp), ending in '/'.
  static std::u16string GetTempDirectory();

  // Empty on success, else the failure's text (also written to the log). Inputs whose extension
  // is exactly ".xlsx" or ".csv" are converted by LibreOffice into "<name without extension>.xls"
  // in the program's temporary folder (a folder of the user's own inside GetTempDirectory, or
  // "Temp/" beside the program when that cannot be had), and aFileName then names the copy: it is
  // replaced once the input has been read, before the copy is written, so after a failed save it
  // names the copy that was to be written; after a failed read it is unchanged. Other inputs are
  // left alone. Raises EOfficeUnavailable when LibreOffice is not there.
  std::u16string PrepareXLSFile(std::u16string& aFileName);

  // How long one LibreOffice conversion may take before it is stopped.
  std::chrono::milliseconds ConversionTimeLimit() const { return FConversionTimeLimit; }
  void SetConversionTimeLimit(std::chrono::milliseconds aLimit) { FConversionTimeLimit = aLimit; }

 private:
  TLogWriter FWriteLog;
  std::chrono::milliseconds FConversionTimeLimit = std::chrono::minutes(2);
};

}  // namespace upd
