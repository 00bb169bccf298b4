// Damaged workbooks: sheet data that is not all there stops the read with an error naming the
// sheet (never a sheet with fewer cells); pictures and notes that cannot be decoded are passed
// over with a diagnostic; drawing data continued over several records is joined.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>

#include "../drawings/DrawingRecordKit.h"
#include "XLSBookKit.h"
#include "platform/CodePage.h"
#include "workbook/XLSImages.h"

using namespace upd;
using namespace upd::test;

namespace {

std::string Str(const art::Bytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

const std::filesystem::path kSample = std::filesystem::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xls";

// Where record AIndex of ARecords starts in the stream MakeBIFFWorkbookFile writes of them.
uint64_t OffsetOf(const std::vector<TRecordSpec>& ARecords, size_t AIndex) {
  uint64_t Offset = 0;
  for (size_t I = 0; I < AIndex; ++I) Offset += 4 + ARecords[I].Data.size();
  return Offset;
}

// The position of the first record of type ARecNum at or after AFrom.
size_t IndexOf(const std::vector<TRecordSpec>& ARecords, uint16_t ARecNum, size_t AFrom = 0) {
  for (size_t I = AFrom; I < ARecords.size(); ++I)
    if (ARecords[I].RecNum == ARecNum) return I;
  throw std::runtime_error("no such record");
}

// A header sheet and a goods sheet, each with a number, as the form has them.
TBook TwoSheets() {
  TBook B;
  B.Sheet(u"Шапка").push_back(Number(2, 3, 0, 1));
  B.Sheet(u"Товары").push_back(Number(3, 0, 0, 1));
  return B;
}

// The error of opening ABytes, or none.
std::optional<EXLSReadError> ReadError(TXLSFile& AFile, const std::string& ABytes) {
  try {
    Open(AFile, ABytes);
  } catch (const EXLSReadError& E) {
    return E;
  }
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sheet data that is not all there

TEST(DamagedWorkbook, CellRecordsTooShortForTheirFieldsStopTheRead) {
  struct Case {
    const char* Name;
    std::vector<TRecordSpec> Goods;  // after the goods sheet's first number; the last is damaged
  } Cases[] = {
      {"NUMBER without its value", {{0x0203, Cell(4, 0, 0) + "1234"}}},
      {"RK without its value", {{0x027E, Cell(4, 0, 0)}}},
      {"MULRK with an entry cut", {{0x00BD, Word(4) + Word(0) + Word(0) + DWord(3) + Word(0) + Word(1)}}},
      {"MULRK without entries", {{0x00BD, Word(4) + Word(0)}}},
      {"LABEL with its characters cut", {{0x0204, Cell(4, 2, 0) + Word(10) + Byte(0) + "abc"}}},
      {"LABEL without its count", {{0x0204, Cell(4, 2, 0)}}},
      {"RSTRING with its characters cut", {{0x00D6, Cell(4, 2, 0) + Word(10) + Byte(0) + "abc"}}},
      {"LABELSST without its index", {{0x00FD, Cell(4, 2, 0) + Word(0)}}},
      {"BOOLERR without its value", {{0x0205, Cell(4, 2, 0)}}},
      {"FORMULA without its result", {{0x0006, Cell(4, 2, 0) + "\x01\x02"}}},
      {"cell record of two bytes", {{0x0203, Word(4)}}},
      {"STRING with its characters cut", {Formula(4, 2, 0, TextResult(), ""), {0x0207, Word(9) + Byte(0) + "abc"}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBook B = TwoSheets();
    auto& Goods = B.Sheets[1].second;
    Goods.insert(Goods.end(), C.Goods.begin(), C.Goods.end());
    Goods.push_back(Number(9, 0, 0, 2));
    const std::vector<TRecordSpec> Records = B.Records();
    // BOF, the first number, then the records of the case.
    const size_t Damaged = IndexOf(Records, 0x0809, IndexOf(Records, 0x0809, 1) + 1) + 1 + C.Goods.size();
    TXLSFile F;
    const auto E = ReadError(F, B.File());
    ASSERT_TRUE(E.has_value());
    EXPECT_EQ(E->Sheet(), 1);
    EXPECT_EQ(E->RecordType(), C.Goods.back().RecNum);
    EXPECT_EQ(E->Offset(), OffsetOf(Records, Damaged));
    EXPECT_EQ(std::string(E->what()).rfind("Лист 2: файл повреждён", 0), 0u) << E->what();
    EXPECT_FALSE(F.DataFromFile());
  }
}

TEST(DamagedWorkbook, SharedStringCutShortStopsTheReadInTheGlobals) {
  struct Case {
    const char* Name;
    std::vector<TRecordSpec> Table;
  } Cases[] = {
      {"characters cut, no continuation", {{0x00FC, DWord(1) + DWord(1) + Word(5) + Byte(0) + "ab"}}},
      {"option byte missing, no continuation", {{0x00FC, DWord(1) + DWord(1) + Word(5)}}},
      {"characters cut in the continuation", {{0x00FC, DWord(1) + DWord(1) + Word(5) + Byte(0) + "ab"}, Continue(Byte(0) + "c")}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBook B = TwoSheets();
    B.Globals = C.Table;
    TXLSFile F;
    const auto E = ReadError(F, B.File());
    ASSERT_TRUE(E.has_value());
    EXPECT_EQ(E->Sheet(), -1);
    EXPECT_EQ(E->RecordType(), 0x00FC);
    EXPECT_EQ(E->Offset(), OffsetOf(B.Records(), 1));
    EXPECT_EQ(std::string(E->what()).rfind("Общие данные книги: файл повреждён", 0), 0u) << E->what();
  }
}

TEST(DamagedWorkbook, StreamEndingInsideASubstreamStopsTheRead) {
  struct Case {
    const char* Name;
    size_t Drop;  // records dropped from the end
    std::vector<TRecordSpec> GoodsTail;
    std::vector<TRecordSpec> Globals;
    int Sheet;
  } Cases[] = {
      {"goods sheet without its EOF", 1, {}, {}, 1},
      {"goods sheet not begun", 3, {}, {}, 1},
      {"goods sheet ending after an embedded chart", 1, {Bof(0x0020), Number(0, 0, 0, 5), Eof()}, {}, 1},
      {"goods sheet and its chart without their EOFs", 2, {Bof(0x0020), Number(0, 0, 0, 5), Eof()}, {}, 1},
      // The globals' last record reads ahead into the end.
      {"globals ending in the shared strings", 0, {}, {{0x00FC, DWord(1) + DWord(1) + Word(1) + Byte(0) + "x"}}, -1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBook B = TwoSheets();
    B.Globals = C.Globals;
    auto& Goods = B.Sheets[1].second;
    Goods.insert(Goods.end(), C.GoodsTail.begin(), C.GoodsTail.end());
    std::vector<TRecordSpec> Records = B.Records();
    if (C.Sheet < 0) Records.resize(1 + C.Globals.size());  // BOF and the globals only
    Records.resize(Records.size() - C.Drop);
    TXLSFile F;
    const auto E = ReadError(F, MakeBIFFWorkbookFile(Records));
    ASSERT_TRUE(E.has_value());
    EXPECT_EQ(E->Sheet(), C.Sheet);
    EXPECT_EQ(E->RecordType(), 0);
    EXPECT_EQ(std::string(E->what()).rfind(Utf16ToUtf8(SheetLabel(C.Sheet)) + ": файл повреждён", 0), 0u) << E->what();
  }
}

TEST(DamagedWorkbook, SampleCutInsideTheGoodsSheet) {
  // The sample form's workbook with its stream cut inside the goods sheet, at each record's start,
  // one byte into it, inside its header and in the middle of its data: each names the goods sheet
  // and gives no workbook; the whole stream reads.
  const std::string File = ReadBytes(kSample);
  const std::vector<TReadRecord> Records = ReadAllRecords(File);
  std::vector<uint64_t> Bofs;
  for (const TReadRecord& R : Records)
    if (R.RecNum == 0x0809) Bofs.push_back(R.Offset);
  ASSERT_EQ(Bofs.size(), 3u);  // globals, header sheet, goods sheet
  const uint64_t GoodsStart = Bofs[2];
  ASSERT_EQ(Records.back().RecNum, 0x000Au);
  const uint64_t GoodsEof = Records.back().Offset;
  std::vector<uint64_t> Cuts;
  for (const TReadRecord& R : Records) {
    if (R.Offset < GoodsStart) continue;
    for (uint64_t At : {R.Offset, R.Offset + 1, R.Offset + 3, R.Offset + 4 + R.Data.size() / 2})
      if (At > GoodsStart && At < GoodsEof + 4) Cuts.push_back(At);
  }
  ASSERT_GT(Cuts.size(), 100u);
  for (uint64_t Cut : Cuts) {
    SCOPED_TRACE(Cut);
    TXLSFile F;
    std::optional<EXLSReadError> E;
    try {
      E = ReadError(F, CutWorkbookStream(File, Cut));
    } catch (const std::exception& X) {
      FAIL() << X.what();
    }
    ASSERT_TRUE(E.has_value());
    EXPECT_EQ(E->Sheet(), 1);
    EXPECT_EQ(std::string(E->what()).rfind("Лист 2: файл повреждён", 0), 0u) << E->what();
    EXPECT_FALSE(F.DataFromFile());
  }
  TXLSFile Whole;
  Open(Whole, CutWorkbookStream(File, GoodsEof + 4));
  EXPECT_TRUE(Whole.DataFromFile());
  EXPECT_TRUE(Whole.Diagnostics().empty());
}

TEST(DamagedWorkbook, SampleCutInsideTheGoodsSheetOpenedByName) {
  // As the program opens it: a file on disk.
  const std::string File = ReadBytes(kSample);
  const std::vector<TReadRecord> Records = ReadAllRecords(File);
  TTempFolder Dir;
  const auto Path = Dir.Write("note.xls", CutWorkbookStream(File, Records[Records.size() - 3].Offset + 2));
  TXLSFile F;
  try {
    F.OpenFile(U16(Path));
    FAIL() << "opened";
  } catch (const EXLSReadError& E) {
    EXPECT_EQ(E.Sheet(), 1);
    EXPECT_EQ(E.RecordType(), Records[Records.size() - 3].RecNum);
    EXPECT_EQ(E.Offset(), Records[Records.size() - 3].Offset);
  }
  EXPECT_FALSE(F.DataFromFile());
}

TEST(DamagedWorkbook, RecordsShortOfFieldsTheCellsDoNotNeedAreReportedAndReadOn) {
  // Formats, rows, columns and page settings: what a short record cannot give is passed over
  // with a diagnostic (the missing fields take their defaults, or the record is passed over);
  // the workbook reads on.
  struct Case {
    const char* Name;
    std::vector<TRecordSpec> Globals, Goods;
    int Sheet;
    uint16_t RecordType;
    std::function<bool(TXLSFile&)> Then;
  };
  auto Goods = [](TXLSFile& F) { return F.Workbook()->Sheets()->GetSheet(1); };
  const std::vector<Case> Cases = {
      // It still takes its place: the next font is the file's font 1.
      {"font of 4 bytes", {{0x0031, Word(240) + Word(2)}, Font(u"Arial", 200, true)}, {}, -1, 0x0031,
       [](TXLSFile& F) {
         const TVirtualFontTable& Fonts = *F.Workbook()->FontTable();
         return Fonts.Count() == 2 && Fonts.FontAt(0).Height == 12 && Fonts.FontAt(1).Bold;
       }},
      // It still takes its place, as the default format: the next one is the file's XF 1.
      {"cell format of 19 bytes", {{0x00E0, XF(0, 14).Data.substr(0, 19)}, XF(0, 0, true)}, {}, -1, 0x00E0,
       [](TXLSFile& F) {
         const TVirtualXFTable& XFs = *F.Workbook()->XFTable();
         return XFs.Count() == 2 && IsPlainXF(XFs.XFAt(0)) && XFs.XFAt(0).FormatIndex == 0 &&
                XFs.XFAt(1).LeftBorderStyle == bsThin;
       }},
      // The number stays known (with the text General), so cell formats naming it keep it.
      {"format text cut", {{0x041E, Word(164) + Word(10) + Byte(0) + "0.0"}}, {}, -1, 0x041E,
       [](TXLSFile& F) { return F.Workbook()->FormatStrings()->GetIndexByIfmt(164) >= 0; }},
      // A height of 0 would hide the row.
      {"row of 2 bytes", {}, {{0x0208, Word(7)}}, 1, 0x0208, [&](TXLSFile& F) { return !Goods(F)->Rows()->FindRow(7); }},
      {"column settings without their width", {}, {{0x007D, Word(2) + Word(3)}}, 1, 0x007D,
       [&](TXLSFile& F) { return !Goods(F)->Columns()->FindColumn(2); }},
      {"page setup cut after its paper size", {}, {{0x00A1, Word(9) + Byte(100)}}, 1, 0x00A1,
       [&](TXLSFile& F) { return Goods(F)->PageSetup()->PaperSize() == static_cast<TXLPaperSize>(9); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBook B = TwoSheets();
    B.Globals = C.Globals;
    B.Sheets[1].second.insert(B.Sheets[1].second.end(), C.Goods.begin(), C.Goods.end());
    const std::vector<TRecordSpec> Records = B.Records();
    TXLSFile F;
    Open(F, B);
    EXPECT_EQ(FindCell(F, 1, 3, 0)->Value(), Variant(1.0));
    ASSERT_EQ(F.Diagnostics().size(), 1u);
    const TReadDiagnostic& D = F.Diagnostics()[0];
    EXPECT_EQ(D.Sheet, C.Sheet);
    EXPECT_EQ(D.RecordType, C.RecordType);
    const size_t From = C.Sheet < 0 ? 0 : IndexOf(Records, 0x0809, IndexOf(Records, 0x0809, 1) + 1);
    EXPECT_EQ(D.Offset, OffsetOf(Records, IndexOf(Records, C.RecordType, From)));
    EXPECT_TRUE(C.Then(F));
  }
}

// ---------------------------------------------------------------------------------------------
// Pictures and notes

namespace {

const art::Anchor kAnchor{1, 256, 2, 128, 3, 512, 5, 0};

// The drawing group with one PNG, and a sheet with one picture frame on it and a number.
struct TPictureBook {
  std::vector<TRecordSpec> Group{{0x00EB, Str(art::DrawingGroup({art::BSE(6, art::BlipRecord(6, art::kPng))}))}};
  art::Bytes Drawing = art::FirstDrawing(art::ShapeContainer(75, 1, kAnchor));
  std::vector<TRecordSpec> Sheet() const {
    return {Number(0, 0, 0, 7), {0x00EC, Str(Drawing)}, {0x005D, Str(art::Obj(0x08, 1))}};
  }
};

struct TNoteParts {
  art::Bytes Drawing = art::FirstDrawing(art::ShapeContainer(202, 0, art::Anchor{4, 0, 3, 0, 6, 0, 8, 0}, true));
  std::vector<TRecordSpec> Records(const art::Bytes& ANote) const {
    return {{0x00EC, Str(Drawing)},
            {0x005D, Str(art::Obj(0x19, 2))},
            {0x01B6, Str(art::Txo(3, 16))},
            Continue(Str(art::TxoText8(art::Ascii("abc")))),
            Continue(Str(art::TxoRunBytes({}, 3))),
            {0x001C, Str(ANote)}};
  }
};

}  // namespace

TEST(DamagedWorkbook, UndecodablePicturesAndNotesArePassedOverWithADiagnostic) {
  const TPictureBook P;
  const TNoteParts N;
  auto NoteWithText = [&](const art::Bytes& AText) {
    std::vector<TRecordSpec> R = N.Records(art::Note8(4, 3, 2, art::Ascii("Ann")));
    R[3] = Continue(Str(AText));
    return R;
  };
  const art::Bytes CutDrawing(P.Drawing.begin(), P.Drawing.end() - 10);
  struct Case {
    const char* Name;
    std::vector<TRecordSpec> Globals, Header, Goods;  // added to the globals and the two sheets
    int Sheet;
    // The damaged record: the first of this type in the sheet's substream (the globals for -1).
    uint16_t RecordType;
  };
  const std::vector<Case> Cases = {
      {"picture store entry larger than its record",
       {{0x00EB, Str(art::DrawingGroup({art::BSE(6, art::BlipRecord(6, art::kPng), {}, -1, 9999)}))}}, P.Sheet(), {}, -1,
       0x00EB},
      {"sheet drawing with an anchor shorter than an anchor", P.Group,
       {{0x00EC, Str(art::Rec(0xF010, 0, 0, art::Zeros(10)))}}, {}, 0, 0x00EC},
      {"sheet drawing ending inside a record", P.Group, {{0x00EC, Str(CutDrawing)}}, {}, 0, 0x00EC},
      {"note naming no note shape", {}, {}, N.Records(art::Note8(4, 3, 9, art::Ascii("Ann"))), 1, 0x001C},
      {"note text of half a 16-bit character", {}, {}, NoteWithText({1, 0x41, 0, 0x42}), 1, 0x003C},
      // Found only when the note is placed: reported with the drawing record of its shape.
      {"note on a column past the last", {}, {}, N.Records(art::Note8(4, 256, 2, art::Ascii("Ann"))), 1, 0x00EC},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBook B = TwoSheets();
    B.Globals = C.Globals;
    B.Sheets[0].second.insert(B.Sheets[0].second.end(), C.Header.begin(), C.Header.end());
    B.Sheets[1].second.insert(B.Sheets[1].second.end(), C.Goods.begin(), C.Goods.end());
    const std::vector<TRecordSpec> Records = B.Records();
    TXLSFile F;
    Open(F, B.File());
    EXPECT_TRUE(F.DataFromFile());
    EXPECT_EQ(FindCell(F, 1, 3, 0)->Value(), Variant(1.0));
    if (F.Diagnostics().size() != 1)
      for (const TReadDiagnostic& D : F.Diagnostics()) ADD_FAILURE() << Utf16ToUtf8(DiagnosticText(D));
    ASSERT_EQ(F.Diagnostics().size(), 1u);
    const TReadDiagnostic& D = F.Diagnostics()[0];
    EXPECT_EQ(D.Sheet, C.Sheet);
    EXPECT_EQ(D.RecordType, C.RecordType);
    const size_t From = C.Sheet < 0 ? 0 : IndexOf(Records, 0x0809, C.Sheet == 0 ? 1 : IndexOf(Records, 0x0809, 1) + 1);
    EXPECT_EQ(D.Offset, OffsetOf(Records, IndexOf(Records, C.RecordType, From)));
    EXPECT_FALSE(D.What.empty());
    const std::u16string Line = DiagnosticText(D);
    EXPECT_EQ(Line.rfind(SheetLabel(C.Sheet) + u", запись 0x", 0), 0u) << Utf16ToUtf8(Line);
    EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(0)->Images()->Count() + F.Workbook()->Sheets()->GetSheet(1)->Images()->Count(), 0);
  }
  // The next open starts with no diagnostics.
  TXLSFile F;
  TBook Bad = TwoSheets();
  Bad.Sheets[0].second.push_back(Cases[1].Header[0]);
  Open(F, Bad);
  EXPECT_EQ(F.Diagnostics().size(), 1u);
  Open(F, TwoSheets());
  EXPECT_TRUE(F.Diagnostics().empty());
}

TEST(DamagedWorkbook, DrawingDataContinuedOverRecordsIsJoined) {
  // The picture's drawing and the picture store, cut over the records a writer continues them
  // in: each way reads the one picture at its anchor, with nothing passed over.
  const TPictureBook P;
  const std::string Drawing = Str(P.Drawing);
  const std::string Group = P.Group[0].Data;
  const size_t InAnchor = Drawing.size() - 8 - 14;  // inside the anchor record
  const size_t InProps = Drawing.size() - 8 - 26 - 10;  // inside the properties
  struct Case {
    const char* Name;
    std::vector<TRecordSpec> Globals;
    std::vector<TRecordSpec> Sheet;
  };
  const std::vector<TRecordSpec> Obj{{0x005D, Str(art::Obj(0x08, 1))}};
  auto With = [&](std::vector<TRecordSpec> A) {
    A.insert(A.end(), Obj.begin(), Obj.end());
    return A;
  };
  const std::vector<Case> Cases = {
      {"drawing over MSODRAWING and CONTINUE", P.Group,
       With({{0x00EC, Drawing.substr(0, InAnchor)}, Continue(Drawing.substr(InAnchor))})},
      {"drawing over two MSODRAWING records", P.Group,
       With({{0x00EC, Drawing.substr(0, InProps)}, {0x00EC, Drawing.substr(InProps)}})},
      {"drawing over three records", P.Group,
       With({{0x00EC, Drawing.substr(0, 30)}, Continue(Drawing.substr(30, InProps - 30)), {0x00EC, Drawing.substr(InProps)}})},
      {"store over MSODRAWINGGROUP and CONTINUE records",
       {{0x00EB, Group.substr(0, 50)}, Continue(Group.substr(50, 40)), Continue(Group.substr(90))}, P.Sheet()},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBook B = TwoSheets();
    B.Globals = C.Globals;
    B.Sheets[0].second.insert(B.Sheets[0].second.end(), C.Sheet.begin(), C.Sheet.end());
    TXLSFile F;
    Open(F, B);
    EXPECT_TRUE(F.Diagnostics().empty()) << Utf16ToUtf8(DiagnosticText(F.Diagnostics()[0]));
    TXLSImages* Images = F.Workbook()->Sheets()->GetSheet(0)->Images();
    ASSERT_EQ(Images->Count(), 1);
    EXPECT_EQ(Images->GetItem(0)->LeftColumn(), 1);
    EXPECT_EQ(Images->GetItem(0)->TopRow(), 2);
    EXPECT_EQ(*Images->GetItem(0)->ImageData(), art::kPng);
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged record headers among a form sheet's cells

namespace {

bool IsCellRecordType(uint32_t ARecNum) {
  for (uint32_t T : {0x0006u, 0x00BDu, 0x00BEu, 0x00D6u, 0x00FDu, 0x0201u, 0x0203u, 0x0204u, 0x0205u, 0x027Eu})
    if (ARecNum == T) return true;
  return false;
}

// The values of the two form sheets, cell by cell, as the document stage reads them; empty when
// the workbook does not open or one of the two sheets is not whole.
std::optional<std::u16string> FormSheetValues(const std::string& AFile) {
  TXLSFile F;
  try {
    Open(F, AFile);
    F.CheckSheetComplete(0);
    F.CheckSheetComplete(1);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::u16string Text;
  for (int Sheet : {0, 1}) {
    TCells* Cells = F.Workbook()->Sheets()->GetSheet(Sheet)->Cells();
    for (int I = 0; I < Cells->Count(); ++I) {
      const TCell* C = Cells->GetItem(I);
      const std::u16string V = C->ValueAsString();
      if (V.empty()) continue;
      Text += IntToStr(Sheet) + u":" + IntToStr(C->Row()) + u":" + IntToStr(C->Col()) + u"=" + V + u"\n";
    }
  }
  return Text;
}

}  // namespace

TEST(DamagedWorkbook, FlippedHeaderBitsOfTheGoodsSheetCellsGiveTheSameSheetsOrAnError) {
  // Every bit of the type and of the length of every cell record of the sample's goods sheet,
  // flipped one at a time: the two form sheets read exactly as before, or the read fails. Never
  // a sheet with a cell lost, moved or taken from elsewhere.
  const std::string File = ReadBytes(kSample);
  const std::string Stream = StreamBytes(File);
  const std::vector<TReadRecord> Records = ReadAllRecords(File);
  const std::optional<std::u16string> Whole = FormSheetValues(File);
  ASSERT_TRUE(Whole.has_value());
  int Bofs = 0, Flips = 0, Refused = 0;
  for (const TReadRecord& R : Records) {
    if (R.RecNum == 0x0809) ++Bofs;
    if (Bofs < 3 || !IsCellRecordType(R.RecNum)) continue;  // the goods sheet's cells only
    for (int Bit = 0; Bit < 32; ++Bit) {
      std::string Damaged = Stream;
      Damaged[R.Offset + static_cast<size_t>(Bit / 8)] ^= static_cast<char>(1 << (Bit % 8));
      SCOPED_TRACE("record 0x" + std::to_string(R.RecNum) + " at " + std::to_string(R.Offset) + ", bit " +
                   std::to_string(Bit));
      const std::optional<std::u16string> Read = FormSheetValues(MakeWorkbookFile(Damaged));
      ++Flips;
      if (!Read) {
        ++Refused;
        continue;
      }
      // The first line that differs says enough.
      if (*Read != *Whole) {
        size_t At = 0;
        while (At < Read->size() && At < Whole->size() && (*Read)[At] == (*Whole)[At]) ++At;
        const size_t Line = Whole->rfind(u'\n', At == 0 ? 0 : At - 1);
        const size_t From = Line == std::u16string::npos ? 0 : Line + 1;
        ADD_FAILURE() << "read without an error, and differs from the whole file at: "
                      << Utf16ToUtf8(Whole->substr(From, Whole->find(u'\n', From) - From));
      }
    }
  }
  EXPECT_GT(Flips, 32 * 10);
  EXPECT_GT(Refused, Flips / 2);
}

// ---------------------------------------------------------------------------------------------
// Damage the reader can see in the cells themselves

namespace {

TRecordSpec Dimensions(uint32_t ARowFirst, uint32_t ARowEnd, uint16_t AColFirst, uint16_t AColEnd) {
  return {0x0200, DWord(ARowFirst) + DWord(ARowEnd) + Word(AColFirst) + Word(AColEnd) + Word(0)};
}

// A MULRK of ACount whole numbers 1, 2, ... from column AFirst on.
TRecordSpec MulRK(uint16_t ARow, uint16_t AFirst, uint16_t ACount) {
  std::string Data = Word(ARow) + Word(AFirst);
  for (uint16_t I = 0; I < ACount; ++I) Data += Word(0) + DWord((uint32_t{I} + 1) << 2 | 0x02);
  return {0x00BD, Data + Word(static_cast<uint16_t>(AFirst + ACount - 1))};
}

// The header sheet's D3 and the goods sheet's records AGoods, AHeader after the header's number.
TBook FormBook(const std::vector<TRecordSpec>& AGoods, const std::vector<TRecordSpec>& AHeader = {}) {
  TBook B;
  auto& Header = B.Sheet(u"Шапка");
  Header.push_back(Number(2, 3, 0, 1));
  Header.insert(Header.end(), AHeader.begin(), AHeader.end());
  B.Sheet(u"Товары") = AGoods;
  return B;
}

}  // namespace

TEST(DamagedWorkbook, CellsOutOfPlaceOverLongOrWithoutTheirFormulaMakeTheSheetDamaged) {
  // Each case's goods sheet holds one damaged record: the sheet reads (a sheet nobody needs
  // whole is still of use), and asking for it whole gives the error naming the sheet, the
  // record, and what is wrong with it; the header sheet is whole.
  const TRecordSpec Dim = Dimensions(3, 6, 0, 13);  // rows 4 to 6, columns A to M
  struct Case {
    const char* Name;
    std::vector<TRecordSpec> Goods;
    size_t Damaged;  // the damaged record's position in Goods
    const char16_t* Says;
    std::vector<TRecordSpec> Header = {};
  };
  const std::vector<Case> Cases = {
      // A row's cells come left to right.
      {"a cell left of the one before it", {Number(3, 1, 0, 1), Number(3, 2, 0, 2), Number(3, 0, 0, 3)}, 2,
       u"ячейки строки 4 идут не по порядку столбцов: ячейка A4 записана после ячейки C4"},
      {"a cell twice", {Number(3, 1, 0, 1), Label(3, 1, 0, u"x")}, 1, u"ячейка B4 записана после ячейки B4"},
      {"a code moved from B to I", {Number(3, 0, 0, 1), Label(3, 8, 0, u"00-001"), Label(3, 2, 0, u"Бумага")}, 2,
       u"ячейка C4 записана после ячейки I4"},
      {"a row taken up again left of where it stopped", {Number(3, 1, 0, 1), Number(4, 0, 0, 2), Number(3, 0, 0, 3)}, 2,
       u"ячейка A4 записана после ячейки B4"},
      {"a cell inside the run of a MULRK", {MulRK(3, 1, 3), Number(3, 2, 0, 9)}, 1, u"ячейка C4 записана после ячейки D4"},
      {"a MULRK starting left of a cell", {Number(3, 2, 0, 9), MulRK(3, 1, 3)}, 1, u"ячейка B4 записана после ячейки C4"},
      {"a formula without a value left of a cell", {Number(3, 5, 0, 1), Formula(3, 4, 0, ErrorResult(), "")}, 1,
       u"ячейка E4 записана после ячейки F4"},
      {"a text formula left of a cell", {Number(3, 5, 0, 1), Formula(3, 4, 0, TextResult(), ""), StringRec(u"x")}, 1,
       u"ячейка E4 записана после ячейки F4"},
      // Cells lie inside the area DIMENSIONS gives: from its first row and column up to its
      // end, or one further (some writers give the last row and column, not one past them).
      {"a column past DIMENSIONS", {Dim, Number(3, 14, 0, 1)}, 1,
       u"ячейка O4 лежит за пределами листа, которые указаны в его заголовке (DIMENSIONS)"},
      {"a row past DIMENSIONS", {Dim, Number(7, 0, 0, 1)}, 1, u"ячейка A8 лежит за пределами листа"},
      {"a row before DIMENSIONS", {Dim, Number(2, 0, 0, 1)}, 1, u"ячейка A3 лежит за пределами листа"},
      {"a column before DIMENSIONS", {Dimensions(3, 6, 1, 13), Number(3, 0, 0, 1)}, 1, u"ячейка A4 лежит за пределами листа"},
      {"a text formula past DIMENSIONS", {Dim, Formula(3, 14, 0, TextResult(), ""), StringRec(u"x")}, 1,
       u"ячейка O4 лежит за пределами листа"},
      {"a cell far past a one-cell DIMENSIONS", {Dimensions(0, 1, 0, 1), Number(0, 0, 0, 1), Number(300, 0, 0, 2)}, 2,
       u"ячейка A301 лежит за пределами листа"},
      // A cell record has the length its type gives.
      {"NUMBER one byte too long", {{0x0203, Cell(3, 0, 0) + Double(5) + "x"}}, 0, u"длина записи ячейки не подходит к её типу"},
      {"NUMBER with a second value", {{0x0203, Cell(3, 0, 0) + Double(5) + Double(6)}}, 0, u"длина записи ячейки не подходит"},
      {"RK one byte too long", {{0x027E, Cell(3, 0, 0) + DWord(0x16) + "x"}}, 0, u"длина записи ячейки не подходит"},
      {"LABEL longer than its characters", {{0x0204, Cell(3, 0, 0) + String16(u"abc") + "x"}}, 0,
       u"длина записи ячейки не подходит"},
      {"BOOLERR one byte too long", {{0x0205, Cell(3, 0, 0) + Byte(1) + Byte(0) + "x"}}, 0, u"длина записи ячейки не подходит"},
      {"BOOLERR two zero bytes too long", {{0x0205, Cell(3, 0, 0) + Byte(1) + Byte(0) + Word(0)}}, 0,
       u"длина записи ячейки не подходит"},
      {"LABEL with a word more that is not zero", {{0x0204, Cell(3, 0, 0) + String16(u"abc") + Word(1)}}, 0,
       u"длина записи ячейки не подходит"},
      {"BLANK one byte too long", {{0x0201, Cell(3, 0, 0) + "x"}}, 0, u"длина записи ячейки не подходит"},
      // The text of a formula follows its FORMULA record.
      {"a formula's text first among the cells", {StringRec(u"x"), Number(3, 0, 0, 1)}, 0,
       u"запись текста формулы без своей формулы"},
      {"a second text after a formula's", {Formula(3, 0, 0, TextResult(), ""), StringRec(u"a"), StringRec(u"b")}, 2,
       u"запись текста формулы без своей формулы"},
      {"a text after a formula with a number", {Formula(3, 0, 0, Double(5), ""), StringRec(u"a")}, 1,
       u"запись текста формулы без своей формулы"},
      {"a text after a cell that follows the formula", {Formula(3, 0, 0, TextResult(), ""), Number(3, 1, 0, 1), StringRec(u"a")},
       2, u"запись текста формулы без своей формулы"},
      {"a text opening a sheet after another sheet's text formula", {StringRec(u"a"), Number(3, 0, 0, 1)}, 0,
       u"запись текста формулы без своей формулы", {Formula(4, 0, 0, TextResult(), "")}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TBook B = FormBook(C.Goods, C.Header);
    const std::vector<TRecordSpec> Records = B.Records();
    const size_t GoodsBof = IndexOf(Records, 0x0809, IndexOf(Records, 0x0809, 1) + 1);
    TXLSFile F;
    Open(F, B);
    EXPECT_TRUE(F.DataFromFile());
    // Every case is tried, whichever fails.
    EXPECT_EQ(F.SheetDamages().size(), 1u);
    if (F.SheetDamages().size() != 1) continue;
    const TReadDiagnostic& D = F.SheetDamages()[0];
    EXPECT_EQ(D.Sheet, 1);
    EXPECT_EQ(D.RecordType, C.Goods[C.Damaged].RecNum);
    EXPECT_EQ(D.Offset, OffsetOf(Records, GoodsBof + 1 + C.Damaged));
    EXPECT_NO_THROW(F.CheckSheetComplete(0));
    try {
      F.CheckSheetComplete(1);
      ADD_FAILURE() << "the goods sheet is taken for whole";
    } catch (const EXLSReadError& E) {
      const std::u16string Text = Utf8ToUtf16(E.what());
      EXPECT_EQ(Text.rfind(u"Лист 2: файл повреждён: ", 0), 0u) << E.what();
      EXPECT_NE(Text.find(C.Says), std::u16string::npos) << E.what();
      EXPECT_EQ(E.Offset(), D.Offset);
    }
  }
}

TEST(DamagedWorkbook, CellsAsWritersPutThemAreNoDamage) {
  // What the checks above must let through: the edges of the area (and one beyond, as some
  // writers give it), rows in any order and a row in several runs, each sheet's columns counted
  // from its own start, a text formula's text after it (the same cell, once), the padding some
  // writers put after a cell's fields.
  struct Case {
    const char* Name;
    std::vector<TRecordSpec> Goods;
    std::vector<std::tuple<uint16_t, uint16_t, Variant>> Cells;  // row, column, value read
    std::vector<TRecordSpec> Header = {};
  };
  const std::vector<Case> Cases = {
      {"cells at the edges of DIMENSIONS",
       {Dimensions(3, 6, 1, 13), Number(3, 1, 0, 1), Number(5, 12, 0, 2)},
       {{3, 1, Variant(1.0)}, {5, 12, Variant(2.0)}}},
      // Older Apache POI gives the last row and column themselves.
      {"cells at the last row and column DIMENSIONS gives",
       {Dimensions(3, 6, 1, 13), Number(6, 1, 0, 1), Number(6, 13, 0, 2)},
       {{6, 1, Variant(1.0)}, {6, 13, Variant(2.0)}}},
      {"cells on a sheet DIMENSIONS says is empty", {Dimensions(0, 0, 0, 0), Number(3, 0, 0, 1), Number(40, 9, 0, 2)},
       {{40, 9, Variant(2.0)}}},
      // As Excel 97 and some other writers leave them.
      {"BOOLERR with a zero byte more", {{0x0205, Cell(3, 0, 0) + Byte(1) + Byte(0) + Byte(0)}}, {{3, 0, Variant(true)}}},
      {"LABEL with an empty count of formatting runs", {{0x0204, Cell(3, 0, 0) + String16(u"Товар") + Word(0)}},
       {{3, 0, Variant(u"Товар")}}},
      {"cells left to right with gaps, the rows in any order",
       {Number(4, 0, 0, 1), Number(4, 7, 0, 2), Number(3, 1, 0, 3), MulRK(3, 2, 2), Number(3, 4, 0, 4), Number(5, 200, 0, 5)},
       {{4, 7, Variant(2.0)}, {3, 3, Variant(2.0)}, {3, 4, Variant(4.0)}, {5, 200, Variant(5.0)}}},
      {"a row's cells in two runs", {Number(3, 0, 0, 1), Number(4, 0, 0, 2), Number(3, 1, 0, 3)}, {{3, 1, Variant(3.0)}}},
      {"each sheet's columns from its own start", {Number(2, 0, 0, 7)}, {{2, 0, Variant(7.0)}},
       {Number(2, 5, 0, 1)}},
      {"a text formula, its text, the next cell",
       {Dimensions(3, 4, 0, 2), Formula(3, 0, 0, TextResult(), ""), StringRec(u"Бумага"), Number(3, 1, 0, 2)},
       {{3, 0, Variant(u"Бумага")}, {3, 1, Variant(2.0)}}},
      {"a text formula on each sheet", {Formula(3, 0, 0, TextResult(), ""), StringRec(u"b")}, {{3, 0, Variant(u"b")}},
       {Formula(3, 0, 0, TextResult(), ""), StringRec(u"a")}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TXLSFile F;
    Open(F, FormBook(C.Goods, C.Header));
    for (const TReadDiagnostic& D : F.SheetDamages()) ADD_FAILURE() << Utf16ToUtf8(DiagnosticText(D));
    EXPECT_NO_THROW(F.CheckSheetComplete(0));
    EXPECT_NO_THROW(F.CheckSheetComplete(1));
    for (const auto& [Row, Col, Value] : C.Cells) {
      const TCell* Cell = FindCell(F, 1, Row, Col);
      EXPECT_NE(Cell, nullptr) << Row << ":" << Col;
      if (Cell) {
        EXPECT_EQ(Cell->Value(), Value) << Row << ":" << Col;
      }
    }
  }
}

TEST(DamagedWorkbook, TheSamplesGoodsCodeMovedByOneByteIsDamage) {
  // One byte of the sample, the column field of the goods code's cell, changed from B to I: read
  // on, the code would land in column I, the customs declaration number, and the document would
  // carry it there without a word. Its row's next cell, C4, now comes after I4.
  const std::string File = ReadBytes(kSample);
  const std::vector<TReadRecord> Records = ReadAllRecords(File);
  int Bofs = 0;
  std::optional<uint64_t> CodeCell;
  auto WordAt = [](const std::string& AData, size_t AAt) {
    return static_cast<uint16_t>(static_cast<uint8_t>(AData[AAt]) | static_cast<uint8_t>(AData[AAt + 1]) << 8);
  };
  for (const TReadRecord& R : Records) {
    Bofs += R.RecNum == 0x0809;
    if (Bofs == 3 && R.RecNum == 0x00FD && R.Data.size() == 10 && WordAt(R.Data, 0) == 3 && WordAt(R.Data, 2) == 1)
      CodeCell = R.Offset;
  }
  ASSERT_TRUE(CodeCell.has_value());
  TXLSFile Whole;
  Open(Whole, File);
  ASSERT_EQ(FindCell(Whole, 1, 3, 1)->Value(), Variant(u"00-001"));
  EXPECT_NO_THROW(Whole.CheckSheetComplete(1));

  std::string Stream = StreamBytes(File);
  ASSERT_EQ(Stream[*CodeCell + 4 + 2], '\x01');
  Stream[*CodeCell + 4 + 2] = '\x08';
  TXLSFile F;
  Open(F, MakeWorkbookFile(Stream));
  EXPECT_EQ(FindCell(F, 1, 3, 8)->Value(), Variant(u"00-001"));
  EXPECT_NO_THROW(F.CheckSheetComplete(0));
  try {
    F.CheckSheetComplete(1);
    ADD_FAILURE() << "the moved code is taken";
  } catch (const EXLSReadError& E) {
    EXPECT_EQ(E.Sheet(), 1);
    const std::u16string Text = Utf8ToUtf16(E.what());
    EXPECT_EQ(Text.rfind(u"Лист 2: файл повреждён: ячейки строки 4 идут не по порядку столбцов: ячейка C4 записана после "
                         u"ячейки I4", 0),
              0u)
        << E.what();
  }
  EXPECT_FALSE(FormSheetValues(MakeWorkbookFile(Stream)).has_value());
}
