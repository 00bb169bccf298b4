// The .xlsx reader through TXLSFile, as the program opens workbooks: real zip packages written by
// libzip (XLSXKit.h), damaged and hostile ones, the sample form saved by LibreOffice, and the
// shared corpus.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "CFileTestKit.h"
#include "XLSXKit.h"
#include "drawings/XLSCellComment.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "reader/XLSFile.h"
#include "reader/ZipPackage.h"
#include "workbook/XLSSettings.h"

using namespace upd;
using namespace upd::test;

namespace {

// Opened from memory, as OpenStream does.
std::unique_ptr<TXLSFile> OpenBytes(const std::string& ABytes) {
  // The stream is local and ends with this function while the file lives on, so OpenStream has to
  // take in all it needs before it returns; the tests read cells long after S is gone.
  auto File = std::make_unique<TXLSFile>();
  TMemoryStream S(ABytes);
  File->OpenStream(S);
  return File;
}

// ASheet counts from 0, while ARef is written as in Excel, with rows from 1. The tests call
// through the result without checking it, even for E2, which FindCell reports as absent. To learn
// whether a cell is kept at all, ask FindCell instead.
TCell* CellAt(TXLSFile& AFile, int ASheet, std::string_view ARef) {
  return AFile.Workbook()->Sheets()->GetSheet(ASheet)->Cells()->GetCellByA1Ref(ARef);
}

// The message and code of the EXLSError opening the bytes raises ("" when none).
std::pair<std::string, int> FailureOf(const std::string& ABytes) {
  // The opened file is dropped at once, as the outcome of opening is all that counts here. An
  // exception other than EXLSError passes through and fails the calling test. The text is copied
  // into the pair before the exception object goes. The message comes first and the code second,
  // the reverse of the order used in the corpus test's table.
  try {
    OpenBytes(ABytes);
  } catch (const EXLSError& E) {
    return {E.what(), E.ErrorCode()};
  }
  return {"", EXLS_NOERROR};
}

// Cells choose a format by position in cellXfs, counted from 0: s="1" is the custom date, s="2"
// the fully formatted one (font 1, fill 2, border 1), s="3" built-in format 14 and s="4" format
// 49, the text format. Tests rely on these positions, on there being five of them and on position
// 7 not existing, so new formats go at the end and change the expected count. The dxf at the
// bottom has its own font and number format, which must not turn up among the cell formats.
const char* kStyles =
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00&quot;₽&quot;\"/></numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
    "<font><b/><i/><u val=\"double\"/><sz val=\"14\"/><color indexed=\"10\"/><name val=\"Arial\"/></font></fonts>"
    "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"13\"/><bgColor indexed=\"64\"/></patternFill></fill></fills>"
    "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border><left style=\"thin\"><color indexed=\"8\"/></left><right/><top/><bottom style=\"double\"/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\"><alignment horizontal=\"center\" vertical=\"top\" "
    "wrapText=\"1\" indent=\"2\"/><protection locked=\"0\"/></xf>"
    "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<dxfs count=\"1\"><dxf><font><b/></font><numFmt numFmtId=\"170\" formatCode=\"0.0\"/></dxf></dxfs>";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cell kinds and values

TEST(XLSXReader, CellsOfEveryKindGetTheValuesTheModelKeeps) {
  TPackage P;
  // Cells with t="s" name these by position from 0. String 1 joins its two runs but leaves out the
  // phonetic text under rPh; in string 2 the escape _x000D_ stands for a carriage return; string 3
  // is empty and still expected as an empty text, unlike B3 below, where a formula's empty result
  // is expected as no value.
  P.SharedStrings =
      "<si><t>Цена</t></si>"
      "<si><r><rPr><b/></rPr><t xml:space=\"preserve\">Жирный </t></r><r><t>и обычный</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>ふりがな</t></rPh></si>"
      "<si><t>строка_x000D_перевод</t></si>"
      "<si><t/></si>";
  P.Styles = kStyles;
  // In the row without a number, which follows row 3 and so becomes row 4, the first two cells
  // land in A4 and B4, the explicit E4 moves the position on, and the last cell takes F4. Its
  // values 7 to 10 are all different, so a cell put in the wrong place shows up in the table of
  // expected values.
  P.Sheet(u"Лист1",
          "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>3550.5</v></c><c r=\"C1\" t=\"n\"><v>-1E-3</v></c>"
          "<c r=\"D1\" t=\"s\"><v>1</v></c><c r=\"E1\" t=\"s\"><v>2</v></c><c r=\"F1\" t=\"s\"><v>3</v></c></row>"
          "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Встроенная</t></is></c>"
          "<c r=\"B2\" t=\"inlineStr\"><is><r><t>бо</t></r><r><t>гатая</t></r></is></c>"
          "<c r=\"C2\" t=\"b\"><v>1</v></c><c r=\"D2\" t=\"b\"><v>0</v></c>"
          "<c r=\"E2\" t=\"e\"><v>#N/A</v></c><c r=\"F2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
          "<row r=\"3\"><c r=\"A3\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c><c r=\"B3\" t=\"str\"><f>\"\"</f><v></v></c>"
          "<c r=\"C3\" s=\"1\"><v>43851</v></c><c r=\"D3\" t=\"d\"><v>2020-01-21T12:00:00Z</v></c>"
          "<c r=\"E3\" s=\"4\"><v>12</v></c><c r=\"F3\" s=\"3\"><v>1</v></c></row>"
          // Cells without references follow the one before; a row without one the row before.
          "<row><c><v>7</v></c><c><v>8</v></c><c r=\"E4\"><v>9</v></c><c><v>10</v></c></row>"
          "<row r=\"6\"><c r=\"A6\" s=\"2\"/><c r=\"B6\" s=\"0\"/><c r=\"C6\"><f>SUM(A4,B4)</f></c></row>");
  auto F = OpenBytes(P.Bytes());
  ASSERT_TRUE(F->DataFromFile());
  // A number becomes a date through its cell's format: C3 holds the plain number 43851 and s="1"
  // makes it 21 January 2020. D3 has no style; its type "d" and ISO text make it a date, with noon
  // as the half day added.
  struct TCase {
    const char* Ref;
    Variant Expected;
  } Cases[] = {
      {"A1", Variant(u"Цена")},
      {"B1", Variant(3550.5)},
      {"C1", Variant(-0.001)},
      {"D1", Variant(u"Жирный и обычный")},
      {"E1", Variant(u"строка\rперевод")},
      {"F1", Variant(std::u16string())},
      {"A2", Variant(u"Встроенная")},
      {"B2", Variant(u"богатая")},
      {"C2", Variant(true)},
      {"D2", Variant(false)},
      {"E2", Variant()},  // an error value gives no cell
      {"F2", Variant()},  // a formula with an error result: no value
      {"A3", Variant(u"ab")},
      {"B3", Variant()},  // a formula whose result is the empty text
      {"C3", Variant::FromDate(EncodeDate(2020, 1, 21))},
      {"D3", Variant::FromDate(EncodeDate(2020, 1, 21) + 0.5)},
      {"E3", Variant(12.0)},  // a number under the text format "@" stays a number, as in .xls files
      {"F3", Variant::FromDate(EncodeDate(1900, 1, 1))},  // built-in format 14, a date
      {"A4", Variant(7.0)},
      {"B4", Variant(8.0)},
      {"E4", Variant(9.0)},
      {"F4", Variant(10.0)},
      {"C6", Variant()},
  };
  // The trace puts the cell reference into the failure message, as the comparison itself would
  // show nothing but two values.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Ref);
    EXPECT_EQ(CellAt(*F, 0, C.Ref)->Value(), C.Expected);
  }
  // FindCell takes row and column, both from 0, and gives null for a cell that is not kept: (1, 4)
  // is E2, (1, 5) is F2, and (5, 0) to (5, 2) are A6 to C6.
  TCells* Cells = F->Workbook()->Sheets()->GetSheet(0)->Cells();
  EXPECT_EQ(Cells->FindCell(1, 4), nullptr) << "a plain error cell is not kept";
  // An ASSERT, since the next check calls through the pointer.
  ASSERT_NE(Cells->FindCell(1, 5), nullptr) << "a formula with an error keeps its cell";
  EXPECT_EQ(Cells->FindCell(1, 5)->Formula(), "1/0");
  // Formatted empty cells are kept, plain ones not.
  EXPECT_NE(Cells->FindCell(5, 0), nullptr);
  // B6 names format 0, the default, which adds nothing to a plain cell, whereas A6 with format 2
  // has something to keep.
  EXPECT_EQ(Cells->FindCell(5, 1), nullptr);
  // The file always separates arguments with a comma, but the model's formula text uses
  // XLSListSeparator(), so the expected text is built from it and holds under either setting.
  EXPECT_EQ(Cells->FindCell(5, 2)->Formula(), std::string("SUM(A4") + XLSListSeparator() + "B4)");
  // The date format's text shows the date.
  EXPECT_EQ(CellAt(*F, 0, "C3")->ValueAsString(), u"21.01.2020");
}

