#include "reader/Streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace upd {

int64_t TStream::Size() {
  int64_t Old = Position();
  int64_t End = Seek(0, soEnd);
  Seek(Old, soBeginning);
  return End;
}

TEasyStream::TEasyStream(std::span<const uint8_t> ABytes) : FData(ABytes.begin(), ABytes.end()) {}

TEasyStream::TEasyStream(std::string_view ABytes)
    : FData(reinterpret_cast<const uint8_t*>(ABytes.data()), reinterpret_cast<const uint8_t*>(ABytes.data()) + ABytes.size()) {}

int64_t TEasyStream::ReadableSize() const {
  int64_t Size = static_cast<int64_t>(FData.size());
  return FPosition < Size ? Size - FPosition : 0;
}

int64_t TEasyStream::Read(void* ABuffer, int64_t ACount) {
  if (!ABuffer || ACount <= 0) return 0;
  int64_t N = std::min(ACount, ReadableSize());
  if (N > 0) {
    std::memcpy(ABuffer, FData.data() + FPosition, static_cast<size_t>(N));
    FPosition += N;
  }
  return N;
}

int64_t TEasyStream::Write(const void* ABuffer, int64_t ACount) {
  if (!ABuffer || ACount <= 0) return 0;
  if (FPosition > std::numeric_limits<int64_t>::max() - ACount) return 0;
  int64_t End = FPosition + ACount;
  if (End > static_cast<int64_t>(FData.size())) FData.resize(static_cast<size_t>(End), 0);
  std::memcpy(FData.data() + FPosition, ABuffer, static_cast<size_t>(ACount));
  FPosition = End;
  return ACount;
}

int64_t TEasyStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t Base = 0;
  switch (AOrigin) {
    case soBeginning: Base = 0; break;
    case soCurrent: Base = FPosition; break;
    case soEnd: Base = static_cast<int64_t>(FData.size()); break;
  }
  if ((AOffset > 0 && Base > std::numeric_limits<int64_t>::max() - AOffset) || Base + AOffset < 0) return FPosition;
  FPosition = Base + AOffset;
  return FPosition;
}

void TEasyStream::SetSize(int64_t ASize) { FData.resize(static_cast<size_t>(std::max<int64_t>(ASize, 0)), 0); }

void TEasyStream::Clear() {
  FData.clear();
  FPosition = 0;
}

bool TEasyStream::Take(void* ADest, int64_t ACount) {
  if (ACount < 0 || ReadableSize() < ACount) return false;
  if (ACount > 0) std::memcpy(ADest, FData.data() + FPosition, static_cast<size_t>(ACount));
  FPosition += ACount;
  return true;
}

bool TEasyStream::ReadByte(uint8_t& B) { return Take(&B, 1); }

bool TEasyStream::ReadWord(uint16_t& W) {
  uint8_t Buf[2];
  if (!Take(Buf, 2)) return false;
  W = static_cast<uint16_t>(Buf[0] | (Buf[1] << 8));
  return true;
}

bool TEasyStream::ReadDWord(uint32_t& D) {
  uint8_t Buf[4];
  if (!Take(Buf, 4)) return false;
  D = static_cast<uint32_t>(Buf[0]) | (static_cast<uint32_t>(Buf[1]) << 8) | (static_cast<uint32_t>(Buf[2]) << 16) |
      (static_cast<uint32_t>(Buf[3]) << 24);
  return true;
}

bool TEasyStream::ReadInt(int32_t& I) {
  uint32_t D;
  if (!ReadDWord(D)) return false;
  I = static_cast<int32_t>(D);
  return true;
}

bool TEasyStream::ReadBytes(void* ABuff, int64_t ASize) {
  if (!ABuff) return false;
  return Take(ABuff, ASize);
}

bool TEasyStream::ReadString(std::string& AStr, int64_t ASize) {
  if (ASize < 0 || ReadableSize() < ASize) return false;
  AStr.assign(reinterpret_cast<const char*>(FData.data() + FPosition), static_cast<size_t>(ASize));
  FPosition += ASize;
  return true;
}

void TEasyStream::SkipBytes(int64_t ASize) {
  // Saturate rather than wrap: a huge skip simply leaves nothing readable.
  if (ASize > 0 && FPosition > std::numeric_limits<int64_t>::max() - ASize) FPosition = std::numeric_limits<int64_t>::max();
  else if (FPosition + ASize < 0) FPosition = 0;
  else FPosition += ASize;
}

int64_t TEasyStream::WriteByte(uint8_t B) { return Write(&B, 1); }

int64_t TEasyStream::WriteWord(uint16_t W) {
  uint8_t Buf[2] = {static_cast<uint8_t>(W), static_cast<uint8_t>(W >> 8)};
  return Write(Buf, 2);
}

int64_t TEasyStream::WriteDWord(uint32_t D) {
  uint8_t Buf[4] = {static_cast<uint8_t>(D), static_cast<uint8_t>(D >> 8), static_cast<uint8_t>(D >> 16),
                    static_cast<uint8_t>(D >> 24)};
  return Write(Buf, 4);
}

int64_t TEasyStream::WriteBytes(const void* ABuff, int64_t ASize) { return Write(ABuff, ASize); }

}  // namespace upd
