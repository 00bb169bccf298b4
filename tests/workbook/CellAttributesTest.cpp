/*
 * Checks what cells, ranges and sheets hold besides plain values: formulas, links, rich-text runs,
 * window options and protection. Cell attributes share one tagged byte string, which the tests
 * compare whole with entries built by small helpers, so order and leftovers count as well as
 * values. GetCell gives a cell for any coordinates without making it part of the sheet; a setter
 * may store it, and only then do FindCell and Count see it. The protection tests follow a password
 * through its 16-bit verifier and check that a refused call changes nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "workbook/XLSWorkbook.h"

using namespace upd;

namespace {

const std::string kSep(TCell::kStringDataSeparator);

// An entry is separator, tag, separator, value, separator. A formula "A1" thus takes 4 + 1 + 4 + 2
// + 4 = 15 bytes.
std::string Entry(char ATag, const std::string& AValue) { return kSep + ATag + kSep + AValue + kSep; }

// Links are stored as UTF-16 with the low byte first: 'h' becomes 68 00, and U+0416 becomes 16 04.
std::string LE(const std::u16string& AText) {
  std::string Out;
  for (char16_t C : AText) {
    Out += static_cast<char>(C & 0xFF);
    Out += static_cast<char>(C >> 8);
  }
  return Out;
}

class CellAttributes : public ::testing::Test {
 protected:
  // The members are initialised in this order, and the two pointers lead into W, so W must stay
  // first. Each test gets a fixture, and with it a workbook, of its own.
  TWorkbook W{1};
  TSheet* Sheet = W.Sheets()->GetSheet(0);
  TCells* Cells = Sheet->Cells();
};

}  // namespace

TEST_F(CellAttributes, TheSeparatorIsFourBytes) {
  // The length is given because the second byte is zero, where a C string would end.
  EXPECT_EQ(kSep, std::string("\xFF\x00\xFF\x63", 4));
}

TEST_F(CellAttributes, FormulaThenHyperlinkThenEmptyFormulaLeavesTheHyperlinkOnly) {
  TCell* C = Cells->GetCell(0, 0);
  C->SetFormula("SUM(A2:A9)");
  EXPECT_TRUE(C->Stored());
  EXPECT_EQ(C->StringData(), Entry('F', "SUM(A2:A9)"));
  C->SetHyperlink(u"http://nalog.ru");
  EXPECT_EQ(C->StringData(), Entry('F', "SUM(A2:A9)") + Entry('H', LE(u"http://nalog.ru")));
  // Removing the first entry must take its separators too and leave the one behind it byte for
  // byte the same.
  C->SetFormula("");
  EXPECT_EQ(C->StringData(), Entry('H', LE(u"http://nalog.ru")));
  EXPECT_EQ(C->Formula(), "");
  EXPECT_EQ(C->Hyperlink(), u"http://nalog.ru");
}

TEST_F(CellAttributes, AnEntryIsReplacedInPlace) {
  TCell* C = Cells->GetCell(1, 1);
  C->SetFormula("A1");
  C->SetRichFormat("0-3(style:b;);");
  C->SetHyperlinkType(hltFile);
  // The new formula is longer than the old one, so the entries behind it have to move while
  // keeping their order: F stays in front although it is set again after R and L.
  C->SetFormula("A1+B1");
  C->SetRichFormat("0-1(style:i;);");
  const char FileType = static_cast<char>(hltFile);
  EXPECT_EQ(C->StringData(), Entry('F', "A1+B1") + Entry('R', "0-1(style:i;);") + Entry('L', std::string(1, FileType)));
  EXPECT_EQ(C->RichFormat(), "0-1(style:i;);");
  EXPECT_EQ(C->HyperlinkType(), hltFile);
  // Empty text takes the R entry out, whereas the zero type below stays as an entry one byte long.
  C->SetRichFormat("");
  C->SetHyperlinkType(hltAuto);  // a zero byte is still a value
  EXPECT_EQ(C->StringData(), Entry('F', "A1+B1") + Entry('L', std::string(1, '\0')));
  EXPECT_EQ(C->HyperlinkType(), hltAuto);
}

TEST_F(CellAttributes, BrokenOrForeignTaggedTextReadsAsEmpty) {
  TCell* C = Cells->GetCell(2, 2);
  C->SetValue(Variant(1.0));
  // An entry without its closing separator reads as absent and is replaced whole.
  C->SetStringData(kSep + "F" + kSep + "=A1");
  EXPECT_EQ(C->Formula(), "");
  // Setting a formula over the unclosed entry must not append to it; the result is a single
  // well-formed entry.
  C->SetFormula("B2");
  EXPECT_EQ(C->StringData(), Entry('F', "B2"));
  // A type byte no kind has reads as the automatic kind.
  C->SetStringData(Entry('L', "\x09"));
  EXPECT_EQ(C->HyperlinkType(), hltAuto);
  // A type is exactly one byte, so a two-byte value reads as automatic even though its first byte
  // alone could name a kind.
  C->SetStringData(Entry('L', "\x01\x02"));
  EXPECT_EQ(C->HyperlinkType(), hltAuto);
  EXPECT_EQ(C->Hyperlink(), u"");
}

TEST_F(CellAttributes, SetHyperlinkDressesTheCellAsALink) {
  struct Case {
    const char* Name;
    Variant Before;
    Variant After;
  } Cases[] = {
      {"empty cell", Variant(), Variant(u"https://www.nalog.gov.ru/")},
      {"number", Variant(42.0), Variant(42.0)},
      {"text", Variant(u"ФНС"), Variant(u"ФНС")},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    TWorkbook Wb(1);
    TCells* Cs = Wb.Sheets()->GetSheet(0)->Cells();
    TCell* C = Cs->GetCell(3, 3);
    // The empty cell is left unstored here, so finding it afterwards shows that SetHyperlink
    // stored it.
    if (!K.Before.IsEmpty()) C->SetValue(K.Before);
    C->SetHyperlink(u"https://www.nalog.gov.ru/");
    EXPECT_EQ(Cs->FindCell(3, 3), C);
    // The address becomes the cell's text only where there was no value; a number or text already
    // there keeps its value and its type.
    EXPECT_EQ(C->Value(), K.After);
    EXPECT_EQ(C->Value().VarType(), K.After.VarType());
    EXPECT_EQ(C->FontColorIndex(), 5);
    EXPECT_EQ(C->FontColorRGB(), TColor{0xFF0000});  // blue, as 0x00BBGGRR
    EXPECT_TRUE(C->FontUnderline());
    EXPECT_EQ(C->Hyperlink(), u"https://www.nalog.gov.ru/");
  }
}

TEST_F(CellAttributes, AnEmptyHyperlinkTakesTheLinkAwayAndNothingElse) {
  TCell* C = Cells->GetCell(0, 0);
  C->SetHyperlink(u"file:///C:/doc.xls");
  C->SetHyperlinkType(hltFile);
  // The empty address removes the type entry along with the link. The text that the first call put
  // into the empty cell stays, as it is an ordinary value by now.
  C->SetHyperlink(u"");
  EXPECT_EQ(C->StringData(), "");
  EXPECT_EQ(C->Hyperlink(), u"");
  EXPECT_EQ(C->HyperlinkType(), hltAuto);
  EXPECT_EQ(C->Value(), Variant(u"file:///C:/doc.xls"));
  // On a cell that never had a link, the empty address is no change at all.
  TCell* Plain = Cells->GetCell(5, 5);
  Plain->SetHyperlink(u"");
  EXPECT_FALSE(Plain->Stored());
  EXPECT_FALSE(Plain->FontUnderline());
  EXPECT_TRUE(Plain->Value().IsEmpty());
}

TEST_F(CellAttributes, WhichSettersStoreACell) {
  struct Case {
    const char* Name;
    std::function<void(TCell&)> Set;
    bool Stores;
  } Cases[] = {
      {"formula", [](TCell& C) { C.SetFormula("1+1"); }, true},
      {"empty formula", [](TCell& C) { C.SetFormula(""); }, false},
      {"rich runs", [](TCell& C) { C.SetRichFormat("0-1(style:b;);"); }, true},
      {"empty rich runs", [](TCell& C) { C.SetRichFormat(""); }, false},
      {"hyperlink", [](TCell& C) { C.SetHyperlink(u"a"); }, true},
      {"hyperlink type", [](TCell& C) { C.SetHyperlinkType(hltURL); }, false},
  };
  // Each setter runs on the untouched cell of a new workbook, so Count is 1 or 0 by its doing
  // alone. Setting only a link type gives 0: it does not make a cell part of the sheet.
  for (const Case& K : Cases) {
    TWorkbook Wb(1);
    TCells* Cs = Wb.Sheets()->GetSheet(0)->Cells();
    K.Set(*Cs->GetCell(0, 0));
    EXPECT_EQ(Cs->Count(), K.Stores ? 1 : 0) << K.Name;
  }
}

TEST_F(CellAttributes, CopyFromTakesEverythingButTheCoordinates) {
  TCell* Src = Cells->GetCell(1, 2);
  Src->SetValue(Variant(u"Итого"));
  Src->SetFormula("SUM(C1:C9)");
  Src->SetFontBold(true);
  TCell* Dst = Cells->GetCell(7, 7);
  Dst->CopyFrom(*Src);
  EXPECT_TRUE(Dst->Stored());
  EXPECT_EQ(Dst->Row(), 7);
  EXPECT_EQ(Dst->Col(), 7);
  EXPECT_EQ(Dst->Value(), Variant(u"Итого"));
  EXPECT_EQ(Dst->Formula(), "SUM(C1:C9)");
  // Source and target are in one workbook, so the copy can share the format's index.
  EXPECT_EQ(Dst->XFTableIndex(), Src->XFTableIndex());
  EXPECT_TRUE(Dst->FontBold());
  // The copy is its own: changing it leaves the source alone.
  Dst->SetFormula("");
  EXPECT_EQ(Src->Formula(), "SUM(C1:C9)");
  // An unstored source does not store the target.
  TCell* Blank = Cells->GetCell(20, 0);
  TCell* Stored = Cells->FindCell(7, 7);
  Stored->CopyFrom(*Blank);
  EXPECT_TRUE(Stored->Value().IsEmpty());
  // The two are the source at (1, 2) and the target at (7, 7). The target keeps its place although
  // its value is now empty, and the blank one was only looked up.
  EXPECT_EQ(Cells->Count(), 2);
}

TEST_F(CellAttributes, AMergedRangeTakesItsFormulaAndLinkAtTheTopLeft) {
  // B2:C3 is rows 1 to 2 and columns 1 to 2 when counted from zero, so the top left cell is (1,
  // 1).
  TRange* R = Sheet->Ranges()->AddFromA1Ref("B2:C3");
  R->MergeCells();
  R->SetFormula("NOW()");
  R->SetHyperlink(u"#Sheet1!A1");
  R->SetHyperlinkType(hltCurrentWorkbook);
  EXPECT_EQ(Cells->FindCell(1, 1)->Formula(), "NOW()");
  EXPECT_EQ(Cells->FindCell(1, 1)->HyperlinkType(), hltCurrentWorkbook);
  // The other cells of the merged range do exist, since FindCell's result is used directly, but
  // they carry no formula or link.
  EXPECT_EQ(Cells->FindCell(2, 2)->Formula(), "");
  EXPECT_EQ(Cells->FindCell(1, 2)->Hyperlink(), u"");
  TRange* Plain = Sheet->Ranges()->AddFromA1Ref("E1:E2");
  Plain->SetFormula("1");
  // (1, 4) is E2, the lower cell: without a merge the formula is not confined to the top left.
  EXPECT_EQ(Cells->FindCell(1, 4)->Formula(), "1");
}

TEST_F(CellAttributes, UsedRectSpansTheStoredCells) {
  TRangeRect R;
  // A marker value, to show that a sheet without stored cells leaves the rectangle as it was.
  R.RowFrom = 99;
  EXPECT_FALSE(Sheet->GetUsedRect(R));
  EXPECT_EQ(R.RowFrom, 99);
  Cells->GetCell(10, 2)->SetFontItalic(true);  // a formatted blank counts
  ASSERT_TRUE(Sheet->GetUsedRect(R));
  EXPECT_EQ(R.RowFrom, 10);
  EXPECT_EQ(R.RowTo, 10);
  EXPECT_EQ(R.ColumnFrom, 2);
  EXPECT_EQ(R.ColumnTo, 2);
  // The outermost row and column come from different cells: (3, 200) gives the first row and last
  // column, (65535, 0) the last row and first column.
  Cells->GetCell(3, 200)->SetValue(Variant(1.0));
  Cells->GetCell(65535, 0)->SetValue(Variant(2.0));
  Cells->GetCell(40, 7);  // looked up only: not part of the sheet
  ASSERT_TRUE(Sheet->GetUsedRect(R));
  EXPECT_EQ(R.RowFrom, 3);
  EXPECT_EQ(R.RowTo, 65535);
  EXPECT_EQ(R.ColumnFrom, 0);
  EXPECT_EQ(R.ColumnTo, 200);
}

TEST_F(CellAttributes, ClearCellsRangeRemovesOnlyInside) {
  // Each value encodes its place, (3, 2) holding 32, so a cell that was moved or mixed up would
  // show in the loop at the end.
  for (uint16_t Row = 0; Row < 5; ++Row)
    for (uint16_t Col = 0; Col < 5; ++Col) Cells->GetCell(Row, Col)->SetValue(Variant(Row * 10.0 + Col));
  // The arguments are first row, last row, first column, last column. Here the rows are reversed
  // and in the next call the columns; either way nothing is removed.
  Cells->ClearCellsRange(3, 1, 0, 4);  // reversed
  Cells->ClearCellsRange(0, 4, 3, 1);
  EXPECT_EQ(Cells->Count(), 25);
  // Rows 1 to 3 by columns 1 to 2 are 6 cells, which leaves 25 - 6 = 19.
  Cells->ClearCellsRange(1, 3, 1, 2);
  EXPECT_EQ(Cells->Count(), 19);
  for (uint16_t Row = 0; Row < 5; ++Row)
    for (uint16_t Col = 0; Col < 5; ++Col) {
      const bool Inside = Row >= 1 && Row <= 3 && Col >= 1 && Col <= 2;
      TCell* C = Cells->FindCell(Row, Col);
      EXPECT_EQ(C == nullptr, Inside) << Row << "," << Col;
      if (C) {
        EXPECT_EQ(C->Value(), Variant(Row * 10.0 + Col));
      }
    }
}

TEST_F(CellAttributes, WindowOptionsAndFrozenPanes) {
  // A reference, so the later Freeze and UnFreeze calls show through it without asking again.
  const TSheetWindowOptions& O = Sheet->WindowOptions();
  EXPECT_TRUE(O.DisplayGrids);
  EXPECT_FALSE(O.DisplayRightToLeft);
  EXPECT_TRUE(O.DisplayRowColHeaders);
  EXPECT_TRUE(O.DisplayZero);
  EXPECT_EQ(O.FreezePoint.Row, 0);
  EXPECT_EQ(O.FreezePoint.Column, 0);
  EXPECT_EQ(O.ZoomPercent, 100);
  EXPECT_FALSE(O.PageBreakPreview);
  Sheet->Freeze(3, 2);
  EXPECT_EQ(O.FreezePoint.Row, 3);
  EXPECT_EQ(O.FreezePoint.Column, 2);
  // Changed between the two calls to show that UnFreeze resets the freeze point and leaves the
  // zoom alone.
  Sheet->WindowOptions().ZoomPercent = 85;
  Sheet->UnFreeze();
  EXPECT_EQ(O.FreezePoint.Row, 0);
  EXPECT_EQ(O.FreezePoint.Column, 0);
  EXPECT_EQ(O.ZoomPercent, 85);
}

TEST(Protection, PasswordVerifierOfKnownPasswords) {
  // Verifiers as python3-xlwt writes them into a PASSWORD record.
  struct Case {
    const char* Password;
    uint16_t Verifier;
  } Cases[] = {
      {"password", 0x83AF}, {"a", 0xCE88}, {"abc", 0xCC1A}, {"1234", 0xCC3D}, {"Secret15chars!!", 0x9949},
  };
  for (const Case& K : Cases) EXPECT_EQ(PasswordVerifier(K.Password), K.Verifier) << K.Password;
  // No characters: the length step alone.
  EXPECT_EQ(PasswordVerifier(""), 0xCE4B);
  try {
    PasswordVerifier("sixteen chars!!!");
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Sheet protection password must have 0-15 characters.");
  }
}

TEST(Protection, SheetProtectAndUnProtect) {
  TWorkbook W(1);
  TSheet* S = W.Sheets()->GetSheet(0);
  EXPECT_FALSE(S->IsProtected());
  EXPECT_EQ(S->ProtectMode(), 0x4400);
  // The mode given replaces the default 0x4400, which comes back once the protection is removed.
  S->ProtectWithMode("password", 0x0001);
  EXPECT_TRUE(S->IsProtected());
  EXPECT_EQ(S->ProtectPasswordHash(), 0x83AF);
  EXPECT_EQ(S->ProtectPassword(), "password");
  EXPECT_EQ(S->ProtectMode(), 0x0001);

  // The password differs only in its first letter's case, and the refusal keeps verifier and mode.
  EXPECT_FALSE(S->UnProtect("Password"));
  EXPECT_EQ(S->ProtectPasswordHash(), 0x83AF);
  EXPECT_EQ(S->ProtectMode(), 0x0001);
  // Seventeen characters: the call throws before it touches the protection already set, as the
  // next two checks show.
  EXPECT_THROW(S->Protect("0123456789abcdefg"), Exception);
  EXPECT_EQ(S->ProtectPasswordHash(), 0x83AF);
  EXPECT_EQ(S->ProtectPassword(), "password");

  EXPECT_TRUE(S->UnProtect("password"));
  EXPECT_FALSE(S->IsProtected());
  EXPECT_EQ(S->ProtectPassword(), "");
  EXPECT_EQ(S->ProtectMode(), 0x4400);

  // A verifier read from a file: the right password opens it, though the model never knew it.
  S->SetProtectPasswordHash(0xCC3D);
  // 0xCC3D is the verifier of "1234" in the table above. No password text was set here, so the
  // check can only go by the verifier.
  EXPECT_FALSE(S->UnProtect("4321"));
  EXPECT_TRUE(S->UnProtect("1234"));
  S->Protect("abc");
  S->UnProtectWithoutPassword();
  EXPECT_FALSE(S->IsProtected());
}

TEST(Protection, WorkbookProtectAndUnProtect) {
  TWorkbook W(1);
  W.Protect("abc");
  EXPECT_TRUE(W.IsProtected());
  EXPECT_EQ(W.ProtectPasswordHash(), 0xCC1A);
  EXPECT_FALSE(W.UnProtect("abd"));
  EXPECT_EQ(W.ProtectPasswordHash(), 0xCC1A);
  EXPECT_EQ(W.ProtectPassword(), "abc");
  EXPECT_TRUE(W.UnProtect("abc"));
  EXPECT_FALSE(W.IsProtected());
  EXPECT_EQ(W.ProtectPassword(), "");
  W.Protect("a");
  W.UnProtectWithoutPassword();
  // A verifier of 0 goes with no protection.
  EXPECT_EQ(W.ProtectPasswordHash(), 0);
  // Protected once more, so that Clear has something to take away.
  W.Protect("a");
  W.Clear();
  EXPECT_FALSE(W.IsProtected());
  EXPECT_EQ(W.ProtectPassword(), "");
}
