#pragma once
// What the input file really is, and how the run reads it: by its bytes, not by its name, since
// workbooks travel under wrong names (an .xlsx renamed .xls, a web page or a text export saved
// with the extension of a workbook). And the Russian texts for what the reader cannot read.

#include <exception>
#include <string>


namespace upd {

enum class TInputKind {
  CompoundFile,    // an OLE compound file: a legacy workbook (or something else in that container)
  ZipPackage,      // a zip package: an Office Open XML workbook, as .xlsx files are
  Html,            // a web page (Excel's "web page" saving, a report downloaded from a site)
  XmlSpreadsheet,  // an XML file (Excel's "XML spreadsheet 2003" among them)
  Text,            // plain text (a CSV or tab-separated export)
  Empty,           // no bytes at all
  Other,           // anything else, or a file that cannot be read: left to the reader to judge
};
TInputKind SniffInputKind(const std::u16string& AFileName);

struct TInputRoute {
  enum TWay {
    ReadWorkbook,  // our own reader reads the file itself
    ReadPackage,   // a zip package, whatever its extension says: our own .xlsx reader reads it, and
                   // only a package it refuses (PackageRefused) is re-saved as .xls by LibreOffice
    PrepareCsv,    // a CSV text: one sheet only, so the run refuses it and says how to save the form
    Refuse,        // not a workbook: Refusal says what it is and what to do
    CheckExchange, // an XML file, whatever it is called: checked as an exchange file, not converted
                   // (uExchangeFile.h), which refuses, saying what it is, one that is not
  } Way = ReadWorkbook;
  std::u16string Refusal;
};
// The way for a file, by what its bytes are and, for text, whether its name ends in ".csv" (in
// any case) or it is an exchange file without an XML declaration.
TInputRoute RouteInput(const std::u16string& AFileName);

// Whether a failure of the .xlsx reader is a refusal for a kind of package it does not read (a
// zip without an Office Open XML workbook part, as an OpenDocument spreadsheet is): LibreOffice
// may read such a file. Damage and the reader's limits are never such a refusal: LibreOffice
// would repair a damaged package its own way (goods dropped, names taken from other cells) and
// would escape the limits, so those end with the reader's own message.
bool PackageRefused(const std::exception& AFailure);

// A failure to read the input as the user reads it: Russian, naming the file and what to do. The
// reader's English texts are mapped by their error codes; other texts are kept after the file's
// name.
std::u16string ReadFailureText(const std::exception& AFailure, const std::u16string& AFileName);

}  // namespace upd
