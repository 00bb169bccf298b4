#pragma once
// What a caller of TXLSFile hands in and gets back besides the workbook: the reading options,
// the progress callback, the kind of file its first bytes show, and a worksheet cut at the
// model's bounds. The readers behind the facade share them; they live here so that the facade's
// header needs none of the readers'.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace upd {

// What a read takes from the file besides cell values; TXLSFile holds the defaults.
struct TReaderOptions {
  bool ReadEmptyCells = true;                   // BLANK and MULBLANK: formatted empty cells
  bool ReadRowFormats = true;                   // ROW
  bool ReadColumnFormats = true;                // COLINFO
  bool ReadFormulas = true;                     // formula text of FORMULA cells
  bool RaiseErrorOnReadUnknownFormula = false;  // undecodable formula: error instead of no text
  bool ReadDrawings = true;                     // pictures, comments and their records
};

// Called after every record with the part of the workbook stream read so far, 0 to 1.
using TProgressEvent = std::function<void(double ProgressRate)>;

// What a file's first bytes say it is.
enum TSpreadsheetKind {
  skOther,     // neither: not a workbook this program reads (or no bytes at all)
  skCompound,  // a compound file (.xls, or an encrypted Office document)
  skZip,       // a zip archive (.xlsx, .xlsm, or any other zip)
};
// From the first bytes of a file (8 are enough).
TSpreadsheetKind ClassifySpreadsheetBytes(std::string_view AHead);

// A worksheet that held values beyond the model's rows or columns.
// A value in an .xlsx worksheet that does not read as its type (a number such as "1e309" or
// "0x10", a boolean other than 0 and 1, a date that is no date): What names the sheet and cell.
struct TSheetValueFault {
  int SheetIndex = 0;
  std::string What;  // UTF-8, Russian, no final stop
};

struct TSheetCut {
  int SheetIndex = 0;
  std::u16string SheetName;
  // The first such cell in the file's order, 0-based (row up to 1,048,575, column up to 16,383).
  uint32_t Row = 0;
  uint32_t Column = 0;
  // How many cells with a value or formula lie beyond the bounds.
  uint64_t Cells = 0;
};

}  // namespace upd
