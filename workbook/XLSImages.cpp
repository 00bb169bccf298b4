/*
 * Recognises the kind of a picture, writes it out as an ordinary picture file and keeps a sheet's
 * list of pictures. Bytes come from memory when the picture holds its own, otherwise from the
 * named file, which is opened anew for detection and for saving. The kind is told from the first
 * ten bytes and cached until the name or the bytes are replaced. Saving uses it to complete a
 * stored bitmap's header or to repack a metafile; other bytes go out unchanged. The Add makers
 * build on one another: the picture joins the list first, then its anchor is set through the
 * returned pointer.
 */
#include "workbook/XLSImages.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/SysUtils.h"
#include "workbook/XLSError.h"

namespace upd {

namespace {

// File names of the model are 8-bit text in the ANSI code page; the file system wants UTF-8.
std::string FileSystemName(const std::string& AFileName) { return Utf16ToUtf8(AnsiToUnicode(AFileName, GetACP())); }

// Replaces ABytes with at most AMaxCount bytes from the start of the file; SIZE_MAX reads it
// whole. A shorter file still succeeds, while one that cannot be opened returns false and leaves
// ABytes as it was.
bool ReadFileBytes(const std::string& AFileName, size_t AMaxCount, std::vector<uint8_t>& ABytes) {
  std::ifstream In(FileSystemName(AFileName), std::ios::binary);
  if (!In) return false;
  ABytes.clear();
  char Buf[65536];
  while (ABytes.size() < AMaxCount && In) {
    In.read(Buf, static_cast<std::streamsize>(std::min(sizeof(Buf), AMaxCount - ABytes.size())));
    // A read that meets the end of the file puts the stream in the fail state but still delivers
    // gcount bytes, so they are appended before the loop tests the stream again.
    ABytes.insert(ABytes.end(), Buf, Buf + In.gcount());
  }
  // Reaching the end sets only the eof and fail bits; the bad bit means a real read error.
  return !In.bad();
}

// Little-endian whatever the host's byte order or the alignment of P: bytes 28 00 00 00 (hex) give
// 40. The caller must have checked that four bytes are there.
uint32_t GetU32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) | (static_cast<uint32_t>(P[2]) << 16) |
         (static_cast<uint32_t>(P[3]) << 24);
}
uint16_t GetU16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
void PutU32(uint8_t* P, uint32_t V) {
  for (int I = 0; I < 4; ++I) P[I] = static_cast<uint8_t>(V >> (8 * I));
}

bool HasMetafileMarker(std::span<const uint8_t> ABytes, uint8_t AKind) {
  if (ABytes.size() < kMetafileMarkerSize) return false;
  for (size_t I = 0; I < 8; ++I)
    if (ABytes[I] != 0xFF) return false;
  return ABytes[8] == AKind && ABytes[9] == 0xFF;
}

