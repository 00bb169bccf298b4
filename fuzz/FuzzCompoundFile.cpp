// Untrusted bytes opened as a compound file: the tree walk, the lookup of "Workbook", every
// record of it (decrypted when FILEPASS lets the default password in), and the other streams.

#include <cstddef>
#include <cstdint>

#include "reader/BiffStream.h"
#include "reader/CFile.h"

using namespace upd;

namespace {

void ReadRecords(TCFileStream& AStream) {
  TBIFFStream B(AStream);
  B.Reset();
  while (B.ReadBIFFRecord()) {
    TBIFFRecord& R = B.BIFFRecord();
    if (R.RecNum == rtFilePass && !B.BIFF8Encryption()) {
      FilePassProtectionMethod(R.Data());
      B.SetBIFF8Encryption(CheckFilePassword(R.Data(), u""));
    }
  }
}

void ReadAll(TCFileStorage& AStorage) {
  for (int I = 0; I < AStorage.Count(); ++I) {
    TCFileItem* Item = AStorage.GetItem(I);
    if (auto* Sub = dynamic_cast<TCFileStorage*>(Item)) {
      ReadAll(*Sub);
    } else if (auto* S = dynamic_cast<TCFileStream*>(Item)) {
      uint8_t Buf[4096];
      S->SetPosition(0);
      while (S->Read(Buf, sizeof Buf) > 0) {
      }
      S->Seek(-1, 2);
      uint32_t D;
      S->ReadDWord(&D);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  TMemoryStream In(std::span<const uint8_t>(AData, ASize));
  try {
    auto F = TCFile::CreateFromStream(In);
    if (TCFileStream* W = F->Root()->FindStream("Workbook")) ReadRecords(*W);
    ReadAll(*F->Root());
  } catch (const Exception&) {
    // ECFileError, EXLSError and the plain password errors: the documented failures.
  }
  return 0;
}
