// Untrusted bytes opened as a workbook through the facade, as a program would: TXLSFile's
// OpenStream without a password and OpenProtectedStream with "password" (the password of the
// encrypted corpus file), then every stored cell read back with its value, its text as the
// number format shows it and its format properties.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "reader/XLSFile.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;

namespace {

void ReadBack(TXLSFile& AFile) {
  TWorkbook& AWorkbook = *AFile.Workbook();
  for (int S = 0; S < AWorkbook.Sheets()->Count(); ++S) {
    // A sheet whose cell records are damaged is refused to a caller that needs it whole.
    try {
      AFile.CheckSheetComplete(S);
    } catch (const Exception&) {
    }
    TSheet* Sheet = AWorkbook.Sheets()->GetSheet(S);
    TCells* Cells = Sheet->Cells();
    for (int I = 0; I < Cells->Count(); ++I) {
      TCell* C = Cells->GetItem(I);
      try {
        (void)ValueToText(C->Value());
      } catch (const Exception&) {
        // A conversion error of a value kind that has no text is a documented outcome.
      }
      (void)C->ValueAsString();
      (void)C->FontName();
      (void)C->FillPatternFGColorRGB();
      (void)C->FormatStringIndex();
      (void)C->StringData();
    }
    for (int I = 0; I < Sheet->Rows()->Count(); ++I) (void)Sheet->Rows()->GetItem(I)->FontHeight();
    for (int I = 0; I < Sheet->Columns()->Count(); ++I) (void)Sheet->Columns()->GetItem(I)->HAlign();
  }
}

void Open(TStream& AStream, const std::u16string* APassword) {
  TXLSFile File;
  try {
    AStream.SetPosition(0);
    if (APassword)
      File.OpenProtectedStream(AStream, *APassword);
    else
      File.OpenStream(AStream);
  } catch (const Exception&) {
    // ECFileError, EXLSError, the list-index error and the reader's plain messages: the
    // documented failures. Anything else (std::bad_alloc, std::out_of_range...) is a fault and
    // reaches libFuzzer.
    return;
  }
  ReadBack(File);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::unique_ptr<TMemoryStream> In;
  try {
    In = fuzz::WorkbookInput(AData, ASize);
  } catch (const Exception&) {
    return 0;
  }
  if (!In) return 0;
  static const std::u16string kPassword = u"password";
  Open(*In, nullptr);
  Open(*In, &kPassword);
  return 0;
}
