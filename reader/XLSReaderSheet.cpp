// Handlers of the worksheet records: cell values and their formats, formulas, rows, columns,
// ranges, hyperlinks, page setup, window and protection options, drawings and validations.

#include <algorithm>
#include <cstring>

#include "drawings/XLSCellValidation.h"
#include "formulas/A1Text.h"
#include "formulas/PtgParser.h"
#include "platform/CodePage.h"
#include "reader/XLSFile.h"
#include "workbook/XLSMeasure.h"
#include "workbook/XLSSettings.h"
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

struct TCellHeader {
  uint16_t Row = 0, Col = 0, XF = 0;
};

bool ReadCellHeader(TRecordCursor& AData, TCellHeader& AHeader) {
  return AData.ReadWord(AHeader.Row) && AData.ReadWord(AHeader.Col) && AData.ReadWord(AHeader.XF);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The cell table: what may stand among a worksheet's cells
//
// A worksheet keeps its cells in one run of records after DIMENSIONS (rows, cells, the string
// of a text formula, shared formulas, the row blocks' index records), followed by drawings, the
// window, merged areas, hyperlinks and the like. A damaged header (one flipped bit in a type or
// a length) shows here as a type that has no place among the cells, a cell record of a length
// its type cannot have, a cell after the table or outside the area DIMENSIONS gives: read on
// as if nothing happened, such a sheet would lose a cell or take one from another place without
// a word. These are listed as damage of the sheet (for the callers that need a sheet whole) and
// the record is read as before.

namespace {

bool IsCellRecord(TBIFFRecordType ARecNum) {
  switch (ARecNum) {
    case rtFormula: case rtMulRK: case rtMulBlank: case rtRString: case rtLabelSST:
    case rtBlank: case rtNumber: case rtLabel: case rtBoolErr: case rtRK:
      return true;
    default:
      return false;
  }
}

// The records that belong to the cell table besides the cells themselves: ROW, STRING, SHRFMLA,
// ARRAY, TABLE, DBCELL, the entity extension records, and CONTINUE (of a long shared or array
// formula).
bool BelongsToCellTable(TBIFFRecordType ARecNum) {
  switch (ARecNum) {
    case rtRow: case rtString: case rtShrFmla: case rtArray: case rtTable: case rtDBCell: case rtEntExU2: case rtContinue:
      return true;
    default:
      return IsCellRecord(ARecNum);
  }
}

// The records that follow the cell table in a worksheet: drawings and objects, notes, pivot
// views, consolidation, the window and its panes, merged areas, conditional formats, validations,
// hyperlinks, the sheet's code name, protected ranges, and an embedded chart's substream.
bool EndsCellTable(TBIFFRecordType ARecNum) {
  switch (ARecNum) {
    case rtEOF: case rtNote: case rtSelection: case rtPane: case rtDCon: case rtDConRef: case rtDConName:
    case rtObj: case rtImData: case rtSort: case rtScl: case rtSXView: case rtMergedCells: case rtBitmap:
    case rtMSODrawing: case rtPhonetic: case rtLabelRanges: case rtUserSViewBegin: case rtUserSViewEnd: case rtQsi:
    case rtCondFmt: case rtCF: case rtDVal: case rtDConBin: case rtTxo: case rtHLink: case rtCodeName: case rtDV:
    case rtWindow2: case rtBOF:
      return true;
    default:
      return false;
  }
}

// Whether formula tokens are followed by data of their own (the values of an array constant, the
// references of a memory area): only then may a FORMULA record run on past its tokens. Tokens
// this walk does not know are given the benefit of the doubt.
bool FormulaHasExtraData(std::span<const uint8_t> ATokens) {
  size_t At = 0;
  while (At < ATokens.size()) {
    const uint8_t Ptg = ATokens[At++];
    size_t Size = 0;
    if (Ptg >= 0x20 && Ptg < 0x80) {
      switch ((Ptg & 0x1F) | 0x20) {  // the same token in each of its three classes
        case 0x20: case 0x26: return true;  // array constant, memory area
        case 0x21: case 0x29: Size = 2; break;
        case 0x22: Size = 3; break;
        case 0x23: case 0x24: case 0x2A: case 0x2C: Size = 4; break;
        case 0x27: case 0x28: case 0x39: case 0x3A: case 0x3C: Size = 6; break;
        case 0x25: case 0x2B: case 0x2D: Size = 8; break;
        case 0x3B: case 0x3D: Size = 10; break;
        default: return true;
      }
    } else {
      switch (Ptg) {
        case 0x01: case 0x02: Size = 4; break;
        case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B:
        case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14:
        case 0x15: case 0x16:
          Size = 0;
          break;
        case 0x17: {  // string: count, option byte, characters
          if (At + 2 > ATokens.size()) return true;
          Size = 2 + size_t{ATokens[At]} * ((ATokens[At + 1] & 0x01) ? 2 : 1);
          break;
        }
        case 0x19: {  // attribute; a choice carries its jump table
          if (At + 3 > ATokens.size()) return true;
          Size = 3;
          if (ATokens[At] & 0x04) Size += 2 * (size_t{LoadLE<uint16_t>(ATokens.data() + At + 1)} + 1);
          break;
        }
        case 0x1C: case 0x1D: Size = 1; break;
        case 0x1E: Size = 2; break;
        case 0x1F: Size = 8; break;
        default: return true;
      }
    }
    At += Size;
  }
  return false;
}

}  // namespace

void TXLSReader::AddDamage(std::u16string AWhat) {
  std::vector<TReadDiagnostic>& Damages = FXLSFile->FSheetDamages;
  // The first damage of a sheet is the one said; a sheet hit everywhere costs one entry.
  if (!Damages.empty() && Damages.back().Sheet == FCurrentSheetIndex) return;
  Damages.push_back({FCurrentSheetIndex, RecordType(), FBIFFRecord->Offset, std::move(AWhat)});
}

void TXLSReader::CheckCellTable(TBIFFRecordType ARecNum) {
  if (ARecNum == rtBOF && FBOFEOFCounter == 0) {
    // A new sheet's substream: its own table, area and rows; no text formula of another sheet
    // waits for its text here.
    FCellTable = TCellTable::Before;
    FDimensionsKnown = false;
    std::fill(FRowEnds.begin(), FRowEnds.end(), 0u);
    FRow = FColumn = FXFIndex = -1;
    return;
  }
  // Only worksheets, and not the charts inside them: a chart's records are its own.
  if (!FGlobalSubstreamRead || FBOFEOFCounter != 1 || FSubstreamKinds.empty() || FSubstreamKinds.back() != 0x0010) return;
  if (ARecNum == rtDimensions) {
    TRecordCursor D(DataSpan());
    uint32_t RowFirst = 0, RowEnd = 0;
    uint16_t ColFirst = 0, ColEnd = 0;
    if (D.ReadDWord(RowFirst) && D.ReadDWord(RowEnd) && D.ReadWord(ColFirst) && D.ReadWord(ColEnd)) {
      FDimensionsKnown = true;
      FDimRowFirst = RowFirst;
      FDimRowEnd = RowEnd;
      FDimColFirst = ColFirst;
      FDimColEnd = ColEnd;
    }
    // The table begins with its first row or cell, not here: writers put the sheet's print and
    // protection settings between DIMENSIONS and the rows (xlwt does).
    return;
  }
  if (BelongsToCellTable(ARecNum)) {
    if (FCellTable == TCellTable::After && IsCellRecord(ARecNum)) {
      AddDamage(u"запись ячейки стоит после конца таблицы ячеек листа");
      return;
    }
    if (FCellTable == TCellTable::Before) FCellTable = TCellTable::Inside;
    if (IsCellRecord(ARecNum)) {
      CheckCellRecordLength();
      // A cell between a FORMULA and its text means the text never came: a STRING after it would
      // go into a cell it does not belong to.
      FRow = FColumn = FXFIndex = -1;
    }
    // The text of a formula comes right after its FORMULA record (or the shared, array or table
    // formula that record points to); without one it is nobody's.
    if (ARecNum == rtString && FRow < 0) AddDamage(u"запись текста формулы без своей формулы");
    return;
  }
  if (FCellTable != TCellTable::Inside) return;
  // A future record carries its own type again at the start of its data: then it is one.
  const std::span<const uint8_t> Data = DataSpan();
  const bool FutureRecord = ARecNum >= 0x0800 && Data.size() >= 2 && LoadLE<uint16_t>(Data.data()) == ARecNum;
  if (EndsCellTable(ARecNum) || FutureRecord) {
    FCellTable = TCellTable::After;
    return;
  }
  AddDamage(u"среди записей ячеек стоит запись неизвестного здесь типа");
}

void TXLSReader::CheckCellRecordLength() {
  const std::span<const uint8_t> Data = DataSpan();
  const size_t N = Data.size();
  auto WordAt = [&](size_t AAt) -> uint32_t { return AAt + 2 <= N ? LoadLE<uint16_t>(Data.data() + AAt) : 0; };
  bool Fits = true;
  switch (RecordType()) {
    case rtNumber: Fits = N == 14; break;
    case rtRK: Fits = N == 10; break;
    case rtLabelSST: Fits = N == 10; break;
    case rtBlank: Fits = N == 6; break;
    // Excel 97 writes some of its BOOLERR records with one zero byte more.
    case rtBoolErr: Fits = N == 8 || (N == 9 && Data[8] == 0); break;
    case rtMulRK:                         // entries of 6 bytes, then the last column
      Fits = N >= 12 && (N - 6) % 6 == 0 && WordAt(N - 2) == WordAt(2) + (N - 6) / 6 - 1;
      break;
    case rtMulBlank:                      // entries of 2 bytes, then the last column
      Fits = N >= 8 && N % 2 == 0 && WordAt(N - 2) == WordAt(2) + (N - 6) / 2 - 1;
      break;
    case rtLabel: {                       // a count, an option byte, the characters
      // Some writers end a LABEL with an empty count of formatting runs, as in RSTRING.
      const uint32_t Count = WordAt(6);
      if (N < 9) {
        Fits = N == 8 && Count == 0;  // an empty text may go without its option byte
      } else {
        const size_t Text = 9 + size_t{Count} * ((Data[8] & 0x01) ? 2 : 1);
        Fits = N == Text || (N == Text + 2 && WordAt(Text) == 0);
      }
      break;
    }
    case rtRString: {                     // as LABEL, then the formatting runs
      const uint32_t Count = WordAt(6);
      const size_t Text = N >= 9 ? 9 + size_t{Count} * ((Data[8] & 0x01) ? 2 : 1) : N + 1;
      Fits = Text + 2 <= N && N == Text + 2 + size_t{WordAt(Text)} * 4;
      break;
    }
    case rtFormula: {                     // 22 bytes, then the tokens (and their data)
      const size_t Tokens = 22 + size_t{WordAt(20)};
      Fits = N >= Tokens && (N == Tokens || FormulaHasExtraData(Data.subspan(22, Tokens - 22)));
      break;
    }
    default: break;
  }
  if (!Fits) AddDamage(u"длина записи ячейки не подходит к её типу");
}

void TXLSReader::CheckCellPlace(uint16_t ARow, uint16_t ACol) {
  if (FCellTable == TCellTable::Before) return;
  auto Name = [ARow](uint32_t AColumn) { return Utf8ToUtf16(ColumnLetters(AColumn)) + IntToStr(ARow + 1); };
  // DIMENSIONS gives the first row and column and one past the last; some writers give the last
  // itself (older Apache POI), and a sheet said to be empty is one whose writer did not say.
  const bool Said = FDimRowEnd > FDimRowFirst && FDimColEnd > FDimColFirst;
  if (FDimensionsKnown && Said && (ARow < FDimRowFirst || ARow > FDimRowEnd || ACol < FDimColFirst || ACol > FDimColEnd))
    AddDamage(u"ячейка " + Name(ACol) + u" лежит за пределами листа, которые указаны в его заголовке (DIMENSIONS)");
  // Every writer puts the cells of a row left to right (each row once, or its cells in several
  // runs, still left to right): a cell at or left of one already read in its row has had its
  // row or column field changed, here or in the cell before it.
  if (FRowEnds.empty()) FRowEnds.assign(size_t{kXLSMaxRow} + 1, 0);
  uint32_t& End = FRowEnds[ARow];
  if (ACol < End)
    AddDamage(u"ячейки строки " + IntToStr(ARow + 1) + u" идут не по порядку столбцов: ячейка " + Name(ACol) +
              u" записана после ячейки " + Name(End - 1));
  else
    End = uint32_t{ACol} + 1;
}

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

TCell* TXLSReader::SetCellValue(uint16_t ARow, uint16_t ACol, uint16_t AXF, Variant AValue) {
  CheckCellPlace(ARow, ACol);
  return FSink.PutValue(*CurrentSheet()->Cells(), ARow, ACol, AXF, std::move(AValue));
}

void TXLSReader::ReadBlankXF(uint16_t ARow, uint16_t ACol, uint16_t AXF) {
  CheckCellPlace(ARow, ACol);
  FSink.PutBlank(*CurrentSheet()->Cells(), ARow, ACol, AXF);
}

void TXLSReader::RecNumber() {
  TRecordCursor& D = Cursor();
  TCellHeader H;
  double Value = 0;
  if (!ReadCellHeader(D, H) || !D.ReadDouble(Value)) ShortRecord();
  SetCellValue(H.Row, H.Col, H.XF, Variant(Value));
}

void TXLSReader::RecRK() {
  TRecordCursor& D = Cursor();
  TCellHeader H;
  uint32_t RK = 0;
  if (!ReadCellHeader(D, H) || !D.ReadDWord(RK)) ShortRecord();
  SetCellValue(H.Row, H.Col, H.XF, Variant(RKToDouble(RK)));
}

void TXLSReader::RecMulRK() {
  TRecordCursor& D = Cursor();
  uint16_t Row = 0, Col = 0;
  if (!D.ReadWord(Row) || !D.ReadWord(Col)) ShortRecord();
  // The last 2 bytes name the last column, which the entries imply; an entry cut short is a
  // number lost.
  if (D.Remaining() < 8 || (D.Remaining() - 2) % 6 != 0) ShortRecord();
  while (D.Remaining() > 6) {
    uint16_t XF = 0;
    uint32_t RK = 0;
    if (!D.ReadWord(XF) || !D.ReadDWord(RK)) ShortRecord();
    SetCellValue(Row, Col, XF, Variant(RKToDouble(RK)));
    ++Col;
  }
}

void TXLSReader::RecLabel() {
  TRecordCursor& D = Cursor();
  TCellHeader H;
  std::u16string Text;
  if (!ReadCellHeader(D, H) || !D.ReadString(2, Text)) ShortRecord();
  SetCellValue(H.Row, H.Col, H.XF, Text.empty() ? Variant::FromUString(u"") : Variant(std::move(Text)));
}

void TXLSReader::RecRString() {
  // A LABEL with formatting runs, as older writers keep rich text outside the shared strings.
  TRecordCursor& D = Cursor();
  TCellHeader H;
  std::u16string Text;
  if (!ReadCellHeader(D, H) || !D.ReadString(2, Text)) ShortRecord();
  const size_t Length = Text.size();
  TCell* Cell = SetCellValue(H.Row, H.Col, H.XF, Text.empty() ? Variant::FromUString(u"") : Variant(std::move(Text)));
  uint16_t RunCount = 0;
  if (!D.ReadWord(RunCount) || RunCount == 0) return;
  // The runs that are there, whole.
  std::string_view Runs;
  if (!D.ReadBytes(std::min<size_t>(size_t{RunCount} * 4, D.Remaining() / 4 * 4), Runs)) return;
  Cell->SetRichFormat(MakeRunDescription(StringRuns(Runs), Length, *FWorkbook->FontTable()));
}

void TXLSReader::RecLabelSST() {
  TRecordCursor& D = Cursor();
  TCellHeader H;
  uint32_t Index = 0;
  if (!ReadCellHeader(D, H) || !D.ReadDWord(Index)) ShortRecord();
  if (Index >= FSST.size()) throw EListError::OutOfBounds(Index);
  TSSTEntry& Entry = FSST[Index];
  TCell* Cell = SetCellValue(H.Row, H.Col, H.XF, Entry.Text);
  if (!Entry.Rich || Entry.Rich->Runs.empty()) return;
  TSSTEntry::TRich& Rich = *Entry.Rich;
  if (!Rich.RichFormatMade) {
    Rich.RichFormat = MakeRunDescription(StringRuns(Rich.Runs), Entry.Text.WideValue().size(), *FWorkbook->FontTable());
    Rich.RichFormatMade = true;
  }
  Cell->SetRichFormat(Rich.RichFormat);
}

void TXLSReader::RecBoolErr() {
  TRecordCursor& D = Cursor();
  TCellHeader H;
  uint16_t Word = 0;
  if (!ReadCellHeader(D, H) || !D.ReadWord(Word)) ShortRecord();
  // Value byte and error flag: only 0 and 1 with the flag clear are booleans; error values
  // leave the cell alone.
  if (Word > 1) return;
  SetCellValue(H.Row, H.Col, H.XF, Variant(Word == 1));
}

void TXLSReader::RecBlank() {
  if (!FOptions.ReadEmptyCells) return;
  TCellHeader H;
  if (!ReadCellHeader(Cursor(), H)) return;
  ReadBlankXF(H.Row, H.Col, H.XF);
}

void TXLSReader::RecMulBlank() {
  if (!FOptions.ReadEmptyCells) return;
  TRecordCursor& D = Cursor();
  uint16_t Row = 0, Col = 0;
  if (!D.ReadWord(Row) || !D.ReadWord(Col)) return;
  // The last 2 bytes name the last column, which the entries imply.
  uint16_t XF = 0;
  while (D.Remaining() > 2 && D.ReadWord(XF)) {
    ReadBlankXF(Row, Col, XF);
    ++Col;
  }
}

// ---------------------------------------------------------------------------------------------
// Formulas

void TXLSReader::RecFormula() {
  TRecordCursor& D = Cursor();
  TCellHeader H;
  std::span<const uint8_t> Result;
  if (!ReadCellHeader(D, H) || !D.ReadBytes(8, Result)) ShortRecord();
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
    double Value = 0;
    static_cast<void>(TRecordCursor(Result).ReadDouble(Value));
    SetCellValue(H.Row, H.Col, H.XF, Variant(Value));
    ValueSet = true;
  }
  // The format applies whatever the result.
  if (!ValueSet) {
    CheckCellPlace(H.Row, H.Col);
    FSink.PutFormat(*CurrentSheet()->Cells(), H.Row, H.Col, H.XF);
  }
  if (!FOptions.ReadFormulas) return;
  // Formula bytes cut short lose the formula text (it does not decode), never the value.
  const uint16_t Options = D.ReadOr<uint16_t>(0);
  D.SkipUnused(4);
  const uint16_t Size = D.ReadOr<uint16_t>(0);
  const std::string_view Tokens = D.RestView().substr(0, Size);
  std::string Entry;
  Entry.reserve(2 + Tokens.size());
  Entry += static_cast<char>(Options & 0xFF);
  Entry += static_cast<char>(Options >> 8);
  Entry += Tokens;
  FFormulas.push_back(std::move(Entry));
  // No value (an empty text or an error as the result: writers that never calculate store the
  // empty text), or the record asks to be calculated on opening. A formula marked to be calculated
  // always (a volatile one, such as TODAY()) keeps the value it had when the file was saved.
  const bool NoValue = Result[6] == 0xFF && Result[7] == 0xFF && (Result[0] == 2 || Result[0] == 3);
  FPendingFormulas.push_back({FCurrentSheetIndex, H.Row, H.Col, NoValue || (Options & 0x0002) != 0});
}