// Compares all 14 bytes and not just "BM": an ordinary bitmap file has its pixel offset in the
// last four, so it fails here and SaveAs writes it as it is.
bool HasDIBMarker(std::span<const uint8_t> ABytes) {
  static constexpr std::array<uint8_t, kDIBMarkerSize> kMarker = {'B', 'M', 'K', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return ABytes.size() >= kDIBMarkerSize && std::equal(kMarker.begin(), kMarker.end(), ABytes.begin());
}

// A bitmap of the drawing store is the bitmap without its file header; the store left the header's
// place. The header needs the file size and where the pixels begin, after the info header, the
// colour masks and the colour table.
std::vector<uint8_t> CompleteBitmapFile(std::span<const uint8_t> ABytes) {
  // Needs at least the 14 marker bytes, which HasDIBMarker has checked in SaveAs.
  std::vector<uint8_t> Out(ABytes.begin(), ABytes.end());
  const uint64_t Total = Out.size();
  const uint8_t* DIB = Out.data() + kDIBMarkerSize;
  const uint64_t DIBSize = Total - kDIBMarkerSize;
  // Counted from the start of the file, so it begins with the 14 bytes of the file header.
  uint64_t OffBits = kDIBMarkerSize;
  if (DIBSize >= 4) {
    const uint32_t HeaderSize = GetU32(DIB);
    uint64_t Palette = 0;
    uint64_t Masks = 0;
    if (HeaderSize == 12 && DIBSize >= 12) {
      const uint16_t BitCount = GetU16(DIB + 10);
      // The 12-byte header has colour entries of 3 bytes: at 8 bits per pixel 256 * 3 = 768, and
      // the pixels begin at 14 + 12 + 768 = 794.
      if (BitCount <= 8) Palette = (uint64_t{1} << BitCount) * 3;
    } else if (HeaderSize >= 40 && DIBSize >= 40) {
      const uint16_t BitCount = GetU16(DIB + 14);
      const uint32_t Compression = GetU32(DIB + 16);
      const uint32_t ClrUsed = GetU32(DIB + 32);
      // A colour count of zero means the full table up to 8 bits per pixel and no table above.
      // With a 40-byte header, 8 bits and count zero give 14 + 40 + 256 * 4 = 1078; 24 bits give
      // 54.
      const uint64_t Entries = ClrUsed ? ClrUsed : (BitCount <= 8 ? uint64_t{1} << BitCount : 0);
      Palette = Entries * 4;
      // Only the 40-byte header is followed by separate masks. Larger headers hold them inside
      // HeaderSize, so adding them there would count them twice.
      if (HeaderSize == 40 && Compression == 3) Masks = 12;  // BI_BITFIELDS
      if (HeaderSize == 40 && Compression == 6) Masks = 16;  // BI_ALPHABITFIELDS
    }
    OffBits += uint64_t{HeaderSize} + Masks + Palette;
  }
  // Header size and colour count come from the data and may be absurd. The 64-bit sums cannot
  // wrap, and this keeps the offset within the file.
  OffBits = std::min(OffBits, Total);
  Out[0] = 'B';
  Out[1] = 'M';
  // Overwrites the marker's "K" as well; the size field starts at byte 2.
  PutU32(&Out[2], static_cast<uint32_t>(std::min<uint64_t>(Total, UINT32_MAX)));
  PutU32(&Out[6], 0);
  PutU32(&Out[10], static_cast<uint32_t>(OffBits));
  return Out;
}

// Inflates a zlib stream, stopping at AMaxSize bytes of output; false when the data is broken.
bool Inflate(std::span<const uint8_t> AData, size_t AMaxSize, std::vector<uint8_t>& AOut) {
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) return false;
  Z.next_in = const_cast<Bytef*>(AData.data());
  Z.avail_in = static_cast<uInt>(std::min<size_t>(AData.size(), UINT32_MAX));
  AOut.clear();
  uint8_t Buf[65536];
  int Rc = Z_OK;
  while (Rc == Z_OK && AOut.size() < AMaxSize) {
    Z.next_out = Buf;
    // Offers zlib no more room than the limit leaves, so AOut never grows past AMaxSize.
    Z.avail_out = static_cast<uInt>(std::min(sizeof(Buf), AMaxSize - AOut.size()));
    Rc = inflate(&Z, Z_NO_FLUSH);
    AOut.insert(AOut.end(), Buf, Buf + (Z.next_out - Buf));
  }
  inflateEnd(&Z);
  // Stopping at the limit counts as success even if the stream goes on. A stream cut short of the
  // limit ends in Z_BUF_ERROR and gives false; an AMaxSize of 0 skips the loop and succeeds with
  // no output.
  return Rc == Z_STREAM_END || (Rc == Z_OK && AOut.size() >= AMaxSize);
}

