#pragma once
// Reading one .xls workbook into the model: the record stream "Workbook" is fetched record by
// record and each record type goes to one small handler (XLSReaderGlobals.cpp for the workbook
// globals, XLSReaderSheet.cpp for the worksheets), found in a table by the record type.
//
// The reader is made by TXLSFile for one open; callers use TXLSFile (XLSFile.h).
//
// How records reach handlers: a handler normally consumes its record, reading its fields through
// Cursor(). A handler that needs the CONTINUE records after its own asks for them with
// ReadContinue() (MSODRAWINGGROUP, MSODRAWING, OBJ, TXO), or reads through a ContinuedCursor(),
// which goes on into them where a string or a byte run spans records (SST, STRING); the first
// record that is not a CONTINUE stays current and unconsumed, and the main loop hands it to its
// own handler without reading again. A record left unconsumed twice in
// a row stops the read ("Error: BIFF record can not be processed"). At the end of the stream
// there is no record to hand out again.
//
// What is not read: a picture, chart or note the reader cannot decode is passed over with a
// diagnostic (TXLSFile::Diagnostics); so is what a record too short for its fields cannot give
// (the record is passed over, or its missing fields take their defaults); a stream that ends
// inside a substream, and a record of cell content too short for its fields, stop the read with
// EXLSReadError naming the sheet.
//
// Records inside a chart's substream (a chart sheet, or a chart embedded in a worksheet) that
// would otherwise make cells or shapes are passed over: they hold the chart's own series data.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drawings/XLSMsoDraw.h"
#include "records/RecordCursor.h"
#include "records/RecordTypes.h"
#include "reader/BiffStream.h"
#include "reader/CellSink.h"
#include "reader/CFile.h"
#include "reader/Streams.h"
#include "reader/XLSDiagnostics.h"
#include "reader/XLSFileTypes.h"
#include "workbook/XLSFont.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

class TXLSFile;
class TSheet;
class TCell;
class TXLSLinkTable;
class TPtgParser;

// One entry of the shared-string table. Text is kept as UTF-16 whatever the file stored: BIFF8
// keeps 8-bit characters only for U+0000..U+00FF, so widening loses nothing. It is held as the
// OleStr value the cells showing it get: they share its text instead of copying it.
struct TSSTEntry {
  struct TRich {
    // The formatting runs as stored: 4 bytes each (character position, font index).
    std::string Runs;
    // Their description, made when a cell first shows the string.
    std::string RichFormat;
    bool RichFormatMade = false;
  };
  Variant Text;
  // Only strings with formatting runs have them: a table of a hundred thousand plain strings
  // pays a pointer each.
  std::unique_ptr<TRich> Rich;
};

// The rich-text description of a string's formatting runs, e.g.
// "1-5(style:b;color:000000;size:10;font:Arial;);". Each run gives the character position it
// starts at and a font index in the file's numbering (which has no font 4); it ends where the
// next starts, the last one at ACharCount, the length of the string. Runs in the default font 0
// and runs of fonts the table does not have are not described. Font names are turned into 8-bit
// text with the reader's code page.
std::string MakeRunDescription(const std::vector<TTxoRun>& ARuns, size_t ACharCount,
                               const TVirtualFontTable& AFontTable);
// The runs of shared-string and RSTRING formatting: 4 bytes each, position then font index.
std::vector<TTxoRun> StringRuns(std::string_view ARunBytes);

// What a HLINK record says: the cells it covers and where it leads.
struct THyperlinkRecord {
  uint16_t RowFirst = 0, RowLast = 0, ColumnFirst = 0, ColumnLast = 0;
  TCellHyperlinkType Kind = hltAuto;
  std::u16string Text;
};
// Decodes the data of a HLINK record. Data shorter than its structure needs raises EXLSError
// EXLS_INVALIDHLINK; a link target of a kind the reader does not show (an item or composite
// moniker) gives an empty text.
THyperlinkRecord DecodeHyperlinkRecord(std::string_view AData);

// Decodes the fields of an XF record ([MS-XLS] XF) at the cursor. AXF.FontIndex gets the file's
// font index as stored (the reader lowers values above 3), AFormatNumber the format number (the
// reader turns it into a position); AXF.FormatIndex is left 0. Values the model has no name for
// (alignments, patterns and border styles beyond the known ones) read as the defaults. False,
// with nothing changed and the cursor failed, when the record is shorter than its 20 bytes.
bool ReadXFRecord(TRecordCursor& AData, TXFData& AXF, uint16_t& AFormatNumber);

// The three sections of a page header or footer text: what follows "&L", "&C" and "&R", each up
// to the next of the other two markers. A section whose marker the text lacks is absent (it keeps
// what it had); markers are matched in upper case only.
struct THeaderFooterSections {
  std::optional<std::u16string> Left, Centre, Right;
};
THeaderFooterSections SplitHeaderFooter(const std::u16string& AText);