// The same four numbers are read under both date systems. Day 0 of the 1904 system is 1 January
// 1904, which puts its dates 1462 days after those of the 1900 system: 42389 is 20 January 2016 in
// one and 21 January 2020 in the other, the day the 1900 system numbers 43851.
TEST(XLSXReader, DatesFollowTheWorkbooksDateSystem) {
  for (bool A1904 : {false, true}) {
    SCOPED_TRACE(A1904);
    TPackage P;
    // Without the styles part s="1" would name no date format, and the cells would hold plain
    // numbers.
    P.Styles = kStyles;
    // The flag is an XML boolean, which may be written as a digit or as a word; the two passes use
    // one spelling each.
    P.WorkbookPr = A1904 ? "date1904=\"1\"" : "date1904=\"false\"";
    P.Sheet(u"S", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>42389</v></c>"
                  "<c r=\"C1\" s=\"1\"><v>60</v></c><c r=\"D1\" s=\"1\"><v>61.25</v></c></row>");
    auto F = OpenBytes(P.Bytes());
    if (A1904) {
      EXPECT_EQ(CellAt(*F, 0, "A1")->Value(), Variant::FromDate(EncodeDate(1904, 1, 1)));
      EXPECT_EQ(CellAt(*F, 0, "B1")->Value(), Variant::FromDate(EncodeDate(2020, 1, 21)));
    } else {
      EXPECT_EQ(CellAt(*F, 0, "B1")->Value(), Variant::FromDate(EncodeDate(2016, 1, 20)));
      // The 1900 system's 29 February 1900, which never was, and the day after it.
      EXPECT_EQ(CellAt(*F, 0, "C1")->Value(), Variant::FromDate(EncodeDate(1900, 3, 1)));
      // Days 60 and 61 both come out as 1 March 1900, since the real calendar has no day for
      // number 60. The fraction .25 is kept as six hours.
      EXPECT_EQ(CellAt(*F, 0, "D1")->Value(), Variant::FromDate(EncodeDate(1900, 3, 1) + 0.25));
    }
  }
}

// The formula's text stands once, in B1, and the cells sharing si="0" get it shifted by their
// distance from B1. Relative parts move, parts fixed by $ stay, a reference to another sheet moves
// like one to its own, and "A1" in quotes is text and must not change.
TEST(XLSXReader, SharedFormulasAreMovedToEachCell) {
  TPackage P;
  P.Sheet(u"S",
          "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:C2\" si=\"0\">A1*$A$1+ROUND(A$1,0)+'Лист 2'!A1+\"A1\"</f><v>3</v></c>"
          "<c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row>"
          "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>3</v></c><c r=\"D2\"><f>_xlfn.IFS(A1&gt;0,1)</f><v>1</v></c></row>");
  // The sheet named in the shared formula, added empty so that the reference has a target.
  P.Sheet(u"Лист 2", "");
  auto F = OpenBytes(P.Bytes());
  const char S = XLSListSeparator();
  const std::string Sep(1, S);
  // Formula() gives bytes in the code page XLSCodePage(), not UTF-8, so the expected text with its
  // Cyrillic sheet name is converted the same way. B1 is the cell that holds the text, and there
  // it stays unshifted.
  EXPECT_EQ(CellAt(*F, 0, "B1")->Formula(), UnicodeToAnsi(u"A1*$A$1+ROUND(A$1" + Utf8ToUtf16(Sep) + u"0)+'Лист 2'!A1+\"A1\"", XLSCodePage()));
  // One column to the right: A1 becomes B1 and A$1 becomes B$1, as its column is free, while $A$1
  // stays.
  EXPECT_EQ(CellAt(*F, 0, "C1")->Formula(), UnicodeToAnsi(u"B1*$A$1+ROUND(B$1" + Utf8ToUtf16(Sep) + u"0)+'Лист 2'!B1+\"A1\"", XLSCodePage()));
  // One row down: A1 becomes A2, but A$1 stays, as its row is fixed. Together with C1 this checks
  // both directions of the shift.
  EXPECT_EQ(CellAt(*F, 0, "B2")->Formula(), UnicodeToAnsi(u"A2*$A$1+ROUND(A$1" + Utf8ToUtf16(Sep) + u"0)+'Лист 2'!A2+\"A1\"", XLSCodePage()));
  // The prefix _xlfn., with which files mark functions newer than the format, is dropped, and the
  // XML escape &gt; is decoded to ">".
  EXPECT_EQ(CellAt(*F, 0, "D2")->Formula(), "IFS(A1>0" + Sep + "1)");
  // A cell that borrows the shared formula still keeps the result stored in its own v element.
  EXPECT_EQ(CellAt(*F, 0, "C1")->Value(), Variant(3.0));
}

