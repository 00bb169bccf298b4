#pragma once
// The data module: preparation of ".xlsx" and ".csv" input as an ".xls" copy (through
// LibreOffice Calc, run headless) in a folder of the run's own, the user's temporary folder, the
// GUID text of output file names and the country code lookup. One instance lives as long as the
// program.

#include <chrono>
#include <cstdint>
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

// A folder of one conversion run's own, for everything its preparation writes: made on first use
// with mkdtemp inside the user's private temporary folder, removed with all it holds when the
// object goes. Two runs never share a file, whatever their inputs are called.
class TRunFolder {
 public:
  TRunFolder() = default;
  ~TRunFolder();
  TRunFolder(const TRunFolder&) = delete;
  TRunFolder& operator=(const TRunFolder&) = delete;

  // Makes the folder unless it is there: empty text on success, else why not (Russian). The
  // private folder "Mirelbo-<uid>" in GetTempDirectory is made with mode 0700 and used only when
  // it is a real folder (no symbolic link) owned by the user.
  std::u16string Make();
  // The folder, ending in '/'; empty until made.
  const std::u16string& Path() const { return FPath; }
  // The private folder that holds the run folders.
  static std::u16string PrivateFolder();

 private:
  std::u16string FPath;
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

  // How an input is to be prepared: by its extension (".xlsx" and ".csv" in any case, others
  // not at all), or as a workbook package or a CSV text whatever its name says.
  enum class TPrepareAs { ByExtension, Workbook, Csv };

  // Empty on success, else the failure's text (also written to the log). An input to prepare is
  // converted by LibreOffice into "<name without extension>.xls" inside aRunFolder (made on first
  // use), and aFileName then names that copy: it is replaced once the folder is there and the
  // input has been read, before the copy is written, so after a failed save it names the copy
  // that was to be written; after a failure to read the input or to have the folder it is
  // unchanged (the text says why). Other inputs are left alone. Raises EOfficeUnavailable when
  // LibreOffice is not there.
  std::u16string PrepareXLSFile(std::u16string& aFileName, TRunFolder& aRunFolder,
                                TPrepareAs aPrepareAs = TPrepareAs::ByExtension);

  // The extension from the last dot of the name's last part, dot included, in lower case
  // (".XLSX" and ".xlsx" are the same); empty when there is none.
  static std::u16string LowerCaseExtension(const std::u16string& aFileName);

  // How long one LibreOffice conversion may take before it is stopped.
  std::chrono::milliseconds ConversionTimeLimit() const { return FConversionTimeLimit; }
  void SetConversionTimeLimit(std::chrono::milliseconds aLimit) { FConversionTimeLimit = aLimit; }
  // How much address space LibreOffice (and each process it starts) may take, in bytes: a
  // conversion of a real form needs well under half of it, a hostile package no more.
  uint64_t OfficeMemoryLimit() const { return FOfficeMemoryLimit; }
  void SetOfficeMemoryLimit(uint64_t aBytes) { FOfficeMemoryLimit = aBytes; }

 private:
  TLogWriter FWriteLog;
  std::chrono::milliseconds FConversionTimeLimit = std::chrono::minutes(2);
  uint64_t FOfficeMemoryLimit = uint64_t{1536} << 20;
};

}  // namespace upd
