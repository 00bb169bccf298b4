#pragma once
// Byte streams of the reader: the abstract TStream that whole files arrive in, and
// TMemoryStream, one held in memory.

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

// A growable in-memory stream, as whole files are handed to the reader from memory. Writing past
// the end grows it (a gap is zero-filled). Fields are read from bytes with TRecordCursor.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::span<const uint8_t> ABytes);
  explicit TMemoryStream(std::string_view ABytes);

  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;

  // Cuts or extends (with zeros) the stream to ASize bytes; the position is kept.
  void SetSize(int64_t ASize);
  void Clear();
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  std::span<const uint8_t> Bytes() const { return FData; }

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

}  // namespace upd