// ---------------------------------------------------------------------------------------------
// Formats, sheets, rows, columns, ranges, links, notes

TEST(XLSXReader, CellFormatsComeFromTheStylesPart) {
  TPackage P;
  P.Styles = kStyles;
  // B1 asks for format 7, while the table ends at 4.
  P.Sheet(u"S", "<row r=\"1\"><c r=\"A1\" s=\"2\"><v>1234.5</v></c><c r=\"B1\" s=\"7\"><v>1</v></c></row>");
  auto F = OpenBytes(P.Bytes());
  // Format 2 has none of the apply... attributes that format 1 carries for its number format. Its
  // font, fill, border, alignment and protection must take effect all the same.
  TCell* A1 = CellAt(*F, 0, "A1");
  // The index equals the position in cellXfs, so the table keeps the file's order.
  EXPECT_EQ(A1->XFTableIndex(), 2);
  EXPECT_TRUE(A1->FontBold());
  EXPECT_TRUE(A1->FontItalic());
  EXPECT_EQ(A1->FontUnderlineStyle(), xlFontUnderlineDouble);
  EXPECT_EQ(A1->FontHeight(), 14);
  EXPECT_EQ(A1->FontName(), u"Arial");
  // The file's colour numbers are not the model's; FileColorIndexToXLColorIndex translates between
  // them, and the expected values go through it too.
  EXPECT_EQ(A1->FontColorIndex(), FileColorIndexToXLColorIndex(10));
  EXPECT_EQ(A1->FillPattern(), xlPatternSolid);
  // In a solid fill the file puts the visible colour in fgColor. The model gives it as the
  // pattern's BG colour, so 13 is expected here and not 64 from bgColor.
  EXPECT_EQ(A1->FillPatternBGColorIndex(), FileColorIndexToXLColorIndex(13));
  EXPECT_EQ(A1->BorderStyle(xlBorderLeft), bsThin);
  EXPECT_EQ(A1->BorderStyle(xlBorderBottom), bsDouble);
  EXPECT_EQ(A1->BorderStyle(xlBorderTop), bsNone);
  EXPECT_EQ(A1->HAlign(), xlHAlignCenter);
  EXPECT_EQ(A1->VAlign(), xlVAlignTop);
  EXPECT_TRUE(A1->Wrap());
  EXPECT_EQ(A1->Indent(), 2);
  EXPECT_FALSE(A1->Locked());
  // The cell holds an index into FormatStrings, not the text itself. The quotes around the rouble
  // sign come from &quot; in the attribute and must be decoded, as they mark literal text in the
  // format.
  EXPECT_EQ(F->Workbook()->FormatStrings()->GetFormat(A1->FormatStringIndex()).FormatString, u"#,##0.00\"₽\"");
  // A format position the table does not have leaves the cell on the default format.
  EXPECT_EQ(CellAt(*F, 0, "B1")->XFTableIndex(), 0);
  // Differential formats (dxfs) are no cell formats: five of them, as the part lists.
  EXPECT_EQ(F->Workbook()->XFTable()->Count(), 5);
}