std::vector<uint8_t> Gzip(std::span<const uint8_t> AData) {
  z_stream Z{};
  // 16 + window bits asks zlib for the gzip wrapper.
  if (deflateInit2(&Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw Exception("Out of memory");
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete the
  // stream and anything but Z_STREAM_END below is a failure.
  std::vector<uint8_t> Out(deflateBound(&Z, static_cast<uLong>(AData.size())));
  Z.next_in = const_cast<Bytef*>(AData.data());
  Z.avail_in = static_cast<uInt>(AData.size());
  Z.next_out = Out.data();
  Z.avail_out = static_cast<uInt>(Out.size());
  const int Rc = deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  if (Rc != Z_STREAM_END) throw Exception("Out of memory");
  return Out;
}

// A metafile of the drawing store: marker, one or two 16-byte identifiers, the 34-byte metafile
// header (uncompressed size, bounds, size, saved size, compression, filter), then the saved data,
// deflated unless the compression byte is 0xFE. The identifier count is the one for which the
// saved size accounts for the rest of the bytes exactly.
std::vector<uint8_t> UnpackMetafile(std::span<const uint8_t> ABytes) {
  constexpr size_t kHeaderSize = 34;
  // Pictures are bounded by what a sheet can sensibly hold; a declared size is never trusted.
  constexpr size_t kMaxUnpackedSize = size_t{1} << 30;
  std::span<const uint8_t> Body = ABytes.subspan(kMetafileMarkerSize);
  // With 100 saved bytes the body is 16 + 34 + 100 = 150 bytes for one identifier and 166 for two.
  // A wrong guess reads the header 16 bytes off, and its saved size then has to match by chance to
  // be taken.
  for (size_t Uids : {16u, 32u}) {
    if (Body.size() < Uids + kHeaderSize) continue;
    const uint8_t* H = Body.data() + Uids;
    const uint64_t Saved = GetU32(H + 28);
    // Saved is 64 bits wide, so a saved size near 4 GB cannot wrap round into a match.
    if (Uids + kHeaderSize + Saved != Body.size()) continue;
    std::span<const uint8_t> Data = Body.subspan(Uids + kHeaderSize);
    const uint8_t Compression = H[32];
    if (Compression == 0xFE) return Gzip(Data);
    // An unknown compression byte ends the search and leads to the exception, as does a stream
    // Inflate rejects.
    if (Compression != 0) break;
    std::vector<uint8_t> Plain;
    // The declared size caps the output, itself capped at 1 GB; a stream that ends earlier is
    // accepted with what it gave.
    if (!Inflate(Data, std::min<size_t>(GetU32(H), kMaxUnpackedSize), Plain)) break;
    return Gzip(Plain);
  }
  throw EXLSError(EXLS_INVALIDDRAWING);
}

const char* ExtensionOf(TXLSImageType AType) {
  switch (AType) {
    case xlimgBMP: return ".bmp";
    case xlimgJPG: return ".jpg";
    case xlimgPNG: return ".png";
    case xlimgWMF: return ".wmz";
    case xlimgEMF: return ".emz";
    case xlimgNone: break;
  }
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TXLSImage

void TXLSImage::SetFileName(const std::string& AValue) {
  // Bytes the picture already holds stay and take precedence over the name in HeadBytes and
  // SaveAs.
  FFileName = AValue;
  FImageTypeKnown = false;
}

void TXLSImage::SetImageData(std::vector<uint8_t> ABytes) {
  FImageData = std::make_unique<std::vector<uint8_t>>(std::move(ABytes));
  FImageTypeKnown = false;
}

// A picture shorter than ACount gives fewer bytes and still true; FindImageType pads them.
bool TXLSImage::HeadBytes(size_t ACount, std::vector<uint8_t>& AHead) const {
  if (FImageData) {
    AHead.assign(FImageData->begin(), FImageData->begin() + static_cast<std::ptrdiff_t>(std::min(ACount, FImageData->size())));
    return true;
  }
  return ReadFileBytes(FFileName, ACount, AHead);
}

// Const because it only fills the mutable cache; ImageType and BLIPType both go through it, so the
// two values always belong together.
void TXLSImage::FindImageType() const {
  if (FImageTypeKnown) return;
  std::vector<uint8_t> Head;
  if (!HeadBytes(10, Head)) {
    // Returns without setting FImageTypeKnown, which is what makes the next ask try the file
    // again.
    FImageType = xlimgNone;
    FBLIPType = kBLIPTypeNone;
    return;
  }
  // Missing bytes read as zero: every signature below needs non-zero bytes, so a short picture
  // never matches by accident.
  Head.resize(10, 0);
  // Compares without the terminating zero. APos plus the text length must stay within the 10 bytes
  // of Head; "JFIF" at 6 ends exactly there.
  auto At = [&](size_t APos, const char* AText) { return std::memcmp(Head.data() + APos, AText, std::strlen(AText)) == 0; };
  if (HasMetafileMarker(Head, kBLIPTypeEMF)) {
    FImageType = xlimgEMF;
    FBLIPType = kBLIPTypeEMF;
  } else if (HasMetafileMarker(Head, kBLIPTypeWMF)) {
    FImageType = xlimgWMF;
    FBLIPType = kBLIPTypeWMF;
  } else if (At(1, "PNG")) {
    FImageType = xlimgPNG;
    FBLIPType = kBLIPTypePNG;
  } else if (At(6, "JFIF") || (Head[0] == 0xFF && Head[1] == 0xD8 && Head[2] == 0xFF)) {
    // Camera pictures are JPEG files with an Exif block instead of JFIF; the start-of-image
    // marker names them just as well.
    FImageType = xlimgJPG;
    FBLIPType = kBLIPTypeJPEG;
  } else if (At(0, "BM")) {
    // Ordinary bitmap files and the drawing store's marker both land here; SaveAs separates them
    // with HasDIBMarker.
    FImageType = xlimgBMP;
    FBLIPType = kBLIPTypeDIB;
  } else {
    // Unlike an unreadable file, an unrecognised one is cached as xlimgNone.
    FImageType = xlimgNone;
    FBLIPType = kBLIPTypeNone;
  }
  FImageTypeKnown = true;
}

TXLSImageType TXLSImage::ImageType() const {
  FindImageType();
  return FImageType;
}

int32_t TXLSImage::BLIPType() const {
  FindImageType();
  return FBLIPType;
}

void TXLSImage::SaveAs(const std::string& AFileName, bool AutoExtension) const {
  std::vector<uint8_t> Bytes;
  if (FImageData) {
    // A copy, because the steps below replace Bytes while the picture must keep its marker for
    // later detection and saving.
    Bytes = *FImageData;
  } else if (!ReadFileBytes(FFileName, SIZE_MAX, Bytes)) {
    throw Exception("Cannot open file \"" + Utf16ToUtf8(AnsiToUnicode(FFileName, GetACP())) + "\"");
  }
  const TXLSImageType Type = ImageType();
  if (Type == xlimgBMP && HasDIBMarker(Bytes))
    Bytes = CompleteBitmapFile(Bytes);
  else if (Type == xlimgEMF || Type == xlimgWMF)
    Bytes = UnpackMetafile(Bytes);

  std::string Name = AFileName;
  // Appended even when the name already has an extension: "a.png" becomes "a.png.png" for a PNG
  // picture.
  if (AutoExtension) Name += ExtensionOf(Type);
  // Whole or not at all: the picture is finished beside its name and then moved into place.
  const std::string_view Data(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  if (SaveFileAtomically(FileSystemName(Name), Data, ".tmp") != 0)
    throw Exception("Cannot create file \"" + Utf16ToUtf8(AnsiToUnicode(Name, GetACP())) + "\"");
}

// ---------------------------------------------------------------------------------------------
// TXLSImages

TXLSImages::~TXLSImages() = default;

// The pointer stays owned by the list and is valid until that picture is deleted or the list is
// cleared.
TXLSImage* TXLSImages::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError::OutOfBounds(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

void TXLSImages::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw EListError::OutOfBounds(Index);
  // Later pictures move down one index, but pointers to them stay valid since only the unique_ptrs
  // move.
  FItems.erase(FItems.begin() + Index);
}

void TXLSImages::Clear() { FItems.clear(); }

TXLSImage* TXLSImages::AddItem(std::unique_ptr<TXLSImage> AImage) {
  FItems.push_back(std::move(AImage));
  // The picture lives on the heap, so the returned pointer survives later growth of FItems.
  return FItems.back().get();
}

TXLSImage* TXLSImages::AddNamed(const std::string& AFileName) {
  auto Image = std::make_unique<TXLSImage>();
  Image->SetFileName(AFileName);
  return AddItem(std::move(Image));
}

TXLSImage* TXLSImages::AddCopied(std::span<const uint8_t> AStream, int64_t AStreamPositionFrom,
                                 int64_t AStreamBytesToRead) {
  const auto Size = static_cast<int64_t>(AStream.size());
  // The count is compared with what is left after the position, because adding the two could
  // overflow int64_t. With 100 bytes, position 90 and count 10 pass, count 11 raises; position 100
  // with count 0 gives an empty picture.
  if (AStreamPositionFrom < 0 || AStreamBytesToRead < 0 || AStreamPositionFrom > Size ||
      AStreamBytesToRead > Size - AStreamPositionFrom)
    throw Exception("Stream read error");
  auto Image = std::make_unique<TXLSImage>();
  auto First = AStream.begin() + AStreamPositionFrom;
  Image->SetImageData(std::vector<uint8_t>(First, First + AStreamBytesToRead));
  return AddItem(std::move(Image));
}

// The file is not opened here, so a missing one shows only when the kind is asked for or the
// picture is saved.
TXLSImage* TXLSImages::Add(const std::string& AFileName, int32_t ALeftColumn, int32_t ATopRow) {
  TXLSImage* I = AddNamed(AFileName);
  I->SetLeftColumn(ALeftColumn);
  I->SetTopRow(ATopRow);
  return I;
}

TXLSImage* TXLSImages::AddStretch(const std::string& AFileName, int32_t ALeftColumn, int32_t ATopRow,
                                  int32_t ARightColumn, int32_t ABottomRow) {
  TXLSImage* I = Add(AFileName, ALeftColumn, ATopRow);
  I->SetRightColumn(ARightColumn);
  I->SetBottomRow(ABottomRow);
  return I;
}

TXLSImage* TXLSImages::AddPx(const std::string& AFileName, int32_t ALeftColumn, int32_t ATopRow,
                             int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx) {
  TXLSImage* I = Add(AFileName, ALeftColumn, ATopRow);
  I->SetLeftColumnOffsetPx(ALeftColumnOffsetPx);
  I->SetTopRowOffsetPx(ATopRowOffsetPx);
  return I;
}

// Only the pixel size is set; right column and bottom row keep their -1.
TXLSImage* TXLSImages::AddStretchPx(const std::string& AFileName, int32_t ALeftColumn, int32_t ATopRow,
                                    int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx, int32_t AStretchToWidthPx,
                                    int32_t AStretchToHeightPx) {
  TXLSImage* I = AddPx(AFileName, ALeftColumn, ATopRow, ALeftColumnOffsetPx, ATopRowOffsetPx);
  I->SetStretchToWidthPx(AStretchToWidthPx);
  I->SetStretchToHeightPx(AStretchToHeightPx);
  return I;
}

// AddCopied checks the range before anything is appended, so a failure leaves the list unchanged.
// The picture does not refer to AStream afterwards.
TXLSImage* TXLSImages::AddFromStream(std::span<const uint8_t> AStream, int64_t AStreamPositionFrom,
                                     int64_t AStreamBytesToRead, int32_t ALeftColumn, int32_t ATopRow) {
  TXLSImage* I = AddCopied(AStream, AStreamPositionFrom, AStreamBytesToRead);
  I->SetLeftColumn(ALeftColumn);
  I->SetTopRow(ATopRow);
  return I;
}

TXLSImage* TXLSImages::AddStretchFromStream(std::span<const uint8_t> AStream, int64_t AStreamPositionFrom,
                                            int64_t AStreamBytesToRead, int32_t ALeftColumn, int32_t ATopRow,
                                            int32_t ARightColumn, int32_t ABottomRow) {
  TXLSImage* I = AddFromStream(AStream, AStreamPositionFrom, AStreamBytesToRead, ALeftColumn, ATopRow);
  I->SetRightColumn(ARightColumn);
  I->SetBottomRow(ABottomRow);
  return I;
}

TXLSImage* TXLSImages::AddFromStreamPx(std::span<const uint8_t> AStream, int64_t AStreamPositionFrom,
                                       int64_t AStreamBytesToRead, int32_t ALeftColumn, int32_t ATopRow,
                                       int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx) {
  TXLSImage* I = AddFromStream(AStream, AStreamPositionFrom, AStreamBytesToRead, ALeftColumn, ATopRow);
  I->SetLeftColumnOffsetPx(ALeftColumnOffsetPx);
  I->SetTopRowOffsetPx(ATopRowOffsetPx);
  return I;
}

// Same layering as AddStretchPx, with the bytes taken from the stream instead of a file name.
TXLSImage* TXLSImages::AddStretchFromStreamPx(std::span<const uint8_t> AStream, int64_t AStreamPositionFrom,
                                              int64_t AStreamBytesToRead, int32_t ALeftColumn, int32_t ATopRow,
                                              int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx,
                                              int32_t AStretchToWidthPx, int32_t AStretchToHeightPx) {
  TXLSImage* I = AddFromStreamPx(AStream, AStreamPositionFrom, AStreamBytesToRead, ALeftColumn, ATopRow,
                                 ALeftColumnOffsetPx, ATopRowOffsetPx);
  I->SetStretchToWidthPx(AStretchToWidthPx);
  I->SetStretchToHeightPx(AStretchToHeightPx);
  return I;
}

}  // namespace upd
