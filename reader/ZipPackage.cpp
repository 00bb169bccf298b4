/*
 * Opens a zip archive through libzip, from a file or a copy in memory, and hands out its entries
 * as byte streams with bounded output. FromFile and FromStream fill a TSource, then Open connects
 * it to libzip, indexes the entry names and works out the package budget. OpenPart gives each part
 * a limit of its own; Read checks the bytes against that limit and then, through Spend, against
 * the budget shared by the parts. A part keeps a plain pointer to its package, so the package must
 * outlive it.
 */
#include "reader/ZipPackage.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace upd {

namespace {

// Guards GLimits so that its fields are read and replaced as one set. A package copies them when
// constructed, so later changes do not reach it.
std::mutex GLimitsLock;
TZipLimits GLimits;

// Used for both the index keys and the lookups, which must fold alike. Bytes outside A to Z,
// including those of UTF-8 sequences, stay as they are.
std::string Lower(std::string_view AName) {
  std::string Out(AName);
  for (char& C : Out) {
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  }
  return Out;
}

}  // namespace

// The swap happens under one lock, so the returned set is exactly the one replaced and can be put
// back later.
TZipLimits SetZipLimits(const TZipLimits& ALimits) {
  std::lock_guard<std::mutex> Lock(GLimitsLock);
  TZipLimits Old = GLimits;
  GLimits = ALimits;
  return Old;
}

TZipLimits ZipLimits() {
  std::lock_guard<std::mutex> Lock(GLimitsLock);
  return GLimits;
}

EXLSError XLSXDamaged(const std::u16string& ADisplayName, const std::string& AReason) {
  return EXLSError::CreateFmtArgs(EXLS_XLSXDAMAGED, {Utf16ToUtf8(ADisplayName), AReason});
}

// substr shortens itself to what is there, so a head of fewer bytes than a signature simply does
// not match it.
TSpreadsheetKind ClassifySpreadsheetBytes(std::string_view AHead) {
  static constexpr std::string_view kCompound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  if (AHead.substr(0, kCompound.size()) == kCompound) return skCompound;
  // A local file header, or the end record of an empty archive.
  if (AHead.substr(0, 4) == std::string_view("PK\x03\x04", 4) || AHead.substr(0, 4) == std::string_view("PK\x05\x06", 4))
    return skZip;
  return skOther;
}

// ---------------------------------------------------------------------------------------------
// The bytes libzip reads the archive from: an open file read with pread, or a copy in memory.

struct TZipPackage::TSource {
  // An open File is the source; otherwise the bytes come from Memory. Position is shared by all
  // reads of the package, so two threads must not read parts of one package at once.
  TFileHandle File;
  std::string Memory;
  uint64_t Size = 0;
  uint64_t Position = 0;
  zip_error_t Error;

  TSource() { zip_error_init(&Error); }
  ~TSource() {
    zip_error_fini(&Error);
  }
  TSource(const TSource&) = delete;
  TSource& operator=(const TSource&) = delete;

  int64_t ReadAt(void* ABuffer, uint64_t ACount) {
    // Checked first, so that Size - Position below cannot wrap. With Size 100 and Position 90, a
    // request for 50 bytes is cut to 10.
    if (Position >= Size) return 0;
    const uint64_t Count = std::min<uint64_t>(ACount, Size - Position);
    if (!File.IsOpen()) {
      std::memcpy(ABuffer, Memory.data() + Position, Count);
      Position += Count;
      return static_cast<int64_t>(Count);
    }
    int Failure = 0;
    const int64_t N = File.ReadSomeAt(ABuffer, Count, Position, Failure);
    if (N < 0) {
      // Kept in the source, because libzip asks for the reason afterwards with ZIP_SOURCE_ERROR.
      zip_error_set(&Error, ZIP_ER_READ, Failure);
      return -1;
    }
    // Moves by what was really read, which may be less than was asked for.
    Position += static_cast<uint64_t>(N);
    return N;
  }