void TXLSReader::RecString() {
  if (FRow < 0 || FColumn < 0 || FXFIndex < 0) return;
  // The text result of the waiting formula: its characters may run on into CONTINUE records,
  // but they must all be there.
  TRecordCursor D = ContinuedCursor();
  uint16_t Count = 0;
  uint8_t Options = 0;
  std::u16string Text;
  const TBIFFRecordType RecNum = RecordType();
  const uint64_t Offset = FBIFFRecord->Offset;
  if (!D.ReadWord(Count)) ShortRecord();
  if (Count > 0 && (!D.ReadByte(Options) || !D.ReadChars(Count, (Options & 0x01) != 0, Text)))
    ShortRecord(RecNum, Offset);
  const uint16_t Row = static_cast<uint16_t>(FRow), Col = static_cast<uint16_t>(FColumn);
  const uint16_t XF = static_cast<uint16_t>(FXFIndex);
  FRow = FColumn = FXFIndex = -1;
  // The cell's place was checked with its FORMULA record.
  FSink.PutValue(*CurrentSheet()->Cells(), Row, Col, XF, Variant(std::move(Text)));
}

void TXLSReader::RecShrFmla() {
  if (!FOptions.ReadFormulas) return;
  // FORMULA records of the cells in its rectangle point here for their tokens.
  PtgParser().SharedFormulas()->AddSharedFormula(static_cast<uint16_t>(FCurrentSheetIndex), DataView());
}

