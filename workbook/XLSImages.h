#pragma once
// Pictures of a sheet. A picture is either given by the name of a picture file or holds its own
// bytes (a copy of a span of some stream: the reader places pictures of the drawing store this
// way). Where it sits is a cell anchor: a top-left cell with pixel offsets inside it, and either a
// bottom-right cell or a size in pixels to stretch to.
//
// The picture's own bytes are a plain owned byte vector: the model has no stream class of its
// own, and a picture only ever needs its bytes whole.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace upd {

enum TXLSImageType { xlimgNone, xlimgBMP, xlimgJPG, xlimgPNG, xlimgWMF, xlimgEMF };

// Picture kind numbers of the drawing format (the BLIP types).
constexpr int32_t kBLIPTypeNone = 0;
constexpr int32_t kBLIPTypeEMF = 2;
constexpr int32_t kBLIPTypeWMF = 3;
constexpr int32_t kBLIPTypeJPEG = 5;
constexpr int32_t kBLIPTypePNG = 6;
constexpr int32_t kBLIPTypeDIB = 7;

// The marker the drawing store puts before a stored metafile: eight bytes 0xFF, the kind byte
// (2 EMF, 3 WMF), one byte 0xFF. The picture kind is told from it.
constexpr size_t kMetafileMarkerSize = 10;
// The marker before a stored device-independent bitmap: the place of a bitmap file header, "BMK"
// and eleven zero bytes; SaveAs completes it.
constexpr size_t kDIBMarkerSize = 14;

class TXLSImage {
 public:
  // No file, no bytes, anchored at A1 without offsets, not stretched (right column and bottom
  // row -1, stretch size 0).
  TXLSImage() = default;
  TXLSImage(const TXLSImage&) = delete;
  TXLSImage& operator=(const TXLSImage&) = delete;

  // 8-bit file name in the ANSI code page; empty when the picture holds its own bytes.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& AValue);

  int32_t LeftColumn() const { return FLeftColumn; }
  void SetLeftColumn(int32_t AValue) { FLeftColumn = AValue; }
  int32_t TopRow() const { return FTopRow; }
  void SetTopRow(int32_t AValue) { FTopRow = AValue; }
  // -1: not stretched to a cell.
  int32_t RightColumn() const { return FRightColumn; }
  void SetRightColumn(int32_t AValue) { FRightColumn = AValue; }
  int32_t BottomRow() const { return FBottomRow; }
  void SetBottomRow(int32_t AValue) { FBottomRow = AValue; }
  // 0: the picture's own size.
  int32_t StretchToWidthPx() const { return FStretchToWidthPx; }
  void SetStretchToWidthPx(int32_t AValue) { FStretchToWidthPx = AValue; }
  int32_t StretchToHeightPx() const { return FStretchToHeightPx; }
  void SetStretchToHeightPx(int32_t AValue) { FStretchToHeightPx = AValue; }
  int32_t LeftColumnOffsetPx() const { return FLeftColumnOffsetPx; }
  void SetLeftColumnOffsetPx(int32_t AValue) { FLeftColumnOffsetPx = AValue; }
  int32_t TopRowOffsetPx() const { return FTopRowOffsetPx; }
  void SetTopRowOffsetPx(int32_t AValue) { FTopRowOffsetPx = AValue; }

  // The picture's own bytes, or nullptr when it is given by file name.
  const std::vector<uint8_t>* ImageData() const { return FImageData.get(); }
  // Takes the bytes as the picture's own; the kind is found again on the next ask.
  void SetImageData(std::vector<uint8_t> ABytes);

  // Found on first ask from the first 10 bytes of the picture (of the file when it is given by
  // name): a metafile marker (EMF, then WMF), "PNG" at bytes 1 to 3, "JFIF" at bytes 6 to 9, "BM"
  // at bytes 0 and 1; anything else is xlimgNone. A picture file that cannot be read gives
  // xlimgNone and is asked again next time.
  TXLSImageType ImageType() const;
  // The drawing-format kind number found together with ImageType (kBLIPType...).
  int32_t BLIPType() const;

  // Writes the picture to a file (8-bit name in the ANSI code page). With AutoExtension the
  // kind's extension is appended: ".bmp", ".jpg", ".png", ".wmz", ".emz" (none for xlimgNone).
  // A bitmap from the drawing store gets its file header completed; a metafile from the drawing
  // store is unpacked and written gzip-compressed, as ".wmz"/".emz" files are. Raises Exception
  // when the picture cannot be read or the file cannot be written, and EXLSError
  // EXLS_INVALIDDRAWING for a stored metafile whose header does not hold together.
  void SaveAs(const std::string& AFileName, bool AutoExtension) const;

