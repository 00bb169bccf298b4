// Handlers of the worksheet records: cell values and their formats, formulas, rows, columns,
// ranges, hyperlinks, page setup, window and protection options, drawings and validations.

#include <cstring>

#include "reader/XLSFile.h"
#include "reader/XLSReader.h"

namespace upd {

namespace {

// [MS-XLS] RkNumber: a 30-bit integer or the high 30 bits of a double, optionally divided by 100.
double RKToDouble(uint32_t ARK) {
  double V;
  if (ARK & 0x02) {
    V = static_cast<double>(static_cast<int32_t>(ARK) >> 2);
  } else {
    const uint64_t Bits = static_cast<uint64_t>(ARK & 0xFFFFFFFCu) << 32;
    std::memcpy(&V, &Bits, sizeof V);
  }
  if (ARK & 0x01) V /= 100.0;
  return V;
}

double BytesToDouble(const uint8_t* ABytes) {
  uint64_t Bits = 0;
  for (int I = 7; I >= 0; --I) Bits = (Bits << 8) | ABytes[I];
  double V;
  std::memcpy(&V, &Bits, sizeof V);
  return V;
}

struct TCellHeader {
  uint16_t Row = 0, Col = 0, XF = 0;
};

bool ReadCellHeader(TEasyStream& AData, TCellHeader& AHeader) {
  return AData.ReadWord(AHeader.Row) && AData.ReadWord(AHeader.Col) && AData.ReadWord(AHeader.XF);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cells and their formats

TSheet* TXLSReader::CurrentSheet() {
  if (FSheetIndexOfSheet != FCurrentSheetIndex || !FSheet) {
    // A substream beyond the last sheet fails here with the sheet list's index error.
    FSheet = FWorkbook->Sheets()->GetSheet(FCurrentSheetIndex);
    FSheetIndexOfSheet = FCurrentSheetIndex;
  }
  return FSheet;
}

bool TXLSReader::IsDateXF(uint16_t AXF) {
  TVirtualXFTable* XFs = FWorkbook->XFTable();
  if (FXFDateClass.size() < static_cast<size_t>(XFs->Count())) FXFDateClass.resize(static_cast<size_t>(XFs->Count()), 0);
  uint8_t& Class = FXFDateClass[AXF];
  if (Class == 0) {
    const TFormatStrings* Formats = FWorkbook->FormatStrings();
    const int Pos = XFs->XFAt(AXF).FormatIndex;
    if (Pos >= Formats->FormatsCount()) return false;
    const TNumberFormat Format = Formats->GetFormat(Pos);
    // The format number decides for the built-in formats, the text for the others.
    std::string ValueClass = FormatNumberValueClass(Format.ifmt);
    if (ValueClass.empty()) ValueClass = FormatTextValueClass(Format.FormatString);
    Class = ValueClass == kValueClassDate ? 1 : 2;
  }
  return Class == 1;
}

void TXLSReader::SetCellValue(uint16_t ARow, uint16_t ACol, uint16_t AXF, Variant AValue) {
  TCell* Cell = CurrentSheet()->Cells()->GetCell(ARow, ACol);
  // An XF index beyond the table is no error: the cell keeps the default format.
  if (AXF < FWorkbook->XFTable()->Count()) {
    Cell->SetXFTableIndex(AXF);
    if ((AValue.IsFloat() || AValue.IsInteger()) && IsDateXF(AXF))
      AValue = Variant::FromDate(XLSSerialToDateTime(AValue.AsDouble(), F1904));
  }
  Cell->SetValue(AValue);
}

void TXLSReader::SetCellXF(TCell* ACell, uint16_t AXF) {
  if (AXF < FWorkbook->XFTable()->Count()) ACell->SetXFTableIndex(AXF);
}

void TXLSReader::ReadBlankXF(uint16_t ARow, uint16_t ACol, uint16_t AXF) {
  TVirtualXFTable* XFs = FWorkbook->XFTable();
  // An empty cell on a plain format is not worth a cell.
  if (AXF >= XFs->Count() || IsPlainXF(XFs->XFAt(AXF))) return;
  CurrentSheet()->Cells()->GetCell(ARow, ACol)->SetXFTableIndex(AXF);
}

void TXLSReader::RecNumber() {
  TEasyStream& D = Data();
  TCellHeader H;
  uint8_t Bytes[8];
  if (!ReadCellHeader(D, H) || !D.ReadBytes(Bytes, 8)) return;
  SetCellValue(H.Row, H.Col, H.XF, Variant(BytesToDouble(Bytes)));
}

void TXLSReader::RecRK() {
  TEasyStream& D = Data();
  TCellHeader H;
  uint32_t RK = 0;
  if (!ReadCellHeader(D, H) || !D.ReadDWord(RK)) return;
  SetCellValue(H.Row, H.Col, H.XF, Variant(RKToDouble(RK)));
}

void TXLSReader::RecMulRK() {
  TEasyStream& D = Data();
  uint16_t Row = 0, Col = 0;
  if (!D.ReadWord(Row) || !D.ReadWord(Col)) return;
  // The last 2 bytes name the last column, which the entries imply.
  while (D.ReadableSize() > 6) {
    uint16_t XF = 0;
    uint32_t RK = 0;
    D.ReadWord(XF);
    D.ReadDWord(RK);
    SetCellValue(Row, Col, XF, Variant(RKToDouble(RK)));
    ++Col;
  }
}

void TXLSReader::RecLabel() {
  TEasyStream& D = Data();
  TCellHeader H;
  if (!ReadCellHeader(D, H)) return;
  std::u16string Text = ReadXLString(D, true);
  SetCellValue(H.Row, H.Col, H.XF, Text.empty() ? Variant::FromUString(u"") : Variant(std::move(Text)));
}

void TXLSReader::RecRString() {
  // A LABEL with formatting runs, as older writers store rich text outside the shared strings.
  RecLabel();
}

void TXLSReader::RecLabelSST() {
  TEasyStream& D = Data();
  TCellHeader H;
  uint32_t Index = 0;
  if (!ReadCellHeader(D, H) || !D.ReadDWord(Index)) return;
  if (Index >= FSST.size()) throw EListError::OutOfBounds(Index);
  SetCellValue(H.Row, H.Col, H.XF, Variant(FSST[Index].Text));
}

void TXLSReader::RecBoolErr() {
  TEasyStream& D = Data();
  TCellHeader H;
  uint16_t Word = 0;
  if (!ReadCellHeader(D, H) || !D.ReadWord(Word)) return;
  // Value byte and error flag: only 0 and 1 with the flag clear are booleans; error values
  // leave the cell alone.
  if (Word > 1) return;
  SetCellValue(H.Row, H.Col, H.XF, Variant(Word == 1));
}

void TXLSReader::RecBlank() {
  if (!FOptions.ReadEmptyCells) return;
  TCellHeader H;
  if (!ReadCellHeader(Data(), H)) return;
  ReadBlankXF(H.Row, H.Col, H.XF);
}

void TXLSReader::RecMulBlank() {
  if (!FOptions.ReadEmptyCells) return;
  TEasyStream& D = Data();
  uint16_t Row = 0, Col = 0;
  if (!D.ReadWord(Row) || !D.ReadWord(Col)) return;
  while (D.ReadableSize() > 2) {
    uint16_t XF = 0;
    D.ReadWord(XF);
    ReadBlankXF(Row, Col, XF);
    ++Col;
  }
}

// ---------------------------------------------------------------------------------------------
// Formulas

void TXLSReader::RecFormula() {
  TEasyStream& D = Data();
  TCellHeader H;
  uint8_t Result[8];
  if (!ReadCellHeader(D, H) || !D.ReadBytes(Result, 8)) return;
  bool ValueSet = false;
  if (Result[6] == 0xFF && Result[7] == 0xFF) {
    switch (Result[0]) {
      case 0:  // text, in the STRING record that follows
        FRow = H.Row;
        FColumn = H.Col;
        FXFIndex = H.XF;
        break;
      case 1:
        SetCellValue(H.Row, H.Col, H.XF, Variant(Result[2] == 1));
        ValueSet = true;
        break;
      default:  // error or empty text: no value
        break;
    }
  } else {
    SetCellValue(H.Row, H.Col, H.XF, Variant(BytesToDouble(Result)));
    ValueSet = true;
  }
  // The format applies whatever the result.
  if (!ValueSet) SetCellXF(CurrentSheet()->Cells()->GetCell(H.Row, H.Col), H.XF);
  if (!FOptions.ReadFormulas) return;
  uint16_t Options = 0, Size = 0;
  D.ReadWord(Options);
  D.SkipBytes(4);
  D.ReadWord(Size);
  const size_t Present = std::min<size_t>(Size, static_cast<size_t>(D.ReadableSize()));
  std::string Entry;
  Entry.reserve(2 + Present);
  Entry += static_cast<char>(Options & 0xFF);
  Entry += static_cast<char>(Options >> 8);
  Entry.append(reinterpret_cast<const char*>(D.Memory() + D.Position()), Present);
  FFormulas.push_back(std::move(Entry));
  FPendingFormulas.push_back({FCurrentSheetIndex, H.Row, H.Col});
}

void TXLSReader::RecString() {
  if (FRow < 0 || FColumn < 0 || FXFIndex < 0) return;
  TEasyStream& D = Data();
  uint16_t Count = 0;
  uint8_t Options = 0;
  std::u16string Text;
  if (D.ReadWord(Count) && D.ReadByte(Options)) ReadContinuedChars(Count, (Options & 0x01) != 0, Text);
  const uint16_t Row = static_cast<uint16_t>(FRow), Col = static_cast<uint16_t>(FColumn);
  const uint16_t XF = static_cast<uint16_t>(FXFIndex);
  FRow = FColumn = FXFIndex = -1;
  SetCellValue(Row, Col, XF, Variant(std::move(Text)));
}

void TXLSReader::RecShrFmla() {}

// ---------------------------------------------------------------------------------------------
// Rows, columns, ranges, hyperlinks

void TXLSReader::RecRow() {}

void TXLSReader::RecColInfo() {}

void TXLSReader::RecMergedCells() {}

void TXLSReader::RecHLink() {}

// ---------------------------------------------------------------------------------------------
// Page setup, window, protection

void TXLSReader::RecSetup() {}
void TXLSReader::RecMargin() {}
void TXLSReader::RecHCenter() {}
void TXLSReader::RecVCenter() {}
void TXLSReader::RecPrintHeaders() {}
void TXLSReader::RecPrintGridlines() {}
void TXLSReader::RecWSBool() {}
void TXLSReader::RecHeader() {}
void TXLSReader::RecFooter() {}

void TXLSReader::RecWindow2() {
  uint16_t Options = 0;
  if (!Data().ReadWord(Options)) return;
  if (Options & 0x0200) CurrentSheet()->SetSelected(true);
}

void TXLSReader::RecPane() {}
void TXLSReader::RecScl() {}

void TXLSReader::RecFeatHeadr() {
  TEasyStream& D = Data();
  if (D.ReadableSize() <= 20) return;
  D.SkipBytes(19);
  uint16_t Mode = 0;
  if (D.ReadWord(Mode)) CurrentSheet()->SetProtectMode(Mode);
}

// ---------------------------------------------------------------------------------------------
// Drawings, objects, notes, validations

void TXLSReader::RecMSODrawing() {}
void TXLSReader::RecObj() {}
void TXLSReader::RecTxo() {}
void TXLSReader::RecNote() {}
void TXLSReader::RecDV() {}

}  // namespace upd
