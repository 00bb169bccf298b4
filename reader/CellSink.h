#pragma once
// Where both readers, of .xls and of .xlsx files, put what they read into the workbook: cell
// values under their formats, formatted empty cells, merged areas and hyperlinks. Whatever the
// file's format, a cell comes out the same:
//
//   TCellSink Sink(*Workbook);                 // once the cell formats are read
//   Sink.Set1904(true);                        // the workbook counts dates from 1904
//   Sink.PutValue(*Cells, Row, Col, XF, Variant(43851.0));   // a date where XF shows one
//   Sink.PutBlank(*Cells, Row, Col, XF);       // only when the format shows on an empty cell
//   Sink.MergeArea(*Ranges, 0, 65535, 0, 255); // merged while the budget lasts
//
// A format index beyond the table is no error: the cell keeps the default format. What is known
// of each format (whether it shows a date, whether it shows on an empty cell) is worked out once
// and kept until FormatsChanged().
//
// Rectangles of merged areas and hyperlinks come from the file, and a few bytes can name a whole
// sheet: the cells they make share a budget that the reader sets from the size of what it reads.
// Areas beyond it stay unmerged ranges, hyperlinks beyond it go to their first cell only.

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/Variant.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

// A cell value as a date format shows it: AValue, a serial day count of the file, to the
// date-time (days since 30 December 1899). A1904 is the workbook's 1904 date system. In the
// 1900 system serials 1 to 59 are 1 January to 28 February 1900 and 60 (the spreadsheet's 29
// February 1900, which never was) is 1 March 1900, like 61.
double XLSSerialToDateTime(double AValue, bool A1904);

class TCellSink {
 public:
  explicit TCellSink(TWorkbook& AWorkbook) : FWorkbook(&AWorkbook) {}

  void Set1904(bool A1904) { F1904 = A1904; }
  // The cell formats or the number formats changed: what was known of them is forgotten.
  void FormatsChanged() {
    FDateClass.clear();
    FPlainClass.clear();
  }
  // AXF names a cell format of the table.
  bool KnownXF(uint32_t AXF) const { return AXF < static_cast<uint32_t>(FWorkbook->XFTable()->Count()); }
  // The cell format AXF shows numbers as dates; false for one beyond the table.
  bool IsDateXF(uint32_t AXF);

  // The cell gets the format AXF and the value AValue; a number under a format that shows dates
  // becomes the date-time it stands for.
  TCell* PutValue(TCells& ACells, uint16_t ARow, uint16_t ACol, uint32_t AXF, Variant AValue);
  // The cell gets the format AXF and no value (a formula without one).
  TCell* PutFormat(TCells& ACells, uint16_t ARow, uint16_t ACol, uint32_t AXF);
  // An empty cell: made only when its format shows on an empty cell (a plain one is not worth a
  // cell).
  void PutBlank(TCells& ACells, uint16_t ARow, uint16_t ACol, uint32_t AXF);

  // The budget of cells that merged areas and hyperlinks may still make.
  void SetAreaBudget(int64_t ACells) { FAreaCellBudget = ACells; }
  void AddAreaBudget(int64_t ACells) { FAreaCellBudget += ACells; }
  // A merged area over rows ARowFrom..ARowTo and columns AColumnFrom..AColumnTo: a range of the
  // sheet, whose cells are marked merged while the budget lasts.
  void MergeArea(TRanges& ARanges, uint16_t ARowFrom, uint16_t ARowTo, uint8_t AColumnFrom, uint8_t AColumnTo);
  // A hyperlink over a rectangle (columns beyond the sheet's last are left out): every cell of it
  // leads to AText while the budget lasts, the first cell only beyond it. An empty text or an
  // empty rectangle makes nothing.
  void PutHyperlink(TCells& ACells, uint16_t ARowFirst, uint16_t ARowLast, uint16_t AColumnFirst, uint16_t AColumnLast,
                    const std::u16string& AText, TCellHyperlinkType AKind);

 private:
  bool TakeAreaCells(int64_t ACount);

  TWorkbook* FWorkbook;
  bool F1904 = false;
  // Per cell format: 0 not looked at yet, 1 yes, 2 no.
  std::vector<uint8_t> FDateClass;
  std::vector<uint8_t> FPlainClass;
  int64_t FAreaCellBudget = 0;
};

}  // namespace upd
