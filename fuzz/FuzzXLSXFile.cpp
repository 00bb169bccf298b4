// Untrusted bytes opened as an .xlsx package through the facade, as a program would:
// TXLSFile::OpenStream, then every stored cell read back with its value, its text as the number
// format shows it, its format properties and formula text, and the sheets listed as cut asked
// for. Inputs that are no zip are wrapped into a package as its first worksheet, so that most
// mutations land on the sheet's XML rather than on the zip's directory.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/XLSFile.h"
#include "reader/ZipPackage.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;

namespace {

std::string Zip(const std::string& ASheet) {
  static const char* kRels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>";
  static const char* kBook =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  static const char* kBookRels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
      "Target=\"sharedStrings.xml\"/></Relationships>";
  static const char* kStrings =
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>a</t></si><si><r><t>b</t></r></si></sst>";
  const std::pair<const char*, std::string> Parts[] = {
      {"_rels/.rels", kRels}, {"xl/workbook.xml", kBook}, {"xl/_rels/workbook.xml.rels", kBookRels},
      {"xl/sharedStrings.xml", kStrings}, {"xl/worksheets/sheet1.xml", ASheet}};
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Buffer = zip_source_buffer_create(nullptr, 0, 0, &Error);
  zip_t* Archive = zip_open_from_source(Buffer, ZIP_TRUNCATE, &Error);
  zip_error_fini(&Error);
  if (!Archive) {
    zip_source_free(Buffer);
    return {};
  }
  zip_source_keep(Buffer);
  for (const auto& [Name, Data] : Parts)
    zip_file_add(Archive, Name, zip_source_buffer(Archive, Data.data(), Data.size(), 0), 0);
  std::string Out;
  const bool Closed = zip_close(Archive) == 0;
  if (!Closed) zip_discard(Archive);
  if (Closed && zip_source_open(Buffer) == 0) {
    char Chunk[65536];
    zip_int64_t N;
    while ((N = zip_source_read(Buffer, Chunk, sizeof Chunk)) > 0) Out.append(Chunk, static_cast<size_t>(N));
    zip_source_close(Buffer);
  }
  zip_source_free(Buffer);
  return Out;
}

void ReadBack(TXLSFile& AFile) {
  TWorkbook& Book = *AFile.Workbook();
  for (int S = 0; S < Book.Sheets()->Count(); ++S) {
    try {
      AFile.CheckSheetComplete(S);
    } catch (const EXLSError&) {
      // A cut sheet: the documented outcome.
    }
    TSheet* Sheet = Book.Sheets()->GetSheet(S);
    TCells* Cells = Sheet->Cells();
    for (int I = 0; I < Cells->Count(); ++I) {
      TCell* C = Cells->GetItem(I);
      try {
        (void)ValueToText(C->Value());
      } catch (const Exception&) {
      }
      (void)C->ValueAsString();
      (void)C->FontName();
      (void)C->FillPatternFGColorRGB();
      (void)C->Formula();
      (void)C->Hyperlink();
    }
    for (int I = 0; I < Sheet->Rows()->Count(); ++I) (void)Sheet->Rows()->GetItem(I)->FontHeight();
    for (int I = 0; I < Sheet->Columns()->Count(); ++I) (void)Sheet->Columns()->GetItem(I)->HAlign();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string Bytes(reinterpret_cast<const char*>(AData), ASize);
  if (ClassifySpreadsheetBytes(Bytes) != skZip) Bytes = Zip(Bytes);
  if (Bytes.empty()) return 0;
  TMemoryStream In(Bytes);
  TXLSFile File;
  try {
    File.OpenStream(In);
  } catch (const Exception&) {
    // EXLSError (damaged package, no workbook part), ECFileError and the model's errors: the
    // documented failures. Anything else reaches libFuzzer.
    return 0;
  }
  ReadBack(File);
  return 0;
}
