#pragma once
// What the workbook fuzzers make of their input. A compound file (it starts with the signature)
// is opened as it is; any other input is taken as the bytes of a "Workbook" stream and put into
// a compound file built in memory, so that most mutations land on records rather than on the
// compound file's sector chains, which libgsf refuses at the first damage.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "reader/CFile.h"
#include "reader/Streams.h"

namespace upd::fuzz {

inline bool IsCompoundFile(const uint8_t* AData, size_t ASize) {
  static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  return ASize >= sizeof kSignature && std::memcmp(AData, kSignature, sizeof kSignature) == 0;
}

// The whole compound file as a stream for TXLSFile::OpenStream; nullptr when the input is of no
// use (a stream too long for the compound file writer).
inline std::unique_ptr<TMemoryStream> WorkbookInput(const uint8_t* AData, size_t ASize) {
  if (IsCompoundFile(AData, ASize)) return std::make_unique<TMemoryStream>(std::span<const uint8_t>(AData, ASize));
  if (ASize > (1u << 24)) return nullptr;
  TCFile F(cfCreateNewInMemory, u"");
  TCFileStream* S = F.Root()->AddNewStream("Workbook");
  if (ASize > 0 && !S->WriteBytes(AData, static_cast<int32_t>(ASize))) return nullptr;
  auto Out = std::make_unique<TMemoryStream>();
  F.SaveLockBytesToStream(*Out);
  Out->SetPosition(0);
  return Out;
}

}  // namespace upd::fuzz
