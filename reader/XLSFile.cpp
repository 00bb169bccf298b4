/*
 * Opens a workbook by looking at its first bytes and running the matching reader on the model held
 * here. Both routes drop the findings of the previous open, run a short-lived reader through a
 * callback and set the success flag only once it returns. The findings stay behind for
 * CheckSheetComplete, which turns those of one sheet into an exception, so an open can succeed
 * while a sheet is incomplete.
 */
#include "reader/XLSFile.h"

#include "formulas/A1Text.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/FormatSettings.h"
#include "reader/XLSReader.h"
#include "reader/XLSXReader.h"
#include "reader/ZipPackage.h"
#include "workbook/XLSSettings.h"

namespace upd {

// The setters are used so that the process-wide settings follow the fields; constructing another
// TXLSFile therefore overwrites values set through an earlier one.
TXLSFile::TXLSFile() : FWorkbook(std::make_unique<TWorkbook>(1)) {
  SetCodePage(GetACP());
  SetListSeparator(static_cast<char>(FormatSettings().ListSeparator & 0xFF));
}

TXLSFile::~TXLSFile() = default;

void TXLSFile::SetCodePage(int AValue) {
  FCodePage = AValue;
  SetXLSCodePage(AValue);
}

void TXLSFile::SetListSeparator(char AValue) {
  FListSeparator = AValue;
  SetXLSListSeparator(AValue);
}

namespace {

constexpr const char16_t* kStreamName = u"(поток)";

// Leaves the stream at position 0, where the chosen reader is to start. A negative count from Read
// is taken as no bytes.
std::string HeadOfStream(TStream& AStream) {
  char Head[8];
  AStream.SetPosition(0);
  const int64_t N = AStream.Read(Head, sizeof Head);
  AStream.SetPosition(0);
  return std::string(Head, static_cast<size_t>(std::max<int64_t>(N, 0)));
}

}  // namespace

template <typename TRead>
void TXLSFile::Open(TRead ARead) {
  // The reader clears the workbook (and with it DataFromFile) before anything else, so a failed
  // open never leaves DataFromFile standing from an earlier one.
  FDataFromFile = false;
  FSheetCuts.clear();
  FDiagnostics.clear();
  FSheetDamages.clear();
  // Faults left by an earlier .xlsx open would otherwise make CheckSheetComplete raise for a sheet
  // of this .xls workbook.
  FValueFaults.clear();
  TXLSReader Reader(this);
  Reader.SetOnProgress(FOnProgress);
  ARead(Reader);
  FDataFromFile = true;
}

template <typename TRead>
void TXLSFile::OpenXLSX(TRead ARead) {
  FDataFromFile = false;
  FSheetCuts.clear();
  FSheetDamages.clear();
  FValueFaults.clear();
  TXLSXReader Reader(this);
  Reader.SetOnProgress(FOnProgress);
  ARead(Reader);
  // Copied only after the read has returned: when it raises, the lists stay empty and the flag
  // stays false.
  FSheetCuts = Reader.SheetCuts();
  FValueFaults = Reader.ValueFaults();
  FDataFromFile = true;
}

void TXLSFile::OpenFile(const std::u16string& AFileName) { OpenProtectedFile(AFileName, u""); }

void TXLSFile::OpenProtectedFile(const std::u16string& AFileName, const std::u16string& APassword) {
  FFileName = AFileName;
  // A file that cannot be probed counts as skOther and so goes to the .xls reader, whose own open
  // then raises the error.
  if (GetFileKind(AFileName) == skZip)
    OpenXLSX([&](TXLSXReader& R) { R.ReadFromFile(AFileName, FReaderOptions); });
  else
    Open([&](TXLSReader& R) { R.ReadFromFile(AFileName, APassword, FReaderOptions); });
}

void TXLSFile::OpenStream(TStream& AStream) { OpenProtectedStream(AStream, u""); }

void TXLSFile::OpenProtectedStream(TStream& AStream, const std::u16string& APassword) {
  FFileName = kStreamName;
  if (ClassifySpreadsheetBytes(HeadOfStream(AStream)) == skZip)
    OpenXLSX([&](TXLSXReader& R) { R.ReadFromStream(AStream, kStreamName, FReaderOptions); });
  else
    Open([&](TXLSReader& R) { R.ReadFromStream(&AStream, APassword, FReaderOptions); });
}

// Raises for the first match only, in the order cut, value fault, damaged record.
void TXLSFile::CheckSheetComplete(int ASheetIndex) const {
  for (const TSheetCut& Cut : FSheetCuts) {
    if (Cut.SheetIndex != ASheetIndex) continue;
    // Row is 0-based, so a first unread row of 65536 is shown as 65537.
    const std::string Cell = ColumnLetters(Cut.Column) + std::to_string(Cut.Row + 1);
    throw EXLSError::CreateFmtArgs(EXLS_XLSXSHEETCUT, {std::to_string(Cut.SheetIndex + 1), Utf16ToUtf8(Cut.SheetName),
                                                        Utf16ToUtf8(FFileName), Cell});
  }
  for (const TSheetValueFault& F : FValueFaults)
    if (F.SheetIndex == ASheetIndex) throw EXLSError::CreateFmtArgs(EXLS_XLSXDAMAGED, {Utf16ToUtf8(FFileName), F.What});
  for (const TReadDiagnostic& D : FSheetDamages)
    if (D.Sheet == ASheetIndex) throw EXLSReadError(D.Sheet, D.RecordType, D.Offset, D.What);
}

TSpreadsheetKind TXLSFile::GetFileKind(const std::u16string& AFileName) {
  if (AFileName.empty() || AFileName.find(u'\0') != std::u16string::npos) return skOther;
  // Only a regular file is looked into: a FIFO must not make the probe wait for a writer.
  std::string Head;
  // The outcome is not checked here: with no bytes read, Head is empty and classifies as skOther.
  ReadFileHead(Utf16ToUtf8(AFileName), 8, Head);
  return ClassifySpreadsheetBytes(Head);
}

// TXLSReader calls this while preparing a read, after FFileName has been set, so the name must be
// left alone here.
void TXLSFile::Clear() {
  FWorkbook->Clear();
  FDataFromFile = false;
  FSheetCuts.clear();
  FSheetDamages.clear();
  FValueFaults.clear();
}

int TXLSFile::GetFileVersion(const std::u16string& AFileName) { return TXLSReader::GetFileVersion(AFileName); }

int TXLSFile::GetFileProtectionMethod(const std::u16string& AFileName) {
  return TXLSReader::GetFileProtectionMethod(AFileName);
}

}  // namespace upd
