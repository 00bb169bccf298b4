/*
 * Checks the list of cell notes a sheet carries, from looking one up to storing, copying and
 * removing it. A lookup by row and column hands out a note even where there is none, and that note
 * enters the list only when a setter gives it something to keep. The tests therefore watch three
 * things together: the note's Stored flag, the list's Count, and FindComment, which answers null
 * for what is not stored. Rows, columns and list positions count from 0, while the character
 * positions in run descriptions count from 1 and include both ends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drawings/XLSCellComment.h"
#include "platform/SysUtils.h"
#include "support/Raises.h"
#include "workbook/XLSError.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;
using upd::test::CodeOf;

// Column 255 (IV) is the last one accepted, also on the last row tried, 65535. Count stays 0
// because neither the refused lookup nor the accepted one stores anything.
TEST(CellComments, ColumnBeyondIVIsRefused) {
  TCellComments Comments;
  EXPECT_EQ(CodeOf([&] { Comments.GetComment(0, 256); }), EXLS_BADROWCOL);
  EXPECT_EQ(CodeOf([&] { Comments.GetComment(65535, 255); }), EXLS_NOERROR);
  EXPECT_EQ(Comments.Count(), 0);
}

// GetComment answers a miss with a note that knows its cell and default size but is not in the
// list, so FindComment still gives null. Merely looking at a cell must not add a note to the
// sheet.
TEST(CellComments, LookupMissGivesAnUnstoredNoteOfTheDefaultSizeThatASizeStores) {
  TCellComments Comments;
  TCellComment* C = Comments.GetComment(4, 3);
  EXPECT_FALSE(C->Stored());
  EXPECT_EQ(C->Row(), 4);
  EXPECT_EQ(C->Column(), 3);
  EXPECT_EQ(C->WidthPx(), 128);
  EXPECT_EQ(C->HeightPx(), 75);
  EXPECT_TRUE(C->Text().empty());
  EXPECT_TRUE(C->Author().empty());
  EXPECT_TRUE(C->RichFormat().empty());
  EXPECT_EQ(Comments.Count(), 0);
  EXPECT_EQ(Comments.FindComment(4, 3), nullptr);

  C->SetWidthPx(128);  // any value stores, also the one it has
  EXPECT_TRUE(C->Stored());
  ASSERT_EQ(Comments.Count(), 1);
  EXPECT_EQ(Comments.GetItem(0), C);
  // The object handed out on the miss is itself the one now stored, so a pointer taken before the
  // first setter stays good after it.
  EXPECT_EQ(Comments.GetComment(4, 3), C);
  // Another miss leaves the stored note alone.
  EXPECT_FALSE(Comments.GetComment(4, 4)->Stored());
  EXPECT_EQ(Comments.FindComment(4, 3), C);
  EXPECT_THROW(Comments.GetItem(1), EListError);
}

// An empty text, author or run description leaves the note unstored, while a size stores it
// whatever the value, even a width of 0.
TEST(CellComments, WhichSettersStoreTheNote) {
  struct Case {
    const char* Name;
    std::function<void(TCellComment&)> Set;
    bool Stores;
  };
  const std::vector<Case> Cases = {
      {"text", [](TCellComment& C) { C.SetText(u"x"); }, true},
      {"empty text", [](TCellComment& C) { C.SetText(u""); }, false},
      {"author", [](TCellComment& C) { C.SetAuthor(u"Ann"); }, true},
      {"empty author", [](TCellComment& C) { C.SetAuthor(u""); }, false},
      {"runs", [](TCellComment& C) { C.SetRichFormat("1-1(style:b;);"); }, true},
      {"empty runs", [](TCellComment& C) { C.SetRichFormat(""); }, false},
      {"width", [](TCellComment& C) { C.SetWidthPx(0); }, true},
      {"height", [](TCellComment& C) { C.SetHeightPx(300); }, true},
  };
  for (const Case& K : Cases) {
    // A new list for each case, so that Count can only be 0 or 1 and shows what this one setter
    // did.
    TCellComments Comments;
    TCellComment* C = Comments.GetComment(1, 2);
    K.Set(*C);
    EXPECT_EQ(C->Stored(), K.Stores) << K.Name;
    EXPECT_EQ(Comments.Count(), K.Stores ? 1 : 0) << K.Name;
  }
}

TEST(CellComments, ClearRemovesAStoredNoteOnly) {
  TCellComments Comments;
  Comments.GetComment(0, 0)->SetText(u"a");
  Comments.GetComment(0, 1)->SetText(u"b");
  Comments.GetComment(0, 2)->SetText(u"c");
  // Removing the first of three notes moves the others down: b goes from position 1 to 0 and c
  // from 2 to 1. Lookups by cell must follow that move.
  Comments.GetComment(0, 0)->Clear();
  ASSERT_EQ(Comments.Count(), 2);
  EXPECT_EQ(Comments.GetItem(0)->Text(), u"b");
  EXPECT_EQ(Comments.GetComment(0, 2)->Text(), u"c");  // found by key after renumbering
  EXPECT_FALSE(Comments.GetComment(0, 0)->Stored());
  TCellComment* Tmp = Comments.GetComment(9, 9);
  Tmp->Clear();  // unstored: nothing happens
  // Clearing an unstored note leaves the object usable, still with its own cell.
  EXPECT_EQ(Tmp->Row(), 9);
  EXPECT_EQ(Comments.Count(), 2);
  Comments.Clear();
  EXPECT_EQ(Comments.Count(), 0);
  EXPECT_EQ(Comments.FindComment(0, 2), nullptr);
}

// With an author to add, the stored text becomes the author, a colon, a line feed and the text.
// "Ann:" and the line feed take 5 characters, so the bold run is 1-5 and "abc" lies at 6-8. Runs
// that were given are shifted by the same length: for "Bo" that is 4, so 1-2 becomes 5-6. Without
// given runs the text gets a plain run of its own, and an empty text gets none.
TEST(CellComments, AssignPutsTheAuthorInBoldBeforeTheText) {
  struct Case {
    const char* Name;
    std::u16string Text, Author;
    std::string Runs;
    bool AddAuthor;
    std::u16string WantText;
    std::string WantRuns;
  };
  const std::vector<Case> Cases = {
      {"author added", u"abc", u"Ann", "", true, u"Ann:\nabc",
       "1-5(style:b;font:Tahoma;size:8);6-8(font:Tahoma;size:8);"},
      {"author not added", u"abc", u"Ann", "", false, u"abc", "1-3(font:Tahoma;size:8);"},
      {"no author to add", u"abc", u"", "", true, u"abc", "1-3(font:Tahoma;size:8);"},
      {"given runs moved past the author", u"abcd", u"Bo", "1-2(style:i;size:8;);3-4(color:0000FF;);", true,
       u"Bo:\nabcd", "1-4(style:b;font:Tahoma;size:8);5-6(style:i;size:8;);7-8(color:0000FF;);"},
      {"empty text", u"", u"Ann", "", true, u"Ann:\n", "1-5(style:b;font:Tahoma;size:8);"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    TCellComments Comments;
    TCellComment* C = Comments.GetComment(2, 1);
    C->Assign(K.Text, K.Author, K.Runs, K.AddAuthor);
    EXPECT_EQ(C->Text(), K.WantText);
    EXPECT_EQ(C->Author(), K.Author);
    EXPECT_EQ(C->RichFormat(), K.WantRuns);
    EXPECT_TRUE(C->Stored());
    // Assign leaves the size alone; AssignWithSize below sets it too.
    EXPECT_EQ(C->WidthPx(), 128);
  }
  TCellComments Comments;
  TCellComment* Empty = Comments.GetComment(0, 0);
  // Asking for the author changes nothing when there is none, so a wholly empty assignment stores
  // no note.
  Empty->Assign(u"", u"", "", true);
  EXPECT_FALSE(Empty->Stored());

  TCellComment* Sized = Comments.GetComment(3, 3);
  Sized->AssignWithSize(u"x", u"", "", 200, 90, true);
  EXPECT_EQ(Sized->Text(), u"x");
  EXPECT_EQ(Sized->WidthPx(), 200);
  EXPECT_EQ(Sized->HeightPx(), 90);
}

// Both ends of a run move by the shift, so 1-3 by 5 gives 6-8, and the part in brackets is copied
// as it stands. Text that does not have the form of a run, a run without its closing bracket and a
// run with a ten-digit start come back unchanged.
TEST(CellComments, RunDescriptionShiftKeepsWhatIsNotARun) {
  EXPECT_EQ(ShiftRunDescription("1-3(x:y;);4-4(z;);", 2), "3-5(x:y;);6-6(z;);");
  EXPECT_EQ(ShiftRunDescription("1-3(x);tail", 5), "6-8(x);tail");
  EXPECT_EQ(ShiftRunDescription("junk", 5), "junk");
  EXPECT_EQ(ShiftRunDescription("1-3(no close", 5), "1-3(no close");
  EXPECT_EQ(ShiftRunDescription("1234567890-3(a);", 5), "1234567890-3(a);");
  EXPECT_EQ(ShiftRunDescription("", 5), "");
}

// The target keeps its own cell and becomes stored by the copy, which makes two notes in the list.
TEST(CellComments, CopyTakesContentAndSize) {
  TCellComments Comments;
  TCellComment* Src = Comments.GetComment(0, 0);
  Src->AssignWithSize(u"t", u"a", "1-1(style:b;);", 10, 20, false);
  TCellComment* Dst = Comments.GetComment(5, 5);
  Comments.Copy(*Src, *Dst);
  EXPECT_TRUE(Dst->Stored());
  EXPECT_EQ(Dst->Text(), u"t");
  EXPECT_EQ(Dst->Author(), u"a");
  EXPECT_EQ(Dst->RichFormat(), "1-1(style:b;);");
  EXPECT_EQ(Dst->WidthPx(), 10);
  EXPECT_EQ(Dst->HeightPx(), 20);
  EXPECT_EQ(Comments.Count(), 2);
}

// The default size is shared by all the tests in the process, so it is put back to 128 by 75
// before the checks. The note keeps 160 by 100, as it took its size when it was handed out.
TEST(CellComments, DefaultSizeFollowsTheMeasuringConstants) {
  SetCellCommentDefaultSize(160, 100);
  TCellComments Comments;
  TCellComment* C = Comments.GetComment(0, 0);
  SetCellCommentDefaultSize(128, 75);
  EXPECT_EQ(C->WidthPx(), 160);
  EXPECT_EQ(C->HeightPx(), 100);
}

// A sheet has no list until EnsureCellComments makes one. A second call returns the same list with
// its note still in it, and the other sheet stays without.
TEST(CellComments, SheetGetsItsNotesAttachedOnce) {
  TWorkbook W(2);
  TSheet* S = W.Sheets()->GetSheet(1);
  EXPECT_EQ(S->CellComments(), nullptr);
  TCellComments& C = EnsureCellComments(*S);
  EXPECT_EQ(S->CellComments(), &C);
  C.GetComment(1, 1)->SetText(u"n");
  EXPECT_EQ(&EnsureCellComments(*S), &C);
  EXPECT_EQ(S->CellComments()->Count(), 1);
  EXPECT_EQ(W.Sheets()->GetSheet(0)->CellComments(), nullptr);
}
