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

double BytesToDouble(const uint8_t* ABytes) {
  uint64_t Bits = 0;
  for (int I = 7; I >= 0; --I) Bits = (Bits << 8) | ABytes[I];
  double V;
  std::memcpy(&V, &Bits, sizeof V);
  return V;
}

constexpr uint32_t kMSODrawing = 0x00EC;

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
  TEasyStream& D = Data();
  TCellHeader H;
  uint8_t Bytes[8];
  if (!ReadCellHeader(D, H) || !D.ReadBytes(Bytes, 8)) ShortRecord();
  SetCellValue(H.Row, H.Col, H.XF, Variant(BytesToDouble(Bytes)));
}

void TXLSReader::RecRK() {
  TEasyStream& D = Data();
  TCellHeader H;
  uint32_t RK = 0;
  if (!ReadCellHeader(D, H) || !D.ReadDWord(RK)) ShortRecord();
  SetCellValue(H.Row, H.Col, H.XF, Variant(RKToDouble(RK)));
}

void TXLSReader::RecMulRK() {
  TEasyStream& D = Data();
  uint16_t Row = 0, Col = 0;
  if (!D.ReadWord(Row) || !D.ReadWord(Col)) ShortRecord();
  // The last 2 bytes name the last column, which the entries imply; an entry cut short is a
  // number lost.
  if (D.ReadableSize() < 8 || (D.ReadableSize() - 2) % 6 != 0) ShortRecord();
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
  std::u16string Text;
  if (!ReadCellHeader(D, H) || !ReadXLString(D, true, Text)) ShortRecord();
  SetCellValue(H.Row, H.Col, H.XF, Text.empty() ? Variant::FromUString(u"") : Variant(std::move(Text)));
}

void TXLSReader::RecRString() {
  // A LABEL with formatting runs, as older writers keep rich text outside the shared strings.
  TEasyStream& D = Data();
  TCellHeader H;
  std::u16string Text;
  if (!ReadCellHeader(D, H) || !ReadXLString(D, true, Text)) ShortRecord();
  const size_t Length = Text.size();
  TCell* Cell = SetCellValue(H.Row, H.Col, H.XF, Text.empty() ? Variant::FromUString(u"") : Variant(std::move(Text)));
  uint16_t RunCount = 0;
  if (!D.ReadWord(RunCount) || RunCount == 0) return;
  std::string Runs;
  D.ReadString(Runs, std::min<int64_t>(static_cast<int64_t>(RunCount) * 4, D.ReadableSize() / 4 * 4));
  Cell->SetRichFormat(MakeRunDescription(StringRuns(Runs), Length, *FWorkbook->FontTable()));
}

void TXLSReader::RecLabelSST() {
  TEasyStream& D = Data();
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
  TEasyStream& D = Data();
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
  if (!ReadCellHeader(D, H) || !D.ReadBytes(Result, 8)) ShortRecord();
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
  const std::string_view Tokens = Unread(D).substr(0, Size);
  std::string Entry;
  Entry.reserve(2 + Tokens.size());
  Entry += static_cast<char>(Options & 0xFF);
  Entry += static_cast<char>(Options >> 8);
  Entry += Tokens;
  FFormulas.push_back(std::move(Entry));
  FPendingFormulas.push_back({FCurrentSheetIndex, H.Row, H.Col});
}