// ---------------------------------------------------------------------------------------------
// Rows, columns, ranges, hyperlinks

void TXLSReader::RecRow() {
  if (!FOptions.ReadRowFormats) return;
  TRecordCursor& D = Cursor();
  uint16_t Row = 0, Height = 0, Options = 0, XFWord = 0;
  // A row record without all its fields is passed over: a height of 0 would hide the row.
  if (!D.ReadWord(Row) || !D.Skip(4) || !D.ReadWord(Height) || !D.Skip(4) || !D.ReadWord(Options) ||
      !D.ReadWord(XFWord))
    return;
  TSheet* Sheet = CurrentSheet();
  TRow* R = Sheet->Rows()->GetRow(Row);
  R->SetHeight(Height / 20.0);
  if (Options & 0x0020) R->SetHidden(true);
  for (int Level = Options & 0x0007; Level > 0; --Level) Sheet->GroupRows(Row, Row);
  // GroupRows may have looked the row up anew.
  R = Sheet->Rows()->GetRow(Row);
  if (!(Options & 0x0040)) R->AutoFit();
  // The XF index is the low 12 bits; the others are flags of their own.
  const uint16_t XF = XFWord & 0x0FFF;
  if ((Options & 0x0080) && FSink.KnownXF(XF)) R->SetXFTableIndex(XF);
}

