#include "drawings/XLSMsoDraw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drawings/XLSCellComment.h"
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

// A read position over data handed in: every read checks the bytes are there and raises the
// drawing error when they are not.
class TDrawingCursor {
 public:
  explicit TDrawingCursor(std::span<const uint8_t> AData, size_t APos = 0) : FData(AData), FPos(APos) {
    if (APos > AData.size()) InvalidDrawing();
  }
  size_t Pos() const { return FPos; }
  size_t Remaining() const { return FData.size() - FPos; }
  void Seek(size_t APos) {
    if (APos > FData.size()) InvalidDrawing();
    FPos = APos;
  }
  void Skip(uint64_t ACount) {
    if (ACount > Remaining()) InvalidDrawing();
    FPos += static_cast<size_t>(ACount);
  }
  std::span<const uint8_t> Take(uint64_t ACount) {
    if (ACount > Remaining()) InvalidDrawing();
    auto R = FData.subspan(FPos, static_cast<size_t>(ACount));
    FPos += static_cast<size_t>(ACount);
    return R;
  }
  uint8_t U8() { return Take(1)[0]; }
  uint16_t U16() {
    auto B = Take(2);
    return static_cast<uint16_t>(B[0] | (B[1] << 8));
  }
  uint32_t U32() {
    auto B = Take(4);
    return static_cast<uint32_t>(B[0]) | (static_cast<uint32_t>(B[1]) << 8) | (static_cast<uint32_t>(B[2]) << 16) |
           (static_cast<uint32_t>(B[3]) << 24);
  }
  TMSORecordHeader Header() {
    const uint32_t W = U32();
    TMSORecordHeader H;
    H.Version = static_cast<uint8_t>(W & 0x0F);
    H.Instance = static_cast<uint16_t>((W >> 4) & 0x0FFF);
    H.FBT = static_cast<uint16_t>(W >> 16);
    H.Length = U32();
    return H;
  }

 private:
  std::span<const uint8_t> FData;
  size_t FPos;
};

bool IsContainer(const TMSORecordHeader& H) { return H.FBT >= kFBTContainerFirst && H.FBT <= kFBTContainerLast; }

std::u16string Utf16LE(std::span<const uint8_t> ABytes) {
  if (ABytes.size() % 2) InvalidDrawing();
  std::u16string S(ABytes.size() / 2, u'\0');
  for (size_t I = 0; I < S.size(); ++I) S[I] = static_cast<char16_t>(ABytes[2 * I] | (ABytes[2 * I + 1] << 8));
  return S;
}

