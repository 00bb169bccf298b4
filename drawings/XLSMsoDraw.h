#pragma once
// The drawing collection of a workbook being read: the picture store of the drawing group, and,
// over all sheets, the shapes of the drawing records with their anchors, confirmed by the object
// records and, for notes, completed by the text-object and note records. After the record stream
// the shapes nothing confirmed are dropped and the rest become pictures (TXLSImage) and notes
// (TCellComment) of their sheets: PlaceDrawings.
//
// How the reader feeds it, in file order, with the data of each record (the bytes after the
// 4-byte BIFF record header):
//   MSODRAWINGGROUP (00EB)  AddMSODrawingGroupData, with the data of each MSODRAWINGGROUP record
//                           of the globals and of each CONTINUE after them, in order (one call
//                           per record, or any of them joined: the group's records straddle
//                           them and are read once whole).
//   MSODRAWING (00EC)       AddMSODrawingData(data, sheet index), with the data of each
//                           MSODRAWING record of the sheet and of each CONTINUE after one, in
//                           order; also the CONTINUE after an OBJ and the third CONTINUE after a
//                           TXO, which carry drawing data. A sheet's drawing is one run of drawing
//                           records cut over these records: a record not yet whole waits for the
//                           next piece. EndSheetDrawingData after the sheet's last record.
//   OBJ (005D)              AddDescribesObjectData(data, sheet index).
//   TXO (01B6)              AddTextObjectData(data, sheet index, 0), its first CONTINUE with 1
//                           (the text), its second CONTINUE with 2 (the formatting runs).
//   NOTE (001C)             AddCommentData(data, sheet index).
// Every malformed piece raises EXLSError EXLS_INVALIDDRAWING; no read leaves the data handed in.
// After a raise the collection drops what it held back of that drawing data and takes the next
// piece as the start of new records, so a reader may pass the damaged piece over and go on.
//
// Only reading lives here. Writing drawings (the store entries, the shape map, the drawing
// records) belongs to the workbook writer.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/XLSWorkbook.h"

namespace upd {

// The header of one drawing record.
struct TMSORecordHeader {
  uint8_t Version = 0;    // 4 bits used
  uint16_t Instance = 0;  // 12 bits used
  uint16_t FBT = 0;       // record type
  uint32_t Length = 0;    // bytes after the 8-byte header
};

// Where a shape sits: cells, and offsets inside them in 1/1024 of the column width and 1/256 of
// the row height.
struct TMSOClientAnchor {
  int32_t ColumnFrom = 0;
  int32_t ColumnFromAddition = 0;
  int32_t RowFrom = 0;
  int32_t RowFromAddition = 0;
  int32_t ColumnTo = 0;
  int32_t ColumnToAddition = 0;
  int32_t RowTo = 0;
  int32_t RowToAddition = 0;
};

// One entry of the picture store.
class TMSOBLIP {
 public:
  // The picture's bytes: for a metafile (kinds 2, 3) a marker of eight bytes 0xFF, the kind byte
  // and 0xFF, then the stored picture record after its header; for a bitmap (kind 7) "BMK" and
  // eleven zero bytes standing for the bitmap file header, then the bitmap; for JPEG and PNG the
  // file as it is.
  const std::vector<uint8_t>& ImageData() const { return FImageData; }
  std::vector<uint8_t>& ImageData() { return FImageData; }

  const std::u16string& FileName() const { return FFileName; }
  void SetFileName(const std::u16string& AValue) { FFileName = AValue; }
  int32_t RefCount() const { return FRefCount; }
  void SetRefCount(int32_t AValue) { FRefCount = AValue; }
  int32_t OriginalWidthPx() const { return FOriginalWidthPx; }
  void SetOriginalWidthPx(int32_t AValue) { FOriginalWidthPx = AValue; }
  int32_t OriginalHeightPx() const { return FOriginalHeightPx; }
  void SetOriginalHeightPx(int32_t AValue) { FOriginalHeightPx = AValue; }
  // Picture kind: 2 EMF, 3 WMF, 5 JPEG, 6 PNG, 7 DIB (others kept as the file gives them).
  uint8_t BLIPType() const { return FBLIPType; }
  void SetBLIPType(uint8_t AValue) { FBLIPType = AValue; }
  int32_t BLIPID() const { return FBLIPID; }
  void SetBLIPID(int32_t AValue) { FBLIPID = AValue; }
  // The store entry held no picture.
  bool IsEmpty() const { return FIsEmpty; }
  void SetIsEmpty(bool AValue) { FIsEmpty = AValue; }

