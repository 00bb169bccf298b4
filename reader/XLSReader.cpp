#include "reader/XLSReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "formulas/FormulaEval.h"
#include "formulas/PtgParser.h"
#include "formulas/XLSLinkTable.h"
#include "platform/CodePage.h"
#include "workbook/XLSMeasure.h"
#include "reader/XLSFile.h"
#include "workbook/XLSSettings.h"

namespace upd {

namespace {

constexpr const char16_t* kShortFields = u"запись короче своих полей, недостающее не прочитано";

// Print titles: a rectangle over whole rows gives the title rows, one over whole columns the
// title columns (a workbook may list either first, or only one of them); a rectangle that is
// neither gives rows when it comes first and columns when it comes second.
void ApplyPrintTitles(TPageSetup& APageSetup, const TRangeRects& AArea) {
  for (int I = 0; I < AArea.RectsCount() && I < 2; ++I) {
    TRangeRect R;
    AArea.GetRect(I, R);
    const bool WholeRows = R.ColumnFrom == 0 && R.ColumnTo == kXLSMaxColumn;
    const bool WholeColumns = R.RowFrom == 0 && R.RowTo == kXLSMaxRow;
    if (WholeRows || (!WholeColumns && I == 0))
      APageSetup.PrintTitleRows(R.RowFrom, R.RowTo);
    else
      APageSetup.PrintTitleColumns(R.ColumnFrom, R.ColumnTo);
  }
}
// GetFileProtectionMethod looks for FILEPASS among the first records only: it follows BOF.
constexpr int kProtectionProbeRecords = 5;

// Keeps the record stream pointers of a run from outliving the stream, also when a handler
// raises.
template <typename F>
struct TScopeExit {
  F Fn;
  ~TScopeExit() { Fn(); }
};
template <typename F>
TScopeExit(F) -> TScopeExit<F>;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Record table: one handler per record type.

const TXLSReader::THandlerEntry TXLSReader::kHandlers[] = {
    {rtFormula, &TXLSReader::RecFormula, true},
    {rtEOF, &TXLSReader::RecEOF, false},
    {rtPassword, &TXLSReader::RecPassword, false},
    {rtHeader, &TXLSReader::RecHeader, false},
    {rtFooter, &TXLSReader::RecFooter, false},
    {rtExternSheet, &TXLSReader::RecExternSheet, false},
    {rtName, &TXLSReader::RecName, false},
    {rtNote, &TXLSReader::RecNote, true},
    {rtDateMode, &TXLSReader::RecDateMode, false},
    {rtExternName, &TXLSReader::RecExternName, false},
    {rtLeftMargin, &TXLSReader::RecMargin, false},
    {rtRightMargin, &TXLSReader::RecMargin, false},
    {rtTopMargin, &TXLSReader::RecMargin, false},
    {rtBottomMargin, &TXLSReader::RecMargin, false},
    {rtPrintHeaders, &TXLSReader::RecPrintHeaders, false},
    {rtPrintGridlines, &TXLSReader::RecPrintGridlines, false},
    {rtFilePass, &TXLSReader::RecFilePass, false},
    {rtFont, &TXLSReader::RecFont, false},
    {rtPane, &TXLSReader::RecPane, false},
    {rtObj, &TXLSReader::RecObj, true},
    {rtColInfo, &TXLSReader::RecColInfo, false},
    {rtWSBool, &TXLSReader::RecWSBool, false},
    {rtHCenter, &TXLSReader::RecHCenter, false},
    {rtVCenter, &TXLSReader::RecVCenter, false},
    {rtBoundSheet, &TXLSReader::RecBoundSheet, false},
    {rtPalette, &TXLSReader::RecPalette, false},
    {rtScl, &TXLSReader::RecScl, false},
    {rtSetup, &TXLSReader::RecSetup, false},
    {rtMulRK, &TXLSReader::RecMulRK, true},
    {rtMulBlank, &TXLSReader::RecMulBlank, true},
    {rtRString, &TXLSReader::RecRString, true},
    {rtXF, &TXLSReader::RecXF, false},
    {rtMergedCells, &TXLSReader::RecMergedCells, false},
    {rtMSODrawingGroup, &TXLSReader::RecMSODrawingGroup, false},
    {rtMSODrawing, &TXLSReader::RecMSODrawing, true},
    {rtSST, &TXLSReader::RecSST, false},
    {rtLabelSST, &TXLSReader::RecLabelSST, true},
    {rtSupBook, &TXLSReader::RecSupBook, false},
    {rtTxo, &TXLSReader::RecTxo, true},
    {rtHLink, &TXLSReader::RecHLink, false},
    {rtDV, &TXLSReader::RecDV, false},
    {rtBlank, &TXLSReader::RecBlank, true},
    {rtNumber, &TXLSReader::RecNumber, true},
    {rtLabel, &TXLSReader::RecLabel, true},
    {rtBoolErr, &TXLSReader::RecBoolErr, true},
    {rtString, &TXLSReader::RecString, true},
    {rtRow, &TXLSReader::RecRow, false},
    {rtWindow2, &TXLSReader::RecWindow2, false},
    {rtRK, &TXLSReader::RecRK, true},
    {rtFormat, &TXLSReader::RecFormat, false},
    {rtShrFmla, &TXLSReader::RecShrFmla, true},
    {rtBOF, &TXLSReader::RecBOF, false},
    {rtFeatHeadr, &TXLSReader::RecFeatHeadr, false},
};

const TXLSReader::THandlerEntry* TXLSReader::FindHandler(uint32_t ARecNum) {
  // Record types are 16-bit: one byte per type says which row of the table handles it.
  static const std::array<uint8_t, 0x10000> kIndex = [] {
    std::array<uint8_t, 0x10000> Index{};
    for (size_t I = 0; I < std::size(kHandlers); ++I) Index[kHandlers[I].RecNum] = static_cast<uint8_t>(I + 1);
    return Index;
  }();
  static_assert(std::size(kHandlers) < 0xFF);
  if (ARecNum > 0xFFFF) return nullptr;
  uint8_t Row = kIndex[ARecNum];
  return Row ? &kHandlers[Row - 1] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The run

TXLSReader::TXLSReader(TXLSFile* AXLSFile) : FXLSFile(AXLSFile), FWorkbook(AXLSFile->Workbook()), FSink(*FWorkbook) {}

TXLSReader::~TXLSReader() = default;

void TXLSReader::Prepare(const std::u16string& APassword, const TReaderOptions& AOptions) {
  FOptions = AOptions;
  FPassword = APassword;
  FXLSFile->Clear();
  FLinkTable = &EnsureLinkTable(*FWorkbook);
  FMSOData = std::make_unique<TMSOData>();
}

void TXLSReader::ReadFromFile(const std::u16string& AFileName, const std::u16string& APassword,
                              const TReaderOptions& AOptions) {
  Prepare(APassword, AOptions);
  TCFile CFile(cfCreateFromFile, AFileName);
  ReadCompoundFile(CFile);
}

void TXLSReader::ReadFromStream(TStream* AStream, const std::u16string& APassword, const TReaderOptions& AOptions) {
  if (!AStream) return;
  Prepare(APassword, AOptions);
  std::unique_ptr<TCFile> CFile = TCFile::CreateFromStream(*AStream);
  ReadCompoundFile(*CFile);
}

void TXLSReader::ReadCompoundFile(TCFile& ACFile) {
  // Only the stream's name tells the format: Excel 5/95 workbooks keep theirs in "Book".
  TCFileStream* Stream = ACFile.Root()->FindStream("Workbook");
  if (!Stream) throw EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, "Workbook");
  ReadWorkbookStream(*Stream);
  AfterStream();
}

void TXLSReader::ReadWorkbookStream(TCFileStream& AStream) {
  FWorkbook->SetProcessingState(psReading);
  // Merged areas and hyperlinks may make a million cells, and one more for every byte of the stream.
  FSink.SetAreaBudget((int64_t{1} << 20) + std::max<int64_t>(AStream.Size(), 0));
  TBIFFStream Stream(AStream);
  Stream.Reset();
  FWorkbookStream = &Stream;
  FBIFFRecord = &Stream.BIFFRecord();
  TScopeExit Done{[this] {
    FWorkbookStream = nullptr;
    FBIFFRecord = nullptr;
  }};
  FBIFFRecordProcessed = true;
  FStreamEnded = false;
  while (Fetch()) Dispatch();
  FWorkbook->SetProcessingState(psDataFromFile);
}

bool TXLSReader::Fetch() {
  if (!FBIFFRecordProcessed) {
    // A record a handler read ahead: hand it out once more, and only once.
    if (++FBIFFRecordFetchCount <= 1) return true;
    throw Exception(kErrBiffRecord);
  }
  if (FStreamEnded) return false;
  bool Read = FWorkbookStream->ReadBIFFRecord();
  if (!Read) CheckStreamEnd();
  FBIFFRecordFetchCount = 0;
  // At the end there is no record to hand out again: the stale one stays consumed, so that a
  // handler that read ahead into the end does not get the last record dispatched twice.
  FBIFFRecordProcessed = !Read;
  FStreamEnded = !Read;
  if (FOnProgress) {
    int64_t Size = FWorkbookStream->Size();
    FOnProgress(Size > 0 ? static_cast<double>(FWorkbookStream->Position()) / static_cast<double>(Size) : 1.0);
  }
  return Read;
}

void TXLSReader::Dispatch() {
  // A handler consumes its record unless it reads ahead (ReadContinue), which leaves the record
  // it read current and unconsumed for the main loop.
  FBIFFRecordProcessed = true;
  const THandlerEntry* E = FindHandler(FBIFFRecord->RecNum);
  CheckCellTable(RecordType());
  if (!E) return;
  // The cell records of a chart hold its series data and its drawing records its own shapes,
  // not cells and pictures of the sheet it sits on.
  if (E->SheetContent && InChart()) return;
  const int Sheet = DiagnosticSheet();
  const TBIFFRecordType RecNum = RecordType();
  const uint64_t Offset = FBIFFRecord->Offset;
  FCursor = TRecordCursor(DataSpan());
  (this->*E->Handler)();
  // What a record too short for its fields could not give: the handler passed the record over or
  // took defaults for the missing fields.
  if (FCursor.Failed() || FCursor.Defaulted()) AddDiagnostic(Sheet, RecNum, Offset, kShortFields);
}

void TXLSReader::ShortFields(TBIFFRecordType ARecordType, uint64_t AOffset) {
  AddDiagnostic(DiagnosticSheet(), ARecordType, AOffset, kShortFields);
}

void TXLSReader::CheckStreamEnd() {
  const bool Cut = FWorkbookStream->EndedInsideRecord();
  if (FBOFEOFCounter > 0)
    throw EXLSReadError(DiagnosticSheet(), FWorkbookStream->CutRecordType(), FWorkbookStream->EndOffset(),
                        Cut ? u"поток книги обрывается посреди записи, данные листа прочитаны не все"
                            : u"поток книги кончается раньше конца листа, данные листа прочитаны не все");
  // Between substreams the workbook may end, but not before every sheet has had its substream
  // (records after the last one are of no sheet).
  if (FGlobalSubstreamRead && FCurrentSheetIndex < FWorkbook->Sheets()->Count())
    throw EXLSReadError(FCurrentSheetIndex, FWorkbookStream->CutRecordType(), FWorkbookStream->EndOffset(),
                        u"поток книги кончается раньше, чем начинаются данные листа");
}

void TXLSReader::ShortRecord() { ShortRecord(RecordType(), FBIFFRecord->Offset); }

void TXLSReader::ShortRecord(TBIFFRecordType ARecordType, uint64_t AOffset) {
  throw EXLSReadError(DiagnosticSheet(), ARecordType, AOffset,
                      u"запись короче своих полей, значение в ней не прочитать");
}

void TXLSReader::AddDiagnostic(int ASheet, TBIFFRecordType ARecordType, uint64_t AOffset, std::u16string AWhat) {
  FXLSFile->FDiagnostics.push_back({ASheet, ARecordType, AOffset, std::move(AWhat)});
}

bool TXLSReader::NextContinuation(std::span<const uint8_t>& AData) {
  if (!ReadContinue()) return false;
  AData = DataSpan();
  return true;
}

bool TXLSReader::ReadContinue() {
  FBIFFRecordProcessed = true;
  if (!Fetch()) return false;
  if (FBIFFRecord->RecNum != rtContinue) return false;
  FBIFFRecordProcessed = true;
  return true;
}

std::string_view TXLSReader::DataView() {
  const std::span<const uint8_t> D = FBIFFRecord->Data();
  return {reinterpret_cast<const char*>(D.data()), D.size()};
}

std::span<const uint8_t> TXLSReader::DataSpan() { return FBIFFRecord->Data(); }

// ---------------------------------------------------------------------------------------------
// Strings

// ---------------------------------------------------------------------------------------------
// Run descriptions and dates

std::vector<TTxoRun> StringRuns(std::string_view ARunBytes) {
  std::vector<TTxoRun> Runs;
  Runs.reserve(ARunBytes.size() / 4);
  TRecordCursor C(ARunBytes);
  TTxoRun R;
  while (C.ReadWord(R.Position) && C.ReadWord(R.FontIndex)) Runs.push_back(R);
  return Runs;
}

std::string MakeRunDescription(const std::vector<TTxoRun>& ARuns, size_t ACharCount,
                               const TVirtualFontTable& AFontTable) {
  std::string Out;
  for (size_t I = 0; I < ARuns.size(); ++I) {
    const size_t P = ARuns[I].Position;
    size_t F = ARuns[I].FontIndex;
    // The file's font numbering skips 4; the table does not.
    if (F > 3) --F;
    const size_t E = I + 1 < ARuns.size() ? ARuns[I + 1].Position : ACharCount;
    if (E == 0 || E - 1 < P || F == 0) continue;
    if (F >= static_cast<size_t>(AFontTable.Count())) continue;
    const TFontData Font = AFontTable.FontAt(static_cast<int>(F));
    std::string Props;
    if (Font.Bold || Font.Italic || Font.Underline) {
      Props += "style:";
      if (Font.Bold) Props += 'b';
      if (Font.Italic) Props += 'i';
      if (Font.Underline) Props += 'u';
      Props += ';';
    }
    char Color[16];
    std::snprintf(Color, sizeof Color, "%06X", static_cast<unsigned>(DefaultColorTableColor(Font.ColorIndex) & 0xFFFFFF));
    Props += "color:" + std::string(Color) + ";";
    Props += "size:" + std::to_string(Font.Height) + ";";
    Props += "font:" + UnicodeToAnsi(Font.GetName(), XLSCodePage()) + ";";
    if (Font.SSStyle == xlFontSSSuper) Props += "script:super;";
    if (Font.SSStyle == xlFontSSSub) Props += "script:sub;";
    Out += std::to_string(P + 1) + "-" + std::to_string(E) + "(" + Props + ");";
  }
  return Out;
}

// ---------------------------------------------------------------------------------------------
// After the stream

void TXLSReader::AfterStream() {
  ApplyNames();
  DecodeFormulas();
  FWorkbook->XFTable()->UpdateDefaultIndex();
  FLinkTable->ClearLocalDocumentData();
  PlaceDrawings();
}

TPtgParser& TXLSReader::PtgParser() {
  if (!FPtgParser) FPtgParser = std::make_unique<TPtgParser>(FLinkTable);
  return *FPtgParser;
}

void TXLSReader::ApplyNames() {
  TXLSLinkDocument* Local = FLinkTable->LocalDocument();
  TSheets* Sheets = FWorkbook->Sheets();
  for (int I = 0; I < Local->NamesCount(); ++I) {
    TXLSLinkName* Name = Local->GetName(I);
    if (Name->SheetIndex() >= Sheets->Count()) continue;
    TSheet* Sheet = Sheets->GetSheet(Name->SheetIndex());
    const TRangeRects& Area = *Name->Area();
    switch (Name->BuiltInName()) {
      case binPrintArea:
        Sheet->PageSetup()->PrintArea()->AddRangeRects(Area);
        break;
      case binPrintTitles:
        ApplyPrintTitles(*Sheet->PageSetup(), Area);
        break;
      case binNoName: {
        // A name the model refuses (other writers put blanks into names, as in
        // "Excel_BuiltIn__FilterDatabase_1 1") is passed over: it costs the workbook no cell, and
        // failing the whole read for it would.
        if (Name->Name().empty() || std::any_of(Name->Name().begin(), Name->Name().end(), [](char16_t C) { return C <= 32; }))
          break;
        TRange* Range = Sheet->Ranges()->Add();
        Range->AddRangeRects(Area);
        Range->SetName(Name->Name());
        break;
      }
      default:  // the other built-in names are nothing the model keeps
        break;
    }
  }
}

void TXLSReader::DecodeFormulas() {
  if (FFormulas.empty()) return;
  TPtgParser& Parser = PtgParser();
  for (size_t I = 0; I < FPendingFormulas.size(); ++I) {
    const TPendingFormula& F = FPendingFormulas[I];
    TCell* Cell = FWorkbook->Sheets()->GetSheet(F.SheetIndex)->Cells()->GetCell(F.Row, F.Col);
    const std::string& Entry = FFormulas[I];
    const uint16_t Options = LoadLE<uint16_t>(reinterpret_cast<const uint8_t*>(Entry.data()));
    int Result = -1;
    try {
      Result = Parser.Parse(static_cast<uint16_t>(F.SheetIndex), F.Row, static_cast<uint8_t>(F.Col), Options,
                            std::string_view(Entry).substr(2));
    } catch (const std::exception&) {
      Result = -1;
    }
    if (F.Calculate) {
      std::string Tokens = (Options & 0x0008) ? Parser.SharedFormulas()->GetSharedFormulaData(
                                                    static_cast<uint16_t>(F.SheetIndex), F.Row, static_cast<uint8_t>(F.Col))
                                              : std::string();
      if (Tokens.empty()) Tokens = Entry.substr(2);
      KeepFormulaForCalculation(*Cell, TFormulaSourceKind::Tokens, Tokens);
    }
    if (Result == 0) {
      Cell->SetFormula(Parser.Expression());
    } else {
      if (FOptions.RaiseErrorOnReadUnknownFormula) throw EXLSError(EXLS_UNKNOWNFORMULA);
      Cell->SetFormula(std::string());
    }
  }
}

void TXLSReader::PlaceDrawings() {
  if (!FOptions.ReadDrawings) return;
  TDrawingMeasure Measure;
  Measure.VisibleColumnWidthPx = [](TSheet& ASheet, uint16_t AColumn) {
    const TColumn* C = ASheet.Columns()->FindColumn(AColumn);
    return C ? C->VisibleWidthPx() : MeasuringConstants().DefaultColumnWidthPx;
  };
  Measure.VisibleRowHeightPx = [](TSheet& ASheet, uint16_t ARow) {
    const TRow* R = ASheet.Rows()->FindRow(ARow);
    return R ? R->VisibleHeightPx() : MeasuringConstants().DefaultRowHeightPx;
  };
  const TVirtualFontTable* Fonts = FWorkbook->FontTable();
  Measure.RunDescription = [Fonts](std::string_view ARawRuns, size_t ATextLength) {
    return MakeRunDescription(TxoRuns(ARawRuns), ATextLength, *Fonts);
  };
  // Drawing data that never came to the end of its substream (read in a substream of another
  // kind) is cut short as well.
  Drawing(rtMSODrawingGroup, 0, u"рисунки книги", [&] { FMSOData->EndDrawingGroupData(); });
  Drawing(rtMSODrawing, 0, u"рисунки и примечания листа", [&] { FMSOData->EndSheetDrawingData(); });
  // A shape that cannot be placed is passed over; the others still are placed.
  upd::PlaceDrawings(*FMSOData, *FWorkbook, Measure, [this](const TMSOShape& AShape, const std::u16string& AWhy) {
    AddDiagnostic(AShape.SheetIndex(), rtMSODrawing, AShape.RecordOffset(), AWhy + u", пропущено");
  });
}

// ---------------------------------------------------------------------------------------------
// File probes

int TXLSReader::GetFileVersion(const std::u16string& AFileName) {
  try {
    TCFile CFile(cfCreateFromFile, AFileName);
    return CFile.Root()->FindStream("Workbook") ? 8 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int TXLSReader::GetFileProtectionMethod(const std::u16string& AFileName) {
  TCFile CFile(cfCreateFromFile, AFileName);
  TCFileStream* Stream = CFile.Root()->FindStream("Workbook");
  if (!Stream) throw EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, "Workbook");
  TBIFFStream BIFF(*Stream);
  BIFF.Reset();
  for (int I = 0; I < kProtectionProbeRecords && BIFF.ReadBIFFRecord(); ++I)
    if (BIFF.BIFFRecord().RecNum == rtFilePass) return FilePassProtectionMethod(BIFF.BIFFRecord().Data());
  return 0;
}

}  // namespace upd
