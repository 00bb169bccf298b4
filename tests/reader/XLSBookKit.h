/*
 * Builds the bytes of BIFF8 records from plain values and reads the resulting workbook through
 * TXLSFile. Small field helpers return byte strings, and the record helpers join these behind a
 * record number. TBook gathers the records per sheet and puts them in file order, Open loads the
 * result, and FindCell fetches a cell for checking.
 */
#pragma once
// Workbooks for the reader's tests, made record by record: the globals (BOF, whatever the test
// adds, one BOUNDSHEET per sheet, EOF) and one worksheet substream per sheet.
//
//   TBook B;
//   B.Sheet(u"Data").push_back(Number(0, 0, 0, 1.5));
//   TXLSFile File;
//   Open(File, B);

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CFileTestKit.h"
#include "reader/XLSFile.h"

namespace upd::test {

inline std::string Byte(uint8_t AValue) { return std::string(1, static_cast<char>(AValue)); }

// The low half goes first, as in a little-endian file: 1.5 has the bits 0x3FF8000000000000 and
// becomes DWord(0), then DWord(0x3FF80000).
inline std::string Double(double AValue) {
  uint64_t Bits;
  std::memcpy(&Bits, &AValue, sizeof Bits);
  return DWord(static_cast<uint32_t>(Bits)) + DWord(static_cast<uint32_t>(Bits >> 32));
}

// Characters of a string field: 8-bit when every character fits, else UTF-16LE; the option byte
// first.
inline std::string Chars(const std::u16string& AText) {
  // One character above 0xFF makes the whole string wide: "ab" gives 00 61 62, but "a" with U+044F
  // gives 01 61 00 4F 04.
  bool Wide = false;
  for (char16_t C : AText) Wide |= C > 0xFF;
  std::string Out = Byte(Wide ? 1 : 0);
  for (char16_t C : AText) Out += Wide ? Word(C) : Byte(static_cast<uint8_t>(C));
  return Out;
}
inline std::string String16(const std::u16string& AText) { return Word(static_cast<uint16_t>(AText.size())) + Chars(AText); }
// The count is in UTF-16 units, not bytes, and has one byte here, so the text must stay within 255
// units; 256 would be written as 0.
inline std::string String8(const std::u16string& AText) { return Byte(static_cast<uint8_t>(AText.size())) + Chars(AText); }
inline std::string Cell(uint16_t ARow, uint16_t ACol, uint16_t AXF) { return Word(ARow) + Word(ACol) + Word(AXF); }

inline TRecordSpec Bof(uint16_t AKind) { return {0x0809, Word(0x0600) + Word(AKind) + std::string(12, '\0')}; }
inline TRecordSpec Eof() { return {0x000A, ""}; }
// The data is taken as it is, so a test that splits a string's characters must itself start the
// continued part with an option byte.
inline TRecordSpec Continue(std::string AData) { return {0x003C, std::move(AData)}; }
// The leading DWord is the place for the offset of the sheet's BOF, which depends on all the
// records before it and is not known here, so it is 0.
inline TRecordSpec BoundSheet(const std::u16string& AName, uint8_t AState = 0) {
  return {0x0085, DWord(0) + Byte(AState) + Byte(0) + String8(AName)};
}
inline TRecordSpec Format(uint16_t AIfmt, const std::u16string& AText) { return {0x041E, Word(AIfmt) + String16(AText)}; }
// A cell XF naming a font and a format number: locked, bottom-aligned, automatic colours; ABorder
// gives it a thin left border.
inline TRecordSpec XF(uint16_t AFont, uint16_t AFormatNumber, bool ABorder = false) {
  // Twenty bytes in all. The last word holds two colour indexes, 64 in the low seven bits and 65
  // in the next seven: 0x40 + (0x41 << 7) = 0x20C0.
  return {0x00E0, Word(AFont) + Word(AFormatNumber) + Word(0x0001) + Word(0x0020) + Word(0) + Word(ABorder ? 0x0001 : 0) +
                      Word(0) + DWord(0) + Word(0x20C0)};
}
// A twip is a twentieth of a point, so the default height of 200 is 10 points.
inline TRecordSpec Font(const std::u16string& AName, uint16_t AHeightTwips = 200, bool ABold = false) {
  return {0x0031, Word(AHeightTwips) + Word(0) + Word(0x7FFF) + Word(ABold ? 700 : 400) + Word(0) + Byte(0) + Byte(0) +
                      Byte(0) + Byte(0) + String8(AName)};
}
inline TRecordSpec DateMode(bool A1904) { return {0x0022, Word(A1904 ? 1 : 0)}; }

inline TRecordSpec Number(uint16_t ARow, uint16_t ACol, uint16_t AXF, double AValue) {
  return {0x0203, Cell(ARow, ACol, AXF) + Double(AValue)};
}
// ARK is already packed: bit 1 marks an integer held in the upper 30 bits and bit 0 a value to
// divide by 100. The integer 5 is (5 << 2) | 2 = 0x16.
inline TRecordSpec RK(uint16_t ARow, uint16_t ACol, uint16_t AXF, uint32_t ARK) { return {0x027E, Cell(ARow, ACol, AXF) + DWord(ARK)}; }
inline TRecordSpec Label(uint16_t ARow, uint16_t ACol, uint16_t AXF, const std::u16string& AText) {
  return {0x0204, Cell(ARow, ACol, AXF) + String16(AText)};
}
// AIndex counts from 0 into the shared string table, which the test has to add to Globals itself.
inline TRecordSpec LabelSST(uint16_t ARow, uint16_t ACol, uint16_t AXF, uint32_t AIndex) {
  return {0x00FD, Cell(ARow, ACol, AXF) + DWord(AIndex)};
}
// The last byte decides how AValue is read: as an error code when AError is set, else as 0 or 1.
inline TRecordSpec BoolErr(uint16_t ARow, uint16_t ACol, uint16_t AXF, uint8_t AValue, bool AError) {
  return {0x0205, Cell(ARow, ACol, AXF) + Byte(AValue) + Byte(AError ? 1 : 0)};
}
inline TRecordSpec Blank(uint16_t ARow, uint16_t ACol, uint16_t AXF) { return {0x0201, Cell(ARow, ACol, AXF)}; }
// A FORMULA record: cached result bytes, option word, formula tokens.
inline TRecordSpec Formula(uint16_t ARow, uint16_t ACol, uint16_t AXF, const std::string& AResult, const std::string& ATokens,
                           uint16_t AOptions = 0) {
  // AResult must be exactly eight bytes, or the fields after it shift: Double(x) for a number,
  // else one of the results below. The token length is worked out here.
  return {0x0006, Cell(ARow, ACol, AXF) + AResult + Word(AOptions) + DWord(0) + Word(static_cast<uint16_t>(ATokens.size())) + ATokens};
}
// Cached results of a formula that are not numbers.
inline std::string TextResult() { return std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8); }
// FF FF at the end marks a result that is not a number, the first byte gives its kind and the
// third carries the value, here 0 or 1.
inline std::string BoolResult(bool AValue) { return std::string("\x01\x00", 2) + Byte(AValue ? 1 : 0) + std::string("\x00\x00\x00\xFF\xFF", 5); }
inline std::string ErrorResult() { return std::string("\x02\x00\x07\x00\x00\x00\xFF\xFF", 8); }
inline std::string EmptyTextResult() { return std::string("\x03\x00\x00\x00\x00\x00\xFF\xFF", 8); }
// Holds the text of a formula whose cached result is TextResult(), so it belongs right after that
// FORMULA record.
inline TRecordSpec StringRec(const std::u16string& AText) { return {0x0207, String16(AText)}; }

