/*
 * Checks the workbook, its sheet names and above all the cell store of a sheet. GetCell returns
 * the stored cell or, on a miss, one temporary cell that the sheet keeps until the next miss;
 * FindCell returns null instead. Setting a value or changing the format index moves the temporary
 * into the store, and from then on its pointer is found by coordinates and by item index. The
 * tests build a fresh workbook each and follow cells through storing, refusal, clearing, row
 * insertion and the release of their memory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/SysUtils.h"
#include "support/Raises.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;
using upd::test::CodeOf;

TEST(Workbook, CreateMakesNamedSheetsAndSelectsTheFirst) {
  TWorkbook W(3);
  ASSERT_EQ(W.Sheets()->Count(), 3);
  for (int I = 0; I < 3; ++I) {
    TSheet* S = W.Sheets()->GetSheet(I);
    // Default names count from 1 while indexes count from 0.
    EXPECT_EQ(S->Name(), u"Sheet" + IntToStr(I + 1));
    EXPECT_EQ(S->Index(), I);
    EXPECT_EQ(S->Selected(), I == 0);
    EXPECT_TRUE(S->Visible());
    EXPECT_EQ(S->Workbook(), &W);
  }
  EXPECT_EQ(W.SheetByName(u"Sheet2"), W.Sheets()->GetSheet(1));
  // Lookup by name is case-sensitive, in line with the name rules below, which accept SHEET1
  // beside Sheet1.
  EXPECT_EQ(W.SheetByName(u"sheet2"), nullptr);
  EXPECT_EQ(TWorkbook(0).Sheets()->Count(), 0);
  EXPECT_EQ(W.ProcessingState(), psNothing);
}

TEST(Workbook, SheetIndexOutOfBounds) {
  TWorkbook W(2);
  EXPECT_NO_THROW(W.Sheets()->GetSheet(1));
  for (int Bad : {2, -1}) {
    try {
      W.Sheets()->GetSheet(Bad);
      FAIL() << Bad;
    } catch (const EListError& E) {
      // The whole text is compared, including the space and exclamation mark at the end, which the
      // similar message of the cell list does not have.
      EXPECT_EQ(std::string(E.what()), "List index (" + std::to_string(Bad) + ") out of bounds !");
    }
  }
}

// Clear keeps the palette object and the processing state, but resets the password hash to 0 and
// removes the sheets.
TEST(Workbook, ClearKeepsPaletteAndStateButDropsSheets) {
  TWorkbook W(2);
  W.Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetValue(Variant(1.0));
  W.SetProcessingState(psDataFromFile);
  W.SetProtectPasswordHash(0xCC3D);
  TXLPalette* Palette = W.Palette();
  W.Clear();
  EXPECT_EQ(W.Sheets()->Count(), 0);
  EXPECT_EQ(W.Palette(), Palette);
  EXPECT_EQ(W.ProcessingState(), psDataFromFile);
  EXPECT_EQ(W.ProtectPasswordHash(), 0);
  // The common cell data holds pointers to the workbook's tables. After Clear they must still
  // match the workbook's own, or cells made later would work on the wrong tables.
  EXPECT_EQ(W.CommonWorkbookCellData()->XFTable, W.XFTable());
  EXPECT_EQ(W.CommonWorkbookCellData()->FontTable, W.FontTable());
  EXPECT_EQ(W.CommonWorkbookCellData()->FormatStringsTable, W.FormatStrings());
  // The default name is free again and numbering restarts at 0.
  TSheet* S = W.Sheets()->Add(u"Sheet1");
  EXPECT_EQ(S->Index(), 0);
}

TEST(SheetNames, Rules) {
  struct Case {
    const char* Name;
    std::u16string SheetName;
    TXLSErrorCode Code;
  } Cases[] = {
      {"duplicate", u"Sheet1", EXLS_BADSHEETNAME},
      {"case differs", u"SHEET1", EXLS_NOERROR},
      {"empty", u"", EXLS_BADSHEETNAMELENGTH},
      {"blank", u" \t ", EXLS_BADSHEETNAME},
      {"255 characters", std::u16string(255, u'я'), EXLS_NOERROR},
      {"256 characters", std::u16string(256, u'я'), EXLS_BADSHEETNAMELENGTH},
      {"inner blanks", u"Лист 2", EXLS_NOERROR},
  };
  for (const auto& C : Cases) {
    // Each case gets its own workbook holding just Sheet1, so a name accepted earlier cannot make
    // a later one a duplicate.
    TWorkbook W(1);
    EXPECT_EQ(W.CheckSheetName(C.SheetName), C.Code) << C.Name;
    // Add must reach the same verdict as CheckSheetName. A refused name leaves one sheet, an
    // accepted one makes two.
    EXPECT_EQ(CodeOf([&] { W.Sheets()->Add(C.SheetName); }), C.Code) << C.Name;
    EXPECT_EQ(W.Sheets()->Count(), C.Code == EXLS_NOERROR ? 2 : 1) << C.Name;
  }
}

TEST(SheetNames, RenamingChecksAgainstTheWorkbook) {
  TWorkbook W(2);
  TSheet* S = W.Sheets()->GetSheet(0);
  EXPECT_EQ(CodeOf([&] { S->SetName(u"Sheet1"); }), EXLS_BADSHEETNAME);  // its own name counts as taken
  EXPECT_EQ(CodeOf([&] { S->SetName(u"Sheet2"); }), EXLS_BADSHEETNAME);
  EXPECT_EQ(CodeOf([&] { S->SetName(std::u16string(256, u'x')); }), EXLS_BADSHEETNAMELENGTH);
  // None of the three refused names may have replaced the old one.
  EXPECT_EQ(S->Name(), u"Sheet1");
  S->SetName(u"Шапка");
  EXPECT_EQ(S->Name(), u"Шапка");
  EXPECT_EQ(W.SheetByName(u"Шапка"), S);
}

TEST(Cells, CoordinatesAndStoring) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  // The row comes first and both numbers count from zero, so D5 is (4, 3).
  Cells->GetCell(4, 3)->SetValue(Variant(12.5));  // D5
  EXPECT_EQ(Cells->Count(), 1);
  TCell* D5 = Cells->GetCell(4, 3);
  EXPECT_TRUE(D5->Stored());
  EXPECT_EQ(D5->Value(), Variant(12.5));
  EXPECT_EQ(D5->Row(), 4);
  EXPECT_EQ(D5->Col(), 3);
  // The same numbers swapped: this fails if the store mixes up rows and columns.
  TCell* E4 = Cells->GetCell(3, 4);
  EXPECT_TRUE(E4->Value().IsEmpty());
  EXPECT_FALSE(E4->Stored());
  EXPECT_EQ(Cells->FindCell(4, 3), D5);
  EXPECT_EQ(Cells->FindCell(3, 4), nullptr);
  EXPECT_EQ(Cells->GetItem(0), D5);
  EXPECT_EQ(Cells->IndexOfItem(D5), 0);
  // A temporary cell has coordinates but no place in the list, hence -1.
  EXPECT_EQ(Cells->IndexOfItem(E4), -1);
}

TEST(Cells, LookupMissCreatesNoStoredCellAndTheNextMissReplacesIt) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  // This pointer is good only until the next miss, so the test does not touch First after fetching
  // Second.
  TCell* First = Cells->GetCell(10, 10);
  EXPECT_EQ(Cells->TmpItem(), First);
  EXPECT_EQ(Cells->Count(), 0);
  EXPECT_TRUE(First->Value().IsEmpty());
  TCell* Second = Cells->GetCell(11, 11);
  EXPECT_EQ(Cells->TmpItem(), Second);
  EXPECT_EQ(Second->Row(), 11);
  EXPECT_EQ(Cells->Count(), 0);
  EXPECT_EQ(Cells->FindCell(10, 10), nullptr);
  // Storing hands the temporary over to the store; the next miss makes a fresh one.
  Second->SetValue(Variant(u"x"));
  // The sheet no longer holds Second as its temporary; otherwise the next miss would replace a
  // cell that is now in the store.
  EXPECT_EQ(Cells->TmpItem(), nullptr);
  EXPECT_EQ(Cells->FindCell(11, 11), Second);
  TCell* Third = Cells->GetCell(12, 12);
  EXPECT_NE(Third, Second);
  EXPECT_EQ(Cells->GetCell(11, 11)->Value(), Variant(u"x"));
}

// Columns run from 0 to 255. Rows use the full 16-bit range, so (65535, 255) is the last cell and
// must be stored like the others.
TEST(Cells, ColumnBounds) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  EXPECT_EQ(CodeOf([&] { Cells->GetCell(0, 256); }), EXLS_BADROWCOL);
  EXPECT_EQ(CodeOf([&] { Cells->GetCell(0, 0xFFFF); }), EXLS_BADROWCOL);
  TCell* Last = Cells->GetCell(65535, 255);
  Last->SetValue(Variant(1.0));
  EXPECT_EQ(Cells->FindCell(65535, 255), Last);
  try {
    Cells->GetCell(1, 300);
  } catch (const EXLSError& E) {
    EXPECT_STREQ(E.what(), "Invalid row or column number.");
  }
}

// The limit is 65535 characters for wide and 8-bit text alike; one more is refused.
TEST(Cells, TextLengthLimit) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  struct Case {
    Variant Value;
    bool Accepted;
  } Cases[] = {
      {Variant(std::u16string(65535, u'a')), true},
      {Variant(std::u16string(65536, u'a')), false},
      {Variant::FromUString(std::u16string(65536, u'a')), false},
      {Variant::FromAnsi(std::string(65535, 'a')), true},
      {Variant::FromAnsi(std::string(65536, 'a')), false},
  };
  int Row = 0;
  for (const auto& C : Cases) {
    // Each case takes a row of its own, so the cell starts out blank and unstored.
    TCell* Cell = Cells->GetCell(static_cast<uint16_t>(Row), 0);
    int Before = Cells->Count();
    EXPECT_EQ(CodeOf([&] { Cell->SetValue(C.Value); }), C.Accepted ? EXLS_NOERROR : EXLS_BADCELLVALUE) << Row;
    // A refused value must not leave an empty cell behind in the store.
    EXPECT_EQ(Cells->Count(), Before + (C.Accepted ? 1 : 0)) << Row;
    if (!C.Accepted) {
      EXPECT_TRUE(Cell->Value().IsEmpty()) << Row;
    }
    ++Row;
  }
}

TEST(Cells, RefusedKindsLeaveTheCellAlone) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  TCell* C = Cells->GetCell(0, 0);
  C->SetValue(Variant(3.0));
  for (TVarType K : {varError, varDispatch, varDecimal, varUInt64, varUnknown}) {
    try {
      C->SetValue(Variant::FromOther(K, 7));
      ADD_FAILURE() << VarTypeName(K);
    } catch (const EXLSError& E) {
      EXPECT_EQ(E.ErrorCode(), EXLS_BADCELLVALUE);
      EXPECT_STREQ(E.what(), "Invalid cell value or type.");
    }
    // The same cell goes through all the refused kinds, so its 3.0 must survive each of them.
    EXPECT_EQ(C->Value(), Variant(3.0));
  }
}

// A null value is kept in the cell but does not store it, while an empty variant does, although
// both look like no value.
TEST(Cells, NullDoesNotStoreButEmptyDoes) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  TCell* A = Cells->GetCell(0, 0);
  A->SetValue(Variant::Null());
  EXPECT_EQ(Cells->Count(), 0);
  EXPECT_FALSE(A->Stored());
  EXPECT_TRUE(A->Value().IsNull());
  A->SetValue(Variant());
  EXPECT_EQ(Cells->Count(), 1);
  EXPECT_TRUE(A->Stored());
}

TEST(Cells, ClearRemovesStoredCellsAndRenumbers) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  for (uint16_t R = 0; R < 3; ++R) Cells->GetCell(R, 0)->SetValue(Variant(static_cast<double>(R)));
  Cells->GetCell(1, 0)->Clear();
  EXPECT_EQ(Cells->Count(), 2);
  EXPECT_EQ(Cells->FindCell(1, 0), nullptr);
  // Removing the middle one of three cells closes the gap: the cell of row 2 moves from item 2 to
  // item 1, and its own idea of its index has to follow.
  EXPECT_EQ(Cells->GetItem(1), Cells->FindCell(2, 0));
  EXPECT_EQ(Cells->IndexOfItem(Cells->FindCell(2, 0)), 1);
  TCell* Tmp = Cells->GetCell(9, 9);
  Tmp->Clear();  // not stored: left as it is
  EXPECT_EQ(Cells->TmpItem(), Tmp);
  EXPECT_EQ(Cells->Count(), 2);
  try {
    Cells->GetItem(2);
    FAIL();
  } catch (const EListError& E) {
    EXPECT_STREQ(E.what(), "List index (2) out of bounds");
  }
}

TEST(Cells, ManyCellsStayFindable) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  // Columns 0, 5, ... 255 make 52 cells a row, 15600 in all. The value R * 1000 + C is different
  // for every cell, so a lookup that lands on the wrong one is noticed.
  for (uint16_t R = 0; R < 300; ++R)
    for (uint16_t C = 0; C < 256; C += 5) Cells->GetCell(R, C)->SetValue(Variant(R * 1000.0 + C));
  EXPECT_EQ(Cells->Count(), 300 * 52);
  for (uint16_t R = 0; R < 300; R += 7)
    for (uint16_t C = 0; C < 256; C += 5) ASSERT_EQ(Cells->FindCell(R, C)->Value(), Variant(R * 1000.0 + C));
  // Column 1 is never filled, so a miss must stay a miss in a full store.
  EXPECT_EQ(Cells->FindCell(0, 1), nullptr);
}

TEST(Cells, CellsStoredInAnyOrderStayFindable) {
  // Reading stores cells row by row; every other order and the far corners must work as well.
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  // Starts at the far corner and jumps about; rows 32767 and 32768 sit on either side of the point
  // where a signed 16-bit number would turn negative.
  const std::pair<uint16_t, uint16_t> Coords[] = {{65535, 255}, {0, 0}, {40000, 3}, {5, 200}, {32768, 0}, {32767, 255}};
  for (auto [R, C] : Coords) Cells->GetCell(R, C)->SetValue(Variant(R + C / 1000.0));
  for (auto [R, C] : Coords) {
    TCell* Found = Cells->FindCell(R, C);
    ASSERT_NE(Found, nullptr) << R << "," << C;
    EXPECT_EQ(Found->Value(), Variant(R + C / 1000.0));
    EXPECT_EQ(Cells->GetCell(R, C), Found);
  }
  // Direct neighbours of stored cells must not be taken for them.
  EXPECT_EQ(Cells->FindCell(5, 201), nullptr);
  EXPECT_EQ(Cells->FindCell(65535, 254), nullptr);
  EXPECT_EQ(Cells->Count(), 6);
}

TEST(Cells, CellsMovedByAnEditStayFindable) {
  // Inserted rows push cells beyond every coordinate stored so far.
  TWorkbook W(1);
  TSheet* Sheet = W.Sheets()->GetSheet(0);
  TCells* Cells = Sheet->Cells();
  for (uint16_t R = 0; R < 5; ++R) Cells->GetCell(R, 0)->SetValue(Variant(static_cast<double>(R)));
  Sheet->Rows()->InsertRows(1, 1000);  // after row 1: rows 2..4 go to 1002..1004
  for (uint16_t R = 2; R < 5; ++R) {
    ASSERT_NE(Cells->FindCell(R + 1000, 0), nullptr) << R;
    EXPECT_EQ(Cells->FindCell(R + 1000, 0)->Value(), Variant(static_cast<double>(R)));
    // The old coordinates must be empty, so a moved cell is not found in two places.
    EXPECT_EQ(Cells->FindCell(R, 0), nullptr);
  }
  EXPECT_EQ(Cells->GetCell(1004, 0)->Value(), Variant(4.0));
}

// The inner block destroys the workbook before the memory is measured. Each sheet gets 2000 * 10 =
// 20000 cells, and clearing one and storing it again leaves that count unchanged.
TEST(Cells, CellMemoryGoesBackWithTheLastWorkbook) {
  {
    TWorkbook W(2);
    for (int S = 0; S < 2; ++S) {
      TCells* Cells = W.Sheets()->GetSheet(S)->Cells();
      for (uint16_t R = 0; R < 2000; ++R)
        for (uint16_t C = 0; C < 10; ++C) Cells->GetCell(R, C)->SetValue(Variant(R * 10.0 + C));
      Cells->GetCell(7, 3)->Clear();  // a freed cell in the middle, its block reused below
      Cells->GetCell(7, 3)->SetValue(Variant(u"again"));
    }
    TCells* Cells = W.Sheets()->GetSheet(1)->Cells();
    EXPECT_EQ(Cells->Count(), 20000);
    // The last cell holds 1999 * 10 + 9 = 19999.
    EXPECT_EQ(Cells->FindCell(1999, 9)->Value(), Variant(19999.0));
    EXPECT_EQ(Cells->FindCell(7, 3)->Value(), Variant(u"again"));
  }
  // The figure belongs to the class, not to one workbook, so a workbook still holding cells
  // elsewhere in the program would make this fail.
  EXPECT_EQ(TCell::PoolBytes(), 0u);
}

TEST(Cells, AttributeStringIsSeparateFromTheValue) {
  TWorkbook W(1);
  TCell* C = W.Sheets()->GetSheet(0)->Cells()->GetCell(0, 0);
  EXPECT_EQ(C->StringData(), "");
  C->SetStringData("abc");
  EXPECT_EQ(C->StringData(), "abc");
  // Unlike a value, the attribute string does not move the cell into the store.
  EXPECT_FALSE(C->Stored());
  C->SetStringData("");
  EXPECT_EQ(C->StringData(), "");
}

TEST(Items, XFTableIndexStoresOnChangeOnly) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  TCell* C = Cells->GetCell(0, 0);
  // Writing back the index the cell already has is no change, so it stays a temporary.
  C->SetXFTableIndex(C->XFTableIndex());
  EXPECT_FALSE(C->Stored());
  C->SetXFTableIndex(C->XFTableIndex() + 1);
  EXPECT_TRUE(C->Stored());
}

TEST(Items, PreventStoreItems) {
  TWorkbook W(1);
  TCells* Cells = W.Sheets()->GetSheet(0)->Cells();
  // While this is set, a value reaches the cell but the cell stays out of the store.
  Cells->SetPreventStoreItems(true);
  TCell* C = Cells->GetCell(0, 0);
  C->SetValue(Variant(1.0));
  EXPECT_FALSE(C->Stored());
  EXPECT_EQ(Cells->Count(), 0);
  Cells->SetPreventStoreItems(false);
  // No other cell was looked up in between, so C is still the sheet's temporary. Lifting the block
  // stores nothing by itself; the next assignment does.
  C->SetValue(Variant(2.0));
  EXPECT_TRUE(C->Stored());
}
