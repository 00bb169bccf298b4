// Untrusted bytes as the content of a workbook stream: records cut out of 1024-byte blocks,
// with decryption switched on at the first FILEPASS record whatever its verifier says, so the
// decrypting paths are reached too.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "records/RecordCursor.h"
#include "reader/BiffStream.h"
#include "reader/CFile.h"

using namespace upd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize > (1 << 20) || ASize > INT32_MAX) return 0;
  try {
    // A stream being written reads back what it holds, without a compound file around it.
    TCFile F(cfCreateNewInMemory, u"");
    TCFileStream* S = F.Root()->AddNewStream("Workbook");
    if (ASize > 0 && !S->WriteBytes(AData, static_cast<int32_t>(ASize))) return 0;
    TBIFFStream B(*S);
    B.Reset();
    while (B.ReadBIFFRecord()) {
      TBIFFRecord& R = B.BIFFRecord();
      if (R.RecNum == rtFilePass && !B.BIFF8Encryption()) {
        TMD5Digest Digest{};
        try {
          Digest = CheckFilePassword(R.Data(), u"");
        } catch (const Exception&) {
          std::span<const uint8_t> Bytes;
          TRecordCursor C(R.Data());
          if (C.ReadBytes(Digest.size(), Bytes)) std::copy(Bytes.begin(), Bytes.end(), Digest.begin());
        }
        B.SetBIFF8Encryption(Digest);
      }
      // What record handlers do with the data: typed reads, sub-ranges and strings until they fail.
      TRecordCursor D(R.Data());
      uint16_t W;
      uint32_t L;
      std::u16string Str;
      TRecordCursor Part;
      while (D.ReadWord(W) && D.ReadDWord(L) && D.ReadString(1 + (W & 1), Str) && D.Split(W >> 12, Part))
        static_cast<void>(Part.ReadOr<uint16_t>(0));
    }
  } catch (const Exception&) {
  }
  return 0;
}