// Positions in the XML count from 1 and those of the model from 0, so each index below is one less
// than in the markup: row 3 is FindRow(2), column B is FindColumn(1), and the note on A3 is
// FindComment(2, 0).
TEST(XLSXReader, SheetsRowsColumnsRangesLinksAndNotes) {
  TPackage P;
  P.Sheet(u"Видимый", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                      "<row r=\"3\" ht=\"30\" customHeight=\"1\"><c r=\"A3\"><v>2</v></c></row>"
                      "<row r=\"4\" hidden=\"1\"/><row r=\"5\" ht=\"12.8\" customHeight=\"false\"/>")
      .Before = "<sheetViews><sheetView tabSelected=\"1\" zoomScale=\"85\" workbookViewId=\"0\">"
                "<pane ySplit=\"2\" xSplit=\"1\" topLeftCell=\"B3\" state=\"frozen\"/></sheetView></sheetViews>"
                "<cols><col min=\"2\" max=\"3\" width=\"20.7109375\" customWidth=\"1\"/><col min=\"5\" max=\"16384\" hidden=\"1\"/></cols>";
  // These settings belong to the first sheet, so they must be made before the next P.Sheet call,
  // after which back() is another sheet. The first link goes by relationship id to a target
  // outside the workbook, the second names a place inside it and needs no relationship.
  P.Sheets.back().After =
      "<mergeCells count=\"1\"><mergeCell ref=\"B5:C6\"/></mergeCells>"
      "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rIdL\"/><hyperlink ref=\"A3\" location=\"'Скрытый'!A1\"/></hyperlinks>";
  // The sheet's XML refers to rIdL but nowhere to rIdC, so the notes have to be found by the
  // relationship's type. The target is relative to the sheet's own folder: "../comments1.xml" from
  // xl/worksheets is xl/comments1.xml, the name under which the part is added next.
  P.Sheets.back().Rels =
      "<Relationship Id=\"rIdL\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
      "Target=\"https://example.org/a?b=1\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rIdC\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
      "Target=\"../comments1.xml\"/>";
  P.Extra["xl/comments1.xml"] =
      std::string("<?xml version=\"1.0\"?><comments xmlns=\"") + kMainNs +
      "\"><authors><author>Иванов</author></authors><commentList><comment ref=\"A3\" authorId=\"0\"><text><r><t>Проверить</t></r>"
      "<r><t xml:space=\"preserve\"> сумму</t></r></text></comment></commentList></comments>";
  // The model has one visible flag, so "hidden" and "veryHidden" are both expected as not visible.
  P.Sheet(u"Скрытый", "").State = "hidden";
  P.Sheet(u"Очень скрытый", "").State = "veryHidden";
  auto F = OpenBytes(P.Bytes());
  TSheets* Sheets = F->Workbook()->Sheets();
  ASSERT_EQ(Sheets->Count(), 3);
  EXPECT_EQ(Sheets->GetSheet(0)->Name(), u"Видимый");
  EXPECT_TRUE(Sheets->GetSheet(0)->Visible());
  EXPECT_FALSE(Sheets->GetSheet(1)->Visible());
  EXPECT_FALSE(Sheets->GetSheet(2)->Visible());
  TSheet* S = Sheets->GetSheet(0);
  EXPECT_TRUE(S->Selected());
  EXPECT_EQ(S->WindowOptions().ZoomPercent, 85);
  // A freeze point is the number of rows and columns held in place: ySplit="2" gives Row 2 and
  // xSplit="1" gives Column 1.
  EXPECT_EQ(S->WindowOptions().FreezePoint.Row, 2);
  EXPECT_EQ(S->WindowOptions().FreezePoint.Column, 1);
  ASSERT_NE(S->Rows()->FindRow(2), nullptr);
  EXPECT_DOUBLE_EQ(S->Rows()->FindRow(2)->Height(), 30);
  EXPECT_TRUE(S->Rows()->FindRow(3)->Hidden());
  EXPECT_EQ(S->Rows()->FindRow(4), nullptr) << "an automatic height is no setting of the row";
  ASSERT_NE(S->Columns()->FindColumn(1), nullptr);
  // 20 characters of 7 pixels and the 5 pixels of margin.
  EXPECT_EQ(S->Columns()->FindColumn(1)->WidthPx(), 145);
  // The one col element with min="2" and max="3" sets both B and C. The width in the file already
  // includes the margin: 20.7109375 times 7 is 144.98, rounded to 145, so the margin must not be
  // added a second time.
  EXPECT_EQ(S->Columns()->FindColumn(2)->WidthPx(), 145);
  // The element runs to 16384, the last column of an .xlsx sheet; index 255 is column IV, the last
  // one here.
  EXPECT_TRUE(S->Columns()->FindColumn(255)->Hidden()) << "columns beyond the model are cut to its last";
  TRangeRect R;
  // The point asked for is C6, the far corner of B5:C6, so a search that matched the top left cell
  // alone would fail. The rectangle's bounds are inclusive.
  ASSERT_TRUE(S->FindMergedRectContainingCellCoord(5, 2, R));
  EXPECT_EQ(R.RowFrom, 4);
  EXPECT_EQ(R.RowTo, 5);
  EXPECT_EQ(R.ColumnFrom, 1);
  EXPECT_EQ(R.ColumnTo, 2);
  EXPECT_EQ(CellAt(*F, 0, "A1")->Hyperlink(), u"https://example.org/a?b=1");
  EXPECT_EQ(CellAt(*F, 0, "A1")->HyperlinkType(), hltURL);
  EXPECT_EQ(CellAt(*F, 0, "A1")->Value(), Variant(1.0)) << "a link keeps the cell's value";
  EXPECT_EQ(CellAt(*F, 0, "A3")->Hyperlink(), u"'Скрытый'!A1");
  EXPECT_EQ(CellAt(*F, 0, "A3")->HyperlinkType(), hltCurrentWorkbook);
  ASSERT_NE(S->CellComments(), nullptr);
  TCellComment* Note = S->CellComments()->FindComment(2, 0);
  ASSERT_NE(Note, nullptr);
  // The two runs are joined, and the space that opens the second survives because of
  // xml:space="preserve".
  EXPECT_EQ(Note->Text(), u"Проверить сумму");
  EXPECT_EQ(Note->Author(), u"Иванов");
}

// A worksheet's relationship target is resolved from the workbook part's folder or, with a
// leading "/", from the package root; one that climbs above the root names no part of the package,
// whatever stands at the name it would reach by stopping there: its sheet stays, empty.
TEST(XLSXReader, ARelationshipTargetAboveThePackageRootLeavesItsSheetEmpty) {
  // From xl, "../top.xml" reaches the root and finds a part, but "../../top.xml" needs one step
  // more than there is. A resolver that merely stopped at the root would read 2 there, and the
  // case expects nothing. The last case climbs too far in the middle of the path, after first
  // going down into worksheets.
  struct TCase {
    const char* Target;
    double A1;  // 0: the sheet is empty
  } const Cases[] = {
      {"worksheets/sheet1.xml", 1},
      {"/xl/worksheets/sheet1.xml", 1},
      {"./worksheets/../worksheets/sheet1.xml", 1},
      {"../xl/worksheets/sheet1.xml", 1},
      {"../top.xml", 2},
      {"../../xl/worksheets/sheet1.xml", 0},
      {"../../top.xml", 0},
      {"/../xl/worksheets/sheet1.xml", 0},
      {"worksheets/../../../top.xml", 0},
  };
  // Builds a whole worksheet part with one value in A1, for a part placed outside the folder where
  // the package keeps its sheets.
  auto Worksheet = [](const char* AValue) {
    return std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMainNs + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>" +
           AValue + "</v></c></row></sheetData></worksheet>";
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Target);
    TPackage P;
    // The ordinary sheet holds 1 and top.xml holds 2, so the value found in A1 tells which part
    // was read.
    P.Sheet(u"Накладная", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    P.Extra["top.xml"] = Worksheet("2");  // at the root, where climbing would stop
    // An Extra entry under the name of a part the package writes itself takes that part's place;
    // here it swaps in the target under test.
    P.Extra["xl/_rels/workbook.xml.rels"] =
        std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rIdS1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                    "Target=\"") +
        C.Target + "\"/></Relationships>";
    auto F = OpenBytes(P.Bytes());
    // The sheet stays in the list and opening does not fail. A target inside the package whose
    // part is absent is another matter: it ends in EXLS_XLSXDAMAGED, as the damaged packages below
    // show.
    ASSERT_EQ(F->Workbook()->Sheets()->Count(), 1);
    EXPECT_EQ(F->Workbook()->Sheets()->GetSheet(0)->Name(), u"Накладная");
    // As 0 marks an empty sheet, a case cannot expect the number 0 in A1.
    EXPECT_EQ(CellAt(*F, 0, "A1")->Value(), C.A1 ? Variant(C.A1) : Variant());
  }
}

