/*
 * Builds the Russian texts that say where a workbook read met trouble: first the sheet, then the
 * record and its offset, then the reason. The log line and the exception message share the same
 * helpers, so a place is worded alike in both. Text is joined as UTF-16 and converted to UTF-8
 * only for the exception's base class.
 */
#include "reader/XLSDiagnostics.h"

#include <cstdio>
#include <string>

#include "platform/CodePage.h"

namespace upd {

namespace {

std::u16string Hex4(uint16_t AValue) {
  char Buf[8];
  std::snprintf(Buf, sizeof Buf, "%04X", static_cast<unsigned>(AValue));
  return Utf8ToUtf16(Buf);
}

// "запись 0x00EC по смещению 1234"; a stream that simply ran out has no record to name.
std::u16string Where(TBIFFRecordType ARecordType, uint64_t AOffset, bool ARecordName = false) {
  const std::u16string Offset = IntToStr(static_cast<long long>(AOffset));
  if (ARecordType == rtNone) return u"конец потока книги на смещении " + Offset;
  std::u16string Record = u"запись 0x" + Hex4(ARecordType);
  const std::string_view Name = BIFFRecordName(ARecordType);
  // The name is added only on request and when the type has one; otherwise the hex number stands
  // alone.
  if (ARecordName && !Name.empty()) Record += u" (" + Utf8ToUtf16(std::string(Name)) + u")";
  return Record + u" по смещению " + Offset;
}

}  // namespace

std::u16string SheetLabel(int ASheet) {
  if (ASheet < 0) return u"Общие данные книги";
  // Widened before the 1 is added, so even the largest int cannot overflow; position 0 gives "Лист
  // 1".
  return u"Лист " + IntToStr(static_cast<long long>(ASheet) + 1);
}

std::u16string DiagnosticText(const TReadDiagnostic& ADiagnostic, bool ARecordName) {
  return SheetLabel(ADiagnostic.Sheet) + u", " + Where(ADiagnostic.RecordType, ADiagnostic.Offset, ARecordName) + u": " +
         ADiagnostic.What;
}

EXLSReadError::EXLSReadError(int ASheet, TBIFFRecordType ARecordType, uint64_t AOffset, const std::u16string& AWhy)
    : Exception(Utf16ToUtf8(SheetLabel(ASheet) + u": файл повреждён: " + AWhy + u" (" + Where(ARecordType, AOffset) +
                            u"). Откройте файл в Excel и сохраните его заново или возьмите неповреждённую копию.")),
      FSheet(ASheet),
      FRecordType(ARecordType),
      FOffset(AOffset) {}

}  // namespace upd
