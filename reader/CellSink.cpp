/*
 * Turns cell contents read from a file into workbook cells, dates and areas. The put methods first
 * check the format index against the workbook's table, and numbers under a date format pass
 * through the serial conversion before they are stored. Answers about formats are cached by index
 * in two byte vectors, which grow with the table. Merged areas and hyperlinks draw on one shared
 * cell count before they touch a whole rectangle.
 */
#include "reader/CellSink.h"

#include <algorithm>

#include "workbook/XLSFormatStr.h"
#include "workbook/XLSRects.h"

namespace upd {

double XLSSerialToDateTime(double AValue, bool A1904) {
  // Day 0 of the 1904 system is 1 January 1904, 1462 days after 30 December 1899; that system
  // has no 29 February 1900 to skip.
  if (A1904) return AValue + 1462.0;
  // Serial 1 is 1 January 1900 (date-time 2); from 1 March 1900 on the spreadsheet counts the
  // 29 February 1900 that never was.
  double D = AValue + 2.0 - 1.0;
  // Serial 59 gives 60 and serial 60 gives 61, both left alone; serial 61 gives 62 and is brought
  // back to 61. From there on the result equals the serial.
  if (D > 61.0) D -= 1.0;
  return D;
}

bool TCellSink::IsDateXF(uint32_t AXF) {
  TVirtualXFTable* XFs = FWorkbook->XFTable();
  // Growing keeps the classes already found and marks the new formats 0, so a table that gains
  // entries needs no reset.
  if (FDateClass.size() < static_cast<size_t>(XFs->Count())) FDateClass.resize(static_cast<size_t>(XFs->Count()), 0);
  if (AXF >= FDateClass.size()) return false;
  uint8_t& Class = FDateClass[AXF];
  if (Class == 0) {
    const TFormatStrings* Formats = FWorkbook->FormatStrings();
    const int Pos = XFs->XFAt(static_cast<int>(AXF)).FormatIndex;
    // Nothing is cached here, so the format is looked up again on the next call.
    if (Pos >= Formats->FormatsCount()) return false;
    const TNumberFormat Format = Formats->GetFormat(Pos);
    // The format number decides for the built-in formats, the text for the others.
    std::string ValueClass = FormatNumberValueClass(Format.ifmt);
    if (ValueClass.empty()) ValueClass = FormatTextValueClass(Format.FormatString);
    Class = ValueClass == kValueClassDate ? 1 : 2;
  }
  return Class == 1;
}

TCell* TCellSink::PutValue(TCells& ACells, uint16_t ARow, uint16_t ACol, uint32_t AXF, Variant AValue) {
  TCell* Cell = ACells.GetCell(ARow, ACol);
  if (KnownXF(AXF)) {
    Cell->SetXFTableIndex(static_cast<int32_t>(AXF));
    // Only numbers ask for the date class; text and other values are stored unchanged.
    if ((AValue.IsFloat() || AValue.IsInteger()) && IsDateXF(AXF))
      AValue = Variant::FromDate(XLSSerialToDateTime(AValue.AsDouble(), F1904));
  }
  Cell->SetValue(AValue);
  return Cell;
}

TCell* TCellSink::PutFormat(TCells& ACells, uint16_t ARow, uint16_t ACol, uint32_t AXF) {
  TCell* Cell = ACells.GetCell(ARow, ACol);
  if (KnownXF(AXF)) Cell->SetXFTableIndex(static_cast<int32_t>(AXF));
  return Cell;
}

void TCellSink::PutBlank(TCells& ACells, uint16_t ARow, uint16_t ACol, uint32_t AXF) {
  TVirtualXFTable* XFs = FWorkbook->XFTable();
  // Unlike PutFormat, an unknown index makes no cell here.
  if (AXF >= static_cast<uint32_t>(XFs->Count())) return;
  if (FPlainClass.size() < static_cast<size_t>(XFs->Count())) FPlainClass.resize(static_cast<size_t>(XFs->Count()), 0);
  uint8_t& Plain = FPlainClass[AXF];
  if (Plain == 0) Plain = IsPlainXF(XFs->XFAt(static_cast<int>(AXF))) ? 1 : 2;
  if (Plain == 2) ACells.GetCell(ARow, ACol)->SetXFTableIndex(static_cast<int32_t>(AXF));
}

// All or nothing: a refused request leaves the budget whole, so a smaller area may still fit. With
// 100 left, 60 is granted, then 50 refused, then 40 granted.
bool TCellSink::TakeAreaCells(int64_t ACount) {
  if (ACount > FAreaCellBudget) return false;
  FAreaCellBudget -= ACount;
  return true;
}

void TCellSink::MergeArea(TRanges& ARanges, uint16_t ARowFrom, uint16_t ARowTo, uint8_t AColumnFrom, uint8_t AColumnTo) {
  TRange* Range = ARanges.Add();
  Range->AddRect(ARowFrom, ARowTo, AColumnFrom, AColumnTo);
  // Merging marks every cell of the area; corners in the wrong order make none.
  const int64_t Cells = ARowTo >= ARowFrom && AColumnTo >= AColumnFrom
                            ? int64_t{ARowTo - ARowFrom + 1} * (AColumnTo - AColumnFrom + 1)
                            : 0;
  // The range is already in the list, so a refusal only leaves it unmerged.
  if (TakeAreaCells(Cells)) Range->MergeCells();
}

void TCellSink::PutHyperlink(TCells& ACells, uint16_t ARowFirst, uint16_t ARowLast, uint16_t AColumnFirst,
                             uint16_t AColumnLast, const std::u16string& AText, TCellHyperlinkType AKind) {
  if (AText.empty()) return;
  const uint16_t ColumnLast = std::min<uint16_t>(AColumnLast, kXLSMaxColumn);
  if (ARowFirst > ARowLast || AColumnFirst > ColumnLast) return;
  auto Apply = [&](uint16_t ARow, uint16_t ACol) {
    TCell* Cell = ACells.GetCell(ARow, ACol);
    Cell->SetHyperlink(AText);
    Cell->SetHyperlinkType(AKind);
  };
  // Counted in 64 bits, after the columns are cut to the sheet.
  const int64_t Count = int64_t{ARowLast - ARowFirst + 1} * (ColumnLast - AColumnFirst + 1);
  if (!TakeAreaCells(Count)) {
    Apply(ARowFirst, AColumnFirst);
    return;
  }
  // The counters are wider than the 16-bit bounds: a uint16_t row would wrap from 65535 to 0 and
  // the loop would never end.
  for (uint32_t R = ARowFirst; R <= ARowLast; ++R)
    for (uint32_t C = AColumnFirst; C <= ColumnLast; ++C) Apply(static_cast<uint16_t>(R), static_cast<uint16_t>(C));
}

}  // namespace upd