TEST(XLSXReader, StrictPackagesAndMacroWorkbooksAreRead) {
  TPackage P;
  P.Sheet(u"S", "<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>");
  std::vector<std::pair<std::string, std::string>> Parts = P.Parts();
  for (auto& [Name, Data] : Parts) {
    // The search starts again from the beginning after each replacement, so it ends only because
    // the new text does not contain the old one; a pair where it did would loop forever.
    auto Replace = [&](const std::string& A, const std::string& B) {
      for (size_t At; (At = Data.find(A)) != std::string::npos;) Data.replace(At, A.size(), B);
    };
    // Strict packages differ from the usual ones in their namespaces and relationship types. Both
    // are replaced throughout the parts, so the reader has to know the two sets of names.
    Replace("http://schemas.openxmlformats.org/spreadsheetml/2006/main", "http://purl.oclc.org/ooxml/spreadsheetml/main");
    Replace("http://schemas.openxmlformats.org/officeDocument/2006/relationships", "http://purl.oclc.org/ooxml/officeDocument/relationships");
  }
  auto F = OpenBytes(MakeZip(Parts));
  EXPECT_EQ(CellAt(*F, 0, "A1")->Value(), Variant(5.0));
  // Uncompressed entries read the same.
  EXPECT_EQ(CellAt(*OpenBytes(P.Bytes(true)), 0, "A1")->Value(), Variant(5.0));
}

// ---------------------------------------------------------------------------------------------
// Sheets beyond the model

TEST(XLSXReader, ASheetBeyondTheModelIsReadToItsBoundsAndListedAsCut) {
  TPackage P;
  P.Sheet(u"Шапка", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                    "<row r=\"70000\"><c r=\"A70000\" s=\"0\"/></row>");  // formatting beyond: no data
  // IV1 and A65536 lie just inside the bounds, IW1 and A65537 just outside, one pair for columns
  // and one for rows. Either outer cell would make the sheet a cut one; IW1 comes first in the
  // file and is the one reported.
  P.Sheet(u"Товары", "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"IV1\"><v>2</v></c><c r=\"IW1\"><v>3</v></c></row>"
                     "<row r=\"65536\"><c r=\"A65536\"><v>4</v></c></row><row r=\"65537\"><c r=\"A65537\"><v>5</v></c></row>");
  TTempFolder Dir;
  // Written to disk rather than opened from memory, because the expected message quotes the path.
  const auto Path = Dir.Write("большая.xlsx", P.Bytes());
  TXLSFile F;
  F.OpenFile(U16(Path));
  EXPECT_TRUE(F.DataFromFile());
  // Opening succeeds although data was left out; the loss is recorded in SheetCuts, and
  // CheckSheetComplete raises it as an error for the sheet asked about. The first sheet is not
  // listed, as its far cell has formatting but no value.
  ASSERT_EQ(F.SheetCuts().size(), 1u);
  EXPECT_EQ(F.SheetCuts()[0].SheetIndex, 1);
  EXPECT_EQ(F.SheetCuts()[0].SheetName, u"Товары");
  // Row 0 and column 256, both counted from 0, are IW1, the cell the message names.
  EXPECT_EQ(F.SheetCuts()[0].Row, 0u);
  EXPECT_EQ(F.SheetCuts()[0].Column, 256u);
  EXPECT_NO_THROW(F.CheckSheetComplete(0));
  try {
    F.CheckSheetComplete(1);
    ADD_FAILURE() << "no error for the cut sheet";
  } catch (const EXLSError& E) {
    EXPECT_EQ(E.ErrorCode(), EXLS_XLSXSHEETCUT);
    // The message counts sheets from 1, so index 1 is called sheet 2.
    EXPECT_EQ(std::string(E.what()), "Лист 2 («Товары») файла «" + Path.string() +
                                         "» больше, чем читает программа (65 536 строк, 256 столбцов): ячейка IW1 и все за "
                                         "этими пределами не прочитаны. Перенесите данные ближе к началу листа.");
  }
  // What lies within the bounds is there.
  EXPECT_EQ(CellAt(F, 1, "IV1")->Value(), Variant(2.0));
  EXPECT_EQ(CellAt(F, 1, "A65536")->Value(), Variant(4.0));
  // An .xls open afterwards has no cut sheets.
  F.OpenFile(U16(std::filesystem::path(UPD_SOURCE_DIR) / "samples/delivery-note.xls"));
  // The same object held the cut workbook before, so its list has to be emptied by the new open.
  EXPECT_TRUE(F.SheetCuts().empty());
}

// ---------------------------------------------------------------------------------------------
// Damaged and hostile packages