void TXLSReader::RecColInfo() {
  if (!FOptions.ReadColumnFormats) return;
  TRecordCursor& D = Cursor();
  uint16_t First = 0, Last = 0, Width = 0, XF = 0, Options = 0;
  // Passed over without all its fields: a width of 0 would hide the columns.
  if (!D.ReadWord(First) || !D.ReadWord(Last) || !D.ReadWord(Width) || !D.ReadWord(XF) || !D.ReadWord(Options)) return;
  if (First > kXLSMaxColumn) return;
  if (Last > kXLSMaxColumn) Last = kXLSMaxColumn;
  if (First > Last) return;
  TSheet* Sheet = CurrentSheet();
  TColumns* Columns = Sheet->Columns();
  for (uint32_t C = First; C <= Last; ++C) {
    TColumn* Column = Columns->GetColumn(static_cast<uint16_t>(C));
    Column->SetWidth(ColumnUnitsToChars(Width));
    if (Options & 0x0001) Column->SetHidden(true);
    // A column format outside the XF table would fail every later look at the column's format.
    if (FSink.KnownXF(XF)) Column->SetXFTableIndex(XF);
  }
  for (int Level = (Options >> 8) & 0x0007; Level > 0; --Level)
    Sheet->GroupColumns(static_cast<uint8_t>(First), static_cast<uint8_t>(Last));
}

