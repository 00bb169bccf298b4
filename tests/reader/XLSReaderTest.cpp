// What the reader makes of the records of a workbook: cell values and kinds, strings in all
// their stored forms, dates, formats, fonts, sheets, formulas, and the read-ahead protocol.

#include <gtest/gtest.h>

#include <cmath>

#include "XLSBookKit.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "drawings/XLSCellComment.h"
#include "drawings/XLSCellValidation.h"
#include "formulas/XLSLinkTable.h"
#include "reader/XLSReader.h"
#include "workbook/XLSFormat.h"
#include "workbook/XLSImages.h"
#include "workbook/XLSMeasure.h"

using namespace upd;
using namespace upd::test;
using namespace std::string_literals;

namespace {

// Two bytes for each UTF-16 unit, with neither a count nor a terminator: callers add what their
// record needs. Two Cyrillic letters give 4 bytes.
std::string Wide(const std::u16string& AText) {
  std::string Out;
  for (char16_t C : AText) Out += Word(C);
  return Out;
}

// Keeps the low byte of each character, so it suits text up to U+00FF: U+00E9 gives 0xE9, but
// U+0416 would give 0x16 and become another character.
std::string Latin1(const std::u16string& AText) {
  std::string Out;
  for (char16_t C : AText) Out += Byte(static_cast<uint8_t>(C));
  return Out;
}

// Returns a reference in both cases: into the cell, or to a static null when there is no cell. A
// null therefore means "no cell", while a cell that exists without a value gives its own empty
// Variant; tests that care about the difference ask FindCell as well.
const Variant& ValueAt(TXLSFile& AFile, uint16_t ARow, uint16_t ACol, int ASheet = 0) {
  TCell* C = FindCell(AFile, ASheet, ARow, ACol);
  static const Variant kAbsent = Variant::Null();
  return C ? C->Value() : kAbsent;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Numbers

TEST(XLSReaderNumbers, RKValuesDecodeAsTheirFourForms) {
  struct TCase {
    uint32_t RK;
    double Value;
  };
  // The two low bits choose the form and the other thirty hold the number: bit 1 marks an integer,
  // bit 0 a division by 100. 15 is binary 1111, so 15 >> 2 = 3 with both bits set gives 0.03; 14
  // has bit 0 clear and gives 3. The shift must keep the sign: -6 is -2 * 4 + 2, so it gives -2.
  const TCase Cases[] = {
      {15, 0.03},                        // integer 3, divided by 100
      {14, 3.0},                         // integer 3
      {0x3FF00000, 1.0},                 // the high bits of 1.0
      {0x3FF00001, 0.01},                // 1.0 divided by 100
      {static_cast<uint32_t>(-6), -2.0}  // integer -2
  };
  TBook B;
  auto& S = B.Sheet(u"S");
  for (uint16_t I = 0; I < std::size(Cases); ++I) S.push_back(RK(I, 0, 0, Cases[I].RK));
  TXLSFile F;
  Open(F, B);
  for (uint16_t I = 0; I < std::size(Cases); ++I) {
    SCOPED_TRACE(I);
    // The kind is checked apart from the value: RK integers must come out as doubles too, as
    // NUMBER records do.
    EXPECT_EQ(ValueAt(F, I, 0).VarType(), varDouble);
    EXPECT_DOUBLE_EQ(ValueAt(F, I, 0).AsDouble(), Cases[I].Value);
  }
}

TEST(XLSReaderNumbers, NumberAndMulRKSetExactlyTheirCells) {
  TBook B;
  auto& S = B.Sheet(u"S");
  S.push_back(Number(0, 0, 0, 45000.5));
  // MULRK over columns 2 to 4: row, first column, three (XF, RK) pairs, last column.
  S.push_back({0x00BD, Word(1) + Word(2) + Word(0) + DWord(14) + Word(0) + DWord(18) + Word(0) + DWord(22) + Word(4)});
  TXLSFile F;
  Open(F, B);
  TSheet* Sheet = F.Workbook()->Sheets()->GetSheet(0);
  // One cell from NUMBER and three from MULRK. The RK values 14, 18 and 22 have bit 1 set and give
  // 3, 4 and 5 after the shift by 2.
  EXPECT_EQ(Sheet->Cells()->Count(), 4);
  EXPECT_EQ(ValueAt(F, 0, 0), Variant(45000.5));
  EXPECT_EQ(ValueAt(F, 1, 2), Variant(3.0));
  EXPECT_EQ(ValueAt(F, 1, 3), Variant(4.0));
  EXPECT_EQ(ValueAt(F, 1, 4), Variant(5.0));
  // The column after the run must stay empty: a loop going one step too far would take the closing
  // last-column word for another pair.
  EXPECT_EQ(FindCell(F, 0, 1, 5), nullptr);
}

TEST(XLSReaderNumbers, BoolErrGivesBooleansAndLeavesErrorsOut) {
  TBook B;
  auto& S = B.Sheet(u"S");
  // The last two arguments are the stored byte and the flag that says whether it is a boolean or
  // an error code.
  S.push_back(BoolErr(0, 0, 0, 1, false));
  S.push_back(BoolErr(0, 1, 0, 0, false));
  S.push_back(BoolErr(0, 2, 0, 0x07, true));  // #DIV/0!
  TXLSFile F;
  Open(F, B);
  EXPECT_EQ(ValueAt(F, 0, 0), Variant(true));
  EXPECT_EQ(ValueAt(F, 0, 1), Variant(false));
  // A stored error makes no cell at all. A formula whose result is an error differs: its cell
  // stays, without a value.
  EXPECT_EQ(FindCell(F, 0, 0, 2), nullptr);
}

TEST(XLSReaderNumbers, CellBeyondColumn255StopsTheRead) {
  TBook B;
  // Columns run from 0 to 255, so 256 is the first one that cannot exist.
  B.Sheet(u"S").push_back(Number(0, 256, 0, 1));
  TXLSFile F;
  try {
    Open(F, B);
    FAIL() << "no error";
  } catch (const EXLSError& E) {
    EXPECT_EQ(E.ErrorCode(), EXLS_BADROWCOL);
  }
  // A read that stops halfway must not leave the object claiming to hold a file's data.
  EXPECT_FALSE(F.DataFromFile());
}

// ---------------------------------------------------------------------------------------------
// Text

TEST(XLSReaderText, EightBitTextIsLatin1NotCodePageText) {
  // BIFF8 keeps characters in 8 bits only when all of them lie in U+0000..U+00FF: the bytes are
  // the characters' low bytes, whatever the code page (1251 would make "±é" into "±й").
  const std::u16string Text = u"±é ÿ";
  TBook B;
  // Two string counts, then the character count, the option byte (0 for 8-bit characters) and the
  // characters: 4 + 4 + 2 + 1 + 4 = 15 bytes for this text.
  B.Globals.push_back({0x00FC, DWord(1) + DWord(1) + Word(static_cast<uint16_t>(Text.size())) + Byte(0) + Latin1(Text)});
  auto& S = B.Sheet(u"Café");
  S.push_back(Label(0, 0, 0, Text));
  S.push_back(LabelSST(0, 1, 0, 0));
  // The tokens say "ab" while the STRING record after the formula holds Text, so the check below
  // shows that the cached result is used and not the formula. The literal is cut in two because a,
  // b and c are hex digits: joined, they would run on into the \x00 escape.
  S.push_back(Formula(0, 2, 0, TextResult(), "\x17\x02\x00" "ab"s));  // ="ab"
  S.push_back(StringRec(Text));
  TXLSFile F;
  // Set before opening, because the read is what could apply it. Under 1251 any text wrongly
  // passed through the code page would differ from Text.
  F.SetCodePage(1251);
  Open(F, B);
  EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(0)->Name(), u"Café");
  for (uint16_t Col = 0; Col < 3; ++Col) {
    SCOPED_TRACE(Col);
    EXPECT_EQ(ValueAt(F, 0, Col).VarType(), varOleStr);
    EXPECT_EQ(ValueAt(F, 0, Col).WideValue(), Text);
  }
}

TEST(XLSReaderText, LabelsAndTheirEdgeForms) {
  TBook B;
  auto& S = B.Sheet(u"S");
  S.push_back(Label(0, 0, 0, u"Счёт №1"));  // 16-bit
  S.push_back({0x0204, Cell(0, 1, 0) + Word(0)});  // no characters, no option byte
  // RSTRING: a label with formatting runs.
  S.push_back({0x00D6, Cell(0, 2, 0) + String16(u"rich") + Word(1) + Word(0) + Word(0)});
  TXLSFile F;
  Open(F, B);
  EXPECT_EQ(ValueAt(F, 0, 0), Variant(u"Счёт №1"));
  // An empty label still makes a cell with a string value, which is not the null that ValueAt
  // gives for an absent cell.
  EXPECT_TRUE(ValueAt(F, 0, 1).IsString());
  EXPECT_EQ(ValueAt(F, 0, 1).WideValue(), u"");
  // The run count and the run follow the characters and must not leak into the text.
  EXPECT_EQ(ValueAt(F, 0, 2), Variant(u"rich"));
}

TEST(XLSReaderText, SharedStringsOverContinueRecords) {
  // A 10000-character UTF-16 string over the SST and two CONTINUE records, each continuation
  // opening with the option byte of the characters it holds.
  std::u16string Long;
  for (int I = 0; I < 10000; ++I) Long += static_cast<char16_t>(0x0410 + I % 32);
  // The 10000 characters take 20000 bytes, more than the 8224 a BIFF8 record can hold. They are
  // cut into 8000, 8000 and 4000 bytes, on even offsets, so that no character is split between two
  // records.
  const std::string LongBytes = Wide(Long);
  struct Case {
    const char* Name;
    std::vector<TRecordSpec> Table;  // the SST and its continuations
    std::vector<std::u16string> Strings;
  };
  // A CONTINUE begins with an option byte when the cut falls among characters, and the width may
  // change there. It has none when the cut falls among formatting runs: in the third case option
  // 0x0C announces 2 runs and 3 phonetic bytes, the first run ends the SST, and the second run
  // opens the CONTINUE, followed by "xyz" and the next string. When the cut comes right after the
  // character count, the byte that follows is the string's own option byte, and no second one
  // precedes the characters.
  const std::vector<Case> Cases = {
      {"long string over three records",
       {{0x00FC, DWord(1) + DWord(1) + Word(10000) + Byte(1) + LongBytes.substr(0, 8000)},
        Continue(Byte(1) + LongBytes.substr(8000, 8000)),
        Continue(Byte(1) + LongBytes.substr(16000))},
       {Long}},
      {"8-bit part, then a 16-bit part: widened",
       {{0x00FC, DWord(1) + DWord(1) + Word(5) + Byte(0) + "abc"}, Continue(Byte(1) + Wide(u"ЖЖ"))},
       {u"abcЖЖ"}},
      {"rich, with phonetic data, split inside its runs",
       {{0x00FC, DWord(2) + DWord(2) + Word(4) + Byte(0x0C) + Word(2) + DWord(3) + "rich" + Word(0) + Word(5)},
        Continue(Word(2) + Word(0) + "xyz" + Word(2) + Byte(0) + "ok")},
       {u"rich", u"ok"}},
      {"header split right after the character count",
       {{0x00FC, DWord(2) + DWord(2) + Word(3) + Byte(0) + "one" + Word(2)}, Continue(Byte(1) + Wide(u"ДВ"))},
       {u"one", u"ДВ"}},
      {"8-bit header split after the count, characters in two continuations",
       {{0x00FC, DWord(1) + DWord(1) + Word(4)}, Continue(Byte(0) + "ab"), Continue(Byte(0) + "cd")},
       {u"abcd"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBook B;
    B.Globals = C.Table;
    auto& S = B.Sheet(u"S");
    for (uint16_t I = 0; I < C.Strings.size(); ++I) S.push_back(LabelSST(I, 0, 0, I));
    TXLSFile F;
    Open(F, B);
    for (uint16_t I = 0; I < C.Strings.size(); ++I) EXPECT_EQ(ValueAt(F, I, 0).WideValue(), C.Strings[I]);
    // Strings cut by record borders are ordinary, so nothing may be listed as damage.
    EXPECT_TRUE(F.Diagnostics().empty());
  }
}

TEST(XLSReaderText, RecordAfterTheSharedStringsIsHandledOnce) {
  // The SST handler reads one record ahead; the BOUNDSHEET it meets must be handled exactly once
  // (twice would be a duplicated sheet name).
  TBook B;
  // The string is complete before the empty CONTINUE, so the handler has to step over a
  // continuation that brings nothing and still stop at the right record.
  B.Globals = {{0x00FC, DWord(1) + DWord(1) + Word(2) + Byte(0) + "ab"}, Continue("")};
  B.Sheet(u"Only").push_back(LabelSST(0, 0, 0, 0));
  TXLSFile F;
  Open(F, B);
  EXPECT_EQ(F.Workbook()->Sheets()->Count(), 1);
  EXPECT_EQ(ValueAt(F, 0, 0), Variant(u"ab"));
}

TEST(XLSReaderText, SharedStringCountsAreNotTrusted) {
  // Counts claiming four thousand million strings must not make room for them.
  TBook B;
  // The table must grow with the strings really found, here one, and not be sized by the counts in
  // front of them.
  B.Globals = {{0x00FC, DWord(0xFFFFFFFF) + DWord(0xFFFFFFFF) + Word(1) + Byte(0) + "x"}};
  B.Sheet(u"S").push_back(LabelSST(0, 0, 0, 0));
  TXLSFile F;
  Open(F, B);
  EXPECT_EQ(ValueAt(F, 0, 0), Variant(u"x"));
}

TEST(XLSReaderText, SharedStringIndexBeyondTheTableStopsTheRead) {
  TBook B;
  B.Globals = {{0x00FC, DWord(1) + DWord(1) + Word(1) + Byte(0) + "x"}};
  // The table holds one string, so 0 is the one valid index. The index from the file appears in
  // the message.
  B.Sheet(u"S").push_back(LabelSST(0, 0, 0, 5));
  TXLSFile F;
  try {
    Open(F, B);
    FAIL() << "no error";
  } catch (const EListError& E) {
    EXPECT_STREQ(E.what(), "List index (5) out of bounds");
  }
}

TEST(XLSReaderText, StreamEndingInsideReadAheadEnds) {
  // A stream whose last record is an SST (or an OBJ) ends there, inside the globals: the last
  // record is not handed out again and again, and the read stops naming the globals.
  for (uint16_t Last : {0x00FC, 0x005D}) {
    SCOPED_TRACE(Last);
    // Both records are complete in themselves, so the read fails for the missing rest and not for
    // their contents. In the OBJ the first part announces 0x12 = 18 bytes, and 2 + 2 + 14 follow.
    std::string Data = Last == 0x00FC ? DWord(1) + DWord(1) + Word(1) + Byte(0) + "x"
                                      : Word(0x15) + Word(0x12) + Word(8) + Word(1) + std::string(14, '\0');
    TXLSFile F;
    try {
      // Built by hand, without the EOF of the globals and without a sheet substream, so that the
      // read-ahead meets the end of the stream.
      Open(F, MakeBIFFWorkbookFile({Bof(5), BoundSheet(u"S"), {Last, Data}}));
      FAIL() << "opened";
    } catch (const EXLSReadError& E) {
      // -1 stands for the globals: sheet "S" is already announced, but none of its records has
      // been reached.
      EXPECT_EQ(E.Sheet(), -1);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Formulas

TEST(XLSReaderFormulas, CachedResultsAndFormulaText) {
  TBook B;
  auto& S = B.Sheet(u"S");
  // Tokens are in postfix order: integer 1, integer 2, then the addition, which joins the two
  // texts into "1+2". The s suffix is needed because the bytes contain zeros; a plain literal
  // would end at the first one.
  const std::string OnePlusTwo = "\x1E\x01\x00\x1E\x02\x00\x03"s;  // 1+2
  S.push_back(Formula(0, 0, 0, Double(3), OnePlusTwo));
  S.push_back(Formula(0, 1, 0, BoolResult(true), "\x1D\x01"));  // TRUE
  S.push_back(Formula(0, 2, 0, ErrorResult(), OnePlusTwo));
  // A text result is just a mark in the FORMULA record; the text itself comes in the STRING
  // record, which has to follow directly.
  S.push_back(Formula(0, 3, 0, TextResult(), "\x17\x03\x00" "abc"s));
  S.push_back(StringRec(u"abc"));
  // No STRING record follows this result, so the reader must not wait for one or take the next
  // formula's.
  S.push_back(Formula(0, 4, 0, EmptyTextResult(), "\x17\x00\x00"s));
  // A STRING split over a CONTINUE whose part is 16-bit.
  S.push_back(Formula(0, 5, 0, TextResult(), "\x17\x00\x00"s));
  // The count of 4 covers both parts: two 8-bit characters here and two 16-bit ones in the
  // CONTINUE, whose first byte switches the width.
  S.push_back({0x0207, Word(4) + Byte(0) + "ab"});
  S.push_back(Continue(Byte(1) + Wide(u"ЖЖ")));
  TXLSFile F;
  Open(F, B);
  // The number comes from the result cached in the record; the formula is turned into text but not
  // calculated.
  EXPECT_EQ(ValueAt(F, 0, 0), Variant(3.0));
  EXPECT_EQ(FindCell(F, 0, 0, 0)->Formula(), "1+2");
  EXPECT_EQ(ValueAt(F, 0, 1), Variant(true));
  // Errors and empty texts leave the formula cell without a value.
  ASSERT_NE(FindCell(F, 0, 0, 2), nullptr);
  EXPECT_TRUE(ValueAt(F, 0, 2).IsEmpty());
  EXPECT_EQ(FindCell(F, 0, 0, 2)->Formula(), "1+2");
  EXPECT_EQ(ValueAt(F, 0, 3), Variant(u"abc"));
  EXPECT_TRUE(ValueAt(F, 0, 4).IsEmpty());
  EXPECT_EQ(ValueAt(F, 0, 5), Variant(u"abЖЖ"));
}

TEST(XLSReaderFormulas, OptionsDecideFormulaText) {
  TBook B;
  auto& S = B.Sheet(u"S");
  S.push_back(Formula(0, 0, 0, Double(3), "\x1E\x01\x00\x1E\x02\x00\x03"s));
  S.push_back(Formula(1, 0, 0, Double(7), "\xFF\xFF\xFF"));  // tokens nobody knows
  {
    TXLSFile F;
    // Options take effect during the read, so they are set before Open. Without formulas the cell
    // keeps its cached 3 and has no formula text.
    F.SetReadFormulas(false);
    Open(F, B);
    EXPECT_EQ(ValueAt(F, 0, 0), Variant(3.0));
    EXPECT_EQ(FindCell(F, 0, 0, 0)->Formula(), "");
  }
  {
    TXLSFile F;
    Open(F, B);
    // Tokens that cannot be read cost the cell its formula text but not its cached value, unless
    // the caller asks for an error as below.
    EXPECT_EQ(ValueAt(F, 1, 0), Variant(7.0));
    EXPECT_EQ(FindCell(F, 0, 1, 0)->Formula(), "");
  }
  {
    TXLSFile F;
    F.SetRaiseErrorOnReadUnknownFormula(true);
    try {
      Open(F, B);
      FAIL() << "no error";
    } catch (const EXLSError& E) {
      EXPECT_EQ(E.ErrorCode(), EXLS_UNKNOWNFORMULA);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Formats and dates

TEST(XLSReaderDates, NumbersUnderDateFormatsBecomeDates) {
  struct TCase {
    const char16_t* FormatText;  // nullptr: built-in format 14
    bool Date1904;
    double Value;
    bool IsDate;
    // Days since 30 December 1899, whichever date system the file uses.
    double Expected;
  };
  // In the 1900 system stored days up to 60 are moved on by one, because the file counts a 29
  // February 1900: 59 gives 60, 60 gives 61, and from 61 on nothing is added, so 60 and 61 land on
  // the same date. In the 1904 system 1462 is added throughout: 0 gives 1462, and 42389 + 1462 =
  // 43851.
  const TCase Cases[] = {
      {u"dd.mm.yyyy", false, 45000.5, true, 45000.5},
      {u"0.00", false, 45000.5, false, 45000.5},
      {nullptr, false, 43851, true, 43851},
      {nullptr, false, 1, true, 2},    // 1 January 1900
      {nullptr, false, 59, true, 60},  // 28 February 1900
      {nullptr, false, 60, true, 61},  // the 29 February 1900 that never was: 1 March
      {nullptr, false, 61, true, 61},  // 1 March 1900
      {nullptr, true, 0, true, 1462},  // 1 January 1904
      {u"dd.mm.yyyy", true, 42389, true, 43851},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Value);
    TBook B;
    B.Globals.push_back(DateMode(C.Date1904));
    if (C.FormatText) B.Globals.push_back(Format(164, C.FormatText));
    // XF 0 is a plain filler; the cell below uses XF 1, which carries the format under test.
    B.Globals.push_back(XF(0, 0));
    B.Globals.push_back(XF(0, C.FormatText ? 164 : 14));
    B.Sheet(u"S").push_back(Number(0, 0, 1, C.Value));
    TXLSFile F;
    Open(F, B);
    const Variant& V = ValueAt(F, 0, 0);
    // The number 45000.5 stays a double under "0.00" and becomes a date under "dd.mm.yyyy": the
    // format alone decides the kind.
    EXPECT_EQ(V.VarType(), C.IsDate ? varDate : varDouble);
    EXPECT_DOUBLE_EQ(V.AsDouble(), C.Expected);
  }
  // 45000.5 is 15 March 2023, noon.
  TDateParts P = DecodeDateTime(45000.5);
  EXPECT_EQ(P.Year * 10000 + P.Month * 100 + P.Day, 20230315);
  EXPECT_EQ(P.Hour, 12);
}

TEST(XLSReaderFormats, FormatAndXFTables) {
  TBook B;
  // File numbers and table indexes differ here. Fonts are numbered 0, 1, 2, 3, 5, so the fifth
  // record, Times, is number 5 but index 4. The FORMAT record replaces the text of built-in format
  // 14.
  B.Globals = {Font(u"Arial"), Font(u"Arial", 200, true), Font(u"Arial"), Font(u"Arial"), Font(u"Times", 280),
               Format(14, u"dd.mm.yy"), XF(0, 0), XF(5, 27), XF(0, 14)};
  auto& S = B.Sheet(u"S");
  S.push_back(Number(0, 0, 1, 1));
  S.push_back(Number(0, 1, 2, 43851));
  S.push_back(Number(0, 2, 99, 43851));  // no such XF: kept without it
  TXLSFile F;
  Open(F, B);
  TWorkbook* W = F.Workbook();
  EXPECT_EQ(W->FontTable()->Count(), 5);
  const TXFData X1 = W->XFTable()->XFAt(1);
  EXPECT_EQ(X1.FontIndex, 4);  // font 5 of the file, which has no font 4
  EXPECT_EQ(X1.FormatIndex, 0);  // format 27 is not defined: General
  EXPECT_EQ(W->FontTable()->FontAt(4).GetName(), u"Times");
  // Heights are stored in twentieths of a point: 280 / 20 = 14.
  EXPECT_EQ(W->FontTable()->FontAt(4).Height, 14);
  EXPECT_EQ(W->FormatStrings()->GetFormatByIfmt(14), u"dd.mm.yy");
  EXPECT_EQ(FindCell(F, 0, 0, 0)->XFTableIndex(), 1);
  EXPECT_EQ(ValueAt(F, 0, 1).VarType(), varDate);
  // The cell names an XF that does not exist, so no date format applies and 43851 stays a number,
  // though the cell beside it with the same value is a date.
  EXPECT_EQ(ValueAt(F, 0, 2).VarType(), varDouble);
}

TEST(XLSReaderFormats, XFRecordDecodesTheFileLayout) {
  // The whole record is read, and nothing beyond it.
  auto Decode = [](const std::string& AData, TXFData& AXF, uint16_t& ANumber) {
    // The check for the end of the data sits in the helper, so each complete record passed through
    // it also proves that all 20 bytes were taken.
    TRecordCursor C(AData);
    const bool Read = ReadXFRecord(C, AXF, ANumber);
    EXPECT_TRUE(C.AtEnd());
    return Read;
  };
  // Writes the low 16 bits of V, low byte first, and drops the rest. A 32-bit field therefore
  // needs two calls, the second with the value shifted by 16.
  auto Put16 = [](std::string& S, size_t At, uint32_t V) {
    S[At] = static_cast<char>(V & 0xFF);
    S[At + 1] = static_cast<char>((V >> 8) & 0xFF);
  };
  std::string R(20, '\0');
  Put16(R, 0, 6);                                   // font
  Put16(R, 2, 14);                                  // format number
  Put16(R, 4, 0x0004);                              // style XF, not locked
  // Each part has its own bits: 0x2D in the high byte is 45, 0x0030 is 3 in the vertical
  // alignment, 0x0008 is the wrap bit and 0x0002 the horizontal alignment.
  Put16(R, 6, 0x2D00 | 0x0030 | 0x0008 | 0x0002);   // rotation 45, justify, wrap, centred
  Put16(R, 8, 0x0007);                              // indent 7
  // Four border styles of four bits, from the low end: left 1, right 2, top 5, bottom 15, which
  // come out as thin, medium, thick and none.
  Put16(R, 10, 0x1 | (0x2 << 4) | (0x5 << 8) | (0xF << 12));
  // Colours are 7 bits wide, and the model's index is the file's less 7: 10 - 7 = 3 and 64 - 7 =
  // 57. The same step turns 12, 65, 13 and 9 into 5, 58, 6 and 2 below.
  Put16(R, 12, 10 | (64 << 7));                     // left 10 -> 3, right 64 -> 57
  uint32_t TopBottom = 12 | (65 << 7) | (1u << 26);  // top 12 -> 5, bottom 65 -> 58, solid fill
  Put16(R, 14, TopBottom & 0xFFFF);
  Put16(R, 16, TopBottom >> 16);
  Put16(R, 18, 13 | (9 << 7));                      // pattern colours 13 -> 6, 9 -> 2
  TXFData X;
  uint16_t Number = 0;
  ASSERT_TRUE(Decode(R, X, Number));
  EXPECT_EQ(X.FontIndex, 6);
  EXPECT_EQ(Number, 14);
  // The decoder hands the file's format number back apart, in Number, and leaves FormatIndex at 0:
  // turning the number into an index needs the format table, which this function is not given.
  EXPECT_EQ(X.FormatIndex, 0);
  EXPECT_FALSE(X.Locked);
  EXPECT_TRUE(X.StyleXF);
  EXPECT_EQ(X.HAlign, xlHAlignCenter);
  EXPECT_TRUE(X.Wrap);
  EXPECT_EQ(X.VAlign, xlVAlignJustify);
  EXPECT_EQ(X.Rotation, 45);
  EXPECT_EQ(X.Indent, 7);
  EXPECT_EQ(X.LeftBorderStyle, bsThin);
  EXPECT_EQ(X.RightBorderStyle, bsMedium);
  EXPECT_EQ(X.TopBorderStyle, bsThick);
  EXPECT_EQ(X.BottomBorderStyle, bsNone);  // 15 names no style
  EXPECT_EQ(X.LeftBorderColor, 3);
  EXPECT_EQ(X.RightBorderColor, 57);
  EXPECT_EQ(X.TopBorderColor, 5);
  EXPECT_EQ(X.BottomBorderColor, 58);
  EXPECT_EQ(X.FillPattern, xlPatternSolid);
  EXPECT_EQ(X.BgColor, 6);  // a solid fill shows the pattern's foreground colour
  EXPECT_EQ(X.FgColor, 2);
  EXPECT_FALSE(X.Merge);

  // Another pattern keeps foreground and background where they are.
  TopBottom = (3u << 26);
  // Both halves are rewritten, so the top and bottom colours become zero as well; the pattern
  // colours at offset 18 stay 13 and 9 from before.
  Put16(R, 14, TopBottom & 0xFFFF);
  Put16(R, 16, TopBottom >> 16);
  ASSERT_TRUE(Decode(R, X, Number));
  EXPECT_EQ(X.FillPattern, xlPatternGray75);
  EXPECT_EQ(X.FgColor, 6);
  EXPECT_EQ(X.BgColor, 2);

  TXFData Untouched;
  Untouched.Indent = 3;
  // One byte short of the 20. Such a record must be refused as a whole: the preset 3 and 77 below
  // show that neither output is partly filled before the length is known to be enough.
  TRecordCursor Short(std::string_view(R).substr(0, 19));
  Number = 77;
  EXPECT_FALSE(ReadXFRecord(Short, Untouched, Number));
  EXPECT_EQ(Untouched.Indent, 3);
  EXPECT_EQ(Number, 77);
  EXPECT_TRUE(Short.Failed()) << "the reader lists a record too short for its fields";
}

TEST(XLSReaderFormats, FontTableIsReplacedOnlyByFontRecords) {
  {
    TBook B;
    B.Sheet(u"S");
    TXLSFile F;
    Open(F, B);
    // With no FONT record in the file, the one default font of a new workbook stays, so that index
    // 0 always has a font here.
    EXPECT_EQ(F.Workbook()->FontTable()->Count(), 1);
  }
  {
    // Heights round to whole points, halves to even; 8-bit names are Latin-1.
    TBook B;
    // Both heights fall halfway between points: 230 / 20 = 11.5 rises to the even 12, while 250 /
    // 20 = 12.5 drops to 12. Ordinary rounding up would give 13 for the second.
    B.Globals = {Font(u"Garamond é", 230), Font(u"X", 250, true)};
    B.Sheet(u"S");
    TXLSFile F;
    Open(F, B);
    TVirtualFontTable* T = F.Workbook()->FontTable();
    ASSERT_EQ(T->Count(), 2);
    EXPECT_EQ(T->FontAt(0).GetName(), u"Garamond é");
    EXPECT_EQ(T->FontAt(0).Height, 12);
    EXPECT_EQ(T->FontAt(1).Height, 12);
    EXPECT_TRUE(T->FontAt(1).Bold);
  }
}

TEST(XLSReaderFormats, BlanksMakeCellsOnlyForVisibleFormats) {
  TBook B;
  // XF 1 differs from XF 0 by a bold font, which an empty cell cannot show; XF 2 has the border,
  // which it can.
  B.Globals = {Font(u"Arial"), Font(u"Arial", 200, true), XF(0, 0), XF(1, 0), XF(0, 0, true)};
  auto& S = B.Sheet(u"S");
  S.push_back(Blank(0, 0, 1));   // bold only: plain
  S.push_back(Blank(0, 1, 2));   // a border
  S.push_back(Blank(0, 2, 40));  // no such XF
  // MULBLANK for row 1, columns 0 to 2, with XFs 1, 2 and 40: the same three cases as the single
  // records, so both record types must decide alike.
  S.push_back({0x00BE, Word(1) + Word(0) + Word(1) + Word(2) + Word(40) + Word(2)});
  for (bool Read : {true, false}) {
    SCOPED_TRACE(Read);
    TXLSFile F;
    F.SetReadEmptyCells(Read);
    Open(F, B);
    // These four stay absent in both passes: with the option on, an invisible format or a missing
    // XF still makes no cell.
    EXPECT_EQ(FindCell(F, 0, 0, 0), nullptr);
    EXPECT_EQ(FindCell(F, 0, 0, 2), nullptr);
    EXPECT_EQ(FindCell(F, 0, 1, 0), nullptr);
    EXPECT_EQ(FindCell(F, 0, 1, 2), nullptr);
    EXPECT_EQ(FindCell(F, 0, 0, 1) != nullptr, Read);
    EXPECT_EQ(FindCell(F, 0, 1, 1) != nullptr, Read);
  }
}

TEST(XLSReaderFormats, PaletteChangesTheDefaultColours) {
  std::string Colors = Word(56);
  for (int I = 0; I < 56; ++I) Colors += Byte(static_cast<uint8_t>(I)) + Byte(0x10) + Byte(0x20) + Byte(0);
  TBook B;
  B.Globals = {{0x0092, Colors}};
  B.Sheet(u"S");
  // Taken before the file is opened, since the palette changes the table in place. Entry 57 lies
  // past the 56 colours of the record and must come out as it was.
  const TColor Entry57 = DefaultColorTableEntry(57);
  TXLSFile F;
  Open(F, B);
  // The first colour of the record goes to entry 1, not 0. The bytes are red, green, blue, and red
  // ends up lowest: 00 10 20 gives 0x201000, and the last one, with red 55 = 0x37, gives 0x201037.
  EXPECT_EQ(DefaultColorTableEntry(1), 0x201000u);
  EXPECT_EQ(DefaultColorTableEntry(56), 0x201037u);
  EXPECT_EQ(DefaultColorTableEntry(57), Entry57);
  // The table belongs to the process, not to F, so it is put back for the tests that run after
  // this one. The checks above are EXPECTs, which let the reset run after a mismatch too.
  ResetDefaultColorTable();
}

TEST(XLSReaderFormats, RunDescriptionsOfRichText) {
  TBook B;
  B.Globals = {Font(u"Arial"), Font(u"Arial"), Font(u"Arial"), Font(u"Arial"), Font(u"Arial", 200, true)};
  // Option 0x08 announces runs, here two: from character 0 font 5 (the fifth record, bold) and
  // from character 4 font 0.
  B.Globals.push_back({0x00FC, DWord(1) + DWord(1) + Word(8) + Byte(0x08) + Word(2) + "BoldRest" + Word(0) + Word(5) +
                                   Word(4) + Word(0)});
  B.Sheet(u"S").push_back(LabelSST(0, 0, 0, 0));
  TXLSFile F;
  Open(F, B);
  // Positions in the description count from 1 and include the last character, so "Bold" is 1-4.
  // The run that returns to font 0 adds no entry for "Rest".
  EXPECT_EQ(FindCell(F, 0, 0, 0)->RichFormat(), "1-4(style:b;color:000000;size:10;font:Arial;);");
}

// ---------------------------------------------------------------------------------------------
// Sheets and substreams

TEST(XLSReaderSheets, SheetsInFileOrderWithTheirStates) {
  TBook B;
  B.Sheet(u"Visible", 0).push_back(Number(0, 0, 0, 1));
  B.Sheet(u"Hidden", 1).push_back(Number(0, 0, 0, 2));
  B.Sheet(u"Very hidden", 2).push_back(Number(0, 0, 0, 3));
  TXLSFile F;
  Open(F, B);
  TSheets* S = F.Workbook()->Sheets();
  ASSERT_EQ(S->Count(), 3);
  // The model keeps just shown or not shown here: states 1 and 2 both read as not visible.
  const bool Visible[] = {true, false, false};
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(S->GetSheet(I)->Visible(), Visible[I]);
    // Each sheet holds its own number, so a substream read into the wrong sheet would show up.
    EXPECT_EQ(ValueAt(F, 0, 0, I), Variant(I + 1.0));
  }
  EXPECT_EQ(S->GetSheet(1)->Name(), u"Hidden");
}

TEST(XLSReaderSheets, ChartSheetsAndEmbeddedChartsKeepTheirData) {
  // The first sheet is a chart sheet: its substream moves the sheet index on. The second sheet
  // holds an embedded chart, whose series data (NUMBER records in the chart's own substream)
  // is no cell of the sheet.
  TBook B;
  B.Sheet(u"Chart", 0, 0x0020).push_back(Number(0, 0, 0, 99));
  auto& S = B.Sheet(u"Data");
  S.push_back(Number(0, 0, 0, 1));
  S.push_back(Bof(0x0020));
  S.push_back(Number(0, 0, 0, 99));
  S.push_back(Number(5, 5, 0, 99));
  // This EOF closes the embedded chart and not the sheet: the number pushed after it still has to
  // reach "Data".
  S.push_back(Eof());
  S.push_back(Number(1, 0, 0, 2));
  TXLSFile F;
  Open(F, B);
  // The chart sheet keeps its place in the list, so "Data" is sheet 1, but the 99 in its substream
  // becomes no cell.
  EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(0)->Cells()->Count(), 0);
  EXPECT_EQ(ValueAt(F, 0, 0, 1), Variant(1.0));
  EXPECT_EQ(ValueAt(F, 1, 0, 1), Variant(2.0));
  // A count of 2 also rules out the chart's value at row 5, column 5, which the two lookups above
  // would miss.
  EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(1)->Cells()->Count(), 2);
}

TEST(XLSReaderSheets, SubstreamBeyondTheLastSheetStopsTheRead) {
  TBook B;
  B.Sheet(u"S");
  // Records gives the complete stream of a valid book; the substream added after it has no
  // BOUNDSHEET, so its sheet index 1 points past a list of one.
  std::vector<TRecordSpec> R = B.Records();
  R.push_back(Bof(0x0010));
  R.push_back(Number(0, 0, 0, 1));
  R.push_back(Eof());
  TXLSFile F;
  EXPECT_THROW(Open(F, MakeBIFFWorkbookFile(R)), EListError);
}

TEST(XLSReaderSheets, ProtectionAndWindowRecords) {
  TBook B;
  // The same record type appears here and on the sheet with different values: where it stands
  // decides whether the workbook or the sheet gets the hash.
  B.Globals.push_back({0x0013, Word(0xCE4B)});
  auto& S = B.Sheet(u"S");
  S.push_back({0x023E, Word(0x06B6) + std::string(16, '\0')});  // bit 9: selected
  S.push_back({0x0013, Word(0x1234)});
  S.push_back({0x0867, std::string(19, '\0') + Word(0x4401) + std::string(2, '\0')});
  B.Sheet(u"T").push_back({0x023E, Word(0x00B6) + std::string(16, '\0')});
  TXLSFile F;
  Open(F, B);
  TSheet* S0 = F.Workbook()->Sheets()->GetSheet(0);
  EXPECT_EQ(F.Workbook()->ProtectPasswordHash(), 0xCE4B);
  EXPECT_EQ(S0->ProtectPasswordHash(), 0x1234);
  // The mode is the word at offset 19 of a 23-byte record, between the zeros on both sides.
  EXPECT_EQ(S0->ProtectMode(), 0x4401);
  EXPECT_TRUE(S0->Selected());
  EXPECT_FALSE(F.Workbook()->Sheets()->GetSheet(1)->Selected());
}

TEST(XLSReaderSheets, UnknownAndStrayRecordsArePassedOver) {
  TBook B;
  B.Globals = {{0x0042, Word(1251)}, Continue("stray"), {0x1234, "whatever"}};
  auto& S = B.Sheet(u"S");
  S.push_back({0x0200, std::string(14, '\0')});
  S.push_back(Continue("stray"));
  S.push_back(Number(0, 0, 0, 1));
  TXLSFile F;
  Open(F, B);
  EXPECT_EQ(ValueAt(F, 0, 0), Variant(1.0));
}

// ---------------------------------------------------------------------------------------------
// Hyperlink records

TEST(XLSReaderHyperlinks, RecordsDecodeToKindAndText) {
  const std::string Clsid(16, '\x01');
  // The length is given because the bytes contain zeros, at the first of which a plain C string
  // would end.
  const std::string Url = std::string("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
  const std::string FileM = std::string("\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  // Rows 0 to 1, columns 0 to 1, 16 filler bytes that the decoder does not object to, and the
  // number 2: 8 + 16 + 4 = 28 bytes before the flags.
  const std::string Head = Word(0) + Word(1) + Word(0) + Word(1) + Clsid + DWord(2);
  // The count is in characters and includes the closing zero: "shown" is stored as 6, followed by
  // 12 bytes. The address in the next block has its length in bytes instead.
  auto HString = [](const std::u16string& S) { return DWord(static_cast<uint32_t>(S.size() + 1)) + Wide(S) + Word(0); };
  {
    // A web address over A1:B2, with a display name before it.
    const std::string Link = Wide(u"http://example.com/") + Word(0);
    // 0x10 in the flags announces the display name, which has to be stepped over to reach the
    // address; the name does not become Text.
    THyperlinkRecord L = DecodeHyperlinkRecord(Head + DWord(0x17) + HString(u"shown") + Url +
                                               DWord(static_cast<uint32_t>(Link.size())) + Link);
    EXPECT_EQ(L.Kind, hltURL);
    EXPECT_EQ(L.Text, u"http://example.com/");
    EXPECT_EQ(L.RowLast, 1);
    EXPECT_EQ(L.ColumnLast, 1);
  }
  {
    // A file: the 8-bit path, or the UTF-16 path when there is one.
    const std::string Ansi = "..\\note.xls";
    std::string Body = Head + DWord(0x01) + FileM + Word(0) + DWord(static_cast<uint32_t>(Ansi.size() + 1)) + Ansi + Byte(0) +
                       std::string(24, '\0');
    // A zero after the 24 filler bytes means there is no UTF-16 path, so the 8-bit one is the
    // result.
    EXPECT_EQ(DecodeHyperlinkRecord(Body + DWord(0)).Text, u"..\\note.xls");
    const std::string W = Wide(u"..\\заметка.xls");
    // The outer length also covers the inner length and the word after it, 4 + 2 = 6 bytes: 14
    // characters take 28 bytes, so it is 34.
    EXPECT_EQ(DecodeHyperlinkRecord(Body + DWord(static_cast<uint32_t>(W.size() + 6)) + DWord(static_cast<uint32_t>(W.size())) +
                                    Word(3) + W)
                  .Text,
              u"..\\заметка.xls");
  }
  {
    // Flag 0x08 alone means a place with no target before it, hence a link into the workbook
    // itself.
    THyperlinkRecord L = DecodeHyperlinkRecord(Head + DWord(0x08) + HString(u"Sheet2!A1"));
    EXPECT_EQ(L.Kind, hltCurrentWorkbook);
    EXPECT_EQ(L.Text, u"Sheet2!A1");
    L = DecodeHyperlinkRecord(Head + DWord(0x103) + HString(u"\\\\server\\share"));
    EXPECT_EQ(L.Kind, hltUNC);
    EXPECT_EQ(L.Text, u"\\\\server\\share");
  }
  // Data shorter than its structure.
  for (const std::string& Cut : {Head.substr(0, 10), Head + DWord(0x08) + DWord(50) + "ab", Head + DWord(0x01) + Url.substr(0, 5)}) {
    // The cuts fall in the bytes after the area, in a text that claims 50 characters and has 2
    // bytes, and in the 16 bytes that name the link's kind. All end in the same error code and
    // never in a read past the data.
    try {
      DecodeHyperlinkRecord(Cut);
      // ADD_FAILURE, not FAIL, so that one cut that passes does not hide the others.
      ADD_FAILURE() << "no error";
    } catch (const EXLSError& E) {
      EXPECT_EQ(E.ErrorCode(), EXLS_INVALIDHLINK);
    }
  }
  // A malformed HLINK record stops the read.
  TBook B;
  B.Sheet(u"S").push_back({0x01B8, Head.substr(0, 12)});
  TXLSFile F;
  EXPECT_THROW(Open(F, B), EXLSError);
}

// ---------------------------------------------------------------------------------------------
// Rows, columns, merged areas, hyperlinks

TEST(XLSReaderSheetSettings, RowsColumnsAndMergedAreas) {
  TBook B;
  B.Globals = {XF(0, 0), XF(0, 0, true)};
  auto& S = B.Sheet(u"S");
  // Row 2: 15 points, hidden, outline level 2, its own height (bit 6), XF 1 (bit 7) with bit 12
  // set besides the index.
  S.push_back({0x0208, Word(2) + Word(0) + Word(3) + Word(300) + DWord(0) + Word(0x00E2) + Word(0x1001)});
  // Row 3: 20 points that follow its content (bit 6 clear).
  S.push_back({0x0208, Word(3) + Word(0) + Word(3) + Word(400) + DWord(0) + Word(0x0000) + Word(0x000F)});
  // Columns 1 to 3: 20 digits wide, hidden, level 1, XF 1; columns 300 and on do not exist.
  S.push_back({0x007D, Word(1) + Word(3) + Word(20 * 256) + Word(1) + Word(0x0101) + Word(0)});
  // The whole range lies past column 255 and is passed over without an error, whereas a cell
  // placed out there stops the read.
  S.push_back({0x007D, Word(300) + Word(310) + Word(2560) + Word(1) + Word(0) + Word(0)});
  // The count 2, then two areas as first row, last row, first column, last column: rows 0-1 by
  // columns 0-1, and row 4 by columns 2-5.
  S.push_back({0x00E5, Word(2) + Word(0) + Word(1) + Word(0) + Word(1) + Word(4) + Word(4) + Word(2) + Word(5)});
  TXLSFile F;
  Open(F, B);
  TSheet* Sheet = F.Workbook()->Sheets()->GetSheet(0);
  TRow* R = Sheet->Rows()->FindRow(2);
  ASSERT_NE(R, nullptr);
  // Heights are in twentieths of a point, 300 / 20 = 15. In the options 0x00E2 the low bits give
  // level 2, 0x20 hides the row, 0x40 marks its own height and 0x80 says that an XF follows.
  EXPECT_DOUBLE_EQ(R->Height(), 15.0);
  EXPECT_TRUE(R->Hidden());
  EXPECT_EQ(R->OutlineLevel(), 2);
  EXPECT_TRUE(R->SizeChanged());
  // The index is the low 12 bits: 0x1001 gives 1, not 4097.
  EXPECT_EQ(R->XFTableIndex(), 1);
  ASSERT_NE(Sheet->Rows()->FindRow(3), nullptr);
  EXPECT_DOUBLE_EQ(Sheet->Rows()->FindRow(3)->Height(), 20.0);
  EXPECT_FALSE(Sheet->Rows()->FindRow(3)->SizeChanged());
  for (uint16_t C = 1; C <= 3; ++C) {
    TColumn* Col = Sheet->Columns()->FindColumn(C);
    ASSERT_NE(Col, nullptr);
    EXPECT_DOUBLE_EQ(Col->Width(), ColumnUnitsToChars(20 * 256));
    EXPECT_TRUE(Col->Hidden());
    // In 0x0101 bit 0 hides the columns and the level begins at bit 8, which gives 1.
    EXPECT_EQ(Col->OutlineLevel(), 1);
    EXPECT_EQ(Col->XFTableIndex(), 1);
  }
  // The last column of a COLINFO belongs to it and the one after does not.
  EXPECT_EQ(Sheet->Columns()->FindColumn(4), nullptr);
  ASSERT_EQ(Sheet->Ranges()->RangesCount(), 2);
  EXPECT_TRUE(Sheet->Ranges()->GetRange(0)->Merged());
  EXPECT_TRUE(Sheet->Cells()->GetCell(1, 1)->Merged());
  TRangeRect Rect;
  // Column 3 lies inside the area and is not its corner, so the search has to test the rectangle
  // and not just its first cell.
  EXPECT_TRUE(Sheet->FindMergedRectContainingCellCoord(4, 3, Rect));
  EXPECT_EQ(Rect.RowFrom, 4);
  EXPECT_EQ(Rect.ColumnTo, 5);
}

TEST(XLSReaderSheetSettings, AreasOverTheWholeSheetMakeNoMillionsOfCells) {
  // A record of a few bytes may name every cell of the sheet: such areas do not become cells.
  const std::string Url = std::string("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
  const std::string Link = Wide(u"http://example.com/") + Word(0);
  // Rows 0 to 65535 by columns 0 to 255 are 16,777,216 cells.
  const std::string Everything = Word(0) + Word(0xFFFF) + Word(0) + Word(0xFF);
  TBook B;
  auto& S = B.Sheet(u"S");
  S.push_back({0x00E5, Word(1) + Everything});
  S.push_back({0x01B8, Everything + std::string(16, '\x01') + DWord(2) + DWord(0x03) + Url +
                           DWord(static_cast<uint32_t>(Link.size())) + Link});
  TXLSFile F;
  Open(F, B);
  TSheet* Sheet = F.Workbook()->Sheets()->GetSheet(0);
  // The one cell is the top left corner, which gets the address in place of the whole area.
  EXPECT_EQ(Sheet->Cells()->Count(), 1);
  EXPECT_EQ(Sheet->Cells()->GetCell(0, 0)->Hyperlink(), u"http://example.com/");
  ASSERT_EQ(Sheet->Ranges()->RangesCount(), 1);
  // The area stays in the list as a plain range, but is not marked as merged.
  EXPECT_FALSE(Sheet->Ranges()->GetRange(0)->Merged());
}

TEST(XLSReaderSheetSettings, HyperlinksGoToEveryCellOfTheirRange) {
  const std::string Url = std::string("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
  const std::string Link = Wide(u"http://example.com/") + Word(0);
  TBook B;
  auto& S = B.Sheet(u"S");
  // The number comes before the link, so the link finds a cell that already has a value in one of
  // its four places.
  S.push_back(Number(0, 0, 0, 7));
  S.push_back({0x01B8, Word(0) + Word(1) + Word(0) + Word(1) + std::string(16, '\x01') + DWord(2) + DWord(0x03) + Url +
                           DWord(static_cast<uint32_t>(Link.size())) + Link});
  TXLSFile F;
  Open(F, B);
  TCells* Cells = F.Workbook()->Sheets()->GetSheet(0)->Cells();
  // The cell with the number and the three that the link had to create.
  EXPECT_EQ(Cells->Count(), 4);
  for (uint16_t R = 0; R < 2; ++R)
    for (uint16_t C = 0; C < 2; ++C) {
      EXPECT_EQ(Cells->GetCell(R, C)->Hyperlink(), u"http://example.com/");
      EXPECT_EQ(Cells->GetCell(R, C)->HyperlinkType(), hltURL);
    }
  // The cell with a value keeps it; the empty ones show the address.
  EXPECT_EQ(Cells->GetCell(0, 0)->Value(), Variant(7.0));
  EXPECT_EQ(Cells->GetCell(1, 1)->Value(), Variant(u"http://example.com/"));
}

TEST(XLSReaderSheetSettings, PageSetupAndWindow) {
  TBook B;
  auto& S = B.Sheet(u"S");
  // A4, 85 %, first page 3 (used), 1 x 2 pages, over then down, landscape, black and white.
  S.push_back({0x00A1, Word(9) + Word(85) + Word(3) + Word(1) + Word(2) + Word(0x0089) + Word(600) + Word(600) + Double(0.3) +
                           Double(0.4) + Word(1)});
  S.push_back({0x0026, Double(0.25)});
  S.push_back({0x0029, Double(1.5)});
  S.push_back({0x0083, Word(1)});
  S.push_back({0x002B, Word(1)});
  // Bit 6 is clear, so row groups have their summary at the top; bit 7 is set, so column groups do
  // not have it at the left; bit 8 asks for fitting to pages, which turns Zoom off.
  S.push_back({0x0081, Word(0x0181)});
  S.push_back({0x0014, String16(u"&LLeft&CCentre&RRight")});
  S.push_back({0x0015, String16(u"&CPage &P")});
  // An empty footer record after the real one: "Page &P" must survive it.
  S.push_back({0x0015, ""});
  // Bits 1, 4 and 11 are set (grid, zeros, page break preview), bits 2 and 6 are clear (headings,
  // right to left).
  S.push_back({0x023E, Word(0x08B2) + std::string(16, '\0')});
  // The first word is the column and the second the row, the reverse of the order in cell records.
  S.push_back({0x0041, Word(2) + Word(3) + Word(3) + Word(2) + Word(0)});
  S.push_back({0x00A0, Word(4) + Word(1)});
  TXLSFile F;
  Open(F, B);
  TSheet* Sheet = F.Workbook()->Sheets()->GetSheet(0);
  TPageSetup* P = Sheet->PageSetup();
  EXPECT_EQ(P->PaperSize(), xlPaperA4);
  EXPECT_EQ(P->Scale(), 85);
  // The options word 0x0089 has bits 0, 3 and 7 set: over then down, black and white, and the
  // first page number in use. Landscape comes from bit 1 being clear.
  EXPECT_EQ(P->StartPageNum(), 3);
  EXPECT_EQ(P->FitPagesHeight(), 2);
  EXPECT_EQ(P->PrintPagesOrder(), xlOverDown);
  EXPECT_EQ(P->Orientation(), xlLandscape);
  EXPECT_TRUE(P->BlackAndWhite());
  EXPECT_FALSE(P->Draft());
  EXPECT_DOUBLE_EQ(P->HeaderMargin(), 0.3);
  EXPECT_DOUBLE_EQ(P->FooterMargin(), 0.4);
  EXPECT_DOUBLE_EQ(P->LeftMargin(), 0.25);
  EXPECT_DOUBLE_EQ(P->BottomMargin(), 1.5);
  EXPECT_TRUE(P->CenterHorizontally());
  EXPECT_TRUE(P->PrintGrid());
  EXPECT_TRUE(P->RowGroupAtTop());
  EXPECT_FALSE(P->ColumnGroupAtLeft());
  EXPECT_FALSE(P->Zoom());
  EXPECT_EQ(P->HeaderTextLeft(), u"Left");
  EXPECT_EQ(P->HeaderText(), u"Centre");
  EXPECT_EQ(P->HeaderTextRight(), u"Right");
  EXPECT_EQ(P->FooterText(), u"Page &P");
  EXPECT_EQ(P->FooterTextLeft(), u"");
  const TSheetWindowOptions& W = Sheet->WindowOptions();
  EXPECT_TRUE(W.DisplayGrids);
  EXPECT_FALSE(W.DisplayRowColHeaders);
  EXPECT_TRUE(W.DisplayZero);
  EXPECT_FALSE(W.DisplayRightToLeft);
  EXPECT_TRUE(W.PageBreakPreview);
  EXPECT_EQ(W.FreezePoint.Column, 2);
  EXPECT_EQ(W.FreezePoint.Row, 3);
  // 400 % does not fit the byte the window keeps it in.
  EXPECT_EQ(W.ZoomPercent, 255);
}

TEST(XLSReaderSheetSettings, DefinedNamesBecomePrintSettingsAndRanges) {
  // One area of a sheet as an 11-byte token. The zero after the token byte is an index into the
  // EXTERNSHEET entries, so the book below needs that record for any of these names to find its
  // sheet.
  auto Area3d = [](uint16_t ARowFrom, uint16_t ARowTo, uint16_t AColFrom, uint16_t AColTo) {
    return Byte(0x3B) + Word(0) + Word(ARowFrom) + Word(ARowTo) + Word(AColFrom) + Word(AColTo);
  };
  auto Name = [](bool ABuiltIn, const std::string& AText, const std::string& ATokens) {
    return TRecordSpec{0x0018, Word(ABuiltIn ? 0x0020 : 0) + Byte(0) + Byte(static_cast<uint8_t>(AText.size())) +
                                   Word(static_cast<uint16_t>(ATokens.size())) + Word(0) + Word(1) + DWord(0) + Byte(0) +
                                   AText + ATokens};
  };
  // Two areas and a union: all rows of columns 0 to 1, then rows 0 to 2 over all columns. The
  // reader tells them apart by which side is complete: full height gives the repeated columns,
  // full width the repeated rows.
  const std::string Titles = Area3d(0, 65535, 0, 1) + Area3d(0, 2, 0, 255) + Byte(0x10);
  TBook B;
  B.Globals = {{0x01AE, Word(1) + Word(0x0401)},
               {0x0017, Word(1) + Word(0) + Word(0) + Word(0)},
               Name(true, "\x06", Area3d(0, 9, 0, 3)),
               Name(true, "\x07", Byte(0x29) + Word(static_cast<uint16_t>(Titles.size())) + Titles),
               Name(false, "Total", Area3d(2, 4, 2, 2)),
               Name(false, "Bad name", Area3d(0, 0, 0, 0))};
  B.Sheet(u"S");
  TXLSFile F;
  Open(F, B);
  TSheet* Sheet = F.Workbook()->Sheets()->GetSheet(0);
  TPageSetup* P = Sheet->PageSetup();
  ASSERT_EQ(P->PrintArea()->RectsCount(), 1);
  TRangeRect R;
  P->PrintArea()->GetRect(0, R);
  EXPECT_EQ(R.RowTo, 9);
  EXPECT_EQ(R.ColumnTo, 3);
  EXPECT_EQ(P->PrintRowsOnEachPageFrom(), 0);
  EXPECT_EQ(P->PrintRowsOnEachPageTo(), 2);
  EXPECT_EQ(P->PrintColumnsOnEachPageFrom(), 0);
  EXPECT_EQ(P->PrintColumnsOnEachPageTo(), 1);
  // One range out of four names: the two built-in ones became print settings, and "Bad name" is
  // left out, as its space makes it no valid name.
  ASSERT_EQ(Sheet->Ranges()->RangesCount(), 1);
  TRange* Total = Sheet->Ranges()->GetRangeByName(u"Total");
  ASSERT_NE(Total, nullptr);
  Total->GetRect(0, R);
  EXPECT_EQ(R.RowFrom, 2);
  EXPECT_EQ(R.RowTo, 4);
  // The names were the link table's for the read only.
  EXPECT_EQ(F.Workbook()->LinkTable()->LocalDocument()->NamesCount(), 0);
}

TEST(XLSReaderSheetSettings, ValidationsPicturesAndNotes) {
  TBook B;
  // Whole numbers between 1 and 10 in B2:B3.
  B.Sheet(u"S").push_back({0x01BE, DWord(0x00000001) + String16(u"T") + String16(u"E") + String16(u"P") + String16(u"M") +
                                       Word(3) + Word(0) + std::string("\x1E\x01\x00", 3) + Word(3) + Word(0) +
                                       std::string("\x1E\x0A\x00", 3) + Word(1) + Word(1) + Word(2) + Word(1) + Word(1)});
  TXLSFile F;
  Open(F, B);
  TCellValidations* V = F.Workbook()->Sheets()->GetSheet(0)->CellValidations();
  ASSERT_NE(V, nullptr);
  ASSERT_EQ(V->Count(), 1);
  // The stored token bytes come back as formula text, so the limits are strings and not numbers.
  EXPECT_EQ(V->GetItem(0)->Expression1(), "1");
  EXPECT_EQ(V->GetItem(0)->Expression2(), "10");
  // The validation checks stand before this line and run with or without the corpus; what follows
  // needs its files.
  if (CorpusDir().empty()) GTEST_SKIP() << "the shared corpus (" UPD_SHARED_DIR "/corpus/xls) is absent";
  TTempFolder Dir;
  for (const char* N : {"poi-SimpleWithImages.xls", "poi-SimpleWithComments.xls"})
    std::filesystem::copy_file(CorpusDir() / N, Dir.Path() / N);
  F.OpenFile(U16(Dir.Path() / "poi-SimpleWithImages.xls"));
  EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(0)->Images()->Count(), 4);
  F.OpenFile(U16(Dir.Path() / "poi-SimpleWithComments.xls"));
  TCellComments* C = F.Workbook()->Sheets()->GetSheet(0)->CellComments();
  ASSERT_NE(C, nullptr);
  ASSERT_EQ(C->Count(), 3);
  EXPECT_EQ(C->GetItem(0)->Author(), u"Yegor Kozlov");
  // No drawings read: no pictures, no notes.
  F.SetReadDrawings(false);
  F.OpenFile(U16(Dir.Path() / "poi-SimpleWithImages.xls"));
  // The same file gave 4 pictures above. F is used again, so this also shows that the pictures and
  // notes of earlier files do not stay.
  EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(0)->Images()->Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Page headers and footers

TEST(XLSReaderPageSetup, HeaderFooterSections) {
  using S = std::optional<std::u16string>;
  // nullopt means that the text has no such section; an empty string means that its mark is there
  // with nothing after it, as in "&L&C". The marks may come in any order and must be capitals.
  // Other codes, such as &P, stay in the text of their section, and text without a mark goes to
  // none.
  const struct {
    const char16_t* Text;
    S Left, Centre, Right;
  } Cases[] = {
      {u"&LLeft&CCentre&RRight", u"Left", u"Centre", u"Right"},
      {u"&CPage &P", std::nullopt, u"Page &P", std::nullopt},
      {u"&RRight&LLeft", u"Left", std::nullopt, u"Right"},
      {u"&L&C", u"", u"", std::nullopt},
      {u"plain text &l&c", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(Utf16ToUtf8(C.Text));
    THeaderFooterSections H = SplitHeaderFooter(C.Text);
    EXPECT_EQ(H.Left, C.Left);
    EXPECT_EQ(H.Centre, C.Centre);
    EXPECT_EQ(H.Right, C.Right);
  }
}
