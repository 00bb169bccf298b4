#pragma once
// TXLSFile: the one object through which the program opens an .xls workbook. It owns the
// workbook model, holds the reading options and runs a TXLSReader per open.
//
//   TXLSFile File;
//   File.OpenFile(u"/path/note.xls");                 // raises on any failure
//   TCell* C = File.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(2, 3);   // D3
//
// Failures are exceptions: ECFileError (the file cannot be opened as a compound file),
// EXLSError (no "Workbook" stream, bad data in the model or the link table), Exception with
// the reader's plain messages (encryption, password), their texts in workbook/XLSError.h; and
// EXLSReadError (XLSDiagnostics.h), in Russian, for a workbook whose sheet data is cut short.
// What the read passed over (a picture, chart or note it could not decode) is listed in
// Diagnostics().
// Writing workbooks is not part of this program.

#include <memory>
#include <string>
#include <vector>

#include "reader/Streams.h"
#include "reader/XLSDiagnostics.h"
#include "reader/XLSReader.h"
#include "workbook/XLSError.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

class TXLSFile {
 public:
  // One empty sheet; default options; the code page and list separator (process-wide) set to
  // the system's ANSI code page and the low byte of the user's list separator.
  TXLSFile();
  ~TXLSFile();
  TXLSFile(const TXLSFile&) = delete;
  TXLSFile& operator=(const TXLSFile&) = delete;

  TWorkbook* Workbook() const { return FWorkbook.get(); }

  const TProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TProgressEvent AValue) { FOnProgress = std::move(AValue); }

  // True after a successful open, false after Clear or a failed open.
  bool DataFromFile() const { return FDataFromFile; }

  // Process-wide: every TXLSFile shares the last value written.
  int CodePage() const { return FCodePage; }
  void SetCodePage(int AValue);
  char ListSeparator() const { return FListSeparator; }
  void SetListSeparator(char AValue);

  const TReaderOptions& ReaderOptions() const { return FReaderOptions; }
  bool ReadEmptyCells() const { return FReaderOptions.ReadEmptyCells; }
  void SetReadEmptyCells(bool AValue) { FReaderOptions.ReadEmptyCells = AValue; }
  bool ReadRowFormats() const { return FReaderOptions.ReadRowFormats; }
  void SetReadRowFormats(bool AValue) { FReaderOptions.ReadRowFormats = AValue; }
  bool ReadColumnFormats() const { return FReaderOptions.ReadColumnFormats; }
  void SetReadColumnFormats(bool AValue) { FReaderOptions.ReadColumnFormats = AValue; }
  bool ReadFormulas() const { return FReaderOptions.ReadFormulas; }
  void SetReadFormulas(bool AValue) { FReaderOptions.ReadFormulas = AValue; }
  bool RaiseErrorOnReadUnknownFormula() const { return FReaderOptions.RaiseErrorOnReadUnknownFormula; }
  void SetRaiseErrorOnReadUnknownFormula(bool AValue) { FReaderOptions.RaiseErrorOnReadUnknownFormula = AValue; }
  bool ReadDrawings() const { return FReaderOptions.ReadDrawings; }
  void SetReadDrawings(bool AValue) { FReaderOptions.ReadDrawings = AValue; }

  // Reads the workbook in AFileName, replacing what the workbook held. An RC4-encrypted
  // workbook opens with APassword or, failing that, with the default password.
  void OpenFile(const std::u16string& AFileName);
  void OpenProtectedFile(const std::u16string& AFileName, const std::u16string& APassword);
  // The same from a stream holding a whole compound file (read from position 0).
  void OpenStream(TStream& AStream);
  void OpenProtectedStream(TStream& AStream, const std::u16string& APassword);

  // What the last open passed over, in file order; emptied by each open.
  const std::vector<TReadDiagnostic>& Diagnostics() const { return FDiagnostics; }

  // Drops every sheet and table of the workbook; DataFromFile becomes false.
  void Clear();

  // 8 when the file is a compound file with a "Workbook" stream, else 0; never raises.
  static int GetFileVersion(const std::u16string& AFileName);
  // 0 no password needed, 10 a password needed, -1 an encryption that cannot be opened.
  static int GetFileProtectionMethod(const std::u16string& AFileName);

 private:
  template <typename TRead>
  void Open(TRead ARead);

  friend class TXLSReader;

  std::unique_ptr<TWorkbook> FWorkbook;
  std::vector<TReadDiagnostic> FDiagnostics;
  TProgressEvent FOnProgress;
  TReaderOptions FReaderOptions;
  bool FDataFromFile = false;
  int FCodePage = 0;
  char FListSeparator = ',';
};

}  // namespace upd