// 8-bit text of these records is UTF-16 with the high bytes dropped (U+0000..U+00FF), not text in
// a code page: widening gives the characters back.
std::u16string Latin1(std::span<const uint8_t> ABytes) {
  return WidenLatin1(std::string_view(reinterpret_cast<const char*>(ABytes.data()), ABytes.size()));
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
  TDrawingCursor C(AData);
  size_t Consumed = 0;
  while (C.Remaining() > 7) {
    FRecord = C.Header();
    if (!IsContainer(FRecord)) {
      if (FRecord.Length > C.Remaining()) break;
      if (FRecord.FBT == kFBTBSE) {
        size_t Pos = C.Pos();
        ReadBSE(AData, Pos);
        C.Seek(Pos);
      } else {
        C.Skip(FRecord.Length);
      }
    }
    Consumed = C.Pos();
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

  TDrawingCursor C(Entry);
  C.Skip(20);
  const uint32_t Size = C.U32();
  C.Skip(9);
  const uint8_t NameLength = C.U8();
  C.Skip(2);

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
      TDrawingCursor Probe(Entry, At);
      const TMSORecordHeader H = Probe.Header();
      if (H.FBT >= kFBTBlipFirst && H.FBT <= kFBTBlipLast) {
        Start = At;
        Found = true;
        break;
      }
      if (NameLength == 0) break;
    }
    if (!Found) InvalidDrawing();
    C.Seek(Start);
    const TMSORecordHeader BlipHeader = TDrawingCursor(Entry, Start).Header();
    const TBLIPLayout Layout = LayoutOf(Kind, BlipHeader.Instance);
    if (Size < Layout.HeaderSize) InvalidDrawing();
    C.Skip(Layout.HeaderSize);
    const std::span<const uint8_t> Picture = C.Take(Size - Layout.HeaderSize);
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
  TDrawingCursor C(AData);
  size_t Consumed = 0;
  while (C.Remaining() > 7) {
    FRecord = C.Header();
    // A sheet's drawing is one container cut over many records: containers are entered, never
    // measured against what this record holds.
    if (IsContainer(FRecord)) {
      Consumed = C.Pos();
      continue;
    }
    // The rest of the record comes with the next piece.
    if (FRecord.Length > C.Remaining()) break;
    switch (FRecord.FBT) {
      case kFBTSp: {
        if (FRecord.Length < 4) InvalidDrawing();
        C.U32();  // shape id: the writer makes its own
        C.Skip(FRecord.Length - 4);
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
        const size_t End = C.Pos() + FRecord.Length;
        // The fixed part of each property; complex data follows them all and is passed over.
        for (int I = 0; I < FRecord.Instance && End - C.Pos() >= 6; ++I) {
          const uint16_t Id = C.U16();
          const uint32_t Value = C.U32();
          if ((Id & 0x3FFF) == kPropPib && (Id & kPropIsBlipId) && !(Id & kPropIsComplex)) {
            TMSOShape* Last = LastShape();
            if (Last && Last->AsImage()) Last->AsImage()->SetBLIPID(static_cast<int32_t>(Value));
          }
        }
        C.Seek(End);
        break;
      }
      case kFBTClientAnchor: {
        if (FRecord.Length < kClientAnchorSize) InvalidDrawing();
        const size_t End = C.Pos() + FRecord.Length;
        C.Skip(2);
        TMSOClientAnchor A;
        A.ColumnFrom = C.U16();
        A.ColumnFromAddition = C.U16();
        A.RowFrom = C.U16();
        A.RowFromAddition = C.U16();
        A.ColumnTo = C.U16();
        A.ColumnToAddition = C.U16();
        A.RowTo = C.U16();
        A.RowToAddition = C.U16();
        C.Seek(End);
        if (FCurrentSpIsParsed) {
          if (!LastShape()) InvalidDrawing();
          LastShape()->SetAnchor(A);
        }
        break;
      }
      default:
        C.Skip(FRecord.Length);
        break;
    }
    Consumed = C.Pos();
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
  TDrawingCursor C(AData);
  if (C.Remaining() < 4) return;
  const uint16_t Type = C.U16();
  const uint16_t Size = C.U16();
  if (Type != kObjSubCmo || Size < 4) return;
  const std::span<const uint8_t> Sub = C.Take(Size);
  const int32_t Kind = Sub[0] | (Sub[1] << 8);
  const int32_t Id = Sub[2] | (Sub[3] << 8);
  if ((Kind == kObjKindNote || Kind == kObjKindPicture) && LastShape()) LastShape()->SetObjectID(Id);
  FLastMSOOBJ = Kind;
}

void TMSOData::AddTextObjectData(std::span<const uint8_t> AData, int32_t /*ASheetIndex*/, int ContinueNumber) {
  if (FLastMSOOBJ != kObjKindNote) return;
  if (ContinueNumber == 1) {
    TDrawingCursor C(AData);
    const uint8_t Options = C.U8();
    const std::span<const uint8_t> Chars = C.Take(C.Remaining());
    TMSOShapeComment& Note = LastNoteShape();
    Note.SetText(Options ? Utf16LE(Chars) : Latin1(Chars));
  } else if (ContinueNumber == 2) {
    TMSOShapeComment& Note = LastNoteShape();
    // Whole runs of 8 bytes, the last one marking the end of the text.
    if (AData.size() % 8) InvalidDrawing();
    Note.SetRichFormat(std::string(reinterpret_cast<const char*>(AData.data()), AData.size()));
  }
}

void TMSOData::AddCommentData(std::span<const uint8_t> AData, int32_t ASheetIndex) {
  if (AData.size() < 10) InvalidDrawing();
  TDrawingCursor C(AData);
  const uint16_t Row = C.U16();
  const uint16_t Column = C.U16();
  C.Skip(2);
  const uint16_t ObjectId = C.U16();
  const uint16_t AuthorLength = C.U16();
  std::u16string Author;
  if (AuthorLength > 0) {
    const uint8_t Options = C.U8();
    if (Options) {
      Author = Utf16LE(C.Take(uint64_t{AuthorLength} * 2));
    } else {
      std::span<const uint8_t> Bytes = C.Take(AuthorLength);
      Bytes = Bytes.first(static_cast<size_t>(std::find(Bytes.begin(), Bytes.end(), 0) - Bytes.begin()));
      Author = Latin1(Bytes);
    }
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
  auto Byte = [&](size_t I) { return static_cast<uint8_t>(ARichFormat[I]); };
  for (size_t I = 0; I + 8 <= ARichFormat.size(); I += 8) {
    TTxoRun R;
    R.Position = static_cast<uint16_t>(Byte(I) | (Byte(I + 1) << 8));
    R.FontIndex = static_cast<uint16_t>(Byte(I + 2) | (Byte(I + 3) << 8));
    Runs.push_back(R);
  }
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
