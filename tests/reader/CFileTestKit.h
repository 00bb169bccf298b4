#pragma once
// Helpers for the reader's tests: build real compound files (through TCFile's own writing
// side) around any record sequence, write encrypted workbooks, and damage files on purpose.
//
//   std::string File = MakeWorkbookFile(Rec(0x0809, Bof) + Rec(0x000A, ""));
//   TMemoryStream S(File);
//   auto CF = TCFile::CreateFromStream(S);

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reader/BiffStream.h"
#include "reader/CFile.h"
#include "support/Files.h"

namespace upd::test {

// One BIFF record as stored: type, length, data.
std::string Rec(uint16_t AType, std::string_view AData);
// A record of ALength bytes, each AFill.
std::string Rec(uint16_t AType, size_t ALength, char AFill);
std::string Word(uint16_t AValue);
std::string DWord(uint32_t AValue);

// A compound file (its bytes) whose root holds these streams, name and content, in order.
// A name with a '/' puts the stream in a storage ("Sub/Workbook").
std::string MakeCompoundFile(const std::vector<std::pair<std::string, std::string>>& AStreams);
// A compound file whose root holds one stream AStreamName with exactly AStreamBytes.
std::string MakeWorkbookFile(std::string_view AStreamBytes, std::string_view AStreamName = "Workbook");

struct TRecordSpec {
  uint16_t RecNum;
  std::string Data;
};
// A compound file whose "Workbook" stream is written record by record through TBIFFStream
// (padded to whole blocks).
std::string MakeBIFFWorkbookFile(const std::vector<TRecordSpec>& ARecords);
// The same encrypted with APassword (kDefaultFilePassword for a workbook without a user
// password): a FILEPASS record (salt and verifier fixed, for repeatable files) follows the
// first record, and the records after it are encrypted.
std::string MakeEncryptedWorkbookFile(const std::vector<TRecordSpec>& ARecords, std::u16string_view APassword);
// The intermediate key MakeBIFFWorkbookFile encrypts with for APassword.
TMD5Digest TestDigest(std::u16string_view APassword);

// The bytes of the stream named AName in the root of a compound file (through TCFile).
std::string StreamBytes(const std::string& AFile, std::string_view AName = "Workbook");

struct TReadRecord {
  uint32_t RecNum;
  std::string Data;
  uint64_t Offset = 0;  // where the record starts in the stream
};
// All records of the "Workbook" stream; FILEPASS is checked with APassword and decryption
// switched on as the reader will do it.
std::vector<TReadRecord> ReadAllRecords(TCFileStream& AStream, std::u16string_view APassword = u"");
std::vector<TReadRecord> ReadAllRecords(const std::string& AFile, std::u16string_view APassword = u"");

// A compound file whose "Workbook" stream holds only the first ABytes bytes of AFile's, as an
// interrupted copy or download leaves a workbook.
std::string CutWorkbookStream(const std::string& AFile, size_t ABytes);

// ---- damaging a compound file on purpose (512-byte sectors, as TCFile writes them)

// Overwrites fields of the directory entry named AName (UTF-16 compared exactly).
void PatchDirEntry(std::string& AFile, std::u16string_view AName, std::u16string_view ANewName);
void PatchDirEntryStart(std::string& AFile, std::u16string_view AName, uint32_t AStart, uint32_t ASize);
uint32_t DirEntryStart(const std::string& AFile, std::u16string_view AName);
uint32_t DirEntrySize(const std::string& AFile, std::u16string_view AName);
// Sets the allocation-table entry of sector ASector.
void PatchFat(std::string& AFile, uint32_t ASector, uint32_t AValue);

// ---- files

// Sets the size from which files are read through windows for as long as it lives.
class TWholeReadLimit {
 public:
  explicit TWholeReadLimit(uint64_t ABytes) : FPrevious(SetWholeReadLimit(ABytes)) {}
  ~TWholeReadLimit() { SetWholeReadLimit(FPrevious); }
  TWholeReadLimit(const TWholeReadLimit&) = delete;
  TWholeReadLimit& operator=(const TWholeReadLimit&) = delete;

 private:
  uint64_t FPrevious;
};

// The shared corpus folder, or empty when it is not there.
std::filesystem::path CorpusDir();
// The fixtures committed beside these tests.
std::filesystem::path FixtureDir();

}  // namespace upd::test
