#pragma once
// The record layer of a workbook stream: BIFF8 records (2-byte type, 2-byte length, data) cut
// out of the stream "Workbook" in 1024-byte blocks, with the RC4 decryption of password-
// protected workbooks (each block has its own key, made from the password's intermediate key
// and the block number). Also the writing side, and the FILEPASS password check.
//
//   TBIFFStream B(*WorkbookStream);
//   B.Reset();
//   while (B.ReadBIFFRecord()) {
//     TBIFFRecord& R = B.BIFFRecord();               // R.RecNum, R.Size, R.Data(), R.Offset
//     if (R.RecNum == rtFilePass) B.SetBIFF8Encryption(CheckFilePassword(R.Data(), Password));
//   }

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/RecordTypes.h"
#include "reader/CFile.h"
#include "reader/Streams.h"

namespace upd {

// A 16-byte MD5 value; as the intermediate key of a password only its first 5 bytes count.
using TMD5Digest = std::array<uint8_t, 16>;
// Salt and verifier fields of FILEPASS.
using TBIFF8Bytes16 = std::array<uint8_t, 16>;

// The record just read. One object serves the whole stream: each read overwrites it, so what is
// kept of a record's data must be copied.
class TBIFFRecord {
 public:
  // The record's data (the Size bytes after its header).
  std::span<const uint8_t> Data() const { return {FData.data(), Size}; }
  // For writing: WriteBIFFRecord() writes the first Size bytes.
  std::vector<uint8_t>& Buffer() { return FData; }
  uint32_t RecNum = 0;  // record type; only the low 16 bits come from the file
  uint32_t Size = 0;    // data length, 0..65535
  uint64_t Offset = 0;  // where the record's header starts in the stream

 private:
  std::vector<uint8_t> FData;
};

class TBIFFStream {
 public:
  static constexpr int32_t kBlockSize = 1024;

  // Reads (or writes) ACFileStream, which must outlive this object.
  explicit TBIFFStream(TCFileStream& ACFileStream);
  ~TBIFFStream();
  TBIFFStream(const TBIFFStream&) = delete;
  TBIFFStream& operator=(const TBIFFStream&) = delete;

  // Moves the compound-file stream to its start (ECFILE_STREAM_SETPOSITION when it cannot).
  void Reset();
  // The next record into BIFFRecord(). False at the end of the records (a zero record type,
  // the end of the stream, or a record cut off by it); once false, always false.
  bool ReadBIFFRecord();
  TBIFFRecord& BIFFRecord() { return FBIFFRecord; }
  // After the end: true when the stream ended inside a record (its header or its data were not
  // all there), which was therefore not handed out; CutRecordType is that record's type (0 when
  // not even its type was there). EndOffset is where the records ended: the start of the cut
  // record, of the zero type, or the end of the stream.
  bool EndedInsideRecord() const { return FEndedInsideRecord; }
  TBIFFRecordType CutRecordType() const { return FCutRecordType; }
  uint64_t EndOffset() const { return FEndOffset; }

  // Turns RC4 decryption on with a password's intermediate key, beginning with the block
  // loaded now, so the records after FILEPASS in the same block come out decrypted.
  void SetBIFF8Encryption(const TMD5Digest& ADigest);
  bool BIFF8Encryption() const { return FBIFF8Encryption; }

  // Writing. A stream object is used either for reading or for writing, never both.
  // Records written after this call have their data encrypted.
  void SetBIFF8EncryptionForWrite(const TMD5Digest& ADigest);
  // Appends a record: header as is, data encrypted when encryption for writing is on (except
  // what must stay readable: see RecordDataPlainBytes). Every full block goes out at once.
  // False when the data is longer than 65535 bytes or the compound-file stream took fewer
  // bytes than given; after a failure every later write fails too.
  [[nodiscard]] bool WriteBIFFRecord(uint16_t ARecNum, std::span<const uint8_t> AData);
  // The same for BIFFRecord(): type RecNum, the first Size bytes of its data.
  [[nodiscard]] bool WriteBIFFRecord();
  // Writes out a partly filled last block, padded with zeros to 1024 bytes.
  [[nodiscard]] bool WriteBIFFRecordFinal();

