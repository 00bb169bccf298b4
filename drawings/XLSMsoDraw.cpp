#include "drawings/XLSMsoDraw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drawings/XLSCellComment.h"
#include "records/RecordCursor.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "workbook/XLSError.h"

namespace upd {

namespace {

// Drawing record types.
constexpr uint16_t kFBTContainerFirst = 0xF000;  // drawing group, picture store, drawing,
constexpr uint16_t kFBTContainerLast = 0xF005;   // shape group, shape, solver containers
constexpr uint16_t kFBTBSE = 0xF007;
constexpr uint16_t kFBTSp = 0xF00A;
constexpr uint16_t kFBTOpt = 0xF00B;
constexpr uint16_t kFBTClientAnchor = 0xF010;
constexpr uint16_t kFBTBlipFirst = 0xF018;
constexpr uint16_t kFBTBlipLast = 0xF117;

// Shape types of the shape record's instance.
constexpr uint16_t kShapeTypePictureFrame = 75;
constexpr uint16_t kShapeTypeTextBox = 202;

// The property that names a picture frame's picture, and its flags.
constexpr uint16_t kPropPib = 0x0104;
constexpr uint16_t kPropIsBlipId = 0x4000;
constexpr uint16_t kPropIsComplex = 0x8000;

// Object kinds of the common object data, and that sub-record's type.
constexpr uint16_t kObjSubCmo = 0x0015;
constexpr int32_t kObjKindPicture = 0x08;
constexpr int32_t kObjKindNote = 0x19;

constexpr size_t kBSEFixedSize = 36;
constexpr size_t kClientAnchorSize = 18;

[[noreturn]] void InvalidDrawing() { throw EXLSError(EXLS_INVALIDDRAWING); }

// The collection's failure policy over the record cursor: a field that is not there is a
// malformed drawing.
void Need(bool ARead) {
  if (!ARead) InvalidDrawing();
}

template <typename T>
T Field(TRecordCursor& C) {
  T V = 0;
  Need(C.Read(V));
  return V;
}

std::span<const uint8_t> Take(TRecordCursor& C, uint64_t ACount) {
  std::span<const uint8_t> B;
  Need(ACount <= C.Remaining() && C.ReadBytes(static_cast<size_t>(ACount), B));
  return B;
}

void Skip(TRecordCursor& C, uint64_t ACount) { Take(C, ACount); }

// A cursor over AData from APos on.
TRecordCursor At(std::span<const uint8_t> AData, size_t APos) {
  TRecordCursor C(AData);
  Need(C.Seek(APos));
  return C;
}

TMSORecordHeader Header(TRecordCursor& C) {
  const uint32_t W = Field<uint32_t>(C);
  TMSORecordHeader H;
  H.Version = static_cast<uint8_t>(W & 0x0F);
  H.Instance = static_cast<uint16_t>((W >> 4) & 0x0FFF);
  H.FBT = static_cast<uint16_t>(W >> 16);
  H.Length = Field<uint32_t>(C);
  return H;
}

bool IsContainer(const TMSORecordHeader& H) { return H.FBT >= kFBTContainerFirst && H.FBT <= kFBTContainerLast; }

// Characters of these records: 16-bit ones take whole byte pairs, 8-bit ones are U+0000..U+00FF
// with the high byte dropped (not text in a code page).
std::u16string Chars(std::span<const uint8_t> ABytes, bool AWide) {
  if (AWide && ABytes.size() % 2) InvalidDrawing();
  return DecodeChars(ABytes, AWide ? ABytes.size() / 2 : ABytes.size(), AWide);
}

// Bytes the store keeps of a picture record after its header, and the marker before them.
struct TBLIPLayout {
  size_t HeaderSize = 0;
  std::vector<uint8_t> Marker;
};

TBLIPLayout LayoutOf(uint16_t AKind, uint16_t ABlipInstance) {
  TBLIPLayout L;
  switch (AKind) {
    case 2:  // EMF
    case 3:  // WMF
      // The rest of the record (identifiers, metafile header, packed data) is kept whole; the
      // marker tells the picture kind.
      L.HeaderSize = 8;
      L.Marker.assign(8, 0xFF);
      L.Marker.push_back(static_cast<uint8_t>(AKind));
      L.Marker.push_back(0xFF);
      break;
    case 5:     // JPEG
    case 6:     // PNG
    case 7:     // DIB
    case 0x11:  // TIFF
    case 0x12:  // CMYK JPEG
      // Header, one identifier (two when the instance's low bit is set), one tag byte.
      L.HeaderSize = 8 + 16 * ((ABlipInstance & 1) ? 2 : 1) + 1;
      if (AKind == 7) L.Marker = {'B', 'M', 'K', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      break;
    default:
      break;
  }
  return L;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMSOData

TMSOData::TMSOData() = default;
TMSOData::~TMSOData() = default;

TMSOBLIP* TMSOData::GetBLIP(int Index) const {
  if (Index < 0 || Index >= BLIPCount()) throw EListError::OutOfBounds(Index);
  return FBLIPs[static_cast<size_t>(Index)].get();
}

TMSOShape* TMSOData::GetShape(int Index) const {
  if (Index < 0 || Index >= ShapesCount()) throw EListError::OutOfBounds(Index);
  return FShapes[static_cast<size_t>(Index)].get();
}

TMSOBLIP* TMSOData::PictureOf(const TMSOShapeImage& AShape) const {
  if (AShape.BLIPID() < 1 || AShape.BLIPID() > BLIPCount()) return nullptr;
  return FBLIPs[static_cast<size_t>(AShape.BLIPID() - 1)].get();
}

TMSOShapeComment& TMSOData::LastNoteShape() const {
  TMSOShape* Last = LastShape();
  TMSOShapeComment* Note = Last ? Last->AsComment() : nullptr;
  if (!Note) InvalidDrawing();
  return *Note;
}

namespace {

// Drawing data comes in pieces cut anywhere: APiece joins what APending held back, ARead reads the
// whole records at the start and gives back the bytes they took, and the rest waits for the next
// piece. After a raise nothing is held back.
template <typename F>
void ReadPiece(std::vector<uint8_t>& APending, std::span<const uint8_t> APiece, F ARead) {
  try {
    if (APending.empty()) {
      const size_t Consumed = ARead(APiece);
      APending.assign(APiece.begin() + static_cast<std::ptrdiff_t>(Consumed), APiece.end());
    } else {
      APending.insert(APending.end(), APiece.begin(), APiece.end());
      const size_t Consumed = ARead(std::span<const uint8_t>(APending));
      APending.erase(APending.begin(), APending.begin() + static_cast<std::ptrdiff_t>(Consumed));
    }
  } catch (...) {
    APending.clear();
    throw;
  }
}

// The pieces have ended: what is held back is a record cut short (fewer than 8 bytes are no record).
void EndPieces(std::vector<uint8_t>& APending) {
  const bool Cut = APending.size() > 7;
  APending.clear();
  if (Cut) InvalidDrawing();
}

}  // namespace

void TMSOData::AddMSODrawingGroupData(std::span<const uint8_t> AData) {
  // The group's records run on over MSODRAWINGGROUP and CONTINUE records alike, cut anywhere.
  ReadPiece(FGroupPending, AData, [this](std::span<const uint8_t> A) { return ReadGroupRecords(A); });
}

void TMSOData::EndDrawingGroupData() { EndPieces(FGroupPending); }

size_t TMSOData::ReadGroupRecords(std::span<const uint8_t> AData) {
  TRecordCursor C(AData);
  size_t Consumed = 0;
  while (C.Remaining() > 7) {
    FRecord = Header(C);
    if (!IsContainer(FRecord)) {
      if (FRecord.Length > C.Remaining()) break;
      if (FRecord.FBT == kFBTBSE) {
        size_t Pos = C.Position();
        ReadBSE(AData, Pos);
        Need(C.Seek(Pos));
      } else {
        Skip(C, FRecord.Length);
      }
    }
    Consumed = C.Position();
  }
  return Consumed;
}

// One store entry: the fixed part, the name, then (unless the entry is empty) the picture record,
// whose bytes after its header become the entry's picture. APos is at the entry's data on entry
// and after the entry on return.
void TMSOData::ReadBSE(std::span<const uint8_t> AData, size_t& APos) {
  if (FRecord.Length > AData.size() - APos) InvalidDrawing();
  const std::span<const uint8_t> Entry = AData.subspan(APos, FRecord.Length);
  APos += FRecord.Length;

  TRecordCursor C(Entry);
  Skip(C, 20);
  const uint32_t Size = Field<uint32_t>(C);
  Skip(C, 9);
  const uint8_t NameLength = Field<uint8_t>(C);
  Skip(C, 2);

  auto BLIP = std::make_unique<TMSOBLIP>();
  const uint16_t Kind = FRecord.Instance;
  BLIP->SetBLIPType(static_cast<uint8_t>(Kind));
  BLIP->SetIsEmpty(Size == 0);
  if (Size != 0) {
    // The name length counts bytes; some writers counted characters without the terminating
    // zero. The picture record starts where a picture record header is found.
    size_t Start = 0;
    bool Found = false;
    for (size_t NameBytes : {size_t{NameLength}, size_t{NameLength} * 2 + 2}) {
      const size_t At = kBSEFixedSize + NameBytes;
      if (At + 8 > Entry.size()) continue;
      TRecordCursor Probe = upd::At(Entry, At);
      const TMSORecordHeader H = Header(Probe);
      if (H.FBT >= kFBTBlipFirst && H.FBT <= kFBTBlipLast) {
        Start = At;
        Found = true;
        break;
      }
      if (NameLength == 0) break;
    }
    if (!Found) InvalidDrawing();
    Need(C.Seek(Start));
    TRecordCursor Blip = upd::At(Entry, Start);
    const TMSORecordHeader BlipHeader = Header(Blip);
    const TBLIPLayout Layout = LayoutOf(Kind, BlipHeader.Instance);
    if (Size < Layout.HeaderSize) InvalidDrawing();
    Skip(C, Layout.HeaderSize);
    const std::span<const uint8_t> Picture = Take(C, Size - Layout.HeaderSize);
    std::vector<uint8_t>& Data = BLIP->ImageData();
    Data.reserve(Layout.Marker.size() + Picture.size());
    Data.assign(Layout.Marker.begin(), Layout.Marker.end());
    Data.insert(Data.end(), Picture.begin(), Picture.end());
  }
  FBLIPs.push_back(std::move(BLIP));
  FBLIPs.back()->SetBLIPID(BLIPCount());
}

void TMSOData::AddMSODrawingData(std::span<const uint8_t> AData, int32_t ASheetIndex, uint64_t ARecordOffset) {
  // What another sheet left over is no part of this sheet's drawing.
  if (ASheetIndex != FCurrentSheetIndex) FDrawingPending.clear();
  FCurrentSheetIndex = ASheetIndex;
  FRecordOffset = ARecordOffset;
  ReadPiece(FDrawingPending, AData, [this](std::span<const uint8_t> A) { return ReadDrawingRecords(A); });
}

void TMSOData::EndSheetDrawingData() { EndPieces(FDrawingPending); }

size_t TMSOData::ReadDrawingRecords(std::span<const uint8_t> AData) {
  TRecordCursor C(AData);
  size_t Consumed = 0;
  while (C.Remaining() > 7) {
    FRecord = Header(C);
    // A sheet's drawing is one container cut over many records: containers are entered, never
    // measured against what this record holds.
    if (IsContainer(FRecord)) {
      Consumed = C.Position();
      continue;
    }
    // The rest of the record comes with the next piece.
    if (FRecord.Length > C.Remaining()) break;
    switch (FRecord.FBT) {
      case kFBTSp: {
        if (FRecord.Length < 4) InvalidDrawing();
        Skip(C, FRecord.Length);  // the shape id and flags: the writer makes its own
        FCurrentSpIsParsed = false;
        std::unique_ptr<TMSOShape> Shape;
        if (FRecord.Instance == kShapeTypeTextBox)
          Shape = std::make_unique<TMSOShapeComment>();
        else if (FRecord.Instance == kShapeTypePictureFrame)
          Shape = std::make_unique<TMSOShapeImage>();
        else
          Shape = std::make_unique<TMSOShape>();
        Shape->SetSheetIndex(FCurrentSheetIndex);
        Shape->SetObjectID(-1);
        Shape->SetRecordOffset(FRecordOffset);
        FShapes.push_back(std::move(Shape));
        FCurrentSpIsParsed = true;
        break;
      }
      case kFBTOpt: {
        const size_t End = C.Position() + FRecord.Length;
        // The fixed part of each property; complex data follows them all and is passed over.
        for (int I = 0; I < FRecord.Instance && End - C.Position() >= 6; ++I) {
          const uint16_t Id = Field<uint16_t>(C);
          const uint32_t Value = Field<uint32_t>(C);
          if ((Id & 0x3FFF) == kPropPib && (Id & kPropIsBlipId) && !(Id & kPropIsComplex)) {
            TMSOShape* Last = LastShape();
            if (Last && Last->AsImage()) Last->AsImage()->SetBLIPID(static_cast<int32_t>(Value));
          }
        }
        Need(C.Seek(End));
        break;
      }
      case kFBTClientAnchor: {
        if (FRecord.Length < kClientAnchorSize) InvalidDrawing();
        TRecordCursor F;
        Need(C.Split(FRecord.Length, F));
        Skip(F, 2);
        TMSOClientAnchor A;
        A.ColumnFrom = Field<uint16_t>(F);
        A.ColumnFromAddition = Field<uint16_t>(F);
        A.RowFrom = Field<uint16_t>(F);
        A.RowFromAddition = Field<uint16_t>(F);
        A.ColumnTo = Field<uint16_t>(F);
        A.ColumnToAddition = Field<uint16_t>(F);
        A.RowTo = Field<uint16_t>(F);
        A.RowToAddition = Field<uint16_t>(F);
        if (FCurrentSpIsParsed) {
          if (!LastShape()) InvalidDrawing();
          LastShape()->SetAnchor(A);
        }
        break;
      }
      default:
        Skip(C, FRecord.Length);
        break;
    }
    Consumed = C.Position();
  }
  return Consumed;
}

void TMSOData::AddDescribesObjectData(std::span<const uint8_t> AData, int32_t /*ASheetIndex*/) {
  // Only the common object data is used, and it is always the first sub-record. An object record
  // that starts otherwise has an older layout (some writers still put one in, beginning with a
  // 32-bit object count) and confirms nothing; walking on through its bytes, or through the list
  // data of list and combo boxes (which declares no real size), would only misread them. The
  // older layout's count can look like the common part's type with a size below 4: such a
  // record is passed over too.
  TRecordCursor C(AData);
  if (C.Remaining() < 4) return;
  const uint16_t Type = Field<uint16_t>(C);
  const uint16_t Size = Field<uint16_t>(C);
  if (Type != kObjSubCmo || Size < 4) return;
  TRecordCursor Sub;
  Need(C.Split(Size, Sub));
  const int32_t Kind = Field<uint16_t>(Sub);
  const int32_t Id = Field<uint16_t>(Sub);
  if ((Kind == kObjKindNote || Kind == kObjKindPicture) && LastShape()) LastShape()->SetObjectID(Id);
  FLastMSOOBJ = Kind;
}

void TMSOData::AddTextObjectData(std::span<const uint8_t> AData, int32_t /*ASheetIndex*/, int ContinueNumber) {
  if (FLastMSOOBJ != kObjKindNote) return;
  if (ContinueNumber == 1) {
    TRecordCursor C(AData);
    const uint8_t Options = Field<uint8_t>(C);
    const std::span<const uint8_t> Text = Take(C, C.Remaining());
    TMSOShapeComment& Note = LastNoteShape();
    Note.SetText(Chars(Text, Options != 0));
  } else if (ContinueNumber == 2) {
    TMSOShapeComment& Note = LastNoteShape();
    // Whole runs of 8 bytes, the last one marking the end of the text.
    if (AData.size() % 8) InvalidDrawing();
    Note.SetRichFormat(std::string(reinterpret_cast<const char*>(AData.data()), AData.size()));
  }
}

void TMSOData::AddCommentData(std::span<const uint8_t> AData, int32_t ASheetIndex) {
  if (AData.size() < 10) InvalidDrawing();
  TRecordCursor C(AData);
  const uint16_t Row = Field<uint16_t>(C);
  const uint16_t Column = Field<uint16_t>(C);
  Skip(C, 2);
  const uint16_t ObjectId = Field<uint16_t>(C);
  const uint16_t AuthorLength = Field<uint16_t>(C);
  std::u16string Author;
  if (AuthorLength > 0) {
    const bool Wide = Field<uint8_t>(C) != 0;
    Author = Chars(Take(C, uint64_t{AuthorLength} * (Wide ? 2 : 1)), Wide);
    // 8-bit authors end at their first zero byte.
    if (!Wide) Author = CutAtZero(std::move(Author));
  }
  auto It = std::find_if(FShapes.begin(), FShapes.end(), [&](const std::unique_ptr<TMSOShape>& S) {
    return S->ObjectID() == ObjectId && S->SheetIndex() == ASheetIndex;
  });
  TMSOShapeComment* Note = It == FShapes.end() ? nullptr : (*It)->AsComment();
  if (!Note) InvalidDrawing();
  Note->SetAuthor(Author);
  Note->SetLinkedToRow(Row);
  Note->SetLinkedToColumn(Column);
  Note->SetSheetIndex(ASheetIndex);
}

void TMSOData::DeleteUnconfirmedShapes() {
  for (size_t I = FShapes.size(); I-- > 0;) {
    TMSOShape* S = FShapes[I].get();
    bool Keep = S->ObjectID() != -1 && (S->AsImage() || S->AsComment());
    if (Keep && S->AsImage()) {
      const TMSOBLIP* Picture = PictureOf(*S->AsImage());
      Keep = Picture && !Picture->IsEmpty() && !Picture->ImageData().empty();
    }
    // A note object that no note record named has no cell to go to.
    if (Keep && S->AsComment()) Keep = S->AsComment()->LinkedToRow() >= 0;
    if (!Keep) FShapes.erase(FShapes.begin() + static_cast<std::ptrdiff_t>(I));
  }
  // The group's data, or a sheet's, ended inside a record: the picture store or the drawing
  // was cut.
  EndDrawingGroupData();
  EndSheetDrawingData();
}

// ---------------------------------------------------------------------------------------------
// Placing

std::vector<TTxoRun> TxoRuns(std::string_view ARichFormat) {
  std::vector<TTxoRun> Runs;
  TRecordCursor C(ARichFormat);
  // Whole runs of 8 bytes: character position, font index, 4 bytes not used.
  TTxoRun R;
  while (C.Remaining() >= 8 && C.ReadWord(R.Position) && C.ReadWord(R.FontIndex) && C.Skip(4)) Runs.push_back(R);
  return Runs;
}

namespace {

constexpr int32_t kDefaultColumnWidthPx = 64;
constexpr int32_t kDefaultRowHeightPx = 17;

// Round half to even, as every pixel conversion of the model does.
int64_t RoundPx(double AValue) { return static_cast<int64_t>(std::nearbyint(AValue)); }

int32_t ClampInt32(int64_t AValue) {
  return static_cast<int32_t>(std::clamp<int64_t>(AValue, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Offset of the shape's edge inside its cell, and the size from edge to edge, along one axis.
void PlaceAxis(int32_t AFrom, int32_t AFromAddition, int32_t ATo, int32_t AToAddition, double AUnits,
               const std::function<int32_t(uint16_t)>& ASize, int32_t& AOffset, int32_t& ASpan) {
  auto SizeOf = [&](int32_t AIndex) { return static_cast<int64_t>(ASize(static_cast<uint16_t>(AIndex))); };
  const int64_t FromOffset = RoundPx(AFromAddition * static_cast<double>(SizeOf(AFrom)) / AUnits);
  const int64_t ToOffset = RoundPx(AToAddition * static_cast<double>(SizeOf(ATo)) / AUnits);
  int64_t Span = ToOffset - FromOffset;
  for (int32_t I = AFrom; I < ATo; ++I) Span += SizeOf(I);
  AOffset = ClampInt32(FromOffset);
  ASpan = ClampInt32(std::max<int64_t>(Span, 1));
}

}  // namespace

TShapePlacement AnchorToPixels(const TMSOClientAnchor& AAnchor, TSheet& ASheet, const TDrawingMeasure& AMeasure) {
  // Anchors are read as 16-bit values; anything else did not come from a file.
  auto InRange = [](int32_t V) { return V >= 0 && V <= 0xFFFF; };
  if (!InRange(AAnchor.ColumnFrom) || !InRange(AAnchor.ColumnTo) || !InRange(AAnchor.RowFrom) || !InRange(AAnchor.RowTo))
    InvalidDrawing();
  std::function<int32_t(uint16_t)> Width = [&](uint16_t C) {
    return AMeasure.VisibleColumnWidthPx ? AMeasure.VisibleColumnWidthPx(ASheet, C) : kDefaultColumnWidthPx;
  };
  std::function<int32_t(uint16_t)> Height = [&](uint16_t R) {
    return AMeasure.VisibleRowHeightPx ? AMeasure.VisibleRowHeightPx(ASheet, R) : kDefaultRowHeightPx;
  };
  TShapePlacement P;
  P.LeftColumn = AAnchor.ColumnFrom;
  P.TopRow = AAnchor.RowFrom;
  PlaceAxis(AAnchor.ColumnFrom, AAnchor.ColumnFromAddition, AAnchor.ColumnTo, AAnchor.ColumnToAddition, 1024.0, Width,
            P.LeftColumnOffsetPx, P.WidthPx);
  PlaceAxis(AAnchor.RowFrom, AAnchor.RowFromAddition, AAnchor.RowTo, AAnchor.RowToAddition, 256.0, Height,
            P.TopRowOffsetPx, P.HeightPx);
  return P;
}

namespace {

// Places one shape; gives back why it cannot be placed, or nothing when it was.
std::u16string PlaceShape(TMSOData& AData, TMSOShape& AShape, TSheets& ASheets, const TDrawingMeasure& AMeasure) {
  if (AShape.SheetIndex() < 0 || AShape.SheetIndex() >= ASheets.Count())
    return u"рисунок или примечание относится к листу, которого в книге нет";
  TSheet& Sheet = *ASheets.GetSheet(AShape.SheetIndex());
  TShapePlacement P;
  try {
    P = AnchorToPixels(AShape.Anchor(), Sheet, AMeasure);
  } catch (const EXLSError&) {
    return u"место рисунка или примечания на листе не прочитать";
  }
  if (TMSOShapeImage* Image = AShape.AsImage()) {
    const TMSOBLIP* Picture = AData.PictureOf(*Image);
    if (!Picture) return u"рисунок ссылается на картинку, которой нет в хранилище книги";
    const std::vector<uint8_t>& Bytes = Picture->ImageData();
    Sheet.Images()->AddStretchFromStreamPx(Bytes, 0, static_cast<int64_t>(Bytes.size()), P.LeftColumn, P.TopRow,
                                           P.LeftColumnOffsetPx, P.TopRowOffsetPx, P.WidthPx, P.HeightPx);
  } else if (TMSOShapeComment* Note = AShape.AsComment()) {
    if (Note->LinkedToRow() < 0 || Note->LinkedToRow() > 65535 || Note->LinkedToColumn() < 0 ||
        Note->LinkedToColumn() > 255)
      return u"примечание привязано к ячейке за пределами листа";
    TCellComment* Comment = EnsureCellComments(Sheet).GetComment(static_cast<uint16_t>(Note->LinkedToRow()),
                                                                 static_cast<uint16_t>(Note->LinkedToColumn()));
    Comment->SetText(Note->Text());
    Comment->SetAuthor(Note->Author());
    Comment->SetWidthPx(static_cast<uint16_t>(std::min(P.WidthPx, 65535)));
    Comment->SetHeightPx(static_cast<uint16_t>(std::min(P.HeightPx, 65535)));
    if (AMeasure.RunDescription)
      Comment->SetRichFormat(AMeasure.RunDescription(Note->RichFormat(), Note->Text().size()));
  }
  return {};
}

}  // namespace

void PlaceDrawings(TMSOData& AData, TWorkbook& AWorkbook, const TDrawingMeasure& AMeasure, const TDrawingSkipEvent& AOnSkip) {
  AData.DeleteUnconfirmedShapes();
  TSheets& Sheets = *AWorkbook.Sheets();
  for (int I = 0; I < AData.ShapesCount(); ++I) {
    TMSOShape* Shape = AData.GetShape(I);
    const std::u16string Why = PlaceShape(AData, *Shape, Sheets, AMeasure);
    if (Why.empty()) continue;
    if (!AOnSkip) InvalidDrawing();
    AOnSkip(*Shape, Why);
  }
}

}  // namespace upd
