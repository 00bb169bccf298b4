/*
 * Builds compound files as byte strings, reads their streams and records back, and damages them at
 * chosen places. Building goes through the program's own TCFile and TBIFFStream on an in-memory
 * file, whose bytes TakeBytes copies out at the end. Damaging works on the raw bytes instead:
 * DirEntryOffset and FatEntryOffset find a field by following the container's tables, and the
 * Patch functions overwrite it in place without changing the length. The encrypted writer and
 * TestDigest share one fixed salt, so their digests agree for the same password. Errors in
 * preparing data are raised as exceptions.
 */
#include "CFileTestKit.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/CodePage.h"

namespace upd::test {

// Low byte first, whatever the host's order: 0x0302 gives 02 03.
std::string Word(uint16_t AValue) {
  return std::string{static_cast<char>(AValue & 0xFF), static_cast<char>(AValue >> 8)};
}

std::string DWord(uint32_t AValue) { return Word(static_cast<uint16_t>(AValue)) + Word(static_cast<uint16_t>(AValue >> 16)); }

std::string Rec(uint16_t AType, std::string_view AData) {
  // The length field has 16 bits, so 65536 would be stored as 0 and the data would be taken for
  // further records.
  if (AData.size() > 0xFFFF) throw std::invalid_argument("record data longer than 65535 bytes");
  // Type, length, data: type 0x002F with "ab" gives 2F 00 02 00 61 62.
  return Word(AType) + Word(static_cast<uint16_t>(AData.size())) + std::string(AData);
}

std::string Rec(uint16_t AType, size_t ALength, char AFill) { return Rec(AType, std::string(ALength, AFill)); }

namespace {

std::string TakeBytes(TCFile& AFile) {
  TMemoryStream Out;
  AFile.SaveLockBytesToStream(Out);
  return std::string(reinterpret_cast<const char*>(Out.Memory()), Out.Bytes().size());
}

// Walks down the folders in AName, shortening it in place until only the element's own name is
// left: "Sub/Inner" returns the storage Sub and leaves "Inner".
TCFileStorage* StorageFor(TCFileStorage* ARoot, std::string& AName) {
  size_t Slash = AName.find('/');
  if (Slash == std::string::npos) return ARoot;
  std::string Dir = AName.substr(0, Slash);
  AName = AName.substr(Slash + 1);
  auto* Sub = dynamic_cast<TCFileStorage*>(ARoot->FindItem(Dir));
  // Created only on first use, so several paths can share a folder. If a stream already has that
  // name, the cast gives null and AddNewStorage raises.
  if (!Sub) Sub = ARoot->AddNewStorage(Dir);
  return StorageFor(Sub, AName);
}

// Fixed so that the files come out the same on each run and TestDigest can derive the digest
// without reading the file.
constexpr TBIFF8Bytes16 kSalt = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};
constexpr TBIFF8Bytes16 kVerifier = {'v', 'e', 'r', 'i', 'f', 'i', 'e', 'r', '-', 'b', 'y', 't', 'e', 's', '!', '?'};

std::string WriteRecords(const std::vector<TRecordSpec>& ARecords, const std::u16string* APassword) {
  TCFile F(cfCreateNewInMemory, u"");
  TCFileStream* S = F.Root()->AddNewStream("Workbook");
  TBIFFStream B(*S);
  auto Put = [&B](uint16_t ARecNum, const std::string& AData) {
    if (!B.WriteBIFFRecord(ARecNum, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(AData.data()), AData.size())))
      throw std::runtime_error("record not written");
  };
  for (size_t I = 0; I < ARecords.size(); ++I) {
    Put(ARecords[I].RecNum, ARecords[I].Data);
    // The password record goes right after the first record, and encryption is switched on only
    // once it is written, because a reader needs it in clear to derive the key. An empty record
    // list therefore gives no password record even when a password is passed.
    if (I == 0 && APassword) {
      TMD5Digest Digest;
      Put(0x002F, BIFF8MakeFilePass(*APassword, kSalt, kVerifier, Digest));
      B.SetBIFF8EncryptionForWrite(Digest);
    }
  }
  // Has to come before the bytes are taken, since the writer may still hold its last block.
  if (!B.WriteBIFFRecordFinal()) throw std::runtime_error("last block not written");
  return TakeBytes(F);
}

}  // namespace

std::string MakeCompoundFile(const std::vector<std::pair<std::string, std::string>>& AStreams) {
  TCFile F(cfCreateNewInMemory, u"");
  for (const auto& [Path, Bytes] : AStreams) {
    // StorageFor shortens the name it is given, so it works on a copy.
    std::string Name = Path;
    TCFileStorage* Dir = StorageFor(F.Root(), Name);
    TCFileStream* S = Dir->AddNewStream(Name);
    // An empty stream is created but not written to, so it still exists with size 0.
    if (!Bytes.empty() && !S->WriteBytes(Bytes.data(), static_cast<int32_t>(Bytes.size())))
      throw std::runtime_error("stream not written");
  }
  return TakeBytes(F);
}

