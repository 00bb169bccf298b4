#pragma once
// Byte streams of the reader: the abstract TStream that whole files arrive in, and TEasyStream,
// the in-memory stream each BIFF record's data lands in. Its typed reads are little-endian and
// fail softly: a read that would run past the end returns false and leaves its target alone,
// so a record handler can never read outside the record.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace upd {

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A stream of bytes with a position, as files and memory blocks are handed to the reader.
class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to ACount bytes at the position; returns the number read (0 at the end).
  virtual int64_t Read(void* ABuffer, int64_t ACount) = 0;
  // Writes ACount bytes at the position; returns the number written.
  virtual int64_t Write(const void* ABuffer, int64_t ACount) = 0;
  // Moves the position; returns the new one. A move before the start is refused and the
  // position stays where it was.
  virtual int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) = 0;

  int64_t Size();
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t AValue) { Seek(AValue, soBeginning); }
};

// A growable in-memory stream. Writing past the end grows it (a gap is zero-filled).
class TEasyStream : public TStream {
 public:
  TEasyStream() = default;
  explicit TEasyStream(std::span<const uint8_t> ABytes);
  explicit TEasyStream(std::string_view ABytes);

  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;

  // Cuts or extends (with zeros) the stream to ASize bytes; the position is kept.
  void SetSize(int64_t ASize);
  void Clear();
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  std::span<const uint8_t> Bytes() const { return FData; }
  // Bytes between the position and the end; 0 when the position has been skipped past it.
  int64_t ReadableSize() const;

  bool ReadByte(uint8_t& B);
  bool ReadWord(uint16_t& W);
  bool ReadDWord(uint32_t& D);
  bool ReadInt(int32_t& I);
  // True only when all ASize bytes were there; nothing is copied otherwise.
  bool ReadBytes(void* ABuff, int64_t ASize);
  // Fewer than ASize bytes left: false, AStr keeps its old value.
  bool ReadString(std::string& AStr, int64_t ASize);
  // Moves the position forward without checking; later reads simply fail.
  void SkipBytes(int64_t ASize);

  int64_t WriteByte(uint8_t B);
  int64_t WriteWord(uint16_t W);
  int64_t WriteDWord(uint32_t D);
  int64_t WriteBytes(const void* ABuff, int64_t ASize);

 private:
  bool Take(void* ADest, int64_t ACount);

  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

}  // namespace upd