TEST(XLSXReader, DamagedAndHostilePackagesEndInTheirDocumentedErrors) {
  TPackage Good;
  Good.Sheet(u"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  const std::string GoodBytes = Good.Bytes();

  // Each broken package is a copy of the good one with a single thing changed, so the error can
  // come from nothing else. An empty Extra entry leaves the part out, while the workbook goes on
  // referring to it.
  TPackage MissingSheet = Good;
  MissingSheet.Extra["xl/worksheets/sheet1.xml"] = "";
  // The relationships name a shared strings part, but Good has no strings and so no such part.
  TPackage MissingStrings = Good;
  MissingStrings.Extra["xl/_rels/workbook.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdS1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rIdX\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
      "</Relationships>";
  // The expected message is about the document type declaration itself, so the package must be
  // refused for having one, whatever the entity points to.
  TPackage Entity = Good;
  Entity.Extra["xl/worksheets/sheet1.xml"] =
      std::string("<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><worksheet xmlns=\"") + kMainNs +
      "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&x;</t></is></c></row></sheetData></worksheet>";
  // Fully expanded, &b; is 8 times 10, or 80 characters. No size limit could catch that, so it is
  // again the declaration that must be refused.
  TPackage Laughs = Good;
  Laughs.SharedStrings = "<si><t>x</t></si>";
  Laughs.Extra["xl/sharedStrings.xml"] =
      std::string("<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><sst xmlns=\"") +
      kMainNs + "\"><si><t>&b;</t></si></sst>";
  TPackage BadXml = Good;
  BadXml.Extra["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row></sheetData>";
  TPackage BadRef = Good;
  BadRef.Sheets[0].Data = "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>";
  TPackage LongText = Good;
  // The text is longer than the 65,535 characters a cell may hold. The cell calls itself C2
  // although it stands in row 1, and the message goes by the cell's own reference.
  LongText.Sheets[0].Data = "<row r=\"1\"><c r=\"C2\" t=\"inlineStr\"><is><t>" + std::string(70000, 'a') + "</t></is></c></row>";
  TPackage BadString = Good;
  // The package has no shared strings at all, so index 5 points past the end of an empty table.
  BadString.Sheets[0].Data = "<row r=\"1\"><c r=\"B7\" t=\"s\"><v>5</v></c></row>";
  TPackage NotABook;  // a word processor's package
  NotABook.Extra["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
      "</Relationships>";
  NotABook.Extra["word/document.xml"] = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>";
  NotABook.Extra["xl/workbook.xml"] = "";
  NotABook.Extra["xl/_rels/workbook.xml.rels"] = "";
  // A sheet of 64 MiB, mostly blanks between elements the reader passes over, which deflate
  // packs about 1000 to 1.
  TPackage Bomb = Good;
  std::string Filler;
  // A piece is 4 characters of markup and 1020 blanks, 1 KiB in all, so 65,536 of them make the 64
  // MiB.
  for (const std::string Piece = "<x/>" + std::string(1020, ' '); Filler.size() < (64u << 20);) Filler += Piece;
  Bomb.Extra["xl/worksheets/sheet1.xml"] = std::string("<worksheet xmlns=\"") + kMainNs + "\"><sheetData/>" + Filler + "</worksheet>";

  // A zip's directory and its end record stand at the end of the file, so the first half has
  // neither.
  const std::string Truncated = GoodBytes.substr(0, GoodBytes.size() / 2);
  std::string BadChecksum = GoodBytes;
  {
    // The sheet stored, one character of its content changed: the checksum no longer fits.
    const std::string Stored = Good.Bytes(true);
    BadChecksum = Stored;
    // The text can be found because the entry is stored; deflated, it would not appear in the
    // bytes. At + 3 steps over "<v>" to the digit, and replacing one character by another leaves
    // sizes and offsets as they were, so the checksum alone disagrees.
    const size_t At = BadChecksum.find("<v>1</v>");
    BadChecksum[At + 3] = '2';
  }
  // Detail is a part of the message and not all of it. The empty zip is the smallest valid
  // archive: an end record of 4 signature bytes and 18 zero bytes. It is a sound zip, which is why
  // it gets the code for no workbook rather than the one for damage.
  const struct {
    const char* What;
    std::string Bytes;
    int Code;
    const char* Detail;
  } Cases[] = {
      {"truncated zip", Truncated, EXLS_XLSXDAMAGED, "это не zip-архив или он обрезан"},
      {"sheet part missing", MissingSheet.Bytes(), EXLS_XLSXDAMAGED, "нет части xl/worksheets/sheet1.xml"},
      {"shared strings missing", MissingStrings.Bytes(), EXLS_XLSXDAMAGED, "нет части xl/sharedStrings.xml"},
      {"external entity", Entity.Bytes(), EXLS_XLSXDAMAGED, "часть xl/worksheets/sheet1.xml: объявление типа документа"},
      {"entity expansion", Laughs.Bytes(), EXLS_XLSXDAMAGED, "часть xl/sharedStrings.xml: объявление типа документа"},
      {"malformed XML", BadXml.Bytes(), EXLS_XLSXDAMAGED, "часть xl/worksheets/sheet1.xml: ошибка XML в строке 1"},
      {"bad cell reference", BadRef.Bytes(), EXLS_XLSXDAMAGED, "неверная ссылка на ячейку «1A»"},
      {"shared string missing", BadString.Bytes(), EXLS_XLSXDAMAGED, "ячейка B7 ссылается на общую строку 5, которой нет"},
      {"text too long", LongText.Bytes(), EXLS_XLSXDAMAGED, "в ячейке C2 текст длиннее 65 535 знаков"},
      {"zip bomb", Bomb.Bytes(), EXLS_XLSXDAMAGED, "распаковывается в объём, несоразмерный её сжатому размеру"},
      {"checksum", BadChecksum, EXLS_XLSXDAMAGED, "часть xl/worksheets/sheet1.xml не сходится со своей контрольной суммой"},
      {"no workbook part", NotABook.Bytes(), EXLS_XLSXNOWORKBOOK, "zip-архив без книги Excel"},
      {"empty zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'), EXLS_XLSXNOWORKBOOK, "zip-архив без книги Excel"},
      {"zip of other files", MakeZip({{"readme.txt", "hello"}}), EXLS_XLSXNOWORKBOOK, "zip-архив без книги Excel"},
  };
  // The unchanged package must open first, or the failures below would prove nothing about the
  // changes made. An ASSERT, so the cases are not even tried if it does not.
  ASSERT_EQ(FailureOf(GoodBytes).second, EXLS_NOERROR);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const auto [Message, Code] = FailureOf(C.Bytes);
    EXPECT_EQ(Code, C.Code);
    EXPECT_NE(Message.find(C.Detail), std::string::npos) << Message;
    // rfind with position 0 tests whether the message starts with the text. A workbook opened from
    // memory has no name, so "(поток)" appears where a path would.
    EXPECT_EQ(Message.rfind("Файл «(поток)»", 0), 0u) << Message;
  }
}

TEST(XLSXReader, ErrorsOfAFileNameItAndLeaveNoDataBehind) {
  TTempFolder Dir;
  TPackage P;
  P.Sheet(u"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  const std::string Bytes = P.Bytes();
  const auto Good = Dir.Write("good.xlsx", Bytes);
  // An end record takes at least 22 bytes, so losing the last 30 removes its signature, and the
  // archive can no longer be recognised. The Cyrillic name checks that the path reaches the
  // message unharmed.
  const auto Cut = Dir.Write("накладная.xlsx", Bytes.substr(0, Bytes.size() - 30));
  TXLSFile F;
  F.OpenFile(U16(Good));
  ASSERT_TRUE(F.DataFromFile());
  try {
    // Opened in the object that already holds good.xlsx, so that the check after the catch can
    // show the earlier workbook was dropped and not left looking like the contents of the failed
    // file.
    F.OpenFile(U16(Cut));
    ADD_FAILURE() << "no error";
  } catch (const EXLSError& E) {
    EXPECT_EQ(std::string(E.what()), "Файл «" + Cut.string() +
                                         "» повреждён и не читается как книга Excel (.xlsx): это не zip-архив или он обрезан.");
  }
  EXPECT_FALSE(F.DataFromFile());
  // A file that does not exist is an error of file access and comes as ECFileError, not as the
  // EXLSError of a file that was read and found bad.
  EXPECT_THROW(F.OpenFile(U16(Dir.Path() / "нет.xlsx")), ECFileError);
}

TEST(XLSXReader, ThePackageLimitsFollowTheBytesPresent) {
  // Every part of a package, and all of them together, unpack to no more than the limits allow:
  // here 100 times their packed size (and 4 KiB for any part).
  const TZipLimits Old = SetZipLimits({1u << 20, 100, 4096});
  TPackage P;
  P.Sheet(u"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  EXPECT_EQ(FailureOf(P.Bytes()).second, EXLS_NOERROR);
  // One repeated character packs to almost nothing. At 100 to 1, 40,000 characters would need some
  // 400 packed bytes, and the part has fewer; it is also well over the 4096 bytes allowed
  // regardless of ratio.
  P.Sheets[0].After = "<!--" + std::string(40000, 'x') + "-->";
  EXPECT_NE(FailureOf(P.Bytes()).first.find("несоразмерный"), std::string::npos);
  // Stored, the same part is no bomb; its size is within the part limit.
  EXPECT_EQ(FailureOf(P.Bytes(true)).second, EXLS_NOERROR);
  // The part limit now falls to 30,000 bytes, below the size of the part, so even the stored form
  // with its ratio of 1 is refused, and with the same message.
  SetZipLimits({30000, 100, 4096});
  EXPECT_NE(FailureOf(P.Bytes(true)).first.find("несоразмерный"), std::string::npos);
  // The limits outlive the test, so later tests in the same process would open their packages
  // under them. The checks above are all EXPECTs; an ASSERT that failed would return before this
  // point and leave the small limits in place.
  SetZipLimits(Old);
}

// ---------------------------------------------------------------------------------------------
// Chosen by content

TEST(XLSXReader, FilesAreClassifiedByTheirFirstBytes) {
  // Heads with control bytes are given with their length, since a zero byte would otherwise end
  // the string early. "PK" alone is too short to be told from text and counts as neither kind.
  const struct {
    std::string Head;
    TSpreadsheetKind Kind;
  } Cases[] = {
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest", skCompound},
      {std::string("PK\x03\x04\x14\x00", 6), skZip},
      {std::string("PK\x05\x06", 4), skZip},
      {"PK", skOther},
      {"id;name\n1;2\n", skOther},
      {"", skOther},
  };
  TTempFolder Dir;
  int N = 0;
  for (const auto& C : Cases) {
    EXPECT_EQ(ClassifySpreadsheetBytes(C.Head), C.Kind) << N;
    // Whatever the bytes, the file is named .xls, so the name can give no hint.
    EXPECT_EQ(TXLSFile::GetFileKind(U16(Dir.Write("f" + std::to_string(N++) + ".xls", C.Head))), C.Kind) << N;
  }
  // A file that cannot be found is classified as other instead of raising an error; the error
  // comes from opening it.
  EXPECT_EQ(TXLSFile::GetFileKind(U16(Dir.Path() / "absent.xlsx")), skOther);
  // By content, not by name: an .xlsx package named .xls opens, and so does an .xls named .xlsx.
  TPackage P;
  P.Sheet(u"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  TXLSFile F;
  F.OpenFile(U16(Dir.Write("package.xls", P.Bytes())));
  EXPECT_EQ(CellAt(F, 0, "A1")->Value(), Variant(1.0));
  F.OpenFile(U16(Dir.Write("book.xlsx", ReadBytes(std::filesystem::path(UPD_SOURCE_DIR) / "samples/delivery-note.xls"))));
  EXPECT_EQ(F.Workbook()->Sheets()->Count(), 2);
}

// ---------------------------------------------------------------------------------------------
// Real files

TEST(XLSXReader, TheSampleSavedByLibreOfficeReadsAsItsXls) {
  const std::filesystem::path Samples = std::filesystem::path(UPD_SOURCE_DIR) / "samples";
  TXLSFile Xls, Xlsx;
  Xls.OpenFile(U16(Samples / "delivery-note.xls"));
  Xlsx.OpenFile(U16(Samples / "delivery-note.xlsx"));
  // An ASSERT, because the loop below uses one index for both workbooks.
  ASSERT_EQ(Xlsx.Workbook()->Sheets()->Count(), Xls.Workbook()->Sheets()->Count());
  int Compared = 0;
  for (int S = 0; S < Xls.Workbook()->Sheets()->Count(); ++S) {
    TSheet* A = Xls.Workbook()->Sheets()->GetSheet(S);
    TSheet* B = Xlsx.Workbook()->Sheets()->GetSheet(S);
    EXPECT_EQ(B->Name(), A->Name());
    TRangeRect Used;
    ASSERT_TRUE(A->GetUsedRect(Used));
    TRangeRect UsedX;
    ASSERT_TRUE(B->GetUsedRect(UsedX));
    // The larger of the two used areas is walked, so a cell that one file has beyond the other's
    // edge is compared too and does not go unnoticed.
    const int LastRow = std::max(Used.RowTo, UsedX.RowTo), LastColumn = std::max(Used.ColumnTo, UsedX.ColumnTo);
    for (int R = 0; R <= LastRow; ++R)
      for (int C = 0; C <= LastColumn; ++C) {
        // FindCell and not CellAt: a cell may be absent in one file and present but empty in the
        // other, and both count as no value and no text.
        const TCell* CA = A->Cells()->FindCell(static_cast<uint16_t>(R), static_cast<uint16_t>(C));
        const TCell* CB = B->Cells()->FindCell(static_cast<uint16_t>(R), static_cast<uint16_t>(C));
        const Variant VA = CA ? CA->Value() : Variant();
        const Variant VB = CB ? CB->Value() : Variant();
        EXPECT_EQ(VB, VA) << "sheet " << S + 1 << " row " << R + 1 << " column " << C + 1;
        EXPECT_EQ(CB ? CB->ValueAsString() : u"", CA ? CA->ValueAsString() : u"") << "sheet " << S + 1 << " row " << R + 1;
        // Counts the cells that hold a value in the .xls. Without the check after the loops, two
        // workbooks read as empty would agree everywhere and pass.
        Compared += !VA.IsEmpty();
      }
  }
  EXPECT_GT(Compared, 150);
}

// Runs over a folder of real packages and holds each to a known outcome. A package listed in the
// table must fail with that code and message, and one not listed must open. Any exception other
// than EXLSError ends the test as a failure.
TEST(XLSXReader, EveryCorpusPackageOpensOrFailsWithADocumentedError) {
  const std::filesystem::path Corpus = std::filesystem::path(UPD_SHARED_DIR) / "corpus/xlsx";
  if (!std::filesystem::is_directory(Corpus)) GTEST_SKIP() << "the shared corpus (" << Corpus << ") is absent";
  // The packages that do not open, and why; every other one opens.
  const std::map<std::string, std::pair<int, std::string>> kFailures = {
      // Entry names with backslashes and no root relationships: no part is named xl/workbook.xml.
      {"poi-49609.xlsx", {EXLS_XLSXNOWORKBOOK, "zip-архив без книги Excel"}},
      // Entity expansion ("billion laughs") in a document type declaration.
      {"poi-54764.xlsx", {EXLS_XLSXDAMAGED, "часть xl/sharedStrings.xml: ошибка XML"}},
      {"poi-54764-2.xlsx", {EXLS_XLSXDAMAGED, "часть xl/sharedStrings.xml: ошибка XML"}},
      {"poi-poc-xmlbomb-empty.xlsx", {EXLS_XLSXDAMAGED, "объявление типа документа (DOCTYPE)"}},
      // A package of the Excel 2007 beta: shared strings in another namespace.
      {"poi-sample-beta.xlsx", {EXLS_XLSXDAMAGED, "ссылается на общую строку 0, которой нет"}},
      // Damaged zips found by fuzzing; the first is a word processor's package whose directory
      // offsets are 219 bytes off.
      {"poi-clusterfuzz-testcase-minimized-POIFuzzer-5040805309710336.xlsx", {EXLS_XLSXDAMAGED, "это не zip-архив или он обрезан"}},
      {"poi-clusterfuzz-testcase-minimized-POIXSSFFuzzer-4828727001088000.xlsx", {EXLS_XLSXDAMAGED, "это не zip-архив или он обрезан"}},
      {"poi-clusterfuzz-testcase-minimized-POIXSSFFuzzer-5089447305609216.xlsx", {EXLS_XLSXDAMAGED, "это не zip-архив или он обрезан"}},
      {"poi-clusterfuzz-testcase-minimized-POIXSSFFuzzer-6123461607817216.xlsx", {EXLS_XLSXDAMAGED, "это не zip-архив или он обрезан"}},
      {"poi-clusterfuzz-testcase-minimized-POIXSSFFuzzer-6448258963341312.xlsx", {EXLS_XLSXDAMAGED, "оглавление zip-архива повреждено"}},
      {"poi-clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5542865479270400.xlsx", {EXLS_XLSXDAMAGED, "это не zip-архив или он обрезан"}},
      {"poi-clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5636439151607808.xlsx", {EXLS_XLSXDAMAGED, "это не zip-архив или он обрезан"}},
      {"poi-crash-274d6342e4842d61be0fb48eaadad6208ae767ae.xlsx", {EXLS_XLSXDAMAGED, "оглавление zip-архива повреждено"}},
  };
  int Files = 0, Opened = 0, Cut = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Corpus)) {
    const std::string Name = Entry.path().filename().string();
    SCOPED_TRACE(Name);
    ++Files;
    // A new object for each package, so nothing carries over from the one before.
    TXLSFile F;
    std::pair<int, std::string> Outcome{EXLS_NOERROR, ""};
    try {
      // The bytes from memory: other tests read the same corpus files at the same time, and
      // opening a file holds it exclusively.
      TMemoryStream S(ReadBytes(Entry.path()));
      F.OpenStream(S);
      // Counted before the cells are walked: an error while producing their text would still
      // appear in Outcome, but the package would count as opened.
      ++Opened;
      Cut += !F.SheetCuts().empty();
      for (int I = 0; I < F.Workbook()->Sheets()->Count(); ++I) {
        TCells* Cells = F.Workbook()->Sheets()->GetSheet(I)->Cells();
        // The texts are thrown away; asking for them runs every cell's value through its number
        // format, which must not fail on the odd formats of real files.
        for (int C = 0; C < Cells->Count(); ++C) (void)Cells->GetItem(C)->ValueAsString();
      }
    } catch (const EXLSError& E) {
      Outcome = {E.ErrorCode(), E.what()};
    }
    auto Expected = kFailures.find(Name);
    // For a package that should open, the message is printed on failure, so the reason is seen
    // without opening the file by hand.
    if (Expected == kFailures.end()) {
      EXPECT_EQ(Outcome.first, EXLS_NOERROR) << Outcome.second;
    } else {
      EXPECT_EQ(Outcome.first, Expected->second.first) << Outcome.second;
      EXPECT_NE(Outcome.second.find(Expected->second.second), std::string::npos) << Outcome.second;
    }
  }
  // The exact number of packages, so that a corpus only partly there does not pass. Adding or
  // removing one means changing this number, and the table as well if the package does not open.
  EXPECT_EQ(Files, 227);
  // With 13 packages in the table, 214 of the 227 must open. This also notices a table entry whose
  // package is no longer in the folder, which the loop would never come to.
  EXPECT_EQ(Opened, Files - static_cast<int>(kFailures.size()));
  EXPECT_EQ(Cut, 3) << "poi-50096.xlsx, poi-53101.xlsx and poi-53105.xlsx hold numbers beyond column IV";
}
