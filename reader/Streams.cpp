/*
 * Implements a growable byte stream in memory, plus a size query that works on any seekable
 * stream. Reads, writes and seeks share one position, which may lie beyond the end of the data.
 */
#include "reader/Streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace upd {

// Finds the end by seeking there, then restores the position, so the stream must support seeking.
int64_t TStream::Size() {
  int64_t Old = Position();
  int64_t End = Seek(0, soEnd);
  Seek(Old, soBeginning);
  return End;
}

TMemoryStream::TMemoryStream(std::span<const uint8_t> ABytes) : FData(ABytes.begin(), ABytes.end()) {}

TMemoryStream::TMemoryStream(std::string_view ABytes)
    : FData(reinterpret_cast<const uint8_t*>(ABytes.data()), reinterpret_cast<const uint8_t*>(ABytes.data()) + ABytes.size()) {}

int64_t TMemoryStream::Read(void* ABuffer, int64_t ACount) {
  if (!ABuffer || ACount <= 0) return 0;
  const int64_t Size = static_cast<int64_t>(FData.size());
  // A position at or past the end gives 0 bytes.
  int64_t N = std::min(ACount, FPosition < Size ? Size - FPosition : 0);
  if (N > 0) {
    std::memcpy(ABuffer, FData.data() + FPosition, static_cast<size_t>(N));
    FPosition += N;
  }
  return N;
}

int64_t TMemoryStream::Write(const void* ABuffer, int64_t ACount) {
  if (!ABuffer || ACount <= 0) return 0;
  if (FPosition > std::numeric_limits<int64_t>::max() - ACount) return 0;
  int64_t End = FPosition + ACount;
  // A gap left by seeking past the end is filled with zeros: writing 2 bytes at position 10 of an
  // empty stream makes 12.
  if (End > static_cast<int64_t>(FData.size())) FData.resize(static_cast<size_t>(End), 0);
  std::memcpy(FData.data() + FPosition, ABuffer, static_cast<size_t>(ACount));
  FPosition = End;
  return ACount;
}

int64_t TMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t Base = 0;
  switch (AOrigin) {
    case soBeginning: Base = 0; break;
    case soCurrent: Base = FPosition; break;
    case soEnd: Base = static_cast<int64_t>(FData.size()); break;
  }
  // A refused move returns the unchanged position. With 10 bytes, -3 from the end gives 7, while
  // -11 is refused.
  if ((AOffset > 0 && Base > std::numeric_limits<int64_t>::max() - AOffset) || Base + AOffset < 0) return FPosition;
  FPosition = Base + AOffset;
  return FPosition;
}

// The position stays, even when the data shrinks below it.
void TMemoryStream::SetSize(int64_t ASize) { FData.resize(static_cast<size_t>(std::max<int64_t>(ASize, 0)), 0); }

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

}  // namespace upd