  static zip_int64_t Callback(void* AUser, void* AData, zip_uint64_t ALength, zip_source_cmd_t ACommand) {
    TSource& S = *static_cast<TSource*>(AUser);
    switch (ACommand) {
      case ZIP_SOURCE_OPEN:
        S.Position = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return S.ReadAt(AData, ALength);
      // Neither command releases anything: the package owns the TSource, not libzip.
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        if (ALength < sizeof(zip_stat_t)) {
          zip_error_set(&S.Error, ZIP_ER_INVAL, 0);
          return -1;
        }
        zip_stat_t* St = static_cast<zip_stat_t*>(AData);
        zip_stat_init(St);
        St->size = S.Size;
        St->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&S.Error, AData, ALength);
      case ZIP_SOURCE_SEEK: {
        // Turns an offset from the start, the current position or the end into an absolute one,
        // and refuses a target outside the data.
        const zip_int64_t To = zip_source_seek_compute_offset(S.Position, S.Size, AData, ALength, &S.Error);
        if (To < 0) return -1;
        S.Position = static_cast<uint64_t>(To);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(S.Position);
      case ZIP_SOURCE_SUPPORTS:
        // The list ends with -1. No write command is in it, so libzip treats the source as
        // read-only, and seeking is offered because the zip directory lies at the end of the
        // archive.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&S.Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

// ---------------------------------------------------------------------------------------------
// The package

TZipPackage::TZipPackage(std::unique_ptr<TSource> ASource, const std::u16string& ADisplayName)
    : FSource(std::move(ASource)), FDisplayName(ADisplayName), FLimits(ZipLimits()) {}

// This body runs before the members are destroyed, so FSource still exists while libzip lets go of
// it. Discarding never writes to the archive.
TZipPackage::~TZipPackage() {
  if (FZip) zip_discard(FZip);
}

void TZipPackage::Fail(const std::string& AReason) const { throw XLSXDamaged(FDisplayName, AReason); }

std::unique_ptr<TZipPackage> TZipPackage::FromFile(const std::u16string& AFileName, const std::u16string& ADisplayName) {
  // A zero character inside the name would cut the path short in a system call and could open
  // another file.
  if (AFileName.empty() || AFileName.find(u'\0') != std::u16string::npos) throw ECFileError(ECFILE_OPEN_DOCFILE);
  const std::string Path = Utf16ToUtf8(AFileName);
  // A name that changes on the way to UTF-8 and back is refused, as the path would no longer be
  // the one asked for.
  if (Utf8ToUtf16(Path) != AFileName) throw ECFileError(ECFILE_OPEN_DOCFILE);
  auto Source = std::make_unique<TSource>();
  Source->File = TFileHandle::OpenRegularForReading(Path);
  // Read without a lock, as .xls files are: many conversions may read one package at once.
  if (!Source->File.IsOpen()) throw ECFileError(ECFILE_OPEN_DOCFILE);
  Source->Size = Source->File.Size();
  std::unique_ptr<TZipPackage> P(new TZipPackage(std::move(Source), ADisplayName));
  P->Open();
  return P;
}

std::unique_ptr<TZipPackage> TZipPackage::FromStream(TStream& AStream, const std::u16string& ADisplayName) {
  auto Source = std::make_unique<TSource>();
  AStream.SetPosition(0);
  char Buffer[65536];
  int64_t N;
  while ((N = AStream.Read(Buffer, sizeof Buffer)) > 0) Source->Memory.append(Buffer, static_cast<size_t>(N));
  // Set only after the whole stream is copied, since ReadAt takes Size as the end of the data.
  Source->Size = Source->Memory.size();
  std::unique_ptr<TZipPackage> P(new TZipPackage(std::move(Source), ADisplayName));
  P->Open();
  return P;
}

void TZipPackage::Open() {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Source = zip_source_function_create(&TSource::Callback, FSource.get(), &Error);
  if (!Source) {
    zip_error_fini(&Error);
    Fail("не удалось открыть zip-архив");
  }
  FZip = zip_open_from_source(Source, ZIP_RDONLY, &Error);
  // Taken before the error is released, as the choice of message below needs it.
  const int Code = zip_error_code_zip(&Error);
  zip_error_fini(&Error);
  if (!FZip) {
    // libzip takes over the source only when the open succeeds; after a failure it is still ours
    // to free.
    zip_source_free(Source);
    Fail(Code == ZIP_ER_NOZIP ? "это не zip-архив или он обрезан" : "оглавление zip-архива повреждено");
  }
  const zip_int64_t Count = zip_get_num_entries(FZip, 0);
  for (zip_int64_t I = 0; I < Count; ++I) {
    // The name's bytes as stored, without libzip guessing or converting their encoding.
    const char* Name = zip_get_name(FZip, static_cast<zip_uint64_t>(I), ZIP_FL_ENC_RAW);
    if (!Name) continue;
    // The first of equal names counts, as a lookup by name would find it.
    FEntries.emplace(Lower(Name), static_cast<uint64_t>(I));
  }
  const uint64_t Size = std::max<uint64_t>(FSource->Size, 1);
  // Both steps stop at UINT64_MAX instead of wrapping round to a small budget. With the default
  // limits a file of 1 MiB gets 200 MiB here and 8 MiB more below, 208 MiB in all.
  FBudget = Size > UINT64_MAX / FLimits.MaxRatio ? UINT64_MAX : Size * FLimits.MaxRatio;
  FBudget = FBudget > UINT64_MAX - FLimits.RatioFreeSize ? UINT64_MAX : FBudget + FLimits.RatioFreeSize;
}

bool TZipPackage::HasPart(std::string_view AName) const { return FEntries.count(Lower(AName)) != 0; }

// A missing part is an ordinary answer, nullptr; a part that is there but cannot be read raises an
// error.
std::unique_ptr<TZipPart> TZipPackage::OpenPart(std::string_view AName) {
  auto It = FEntries.find(Lower(AName));
  if (It == FEntries.end()) return nullptr;
  const std::string Name(AName);
  zip_stat_t St;
  zip_stat_init(&St);
  if (zip_stat_index(FZip, It->second, 0, &St) != 0) Fail("часть " + Name + " не читается");
  // libzip marks the fields it filled in with bits in valid, so each is tested before its field is
  // used.
  if ((St.valid & ZIP_STAT_ENCRYPTION_METHOD) && St.encryption_method != ZIP_EM_NONE)
    Fail("часть " + Name + " зашифрована");
  // Only passed on for the caller to ask about; the limit below does not depend on it.
  const uint64_t Declared = (St.valid & ZIP_STAT_SIZE) ? St.size : 0;
  const uint64_t Compressed = (St.valid & ZIP_STAT_COMP_SIZE) ? St.comp_size : 0;
  uint64_t Limit = Compressed > UINT64_MAX / FLimits.MaxRatio ? UINT64_MAX : Compressed * FLimits.MaxRatio;
  // With the default limits, 10 KiB compressed gives about 2 MiB, raised to 8 MiB; 1 MiB gives 200
  // MiB; 20 MiB gives 4000 MiB, cut to 2 GiB.
  Limit = std::min(std::max(Limit, FLimits.RatioFreeSize), FLimits.MaxPartSize);
  zip_file_t* File = zip_fopen_index(FZip, It->second, 0);
  if (!File) Fail("часть " + Name + " не читается (сжата неизвестным способом или повреждена)");
  return std::unique_ptr<TZipPart>(new TZipPart(this, File, Name, Declared, Limit));
}

void TZipPackage::Spend(uint64_t ABytes) {
  // Compared before subtracting, as the unsigned budget would wrap. Nothing is ever given back, so
  // reading a part twice is charged twice.
  if (ABytes > FBudget) Fail("его части распаковываются в объём, несоразмерный размеру файла");
  FBudget -= ABytes;
}

// ---------------------------------------------------------------------------------------------
// A part

TZipPart::TZipPart(TZipPackage* APackage, zip_file* AFile, std::string AName, uint64_t ADeclaredSize, uint64_t ALimit)
    : FPackage(APackage), FFile(AFile), FName(std::move(AName)), FDeclaredSize(ADeclaredSize), FLimit(ALimit) {}

TZipPart::~TZipPart() {
  if (FFile) zip_fclose(FFile);
}

int64_t TZipPart::Read(char* ABuffer, int64_t ACount) {
  // This 0 looks like the end of the part, so callers that loop until 0 must ask for at least one
  // byte.
  if (ACount <= 0) return 0;
  const zip_int64_t N = zip_fread(FFile, ABuffer, static_cast<zip_uint64_t>(ACount));
  if (N < 0) {
    // The checksum can be compared only when the last data has been unpacked, so a part left half
    // read is not checked.
    const int Code = zip_error_code_zip(zip_file_get_error(FFile));
    FPackage->Fail("часть " + FName +
                   (Code == ZIP_ER_CRC ? " не сходится со своей контрольной суммой" : " не распаковывается"));
  }
  // Counted after unpacking, so a part can pass its limit by no more than one buffer before the
  // error. Exactly FLimit bytes are still allowed.
  FRead += static_cast<uint64_t>(N);
  if (FRead > FLimit)
    FPackage->Fail("часть " + FName + " распаковывается в объём, несоразмерный её сжатому размеру");
  FPackage->Spend(static_cast<uint64_t>(N));
  return N;
}

}  // namespace upd
