#pragma once
// TXLSFile: the one object through which the program opens a workbook. It owns the workbook
// model, holds the reading options and runs a reader per open, chosen by what the file's bytes
// are (never by its name): a compound file goes to the .xls reader (TXLSReader), a zip package to
// the .xlsx reader (TXLSXReader, which also reads .xlsm), anything else to the .xls reader, which
// refuses it as before.
//
//   TXLSFile File;
//   File.OpenFile(u"/path/note.xlsx");                // raises on any failure
//   File.CheckSheetComplete(1);                       // raises when sheet 2 was cut
//   TCell* C = File.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(2, 3);   // D3
//
// Failures are exceptions: ECFileError (the file cannot be opened, or is no compound file and
// no zip), EXLSError (no "Workbook" stream, bad data in the model or the link table; for .xlsx
// packages EXLS_XLSXDAMAGED, EXLS_XLSXNOWORKBOOK), and Exception with the reader's plain
// messages (encryption, password); their texts are in workbook/XLSError.h. The .xlsx texts are
// Russian and name the file. EXLSReadError (XLSDiagnostics.h), in Russian, is raised for an .xls
// workbook whose sheet data is cut short. What the read passed over (a picture, chart or note it
// could not decode) is listed in Diagnostics(). Writing workbooks is not part of this program.
//
// Sheets larger than the model: an .xlsx worksheet may hold values beyond the 65,536 rows and
// 256 columns the model addresses. Such a sheet is read up to those bounds and listed in
// SheetCuts(); the open itself succeeds, since a workbook whose other sheets are what the caller
// needs is still of use. A caller that needs a sheet whole asks CheckSheetComplete(index), which
// raises EXLSError EXLS_XLSXSHEETCUT naming the sheet, the file and the first cell not read.

#include <memory>
#include <string>
#include <vector>

#include "reader/Streams.h"
#include "reader/XLSDiagnostics.h"
#include "reader/XLSFileTypes.h"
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

  // Reads the workbook in AFileName, replacing what the workbook held. An RC4-encrypted .xls
  // workbook opens with APassword or, failing that, with the default password (an .xlsx package
  // is never encrypted: the password is not used).
  void OpenFile(const std::u16string& AFileName);
  void OpenProtectedFile(const std::u16string& AFileName, const std::u16string& APassword);
  // The same from a stream holding a whole compound file or zip package (read from position 0);
  // errors name the file as "(поток)".
  void OpenStream(TStream& AStream);
  void OpenProtectedStream(TStream& AStream, const std::u16string& APassword);

  // The worksheets of the last open that held values beyond the model's rows or columns, in
  // sheet order (always empty after an .xls open: the format cannot go beyond them).
  const std::vector<TSheetCut>& SheetCuts() const { return FSheetCuts; }
  // Raises EXLSError EXLS_XLSXSHEETCUT when the sheet at ASheetIndex is in SheetCuts,
  // EXLS_XLSXDAMAGED when one of its .xlsx values does not read as its type, and
  // EXLSReadError (naming the sheet, the record and its offset) when the .xls reader found a
  // damaged record among its cells (SheetDamages); does nothing otherwise.
  void CheckSheetComplete(int ASheetIndex) const;
  // Records of an .xls sheet's cell table that do not fit in it: a type unknown there, a cell
  // record whose length does not fit its type, a cell outside the sheet's DIMENSIONS. Each was
  // read as before (sheets other than the ones a caller needs whole are of use as they are).
  const std::vector<TReadDiagnostic>& SheetDamages() const { return FSheetDamages; }
  // Which kind of file AFileName is by its first bytes; skOther also when it cannot be read.
  // Never raises; reads 8 bytes.
  static TSpreadsheetKind GetFileKind(const std::u16string& AFileName);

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
  template <typename TRead>
  void OpenXLSX(TRead ARead);

  friend class TXLSReader;

  std::unique_ptr<TWorkbook> FWorkbook;
  std::vector<TReadDiagnostic> FDiagnostics;
  std::vector<TReadDiagnostic> FSheetDamages;
  TProgressEvent FOnProgress;
  TReaderOptions FReaderOptions;
  bool FDataFromFile = false;
  std::vector<TSheetCut> FSheetCuts;
  std::vector<TSheetValueFault> FValueFaults;
  std::u16string FFileName;
  int FCodePage = 0;
  char FListSeparator = ',';
};

}  // namespace upd