 private:
  // The first bytes of the picture (up to ACount); false when the picture file cannot be read.
  bool HeadBytes(size_t ACount, std::vector<uint8_t>& AHead) const;
  void FindImageType() const;

  std::string FFileName;
  int32_t FLeftColumn = 0;
  int32_t FTopRow = 0;
  int32_t FRightColumn = -1;
  int32_t FBottomRow = -1;
  int32_t FStretchToWidthPx = 0;
  int32_t FStretchToHeightPx = 0;
  int32_t FLeftColumnOffsetPx = 0;
  int32_t FTopRowOffsetPx = 0;
  std::unique_ptr<std::vector<uint8_t>> FImageData;
  mutable bool FImageTypeKnown = false;
  mutable TXLSImageType FImageType = xlimgNone;
  mutable int32_t FBLIPType = kBLIPTypeNone;
};

// The pictures of a sheet, in the order they were added; owned.
//
// The AddFromStream... makers copy AStreamBytesToRead bytes from position AStreamPositionFrom of
// AStream (a span of bytes standing for the stream) into the picture's own bytes; a position or
// count that leaves the stream raises Exception "Stream read error" and adds nothing.
class TXLSImages {
 public:
  TXLSImages() = default;
  ~TXLSImages();
  TXLSImages(const TXLSImages&) = delete;
  TXLSImages& operator=(const TXLSImages&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError "List index (N) out of bounds" outside 0..Count-1.
  TXLSImage* GetItem(int Index) const;
  // Destroys the picture; EListError outside 0..Count-1.
  void Delete(int Index);
  void Clear();
  // Appends the picture and takes it over; returns it.
  TXLSImage* AddItem(std::unique_ptr<TXLSImage> AImage);

  // Not stretched: the picture's own size at the cell.
  TXLSImage* Add(const std::string& AFileName, int32_t ALeftColumn, int32_t ATopRow);
  TXLSImage* AddStretch(const std::string& AFileName, int32_t ALeftColumn, int32_t ATopRow, int32_t ARightColumn,
                        int32_t ABottomRow);
  TXLSImage* AddPx(const std::string& AFileName, int32_t ALeftColumn, int32_t ATopRow, int32_t ALeftColumnOffsetPx,
                   int32_t ATopRowOffsetPx);
  // AStretchToWidthPx / AStretchToHeightPx of 0 keep the picture's own size.
  TXLSImage* AddStretchPx(const std::string& AFileName, int32_t ALeftColumn, int32_t ATopRow,
                          int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx, int32_t AStretchToWidthPx = 0,
                          int32_t AStretchToHeightPx = 0);

  TXLSImage* AddFromStream(std::span<const uint8_t> AStream, int64_t AStreamPositionFrom, int64_t AStreamBytesToRead,
                           int32_t ALeftColumn, int32_t ATopRow);
  TXLSImage* AddStretchFromStream(std::span<const uint8_t> AStream, int64_t AStreamPositionFrom,
                                  int64_t AStreamBytesToRead, int32_t ALeftColumn, int32_t ATopRow,
                                  int32_t ARightColumn, int32_t ABottomRow);
  TXLSImage* AddFromStreamPx(std::span<const uint8_t> AStream, int64_t AStreamPositionFrom, int64_t AStreamBytesToRead,
                             int32_t ALeftColumn, int32_t ATopRow, int32_t ALeftColumnOffsetPx,
                             int32_t ATopRowOffsetPx);
  TXLSImage* AddStretchFromStreamPx(std::span<const uint8_t> AStream, int64_t AStreamPositionFrom,
                                    int64_t AStreamBytesToRead, int32_t ALeftColumn, int32_t ATopRow,
                                    int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx,
                                    int32_t AStretchToWidthPx = 0, int32_t AStretchToHeightPx = 0);

 private:
  TXLSImage* AddNamed(const std::string& AFileName);
  TXLSImage* AddCopied(std::span<const uint8_t> AStream, int64_t AStreamPositionFrom, int64_t AStreamBytesToRead);

  std::vector<std::unique_ptr<TXLSImage>> FItems;
};

}  // namespace upd
