#pragma once
// Reading one Office Open XML workbook (.xlsx, .xlsm; transitional, and the strict namespaces)
// into the same model the .xls reader fills. The package is a zip (ZipPackage.h) whose XML parts
// are read as streams of nodes (XmlPart.h), never as trees:
//
//   _rels/.rels          -> the workbook part (usually xl/workbook.xml)
//   workbook part        -> sheets in order (name, visibility), the 1904 date system
//   its relationships    -> the parts of the sheets, the shared strings, the styles
//   styles               -> number formats, fonts, cell formats (XLSXReaderStyles.cpp)
//   shared strings       -> one value per string, shared by every cell showing it
//   each worksheet       -> cells, rows, columns, merged areas, hyperlinks, the selected tab,
//                           frozen panes, and its notes (XLSXReaderSheet.cpp)
//
// Cells get what the .xls reader gives them: numbers (dates, where the cell's number format
// shows a date, as date-times), text (rich text flattened to its characters), booleans; a cell
// holding an error value gets none (a formula cell keeps its format and formula), the formula
// text (shared formulas moved to each cell) in the reader's code page with the list separator
// between arguments. Macro sheets are read like worksheets; chart and dialog sheets are empty.
//
// The model addresses 65,536 rows and 256 columns. A worksheet with values beyond them keeps what
// lies within; the cells beyond are not read, and the sheet is listed in SheetCuts() so that the
// caller decides (TXLSFile::CheckSheetComplete raises an error naming the sheet). Formatting,
// merged areas and links beyond the bounds are dropped without note: they hold no data.
//
// Failures raise EXLSError: EXLS_XLSXDAMAGED for a package or part that cannot be read (naming
// the file), EXLS_XLSXNOWORKBOOK for a zip without a workbook part; ECFileError when the file
// cannot be opened at all.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reader/CellSink.h"
#include "reader/Streams.h"
#include "reader/XLSFileTypes.h"
#include "reader/XLSReader.h"
#include "reader/XmlPart.h"
#include "reader/ZipPackage.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

class TXLSFile;

class TXLSXReader {
 public:
  explicit TXLSXReader(TXLSFile* AXLSFile);
  ~TXLSXReader();
  TXLSXReader(const TXLSXReader&) = delete;
  TXLSXReader& operator=(const TXLSXReader&) = delete;

  // Clears the facade's workbook and reads the package into it.
  void ReadFromFile(const std::u16string& AFileName, const TReaderOptions& AOptions);
  void ReadFromStream(TStream& AStream, const std::u16string& ADisplayName, const TReaderOptions& AOptions);

  const std::vector<TSheetCut>& SheetCuts() const { return FSheetCuts; }
  // The worksheets with a value that does not read as its type, the first such value of each.
  const std::vector<TSheetValueFault>& ValueFaults() const { return FValueFaults; }
  const TProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TProgressEvent AValue) { FOnProgress = std::move(AValue); }

 private:
  struct TRelationship {
    std::string Type;    // the last segment of the type URI: "worksheet", "sharedStrings"...
    std::string Target;  // a part name (no leading "/"), or the external target as written
    bool External = false;
  };
  using TRelationships = std::unordered_map<std::string, TRelationship>;
  struct TSheetEntry {
    std::u16string Name;
    std::string RelId;
    bool Visible = true;
  };
  struct TSharedFormula {
    std::string Text;
    uint32_t Row = 0;
    uint32_t Column = 0;
  };

  // The readers of the two large parts, one method per element (XLSXReaderSheet.cpp,
  // XLSXReaderStyles.cpp).
  class TSheetData;
  class TStyles;

  // ---- the run (XLSXReader.cpp)
  void Read(TZipPackage& APackage, const TReaderOptions& AOptions);
  std::unique_ptr<TXmlPart> OpenXml(const std::string& APartName, bool AForProgress = false);
  TRelationships ReadRelationships(const std::string& ASourcePart);
  std::string FindWorkbookPart();
  std::vector<TSheetEntry> ReadWorkbookPart(const std::string& APartName);
  void ReadSharedStrings(const std::string& APartName);
  // The characters of a rich or plain string element (<si>, <is>, a note's <text>): the text of
  // its <t> elements, phonetic runs left out. The part stands on the element's start.
  std::u16string ReadStringItem(TXmlPart& APart);

  // ---- styles (XLSXReaderStyles.cpp)
  void ReadStyles(const std::string& APartName);

  // ---- worksheets (XLSXReaderSheet.cpp)
  void ReadWorksheet(TSheet& ASheet, const std::string& APartName);
  void ReadSheetData(TXmlPart& APart, TSheet& ASheet);
  void ReadColumns(TXmlPart& APart, TSheet& ASheet);
  void ReadMergedCell(TXmlPart& APart, TSheet& ASheet);
  void ReadHyperlink(TXmlPart& APart, TSheet& ASheet, const TRelationships& ARels);
  void ReadSheetView(TXmlPart& APart, TSheet& ASheet);
  void ReadComments(const std::string& APartName, TSheet& ASheet);
  void NoteCut(TSheet& ASheet, uint32_t ARow, uint32_t AColumn);
  // A value that does not read as its type: the first of the sheet is kept.
  void NoteValueFault(TSheet& ASheet, uint32_t ARow, uint32_t AColumn, std::string_view AValue, const char* AType);
  std::string FormulaText(std::string_view AText) const;

  TXLSFile* FXLSFile;
  TWorkbook* FWorkbook;
  TZipPackage* FPackage = nullptr;
  TReaderOptions FOptions;
  TProgressEvent FOnProgress;
  uint64_t FProgressTotal = 0;
  uint64_t FProgressDone = 0;
  // workbook.xml asks for every formula to be calculated on opening (its stored values are stale).
  bool FFullCalcOnLoad = false;
  std::vector<Variant> FSharedStrings;
  std::unordered_map<uint32_t, TSharedFormula> FSharedFormulas;
  std::vector<TSheetValueFault> FValueFaults;
  std::vector<TSheetCut> FSheetCuts;
  // Cells, merged areas and hyperlinks go into the workbook through it, as from the .xls reader.
  // The package names rectangles in a few bytes: their budget grows with the bytes of the sheets.
  TCellSink FSink;
};

}  // namespace upd