void TXLSReader::RecMergedCells() {
  TRecordCursor& D = Cursor();
  D.SkipUnused(2);  // the count: the rectangles present are what counts
  TRanges* Ranges = CurrentSheet()->Ranges();
  uint16_t RowFrom = 0, RowTo = 0, ColumnFrom = 0, ColumnTo = 0;
  while (D.Remaining() >= 8 && D.ReadWord(RowFrom) && D.ReadWord(RowTo) && D.ReadWord(ColumnFrom) &&
         D.ReadWord(ColumnTo))
    FSink.MergeArea(*Ranges, RowFrom, RowTo, static_cast<uint8_t>(ColumnFrom), static_cast<uint8_t>(ColumnTo));
}

namespace {

// The hyperlink structure's failure policy over the record cursor: a field missing from the
// data is a malformed hyperlink.
void NeedLink(bool ARead) {
  if (!ARead) throw EXLSError(EXLS_INVALIDHLINK);
}

uint32_t LinkDWord(TRecordCursor& C) {
  uint32_t V = 0;
  NeedLink(C.ReadDWord(V));
  return V;
}

std::string_view LinkBytes(TRecordCursor& C, uint64_t ACount) {
  std::string_view B;
  NeedLink(ACount <= C.Remaining() && C.ReadBytes(static_cast<size_t>(ACount), B));
  return B;
}

// UTF-16LE characters of ABytes up to the first zero one.
std::u16string LinkText(std::string_view ABytes) {
  return CutAtZero(DecodeChars({reinterpret_cast<const uint8_t*>(ABytes.data()), ABytes.size()}, ABytes.size() / 2, true));
}

// A character count (the closing zero included), then the characters.
std::u16string LinkString(TRecordCursor& C) {
  const uint64_t Count = LinkDWord(C);
  return LinkText(LinkBytes(C, Count * 2));
}

constexpr std::string_view kURLMoniker("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
constexpr std::string_view kFileMoniker("\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

}  // namespace

THyperlinkRecord DecodeHyperlinkRecord(std::string_view AData) {
  THyperlinkRecord L;
  TRecordCursor C(AData);
  NeedLink(C.ReadWord(L.RowFirst) && C.ReadWord(L.RowLast) && C.ReadWord(L.ColumnFirst) && C.ReadWord(L.ColumnLast));
  NeedLink(C.Skip(16) && C.Skip(4));  // class identifier, stream version
  const uint32_t Flags = LinkDWord(C);
  if (Flags & 0x0010) LinkString(C);  // display name
  if (Flags & 0x0080) LinkString(C);  // target frame
  if (Flags & 0x0100) {
    L.Kind = hltUNC;
    L.Text = LinkString(C);
  } else if (Flags & 0x0001) {
    const std::string_view Class = LinkBytes(C, 16);
    if (Class == kURLMoniker) {
      L.Kind = hltURL;
      L.Text = LinkText(LinkBytes(C, LinkDWord(C)));
    } else if (Class == kFileMoniker) {
      L.Kind = hltFile;
      NeedLink(C.Skip(2));
      std::string_view Ansi = LinkBytes(C, LinkDWord(C));
      Ansi = Ansi.substr(0, Ansi.find('\0'));
      // The one 8-bit text of a workbook that is really in the code page: a file path.
      std::u16string Path = AnsiToUnicode(Ansi, XLSCodePage());
      NeedLink(C.Skip(24));
      if (LinkDWord(C) != 0) {
        const uint32_t Bytes = LinkDWord(C);
        NeedLink(C.Skip(2));
        std::u16string Wide = LinkText(LinkBytes(C, Bytes));
        if (Wide.size() >= Path.size()) Path = std::move(Wide);
      }
      L.Text = std::move(Path);
    } else {
      // Another kind of link target (an item or composite moniker): nothing this reader shows.
      L.Kind = hltAuto;
    }
  } else {
    L.Kind = hltCurrentWorkbook;
    if (Flags & 0x0008) L.Text = LinkString(C);
  }
  return L;
}

void TXLSReader::RecHLink() {
  const THyperlinkRecord Link = DecodeHyperlinkRecord(DataView());
  if (Link.Text.empty()) return;
  FSink.PutHyperlink(*CurrentSheet()->Cells(), Link.RowFirst, Link.RowLast, Link.ColumnFirst, Link.ColumnLast, Link.Text,
                     Link.Kind);
}

// ---------------------------------------------------------------------------------------------
// Page setup, window, protection

THeaderFooterSections SplitHeaderFooter(const std::u16string& AText) {
  auto Section = [&](const char16_t* AMarker, const char16_t* AOther1, const char16_t* AOther2) -> std::optional<std::u16string> {
    const size_t At = AText.find(AMarker);
    if (At == std::u16string::npos) return std::nullopt;
    std::u16string Rest = AText.substr(At + 2);
    const size_t End = std::min(Rest.find(AOther1), Rest.find(AOther2));
    return End == std::u16string::npos ? Rest : Rest.substr(0, End);
  };
  return {Section(u"&L", u"&C", u"&R"), Section(u"&C", u"&L", u"&R"), Section(u"&R", u"&L", u"&C")};
}

void TXLSReader::RecSetup() {
  // The fields that are there are taken; those missing leave the page setup as it was.
  TRecordCursor& D = Cursor();
  uint16_t Paper = 0, Scale = 0, Start = 0, FitWidth = 0, FitHeight = 0, Options = 0;
  if (!D.ReadWord(Paper)) return;
  TPageSetup* P = CurrentSheet()->PageSetup();
  P->SetPaperSize(static_cast<TXLPaperSize>(Paper & 0xFF));
  if (D.ReadWord(Scale)) P->SetScale(Scale);
  if (D.ReadWord(Start)) P->SetStartPageNum(Start);
  if (D.ReadWord(FitWidth)) P->SetFitPagesWidth(FitWidth);
  if (D.ReadWord(FitHeight)) P->SetFitPagesHeight(FitHeight);
  if (!D.ReadWord(Options)) return;
  P->SetPrintPagesOrder((Options & 0x0001) ? xlOverDown : xlDownOver);
  P->SetOrientation((Options & 0x0002) ? xlPortrait : xlLandscape);
  P->SetBlackAndWhite((Options & 0x0008) != 0);
  P->SetDraft((Options & 0x0010) != 0);
  // Without "use the start page number" the pages are numbered automatically.
  if (!(Options & 0x0080)) P->SetStartPageNum(0xFFFF);
  D.SkipUnused(4);  // resolutions
  double Margin = 0;
  if (D.ReadDouble(Margin)) P->SetHeaderMargin(Margin);
  if (D.ReadDouble(Margin)) P->SetFooterMargin(Margin);
}

void TXLSReader::RecMargin() {
  double Inches = 0;
  if (!Cursor().ReadDouble(Inches)) return;
  TPageSetup* P = CurrentSheet()->PageSetup();
  switch (RecordType()) {
    case rtLeftMargin: P->SetLeftMargin(Inches); break;
    case rtRightMargin: P->SetRightMargin(Inches); break;
    case rtTopMargin: P->SetTopMargin(Inches); break;
    default: P->SetBottomMargin(Inches); break;
  }
}

namespace {
// The flag word of HCENTER, VCENTER, PRINTHEADERS and PRINTGRIDLINES: set when it is 1.
bool ReadFlagWord(TRecordCursor& AData, bool& AValue) {
  uint16_t W = 0;
  if (!AData.ReadWord(W)) return false;
  AValue = W == 1;
  return true;
}
}  // namespace

void TXLSReader::RecHCenter() {
  bool V;
  if (ReadFlagWord(Cursor(), V)) CurrentSheet()->PageSetup()->SetCenterHorizontally(V);
}

void TXLSReader::RecVCenter() {
  bool V;
  if (ReadFlagWord(Cursor(), V)) CurrentSheet()->PageSetup()->SetCenterVertically(V);
}

void TXLSReader::RecPrintHeaders() {
  bool V;
  if (ReadFlagWord(Cursor(), V)) CurrentSheet()->PageSetup()->SetPrintRowColLabels(V);
}

void TXLSReader::RecPrintGridlines() {
  bool V;
  if (ReadFlagWord(Cursor(), V)) CurrentSheet()->PageSetup()->SetPrintGrid(V);
}

void TXLSReader::RecWSBool() {
  uint16_t Options = 0;
  if (!Cursor().ReadWord(Options)) return;
  TPageSetup* P = CurrentSheet()->PageSetup();
  P->SetRowGroupAtTop(!(Options & 0x0040));
  P->SetColumnGroupAtLeft(!(Options & 0x0080));
  P->SetZoom(!(Options & 0x0100));
}

void TXLSReader::RecHeader() {
  if (Cursor().AtEnd()) return;
  std::u16string Text;
  static_cast<void>(Cursor().ReadString(2, Text));
  const THeaderFooterSections H = SplitHeaderFooter(Text);
  TPageSetup* P = CurrentSheet()->PageSetup();
  if (H.Left) P->SetHeaderTextLeft(*H.Left);
  if (H.Centre) P->SetHeaderText(*H.Centre);
  if (H.Right) P->SetHeaderTextRight(*H.Right);
}

void TXLSReader::RecFooter() {
  if (Cursor().AtEnd()) return;
  std::u16string Text;
  static_cast<void>(Cursor().ReadString(2, Text));
  const THeaderFooterSections F = SplitHeaderFooter(Text);
  TPageSetup* P = CurrentSheet()->PageSetup();
  if (F.Left) P->SetFooterTextLeft(*F.Left);
  if (F.Centre) P->SetFooterText(*F.Centre);
  if (F.Right) P->SetFooterTextRight(*F.Right);
}

void TXLSReader::RecWindow2() {
  uint16_t Options = 0;
  if (!Cursor().ReadWord(Options)) return;
  TSheet* Sheet = CurrentSheet();
  TSheetWindowOptions& W = Sheet->WindowOptions();
  W.DisplayGrids = (Options & 0x0002) != 0;
  W.DisplayRowColHeaders = (Options & 0x0004) != 0;
  W.DisplayZero = (Options & 0x0010) != 0;
  W.DisplayRightToLeft = (Options & 0x0040) != 0;
  W.PageBreakPreview = (Options & 0x0800) != 0;
  if (Options & 0x0200) Sheet->SetSelected(true);
}

void TXLSReader::RecPane() {
  uint16_t Column = 0, Row = 0;
  if (!Cursor().ReadWord(Column) || !Cursor().ReadWord(Row)) return;
  TCellCoord& Freeze = CurrentSheet()->WindowOptions().FreezePoint;
  Freeze.Column = static_cast<uint8_t>(Column);
  Freeze.Row = Row;
}

void TXLSReader::RecScl() {
  uint16_t Numerator = 0, Denominator = 0;
  if (!Cursor().ReadWord(Numerator) || !Cursor().ReadWord(Denominator) || Denominator == 0) return;
  // The window holds the zoom in a byte: zooms above 255 % (Excel goes up to 400 %) stop there
  // rather than wrap round to a small one.
  const uint32_t Percent = uint32_t{Numerator} * 100 / Denominator;
  CurrentSheet()->WindowOptions().ZoomPercent = static_cast<uint8_t>(std::min<uint32_t>(Percent, 255));
}

void TXLSReader::RecFeatHeadr() {
  TRecordCursor& D = Cursor();
  if (D.Remaining() <= 20) return;
  uint16_t Mode = 0;
  if (D.Skip(19) && D.ReadWord(Mode)) CurrentSheet()->SetProtectMode(Mode);
}

// ---------------------------------------------------------------------------------------------
// Drawings, objects, notes, validations

void TXLSReader::RecMSODrawing() {
  if (!FOptions.ReadDrawings) return;
  // The sheet's drawing runs on through the CONTINUE records after it (and the MSODRAWING records
  // that follow), its records straddling them; the collection joins the pieces.
  do {
    FDrawingRecordType = RecordType();
    FDrawingRecordOffset = FBIFFRecord->Offset;
    Drawing(u"рисунки и примечания листа",
            [&] { FMSOData->AddMSODrawingData(DataSpan(), FCurrentSheetIndex, FBIFFRecord->Offset); });
  } while (ReadContinue());
}

void TXLSReader::RecObj() {
  if (!FOptions.ReadDrawings) return;
  Drawing(u"объект листа", [&] { FMSOData->AddDescribesObjectData(DataSpan(), FCurrentSheetIndex); });
  // A CONTINUE after an object carries the drawing data of the next shape.
  if (ReadContinue()) {
    FBIFFRecord->RecNum = rtMSODrawing;
    FBIFFRecordProcessed = false;
  }
}

void TXLSReader::RecTxo() {
  if (!FOptions.ReadDrawings) return;
  const char16_t* What = u"текст примечания";
  Drawing(What, [&] { FMSOData->AddTextObjectData(DataSpan(), FCurrentSheetIndex, 0); });
  // Then the text, its formatting runs, and drawing data again.
  if (!ReadContinue()) return;
  Drawing(What, [&] { FMSOData->AddTextObjectData(DataSpan(), FCurrentSheetIndex, 1); });
  if (!ReadContinue()) return;
  Drawing(What, [&] { FMSOData->AddTextObjectData(DataSpan(), FCurrentSheetIndex, 2); });
  if (ReadContinue()) {
    FBIFFRecord->RecNum = rtMSODrawing;
    FBIFFRecordProcessed = false;
  }
}

void TXLSReader::RecNote() {
  if (FOptions.ReadDrawings) Drawing(u"примечание", [&] { FMSOData->AddCommentData(DataSpan(), FCurrentSheetIndex); });
}

void TXLSReader::RecDV() {
  ReadCellValidation(DataView(), *CurrentSheet(), PtgParser(), FOptions.RaiseErrorOnReadUnknownFormula);
}

}  // namespace upd
