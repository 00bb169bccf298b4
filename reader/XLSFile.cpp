#include "reader/XLSFile.h"

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "workbook/XLSSettings.h"

namespace upd {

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

template <typename TRead>
void TXLSFile::Open(TRead ARead) {
  // The reader clears the workbook (and with it DataFromFile) before anything else, so a failed
  // open never leaves DataFromFile standing from an earlier one.
  FDataFromFile = false;
  FDiagnostics.clear();
  TXLSReader Reader(this);
  Reader.SetOnProgress(FOnProgress);
  ARead(Reader);
  FDataFromFile = true;
}

void TXLSFile::OpenFile(const std::u16string& AFileName) { OpenProtectedFile(AFileName, u""); }

void TXLSFile::OpenProtectedFile(const std::u16string& AFileName, const std::u16string& APassword) {
  Open([&](TXLSReader& R) { R.ReadFromFile(AFileName, APassword, FReaderOptions); });
}

void TXLSFile::OpenStream(TStream& AStream) { OpenProtectedStream(AStream, u""); }

void TXLSFile::OpenProtectedStream(TStream& AStream, const std::u16string& APassword) {
  Open([&](TXLSReader& R) { R.ReadFromStream(&AStream, APassword, FReaderOptions); });
}

void TXLSFile::Clear() {
  FWorkbook->Clear();
  FDataFromFile = false;
}

int TXLSFile::GetFileVersion(const std::u16string& AFileName) { return TXLSReader::GetFileVersion(AFileName); }

int TXLSFile::GetFileProtectionMethod(const std::u16string& AFileName) {
  return TXLSReader::GetFileProtectionMethod(AFileName);
}

}  // namespace upd
