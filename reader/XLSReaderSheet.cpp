// Handlers of the worksheet records: cell values and their formats, formulas, rows, columns,
// ranges, hyperlinks, page setup, window and protection options, drawings and validations.

#include <cstring>

#include "drawings/XLSCellValidation.h"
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

constexpr uint32_t kMSODrawing = 0x00EC;

struct TCellHeader {
  uint16_t Row = 0, Col = 0, XF = 0;
};

bool ReadCellHeader(TRecordCursor& AData, TCellHeader& AHeader) {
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

TCell* TXLSReader::SetCellValue(uint16_t ARow, uint16_t ACol, uint16_t AXF, Variant AValue) {
  TCell* Cell = CurrentSheet()->Cells()->GetCell(ARow, ACol);
  // An XF index beyond the table is no error: the cell keeps the default format.
  if (AXF < FWorkbook->XFTable()->Count()) {
    Cell->SetXFTableIndex(AXF);
    if ((AValue.IsFloat() || AValue.IsInteger()) && IsDateXF(AXF))
      AValue = Variant::FromDate(XLSSerialToDateTime(AValue.AsDouble(), F1904));
  }
  Cell->SetValue(AValue);
  return Cell;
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
  if (!ValueSet) SetCellXF(CurrentSheet()->Cells()->GetCell(H.Row, H.Col), H.XF);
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
  const uint32_t RecNum = FBIFFRecord->RecNum;
  const uint64_t Offset = FBIFFRecord->Offset;
  if (!D.ReadWord(Count)) ShortRecord();
  if (Count > 0 && (!D.ReadByte(Options) || !D.ReadChars(Count, (Options & 0x01) != 0, Text)))
    ShortRecord(RecNum, Offset);
  const uint16_t Row = static_cast<uint16_t>(FRow), Col = static_cast<uint16_t>(FColumn);
  const uint16_t XF = static_cast<uint16_t>(FXFIndex);
  FRow = FColumn = FXFIndex = -1;
  SetCellValue(Row, Col, XF, Variant(std::move(Text)));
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
  if ((Options & 0x0080) && XF < FWorkbook->XFTable()->Count()) R->SetXFTableIndex(XF);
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
    if (XF < FWorkbook->XFTable()->Count()) Column->SetXFTableIndex(XF);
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
         D.ReadWord(ColumnTo)) {
    TRange* Range = Ranges->Add();
    Range->AddRect(RowFrom, RowTo, static_cast<uint8_t>(ColumnFrom), static_cast<uint8_t>(ColumnTo));
    // Merging marks every cell of the area.
    const int64_t Cells = (RowTo >= RowFrom && (ColumnTo & 0xFF) >= (ColumnFrom & 0xFF))
                              ? int64_t{RowTo - RowFrom + 1} * ((ColumnTo & 0xFF) - (ColumnFrom & 0xFF) + 1)
                              : 0;
    if (TakeAreaCells(Cells)) Range->MergeCells();
  }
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
  TCells* Cells = CurrentSheet()->Cells();
  const uint16_t ColumnLast = std::min<uint16_t>(Link.ColumnLast, kXLSMaxColumn);
  if (Link.RowFirst > Link.RowLast || Link.ColumnFirst > ColumnLast) return;
  auto Apply = [&](uint16_t ARow, uint16_t ACol) {
    TCell* Cell = Cells->GetCell(ARow, ACol);
    Cell->SetHyperlink(Link.Text);
    Cell->SetHyperlinkType(Link.Kind);
  };
  const int64_t Count = int64_t{Link.RowLast - Link.RowFirst + 1} * (ColumnLast - Link.ColumnFirst + 1);
  if (!TakeAreaCells(Count)) {
    Apply(Link.RowFirst, Link.ColumnFirst);
    return;
  }
  for (uint32_t R = Link.RowFirst; R <= Link.RowLast; ++R)
    for (uint32_t C = Link.ColumnFirst; C <= ColumnLast; ++C) Apply(static_cast<uint16_t>(R), static_cast<uint16_t>(C));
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
  switch (FBIFFRecord->RecNum) {
    case 0x0026: P->SetLeftMargin(Inches); break;
    case 0x0027: P->SetRightMargin(Inches); break;
    case 0x0028: P->SetTopMargin(Inches); break;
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
    FDrawingRecordType = static_cast<uint16_t>(FBIFFRecord->RecNum);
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
    FBIFFRecord->RecNum = kMSODrawing;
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
    FBIFFRecord->RecNum = kMSODrawing;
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
