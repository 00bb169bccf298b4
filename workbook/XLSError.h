#pragma once
// The reader's and the model's error model: two exception classes with numbered codes whose
// messages are fixed English texts looked up by the code.

#include <initializer_list>
#include <string>

#include "platform/SysUtils.h"

namespace upd {

enum TXLSErrorCode {
  EXLS_NOERROR,
  EXLS_NOTENOUGHBUFFER,
  EXLS_STREAMNOTFOUND,
  EXLS_BADCELLVALUE,
  EXLS_BADCELLPROPERTY,
  EXLS_BADROWCOL,
  EXLS_BADSHEETNAME,
  EXLS_BADSHEETNAMELENGTH,
  EXLS_BADFORMULA,
  EXLS_BADFORMULAFUNCTION,
  EXLS_FMLASTRINGTOOLONG,
  EXLS_INVALIDNAME,
  EXLS_NOSHEETS,
  EXLS_UNKNOWNFORMULA,
  EXLS_INVALIDLINKTABLE,
  EXLS_INVALIDDRAWING,
  EXLS_INVALIDHLINK,
  // The .xlsx reader's failures. Their texts are Russian, since the user meets them as they are:
  // they name the file (and the sheet) to fix.
  EXLS_XLSXDAMAGED,       // file, what is wrong
  EXLS_XLSXNOWORKBOOK,    // file
  EXLS_XLSXSHEETCUT,      // sheet number, sheet name, file, first cell beyond the model
};
constexpr int kXLSErrorCodeCount = EXLS_XLSXSHEETCUT + 1;

enum TCFileErrorCode {
  ECFILE_CREATE_DOCFILE,
  ECFILE_CREATE_STREAM,
  ECFILE_CREATE_STORAGE,
  ECFILE_OPEN_DOCFILE,
  ECFILE_OPEN_STREAM,
  ECFILE_OPEN_STORAGE,
  ECFILE_STREAM_SETPOSITION,
  ECFILE_COMMIT_STORAGE,
};
constexpr int kCFileErrorCodeCount = ECFILE_COMMIT_STORAGE + 1;

const char* XLSErrorText(TXLSErrorCode ACode);
const char* CFileErrorText(TCFileErrorCode ACode);

class EXLSError : public Exception {
 public:
  explicit EXLSError(TXLSErrorCode ACode);
  // The code's text used as a format: "%s" is replaced by AArg (UTF-8).
  static EXLSError CreateFmt(TXLSErrorCode ACode, const std::string& AArg);
  // The code's text with its "%s" replaced in turn by AArgs (UTF-8).
  static EXLSError CreateFmtArgs(TXLSErrorCode ACode, std::initializer_list<std::string> AArgs);
  // The code's text, a blank, then AText.
  static EXLSError CreateWithText(TXLSErrorCode ACode, const std::string& AText);
  TXLSErrorCode ErrorCode() const { return FErrorCode; }

 private:
  EXLSError(TXLSErrorCode ACode, const std::string& AMessage);
  TXLSErrorCode FErrorCode;
};

class ECFileError : public Exception {
 public:
  explicit ECFileError(TCFileErrorCode ACode);
  TCFileErrorCode ErrorCode() const { return FErrorCode; }

 private:
  TCFileErrorCode FErrorCode;
};

// Plain-message failures of the reader.
inline constexpr const char* kErrBiffRecord = "Error: BIFF record can not be processed";
inline constexpr const char* kErrEncryptionNotSupported = "Error: data is protected, and this encryption type not supported.";
inline constexpr const char* kErrStrongEncryption = "Error: strong encryption not supported.";
inline constexpr const char* kErrInvalidPassword = "Error: file is protected, and password is invalid!";
inline constexpr const char* kErrPasswordLength = "File protection password must have 0-15 characters.";

// A password that does not open an encrypted workbook, told by its kind: the caller asks again
// without reading the text (which is kErrInvalidPassword or kErrPasswordLength).
class EPasswordError : public Exception {
 public:
  enum TKind { pkInvalid, pkTooLong };
  explicit EPasswordError(TKind AKind)
      : Exception(AKind == pkTooLong ? kErrPasswordLength : kErrInvalidPassword), FKind(AKind) {}
  TKind Kind() const { return FKind; }

 private:
  TKind FKind;
};

// What a probe of a workbook's protection finds (TXLSFile::GetFileProtectionMethod).
enum TFileProtectionMethod : int {
  fpmUnsupported = -1,  // encrypted in a way the reader does not read
  fpmNone = 0,          // not encrypted, or opened by the default password
  fpmPassword = 10,     // a password of the user's is needed
};

}  // namespace upd