// Sheets, SheetStates and SheetKinds run in parallel by index. Add sheets through Sheet(), which
// extends all three; Records() indexes the other two by the size of Sheets.
struct TBook {
  std::vector<TRecordSpec> Globals;  // after BOF, before the sheets
  std::vector<std::pair<std::u16string, std::vector<TRecordSpec>>> Sheets;
  std::vector<uint8_t> SheetStates;
  std::vector<uint16_t> SheetKinds;

  // The reference points into Sheets, and the next call may move its elements, so fill one sheet
  // before adding another. A repeated name adds a second sheet.
  std::vector<TRecordSpec>& Sheet(const std::u16string& AName, uint8_t AState = 0, uint16_t AKind = 0x0010) {
    Sheets.push_back({AName, {}});
    SheetStates.push_back(AState);
    SheetKinds.push_back(AKind);
    return Sheets.back().second;
  }
  std::vector<TRecordSpec> Records() const {
    std::vector<TRecordSpec> R{Bof(0x0005)};
    R.insert(R.end(), Globals.begin(), Globals.end());
    for (size_t I = 0; I < Sheets.size(); ++I) R.push_back(BoundSheet(Sheets[I].first, SheetStates[I]));
    R.push_back(Eof());
    // Substreams follow in the same order as the BOUNDSHEET records, so the two can be matched by
    // position.
    for (size_t I = 0; I < Sheets.size(); ++I) {
      R.push_back(Bof(SheetKinds[I]));
      R.insert(R.end(), Sheets[I].second.begin(), Sheets[I].second.end());
      R.push_back(Eof());
    }
    return R;
  }
  std::string File() const { return MakeBIFFWorkbookFile(Records()); }
};

inline void Open(TXLSFile& AFile, const std::string& ABytes, const std::u16string& APassword = u"") {
  // The stream ends with this function, so AFile has to take what it needs from it during the
  // call.
  TMemoryStream S(ABytes);
  AFile.OpenProtectedStream(S, APassword);
}
inline void Open(TXLSFile& AFile, const TBook& ABook) { Open(AFile, ABook.File()); }

// Nothing on the way is checked, so AFile must be open and ASheet must exist. Row and column come
// in the same order as in the record helpers.
inline TCell* FindCell(TXLSFile& AFile, int ASheet, uint16_t ARow, uint16_t ACol) {
  return AFile.Workbook()->Sheets()->GetSheet(ASheet)->Cells()->FindCell(ARow, ACol);
}

}  // namespace upd::test
