#pragma once
// Real zip packages for the .xlsx reader's tests, written in memory with libzip: a small
// workbook made of the parts a test names, everything else filled in as a spreadsheet writer
// would.
//
//   TPackage P;
//   P.Sheet(u"Лист1", "<c r=\"A1\"><v>1</v></c>");
//   std::string Bytes = P.Bytes();

#include <zip.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace upd::test {

// A zip holding these entries, in order; AStored leaves them uncompressed.
inline std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& AEntries, bool AStored = false) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Buffer = zip_source_buffer_create(nullptr, 0, 0, &Error);
  zip_t* Zip = zip_open_from_source(Buffer, ZIP_TRUNCATE, &Error);
  if (!Zip) throw std::runtime_error("zip_open_from_source");
  zip_source_keep(Buffer);
  for (const auto& [Name, Data] : AEntries) {
    zip_source_t* Entry = zip_source_buffer(Zip, Data.data(), Data.size(), 0);
    const zip_int64_t Index = zip_file_add(Zip, Name.c_str(), Entry, ZIP_FL_ENC_UTF_8);
    if (Index < 0) throw std::runtime_error("zip_file_add " + Name);
    zip_set_file_compression(Zip, static_cast<zip_uint64_t>(Index), AStored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(Zip) != 0) throw std::runtime_error("zip_close");
  std::string Out;
  zip_source_open(Buffer);
  char Chunk[65536];
  zip_int64_t N;
  while ((N = zip_source_read(Buffer, Chunk, sizeof Chunk)) > 0) Out.append(Chunk, static_cast<size_t>(N));
  zip_source_close(Buffer);
  zip_source_free(Buffer);
  zip_error_fini(&Error);
  return Out;
}

inline const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook package: sheets with their sheetData content, optional shared strings and styles,
// and any other part a test wants to add or replace.
struct TPackage {
  struct TSheetPart {
    std::u16string Name;
    std::string Data;     // the content of <sheetData>
    std::string After;    // what follows </sheetData> (merged cells, hyperlinks...)
    std::string Before;   // what precedes <sheetData> (views, columns)
    std::string State;    // "hidden", "veryHidden" or empty
    std::string Rels;     // the <Relationship> elements of the sheet's own relationships
  };
  std::vector<TSheetPart> Sheets;
  std::string SharedStrings;  // the <si> elements; no part when empty
  std::string Styles;         // the content of <styleSheet>; no part when empty
  std::string WorkbookPr;     // attributes of <workbookPr>
  std::map<std::string, std::string> Extra;  // more parts, or replacements (empty content: left out)

  TSheetPart& Sheet(const std::u16string& AName, const std::string& AData) {
    Sheets.push_back({AName, AData, "", "", "", ""});
    return Sheets.back();
  }

  std::vector<std::pair<std::string, std::string>> Parts() const {
    std::vector<std::pair<std::string, std::string>> P;
    P.push_back({"[Content_Types].xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"});
    P.push_back({"_rels/.rels",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                 "</Relationships>"});
    std::string Book = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs +
                       "\"><workbookPr " + WorkbookPr + "/><sheets>";
    std::string Rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t I = 0; I < Sheets.size(); ++I) {
      const std::string N = std::to_string(I + 1);
      Book += "<sheet name=\"" + Utf16ToUtf8(Sheets[I].Name) + "\" sheetId=\"" + N + "\"" +
              (Sheets[I].State.empty() ? "" : " state=\"" + Sheets[I].State + "\"") + " r:id=\"rIdS" + N + "\"/>";
      Rels += "<Relationship Id=\"rIdS" + N +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" + N +
              ".xml\"/>";
    }
    Book += "</sheets></workbook>";
    if (!SharedStrings.empty())
      Rels += "<Relationship Id=\"rIdSST\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
              "Target=\"sharedStrings.xml\"/>";
    if (!Styles.empty())
      Rels += "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
              "Target=\"styles.xml\"/>";
    Rels += "</Relationships>";
    P.push_back({"xl/workbook.xml", Book});
    P.push_back({"xl/_rels/workbook.xml.rels", Rels});
    for (size_t I = 0; I < Sheets.size(); ++I) {
      const std::string N = std::to_string(I + 1);
      P.push_back({"xl/worksheets/sheet" + N + ".xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") +
                                                           kMainNs + "\" xmlns:r=\"" + kRelNs + "\">" + Sheets[I].Before +
                                                           "<sheetData>" + Sheets[I].Data + "</sheetData>" + Sheets[I].After +
                                                           "</worksheet>"});
      if (!Sheets[I].Rels.empty())
        P.push_back({"xl/worksheets/_rels/sheet" + N + ".xml.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                         Sheets[I].Rels + "</Relationships>"});
    }
    if (!SharedStrings.empty())
      P.push_back({"xl/sharedStrings.xml",
                   std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") + kMainNs + "\">" + SharedStrings + "</sst>"});
    if (!Styles.empty())
      P.push_back({"xl/styles.xml",
                   std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"") + kMainNs + "\">" + Styles + "</styleSheet>"});
    for (const auto& [Name, Data] : Extra) {
      auto It = std::find_if(P.begin(), P.end(), [&](const auto& E) { return E.first == Name; });
      if (It != P.end()) P.erase(It);
      if (!Data.empty()) P.push_back({Name, Data});
    }
    return P;
  }

  std::string Bytes(bool AStored = false) const { return MakeZip(Parts(), AStored); }
};

}  // namespace upd::test
