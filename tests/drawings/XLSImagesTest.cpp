/*
 * Tests the picture list of a sheet and the files its pictures are saved to. Pictures enter a
 * TXLSImages by file name or as a byte range of a stream, and their kind is told from their first
 * bytes. Byte helpers build stored pictures by hand, and SaveAs writes them to a temporary folder,
 * where they are read back and compared. Bitmaps and metafiles are stored in a form that differs
 * from their files, so SaveAs has to rebuild the file form and the tests check it byte by byte.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "support/Files.h"
#include "workbook/XLSError.h"
#include "workbook/XLSImages.h"

using namespace upd;
using upd::test::TTempFolder;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes ints so that MetafileMarker can pass its int AKind, which a braced list of uint8_t would
// refuse as narrowing.
Bytes B(std::initializer_list<int> AValues) {
  Bytes R;
  for (int V : AValues) R.push_back(static_cast<uint8_t>(V));
  return R;
}

// A is taken by value, so the caller's bytes stay unchanged and calls can be nested.
Bytes Cat(Bytes A, const Bytes& AMore) {
  A.insert(A.end(), AMore.begin(), AMore.end());
  return A;
}

Bytes Text(const std::string& S) { return Bytes(S.begin(), S.end()); }

// Low byte first, the order of the bitmap and metafile headers built below.
void PutU32(Bytes& A, uint32_t V) {
  for (int I = 0; I < 4; ++I) A.push_back(static_cast<uint8_t>(V >> (8 * I)));
}
void PutU16(Bytes& A, uint16_t V) {
  A.push_back(static_cast<uint8_t>(V));
  A.push_back(static_cast<uint8_t>(V >> 8));
}

// Ten bytes in all, with kind 2 for emf and 3 for wmf.
Bytes MetafileMarker(int AKind) { return Cat(Bytes(8, 0xFF), B({AKind, 0xFF})); }

void WriteFile(const std::string& AName, const Bytes& AData) {
  std::ofstream Out(AName, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(AData.data()), static_cast<std::streamsize>(AData.size()));
}

// A file that cannot be opened gives an empty result, so the comparison with the wanted bytes
// fails instead of the reading.
Bytes ReadFile(const std::string& AName) {
  std::ifstream In(AName, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

Bytes Gunzip(const Bytes& AData) {
  z_stream Z{};
  // Adding 16 to the window bits makes zlib accept the gzip format only, so this also checks the
  // wrapper of the saved file.
  EXPECT_EQ(inflateInit2(&Z, 15 + 16), Z_OK);
  Z.next_in = const_cast<Bytef*>(AData.data());
  Z.avail_in = static_cast<uInt>(AData.size());
  // 64 KiB takes the result in a single call; a longer one would not reach Z_STREAM_END and would
  // fail the check below.
  Bytes Out(1 << 16);
  Z.next_out = Out.data();
  Z.avail_out = static_cast<uInt>(Out.size());
  EXPECT_EQ(inflate(&Z, Z_FINISH), Z_STREAM_END);
  Out.resize(Z.total_out);
  inflateEnd(&Z);
  return Out;
}

// Gives the zlib format that stored metafiles use. Size goes in as the room reserved by
// compressBound and comes back as the bytes written, hence the second resize.
Bytes Deflate(const Bytes& AData) {
  uLongf Size = compressBound(static_cast<uLong>(AData.size()));
  Bytes Out(Size);
  EXPECT_EQ(compress(Out.data(), &Size, AData.data(), static_cast<uLong>(AData.size())), Z_OK);
  Out.resize(Size);
  return Out;
}

TXLSImage* FromBytes(TXLSImages& AImages, const Bytes& AData) {
  return AImages.AddFromStream(AData, 0, static_cast<int64_t>(AData.size()), 0, 0);
}

}  // namespace

// BLIPType has to agree with the kind: emf 2, wmf 3, jpeg 5, png 6, bitmap 7 and none 0. For a
// bitmap the two bytes "BM" are enough, and "JFIF" in bytes 6 to 9 makes a jpeg even without the
// usual start. A metafile marker needs its full ten bytes and kind 2 or 3.
TEST(XLSImage, KindIsToldFromTheFirstTenBytes) {
  struct Case {
    const char* Name;
    Bytes Head;
    TXLSImageType Type;
    int32_t BLIPType;
  };
  const Bytes Png = B({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D});
  const Bytes Jfif = Cat(B({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}), Text("JFIF"));
  const Bytes Exif = Cat(B({0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34}), Text("Exif"));
  const std::vector<Case> Cases = {
      {"emf marker", Cat(MetafileMarker(2), B({1, 2, 3})), xlimgEMF, 2},
      {"wmf marker", Cat(MetafileMarker(3), B({1, 2, 3})), xlimgWMF, 3},
      {"png", Png, xlimgPNG, 6},
      {"jpeg with jfif", Jfif, xlimgJPG, 5},
      {"jpeg with exif", Exif, xlimgJPG, 5},
      {"JFIF alone at byte 6", Cat(Bytes(6, 0), Text("JFIF")), xlimgJPG, 5},
      {"bitmap file", Cat(Text("BM"), Bytes(20, 0)), xlimgBMP, 7},
      {"bitmap of the drawing store", Cat(Text("BMK"), Bytes(11, 0)), xlimgBMP, 7},
      {"two bytes BM", Text("BM"), xlimgBMP, 7},
      {"gif", Text("GIF89a...."), xlimgNone, 0},
      {"marker of another kind", Cat(MetafileMarker(5), B({0})), xlimgNone, 0},
      {"marker cut short", Bytes(9, 0xFF), xlimgNone, 0},
      {"empty", Bytes(), xlimgNone, 0},
  };
  for (const Case& C : Cases) {
    TXLSImages Images;
    TXLSImage* I = FromBytes(Images, C.Head);
    EXPECT_EQ(I->ImageType(), C.Type) << C.Name;
    EXPECT_EQ(I->BLIPType(), C.BLIPType) << C.Name;
  }
}

// A failed look at the file is not remembered: the same object answers none while the file is
// absent and PNG once it is there.
TEST(XLSImage, KindOfANamedPictureComesFromItsFileOnceItCanBeRead) {
  TTempFolder Dir;
  const std::string Name = Dir.File("logo.png");
  TXLSImages Images;
  TXLSImage* I = Images.Add(Name, 2, 3);
  EXPECT_EQ(I->ImageData(), nullptr);
  EXPECT_EQ(I->ImageType(), xlimgNone);  // no file yet
  WriteFile(Name, B({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  EXPECT_EQ(I->ImageType(), xlimgPNG);
  EXPECT_EQ(I->BLIPType(), 6);
}

TEST(XLSImages, MakersSetAnchorOffsetsAndStretch) {
  TXLSImages Images;
  TXLSImage* A = Images.Add("a.png", 1, 2);
  TXLSImage* S = Images.AddStretch("s.png", 1, 2, 5, 9);
  TXLSImage* P = Images.AddPx("p.png", 3, 4, 10, 11);
  TXLSImage* SP = Images.AddStretchPx("sp.png", 3, 4, 10, 11, 200, 100);
  struct Want {
    TXLSImage* I;
    std::string File;
    int32_t L, T, R, Bo, OffL, OffT, W, H;
  };
  // In these rows -1 stands for no end cell and 0 for no stretch. Of the four makers, AddStretch
  // alone sets an end cell and AddStretchPx alone a size in pixels.
  for (const Want& X : {Want{A, "a.png", 1, 2, -1, -1, 0, 0, 0, 0}, Want{S, "s.png", 1, 2, 5, 9, 0, 0, 0, 0},
                        Want{P, "p.png", 3, 4, -1, -1, 10, 11, 0, 0}, Want{SP, "sp.png", 3, 4, -1, -1, 10, 11, 200, 100}}) {
    SCOPED_TRACE(X.File);
    EXPECT_EQ(X.I->FileName(), X.File);
    EXPECT_EQ(X.I->LeftColumn(), X.L);
    EXPECT_EQ(X.I->TopRow(), X.T);
    EXPECT_EQ(X.I->RightColumn(), X.R);
    EXPECT_EQ(X.I->BottomRow(), X.Bo);
    EXPECT_EQ(X.I->LeftColumnOffsetPx(), X.OffL);
    EXPECT_EQ(X.I->TopRowOffsetPx(), X.OffT);
    EXPECT_EQ(X.I->StretchToWidthPx(), X.W);
    EXPECT_EQ(X.I->StretchToHeightPx(), X.H);
  }
  ASSERT_EQ(Images.Count(), 4);
  EXPECT_EQ(Images.GetItem(2), P);
  // Takes out S, so the items behind it move up and P goes from index 2 to 1.
  Images.Delete(1);
  ASSERT_EQ(Images.Count(), 3);
  EXPECT_EQ(Images.GetItem(1), P);
  try {
    Images.GetItem(3);
    FAIL() << "no error";
  } catch (const EListError& E) {
    EXPECT_STREQ(E.what(), "List index (3) out of bounds");
  }
  EXPECT_THROW(Images.Delete(-1), EListError);
  Images.Clear();
  EXPECT_EQ(Images.Count(), 0);
}

TEST(XLSImages, FromStreamCopiesTheAskedBytesOnly) {
  const Bytes Stream = Cat(Text("xxx"), Cat(Text("BM"), Text("yyyy")));
  TXLSImages Images;
  // The arguments are position, count, left column, top row, the two offsets, then width and
  // height. The stream is the 9 bytes "xxxBMyyyy", so 4 bytes from position 3 are "BMyy".
  TXLSImage* I = Images.AddStretchFromStreamPx(Stream, 3, 4, 7, 8, 2, 3, 40, 50);
  ASSERT_NE(I->ImageData(), nullptr);
  EXPECT_EQ(*I->ImageData(), Text("BMyy"));
  EXPECT_EQ(I->ImageType(), xlimgBMP);
  EXPECT_EQ(I->FileName(), "");
  EXPECT_EQ(I->LeftColumn(), 7);
  EXPECT_EQ(I->TopRow(), 8);
  EXPECT_EQ(I->LeftColumnOffsetPx(), 2);
  EXPECT_EQ(I->TopRowOffsetPx(), 3);
  EXPECT_EQ(I->StretchToWidthPx(), 40);
  EXPECT_EQ(I->StretchToHeightPx(), 50);
  EXPECT_EQ(Images.AddStretchFromStream(Stream, 0, 9, 1, 2, 3, 4)->BottomRow(), 4);
  // Position 9 is the end of the stream; reading 0 bytes there is allowed, while position 10 is
  // refused below even with a count of 0.
  EXPECT_EQ(Images.AddFromStreamPx(Stream, 9, 0, 1, 2, 5, 6)->ImageData()->size(), 0u);

  // Positions and counts that leave the stream are refused and add nothing.
  const int Before = Images.Count();
  // The last pair would overflow if position and count were simply added, so the range check must
  // not rely on their plain sum.
  for (auto [Pos, Count] : {std::pair<int64_t, int64_t>{0, 10}, {9, 1}, {10, 0}, {-1, 2}, {2, -1}, {INT64_MAX, INT64_MAX}}) {
    try {
      Images.AddFromStream(Stream, Pos, Count, 0, 0);
      ADD_FAILURE() << Pos << "," << Count;
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), "Stream read error");
    }
  }
  EXPECT_EQ(Images.Count(), Before);
}

TEST(XLSImage, SaveAsAppendsTheKindsExtension) {
  TTempFolder Dir;
  const Bytes Png = B({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3});
  TXLSImages Images;
  TXLSImage* I = FromBytes(Images, Png);
  I->SaveAs(Dir.File("pic"), true);
  EXPECT_EQ(ReadFile(Dir.File("pic.png")), Png);
  I->SaveAs(Dir.File("plain"), false);
  EXPECT_EQ(ReadFile(Dir.File("plain")), Png);

  // A picture given by name is copied from its file.
  TXLSImage* Named = Images.Add(Dir.File("pic.png"), 0, 0);
  // The extension comes from the kind of the picture found in the source file, not from the name
  // in FileName.
  Named->SaveAs(Dir.File("copy"), true);
  EXPECT_EQ(ReadFile(Dir.File("copy.png")), Png);

  // The first picture lacks its source file, the second a folder to write to; SaveAs must report
  // both by an exception.
  EXPECT_THROW(Images.Add(Dir.File("absent.png"), 0, 0)->SaveAs(Dir.File("x"), true), Exception);
  EXPECT_THROW(I->SaveAs(Dir.File("no-such-folder/pic"), true), Exception);
}

TEST(XLSImage, SaveAsCompletesTheFileHeaderOfAStoredBitmap) {
  TTempFolder Dir;
  struct Case {
    const char* Name;
    uint16_t BitCount;
    uint32_t Compression;
    uint32_t ClrUsed;
    uint32_t PixelOffset;
  };
  // The pixel offset is 14 bytes of file header, 40 of bitmap header and the colour data: a full
  // 8-bit table takes 256 * 4 = 1024 bytes, two used colours take 8, and three masks take 12.
  for (const Case& C : {Case{"24-bit", 24, 0, 0, 54}, Case{"8-bit, full table", 8, 0, 0, 54 + 1024},
                        Case{"8-bit, two colours used", 8, 0, 2, 54 + 8}, Case{"16-bit with masks", 16, 3, 0, 54 + 12}}) {
    SCOPED_TRACE(C.Name);
    Bytes Dib;
    PutU32(Dib, 40);
    PutU32(Dib, 2);
    PutU32(Dib, 1);
    PutU16(Dib, 1);
    PutU16(Dib, C.BitCount);
    PutU32(Dib, C.Compression);
    // 20 bytes are written so far; the zeros cover image size and resolution, so the number of
    // colours used lands at offset 32.
    Dib.resize(32, 0);
    PutU32(Dib, C.ClrUsed);
    PutU32(Dib, 0);
    // Adds the colour data and 8 bytes of pixels. The 14 comes off because PixelOffset counts from
    // the start of the file and Dib begins behind the file header.
    Dib.resize(C.PixelOffset - 14 + 8, 0x5A);
    // The marker is as long as the file header that replaces it, so the saved file must have the
    // size of the stored bytes.
    const Bytes Stored = Cat(Cat(Text("BMK"), Bytes(11, 0)), Dib);
    TXLSImages Images;
    FromBytes(Images, Stored)->SaveAs(Dir.File("bitmap"), true);
    const Bytes File = ReadFile(Dir.File("bitmap.bmp"));
    ASSERT_EQ(File.size(), Stored.size());
    Bytes Header = Text("BM");
    PutU32(Header, static_cast<uint32_t>(Stored.size()));
    PutU32(Header, 0);
    PutU32(Header, C.PixelOffset);
    EXPECT_EQ(Bytes(File.begin(), File.begin() + 14), Header);
    EXPECT_EQ(Bytes(File.begin() + 14, File.end()), Dib);
  }
}

TEST(XLSImage, SaveAsUnpacksAStoredMetafileIntoACompressedMetafileFile) {
  TTempFolder Dir;
  Bytes Plain;
  for (int I = 0; I < 3000; ++I) Plain.push_back(static_cast<uint8_t>(I * 7));
  // Builds the stored form: marker, one or two 16-byte identifiers, then 34 bytes of header
  // (unpacked size 4, bounds and size 24, saved size 4, a byte for the compression and one for the
  // filter) and the data. A compression byte of 0 means deflated, 0xFE plain. ASavedDelta
  // falsifies the saved size.
  auto Stored = [&](int AKind, int AUids, bool ACompressed, int ASavedDelta) {
    const Bytes Data = ACompressed ? Deflate(Plain) : Plain;
    Bytes S = Cat(MetafileMarker(AKind), Bytes(16 * AUids, 0x11));
    PutU32(S, static_cast<uint32_t>(Plain.size()));
    S.resize(S.size() + 16 + 8, 0);  // bounds and size
    PutU32(S, static_cast<uint32_t>(static_cast<int>(Data.size()) + ASavedDelta));
    S.push_back(ACompressed ? 0 : 0xFE);
    S.push_back(0xFE);
    return Cat(S, Data);
  };
  struct Case {
    const char* Name;
    int Kind, Uids;
    bool Compressed;
    const char* File;
  };
  for (const Case& C : {Case{"emf", 2, 1, true, "m.emz"}, Case{"wmf", 3, 1, true, "m.wmz"},
                        Case{"emf, two identifiers", 2, 2, true, "m.emz"}, Case{"wmf, stored plain", 3, 1, false, "m.wmz"}}) {
    SCOPED_TRACE(C.Name);
    TXLSImages Images;
    // Deflated or plain in the store, the data is gzip-compressed in the file, so one way of
    // unpacking serves for both.
    FromBytes(Images, Stored(C.Kind, C.Uids, C.Compressed, 0))->SaveAs(Dir.File("m"), true);
    EXPECT_EQ(Gunzip(ReadFile(Dir.File(C.File))), Plain);
  }
  // A saved size that does not account for the bytes, or a cut picture, is a broken metafile.
  TXLSImages Images;
  // In order: a saved size one byte too large, a marker with nothing behind it, and 40 bytes where
  // one identifier and the header need 16 + 34 = 50.
  for (const Bytes& Broken : {Stored(2, 1, true, 1), Bytes(MetafileMarker(3)), Cat(MetafileMarker(2), Bytes(40, 0))}) {
    try {
      FromBytes(Images, Broken)->SaveAs(Dir.File("broken"), true);
      ADD_FAILURE() << "no error";
    } catch (const EXLSError& E) {
      EXPECT_EQ(E.ErrorCode(), EXLS_INVALIDDRAWING);
    }
  }
}
