/*
 * Checks how cells, rows and columns take formats in a workbook model: which settings make an item
 * stored, how formats pass between rows, columns and cells, and how equal format records are
 * shared. An item holds a position in the workbook's XF table, and an XF record names a font by
 * its position in the font table, so a setter moves the item to another record instead of editing
 * the one it shares. Order matters: a cell fetched after its row or column was formatted inherits
 * that format, while a format set later reaches stored cells alone. The later tests run one table
 * of setters against rows, columns and ranges, so each setter is held to the same rules.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SysUtils.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;

namespace {

// Turns 0xRRGGBB into a TColor, which has red in the low byte. Rgb(0xFF0000) moves 0xFF down to
// bits 0-7 and gives 0x0000FF; green stays where it is.
constexpr TColor Rgb(uint32_t ARgb) { return ((ARgb >> 16) & 0xFF) | (ARgb & 0xFF00) | ((ARgb & 0xFF) << 16); }

// googletest builds a new fixture for each test, so no format or stored item carries over. The
// members are initialised in the order they are declared: W has to come before Sheet and Sheet
// before Cells, as each is fetched from the one above it.
class FormatProperties : public ::testing::Test {
 protected:
  TWorkbook W{1};
  TSheet* Sheet = W.Sheets()->GetSheet(0);
  TCells* Cells = Sheet->Cells();
};

}  // namespace

// Applies one setter to a fresh cell and a fresh row and checks whether that alone makes the item
// stored. Writing the value the item already has stores nothing: background 58, foreground 57,
// Arial and height 10 are such values. An index next to the default, such as foreground 58, does
// store.
TEST_F(FormatProperties, StoringRulesOfEachSetter) {
  struct Case {
    const char* Name;
    std::function<void(TCustomXLSItem&)> Set;
    // Expected result of Stored(); the collection's Count() must agree with it, 1 when true and 0
    // when false.
    bool Stores;
  } Cases[] = {
      {"fill background 5", [](TCustomXLSItem& I) { I.SetFillPatternBGColorIndex(5); }, true},
      {"fill background 58 (unchanged)", [](TCustomXLSItem& I) { I.SetFillPatternBGColorIndex(58); }, false},
      {"fill foreground 57 (unchanged)", [](TCustomXLSItem& I) { I.SetFillPatternFGColorIndex(57); }, false},
      {"fill foreground 58", [](TCustomXLSItem& I) { I.SetFillPatternFGColorIndex(58); }, true},
      {"fill foreground RGB red", [](TCustomXLSItem& I) { I.SetFillPatternFGColorRGB(Rgb(0xFF0000)); }, true},
      {"pattern solid", [](TCustomXLSItem& I) { I.SetFillPattern(xlPatternSolid); }, true},
      {"pattern none", [](TCustomXLSItem& I) { I.SetFillPattern(xlPatternNone); }, false},
      {"centre", [](TCustomXLSItem& I) { I.SetHAlign(xlHAlignCenter); }, true},
      {"general", [](TCustomXLSItem& I) { I.SetHAlign(xlHAlignGeneral); }, false},
      {"top changes the default bottom but is 0", [](TCustomXLSItem& I) { I.SetVAlign(xlVAlignTop); }, false},
      {"vertical centre", [](TCustomXLSItem& I) { I.SetVAlign(xlVAlignCenter); }, true},
      {"merged", [](TCustomXLSItem& I) { I.SetMerged(true); }, true},
      {"wrap", [](TCustomXLSItem& I) { I.SetWrap(true); }, true},
      {"no wrap", [](TCustomXLSItem& I) { I.SetWrap(false); }, false},
      {"rotation", [](TCustomXLSItem& I) { I.SetRotation(90); }, true},
      {"indent", [](TCustomXLSItem& I) { I.SetIndent(2); }, true},
      {"indent 0", [](TCustomXLSItem& I) { I.SetIndent(0); }, false},
      {"unlocked", [](TCustomXLSItem& I) { I.SetLocked(false); }, true},
      {"locked", [](TCustomXLSItem& I) { I.SetLocked(true); }, false},
      {"border colour", [](TCustomXLSItem& I) { I.SetBorderColorIndex(xlBorderTop, 58 - 1); }, true},
      {"border colour unchanged", [](TCustomXLSItem& I) { I.SetBorderColorIndex(xlBorderAll, 58); }, false},
      {"border style", [](TCustomXLSItem& I) { I.SetBorderStyle(xlBorderLeft, bsThin); }, true},
      {"border colour RGB", [](TCustomXLSItem& I) { I.SetBorderColorRGB(xlBorderBottom, Rgb(0x0000FF)); }, true},
      {"number format", [](TCustomXLSItem& I) { I.SetFormatStringIndex(2); }, true},
      {"number format unchanged", [](TCustomXLSItem& I) { I.SetFormatStringIndex(0); }, false},
      {"bold", [](TCustomXLSItem& I) { I.SetFontBold(true); }, true},
      {"not bold", [](TCustomXLSItem& I) { I.SetFontBold(false); }, false},
      {"italic", [](TCustomXLSItem& I) { I.SetFontItalic(true); }, true},
      {"underline", [](TCustomXLSItem& I) { I.SetFontUnderline(true); }, true},
      {"strike-out", [](TCustomXLSItem& I) { I.SetFontStrikeOut(true); }, true},
      {"underline style", [](TCustomXLSItem& I) { I.SetFontUnderlineStyle(xlFontUnderlineDouble); }, true},
      {"superscript", [](TCustomXLSItem& I) { I.SetFontSSStyle(xlFontSSSuper); }, true},
      {"font name", [](TCustomXLSItem& I) { I.SetFontName(u"Times New Roman"); }, true},
      {"font name unchanged", [](TCustomXLSItem& I) { I.SetFontName(u"Arial"); }, false},
      {"font colour", [](TCustomXLSItem& I) { I.SetFontColorIndex(5); }, true},
      {"font colour RGB", [](TCustomXLSItem& I) { I.SetFontColorRGB(Rgb(0x0000FF)); }, true},
      {"font height", [](TCustomXLSItem& I) { I.SetFontHeight(14); }, true},
      {"font height unchanged", [](TCustomXLSItem& I) { I.SetFontHeight(10); }, false},
  };
  // A new workbook for each case keeps Count() at 0 beforehand and the tables free of records made
  // by earlier cases.
  for (const auto& C : Cases) {
    TWorkbook Book(1);
    TCells* Cs = Book.Sheets()->GetSheet(0)->Cells();
    // Fetching a cell does not store it; the setter below decides that, which is why a count of 0
    // is possible afterwards.
    TCell* Cell = Cs->GetCell(3, 3);
    C.Set(*Cell);
    EXPECT_EQ(Cell->Stored(), C.Stores) << C.Name;
    EXPECT_EQ(Cs->Count(), C.Stores ? 1 : 0) << C.Name;
    // The same rules hold for rows and columns.
    TRows* Rows = Book.Sheets()->GetSheet(0)->Rows();
    // Row 7 is not the row of the cell above, so the row's setting cannot reach that cell and each
    // half is judged on its own.
    TRow* Row = Rows->GetRow(7);
    C.Set(*Row);
    EXPECT_EQ(Row->Stored(), C.Stores) << "row: " << C.Name;
    EXPECT_EQ(Rows->Count(), C.Stores ? 1 : 0) << "row: " << C.Name;
  }
}

// Writes through the setters and reads back through the getters, including the cases where the
// value read differs from the one written: RGB colours become palette indexes, long font names are
// cut, and xlBorderAll can be written but names no single side to read.
TEST_F(FormatProperties, GettersReadWhatSettersWrote) {
  TCell* C = Cells->GetCell(0, 0);
  // The RGB value is turned into a palette index, here 3, and reading RGB looks that index up
  // again. The colour comes back unchanged because pure red is itself a palette entry.
  C->SetFillPatternBGColorRGB(Rgb(0xFF0000));
  EXPECT_EQ(C->FillPatternBGColorIndex(), 3);
  EXPECT_EQ(C->FillPatternBGColorRGB(), Rgb(0xFF0000));
  // The foreground was not touched: it still has index 57, the automatic colour, which reads as
  // black (0).
  EXPECT_EQ(C->FillPatternFGColorIndex(), 57);
  EXPECT_EQ(C->FillPatternFGColorRGB(), 0u);
  C->SetBorderStyle(xlBorderAll, bsDouble);
  C->SetBorderColorIndex(xlBorderAll, 10);
  // One call with xlBorderAll writes all four sides, so each side has to show the new style and
  // colour.
  for (TCellBorderIndex Side : {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom}) {
    EXPECT_EQ(C->BorderStyle(Side), bsDouble);
    EXPECT_EQ(C->BorderColorIndex(Side), 10);
  }
  // Reading with xlBorderAll gives the defaults, bsNone and 58, even though all four sides were
  // just set alike. Callers must ask for one side at a time.
  EXPECT_EQ(C->BorderStyle(xlBorderAll), bsNone);
  EXPECT_EQ(C->BorderColorIndex(xlBorderAll), 58);
  // A single side can be changed after xlBorderAll was used; pure green is palette index 4.
  C->SetBorderColorRGB(xlBorderTop, Rgb(0x00FF00));
  EXPECT_EQ(C->BorderColorIndex(xlBorderTop), 4);
  EXPECT_EQ(C->BorderColorRGB(xlBorderTop), Rgb(0x00FF00));
  // A font name keeps 99 UTF-16 units, so 120 letters are cut to 99 without an error.
  C->SetFontName(std::u16string(120, u'Ж'));
  EXPECT_EQ(C->FontName(), std::u16string(99, u'Ж'));
  C->SetFontHeight(12);
  C->SetFontColorRGB(Rgb(0x0000FF));
  EXPECT_EQ(C->FontColorIndex(), 5);
  EXPECT_EQ(C->FontColorRGB(), Rgb(0x0000FF));
  EXPECT_EQ(C->FontHeight(), 12);
  // The path from a cell to its font: XFTableIndex() picks the XF record, its FontIndex picks the
  // font record. FontTableIndex() must give the same position as walking the two tables by hand.
  EXPECT_EQ(C->FontTableIndex(), W.XFTable()->XFAt(C->XFTableIndex()).FontIndex);
  EXPECT_EQ(W.FontTable()->FontAt(C->FontTableIndex()).Height, 12);
  C->SetRotation(45);
  C->SetVAlign(xlVAlignCenter);
  EXPECT_EQ(C->Rotation(), 45);
  EXPECT_EQ(C->VAlign(), xlVAlignCenter);
  // None of the setters above deals with locking or merging, so both must still have their
  // defaults after all those record changes.
  EXPECT_TRUE(C->Locked());
  EXPECT_FALSE(C->Merged());
}

// Being stored is not undone by a setter. Once centring has stored the cell, going back to general
// returns it to the default XF record but leaves it in the collection.
TEST_F(FormatProperties, AlignmentBackToGeneralKeepsTheCellStored) {
  TCell* A = Cells->GetCell(0, 0);
  A->SetHAlign(xlHAlignCenter);
  EXPECT_TRUE(A->Stored());
  int Centered = A->XFTableIndex();
  A->SetHAlign(xlHAlignGeneral);
  EXPECT_EQ(A->HAlign(), xlHAlignGeneral);
  // The way back is a lookup by content: the record with general alignment equals the default one,
  // so its position is reused.
  EXPECT_NE(A->XFTableIndex(), Centered);
  EXPECT_EQ(A->XFTableIndex(), W.XFTable()->DefaultIndex());
  EXPECT_TRUE(A->Stored());
  // The contrast to A: the same final alignment on a cell that never had another one stores
  // nothing, so the count below covers A alone.
  TCell* B = Cells->GetCell(1, 1);
  B->SetHAlign(xlHAlignGeneral);
  EXPECT_FALSE(B->Stored());
  EXPECT_EQ(Cells->Count(), 1);
}

// Follows two cells that share one XF record. A change to one must leave the other and the shared
// record as they were, and equal formats must meet at one position again, whichever cell reaches
// them first.
TEST_F(FormatProperties, CopyOnWriteSharesEqualRecords) {
  TCell* A = Cells->GetCell(0, 0);
  A->SetValue(Variant(1.0));
  TCell* B = Cells->GetCell(0, 1);
  B->SetValue(Variant(2.0));
  const int Shared = A->XFTableIndex();
  ASSERT_EQ(B->XFTableIndex(), Shared);
  // Bold needs a new font record and a new XF record that points to it; A moves there while B
  // stays at Shared.
  A->SetFontBold(true);
  EXPECT_TRUE(A->FontBold());
  EXPECT_FALSE(B->FontBold());
  EXPECT_EQ(B->XFTableIndex(), Shared);
  EXPECT_NE(A->XFTableIndex(), Shared);
  EXPECT_EQ(W.FontTable()->FontAt(W.XFTable()->XFAt(Shared).FontIndex).Bold, false);  // the shared record is untouched
  // Both sizes are taken after A has added its bold records, so the next step shows whether B adds
  // more.
  const int XFCount = W.XFTable()->Count(), FontCount = W.FontTable()->Count();
  // B arrives at the same content as A, finds A's records and neither table grows.
  B->SetFontBold(true);
  EXPECT_EQ(B->XFTableIndex(), A->XFTableIndex());
  EXPECT_EQ(W.XFTable()->Count(), XFCount);
  EXPECT_EQ(W.FontTable()->Count(), FontCount);
  // Taking bold off gives content equal to the first record, so A lands on the old position
  // instead of a third one.
  A->SetFontBold(false);
  EXPECT_EQ(A->XFTableIndex(), Shared);
}

// An indent above 15 is cut to 15 without an error: 20 goes in and 15 is read back. The cell is
// stored, as with an indent inside the range.
TEST_F(FormatProperties, IndentIsClampedTo15) {
  TCell* C = Cells->GetCell(0, 0);
  C->SetIndent(20);
  EXPECT_EQ(C->Indent(), 15);
  EXPECT_TRUE(C->Stored());
}

// The order of the two calls matters: true is tried first, while the cell is not yet stored. After
// false has stored it, a later true could no longer show that locking alone stores nothing.
TEST_F(FormatProperties, LockedFalseStoresLockedTrueDoesNot) {
  TCell* A = Cells->GetCell(0, 0);
  A->SetLocked(true);
  EXPECT_FALSE(A->Stored());
  A->SetLocked(false);
  EXPECT_TRUE(A->Stored());
  EXPECT_FALSE(A->Locked());
}

// Valid positions run from 0 to FormatsCount() - 1. Anything else must throw EListError before the
// item changes, so that a failed call leaves the format, the record position and the stored state
// as they were.
TEST_F(FormatProperties, FormatStringIndexOutOfRange) {
  TCell* C = Cells->GetCell(0, 0);
  C->SetFormatStringIndex(2);
  const int Before = C->XFTableIndex();
  const int Count = W.FormatStrings()->FormatsCount();
  // The two nearest bad values, one past the end and one before the start.
  for (int Bad : {Count, -1}) {
    try {
      C->SetFormatStringIndex(Bad);
      // Reached when no exception came; FAIL() ends the test there.
      FAIL() << Bad;
    } catch (const EListError& E) {
      EXPECT_EQ(std::string(E.what()), "List index (" + std::to_string(Bad) + ") out of bounds");
    }
    EXPECT_EQ(C->XFTableIndex(), Before);
    EXPECT_EQ(C->FormatStringIndex(), 2);
  }
  // Row 0 is the row of C. The failed call must neither store the row nor pass anything on to C,
  // which keeps format 2.
  TRow* Row = Sheet->Rows()->GetRow(0);
  EXPECT_THROW(Row->SetFormatStringIndex(Count), EListError);
  EXPECT_FALSE(Row->Stored());
  EXPECT_EQ(C->FormatStringIndex(), 2);
}

// A date put on a cell with the general format also gives it a date format. A format the user
// chose beforehand is kept, and so is one chosen after the first date.
TEST_F(FormatProperties, DateOnAGeneralCellTakesTheShortDateFormat) {
  TCell* C = Cells->GetCell(0, 0);
  C->SetValue(Variant::FromDate(45000));
  // 13 is a position in the format table, while 14 is the number (ifmt) the format at that
  // position carries. The two are not interchangeable.
  EXPECT_EQ(C->FormatStringIndex(), 13);
  EXPECT_EQ(W.FormatStrings()->GetFormat(13).ifmt, 14);
  // Another date on a date cell leaves the format as the user left it.
  C->SetFormatStringIndex(0);
  // The format is general again here, but the cell already holds a date, so the date format is not
  // put back.
  C->SetValue(Variant::FromDate(45001));
  EXPECT_EQ(C->FormatStringIndex(), 0);
  // A number format is kept.
  TCell* D = Cells->GetCell(1, 0);
  // Set before the first date, so the cell is no longer general when the date arrives.
  D->SetFormatStringIndex(2);
  D->SetValue(Variant::FromDate(45000));
  EXPECT_EQ(D->FormatStringIndex(), 2);
  // Null is no date and stores nothing.
  TCell* E = Cells->GetCell(2, 0);
  E->SetValue(Variant::Null());
  EXPECT_EQ(E->FormatStringIndex(), 0);
  EXPECT_FALSE(E->Stored());
}

// A cell that is fetched but not stored shows the format of its row. It does so by taking the
// row's XF position, and reading it adds nothing to the collection.
TEST_F(FormatProperties, RowFormatBeforeItsCellsIsInherited) {
  Sheet->Rows()->GetRow(4)->SetFontBold(true);
  TCell* C = Cells->GetCell(4, 2);
  EXPECT_TRUE(C->FontBold());
  EXPECT_FALSE(C->Stored());
  EXPECT_EQ(Cells->Count(), 0);
  EXPECT_EQ(C->XFTableIndex(), Sheet->Rows()->FindRow(4)->XFTableIndex());
  // A cell in another row shows that the format comes from the row and not from the collection as
  // a whole.
  EXPECT_FALSE(Cells->GetCell(5, 2)->FontBold());
  // While a file is read, cells keep the format their records give.
  W.SetProcessingState(psReading);
  EXPECT_FALSE(Cells->GetCell(4, 3)->FontBold());
  W.SetProcessingState(psDataFromFile);
  // With reading over, the same position gives bold again: the format is worked out at the time of
  // the fetch, so the earlier lookup left nothing behind.
  EXPECT_TRUE(Cells->GetCell(4, 3)->FontBold());
}

// With a column format and no row format there is nothing to merge, so the cell takes the column's
// XF position as it is.
TEST_F(FormatProperties, ColumnFormatIsInherited) {
  Sheet->Columns()->GetColumn(2)->SetHAlign(xlHAlignRight);
  TCell* C = Cells->GetCell(9, 2);
  EXPECT_EQ(C->HAlign(), xlHAlignRight);
  EXPECT_EQ(C->XFTableIndex(), Sheet->Columns()->FindColumn(2)->XFTableIndex());
  EXPECT_FALSE(C->Stored());
}

// When both the row and the column have a format, the cell gets a new record built property by
// property. A property the row has set wins; where the row still has the default, the column's
// value is used. This goes down to single font attributes and single border sides: the top is
// thick from the row, the left dotted from the column.
TEST_F(FormatProperties, RowAndColumnFormatsMergePropertyByProperty) {
  TRow* Row = Sheet->Rows()->GetRow(1);
  Row->SetFontBold(true);
  Row->SetHAlign(xlHAlignCenter);
  Row->SetBorderStyle(xlBorderTop, bsThick);
  TColumn* Col = Sheet->Columns()->GetColumn(1);
  Col->SetFontItalic(true);
  Col->SetHAlign(xlHAlignRight);
  Col->SetFillPatternBGColorIndex(5);
  Col->SetFontName(u"Verdana");
  Col->SetBorderStyle(xlBorderTop, bsThin);
  Col->SetBorderStyle(xlBorderLeft, bsDotted);
  Col->SetFormatStringIndex(2);
  TCell* C = Cells->GetCell(1, 1);
  // Building the merged format goes through format changes on the cell, but must not count as the
  // user setting one: the cell stays unstored.
  EXPECT_FALSE(C->Stored());
  EXPECT_EQ(Cells->Count(), 0);
  EXPECT_FALSE(Cells->PreventStoreItems());
  EXPECT_TRUE(C->FontBold());
  EXPECT_TRUE(C->FontItalic());
  EXPECT_EQ(C->HAlign(), xlHAlignCenter);           // the row wins
  EXPECT_EQ(C->FillPatternBGColorIndex(), 5);       // the row leaves it unset
  EXPECT_EQ(C->FontName(), u"Verdana");
  EXPECT_EQ(C->BorderStyle(xlBorderTop), bsThick);
  EXPECT_EQ(C->BorderStyle(xlBorderLeft), bsDotted);
  EXPECT_EQ(C->FormatStringIndex(), 2);
  // The merged content equals neither source, so it has a position of its own.
  EXPECT_NE(C->XFTableIndex(), Row->XFTableIndex());
  EXPECT_NE(C->XFTableIndex(), Col->XFTableIndex());
  // Setting a value stores it with the merged format.
  C->SetValue(Variant(1.0));
  EXPECT_TRUE(C->Stored());
  EXPECT_TRUE(Cells->FindCell(1, 1)->FontBold());
}

// The reverse order of the inheritance tests: the values come first and the row format second. The
// row then writes each setting into its stored cells, property by property, apart from merging and
// locking, which stay with the row.
TEST_F(FormatProperties, RowFormatAfterItsCellsReachesStoredCellsOnly) {
  // Three stored cells in row 6 and one in row 7 make the 4 counted below; a row setting must not
  // add to them.
  for (uint16_t Col = 0; Col < 3; ++Col) Cells->GetCell(6, Col)->SetValue(Variant(1.0 * Col));
  Cells->GetCell(7, 0)->SetValue(Variant(u"other row"));
  TRow* Row = Sheet->Rows()->GetRow(6);
  Row->SetFontBold(true);
  Row->SetFillPatternBGColorIndex(6);
  Row->SetMerged(true);
  EXPECT_EQ(Cells->Count(), 4);
  for (uint16_t Col = 0; Col < 3; ++Col) {
    TCell* C = Cells->FindCell(6, Col);
    EXPECT_TRUE(C->FontBold()) << Col;
    EXPECT_EQ(C->FillPatternBGColorIndex(), 6) << Col;
    EXPECT_FALSE(C->Merged()) << Col;  // merging stays with the row
  }
  EXPECT_FALSE(Cells->FindCell(7, 0)->FontBold());
  EXPECT_TRUE(Row->Merged());
  // Locking is the cells' own: a row's setting does not reach them.
  Row->SetLocked(false);
  EXPECT_TRUE(Cells->FindCell(6, 0)->Locked());
  // A column setting reaches the stored cells of that column in every row.
  Sheet->Columns()->GetColumn(0)->SetFontItalic(true);
  // Cell (6, 0) lies in both the row and the column, (7, 0) in the column alone and (6, 1) in the
  // row alone, so the last one must not turn italic.
  EXPECT_TRUE(Cells->FindCell(6, 0)->FontItalic());
  EXPECT_TRUE(Cells->FindCell(7, 0)->FontItalic());
  EXPECT_FALSE(Cells->FindCell(6, 1)->FontItalic());
}

// Shows how items come into being. GetRow hands out a temporary item for a row that has none,
// FindRow finds stored rows alone, and the first setting that needs storing turns that same object
// into the stored one.
TEST_F(FormatProperties, RowsAndColumnsFollowTheItemProtocol) {
  TRows* Rows = Sheet->Rows();
  TRow* Tmp = Rows->GetRow(3);
  EXPECT_EQ(Rows->TmpItem(), Tmp);
  EXPECT_EQ(Tmp->Index(), 3);
  EXPECT_EQ(Rows->FindRow(3), nullptr);
  Tmp->SetWrap(true);
  // The pointer taken before the change is still the right one: the temporary item itself was
  // stored, not a copy of it.
  EXPECT_EQ(Rows->FindRow(3), Tmp);
  EXPECT_EQ(Rows->GetRow(3), Tmp);
  // GetItem counts stored items, not row numbers: row 3 is the single stored row and so has
  // position 0, and 1 is already out of range.
  EXPECT_EQ(Rows->GetItem(0), Tmp);
  EXPECT_THROW(Rows->GetItem(1), EListError);
  TColumns* Cols = Sheet->Columns();
  TColumn* Wide = Cols->GetColumn(300);  // no range check on columns
  EXPECT_EQ(Wide->Index(), 300);
  EXPECT_EQ(Cols->Count(), 0);
}

// An XF position beyond the table is accepted by the setter and reads as the default format
// instead of throwing.
TEST_F(FormatProperties, PositionsTheTableLacksReadAsDefault) {
  TCell* C = Cells->GetCell(0, 0);
  C->SetXFTableIndex(1000);
  EXPECT_EQ(C->HAlign(), xlHAlignGeneral);
  EXPECT_EQ(C->FontName(), u"Arial");
  EXPECT_TRUE(C->Locked());
  // The first real change starts from the default format and saves a record, which brings the cell
  // back to a position the table has.
  C->SetFontBold(true);
  EXPECT_LT(C->XFTableIndex(), W.XFTable()->Count());
  EXPECT_TRUE(C->FontBold());
}

namespace {

// Every format setter of cells, rows and columns, with a value no new cell has, the check that
// an item shows it, and who passes it on: a row or column to its stored cells, a range to every
// cell of its rectangles.
struct TFormatSetter {
  const char* Name;
  std::function<void(TCustomXLSItem&)> OnItem;
  std::function<void(TRange&)> OnRange;  // empty: a range has no such setter
  // Has to be false for a new cell, since the tests also use it to show that a cell was not
  // reached.
  std::function<bool(const TCustomXLSItem&)> Took;
  // False for merging and locking, which a row or column keeps to itself.
  bool RowsAndColumnsPassItOn;
};

// Builds an entry from one generic setter. ASet is a lambda with an auto parameter, so it can be
// called with both a TCustomXLSItem and a TRange; each of the two wrappers holds its own copy of
// it.
template <typename F>
TFormatSetter PassedOn(const char* AName, F ASet, std::function<bool(const TCustomXLSItem&)> ATook,
                       bool ARowsAndColumns = true) {
  return {AName, [ASet](TCustomXLSItem& I) { ASet(I); }, [ASet](TRange& R) { ASet(R); }, std::move(ATook),
          ARowsAndColumns};
}

// Built once, on the first call, and shared by the two tests below. A setter added here is covered
// by both. The merged entry is written out by hand because its OnRange has to be empty.
const std::vector<TFormatSetter>& FormatSetters() {
  static const std::vector<TFormatSetter> Setters = {
      PassedOn("fill background", [](auto& H) { H.SetFillPatternBGColorIndex(5); },
               [](const TCustomXLSItem& I) { return I.FillPatternBGColorIndex() == 5; }),
      PassedOn("fill foreground", [](auto& H) { H.SetFillPatternFGColorIndex(6); },
               [](const TCustomXLSItem& I) { return I.FillPatternFGColorIndex() == 6; }),
      PassedOn("fill background RGB", [](auto& H) { H.SetFillPatternBGColorRGB(Rgb(0xFF0000)); },
               [](const TCustomXLSItem& I) { return I.FillPatternBGColorRGB() == Rgb(0xFF0000); }),
      PassedOn("fill foreground RGB", [](auto& H) { H.SetFillPatternFGColorRGB(Rgb(0x00FF00)); },
               [](const TCustomXLSItem& I) { return I.FillPatternFGColorRGB() == Rgb(0x00FF00); }),
      PassedOn("pattern", [](auto& H) { H.SetFillPattern(xlPatternSolid); },
               [](const TCustomXLSItem& I) { return I.FillPattern() == xlPatternSolid; }),
      PassedOn("horizontal alignment", [](auto& H) { H.SetHAlign(xlHAlignCenter); },
               [](const TCustomXLSItem& I) { return I.HAlign() == xlHAlignCenter; }),
      PassedOn("vertical alignment", [](auto& H) { H.SetVAlign(xlVAlignCenter); },
               [](const TCustomXLSItem& I) { return I.VAlign() == xlVAlignCenter; }),
      {"merged", [](TCustomXLSItem& I) { I.SetMerged(true); }, nullptr,
       [](const TCustomXLSItem& I) { return I.Merged(); }, false},
      PassedOn("wrap", [](auto& H) { H.SetWrap(true); }, [](const TCustomXLSItem& I) { return I.Wrap(); }),
      PassedOn("rotation", [](auto& H) { H.SetRotation(90); },
               [](const TCustomXLSItem& I) { return I.Rotation() == 90; }),
      PassedOn("indent", [](auto& H) { H.SetIndent(3); }, [](const TCustomXLSItem& I) { return I.Indent() == 3; }),
      PassedOn("unlocked", [](auto& H) { H.SetLocked(false); }, [](const TCustomXLSItem& I) { return !I.Locked(); },
               false),
      PassedOn("border colour", [](auto& H) { H.SetBorderColorIndex(xlBorderTop, 10); },
               [](const TCustomXLSItem& I) { return I.BorderColorIndex(xlBorderTop) == 10; }),
      PassedOn("border colour RGB", [](auto& H) { H.SetBorderColorRGB(xlBorderBottom, Rgb(0x0000FF)); },
               [](const TCustomXLSItem& I) { return I.BorderColorRGB(xlBorderBottom) == Rgb(0x0000FF); }),
      PassedOn("border style", [](auto& H) { H.SetBorderStyle(xlBorderLeft, bsThin); },
               [](const TCustomXLSItem& I) { return I.BorderStyle(xlBorderLeft) == bsThin; }),
      PassedOn("number format", [](auto& H) { H.SetFormatStringIndex(2); },
               [](const TCustomXLSItem& I) { return I.FormatStringIndex() == 2; }),
      PassedOn("bold", [](auto& H) { H.SetFontBold(true); }, [](const TCustomXLSItem& I) { return I.FontBold(); }),
      PassedOn("italic", [](auto& H) { H.SetFontItalic(true); },
               [](const TCustomXLSItem& I) { return I.FontItalic(); }),
      PassedOn("underline", [](auto& H) { H.SetFontUnderline(true); },
               [](const TCustomXLSItem& I) { return I.FontUnderline(); }),
      PassedOn("strike-out", [](auto& H) { H.SetFontStrikeOut(true); },
               [](const TCustomXLSItem& I) { return I.FontStrikeOut(); }),
      PassedOn("underline style", [](auto& H) { H.SetFontUnderlineStyle(xlFontUnderlineDouble); },
               [](const TCustomXLSItem& I) { return I.FontUnderlineStyle() == xlFontUnderlineDouble; }),
      PassedOn("superscript", [](auto& H) { H.SetFontSSStyle(xlFontSSSuper); },
               [](const TCustomXLSItem& I) { return I.FontSSStyle() == xlFontSSSuper; }),
      PassedOn("font name", [](auto& H) { H.SetFontName(u"Verdana"); },
               [](const TCustomXLSItem& I) { return I.FontName() == u"Verdana"; }),
      PassedOn("font colour", [](auto& H) { H.SetFontColorIndex(12); },
               [](const TCustomXLSItem& I) { return I.FontColorIndex() == 12; }),
      PassedOn("font colour RGB", [](auto& H) { H.SetFontColorRGB(Rgb(0xFF0000)); },
               [](const TCustomXLSItem& I) { return I.FontColorRGB() == Rgb(0xFF0000); }),
      PassedOn("font height", [](auto& H) { H.SetFontHeight(14); },
               [](const TCustomXLSItem& I) { return I.FontHeight() == 14; }),
  };
  return Setters;
}

}  // namespace

// Runs each setter on row 5 and then on column 1, each time in a new workbook with four stored
// cells: one where the two cross, one in the row alone, one in the column alone and one in
// neither. The cells get their values first, because a setting reaches cells that are already
// stored.
TEST(FormatSetters, EveryRowAndColumnSetterReachesTheStoredCellsOfItsRowOrColumnOnly) {
  for (const TFormatSetter& S : FormatSetters()) {
    for (bool OnRow : {true, false}) {
      SCOPED_TRACE(std::string(S.Name) + (OnRow ? " on a row" : " on a column"));
      TWorkbook Book(1);
      TSheet* Sh = Book.Sheets()->GetSheet(0);
      TCells* Cs = Sh->Cells();
      // Row 5 holds columns 1 and 2; column 1 holds rows 5 and 6.
      for (auto [Row, Col] : {std::pair{5, 1}, std::pair{5, 2}, std::pair{6, 1}, std::pair{7, 3}})
        Cs->GetCell(static_cast<uint16_t>(Row), static_cast<uint16_t>(Col))->SetValue(Variant(1.0));
      // Both branches are cast to the common base so that the conditional has one type and the
      // same setter can be used for either.
      TCustomXLSItem& Item = OnRow ? static_cast<TCustomXLSItem&>(*Sh->Rows()->GetRow(5))
                                   : static_cast<TCustomXLSItem&>(*Sh->Columns()->GetColumn(1));
      S.OnItem(Item);
      EXPECT_TRUE(S.Took(Item));
      const bool Pass = S.RowsAndColumnsPassItOn;
      // The crossing cell (5, 1) is reached both ways, (5, 2) by the row alone and (6, 1) by the
      // column alone. For merging and locking, Pass is false and none of them may change.
      EXPECT_EQ(S.Took(*Cs->FindCell(5, 1)), Pass);
      EXPECT_EQ(S.Took(*Cs->FindCell(5, 2)), Pass && OnRow);
      EXPECT_EQ(S.Took(*Cs->FindCell(6, 1)), Pass && !OnRow);
      EXPECT_FALSE(S.Took(*Cs->FindCell(7, 3)));
      EXPECT_EQ(Cs->Count(), 4);  // absent cells of the row or column are not made
    }
  }
}

// A range differs from a row or column: it makes the cells it lacks. Each setter runs on a range
// of two rectangles, and each cell inside must show the value while the stored cell outside stays
// as it was.
TEST(FormatSetters, EveryRangeSetterReachesEveryCellOfItsRectangles) {
  // Counts the entries that have a range form, so that an entry that loses its OnRange fails the
  // check at the end instead of being skipped unseen.
  int WithRangeSetter = 0;
  for (const TFormatSetter& S : FormatSetters()) {
    if (!S.OnRange) continue;
    ++WithRangeSetter;
    SCOPED_TRACE(S.Name);
    TWorkbook Book(1);
    TSheet* Sh = Book.Sheets()->GetSheet(0);
    TCells* Cs = Sh->Cells();
    Cs->GetCell(0, 0)->SetValue(Variant(1.0));  // outside the range
    TRange* R = Sh->Ranges()->Add();
    // Each pair of arguments is a first and a last index, both included: 1 to 2 in both directions
    // makes 4 cells.
    R->AddRect(1, 2, 1, 2);  // B2:C3
    R->AddRect(4, 4, 4, 4);  // E5
    S.OnRange(*R);
    // The outside cell, 4 from the first rectangle and 1 from the second: 1 + 4 + 1 = 6. ASSERT
    // stops here if cells are missing, as the FindCell results below are dereferenced.
    ASSERT_EQ(Cs->Count(), 6);  // each of these values is one a cell is stored for
    for (auto [Row, Col] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}, std::pair{2, 2}, std::pair{4, 4}})
      EXPECT_TRUE(S.Took(*Cs->FindCell(static_cast<uint16_t>(Row), static_cast<uint16_t>(Col)))) << Row << "," << Col;
    EXPECT_FALSE(S.Took(*Cs->FindCell(0, 0)));
  }
  // Merging is the range's own (MergeCells); every other format setter has its range form.
  EXPECT_EQ(WithRangeSetter, static_cast<int>(FormatSetters().size()) - 1);
}