class TXLSReader : private TContinuationSource {
 public:
  explicit TXLSReader(TXLSFile* AXLSFile);
  ~TXLSReader();
  TXLSReader(const TXLSReader&) = delete;
  TXLSReader& operator=(const TXLSReader&) = delete;

  // The reading run: clears the facade's workbook, opens the compound file and reads it.
  // Failures raise ECFileError, EXLSError or Exception with the texts of XLSError.h.
  void ReadFromFile(const std::u16string& AFileName, const std::u16string& APassword, const TReaderOptions& AOptions);
  // The same from the bytes of a whole compound file; does nothing when AStream is nullptr.
  void ReadFromStream(TStream* AStream, const std::u16string& APassword, const TReaderOptions& AOptions);

  // 8 when the file opens as a compound file holding a stream "Workbook" (letter case ignored),
  // else 0; never raises.
  static int GetFileVersion(const std::u16string& AFileName);
  // 0 no password needed (none, or the default one), 10 a password needed, -1 an encryption the
  // reader cannot open. Raises as ReadFromFile when the file cannot be opened or has no
  // "Workbook" stream.
  static int GetFileProtectionMethod(const std::u16string& AFileName);

  const TProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TProgressEvent AValue) { FOnProgress = std::move(AValue); }

 private:
  using THandler = void (TXLSReader::*)();
  struct THandlerEntry {
    TBIFFRecordType RecNum;
    THandler Handler;
    // A record of sheet content (cells, drawings), which a chart substream uses for its own
    // series data and shapes.
    bool SheetContent;
  };
  static const THandlerEntry kHandlers[];
  static const THandlerEntry* FindHandler(uint32_t ARecNum);

  // A formula cell whose tokens wait for the after-stream decoding.
  struct TPendingFormula {
    int SheetIndex;
    uint16_t Row;
    uint16_t Col;
    // The record holds no value one can trust: the formula is to be calculated.
    bool Calculate = false;
  };

  // ---- the run (XLSReader.cpp)
  void Prepare(const std::u16string& APassword, const TReaderOptions& AOptions);
  void ReadCompoundFile(TCFile& ACFile);
  void ReadWorkbookStream(TCFileStream& AStream);
  bool Fetch();
  void Dispatch();
  bool ReadContinue();
  // The next CONTINUE record's data, for a cursor reading on into it.
  bool NextContinuation(std::span<const uint8_t>& AData) override;
  void Consumed() { FBIFFRecordProcessed = true; }
  // The fields of the record being handled.
  TRecordCursor& Cursor() { return FCursor; }
  // A cursor over the current record that goes on into the CONTINUE records after it.
  TRecordCursor ContinuedCursor() { return TRecordCursor(DataSpan(), this); }
  std::string_view DataView();
  std::span<const uint8_t> DataSpan();
  // The type of the record being handled.
  TBIFFRecordType RecordType() const { return static_cast<TBIFFRecordType>(FBIFFRecord->RecNum); }
  // The sheet the current record belongs to for diagnostics: -1 while the globals are read.
  int DiagnosticSheet() const { return FGlobalSubstreamRead ? FCurrentSheetIndex : -1; }
  void AddDiagnostic(int ASheet, TBIFFRecordType ARecordType, uint64_t AOffset, std::u16string AWhat);
  // The current record lacks fields the reader needs for the cells it carries.
  [[noreturn]] void ShortRecord();
  [[noreturn]] void ShortRecord(TBIFFRecordType ARecordType, uint64_t AOffset);
  // A record too short for fields the reader can do without: a diagnostic.
  void ShortFields(TBIFFRecordType ARecordType, uint64_t AOffset);
  // The stream has no more records: fine between substreams, an error inside one.
  void CheckStreamEnd();
  // Runs a call of the drawing collection on the data of record ARecordType at AOffset; a
  // drawing error becomes a diagnostic (AWhat: what is passed over) and the collection drops
  // what it held back of that drawing data.
  template <typename F>
  void Drawing(TBIFFRecordType ARecordType, uint64_t AOffset, const char16_t* AWhat, F AFn);
  // The same on the current record.
  template <typename F>
  void Drawing(const char16_t* AWhat, F AFn) {
    Drawing(RecordType(), FBIFFRecord->Offset, AWhat, AFn);
  }
  // The drawing data of the globals or of a sheet has ended.
  void EndDrawingData(bool AGroup);
  void AfterStream();
  void ApplyNames();
  void DecodeFormulas();
  void PlaceDrawings();
  TPtgParser& PtgParser();

  // ---- worksheet helpers (XLSReaderSheet.cpp)
  TSheet* CurrentSheet();
  // The cell's value under its XF, in the sheet being read (TCellSink::PutValue).
  TCell* SetCellValue(uint16_t ARow, uint16_t ACol, uint16_t AXF, Variant AValue);
  // An empty cell, kept when its XF shows (TCellSink::PutBlank).
  void ReadBlankXF(uint16_t ARow, uint16_t ACol, uint16_t AXF);
  // The cell table of a worksheet: where its records stand, and whether a record fits in it.
  // What does not fit is listed as damage of the sheet (TXLSFile::CheckSheetComplete), the
  // record itself read as before, so that sheets nobody needs whole still read.
  void CheckCellTable(TBIFFRecordType ARecNum);
  void CheckCellRecordLength();
  void CheckCellPlace(uint16_t ARow, uint16_t ACol);
  void AddDamage(std::u16string AWhat);

  // ---- handlers of the workbook globals (XLSReaderGlobals.cpp)
  void RecBOF();
  void RecEOF();
  void RecSST();
  void RecFont();
  void RecFormat();
  void RecXF();
  void RecPalette();
  void RecBoundSheet();
  void RecExternSheet();
  void RecName();
  void RecExternName();
  void RecSupBook();
  void RecPassword();
  void RecFilePass();
  void RecDateMode();
  void RecMSODrawingGroup();

  // ---- handlers of the worksheets (XLSReaderSheet.cpp)
  void RecNumber();
  void RecRK();
  void RecMulRK();
  void RecLabel();
  void RecRString();
  void RecLabelSST();
  void RecBoolErr();
  void RecBlank();
  void RecMulBlank();
  void RecFormula();
  void RecString();
  void RecShrFmla();
  void RecRow();
  void RecColInfo();
  void RecMergedCells();
  void RecHLink();
  void RecSetup();
  void RecMargin();
  void RecHCenter();
  void RecVCenter();
  void RecPrintHeaders();
  void RecPrintGridlines();
  void RecWSBool();
  void RecHeader();
  void RecFooter();
  void RecWindow2();
  void RecPane();
  void RecScl();
  void RecFeatHeadr();
  void RecMSODrawing();
  void RecObj();
  void RecTxo();
  void RecNote();
  void RecDV();

  TXLSFile* FXLSFile;
  TWorkbook* FWorkbook;
  TProgressEvent FOnProgress;
  TReaderOptions FOptions;
  int32_t FBOFEOFCounter = 0;
  // The kind of each open substream (the BOF record's dt: 0x0005 globals, 0x0010 worksheet,
  // 0x0020 chart, ...), innermost last.
  std::vector<uint16_t> FSubstreamKinds;
  bool InChart() const { return !FSubstreamKinds.empty() && FSubstreamKinds.back() == 0x0020; }
  bool FGlobalSubstreamRead = false;
  int32_t FCurrentSheetIndex = 0;
  bool FBIFFRecordProcessed = true;
  uint8_t FBIFFRecordFetchCount = 0;
  // The stream has no more records: later fetches give none (instead of handing the last record
  // out again).
  bool FStreamEnded = false;
  bool FFontRecordsExist = false;
  bool FXFRecordsExist = false;
  int32_t FRow = -1, FColumn = -1, FXFIndex = -1;
  // Where the current worksheet substream is with respect to its cell table, and the area its
  // DIMENSIONS record gives (rows and columns from the first up to, not including, the last).
  enum class TCellTable : uint8_t { Before, Inside, After } FCellTable = TCellTable::Before;
  bool FDimensionsKnown = false;
  uint32_t FDimRowFirst = 0, FDimRowEnd = 0;
  uint16_t FDimColFirst = 0, FDimColEnd = 0;
  // For each row of the current worksheet, one past the rightmost column read in it (0: none yet).
  std::vector<uint32_t> FRowEnds;
  std::u16string FPassword;
  // Cells, merged areas and hyperlinks go into the workbook through it; an XF or FORMAT record
  // tells it that the formats changed.
  TCellSink FSink;
  TBIFFStream* FWorkbookStream = nullptr;
  TBIFFRecord* FBIFFRecord = nullptr;
  TRecordCursor FCursor;
  std::vector<TSSTEntry> FSST;
  std::vector<std::string> FFormulas;
  std::vector<TPendingFormula> FPendingFormulas;
  TXLSLinkTable* FLinkTable = nullptr;
  std::unique_ptr<TPtgParser> FPtgParser;
  std::unique_ptr<TMSOData> FMSOData;
  // The last drawing record of the sheet being read, for the diagnostic of data cut short.
  TBIFFRecordType FDrawingRecordType = rtNone;
  uint64_t FDrawingRecordOffset = 0;
  // Sheet that worksheet records go to, looked up once per substream.
  TSheet* FSheet = nullptr;
  int32_t FSheetIndexOfSheet = -1;
};

template <typename F>
void TXLSReader::Drawing(TBIFFRecordType ARecordType, uint64_t AOffset, const char16_t* AWhat, F AFn) {
  try {
    AFn();
  } catch (const EXLSError& E) {
    // Pictures, charts and notes are nothing the cells need: the workbook reads on without them.
    if (E.ErrorCode() != EXLS_INVALIDDRAWING) throw;
    AddDiagnostic(DiagnosticSheet(), ARecordType, AOffset, std::u16string(AWhat) + u": данные повреждены, пропущено");
  }
}

}  // namespace upd
