/*
 * Builds the bodies of the records behind references between sheets and workbooks, passes them to
 * a TXLSLinkTable and checks what it makes of them. SUPBOOK records give the documents, an
 * EXTERNSHEET entry picks a document and a range of its sheets by number, and the 3-D references
 * of NAME records pick an entry by number. So a test adds the records in that order: a name whose
 * entry is not there yet is refused. The tests then read the documents and names back, or ask for
 * the text a formula shows for a link. Bad input has to end in one particular error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formulas/XLSLinkTable.h"
#include "platform/CodePage.h"
#include "RecordBytes.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;
using upd::test::Bytes;

namespace {

// The bytes 01 04 stand where another workbook's record has its path and mark the workbook's own
// record; 01 3A marks the add-in one. SupbookSelf(2) is the count 2 and those two bytes, with no
// sheet names: the names of the own sheets come through AddSheetName.
Bytes SupbookSelf(int ASheets) { return Bytes().W(ASheets).B(0x01).B(0x04); }
Bytes SupbookAddin() { return Bytes().W(1).B(0x01).B(0x3A); }
// The sheet count is taken from the list, so it agrees with the names that follow; the malformed
// cases below write their bytes by hand instead. AWide goes for the path and the sheet names
// alike, and text outside Latin-1 needs it.
Bytes SupbookExternal(const std::u16string& APath, const std::vector<std::u16string>& ASheets, bool AWide = false) {
  Bytes R;
  R.W(static_cast<int>(ASheets.size())).Str16(APath, AWide);
  for (const auto& S : ASheets) R.Str16(S, AWide);
  return R;
}
// Document counts the SUPBOOK records from 0 in file order. SheetFrom and SheetTo are equal for a
// single sheet; the entries for external and add-in names have 0xFFFE in both.
struct Entry {
  int Document, SheetFrom, SheetTo;
};
Bytes Externsheet(const std::vector<Entry>& AEntries) {
  Bytes R;
  R.W(static_cast<int>(AEntries.size()));
  for (const auto& E : AEntries) R.W(E.Document).W(E.SheetFrom).W(E.SheetTo);
  return R;
}
// A NAME record body: option word, shortcut, name length, definition length, reserved, sheet
// tab, four help-text lengths, the string option byte, the name characters, the definition.
Bytes NameRecord(int AOptions, const std::u16string& AName, const Bytes& ADefinition, bool AWide = false) {
  Bytes R;
  // The name length counts characters, whatever their width, while the definition length counts
  // bytes. The sheet tab is always written as 0, so a sheet that a test finds for a name comes
  // from the reference in its definition. With the option byte, 15 bytes stand before the
  // characters, which the cuts of the malformed cases rely on.
  R.W(AOptions).B(0).B(static_cast<int>(AName.size())).W(static_cast<int>(ADefinition.Size())).W(0).W(0);
  R.B(0).B(0).B(0).B(0).B(AWide ? 1 : 0);
  if (AWide) R.Chars16(AName);
  else R.Chars8(AName);
  return R.Add(ADefinition);
}
// Option bit 0x0020 makes the name a built-in one: its single character is then a code, such as 6
// for the print area, 7 for the print titles and 13 for _FilterDatabase.
Bytes BuiltInName(int ACode, const Bytes& ADefinition) {
  return NameRecord(0x0020, std::u16string(1, static_cast<char16_t>(ACode)), ADefinition);
}
// Rows and columns count from 0. 0xC000 sets the two relative flags that share the word with the
// column, and the reader has to mask them off: column 3 is stored as 0xC003 and must still come
// out as D. The token takes 11 bytes.
Bytes Area3d(int AItem, int ARowFrom, int ARowTo, int AColumnFrom, int AColumnTo) {
  return Bytes().B(0x3B).W(AItem).W(ARowFrom).W(ARowTo).W(AColumnFrom | 0xC000).W(AColumnTo | 0xC000);
}
// The column goes in without the relative flags, so the names built from this and from Area3d
// cover both forms of the word.
Bytes Ref3d(int AItem, int ARow, int AColumn) { return Bytes().B(0x3A).W(AItem).W(ARow).W(AColumn); }
// The record names no document: it belongs to the SUPBOOK added last before it, so the place of
// the AddExternname call in a test matters.
Bytes Externname(const std::u16string& AName, int ASheetIndex = 0) {
  return Bytes().W(0).W(ASheetIndex).W(0).B(static_cast<int>(AName.size())).B(0).Chars8(AName).W(2).B(0x1C).B(0x17);
}

// ANameIndex counts from 0, one less than the number in a formula. An error of the link table is
// not caught here, so the tests that expect one call CompileLinkText themselves.
std::u16string Link(const TXLSLinkTable& T, TXLSLinkType AType, int AExternSheet, int ANameIndex = 0) {
  TXLSLinkParameters P;
  P.LinkType = AType;
  P.ExternSheetIndex = static_cast<uint16_t>(AExternSheet);
  P.NameIndex = static_cast<uint16_t>(ANameIndex);
  EXPECT_TRUE(T.CompileLinkText(P));
  return P.LinkText;
}

// Folds the outcome into one string, so a single comparison checks both the code and the message:
// an EXLSError with the right text but a different code gives "another code". Exceptions of other
// types pass through and fail the test.
template <typename F>
std::string LinkTableErrorOf(F AFn) {
  try {
    AFn();
  } catch (const EXLSError& E) {
    return E.ErrorCode() == EXLS_INVALIDLINKTABLE ? E.what() : "another code";
  }
  return "no error";
}

// Lists the documents in index order, which is the order EXTERNSHEET entries count them in, so a
// comparison with this list checks their numbering too.
std::vector<std::string> Kinds(const TXLSLinkTable& T) {
  std::vector<std::string> Out;
  for (int I = 0; I < T.DocumentsCount(); ++I) {
    const TXLSLinkDocument* D = T.GetDocument(I);
    Out.push_back(D->IsLocal() ? "local" : D->IsAddin() ? "addin" : Utf16ToUtf8(D->DocumentName()));
  }
  return Out;
}

// The globals of a workbook with the sheets First and Second, its own SUPBOOK and the
// EXTERNSHEET entries (local First), (local Second), (local First..Second).
void FillLocal(TXLSLinkTable& T) {
  T.LocalDocument()->AddSheetName(u"First");
  T.LocalDocument()->AddSheetName(u"Second");
  T.AddSupbook(SupbookSelf(2));
  // The tests give these entries as AItem: 0 is First, 1 is Second, 2 is both, and 3 is the first
  // number out of range.
  T.AddExternsheet(Externsheet({{0, 0, 0}, {0, 1, 1}, {0, 0, 1}}));
}

// The first 01 says the path is encoded, the second that a volume letter follows, and 03 separates
// folders: the result is C:\dir\book.xls. The literal is split because a hex escape takes in all
// hex digits after it, so \x01 directly before "Cdir" would swallow the C and the d.
const std::u16string kBookPath = u"\x01\x01" u"Cdir\x03" u"book.xls";

}  // namespace

TEST(LinkTable, OwnSupbookFirstKeepsTheFileOrder) {
  TXLSLinkTable T;
  T.LocalDocument()->AddSheetName(u"Sheet1");
  T.AddSupbook(SupbookSelf(1));
  T.AddSupbook(SupbookExternal(kBookPath, {u"Data", u"Rates"}));
  // The entries are out of document order on purpose: entry 0 leads to document 1, so a link that
  // mixed up the two numbers would show the wrong sheet.
  T.AddExternsheet(Externsheet({{1, 0, 0}, {0, 0, 0}, {1, 0, 1}}));
  EXPECT_EQ(Kinds(T), (std::vector<std::string>{"local", "C:\\dir\\book.xls"}));
  EXPECT_EQ(T.LocalDocumentIndex(), 0);
  EXPECT_TRUE(T.GetDocument(1)->IsExternal());
  EXPECT_EQ(T.GetDocument(1)->SheetsCount(), 2);
  EXPECT_EQ(T.ItemsCount(), 3);
  EXPECT_EQ(Link(T, tlSheet, 0), u"'C:\\dir\\[book.xls]Data'");
  EXPECT_EQ(Link(T, tlSheet, 1), u"'Sheet1'");
  EXPECT_EQ(Link(T, tlSheet, 2), u"'C:\\dir\\[book.xls]Data:Rates'");
}

// A new table already holds the local document at index 0. When the own SUPBOOK comes third, that
// document moves to index 2 and the others go down by one, so the document numbers of an
// EXTERNSHEET match the file again.
TEST(LinkTable, OwnSupbookAfterAnExternalOneMovesBehindIt) {
  TXLSLinkTable T;
  T.AddSupbook(SupbookExternal(kBookPath, {u"Data"}));
  T.AddSupbook(SupbookAddin());
  T.AddSupbook(SupbookSelf(1));
  EXPECT_EQ(Kinds(T), (std::vector<std::string>{"C:\\dir\\book.xls", "addin", "local"}));
  EXPECT_EQ(T.LocalDocumentIndex(), 2);
  // A second record of the workbook's own kind keeps every document.
  T.AddSupbook(SupbookSelf(1));
  EXPECT_EQ(Kinds(T), (std::vector<std::string>{"C:\\dir\\book.xls", "addin", "local"}));
}

TEST(LinkTable, DecodesEncodedDocumentPaths) {
  struct Case {
    std::u16string Stored;
    bool Is8Bit;
    std::u16string Path;
  };
  // After the leading 01, a 01 with a letter is a volume, 01 with @ a network share, and 02 the
  // root of the current drive. A separator at the end is dropped. Without the leading 01 the text
  // is not a path in code: there 03 turns into | in 8-bit text and stays as it is in 16-bit text,
  // which the last two cases tell apart.
  const Case Cases[] = {
      {u"\x01\x01" u"Cdir\x03" u"book.xls", true, u"C:\\dir\\book.xls"},
      {u"\x01\x01" u"C", true, u"C:"},
      {u"\x01\x01@server\x03share\x03" u"book.xls", true, u"\\\\server\\share\\book.xls"},
      {u"\x01\x02" u"dir\x03" u"book.xls", true, u"\\dir\\book.xls"},
      // Without a volume the path is relative to the workbook's folder.
      {u"\x01" u"Cdir\x03" u"book.xls", true, u"Cdir\\book.xls"},
      {u"\x01" u"sub\x03", true, u"sub"},
      {u"book.xls", false, u"book.xls"},
      {u"Excel\x03" u"Topic", true, u"Excel|Topic"},
      {u"Excel\x03" u"Topic", false, u"Excel\x03" u"Topic"},
  };
  for (const auto& C : Cases) EXPECT_EQ(DecodeSupbookPath(C.Stored, C.Is8Bit), C.Path) << Utf16ToUtf8(C.Path);

  // The same decoding by way of a whole record in 16-bit text. No own SUPBOOK is added, so the
  // local document stays at 0 and the external one is at 1.
  TXLSLinkTable T;
  T.AddSupbook(SupbookExternal(u"\x01\x01@srv\x03" u"share\x03" u"Книга.xls", {u"Лист"}, true));
  EXPECT_EQ(T.GetDocument(1)->DocumentName(), u"\\\\srv\\share\\Книга.xls");
  EXPECT_EQ(T.GetDocument(1)->GetSheetName(0), u"Лист");
}

TEST(LinkTable, EightBitTextIsWidenedNotDecodedThroughTheCodePage) {
  // 0xE9 is é in a compressed string; through windows-1251 it would read as й.
  TXLSLinkTable T;
  T.AddSupbook(SupbookExternal(u"caf\u00E9.xls", {u"Donn\u00E9es"}));
  T.AddName(NameRecord(0, u"Caf\u00E9", Bytes()));
  EXPECT_EQ(T.GetDocument(1)->DocumentName(), u"caf\u00E9.xls");
  EXPECT_EQ(T.GetDocument(1)->GetSheetName(0), u"Donn\u00E9es");
  EXPECT_EQ(T.LocalDocument()->GetName(0)->Name(), u"Caf\u00E9");
}

TEST(LinkTable, PrintAreaAndTitlesLandOnTheirSheet) {
  TXLSLinkTable T;
  FillLocal(T);
  T.AddName(BuiltInName(6, Area3d(1, 0, 9, 0, 3)));
  // Print titles: a memory function around rows 1..2 and columns A..B, joined by a union.
  const Bytes Titles = Bytes().Add(Area3d(1, 0, 1, 0, 255)).Add(Area3d(1, 0, 65535, 0, 1)).B(0x10);
  // The memory function token is followed by the length of what it encloses, here 11 + 11 + 1 = 23
  // bytes. The scan has to go on inside it to find the two areas.
  T.AddName(BuiltInName(7, Bytes().B(0x29).W(static_cast<int>(Titles.Size())).Add(Titles)));

  ASSERT_EQ(T.LocalDocument()->NamesCount(), 2);
  const TXLSLinkName* Area = T.LocalDocument()->GetName(0);
  EXPECT_EQ(Area->Name(), u"Print_Area");
  EXPECT_EQ(Area->BuiltInName(), binPrintArea);
  EXPECT_EQ(Area->SheetIndex(), 1);
  EXPECT_EQ(T.LocalDocument()->GetNameArea(0), u"'Second'!A1:D10");

  const TXLSLinkName* TitlesName = T.LocalDocument()->GetName(1);
  EXPECT_EQ(TitlesName->Name(), u"Print_Titles");
  EXPECT_EQ(TitlesName->BuiltInName(), binPrintTitles);
  EXPECT_EQ(TitlesName->SheetIndex(), 1);
  // Whole rows reach column 255, IV, and whole columns reach row 65535, shown as 65536: the limits
  // of a BIFF8 sheet.
  EXPECT_EQ(T.LocalDocument()->GetNameArea(1), u"'Second'!A1:IV2,'Second'!A1:B65536");
}

TEST(LinkTable, NamesWithSeveralReferencesAndTheirSheet) {
  TXLSLinkTable T;
  FillLocal(T);
  // A1, C3:D4 and F6 of First: the union operators follow the second and third operands.
  T.AddName(NameRecord(0, u"Parts", Bytes().Add(Ref3d(0, 0, 0)).Add(Area3d(0, 2, 3, 2, 3)).B(0x10).Add(Ref3d(0, 5, 5)).B(0x10)));
  // A constant ends the scan: a name for a number has no sheet.
  T.AddName(NameRecord(0, u"Rate", Bytes().B(0x1E).W(20)));
  const TXLSLinkDocument* L = T.LocalDocument();
  EXPECT_EQ(L->GetName(0)->SheetIndex(), 0);
  EXPECT_EQ(L->GetNameArea(0), u"'First'!A1,'First'!C3:D4,'First'!F6");
  EXPECT_EQ(L->GetName(1)->Name(), u"Rate");
  EXPECT_EQ(L->GetName(1)->SheetIndex(), 0xFFFF);
  EXPECT_EQ(L->GetName(1)->Area()->RectsCount(), 0);
  // Names are looked up with case, and 0xFFFF is the answer for no such name, just as it is for no
  // sheet above.
  EXPECT_EQ(L->GetNameIndex(u"Rate"), 1);
  EXPECT_EQ(L->GetNameIndex(u"rate"), 0xFFFF);
}

TEST(LinkTable, HiddenAndFunctionNamesStayUnparsedButKeepTheirPlace) {
  TXLSLinkTable T;
  FillLocal(T);
  // The definitions of the hidden names are sound references to First, so it is the option word
  // that keeps them from being read. Code 13 without the hidden bit is read as usual.
  T.AddName(NameRecord(0x0001, u"Hidden", Area3d(0, 0, 0, 0, 0)));
  T.AddName(BuiltInName(13, Area3d(0, 0, 0, 0, 0)));
  T.AddName(NameRecord(0x0021, u"\x0D", Area3d(0, 0, 0, 0, 0)));  // hidden _FilterDatabase
  T.AddName(NameRecord(0x000E, u"Macro", Bytes()));
  T.AddName(NameRecord(0, u"Total", Ref3d(1, 4, 3)));
  const TXLSLinkDocument* L = T.LocalDocument();
  ASSERT_EQ(L->NamesCount(), 5);
  // An unparsed name leaves an empty entry. Dropping it would shift the names after it, and
  // formulas that refer to them by number would show the wrong one.
  for (int I : {0, 2, 3}) {
    EXPECT_EQ(L->GetName(I)->Name(), u"") << I;
    EXPECT_EQ(L->GetName(I)->SheetIndex(), 0xFFFF) << I;
    EXPECT_EQ(L->GetName(I)->Area()->RectsCount(), 0) << I;
    EXPECT_EQ(L->GetName(I)->BuiltInName(), binNoName) << I;
  }
  EXPECT_EQ(L->GetName(1)->Name(), u"_FilterDatabase");
  // Formulas count names from 1: the fifth name is Total however many were left unparsed.
  EXPECT_EQ(Link(T, tlName, 0, 4), u"Total");
  EXPECT_EQ(L->GetName(4)->SheetIndex(), 1);
}

TEST(LinkTable, NameIntoAnotherWorkbookIsNotPlacedOnALocalSheet) {
  TXLSLinkTable T;
  T.LocalDocument()->AddSheetName(u"First");
  T.AddSupbook(SupbookSelf(1));
  T.AddSupbook(SupbookExternal(kBookPath, {u"Data"}));
  // Both entries give sheet 0, one of First and one of Data. The sheet number alone would put
  // Remote on First, so the document has to be checked as well; the rectangle is still kept.
  T.AddExternsheet(Externsheet({{0, 0, 0}, {1, 0, 0}}));
  T.AddName(NameRecord(0, u"Remote", Area3d(1, 0, 9, 0, 0)));
  T.AddName(NameRecord(0, u"Here", Area3d(0, 0, 9, 0, 0)));
  EXPECT_EQ(T.LocalDocument()->GetName(0)->SheetIndex(), 0xFFFF);
  EXPECT_EQ(T.LocalDocument()->GetName(0)->Area()->RectsCount(), 1);
  EXPECT_EQ(T.LocalDocument()->GetName(1)->SheetIndex(), 0);
}

TEST(LinkTable, ReferenceBeyondTheExternalSheetsFails) {
  TXLSLinkTable T;
  FillLocal(T);
  EXPECT_EQ(LinkTableErrorOf([&] { T.AddName(NameRecord(0, u"Bad", Area3d(5, 0, 0, 0, 0))); }),
            "Invalid data. Error in link table.");
  // The table has three entries, so 3 is the nearest number that must fail and 2 the last that
  // must pass.
  EXPECT_EQ(LinkTableErrorOf([&] { T.AddName(NameRecord(0, u"Edge", Ref3d(3, 0, 0))); }),
            "Invalid data. Error in link table.");
  EXPECT_EQ(LinkTableErrorOf([&] { T.AddName(NameRecord(0, u"Last", Ref3d(2, 0, 0))); }), "no error");
}

TEST(LinkTable, LinkTextQuotingRules) {
  TXLSLinkTable T;
  T.LocalDocument()->AddSheetName(u"Data");
  T.LocalDocument()->AddSheetName(u"B");
  T.LocalDocument()->AddSheetName(u"C");
  T.AddSupbook(SupbookSelf(3));
  T.AddSupbook(SupbookExternal(kBookPath, {u"Data"}));
  // These two names go to book.xls and EUROCONVERT below goes to the add-in, as the SUPBOOK before
  // each decides. Entries 3 and 4 lead to them.
  T.AddExternname(Externname(u"Rate"));
  T.AddExternname(Externname(u"Exchange rate"));
  T.AddSupbook(SupbookExternal(u"plain.xls", {u"S"}));
  T.AddSupbook(SupbookAddin());
  T.AddExternname(Externname(u"EUROCONVERT"));
  T.AddExternsheet(Externsheet({{0, 0, 0}, {0, 0, 2}, {1, 0, 0}, {1, 0xFFFE, 0xFFFE}, {3, 0xFFFE, 0xFFFE}, {2, 0, 0}}));
  T.AddName(NameRecord(0, u"Total", Ref3d(0, 0, 0)));
  T.AddName(NameRecord(0, u"My Total", Ref3d(0, 0, 0)));
  T.AddName(NameRecord(0, u"'Quoted name'", Ref3d(0, 0, 0)));

  EXPECT_EQ(Link(T, tlSheet, 0), u"'Data'");
  EXPECT_EQ(Link(T, tlSheet, 1), u"'Data:C'");
  EXPECT_EQ(Link(T, tlSheet, 2), u"'C:\\dir\\[book.xls]Data'");
  EXPECT_EQ(Link(T, tlSheet, 5), u"'[plain.xls]S'");
  EXPECT_EQ(Link(T, tlName, 0, 0), u"Total");
  // A defined name with a blank is kept and quoted, never refused here.
  EXPECT_EQ(Link(T, tlName, 0, 1), u"'My Total'");
  // The name is stored with its quotes, and they are not doubled.
  EXPECT_EQ(Link(T, tlName, 0, 2), u"'Quoted name'");
  // A name belongs to the whole workbook, so its path has no brackets, unlike the path before a
  // sheet. An add-in function is shown without any document.
  EXPECT_EQ(Link(T, tlExternalName, 3, 0), u"'C:\\dir\\book.xls'!Rate");
  EXPECT_EQ(Link(T, tlExternalName, 3, 1), u"'C:\\dir\\book.xls'!'Exchange rate'");
  EXPECT_EQ(Link(T, tlExternalName, 4, 0), u"EUROCONVERT");

  // A link type that has no text here gives false instead of an error, and the old text is
  // cleared, so a caller that reuses the parameters does not show a stale link.
  TXLSLinkParameters Other;
  Other.LinkType = tl3dRef;
  Other.LinkText = u"stale";
  EXPECT_FALSE(T.CompileLinkText(Other));
  EXPECT_EQ(Other.LinkText, u"");
}

TEST(LinkTable, LinkTextOutsideTheTableFails) {
  TXLSLinkTable T;
  T.LocalDocument()->AddSheetName(u"Data");
  T.AddSupbook(SupbookSelf(1));
  T.AddSupbook(SupbookAddin());
  // Entries 1, 2 and 3 point outside the table, yet adding them is no error: they are checked when
  // a link text is asked for. Entry 1 starts on a good sheet, so the last sheet needs a check of
  // its own.
  T.AddExternsheet(Externsheet({{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {7, 0, 0}, {1, 0xFFFE, 0xFFFE}}));
  T.AddName(NameRecord(0, u"Total", Ref3d(0, 0, 0)));
  struct Case {
    TXLSLinkType Type;
    int ExternSheet, NameIndex;
  };
  const Case Cases[] = {
      {tlSheet, 5, 0},         // beyond the entries
      {tlSheet, 1, 0},         // last sheet beyond the document's sheets
      {tlSheet, 2, 0},         // first sheet beyond them
      {tlSheet, 3, 0},         // document beyond the documents
      {tlName, 0, 1},          // beyond the names
      {tlName, 0, 0xFFFF},     // name index 0 in a formula
      {tlExternalName, 4, 0},  // the add-in has no names
      {tlExternalName, 9, 0},
  };
  for (const auto& C : Cases) {
    TXLSLinkParameters P;
    P.LinkType = C.Type;
    P.ExternSheetIndex = static_cast<uint16_t>(C.ExternSheet);
    P.NameIndex = static_cast<uint16_t>(C.NameIndex);
    EXPECT_EQ(LinkTableErrorOf([&] { T.CompileLinkText(P); }), "Invalid data. Error in link table.")
        << C.Type << " " << C.ExternSheet << " " << C.NameIndex;
  }
}

TEST(LinkTable, MalformedRecordsFailWithTheLinkTableError) {
  // An empty field means that no such record is added, so each case feeds a single bad record.
  struct Case {
    const char* What;
    std::string Supbook, Externsheet, Externname, Name;
  };
  const std::string Empty;
  // The cut names end inside their characters: 17 bytes leave 2 of the 5 letters of Total after
  // the 15 bytes before them, and 16 bytes leave half of one 16-bit character. The huge count
  // claims 65535 entries of 6 bytes with 2 bytes present, so the size has to be checked before the
  // entries are read.
  const std::vector<Case> Cases = {
      {"supbook of one byte", Bytes{1}, Empty, Empty, Empty},
      {"supbook path beyond the body", Bytes().W(1).W(10).B(0).Raw("abc"), Empty, Empty, Empty},
      {"supbook wide path of odd length", Bytes().W(1).W(2).B(1).B('a').B(0).B('b'), Empty, Empty, Empty},
      {"supbook sheet name cut", Bytes().W(1).Str16(u"a.xls").W(4).B(0).Raw("ab"), Empty, Empty, Empty},
      {"supbook sheet count cut", Bytes().W(1).Str16(u"a.xls").B(4), Empty, Empty, Empty},
      {"externsheet entries missing", Empty, Bytes().W(2).W(0).W(0).W(0), Empty, Empty},
      {"externsheet huge count", Empty, Bytes().W(0xFFFF).W(0), Empty, Empty},
      {"externname without another document", Empty, Empty, Externname(u"X"), Empty},
      {"name of one byte", Empty, Empty, Empty, Bytes{0}},
      {"name header cut", Empty, Empty, Empty, Bytes().W(0).B(0).B(3).W(0).W(0).W(0)},
      {"name characters cut", Empty, Empty, Empty, NameRecord(0, u"Total", Bytes()).Data().substr(0, 17)},
      {"built-in name characters cut", Empty, Empty, Empty, NameRecord(0x20, u"\x06", Bytes(), true).Data().substr(0, 16)},
  };
  for (const auto& C : Cases) {
    // A new table for each case keeps one failure from touching the next, and leaves the
    // EXTERNNAME case with nothing but the local document.
    TXLSLinkTable T;
    EXPECT_EQ(LinkTableErrorOf([&] {
                if (!C.Supbook.empty()) T.AddSupbook(C.Supbook);
                if (!C.Externsheet.empty()) T.AddExternsheet(C.Externsheet);
                if (!C.Externname.empty()) T.AddExternname(C.Externname);
                if (!C.Name.empty()) T.AddName(C.Name);
              }),
              "Invalid data. Error in link table.")
        << C.What;
  }

  // An EXTERNNAME cut inside its name, once there is a document to take it.
  TXLSLinkTable T;
  // Without this document the record would be refused for want of one, and the cut would go
  // untested.
  T.AddSupbook(SupbookAddin());
  EXPECT_EQ(LinkTableErrorOf([&] { T.AddExternname(Bytes().W(0).W(0).W(0).B(5).B(0).Raw("AB")); }),
            "Invalid data. Error in link table.");
  // Shorter than its count word, an EXTERNSHEET is passed over.
  T.AddExternsheet(Bytes{1});
  T.AddExternsheet(Bytes().W(0));
  EXPECT_EQ(T.ItemsCount(), 0);
}

TEST(LinkTable, EveryCutOfARecordIsTakenOrRefusedNeverReadBeyond) {
  const std::string Records[] = {
      SupbookExternal(kBookPath, {u"Data", u"Лист"}, true),
      Externsheet({{0, 0, 0}, {0, 1, 1}}),
      NameRecord(0, u"Parts", Bytes().Add(Ref3d(0, 0, 0)).Add(Area3d(1, 2, 3, 2, 3)).B(0x10)),
      BuiltInName(7, Bytes().B(0x29).W(23).Add(Area3d(1, 0, 1, 0, 255)).Add(Area3d(1, 0, 65535, 0, 1)).B(0x10)),
      Externname(u"Rate"),
  };
  for (size_t R = 0; R < std::size(Records); ++R) {
    // Len runs from the empty record to the whole one. Cut is a copy that ends at the cut, so the
    // rest of the record is not there to be read by mistake.
    for (size_t Len = 0; Len <= Records[R].size(); ++Len) {
      const std::string Cut = Records[R].substr(0, Len);
      TXLSLinkTable T;
      T.LocalDocument()->AddSheetName(u"First");
      T.LocalDocument()->AddSheetName(u"Second");
      T.AddSupbook(SupbookSelf(2));
      // The add-in comes last so that the EXTERNNAME cuts have a document to go to; the two
      // entries below serve the references in both NAME records.
      T.AddSupbook(SupbookAddin());
      T.AddExternsheet(Externsheet({{0, 0, 0}, {0, 1, 1}}));
      const std::string Error = LinkTableErrorOf([&] {
        // The numbers follow the order of Records, so a record added there needs its case here.
        switch (R) {
          case 0: T.AddSupbook(Cut); break;
          case 1: T.AddExternsheet(Cut); break;
          case 2:
          case 3: T.AddName(Cut); break;
          default: T.AddExternname(Cut); break;
        }
      });
      EXPECT_TRUE(Error == "no error" || Error == "Invalid data. Error in link table.") << R << " " << Len << Error;
    }
  }
}

TEST(LinkTable, ClearingTheLocalDataKeepsTheOtherDocuments) {
  TXLSLinkTable T;
  FillLocal(T);
  T.AddSupbook(SupbookExternal(kBookPath, {u"Data"}));
  T.AddName(NameRecord(0, u"Total", Ref3d(0, 0, 0)));
  // The local document is emptied but keeps its place, so the entries still lead to the right
  // documents. Clear below drops the entries and the other documents and leaves an empty local one
  // at index 0.
  T.ClearLocalDocumentData();
  EXPECT_TRUE(T.LocalDocument()->IsLocal());
  EXPECT_EQ(T.LocalDocument()->SheetsCount(), 0);
  EXPECT_EQ(T.LocalDocument()->NamesCount(), 0);
  EXPECT_EQ(Kinds(T), (std::vector<std::string>{"local", "C:\\dir\\book.xls"}));
  EXPECT_EQ(T.ItemsCount(), 3);
  EXPECT_EQ(T.GetDocument(1)->GetSheetName(0), u"Data");

  T.Clear();
  EXPECT_EQ(Kinds(T), (std::vector<std::string>{"local"}));
  EXPECT_EQ(T.ItemsCount(), 0);
  EXPECT_EQ(T.LocalDocumentIndex(), 0);
}

TEST(LinkTable, LocalSheetNamesAreListedOnce) {
  TXLSLinkTable T;
  TXLSLinkDocument* L = T.LocalDocument();
  L->AddSheetName(u"Лист1");
  L->AddSheetName(u"Лист2");
  // The repeated name adds nothing, so the numbers of the sheets stay as they were. The lookup
  // below is by exact case.
  L->AddSheetName(u"Лист1");
  EXPECT_EQ(L->SheetsCount(), 2);
  EXPECT_EQ(L->GetSheetIndex(u"Лист2"), 1);
  EXPECT_EQ(L->GetSheetIndex(u"лист2"), 0xFFFF);
  TRangeRects Area;
  Area.AddRect(0, 0, 0, 0);
  // For a built-in name the given text is ignored in favour of the standard one. The rectangles
  // are copied: adding one to Area afterwards leaves the name with its single A1.
  TXLSLinkName* N = L->AddName(u"ignored", &Area, binPrintArea, 1);
  EXPECT_EQ(N->Name(), u"Print_Area");
  EXPECT_EQ(L->GetNameArea(0), u"'Лист2'!A1");
  Area.AddRect(1, 1, 1, 1);
  EXPECT_EQ(N->Area()->RectsCount(), 1);
}

TEST(LinkTable, IsAttachedToTheWorkbookAndClearedWithIt) {
  TWorkbook W;
  EXPECT_EQ(W.LinkTable(), nullptr);
  // The workbook has no table until this first call makes one; later calls return the same.
  // Clearing the workbook empties the table without replacing it, so the reference T stays valid
  // and the local document remains.
  TXLSLinkTable& T = EnsureLinkTable(W);
  EXPECT_EQ(W.LinkTable(), &T);
  EXPECT_EQ(&EnsureLinkTable(W), &T);
  T.AddSupbook(SupbookExternal(kBookPath, {u"Data"}));
  T.AddExternsheet(Externsheet({{1, 0, 0}}));
  W.Clear();
  EXPECT_EQ(W.LinkTable(), &T);
  EXPECT_EQ(T.DocumentsCount(), 1);
  EXPECT_EQ(T.ItemsCount(), 0);
}