  // Those of the compound-file stream, in bytes (the position moves in whole blocks).
  int64_t Size() { return FCFileStream->Size(); }
  int64_t Position() { return FCFileStream->Position(); }

 private:
  bool LoadBlock();
  uint64_t StreamOffset() const;
  void DecryptBlock();
  // Takes ACount bytes at the block offset, loading blocks as needed. From the decrypted block
  // when ADecrypted, but the first APlain bytes always from the raw one.
  bool Take(uint8_t* ADest, size_t ACount, bool ADecrypted, size_t APlain);
  bool Put(const uint8_t* ASource, size_t ACount, bool AEncrypt, size_t APlain);
  bool FlushBlock();

  TCFileStream* FCFileStream;
  TBIFFRecord FBIFFRecord;
  bool FBIFF8Encryption = false;
  TMD5Digest FBIFF8Digest{};
  bool FBlockInProcess = false;
  bool FEnded = false;
  bool FEndedInsideRecord = false;
  TBIFFRecordType FCutRecordType = rtNone;
  uint64_t FEndOffset = 0;
  // Bytes of the current block that came from the stream; the rest of a short last block is no
  // part of it.
  int32_t FBlockFill = 0;
  bool FWriteEncryption = false;
  bool FWriteFailed = false;
  int32_t FBlockNum = -1;
  int32_t FOffsetInBlock = 0;
  uint8_t FRawBlock[kBlockSize];
  uint8_t FCryptBlock[kBlockSize];
  uint8_t FMaskBlock[kBlockSize];
};

// How many leading data bytes of a record of type ARecNum an encrypted workbook stores
// unencrypted: all of BOF, FILEPASS, INTERFACEHDR, USREXCL, FILELOCK, RRDINFO and RRDHEAD
// (returned as 65535), the 4-byte stream offset of BOUNDSHEET, none of the others.
size_t RecordDataPlainBytes(uint32_t ARecNum);

// ---- Password-protected workbooks (the RC4 encryption of BIFF8) ----

// The password Excel encrypts with when the author set none.
inline constexpr std::u16string_view kDefaultFilePassword = u"VelvetSweatshop";

// The intermediate key of a password: MD5 over 16 repetitions of (the first 5 bytes of the
// MD5 of the UTF-16LE password, then the salt).
TMD5Digest BIFF8MakeDigest(std::u16string_view APassword, const TBIFF8Bytes16& ASalt);
// True when the intermediate key decrypts the verifier to the one whose MD5 is the hash.
bool BIFF8VerifyDigest(const TMD5Digest& ADigest, const TBIFF8Bytes16& AEncryptedVerifier,
                       const TBIFF8Bytes16& AEncryptedVerifierHash);

// The FILEPASS record's data for writing an encrypted workbook with APassword (the salt and
// verifier should be random); ADigest receives the key for SetBIFF8EncryptionForWrite.
std::string BIFF8MakeFilePass(std::u16string_view APassword, const TBIFF8Bytes16& ASalt,
                              const TBIFF8Bytes16& AVerifier, TMD5Digest& ADigest);

// Handles a FILEPASS record's data: checks the encryption kind,
// then APassword, then (when that fails) the default password; returns the intermediate key
// of the one that opens the workbook, for TBIFFStream::SetBIFF8Encryption. Raises Exception:
// kErrEncryptionNotSupported (XOR obfuscation, any kind but RC4), kErrStrongEncryption (RC4
// CryptoAPI), kErrPasswordLength (more than 15 characters), kErrInvalidPassword.
TMD5Digest CheckFilePassword(std::span<const uint8_t> AData, std::u16string_view APassword);

// What a FILEPASS record's data asks of whoever opens the workbook: -1 an encryption the
// reader does not support, 0 none (the default password opens it), 10 a password.
int FilePassProtectionMethod(std::span<const uint8_t> AData);

}  // namespace upd
