#pragma once
// What a read of a workbook met besides its cells: the problems it passed over (a picture it
// could not decode, a record it could not use) and the one error for a workbook whose sheet data
// is not all there.
//
//   TXLSFile File;
//   try {
//     File.OpenFile(Name);
//   } catch (const EXLSReadError& E) {   // "Лист 2: файл повреждён: ..."
//     ...
//   }
//   for (const TReadDiagnostic& D : File.Diagnostics()) Log(DiagnosticText(D));
//
// A sheet is named by its position, counted from 1 ("Лист 2" is the second sheet), as the
// program names the cells of the form.

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"
#include "records/RecordTypes.h"

namespace upd {

// One problem the read passed over.
struct TReadDiagnostic {
  int Sheet;            // 0-based position of the sheet, -1 for the workbook globals
  TBIFFRecordType RecordType;  // the record that carried what was skipped
  uint64_t Offset;      // where that record starts in the workbook stream
  std::u16string What;  // what was skipped and why, in Russian
};

// "Лист 2" for sheet position 1; "Общие данные книги" for -1.
std::u16string SheetLabel(int ASheet);
// One line for the run log: "Лист 1, запись 0x00EC по смещению 1234: рисунок пропущен: ...".
// With ARecordName the record's type is named as well, for those who look into the file with
// the format's documentation at hand: "запись 0x00EC (MSODRAWING) по смещению 1234".
std::u16string DiagnosticText(const TReadDiagnostic& ADiagnostic, bool ARecordName = false);

// A workbook whose sheet data is not all there: its stream ends inside a sheet, or a record of
// a sheet's cells is too short for its fields. Reading it on would give a sheet with fewer
// cells than the file held, so the read stops. The message (UTF-8) names the sheet.
class EXLSReadError : public Exception {
 public:
  EXLSReadError(int ASheet, TBIFFRecordType ARecordType, uint64_t AOffset, const std::u16string& AWhy);
  int Sheet() const { return FSheet; }
  TBIFFRecordType RecordType() const { return FRecordType; }
  uint64_t Offset() const { return FOffset; }

 private:
  int FSheet;
  TBIFFRecordType FRecordType;
  uint64_t FOffset;
};

}  // namespace upd
