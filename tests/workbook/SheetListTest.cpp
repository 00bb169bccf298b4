// The workbook's list of sheets: adding, moving, copying and deleting sheets keeps every index
// and name right.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "support/Raises.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;
using upd::test::CodeOf;

namespace {

// The sheet names in list order, each checked to know its own position.
std::string Order(const TWorkbook& W) {
  // An empty list gives an empty string, which is what the step after Clear expects.
  std::string Out;
  for (int I = 0; I < W.Sheets()->Count(); ++I) {
    TSheet* S = W.Sheets()->GetSheet(I);
    // On a mismatch the result is this sentence instead of the list, so the caller's comparison
    // fails and prints which sheet holds the stale index.
    if (S->Index() != I) return "index of " + Utf16ToUtf8(S->Name()) + " is " + std::to_string(S->Index());
    if (!Out.empty()) Out += ",";
    Out += Utf16ToUtf8(S->Name());
  }
  return Out;
}

}  // namespace

// All steps edit the same workbook, so each expected order is the previous one plus a single edit,
// and adding or moving a step changes the expectations after it. The target of Move is the final
// position: Move(0, 3) on A,Sheet1,M,Sheet2,Sheet3,Z leaves A at index 3. AddTo and Copy also take
// a position equal to Count, which appends. Deleting a name that is absent is no error.
TEST(SheetList, EditsKeepEveryIndexRight) {
  TWorkbook W(3);  // Sheet1, Sheet2, Sheet3
  struct Step {
    const char* Name;
    std::function<void(TSheets&)> Edit;
    const char* Want;
  } Steps[] = {
      {"AddTo front", [](TSheets& L) { L.AddTo(0, u"A"); }, "A,Sheet1,Sheet2,Sheet3"},
      {"AddTo end", [](TSheets& L) { L.AddTo(L.Count(), u"Z"); }, "A,Sheet1,Sheet2,Sheet3,Z"},
      {"AddTo middle", [](TSheets& L) { L.AddTo(2, u"M"); }, "A,Sheet1,M,Sheet2,Sheet3,Z"},
      {"Move down", [](TSheets& L) { L.Move(0, 3); }, "Sheet1,M,Sheet2,A,Sheet3,Z"},
      {"Move up", [](TSheets& L) { L.Move(5, 0); }, "Z,Sheet1,M,Sheet2,A,Sheet3"},
      {"Move in place", [](TSheets& L) { L.Move(2, 2); }, "Z,Sheet1,M,Sheet2,A,Sheet3"},
      {"Delete", [](TSheets& L) { L.Delete(1); }, "Z,M,Sheet2,A,Sheet3"},
      {"DeleteByName", [](TSheets& L) { L.DeleteByName(u"A"); }, "Z,M,Sheet2,Sheet3"},
      {"DeleteByName absent", [](TSheets& L) { L.DeleteByName(u"a"); }, "Z,M,Sheet2,Sheet3"},
      {"Copy", [](TSheets& L) { L.Copy(2, 1, u"Copy"); }, "Z,Copy,M,Sheet2,Sheet3"},
      {"Copy to end", [](TSheets& L) { L.Copy(0, 5, u"Last"); }, "Z,Copy,M,Sheet2,Sheet3,Last"},
      {"Clear", [](TSheets& L) { L.Clear(); }, ""},
      {"AddTo empty", [](TSheets& L) { L.AddTo(0, u"Only"); }, "Only"},
  };
  for (const Step& S : Steps) {
    S.Edit(*W.Sheets());
    // Stops at the first wrong order, since the later steps would start from a wrong list and fail
    // as well.
    ASSERT_EQ(Order(W), S.Want) << S.Name;
  }
}