std::string MakeWorkbookFile(std::string_view AStreamBytes, std::string_view AStreamName) {
  return MakeCompoundFile({{std::string(AStreamName), std::string(AStreamBytes)}});
}

std::string MakeBIFFWorkbookFile(const std::vector<TRecordSpec>& ARecords) { return WriteRecords(ARecords, nullptr); }

std::string MakeEncryptedWorkbookFile(const std::vector<TRecordSpec>& ARecords, std::u16string_view APassword) {
  std::u16string Password(APassword);
  return WriteRecords(ARecords, &Password);
}

TMD5Digest TestDigest(std::u16string_view APassword) { return BIFF8MakeDigest(APassword, kSalt); }

std::string StreamBytes(const std::string& AFile, std::string_view AName) {
  TMemoryStream In(AFile);
  auto F = TCFile::CreateFromStream(In);
  TCFileStream* S = F->Root()->FindStream(AName);
  if (!S) throw std::runtime_error("no such stream");
  std::string Out(static_cast<size_t>(S->Size()), '\0');
  S->SetPosition(0);
  // A stream whose chain is cut short reports its full size but reads less, so the count is
  // compared instead of returning zero padding as content.
  if (!Out.empty() && S->Read(Out.data(), static_cast<int32_t>(Out.size())) != static_cast<int32_t>(Out.size()))
    throw std::runtime_error("stream not read whole");
  return Out;
}

std::vector<TReadRecord> ReadAllRecords(TCFileStream& AStream, std::u16string_view APassword) {
  TBIFFStream B(AStream);
  B.Reset();
  std::vector<TReadRecord> Out;
  while (B.ReadBIFFRecord()) {
    TBIFFRecord& R = B.BIFFRecord();
    // The data is copied because R only refers to the record inside B, which the next read
    // replaces.
    Out.push_back({R.RecNum, std::string(R.Data().begin(), R.Data().end()), R.Offset});
    // Decryption has to be set before the next record is read, as the records behind this one are
    // encrypted.
    if (R.RecNum == 0x002F) B.SetBIFF8Encryption(CheckFilePassword(R.Data(), APassword));
  }
  return Out;
}

std::vector<TReadRecord> ReadAllRecords(const std::string& AFile, std::u16string_view APassword) {
  TMemoryStream In(AFile);
  auto F = TCFile::CreateFromStream(In);
  TCFileStream* S = F->Root()->FindStream("Workbook");
  if (!S) throw EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, "Workbook");
  return ReadAllRecords(*S, APassword);
}

// Cuts the workbook stream, not the container: the rest is wrapped in a new, well-formed file, so
// a reader meets the end inside the records. Other streams of AFile are dropped.
std::string CutWorkbookStream(const std::string& AFile, size_t ABytes) {
  const std::string Stream = StreamBytes(AFile);
  if (ABytes > Stream.size()) throw std::out_of_range("cut beyond the end of the stream");
  return MakeWorkbookFile(std::string_view(Stream).substr(0, ABytes));
}

// ---- damaging