 private:
  std::vector<uint8_t> FImageData;
  std::u16string FFileName;
  int32_t FRefCount = 0;
  int32_t FOriginalWidthPx = 0;
  int32_t FOriginalHeightPx = 0;
  uint8_t FBLIPType = 0;
  int32_t FBLIPID = 0;
  bool FIsEmpty = false;
};

class TMSOShapeImage;
class TMSOShapeComment;

// A shape of any other kind (a chart, a control, a group...): kept only until the unconfirmed
// shapes are dropped.
class TMSOShape {
 public:
  virtual ~TMSOShape() = default;
  // The shape as a picture or a note, or nullptr.
  virtual TMSOShapeImage* AsImage() { return nullptr; }
  virtual TMSOShapeComment* AsComment() { return nullptr; }

  int32_t SheetIndex() const { return FSheetIndex; }
  void SetSheetIndex(int32_t AValue) { FSheetIndex = AValue; }
  const TMSOClientAnchor& Anchor() const { return FAnchor; }
  void SetAnchor(const TMSOClientAnchor& AValue) { FAnchor = AValue; }
  // -1 until an object record of a picture or a note confirms the shape.
  int32_t ObjectID() const { return FObjectID; }
  void SetObjectID(int32_t AValue) { FObjectID = AValue; }
  // The writer's shape id; reading leaves it 0.
  int32_t SPID() const { return FSPID; }
  void SetSPID(int32_t AValue) { FSPID = AValue; }
  // Where the drawing record that made the shape starts in the workbook stream (as handed to
  // AddMSODrawingData), for reporting a shape that cannot be placed.
  uint64_t RecordOffset() const { return FRecordOffset; }
  void SetRecordOffset(uint64_t AValue) { FRecordOffset = AValue; }

 private:
  uint64_t FRecordOffset = 0;
  int32_t FSheetIndex = 0;
  TMSOClientAnchor FAnchor;
  int32_t FObjectID = -1;
  int32_t FSPID = 0;
};

// A picture frame.
class TMSOShapeImage : public TMSOShape {
 public:
  TMSOShapeImage* AsImage() override { return this; }
  // 1-based position of its picture in the store; 0 = none.
  int32_t BLIPID() const { return FBLIPID; }
  void SetBLIPID(int32_t AValue) { FBLIPID = AValue; }

 private:
  int32_t FBLIPID = 0;
};

// The text box of a note.
class TMSOShapeComment : public TMSOShape {
 public:
  TMSOShapeComment* AsComment() override { return this; }
  // The note's cell; -1 until its note record names it.
  int32_t LinkedToRow() const { return FLinkedToRow; }
  void SetLinkedToRow(int32_t AValue) { FLinkedToRow = AValue; }
  int32_t LinkedToColumn() const { return FLinkedToColumn; }
  void SetLinkedToColumn(int32_t AValue) { FLinkedToColumn = AValue; }
  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& AValue) { FText = AValue; }
  const std::u16string& Author() const { return FAuthor; }
  void SetAuthor(const std::u16string& AValue) { FAuthor = AValue; }
  // The raw formatting runs of the text object, 8 bytes per run (TxoRuns decodes them).
  const std::string& RichFormat() const { return FRichFormat; }
  void SetRichFormat(const std::string& AValue) { FRichFormat = AValue; }

 private:
  int32_t FLinkedToRow = -1;
  int32_t FLinkedToColumn = -1;
  std::u16string FText;
  std::u16string FAuthor;
  std::string FRichFormat;
};

class TMSOData {
 public:
  TMSOData();
  ~TMSOData();
  TMSOData(const TMSOData&) = delete;
  TMSOData& operator=(const TMSOData&) = delete;

  int BLIPCount() const { return static_cast<int>(FBLIPs.size()); }
  int ShapesCount() const { return static_cast<int>(FShapes.size()); }
  // 0-based; EListError "List index (N) out of bounds" outside the list.
  TMSOBLIP* GetBLIP(int Index) const;
  TMSOShape* GetShape(int Index) const;
  // The store entry a picture shape points at, or nullptr when its id is outside the store.
  TMSOBLIP* PictureOf(const TMSOShapeImage& AShape) const;

  // The picture store: the data of MSODRAWINGGROUP records and their CONTINUE records, in
  // order, whole or in pieces. A record not yet whole waits for the next piece.
  void AddMSODrawingGroupData(std::span<const uint8_t> AData);
  // Shapes and anchors of one MSODRAWING record (or its CONTINUE) of sheet ASheetIndex, which
  // starts at ARecordOffset in the workbook stream. A record not yet whole waits for the next
  // piece of the same sheet.
  void AddMSODrawingData(std::span<const uint8_t> AData, int32_t ASheetIndex, uint64_t ARecordOffset = 0);
  // The sheet's drawing data has ended: raises EXLS_INVALIDDRAWING when it ended inside a
  // record (what was held back of it is dropped either way).
  void EndSheetDrawingData();
  // The same for the drawing-group data.
  void EndDrawingGroupData();
  // One OBJ record: a picture or note object confirms the last shape.
  void AddDescribesObjectData(std::span<const uint8_t> AData, int32_t ASheetIndex);
  // A TXO record (ContinueNumber 0, not read), its text (1) and its formatting runs (2); read only
  // while the last object record was a note's.
  void AddTextObjectData(std::span<const uint8_t> AData, int32_t ASheetIndex, int ContinueNumber);
  // One NOTE record: the cell and author of a note shape of sheet ASheetIndex.
  void AddCommentData(std::span<const uint8_t> AData, int32_t ASheetIndex);
  // Drops every shape that is neither a picture nor a note, that no object record confirmed,
  // that is a picture without a picture in the store, or that is a note no note record named.
  // Then raises EXLS_INVALIDDRAWING when the drawing-group or a sheet's drawing data ended
  // inside a record and that was not ended yet.
  void DeleteUnconfirmedShapes();