TEST(SheetList, BadPositionsAndNamesChangeNothing) {
  // With two sheets the valid indexes are 0 and 1, but 2 is still a valid place to insert. That is
  // why the bad targets for AddTo and Copy are 3, while Move, Delete and the source of Copy
  // already fail at 2.
  TWorkbook W(2);
  TSheets& L = *W.Sheets();
  for (const std::function<void()>& Bad : std::vector<std::function<void()>>{
           [&] { L.Move(2, 0); }, [&] { L.Move(0, 2); }, [&] { L.Move(-1, 0); }, [&] { L.Delete(2); },
           [&] { L.Delete(-1); }, [&] { L.AddTo(3, u"X"); }, [&] { L.AddTo(-1, u"X"); },
           [&] { L.Copy(2, 0, u"X"); }, [&] { L.Copy(0, 3, u"X"); }}) {
    try {
      Bad();
      ADD_FAILURE() << "no error";
    } catch (const EListError& E) {
      // Only the tail of the message is compared, because the index in front of it differs from
      // call to call.
      EXPECT_NE(std::string(E.what()).find(") out of bounds !"), std::string::npos) << E.what();
    }
  }
  // The positions are valid from here on, so the errors can only come from the names: one taken,
  // one empty, one taken again through AddTo.
  EXPECT_EQ(CodeOf([&] { L.Copy(0, 0, u"Sheet2"); }), EXLS_BADSHEETNAME);
  EXPECT_EQ(CodeOf([&] { L.Copy(0, 0, u""); }), EXLS_BADSHEETNAMELENGTH);
  EXPECT_EQ(CodeOf([&] { L.AddTo(0, u"Sheet1"); }), EXLS_BADSHEETNAME);
  // One check covers all the refused calls above: a sheet added, moved or removed before the error
  // was raised would show here.
  EXPECT_EQ(Order(W), "Sheet1,Sheet2");
}