namespace {

constexpr size_t kSector = 512;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

uint32_t GetDWord(const std::string& A, size_t AOffset) {
  if (AOffset + 4 > A.size()) throw std::out_of_range("compound file too short");
  uint32_t V;
  // Copied because the offset need not be aligned in the string; the value is little-endian only
  // on a little-endian host.
  std::memcpy(&V, A.data() + AOffset, 4);
  return V;
}

void SetDWord(std::string& A, size_t AOffset, uint32_t AValue) {
  if (AOffset + 4 > A.size()) throw std::out_of_range("compound file too short");
  std::memcpy(A.data() + AOffset, &AValue, 4);
}

// Sector 0 follows the 512-byte header, hence the added one: sector 3 starts at 2048.
size_t SectorOffset(uint32_t ASector) { return (static_cast<size_t>(ASector) + 1) * kSector; }

// The allocation table entry of ASector: the first 109 table sectors are listed in the header,
// which is enough for the files the tests make.
size_t FatEntryOffset(const std::string& A, uint32_t ASector) {
  // A table sector holds 128 entries of four bytes. For sector 130 the index is 1, so the table
  // sector's number is read at 0x50, and the entry is number 2 in it, 8 bytes in.
  size_t PerSector = kSector / 4;
  size_t Index = ASector / PerSector;
  if (Index >= 109) throw std::out_of_range("sector beyond the header's table list");
  uint32_t FatSector = GetDWord(A, 0x4C + 4 * Index);
  return SectorOffset(FatSector) + 4 * (ASector % PerSector);
}

size_t DirEntryOffset(const std::string& A, std::u16string_view AName) {
  // The byte at 0x1E is the sector size as a power of two; 9 means 512, which the offsets here
  // assume.
  if (GetDWord(A, 0) != 0xE011CFD0u || static_cast<uint8_t>(A[0x1E]) != 9)
    throw std::runtime_error("not a compound file with 512-byte sectors");
  uint32_t Sector = GetDWord(A, 0x30);
  // The guard ends the walk if a damaged directory chain runs in a circle.
  for (int Guard = 0; Sector != kEndOfChain && Guard < 10000; ++Guard) {
    for (size_t E = 0; E < kSector / 128; ++E) {
      size_t Off = SectorOffset(Sector) + E * 128;
      uint16_t Bytes = static_cast<uint16_t>(GetDWord(A, Off + 0x40) & 0xFFFF);
      // The length counts bytes including the final NUL, so "Book" has 10 and gives 10 / 2 - 1 = 4
      // units. Unused entries have 0, and a name field holds at most 64.
      if (Bytes < 2 || Bytes > 64) continue;
      std::u16string Name(Bytes / 2 - 1, u'\0');
      std::memcpy(Name.data(), A.data() + Off, Name.size() * 2);
      // Compared exactly, case included, and without regard to the parent storage: the first entry
      // with that name wins.
      if (Name == AName) return Off;
    }
    Sector = GetDWord(A, FatEntryOffset(A, Sector));
  }
  throw std::runtime_error("no such directory entry");
}

}  // namespace

void PatchDirEntry(std::string& AFile, std::u16string_view AName, std::u16string_view ANewName) {
  if (ANewName.size() != AName.size()) throw std::invalid_argument("names must have the same length");
  size_t Off = DirEntryOffset(AFile, AName);
  // Only the characters change. The stored length stays valid because the lengths agree, and the
  // entry keeps its place in the directory tree.
  std::memcpy(AFile.data() + Off, ANewName.data(), ANewName.size() * 2);
}

// The size also decides how AStart is read: below 4096 bytes it counts 64-byte small sectors,
// otherwise ordinary 512-byte ones.
void PatchDirEntryStart(std::string& AFile, std::u16string_view AName, uint32_t AStart, uint32_t ASize) {
  size_t Off = DirEntryOffset(AFile, AName);
  SetDWord(AFile, Off + 0x74, AStart);
  SetDWord(AFile, Off + 0x78, ASize);
}

uint32_t DirEntryStart(const std::string& AFile, std::u16string_view AName) {
  return GetDWord(AFile, DirEntryOffset(AFile, AName) + 0x74);
}

uint32_t DirEntrySize(const std::string& AFile, std::u16string_view AName) {
  return GetDWord(AFile, DirEntryOffset(AFile, AName) + 0x78);
}

// Writing 0xFFFFFFFE ends a chain at ASector; any other sector number redirects it there.
void PatchFat(std::string& AFile, uint32_t ASector, uint32_t AValue) { SetDWord(AFile, FatEntryOffset(AFile, ASector), AValue); }

// ---- files

// The reader holds a file exclusively while it reads it, so test processes that ctest runs side
// by side must not open the same corpus file: each process reads its own copy of the corpus.
std::filesystem::path CorpusDir() {
  namespace fs = std::filesystem;
  // The copy is made once per process, on the first call. Without a corpus folder the result is an
  // empty path, which callers have to check for.
  static const fs::path Copy = [] {
    fs::path Shared = fs::path(UPD_SHARED_DIR) / "corpus" / "xls";
    if (!fs::is_directory(Shared)) return fs::path();
    std::string Tmpl = (fs::temp_directory_path() / "upd-corpus-XXXXXX").string();
    // mkdtemp replaces the X letters in Tmpl itself. If it fails, the shared folder is used
    // directly.
    if (!mkdtemp(Tmpl.data())) return Shared;
    fs::path Dir = Tmpl;
    for (const auto& E : fs::directory_iterator(Shared))
      if (E.is_regular_file()) fs::copy_file(E.path(), Dir / E.path().filename());
    // Static because a function given to atexit can capture nothing. It is constructed before the
    // registration, so it is still alive when the handler runs.
    static const fs::path ToRemove = Dir;
    std::atexit([] {
      // With an error code remove_all reports failure without throwing; an exception during exit
      // would terminate the process.
      std::error_code Ec;
      fs::remove_all(ToRemove, Ec);
    });
    return Dir;
  }();
  return Copy;
}

std::filesystem::path FixtureDir() { return std::filesystem::path(UPD_SOURCE_DIR) / "tests" / "reader" / "fixtures"; }

}  // namespace upd::test
