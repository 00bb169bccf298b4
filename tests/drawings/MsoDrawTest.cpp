/*
 * Tests how drawing records become pictures and cell comments on the sheets of a workbook. Records
 * go into a TMSOData in a fixed order: group data fills the picture store, a sheet's drawing data
 * adds shapes, and the object, text and note records that follow refer to those shapes.
 * PlaceDrawings then drops the shapes that nothing confirmed and puts the rest on the sheets of a
 * TWorkbook, while a TDrawingMeasure turns anchors into pixels. Two feeding helpers build
 * well-formed sheets, and the tests vary, cut or damage what they feed. Broken input is expected
 * to raise EXLS_INVALIDDRAWING.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

#include "DrawingRecordKit.h"
#include "drawings/XLSCellComment.h"
#include "drawings/XLSMsoDraw.h"
#include "platform/SysUtils.h"
#include "support/Raises.h"
#include "workbook/XLSError.h"
#include "workbook/XLSImages.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;
using upd::test::CodeOf;
using namespace upd::test::art;

namespace {

// The values run in pairs of cell index and offset: left column 1 at 256/1024 of its width, top
// row 2 at 128/256 of its height, right column 3 at 512/1024, bottom row 5 at 0. With an offset of
// 0, row 5 itself adds nothing to the height.
const Anchor kAnchor{1, 256, 2, 128, 3, 512, 5, 0};

// One sheet with a single picture frame pointing at store entry ABlipId, followed by an OBJ of
// kind AObjKind (none when 0).
void FeedPictureSheet(TMSOData& AData, int ASheet, int ABlipId, int AObjKind, int AShapeType = 75) {
  // The drawing must go in before the OBJ, because the object record applies to the shape read
  // last. In a new collection FirstDrawing yields two shapes, the patriarch at index 0 and the
  // frame at index 1.
  AData.AddMSODrawingData(FirstDrawing(ShapeContainer(AShapeType, ABlipId, kAnchor)), ASheet);
  if (AObjKind) AData.AddDescribesObjectData(Obj(AObjKind, 1), ASheet);
}

// A sheet with one note on D5 (row 4, column 3), written the way the program that made it does.
struct NoteParts {
  // The box covers columns 4 and 5 and rows 3 to 7, since its end cell (column 6, row 8) has
  // offset 0. Its place says nothing about the cell the note belongs to; that comes from NoteRec.
  Bytes Drawing = FirstDrawing(ShapeContainer(202, 0, Anchor{4, 0, 3, 0, 6, 0, 8, 0}, true));
  // Id 2 ties the parts together: NoteRec names the same id, and a note record whose id matches no
  // note shape of its sheet raises an error.
  Bytes Object = Obj(0x19, 2);
  Bytes Text = TxoText8(Ascii("Check ") + Bytes{0xE9});  // "Check é" with the high byte dropped
  // Two formatting runs and a closing one at position 7, the length of the text. At 8 bytes a run
  // they make the 24 bytes that FeedNoteSheet passes to Txo.
  Bytes Runs = TxoRunBytes({{0, 5}, {6, 6}}, 7);
  Bytes NoteRec = Note8(4, 3, 2, Bytes{'Z', 'o', 0xEB});  // "Zoë"
};

// Keeps the order the collection depends on: the shape, the note object that describes it, the
// text object, and last the note record that names the object id. The last argument of
// AddTextObjectData tells the piece: 0 the TXO record, 1 the text, 2 the formatting runs. A test
// replaces single members of P to vary one record while the others stay well formed.
void FeedNoteSheet(TMSOData& AData, int ASheet, const NoteParts& P = NoteParts()) {
  AData.AddMSODrawingData(P.Drawing, ASheet);
  AData.AddDescribesObjectData(P.Object, ASheet);
  AData.AddTextObjectData(Txo(7, 24), ASheet, 0);
  AData.AddTextObjectData(P.Text, ASheet, 1);
  AData.AddTextObjectData(P.Runs, ASheet, 2);
  AData.AddCommentData(P.NoteRec, ASheet);
}

// Columns are 64 pixels but column 2 is 100; rows are 17 but row 3 is hidden.
TDrawingMeasure TestMeasure() {
  TDrawingMeasure M;
  // One column differs from the others, so a width that skips or repeats a column comes out as
  // another sum.
  M.VisibleColumnWidthPx = [](TSheet&, uint16_t C) { return C == 2 ? 100 : 64; };
  // A hidden row measures 0, so it adds no height although an anchor spans it.
  M.VisibleRowHeightPx = [](TSheet&, uint16_t R) { return R == 3 ? 0 : 17; };
  M.RunDescription = [](std::string_view ARawRuns, size_t ALength) {
    std::string S;
    // Writes a run as position/font, so the note's three runs become "0/5;6/6;7/0;" and can be
    // compared as plain text, closing run included.
    for (const TTxoRun& R : TxoRuns(ARawRuns)) S += std::to_string(R.Position) + "/" + std::to_string(R.FontIndex) + ";";
    // Shows which text length was handed over with the runs, 7 for the note of NoteParts.
    return S + "of " + std::to_string(ALength);
  };
  return M;
}

}  // namespace

// Follows one PNG from the store, through the frame and its OBJ, to the image list of the sheet,
// and checks the state before and after placing.
TEST(MSOData, PictureConfirmedByAPictureObjectIsPlacedOnItsSheet) {
  TMSOData D;
  D.AddMSODrawingGroupData(DrawingGroup({BSE(6, BlipRecord(6, kPng))}));
  ASSERT_EQ(D.BLIPCount(), 1);
  EXPECT_EQ(D.GetBLIP(0)->BLIPType(), 6);
  // Store ids count from 1 while GetBLIP takes an index from 0, so blip id 1 in a frame means
  // entry 0.
  EXPECT_EQ(D.GetBLIP(0)->BLIPID(), 1);
  EXPECT_FALSE(D.GetBLIP(0)->IsEmpty());
  EXPECT_EQ(D.GetBLIP(0)->ImageData(), kPng);

  FeedPictureSheet(D, 1, 1, 0x08);
  // The patriarch of the group is a shape too, until nothing confirms it.
  ASSERT_EQ(D.ShapesCount(), 2);
  TMSOShapeImage* Shape = D.GetShape(1)->AsImage();
  ASSERT_NE(Shape, nullptr);
  EXPECT_EQ(Shape->BLIPID(), 1);
  EXPECT_EQ(Shape->ObjectID(), 1);
  EXPECT_EQ(Shape->SheetIndex(), 1);
  EXPECT_EQ(Shape->Anchor().ColumnToAddition, 512);

  TWorkbook W(2);
  PlaceDrawings(D, W, TestMeasure());
  // Placing has removed the patriarch, which no OBJ confirmed, and kept the picture shape.
  EXPECT_EQ(D.ShapesCount(), 1);
  EXPECT_EQ(W.Sheets()->GetSheet(0)->Images()->Count(), 0);
  TXLSImages& Images = *W.Sheets()->GetSheet(1)->Images();
  ASSERT_EQ(Images.Count(), 1);
  TXLSImage* I = Images.GetItem(0);
  ASSERT_NE(I->ImageData(), nullptr);
  EXPECT_EQ(*I->ImageData(), kPng);
  EXPECT_EQ(I->ImageType(), xlimgPNG);
  EXPECT_EQ(I->LeftColumn(), 1);
  EXPECT_EQ(I->TopRow(), 2);
  EXPECT_EQ(I->LeftColumnOffsetPx(), 16);  // 256 / 1024 of 64
  EXPECT_EQ(I->TopRowOffsetPx(), 8);       // 128 / 256 of 17 = 8.5, rounded to even
  // The right edge lies 512 / 1024 of 64 = 32 pixels into column 3 and the left edge 16 pixels
  // into column 1. With columns 1 (64) and 2 (100) between their starts, the width is 180.
  EXPECT_EQ(I->StretchToWidthPx(), 32 - 16 + 64 + 100);
  // The same sum over rows: bottom offset 0, top offset 8, then row 2 (17), row 3 (hidden, 0) and
  // row 4 (17), which gives 26.
  EXPECT_EQ(I->StretchToHeightPx(), 0 - 8 + 17 + 0 + 17);
  // No end cell is set: the stretch values in pixels carry the size, and -1 marks the right column
  // as unused.
  EXPECT_EQ(I->RightColumn(), -1);
}

// A frame with a valid picture id is still dropped unless object record and shape type agree on a
// picture, or a note record names the note. The cases break one of these at a time. A count of 0
// means the patriarch is gone as well.
TEST(MSOData, ShapesNoPictureOrNoteObjectConfirmedAreDropped) {
  struct Case {
    const char* Name;
    int ObjKind;
    int ShapeType;
  };
  for (const Case& C : {Case{"no object record", 0, 75}, Case{"chart object", 0x05, 75}, Case{"button object", 0x07, 75},
                        Case{"picture object on a control shape", 0x08, 201},
                        Case{"note object no note record named", 0x19, 202}}) {
    SCOPED_TRACE(C.Name);
    TMSOData D;
    D.AddMSODrawingGroupData(DrawingGroup({BSE(6, BlipRecord(6, kPng))}));
    // Kind 0 makes the helper leave the OBJ out altogether, which is the first case.
    FeedPictureSheet(D, 0, 1, C.ObjKind, C.ShapeType);
    TWorkbook W(1);
    PlaceDrawings(D, W, TestMeasure());
    EXPECT_EQ(D.ShapesCount(), 0);
    EXPECT_EQ(W.Sheets()->GetSheet(0)->Images()->Count(), 0);
  }
}

// Here the object record does confirm a picture, but the frame leads to no picture bytes. Ids
// count from 1, so 2 is already past a store of one entry, and 0 is the frame without a picture
// property.
TEST(MSOData, PictureWithoutAPictureInTheStoreIsDropped) {
  struct Case {
    const char* Name;
    std::vector<Bytes> Store;
    int BlipId;
  };
  const std::vector<Case> Cases = {
      {"empty store entry", {BSE(6, {})}, 1},
      {"beyond the store", {BSE(6, BlipRecord(6, kPng))}, 2},
      {"no store at all", {}, 1},
      {"no picture property", {BSE(6, BlipRecord(6, kPng))}, 0},
      {"entry with a picture record of no bytes", {BSE(6, BlipRecord(6, {}))}, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMSOData D;
    D.AddMSODrawingGroupData(DrawingGroup(C.Store));
    FeedPictureSheet(D, 0, C.BlipId, 0x08);
    // The dropping is done by this call alone, so no workbook and no placing are needed.
    D.DeleteUnconfirmedShapes();
    EXPECT_EQ(D.ShapesCount(), 0);
  }
}

// The store does not keep a record as it stands. Entry names go, and so do the identifiers of png,
// jpeg and dib, while dib, emf and wmf get a marker in front. For a dib it is "BMK" and 11 zero
// bytes, 14 in all, the size of a bitmap file header. For emf and wmf it is eight 0xFF, the kind
// and another 0xFF, with the 16-byte identifier kept behind it. Kind 4 keeps the whole record,
// header included, and TXLSImages finds no type for it.
TEST(MSOData, StoreEntriesKeepThePictureBytesWithTheKindsMarker) {
  const Bytes Meta = Ascii("metafile header and packed data");
  const Bytes Dib = U32(40) + Zeros(36) + Ascii("pixels");
  struct Case {
    const char* Name;
    Bytes Entry;
    uint8_t Kind;
    Bytes Want;
    TXLSImageType Type;
  };
  const std::vector<Case> Cases = {
      {"png", BSE(6, BlipRecord(6, kPng)), 6, kPng, xlimgPNG},
      {"png with two identifiers", BSE(6, BlipRecord(6, kPng, true)), 6, kPng, xlimgPNG},
      {"jpeg", BSE(5, BlipRecord(5, Ascii("\xFF\xD8\xFF\xE0..JFIF"))), 5, Ascii("\xFF\xD8\xFF\xE0..JFIF"), xlimgJPG},
      {"dib", BSE(7, BlipRecord(7, Dib)), 7, Ascii("BMK") + Zeros(11) + Dib, xlimgBMP},
      {"emf", BSE(2, BlipRecord(2, Meta)), 2, Bytes(8, 0xFF) + U8(2) + U8(0xFF) + Bytes(16, 0xAB) + Meta, xlimgEMF},
      {"wmf", BSE(3, BlipRecord(3, Meta)), 3, Bytes(8, 0xFF) + U8(3) + U8(0xFF) + Bytes(16, 0xAB) + Meta, xlimgWMF},
      {"named entry", BSE(6, BlipRecord(6, kPng), Ascii("p\0i\0c\0\0\0"s)), 6, kPng, xlimgPNG},
      {"name length given in characters", BSE(6, BlipRecord(6, kPng), Ascii("p\0i\0c\0\0\0"s), 3), 6, kPng, xlimgPNG},
      {"kind kept whole", BSE(4, BlipRecord(4, Meta)), 4, BlipRecord(4, Meta), xlimgNone},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMSOData D;
    // The empty entry behind the tested one shows that reading stopped at the right byte: a name
    // or second identifier counted wrongly would shift the start of entry 2.
    D.AddMSODrawingGroupData(DrawingGroup({C.Entry, BSE(6, {})}));
    ASSERT_EQ(D.BLIPCount(), 2);
    EXPECT_EQ(D.GetBLIP(0)->BLIPType(), C.Kind);
    EXPECT_EQ(D.GetBLIP(0)->ImageData(), C.Want);
    EXPECT_TRUE(D.GetBLIP(1)->IsEmpty());
    EXPECT_EQ(D.GetBLIP(1)->BLIPID(), 2);
    TXLSImages Images;
    // TXLSImages has to tell the kind from these same bytes, so a change to a marker must be made
    // on both sides.
    EXPECT_EQ(Images.AddFromStream(C.Want, 0, static_cast<int64_t>(C.Want.size()), 0, 0)->ImageType(), C.Type);
  }
}

// Shape, text and note record must end up as a single comment on the cell that the note record
// gives, and leave nothing in the image list.
TEST(MSOData, NoteBecomesOneStoredCommentOfItsCell) {
  TMSOData D;
  D.AddMSODrawingGroupData(DrawingGroup({}));
  FeedNoteSheet(D, 0);
  TWorkbook W(1);
  PlaceDrawings(D, W, TestMeasure());
  TSheet& S = *W.Sheets()->GetSheet(0);
  ASSERT_NE(S.CellComments(), nullptr);
  ASSERT_EQ(S.CellComments()->Count(), 1);
  TCellComment* C = S.CellComments()->GetItem(0);
  EXPECT_EQ(C->Row(), 4);
  EXPECT_EQ(C->Column(), 3);
  EXPECT_EQ(C->Text(), u"Check \u00E9");
  EXPECT_EQ(C->Author(), u"Zo\u00EB");
  EXPECT_EQ(C->WidthPx(), 64 + 64);        // columns 4 and 5
  EXPECT_EQ(C->HeightPx(), 0 + 17 * 4);    // rows 3 (hidden) to 7
  // This text is made by RunDescription of the measure, which receives the raw runs and the text
  // length.
  EXPECT_EQ(C->RichFormat(), "0/5;6/6;7/0;of 7");
  EXPECT_EQ(S.Images()->Count(), 0);
}

// The author is counted in characters, 4 here, though it takes 8 bytes; the flag true marks 16-bit
// characters. The text has 8 characters while FeedNoteSheet still passes 7 to Txo, and the whole
// text is expected. No group data is fed, since a note needs no picture store.
TEST(MSOData, NoteTextAndAuthorInSixteenBitCharacters) {
  NoteParts P;
  P.Text = TxoText16(u"Проверка");
  Bytes Author;
  for (char16_t Ch : std::u16string(u"Анна")) Author += U16(Ch);
  P.NoteRec = Note(0, 0, 2, Author, 4, true);
  TMSOData D;
  FeedNoteSheet(D, 0, P);
  TWorkbook W(1);
  // A default measure gives no run description, so RichFormat stays empty although runs were fed.
  // The two columns of the box count 64 pixels each.
  PlaceDrawings(D, W, TDrawingMeasure());
  TCellComment* C = W.Sheets()->GetSheet(0)->CellComments()->GetComment(0, 0);
  EXPECT_TRUE(C->Stored());
  EXPECT_EQ(C->Text(), u"Проверка");
  EXPECT_EQ(C->Author(), u"Анна");
  EXPECT_EQ(C->WidthPx(), 128);  // default columns without a measure
  EXPECT_EQ(C->RichFormat(), "");
}

// The notes on sheets 0 and 2 both use object id 2, so an id has to be matched within its sheet. A
// search over the whole collection could give both note records to the same shape.
TEST(MSOData, NotesAndPicturesOnSeveralSheetsGoToTheirOwnSheets) {
  TMSOData D;
  D.AddMSODrawingGroupData(DrawingGroup({BSE(6, BlipRecord(6, kPng))}));
  FeedNoteSheet(D, 0);
  FeedPictureSheet(D, 1, 1, 0x08);
  FeedNoteSheet(D, 2);
  TWorkbook W(3);
  PlaceDrawings(D, W, TestMeasure());
  EXPECT_EQ(W.Sheets()->GetSheet(0)->CellComments()->Count(), 1);
  // A sheet without comments has a null comment collection, unlike Images(), which returns a list
  // even when it is empty. Callers must test the former before use.
  EXPECT_EQ(W.Sheets()->GetSheet(1)->CellComments(), nullptr);
  EXPECT_EQ(W.Sheets()->GetSheet(1)->Images()->Count(), 1);
  EXPECT_EQ(W.Sheets()->GetSheet(2)->CellComments()->Count(), 1);
}

// The mismatch is found while the note record is read, before any placing. Sheet 0 holds a picture
// with id 1 and a note with id 2: id 9 exists nowhere, id 2 is asked for on sheet 1, and id 1
// belongs to the picture.
TEST(MSOData, NoteRecordMustNameANoteShapeOfItsSheet) {
  struct Case {
    const char* Name;
    int Sheet;
    int Id;
  };
  for (const Case& C : {Case{"unknown object id", 0, 9}, Case{"note of another sheet", 1, 2},
                        Case{"object id of a picture", 0, 1}}) {
    SCOPED_TRACE(C.Name);
    TMSOData D;
    D.AddMSODrawingGroupData(DrawingGroup({BSE(6, BlipRecord(6, kPng))}));
    FeedPictureSheet(D, 0, 1, 0x08);
    NoteParts P;
    D.AddMSODrawingData(P.Drawing, 0);
    D.AddDescribesObjectData(P.Object, 0);
    EXPECT_EQ(CodeOf([&] { D.AddCommentData(Note8(1, 1, C.Id, Ascii("Ann")), C.Sheet); }), EXLS_INVALIDDRAWING);
  }
}

// The records themselves are well formed, so feeding them must raise nothing. The limits broken
// here are those of the sheet and the workbook, which come into play in PlaceDrawings.
TEST(MSOData, PlacingRaisesForWhatCannotBePlaced) {
  {
    SCOPED_TRACE("note on a column beyond IV");
    TMSOData D;
    NoteParts P;
    // Columns count from 0, so IV is 255 and 256 is the first one out of range.
    P.NoteRec = Note8(0, 256, 2, Ascii("A"));
    FeedNoteSheet(D, 0, P);
    TWorkbook W(1);
    EXPECT_EQ(CodeOf([&] { PlaceDrawings(D, W, TestMeasure()); }), EXLS_INVALIDDRAWING);
  }
  {
    SCOPED_TRACE("picture on a sheet the workbook does not have");
    TMSOData D;
    D.AddMSODrawingGroupData(DrawingGroup({BSE(6, BlipRecord(6, kPng))}));
    FeedPictureSheet(D, 3, 1, 0x08);
    TWorkbook W(1);
    EXPECT_EQ(CodeOf([&] { PlaceDrawings(D, W, TestMeasure()); }), EXLS_INVALIDDRAWING);
  }
}

// AddTextObjectData goes by the kind of the last object record. After a picture object it ignores
// the data, malformed or not; after a note object it reads the data and requires the last shape to
// be a note.
TEST(MSOData, TextObjectIsReadOnlyAfterANoteObject) {
  TMSOData D;
  FeedPictureSheet(D, 0, 1, 0x08);
  // The last object was a picture: the text object belongs to something else and is passed over,
  // also when its parts would be malformed for a note.
  D.AddTextObjectData(Bytes{}, 0, 1);
  // Three bytes cannot hold a run of 8, yet nothing may be raised here.
  D.AddTextObjectData(Bytes{1, 2, 3}, 0, 2);
  EXPECT_EQ(D.ShapesCount(), 2);
  // After a note object the last shape must be a note.
  D.AddDescribesObjectData(Obj(0x19, 5), 0);
  // The last object is now a note, but the last shape is still the picture frame of type 75, so
  // text and runs are both refused.
  EXPECT_EQ(CodeOf([&] { D.AddTextObjectData(TxoText8(Ascii("x")), 0, 1); }), EXLS_INVALIDDRAWING);
  EXPECT_EQ(CodeOf([&] { D.AddTextObjectData(TxoRunBytes({}, 1), 0, 2); }), EXLS_INVALIDDRAWING);
}

// An OBJ that does not begin with the common part is passed over without an error, and the shape
// keeps the id -1. In the plain older layout 0x15 does occur, but at byte 8, behind the count and
// two other values, and must not be taken for the common part.
TEST(MSOData, OnlyTheCommonObjectDataAtTheStartOfAnObjectCounts) {
  struct Case {
    const char* Name;
    Bytes Obj;
    int WantId;
  };
  const std::vector<Case> Cases = {
      // A drop-down list's data may declare more than the record holds.
      {"list data after the common part",
       U16(0x15) + U16(18) + U16(0x08) + U16(7) + Zeros(14) + U16(0x13) + U16(0x1FEE) + Zeros(8), 7},
      // Older object layouts start with a 32-bit object count; count 0x15 looks like the common
      // part with size 0.
      {"older layout, 21st object", U32(0x15) + U16(0x08) + U16(3) + Zeros(30), -1},
      {"older layout", U32(2) + U16(0x08) + U16(3) + U16(0x15) + U16(4) + U16(0x08) + U16(3) + Zeros(20), -1},
      {"empty record", {}, -1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMSOData D;
    // Kind 0 feeds no OBJ, so an id found afterwards can come only from the record of the case.
    FeedPictureSheet(D, 0, 1, 0);
    EXPECT_EQ(CodeOf([&] { D.AddDescribesObjectData(C.Obj, 0); }), EXLS_NOERROR);
    EXPECT_EQ(D.GetShape(1)->ObjectID(), C.WantId);
  }
}

// An incomplete record is held back until the next piece arrives, so the borders between pieces
// must leave no trace: entry count, picture bytes and empty entries have to match those read from
// a single piece.
TEST(MSOData, DrawingGroupMayComeInPiecesCutAnywhere) {
  const Bytes Group = DrawingGroup({BSE(6, BlipRecord(6, kPng)), BSE(7, BlipRecord(7, U32(40) + Zeros(44))), BSE(6, {}),
                                    BSE(2, BlipRecord(2, Ascii("metafile")))});
  TMSOData Whole;
  Whole.AddMSODrawingGroupData(Group);
  ASSERT_EQ(Whole.BLIPCount(), 4);
  // Every cut into two pieces, and pieces of 7 bytes (shorter than a record header).
  std::vector<std::vector<Bytes>> Splits;
  // The bound includes Group.size(), so the cuts at both ends give an empty first or last piece.
  for (size_t Cut = 0; Cut <= Group.size(); ++Cut)
    Splits.push_back({Bytes(Group.begin(), Group.begin() + static_cast<std::ptrdiff_t>(Cut)),
                      Bytes(Group.begin() + static_cast<std::ptrdiff_t>(Cut), Group.end())});
  std::vector<Bytes> Small;
  // The std::min keeps the last piece within the data when the size is not a multiple of 7.
  for (size_t I = 0; I < Group.size(); I += 7)
    Small.emplace_back(Group.begin() + static_cast<std::ptrdiff_t>(I),
                       Group.begin() + static_cast<std::ptrdiff_t>(std::min(I + 7, Group.size())));
  Splits.push_back(Small);
  for (const auto& Pieces : Splits) {
    TMSOData D;
    for (const Bytes& P : Pieces) D.AddMSODrawingGroupData(P);
    ASSERT_EQ(D.BLIPCount(), Whole.BLIPCount()) << Pieces.front().size();
    for (int I = 0; I < D.BLIPCount(); ++I) {
      EXPECT_EQ(D.GetBLIP(I)->ImageData(), Whole.GetBLIP(I)->ImageData());
      EXPECT_EQ(D.GetBLIP(I)->IsEmpty(), Whole.GetBLIP(I)->IsEmpty());
    }
    // Sorting out the shapes also raises when group data stopped inside a record, so no error here
    // means that no bytes were left waiting.
    EXPECT_EQ(CodeOf([&] { D.DeleteUnconfirmedShapes(); }), EXLS_NOERROR);
  }
}

TEST(MSOData, SheetDrawingMayComeInPiecesCutAnywhere) {
  // A sheet's drawing runs on over MSODRAWING and CONTINUE records, cut anywhere (inside the
  // anchor, the properties, a record header): the pieces read as the whole does.
  const Bytes Drawing = FirstDrawing(ShapeContainer(75, 1, kAnchor));
  const Bytes Group = DrawingGroup({BSE(6, BlipRecord(6, kPng))});
  // Where the picture lands: left column, top row, offsets and size; all -1 when it is not placed.
  auto Place = [&](const std::vector<Bytes>& APieces) {
    // A new collection for each call, so bytes held back after one cut cannot reach the next.
    TMSOData D;
    D.AddMSODrawingGroupData(Group);
    for (const Bytes& P : APieces) D.AddMSODrawingData(P, 0);
    // Closes the drawing before the OBJ comes; a record still incomplete at this point would
    // raise.
    D.EndSheetDrawingData();
    D.AddDescribesObjectData(Obj(0x08, 1), 0);
    TWorkbook W(1);
    PlaceDrawings(D, W, TestMeasure());
    TXLSImages& Images = *W.Sheets()->GetSheet(0)->Images();
    // The parentheses matter: they give six elements of -1, where braces would give the two
    // elements 6 and -1.
    if (Images.Count() != 1) return std::vector<int32_t>(6, -1);
    const TXLSImage& I = *Images.GetItem(0);
    return std::vector<int32_t>{I.LeftColumn(), I.TopRow(), I.LeftColumnOffsetPx(), I.TopRowOffsetPx(),
                                I.StretchToWidthPx(), I.StretchToHeightPx()};
  };
  const std::vector<int32_t> Whole = Place({Drawing});
  // Without this check a picture that was never placed would give -1 throughout and still compare
  // equal for the cuts.
  ASSERT_EQ(Whole[0], 1);
  for (size_t Cut = 0; Cut <= Drawing.size(); ++Cut) {
    const Bytes A(Drawing.begin(), Drawing.begin() + static_cast<std::ptrdiff_t>(Cut));
    const Bytes B(Drawing.begin() + static_cast<std::ptrdiff_t>(Cut), Drawing.end());
    EXPECT_EQ(Place({A, B}), Whole) << Cut;
  }
}

TEST(MSOData, AfterADamagedPieceTheNextStartsAfresh) {
  // The damaged piece's held-back bytes go with the error: the next shape still reads.
  TMSOData D;
  D.AddMSODrawingGroupData(DrawingGroup({BSE(6, BlipRecord(6, kPng))}));
  // The record is complete, but its 10 bytes are too few for an anchor, so the error comes at once
  // instead of a wait for more data.
  EXPECT_EQ(CodeOf([&] { D.AddMSODrawingData(Rec(0xF010, 0, 0, Zeros(10)), 0); }), EXLS_INVALIDDRAWING);
  FeedPictureSheet(D, 0, 1, 0x08);
  TWorkbook W(1);
  EXPECT_EQ(CodeOf([&] { PlaceDrawings(D, W, TestMeasure()); }), EXLS_NOERROR);
  EXPECT_EQ(W.Sheets()->GetSheet(0)->Images()->Count(), 1);
}

TEST(MSOData, ShapesThatCannotBePlacedAreReportedWhenAskedTo) {
  // Given a skip event, a shape that cannot be placed is reported and the others are placed.
  TMSOData D;
  D.AddMSODrawingGroupData(DrawingGroup({BSE(6, BlipRecord(6, kPng))}));
  FeedPictureSheet(D, 3, 1, 0x08);  // a sheet the workbook lacks
  // The good picture comes after the bad one, so it is placed only if the work goes on after the
  // report.
  FeedPictureSheet(D, 0, 1, 0x08);
  TWorkbook W(1);
  std::vector<int32_t> Skipped;
  std::u16string Why;
  // Without this callback the same kind of input makes PlaceDrawings raise EXLS_INVALIDDRAWING, as
  // PlacingRaisesForWhatCannotBePlaced checks.
  PlaceDrawings(D, W, TestMeasure(), [&](const TMSOShape& AShape, const std::u16string& AWhy) {
    Skipped.push_back(AShape.SheetIndex());
    Why = AWhy;
  });
  // One report only: the patriarchs of both sheets are dropped as unconfirmed, and that is not
  // reported.
  EXPECT_EQ(Skipped, std::vector<int32_t>{3});
  // The reason is a Russian message; just its word for the sheet is checked, so the rest may be
  // reworded.
  EXPECT_NE(Why.find(u"листу"), std::u16string::npos);
  EXPECT_EQ(W.Sheets()->GetSheet(0)->Images()->Count(), 1);
}

TEST(MSOData, MalformedPiecesRaiseTheDrawingError) {
  // Each case starts from a collection that has read a note's drawing and note object.
  auto NoteReady = [](TMSOData& D) {
    NoteParts P;
    D.AddMSODrawingData(P.Drawing, 0);
    D.AddDescribesObjectData(P.Object, 0);
  };
  // Some of the cases below hold a reference to Png, which works because they run before the test
  // returns.
  const Bytes Png = BlipRecord(6, kPng);
  struct Case {
    const char* Name;
    std::function<void(TMSOData&)> Feed;
  };
  // When the error comes depends on the damage. A complete record with a wrong size raises in the
  // Add call, while one that declares more than its piece waits, and raises when the data is ended
  // or the shapes are sorted out. The fifth argument of Rec is the declared size, such as 20 over
  // 6 actual bytes. The note cases leave half a unit: 3 text bytes at 2 a character, 12 run bytes
  // at 8 a run. An author of 3 wide characters needs 6 bytes and gets 3.
  const std::vector<Case> Cases = {
      {"shape record shorter than its id", [](TMSOData& D) { D.AddMSODrawingData(Rec(0xF00A, 75, 2, U16(1)), 0); }},
      // A record longer than its piece waits for the next one; the sheet's drawing ending first
      // is the error.
      {"shape record longer than the data",
       [](TMSOData& D) { D.AddMSODrawingData(Rec(0xF00A, 75, 2, U32(1), 8), 0); D.EndSheetDrawingData(); }},
      {"properties longer than the data",
       [](TMSOData& D) { D.AddMSODrawingData(Rec(0xF00B, 2, 3, U16(0x4104) + U32(1), 20), 0); D.EndSheetDrawingData(); }},
      {"sheet drawing cut, found when the shapes are sorted out",
       [](TMSOData& D) { D.AddMSODrawingData(Rec(0xF00B, 2, 3, U16(0x4104) + U32(1), 20), 0); D.DeleteUnconfirmedShapes(); }},
      {"anchor shorter than an anchor", [](TMSOData& D) { D.AddMSODrawingData(Rec(0xF010, 0, 0, Zeros(18), 10), 0); }},
      {"anchor cut by the end of the data", [](TMSOData& D) { D.AddMSODrawingData(Rec(0xF010, 0, 0, Zeros(10)), 0); }},
      {"other record longer than the data",
       [](TMSOData& D) { D.AddMSODrawingData(Rec(0xF011, 0, 0, Zeros(2), 100), 0); D.EndSheetDrawingData(); }},
      {"group data ended inside a record",
       [](TMSOData& D) { D.AddMSODrawingGroupData(Rec(0xF00B, 0, 3, Zeros(4), 50)); D.EndDrawingGroupData(); }},
      {"group data ending inside a store entry",
       [](TMSOData& D) { D.AddMSODrawingGroupData(Rec(0xF007, 6, 2, Zeros(40), 100)); D.DeleteUnconfirmedShapes(); }},
      {"store entry shorter than its fixed part", [](TMSOData& D) { D.AddMSODrawingGroupData(Rec(0xF007, 6, 2, Zeros(20))); }},
      {"picture larger than its entry",
       [&](TMSOData& D) { D.AddMSODrawingGroupData(DrawingGroup({BSE(6, Png, {}, -1, Png.size() + 10)})); }},
      {"picture smaller than its header",
       [&](TMSOData& D) { D.AddMSODrawingGroupData(DrawingGroup({BSE(6, Png, {}, -1, 10)})); }},
      {"entry without a picture record",
       [](TMSOData& D) { D.AddMSODrawingGroupData(DrawingGroup({BSE(6, Ascii("garbage garbage garbage"))})); }},
      {"group data ending inside another record",
       [](TMSOData& D) { D.AddMSODrawingGroupData(Rec(0xF00B, 0, 3, Zeros(4), 50)); D.DeleteUnconfirmedShapes(); }},
      {"common object data longer than the record",
       [](TMSOData& D) { D.AddDescribesObjectData(U16(0x15) + U16(18) + Zeros(4), 0); }},
      {"note text without its option byte",
       [&](TMSOData& D) { NoteReady(D); D.AddTextObjectData(Bytes{}, 0, 1); }},
      {"note text of half a 16-bit character",
       [&](TMSOData& D) { NoteReady(D); D.AddTextObjectData(Bytes{1, 0x41, 0, 0x42}, 0, 1); }},
      {"note runs of part of a run",
       [&](TMSOData& D) { NoteReady(D); D.AddTextObjectData(Zeros(12), 0, 2); }},
      {"note record of 9 bytes", [&](TMSOData& D) { NoteReady(D); D.AddCommentData(Zeros(9), 0); }},
      {"note author longer than the record",
       [&](TMSOData& D) { NoteReady(D); D.AddCommentData(Note(0, 0, 2, Ascii("Ann"), 10, false), 0); }},
      {"16-bit note author longer than the record",
       [&](TMSOData& D) { NoteReady(D); D.AddCommentData(Note(0, 0, 2, Ascii("Ann"), 3, true), 0); }},
      {"note author without its option byte",
       [&](TMSOData& D) { NoteReady(D); D.AddCommentData(U16(0) + U16(0) + U16(0) + U16(2) + U16(1), 0); }},
  };
  for (const Case& C : Cases) {
    TMSOData D;
    EXPECT_EQ(CodeOf([&] { C.Feed(D); }), EXLS_INVALIDDRAWING) << C.Name;
  }
}

TEST(MSOData, CutAndDamagedRecordsNeverReadOutsideTheirData) {
  NoteParts P;
  // A png, a dib with two identifiers, a named metafile and an empty entry, so that cuts and
  // changes meet the different ways of reading an entry.
  const Bytes Group = DrawingGroup({BSE(6, BlipRecord(6, kPng)), BSE(7, BlipRecord(7, U32(40) + Zeros(40), true)),
                                    BSE(2, BlipRecord(2, Zeros(40)), Ascii("n\0\0\0"s)), BSE(6, {})});
  const Bytes Picture = FirstDrawing(ShapeContainer(75, 1, kAnchor));
  const Bytes PictureObj = Obj(0x08, 1);
  // Every record of a sheet with a picture and a note, each with the call that takes it.
  using Feed = std::function<void(TMSOData&, const Bytes&)>;
  // The list is in feeding order, which must stay: the object, text and note records depend on the
  // drawing before them. One record can thus be damaged while its neighbours stay whole.
  const std::vector<std::pair<Bytes, Feed>> Records = {
      {Group, [](TMSOData& D, const Bytes& B) { D.AddMSODrawingGroupData(B); }},
      {Picture, [](TMSOData& D, const Bytes& B) { D.AddMSODrawingData(B, 0); }},
      {PictureObj, [](TMSOData& D, const Bytes& B) { D.AddDescribesObjectData(B, 0); }},
      {P.Drawing, [](TMSOData& D, const Bytes& B) { D.AddMSODrawingData(B, 0); }},
      {P.Object, [](TMSOData& D, const Bytes& B) { D.AddDescribesObjectData(B, 0); }},
      {Txo(7, 24), [](TMSOData& D, const Bytes& B) { D.AddTextObjectData(B, 0, 0); }},
      {P.Text, [](TMSOData& D, const Bytes& B) { D.AddTextObjectData(B, 0, 1); }},
      {P.Runs, [](TMSOData& D, const Bytes& B) { D.AddTextObjectData(B, 0, 2); }},
      {P.NoteRec, [](TMSOData& D, const Bytes& B) { D.AddCommentData(B, 0); }},
  };
  // Feeds all records, record ADamaged replaced by ABytes; every failure must be the drawing
  // error, and whatever was read must place or fail the same way.
  auto Run = [&](size_t ADamaged, const Bytes& ABytes) {
    TMSOData D;
    TWorkbook W(1);
    // Placing is under the same CodeOf as feeding, so a record that reads without error but leaves
    // bad values behind is judged too.
    return CodeOf([&] {
      for (size_t I = 0; I < Records.size(); ++I) Records[I].second(D, I == ADamaged ? ABytes : Records[I].first);
      PlaceDrawings(D, W, TestMeasure());
    });
  };
  // SIZE_MAX matches no index, so this run feeds the records whole. It has to pass, or errors
  // found later could not be put down to the damage.
  ASSERT_EQ(Run(SIZE_MAX, {}), EXLS_NOERROR);
  // A cut record may read without an error, so this count makes sure that at least some cuts are
  // noticed.
  int Raised = 0;
  for (size_t R = 0; R < Records.size(); ++R) {
    const Bytes& Whole = Records[R].first;
    for (size_t Len = 0; Len < Whole.size(); ++Len) {
      const TXLSErrorCode Code = Run(R, Bytes(Whole.begin(), Whole.begin() + static_cast<std::ptrdiff_t>(Len)));
      ASSERT_TRUE(Code == EXLS_NOERROR || Code == EXLS_INVALIDDRAWING) << "record " << R << " cut to " << Len;
      Raised += Code == EXLS_INVALIDDRAWING;
    }
  }
  EXPECT_GT(Raised, 0);
  // With a fixed seed std::mt19937 gives the same numbers in each run, so a failing round can be
  // repeated.
  std::mt19937 Random(20240531);
  for (int Round = 0; Round < 3000; ++Round) {
    const size_t R = Random() % Records.size();
    Bytes Damaged = Records[R].first;
    // Keeps the remainder by Damaged.size() from dividing by zero.
    if (Damaged.empty()) continue;
    // Writes 1 to 4 random bytes; positions may coincide, and a byte may get the value it already
    // had. C++17 evaluates the right side of an assignment first, so the value is drawn before the
    // position.
    for (unsigned K = 1 + Random() % 4; K > 0; --K) Damaged[Random() % Damaged.size()] = static_cast<uint8_t>(Random());
    const TXLSErrorCode Code = Run(R, Damaged);
    // No error is a valid result as well: a changed letter in a text, for example, leaves the
    // record readable.
    ASSERT_TRUE(Code == EXLS_NOERROR || Code == EXLS_INVALIDDRAWING) << "round " << Round;
  }
}