TEST(SheetList, CopyTakesTheSheetsContent) {
  TWorkbook W(2);
  TSheet* Src = W.Sheets()->GetSheet(0);
  TCells* Cells = Src->Cells();
  Cells->GetCell(0, 0)->SetValue(Variant(u"Счёт-фактура"));
  Cells->GetCell(0, 0)->SetFontBold(true);
  Cells->GetCell(2, 1)->SetValue(Variant(7.5));
  Cells->GetCell(2, 1)->SetFormula("A1*3");
  Cells->GetCell(5, 5)->SetFillPattern(xlPatternSolid);  // a formatted blank
  Src->Rows()->GetRow(2)->SetHeight(30);
  Src->Rows()->GetRow(4)->SetHidden(true);
  Src->Columns()->GetColumn(1)->SetWidth(20);
  Src->GroupColumns(3, 4);
  // D1:E2 is rows 0 to 1 and columns 3 to 4 counted from zero, so the checks below look at cell
  // (0, 3) and at the far corner (1, 4).
  TRange* Merged = Src->Ranges()->AddFromA1Ref("D1:E2");
  Merged->MergeCells();
  Src->Ranges()->AddFromA1Ref("A1:B3")->SetName(u"Header");
  Src->PageSetup()->SetOrientation(xlLandscape);
  Src->PageSetup()->SetHeaderText(u"&P");
  Src->PageSetup()->PrintArea()->AddRect(0, 10, 0, 5);
  Src->PageSetup()->PrintTitleRows(0, 0);
  Src->PageBreaks()->Add(20, 0);
  Src->Images()->AddStretch("logo.png", 1, 1, 3, 4);
  Src->Images()->AddFromStream(std::vector<uint8_t>{'B', 'M', 1, 2, 3}, 0, 5, 6, 7);
  Src->Freeze(1, 0);
  Src->SetVisible(false);
  Src->Protect("1234");

  // Position 2 equals the count, so the copy goes to the end and the source keeps index 0.
  TSheet* Copy = W.Sheets()->Copy(0, 2, u"Copy");
  ASSERT_EQ(Order(W), "Sheet1,Sheet2,Copy");
  EXPECT_FALSE(Copy->Selected());
  TCells* C = Copy->Cells();
  ASSERT_EQ(C->Count(), Cells->Count());
  // FindCell returns null for a cell that is not stored, whereas GetCell would hand out a blank
  // temporary and hide a missing copy.
  EXPECT_EQ(C->FindCell(0, 0)->Value(), Variant(u"Счёт-фактура"));
  EXPECT_TRUE(C->FindCell(0, 0)->FontBold());
  EXPECT_EQ(C->FindCell(2, 1)->Formula(), "A1*3");
  EXPECT_EQ(C->FindCell(2, 1)->Value(), Variant(7.5));
  EXPECT_EQ(C->FindCell(5, 5)->FillPattern(), xlPatternSolid);
  EXPECT_TRUE(C->FindCell(0, 3)->Merged());
  // The height of 30 set above reads back as 40 pixels, the 4 to 3 ratio of pixels to points at 96
  // dots per inch.
  EXPECT_EQ(Copy->Rows()->FindRow(2)->HeightPx(), 40);
  EXPECT_TRUE(Copy->Rows()->FindRow(2)->SizeChanged());
  EXPECT_TRUE(Copy->Rows()->FindRow(4)->Hidden());
  EXPECT_DOUBLE_EQ(Copy->Columns()->FindColumn(1)->Width(), 20);
  EXPECT_EQ(Copy->Columns()->FindColumn(4)->OutlineLevel(), 1);
  ASSERT_EQ(Copy->Ranges()->RangesCount(), 2);
  EXPECT_TRUE(Copy->Ranges()->GetRange(0)->Merged());
  // The copied range must point to its new sheet; a link left on the source would break once that
  // sheet is deleted. The print area is checked for the same reason.
  EXPECT_EQ(Copy->Ranges()->GetRange(0)->Sheet(), Copy);
  EXPECT_NE(Copy->Ranges()->GetRangeByName(u"Header"), nullptr);
  TRangeRect Found;
  EXPECT_TRUE(Copy->FindMergedRectContainingCellCoord(1, 4, Found));
  EXPECT_EQ(Copy->PageSetup()->Orientation(), xlLandscape);
  EXPECT_EQ(Copy->PageSetup()->HeaderText(), u"&P");
  EXPECT_EQ(Copy->PageSetup()->PrintArea()->RectsCount(), 1);
  EXPECT_EQ(Copy->PageSetup()->PrintArea()->Sheet(), Copy);
  EXPECT_EQ(Copy->PageSetup()->PrintRowsOnEachPageTo(), 0);
  ASSERT_EQ(Copy->PageBreaks()->ItemsCount(), 1);
  EXPECT_EQ(Copy->PageBreaks()->GetItem(0).Row, 20);
  ASSERT_EQ(Copy->Images()->Count(), 2);
  EXPECT_EQ(Copy->Images()->GetItem(0)->FileName(), "logo.png");
  EXPECT_EQ(Copy->Images()->GetItem(0)->BottomRow(), 4);
  ASSERT_NE(Copy->Images()->GetItem(1)->ImageData(), nullptr);
  EXPECT_EQ(Copy->Images()->GetItem(1)->ImageData()->size(), 5u);
  EXPECT_EQ(Copy->Images()->GetItem(1)->TopRow(), 7);
  EXPECT_EQ(Copy->WindowOptions().FreezePoint.Row, 1);
  EXPECT_FALSE(Copy->Visible());
  EXPECT_EQ(Copy->ProtectPasswordHash(), 0xCC3D);

  // The copy is a sheet of its own.
  C->FindCell(2, 1)->SetValue(Variant(1.0));
  Copy->Rows()->FindRow(2)->SetHeight(10);
  EXPECT_EQ(Cells->FindCell(2, 1)->Value(), Variant(7.5));
  EXPECT_EQ(Src->Rows()->FindRow(2)->HeightPx(), 40);
  // Src and Cells must not be used after this. The copy moves from index 2 to 1 and has to keep
  // its text without the source.
  W.Sheets()->Delete(0);
  EXPECT_EQ(Order(W), "Sheet2,Copy");
  EXPECT_EQ(Copy->Cells()->FindCell(0, 0)->Value(), Variant(u"Счёт-фактура"));
}
