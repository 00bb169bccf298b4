#include "records/RecordCursor.h"

#include <algorithm>

namespace upd {

std::u16string DecodeChars(std::span<const uint8_t> ABytes, size_t ACount, bool AWide) {
  std::u16string Text(ACount, u'\0');
  if (AWide) {
    for (size_t I = 0; I < ACount; ++I) Text[I] = static_cast<char16_t>(LoadLE<uint16_t>(ABytes.data() + 2 * I));
  } else {
    for (size_t I = 0; I < ACount; ++I) Text[I] = static_cast<char16_t>(ABytes[I]);
  }
  return Text;
}

std::u16string CutAtZero(std::u16string AText) {
  const size_t Zero = AText.find(u'\0');
  if (Zero != std::u16string::npos) AText.resize(Zero);
  return AText;
}

bool TRecordCursor::NextPiece() {
  std::span<const uint8_t> Next;
  // Without a continuation the record read ahead is no longer this one's data: nothing may be
  // read from the old piece after this.
  if (FFailed || !FMore || !FMore->NextContinuation(Next)) return Fail();
  FData = Next;
  FPos = 0;
  return true;
}

bool TRecordCursor::ReadChars(size_t ACount, bool AWide, std::u16string& AText) {
  size_t Missing = ACount;
  bool Wide = AWide;
  while (true) {
    if (FFailed) return false;
    const size_t Unit = Wide ? 2 : 1;
    // A piece holds whole characters; an odd byte at the end of a 16-bit part is no character.
    const size_t Take = std::min(Missing, (FData.size() - FPos) / Unit);
    AText += DecodeChars(FData.subspan(FPos), Take, Wide);
    FPos += Take * Unit;
    Missing -= Take;
    if (Missing == 0) return true;
    if (!NextPiece()) return false;
    // Each continuation of the characters says again whether they are 8- or 16-bit.
    if (FPos < FData.size()) Wide = (FData[FPos++] & 0x01) != 0;
  }
}

bool TRecordCursor::ReadContinuedBytes(size_t ACount, std::string* AOut) {
  size_t Missing = ACount;
  while (true) {
    if (FFailed) return false;
    const size_t Take = std::min(Missing, FData.size() - FPos);
    if (AOut) AOut->append(reinterpret_cast<const char*>(FData.data() + FPos), Take);
    FPos += Take;
    Missing -= Take;
    if (Missing == 0) return true;
    if (!NextPiece()) return false;
  }
}

bool TRecordCursor::ReadString(int ACountBytes, std::u16string& AText) {
  AText.clear();
  uint32_t Count = 0;
  bool Read = false;
  if (ACountBytes == 1) {
    uint8_t C = 0;
    Read = ReadByte(C);
    Count = C;
  } else if (ACountBytes == 2) {
    uint16_t C = 0;
    Read = ReadWord(C);
    Count = C;
  } else {
    Read = ReadDWord(Count);
  }
  if (!Read) return false;
  if (Count == 0 && AtEnd() && !FFailed) return true;
  uint8_t Options = 0;
  if (ReadByte(Options) && ReadChars(Count, (Options & 0x01) != 0, AText)) return true;
  AText.clear();
  return false;
}

}  // namespace upd
