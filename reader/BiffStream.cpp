/*
 * Cuts a workbook stream into BIFF records and assembles records back into 1024-byte blocks,
 * encrypting with RC4 where asked, and derives and checks the password key that this needs.
 * Reading goes from ReadBIFFRecord through Take to LoadBlock; writing goes from WriteBIFFRecord
 * through Put to FlushBlock, and WriteBIFFRecordFinal must come last or a partly filled block is
 * lost. Both directions share the block number, the offset in the block and the digest, so one
 * object cannot do both. The key comes from CheckFilePassword when reading and from
 * BIFF8MakeFilePass when writing.
 */
#include "reader/BiffStream.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <algorithm>
#include <cstring>

#include "records/RecordCursor.h"
#include "platform/SysUtils.h"
#include "workbook/XLSError.h"

namespace upd {

namespace {

// Serves both as the longest data a 16-bit length can state and as the "all of it is plain" answer
// of RecordDataPlainBytes.
constexpr size_t kMaxRecordData = 0xFFFF;
constexpr size_t kMaxPasswordLength = 15;

TMD5Digest MD5(std::span<const uint8_t> ABytes) {
  md5_ctx Ctx;
  md5_init(&Ctx);
  md5_update(&Ctx, ABytes.size(), ABytes.data());
  TMD5Digest Out;
  md5_digest(&Ctx, Out.size(), Out.data());
  return Out;
}

// The RC4 state of one block: keyed with MD5(first 5 bytes of the intermediate key, block
// number as 4 little-endian bytes).
void KeyBlock(arcfour_ctx& ACtx, const TMD5Digest& ADigest, uint32_t ABlock) {
  uint8_t Seed[9];
  std::memcpy(Seed, ADigest.data(), 5);
  // Low byte first: block 258 (0x102) gives 02 01 00 00.
  for (int I = 0; I < 4; ++I) Seed[5 + I] = static_cast<uint8_t>(ABlock >> (8 * I));
  TMD5Digest Key = MD5(Seed);
  arcfour_set_key(&ACtx, Key.size(), Key.data());
}

}  // namespace

size_t RecordDataPlainBytes(uint32_t ARecNum) {
  switch (ARecNum) {
    case rtBOF:
    case rtFilePass:
    case rtInterfaceHdr:
    case rtUsrExcl:
    case rtFileLock:
    case rtRRDInfo:
    case rtRRDHead:
      return kMaxRecordData;
    case rtBoundSheet:
      return 4;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- TBIFFStream

TBIFFStream::TBIFFStream(TCFileStream& ACFileStream) : FCFileStream(&ACFileStream) {
  std::memset(FRawBlock, 0, sizeof FRawBlock);
  std::memset(FCryptBlock, 0, sizeof FCryptBlock);
  std::memset(FMaskBlock, 0, sizeof FMaskBlock);
}

TBIFFStream::~TBIFFStream() = default;

void TBIFFStream::Reset() { FCFileStream->SetPosition(0); }

// A failed load leaves FBlockNum and FOffsetInBlock alone, so StreamOffset still tells where the
// stream ended. FBlockNum starts at -1, which makes the first block number 0, the number its key
// is made from.
bool TBIFFStream::LoadBlock() {
  std::memset(FRawBlock, 0, sizeof FRawBlock);
  const int32_t Read = FCFileStream->Read(FRawBlock, kBlockSize);
  if (Read <= 0) return false;
  ++FBlockNum;
  FOffsetInBlock = 0;
  FBlockFill = Read;
  FBlockInProcess = true;
  if (FBIFF8Encryption) DecryptBlock();
  return true;
}

void TBIFFStream::DecryptBlock() {
  arcfour_ctx Ctx;
  KeyBlock(Ctx, FBIFF8Digest, static_cast<uint32_t>(FBlockNum));
  // The whole block is run through RC4, record headers included, because the key stream advances
  // with every byte of the block, plain or not. The result goes to a second buffer so that Take
  // can still fetch headers and plain bytes from FRawBlock.
  arcfour_crypt(&Ctx, kBlockSize, FCryptBlock, FRawBlock);
}

bool TBIFFStream::Take(uint8_t* ADest, size_t ACount, bool ADecrypted, size_t APlain) {
  size_t Done = 0;
  while (Done < ACount) {
    if (FOffsetInBlock >= kBlockSize && !LoadBlock()) return false;
    // The zeros behind the last byte of a short last block are not the stream's.
    if (FOffsetInBlock >= FBlockFill) return false;
    size_t N = std::min(ACount - Done, static_cast<size_t>(FBlockFill - FOffsetInBlock));
    const size_t Off = static_cast<size_t>(FOffsetInBlock);
    // Bytes [Done, Done+N) of the data: those below APlain come as stored.
    size_t Plain = ADecrypted ? std::min(N, APlain > Done ? APlain - Done : 0) : N;
    // A piece may straddle both the block end and the plain limit. Ten BOUNDSHEET bytes (APlain 4)
    // at offset 1022: the first pass takes N = 2, both raw; the second has Done = 2 and N = 8, so
    // 2 bytes are raw and 6 decrypted.
    std::memcpy(ADest + Done, FRawBlock + Off, Plain);
    std::memcpy(ADest + Done + Plain, FCryptBlock + Off + Plain, N - Plain);
    Done += N;
    FOffsetInBlock += static_cast<int32_t>(N);
  }
  return true;
}

uint64_t TBIFFStream::StreamOffset() const {
  if (FBlockNum < 0) return 0;
  // A used-up block counts as the start of the next: block 0 at offset 1024 gives 1024, the same
  // as block 1 at offset 0.
  return static_cast<uint64_t>(FBlockNum) * kBlockSize + static_cast<uint64_t>(FOffsetInBlock);
}

bool TBIFFStream::ReadBIFFRecord() {
  if (FEnded) return false;
  uint64_t Start = StreamOffset();
  // Start is captured by reference, so the value set after a block load is the one reported.
  // RecNum and Size are cleared so that a cut record cannot be taken for a whole one.
  auto End = [this, &Start](bool AInsideRecord, uint32_t ARecNum) {
    FEnded = true;
    FEndedInsideRecord = AInsideRecord;
    FCutRecordType = static_cast<TBIFFRecordType>(ARecNum);
    FEndOffset = Start;
    FBIFFRecord.RecNum = 0;
    FBIFFRecord.Size = 0;
    return false;
  };
  if ((!FBlockInProcess || FOffsetInBlock >= kBlockSize) && !LoadBlock()) return End(false, 0);
  Start = StreamOffset();
  // Nothing left of the stream: the records simply end here.
  if (FOffsetInBlock >= FBlockFill) return End(false, 0);
  uint8_t Header[4];
  if (!Take(Header, 2, false, 0)) return End(true, 0);
  uint32_t RecNum = LoadLE<uint16_t>(Header);
  if (RecNum == 0) return End(false, 0);  // zero bytes after the last record
  if (!Take(Header + 2, 2, false, 0)) return End(true, RecNum);
  uint32_t Size = LoadLE<uint16_t>(Header + 2);

  std::vector<uint8_t>& Data = FBIFFRecord.Buffer();
  // The buffer only grows, so it may hold leftovers of a longer record; Size, not the buffer's
  // length, bounds the data.
  if (Data.size() < Size) Data.resize(Size);
  FBIFFRecord.RecNum = RecNum;
  FBIFFRecord.Size = Size;
  FBIFFRecord.Offset = Start;
  if (Size > 0 && !Take(Data.data(), Size, FBIFF8Encryption, RecordDataPlainBytes(RecNum))) return End(true, RecNum);
  return true;
}

void TBIFFStream::SetBIFF8Encryption(const TMD5Digest& ADigest) {
  FBIFF8Digest = ADigest;
  FBIFF8Encryption = true;
  // LoadBlock decrypts only blocks loaded from now on; without this, the rest of the current block
  // would be taken from a buffer never filled for it.
  if (FBlockInProcess) DecryptBlock();
}

// ---- writing

void TBIFFStream::SetBIFF8EncryptionForWrite(const TMD5Digest& ADigest) {
  FBIFF8Digest = ADigest;
  FWriteEncryption = true;
}

bool TBIFFStream::FlushBlock() {
  uint8_t Out[kBlockSize];
  std::memcpy(Out, FCryptBlock, kBlockSize);
  if (FWriteEncryption) {
    uint8_t Stream[kBlockSize];
    std::memset(Stream, 0, sizeof Stream);
    arcfour_ctx Ctx;
    KeyBlock(Ctx, FBIFF8Digest, static_cast<uint32_t>(FBlockNum));
    // RC4 XORs its key stream into the input, so encrypting zeros yields the key stream itself. It
    // is made for the full block, which keeps each byte's position right even where the mask
    // leaves bytes plain.
    arcfour_crypt(&Ctx, kBlockSize, Stream, Stream);  // the key stream of this block
    for (int I = 0; I < kBlockSize; ++I)
      if (FMaskBlock[I]) Out[I] ^= Stream[I];
  }
  if (FCFileStream->Write(Out, kBlockSize) != kBlockSize) return false;
  ++FBlockNum;
  FOffsetInBlock = 0;
  // Clearing both buffers is what gives a partly filled last block its zero, unencrypted padding.
  std::memset(FCryptBlock, 0, sizeof FCryptBlock);
  std::memset(FMaskBlock, 0, sizeof FMaskBlock);
  return true;
}

bool TBIFFStream::Put(const uint8_t* ASource, size_t ACount, bool AEncrypt, size_t APlain) {
  if (FBlockNum < 0) {
    FBlockNum = 0;
    FOffsetInBlock = 0;
  }
  size_t Done = 0;
  while (Done < ACount) {
    size_t N = std::min(ACount - Done, static_cast<size_t>(kBlockSize - FOffsetInBlock));
    const size_t Off = static_cast<size_t>(FOffsetInBlock);
    std::memcpy(FCryptBlock + Off, ASource + Done, N);
    // FCryptBlock holds unencrypted bytes while writing; the mask marks those FlushBlock must
    // encrypt. Bytes put before encryption was turned on keep mask 0 and go out plain.
    for (size_t I = 0; I < N; ++I) FMaskBlock[Off + I] = AEncrypt && Done + I >= APlain ? 1 : 0;
    Done += N;
    FOffsetInBlock += static_cast<int32_t>(N);
    // Flushing as soon as the block is full keeps the offset below 1024 on entry, so N is never 0
    // and the loop always advances.
    if (FOffsetInBlock == kBlockSize && !FlushBlock()) return false;
  }
  return true;
}

bool TBIFFStream::WriteBIFFRecord(uint16_t ARecNum, std::span<const uint8_t> AData) {
  if (FWriteFailed || AData.size() > kMaxRecordData) return false;
  const uint8_t Header[4] = {static_cast<uint8_t>(ARecNum), static_cast<uint8_t>(ARecNum >> 8),
                             static_cast<uint8_t>(AData.size()), static_cast<uint8_t>(AData.size() >> 8)};
  if (!Put(Header, 4, false, 0) || !Put(AData.data(), AData.size(), FWriteEncryption, RecordDataPlainBytes(ARecNum))) {
    // Part of the record may already be in the block or written out, so nothing can sensibly
    // follow it.
    FWriteFailed = true;
    return false;
  }
  return true;
}

bool TBIFFStream::WriteBIFFRecord() {
  if (FBIFFRecord.Size > FBIFFRecord.Buffer().size()) return false;
  return WriteBIFFRecord(static_cast<uint16_t>(FBIFFRecord.RecNum), FBIFFRecord.Data());
}

bool TBIFFStream::WriteBIFFRecordFinal() {
  if (FWriteFailed) return false;
  // Nothing was written, or the last record ended exactly on a block boundary and Put has already
  // flushed it.
  if (FBlockNum < 0 || FOffsetInBlock == 0) return true;
  // The tail of the block is already zero and unmarked.
  FOffsetInBlock = kBlockSize;
  if (!FlushBlock()) {
    FWriteFailed = true;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- passwords

TMD5Digest BIFF8MakeDigest(std::u16string_view APassword, const TBIFF8Bytes16& ASalt) {
  std::string Utf16;
  for (char16_t C : APassword) {
    Utf16.push_back(static_cast<char>(C & 0xFF));
    Utf16.push_back(static_cast<char>(C >> 8));
  }
  TMD5Digest H0 = MD5(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(Utf16.data()), Utf16.size()));
  // Each of the 16 repetitions is 5 key bytes and 16 salt bytes, 336 bytes in all.
  uint8_t Buf[16 * 21];
  for (int I = 0; I < 16; ++I) {
    std::memcpy(Buf + I * 21, H0.data(), 5);
    std::memcpy(Buf + I * 21 + 5, ASalt.data(), 16);
  }
  return MD5(Buf);
}

bool BIFF8VerifyDigest(const TMD5Digest& ADigest, const TBIFF8Bytes16& AEncryptedVerifier,
                       const TBIFF8Bytes16& AEncryptedVerifierHash) {
  arcfour_ctx Ctx;
  KeyBlock(Ctx, ADigest, 0);
  TBIFF8Bytes16 Verifier, Hash;
  arcfour_crypt(&Ctx, 16, Verifier.data(), AEncryptedVerifier.data());
  // Continues the same RC4 state, so the hash uses key stream bytes 16 to 31. Swapping the two
  // calls or setting the key again between them would make every password fail.
  arcfour_crypt(&Ctx, 16, Hash.data(), AEncryptedVerifierHash.data());
  return MD5(Verifier) == Hash;
}

std::string BIFF8MakeFilePass(std::u16string_view APassword, const TBIFF8Bytes16& ASalt, const TBIFF8Bytes16& AVerifier,
                              TMD5Digest& ADigest) {
  ADigest = BIFF8MakeDigest(APassword, ASalt);
  TMD5Digest Hash = MD5(AVerifier);
  arcfour_ctx Ctx;
  KeyBlock(Ctx, ADigest, 0);
  TBIFF8Bytes16 EncVerifier, EncHash;
  arcfour_crypt(&Ctx, 16, EncVerifier.data(), AVerifier.data());
  arcfour_crypt(&Ctx, 16, EncHash.data(), Hash.data());
  // The explicit length is needed because the literal contains zero bytes. With the three 16-byte
  // fields the result is 54 bytes long.
  std::string Out = std::string("\x01\x00\x01\x00\x01\x00", 6);  // RC4, version 1.1
  Out.append(reinterpret_cast<const char*>(ASalt.data()), 16);
  Out.append(reinterpret_cast<const char*>(EncVerifier.data()), 16);
  Out.append(reinterpret_cast<const char*>(EncHash.data()), 16);
  return Out;
}

namespace {

enum class TFilePassKind { Unsupported, Strong, RC4 };

struct TFilePass {
  TFilePassKind Kind = TFilePassKind::Unsupported;
  TBIFF8Bytes16 Salt{}, Verifier{}, VerifierHash{};
};

// Missing bytes read as zeros: a cut-off record never verifies, it does not read beyond itself.
TFilePass ReadFilePass(std::span<const uint8_t> AData) {
  TRecordCursor C(AData);
  TFilePass P;
  uint16_t Type = 0;
  if (!C.ReadWord(Type) || Type != 1) return P;  // 0 is XOR obfuscation
  C.SkipUnused(2);                               // major version
  if (C.ReadOr<uint16_t>(0) != 1) {
    P.Kind = TFilePassKind::Strong;  // RC4 CryptoAPI has minor version 2
    return P;
  }
  P.Kind = TFilePassKind::RC4;
  // This is the order in which BIFF8MakeFilePass appends the fields.
  for (TBIFF8Bytes16* Field : {&P.Salt, &P.Verifier, &P.VerifierHash}) {
    std::span<const uint8_t> B;
    if (C.ReadBytes(Field->size(), B)) std::copy(B.begin(), B.end(), Field->begin());
  }
  return P;
}

// ADigest is overwritten even when the password is wrong, so it is usable only after a true
// result.
bool TryPassword(const TFilePass& P, std::u16string_view APassword, TMD5Digest& ADigest) {
  ADigest = BIFF8MakeDigest(APassword, P.Salt);
  return BIFF8VerifyDigest(ADigest, P.Verifier, P.VerifierHash);
}

}  // namespace

TMD5Digest CheckFilePassword(std::span<const uint8_t> AData, std::u16string_view APassword) {
  TFilePass P = ReadFilePass(AData);
  if (P.Kind == TFilePassKind::Unsupported) throw Exception(kErrEncryptionNotSupported);
  if (P.Kind == TFilePassKind::Strong) throw Exception(kErrStrongEncryption);
  // Checked before the default password is tried, so 16 characters raise pkTooLong even if the
  // default would open the workbook. The default itself has exactly 15.
  if (APassword.size() > kMaxPasswordLength) throw EPasswordError(EPasswordError::pkTooLong);
  TMD5Digest Digest;
  if (TryPassword(P, APassword, Digest) || TryPassword(P, kDefaultFilePassword, Digest)) return Digest;
  throw EPasswordError(EPasswordError::pkInvalid);
}

int FilePassProtectionMethod(std::span<const uint8_t> AData) {
  TFilePass P = ReadFilePass(AData);
  if (P.Kind != TFilePassKind::RC4) return fpmUnsupported;
  TMD5Digest Digest;
  // Success with the default password means the user need not be asked for one.
  return TryPassword(P, kDefaultFilePassword, Digest) ? fpmNone : fpmPassword;
}

}  // namespace upd