void TXLSReader::RecString() {
  if (FRow < 0 || FColumn < 0 || FXFIndex < 0) return;
  TEasyStream& D = Data();
  uint16_t Count = 0;
  uint8_t Options = 0;
  std::u16string Text;
  // The text result of the waiting formula: its characters may run on into CONTINUE records,
  // but they must all be there.
  const uint32_t RecNum = FBIFFRecord->RecNum;
  const uint64_t Offset = FBIFFRecord->Offset;
  if (!D.ReadWord(Count)) ShortRecord();
  if (Count > 0 && (!D.ReadByte(Options) || !ReadContinuedChars(Count, (Options & 0x01) != 0, Text)))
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
  TEasyStream& D = Data();
  uint16_t Row = 0, Height = 0, Options = 0, XFWord = 0;
  if (!D.ReadWord(Row)) return;
  D.SkipBytes(4);  // first and last column
  D.ReadWord(Height);
  D.SkipBytes(4);
  D.ReadWord(Options);
  D.ReadWord(XFWord);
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
  TEasyStream& D = Data();
  uint16_t First = 0, Last = 0, Width = 0, XF = 0, Options = 0;
  if (!D.ReadWord(First) || !D.ReadWord(Last)) return;
  D.ReadWord(Width);
  D.ReadWord(XF);
  D.ReadWord(Options);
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
  TEasyStream& D = Data();
  D.SkipBytes(2);  // the count: the rectangles present are what counts
  TRanges* Ranges = CurrentSheet()->Ranges();
  while (D.ReadableSize() >= 8) {
    uint16_t RowFrom = 0, RowTo = 0, ColumnFrom = 0, ColumnTo = 0;
    D.ReadWord(RowFrom);
    D.ReadWord(RowTo);
    D.ReadWord(ColumnFrom);
    D.ReadWord(ColumnTo);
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

// Reads the hyperlink structure; every field missing from the data raises EXLS_INVALIDHLINK.
class THLinkCursor {
 public:
  explicit THLinkCursor(std::string_view AData) : FData(AData) {}
  void Need(uint64_t ACount) const {
    if (ACount > FData.size() - FPos) throw EXLSError(EXLS_INVALIDHLINK);
  }
  uint16_t Word() {
    Need(2);
    uint16_t W = static_cast<uint16_t>(Byte(FPos) | (Byte(FPos + 1) << 8));
    FPos += 2;
    return W;
  }
  uint32_t DWord() {
    Need(4);
    uint32_t D = Byte(FPos) | (Byte(FPos + 1) << 8) | (Byte(FPos + 2) << 16) | (static_cast<uint32_t>(Byte(FPos + 3)) << 24);
    FPos += 4;
    return D;
  }
  std::string_view Bytes(uint64_t ACount) {
    Need(ACount);
    std::string_view V = FData.substr(FPos, static_cast<size_t>(ACount));
    FPos += static_cast<size_t>(ACount);
    return V;
  }
  void Skip(uint64_t ACount) { Bytes(ACount); }
  // UTF-16LE characters up to the first zero one.
  static std::u16string Wide(std::string_view ABytes) {
    std::u16string S;
    for (size_t I = 0; I + 1 < ABytes.size(); I += 2) {
      char16_t C = static_cast<char16_t>(static_cast<uint8_t>(ABytes[I]) | (static_cast<uint8_t>(ABytes[I + 1]) << 8));
      if (C == 0) break;
      S += C;
    }
    return S;
  }
  // A character count (the closing zero included), then the characters.
  std::u16string String() {
    const uint64_t Count = DWord();
    return Wide(Bytes(Count * 2));
  }

 private:
  uint32_t Byte(size_t AAt) const { return static_cast<uint8_t>(FData[AAt]); }
  std::string_view FData;
  size_t FPos = 0;
};

constexpr std::string_view kURLMoniker("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
constexpr std::string_view kFileMoniker("\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

}  // namespace

THyperlinkRecord DecodeHyperlinkRecord(std::string_view AData) {
  THyperlinkRecord L;
  THLinkCursor C(AData);
  L.RowFirst = C.Word();
  L.RowLast = C.Word();
  L.ColumnFirst = C.Word();
  L.ColumnLast = C.Word();
  C.Skip(16);  // class identifier
  C.Skip(4);   // stream version
  const uint32_t Flags = C.DWord();
  if (Flags & 0x0010) C.String();  // display name
  if (Flags & 0x0080) C.String();  // target frame
  if (Flags & 0x0100) {
    L.Kind = hltUNC;
    L.Text = C.String();
  } else if (Flags & 0x0001) {
    std::string_view Class = C.Bytes(16);
    if (Class == kURLMoniker) {
      L.Kind = hltURL;
      L.Text = THLinkCursor::Wide(C.Bytes(C.DWord()));
    } else if (Class == kFileMoniker) {
      L.Kind = hltFile;
      C.Skip(2);
      std::string_view Ansi = C.Bytes(C.DWord());
      Ansi = Ansi.substr(0, Ansi.find('\0'));
      // The one 8-bit text of a workbook that is really in the code page: a file path.
      std::u16string Path = AnsiToUnicode(Ansi, XLSCodePage());
      C.Skip(24);
      if (C.DWord() != 0) {
        const uint32_t Bytes = C.DWord();
        C.Skip(2);
        std::u16string Wide = THLinkCursor::Wide(C.Bytes(Bytes));
        if (Wide.size() >= Path.size()) Path = std::move(Wide);
      }
      L.Text = std::move(Path);
    } else {
      // Another kind of link target (an item or composite moniker): nothing this reader shows.
      L.Kind = hltAuto;
    }
  } else {
    L.Kind = hltCurrentWorkbook;
    if (Flags & 0x0008) L.Text = C.String();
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
  TEasyStream& D = Data();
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
  D.SkipBytes(4);  // resolutions
  uint8_t Margin[8];
  if (D.ReadBytes(Margin, 8)) P->SetHeaderMargin(BytesToDouble(Margin));
  if (D.ReadBytes(Margin, 8)) P->SetFooterMargin(BytesToDouble(Margin));
}

void TXLSReader::RecMargin() {
  uint8_t Bytes[8];
  if (!Data().ReadBytes(Bytes, 8)) return;
  const double Inches = BytesToDouble(Bytes);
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
bool ReadFlagWord(TEasyStream& AData, bool& AValue) {
  uint16_t W = 0;
  if (!AData.ReadWord(W)) return false;
  AValue = W == 1;
  return true;
}
}  // namespace

void TXLSReader::RecHCenter() {
  bool V;
  if (ReadFlagWord(Data(), V)) CurrentSheet()->PageSetup()->SetCenterHorizontally(V);
}

void TXLSReader::RecVCenter() {
  bool V;
  if (ReadFlagWord(Data(), V)) CurrentSheet()->PageSetup()->SetCenterVertically(V);
}

void TXLSReader::RecPrintHeaders() {
  bool V;
  if (ReadFlagWord(Data(), V)) CurrentSheet()->PageSetup()->SetPrintRowColLabels(V);
}

void TXLSReader::RecPrintGridlines() {
  bool V;
  if (ReadFlagWord(Data(), V)) CurrentSheet()->PageSetup()->SetPrintGrid(V);
}

void TXLSReader::RecWSBool() {
  uint16_t Options = 0;
  if (!Data().ReadWord(Options)) return;
  TPageSetup* P = CurrentSheet()->PageSetup();
  P->SetRowGroupAtTop(!(Options & 0x0040));
  P->SetColumnGroupAtLeft(!(Options & 0x0080));
  P->SetZoom(!(Options & 0x0100));
}

void TXLSReader::RecHeader() {
  if (Data().ReadableSize() == 0) return;
  const THeaderFooterSections H = SplitHeaderFooter(ReadXLString(Data(), true));
  TPageSetup* P = CurrentSheet()->PageSetup();
  if (H.Left) P->SetHeaderTextLeft(*H.Left);
  if (H.Centre) P->SetHeaderText(*H.Centre);
  if (H.Right) P->SetHeaderTextRight(*H.Right);
}

void TXLSReader::RecFooter() {
  if (Data().ReadableSize() == 0) return;
  const THeaderFooterSections F = SplitHeaderFooter(ReadXLString(Data(), true));
  TPageSetup* P = CurrentSheet()->PageSetup();
  if (F.Left) P->SetFooterTextLeft(*F.Left);
  if (F.Centre) P->SetFooterText(*F.Centre);
  if (F.Right) P->SetFooterTextRight(*F.Right);
}

void TXLSReader::RecWindow2() {
  uint16_t Options = 0;
  if (!Data().ReadWord(Options)) return;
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
  if (!Data().ReadWord(Column) || !Data().ReadWord(Row)) return;
  TCellCoord& Freeze = CurrentSheet()->WindowOptions().FreezePoint;
  Freeze.Column = static_cast<uint8_t>(Column);
  Freeze.Row = Row;
}

void TXLSReader::RecScl() {
  uint16_t Numerator = 0, Denominator = 0;
  if (!Data().ReadWord(Numerator) || !Data().ReadWord(Denominator) || Denominator == 0) return;
  // The window holds the zoom in a byte: zooms above 255 % (Excel goes up to 400 %) stop there
  // rather than wrap round to a small one.
  const uint32_t Percent = uint32_t{Numerator} * 100 / Denominator;
  CurrentSheet()->WindowOptions().ZoomPercent = static_cast<uint8_t>(std::min<uint32_t>(Percent, 255));
}

void TXLSReader::RecFeatHeadr() {
  TEasyStream& D = Data();
  if (D.ReadableSize() <= 20) return;
  D.SkipBytes(19);
  uint16_t Mode = 0;
  if (D.ReadWord(Mode)) CurrentSheet()->SetProtectMode(Mode);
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