 private:
  void ReadBSE(std::span<const uint8_t> AData, size_t& APos);
  // Read the whole records at the start of AData (of the group, of a sheet's drawing); return
  // the bytes they took.
  size_t ReadGroupRecords(std::span<const uint8_t> AData);
  size_t ReadDrawingRecords(std::span<const uint8_t> AData);
  TMSOShape* LastShape() const { return FShapes.empty() ? nullptr : FShapes.back().get(); }
  TMSOShapeComment& LastNoteShape() const;

  std::vector<std::unique_ptr<TMSOBLIP>> FBLIPs;
  std::vector<std::unique_ptr<TMSOShape>> FShapes;
  TMSORecordHeader FRecord;
  // Drawing-group bytes that do not yet hold a whole record.
  std::vector<uint8_t> FGroupPending;
  // The same of the drawing data of sheet FCurrentSheetIndex.
  std::vector<uint8_t> FDrawingPending;
  uint64_t FRecordOffset = 0;
  int32_t FCurrentSheetIndex = 0;
  int32_t FLastMSOOBJ = -1;
  bool FCurrentSpIsParsed = false;
};

// One formatting run of a note's text: from character Position on, font FontIndex of the
// workbook's font table.
struct TTxoRun {
  uint16_t Position = 0;
  uint16_t FontIndex = 0;
};
// The runs of a note's raw formatting runs, in order (the last one marks the end of the text).
std::vector<TTxoRun> TxoRuns(std::string_view ARichFormat);

// Where a shape lands on its sheet in pixels: its top-left cell, the offsets inside it and its
// size (at least 1 by 1).
struct TShapePlacement {
  int32_t LeftColumn = 0;
  int32_t TopRow = 0;
  int32_t LeftColumnOffsetPx = 0;
  int32_t TopRowOffsetPx = 0;
  int32_t WidthPx = 1;
  int32_t HeightPx = 1;
};

// What placing needs from parts of the model the drawing library does not see: the visible
// (0 when hidden) width and height in pixels of a sheet's columns and rows, and the run
// description of a note's runs, which needs the workbook's font table (made as for rich shared
// strings). RunDescription gets the note's raw runs (8 bytes each: character position, font
// index, 4 bytes not used; TxoRuns decodes them) and the length of its text. Left empty, columns
// are 64 and rows 17 pixels (their defaults at 96 dpi) and notes get no run description.
struct TDrawingMeasure {
  std::function<int32_t(TSheet& ASheet, uint16_t AColumn)> VisibleColumnWidthPx;
  std::function<int32_t(TSheet& ASheet, uint16_t ARow)> VisibleRowHeightPx;
  std::function<std::string(std::string_view ARawRuns, size_t ATextLength)> RunDescription;
};

// The anchor in pixels: offsets are fraction x visible size (/1024 for columns, /256 for rows),
// rounded half to even; the size runs from the left offset to the right one over the visible
// sizes of the columns (rows) in between.
TShapePlacement AnchorToPixels(const TMSOClientAnchor& AAnchor, TSheet& ASheet, const TDrawingMeasure& AMeasure);

// A shape PlaceDrawings passes over, and why (in Russian, for the user).
using TDrawingSkipEvent = std::function<void(const TMSOShape& AShape, const std::u16string& AWhy)>;

// The after-stream step: drops the unconfirmed shapes, then puts every picture on its sheet
// (TXLSImages::AddStretchFromStreamPx with the whole picture) and every note into its sheet's
// TCellComments (attached when the sheet has none): text, author, size in pixels (at most 65535)
// and run description. A sheet index outside the workbook, a picture outside the store, or a note
// cell outside rows 0..65535 and columns 0..255 raises EXLSError EXLS_INVALIDDRAWING; with
// AOnSkip given, such a shape is reported through it and passed over instead, and the others are
// placed.
void PlaceDrawings(TMSOData& AData, TWorkbook& AWorkbook, const TDrawingMeasure& AMeasure,
                   const TDrawingSkipEvent& AOnSkip = {});

}  // namespace upd
