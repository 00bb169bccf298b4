#include "reader/CFile.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-impl.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "records/RecordCursor.h"
#include "platform/CodePage.h"
#include "platform/Memory.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {

std::atomic<TCFileLogHandler> GLogHandler{nullptr};
GLogFunc GPreviousDefault = nullptr;  // GLib's own, unless someone set another before us

// libgsf logs under "libgsf" and sub-domains such as "libgsf:msole", some of it with no domain
// at all, and its GObject misuse warnings come as "GLib-GObject". Everything else goes on to
// whoever handled it before.
bool IsLibraryDomain(const gchar* ADomain) {
  return !ADomain || std::strncmp(ADomain, "libgsf", 6) == 0 || std::strcmp(ADomain, "GLib-GObject") == 0;
}

void RouteLog(const gchar* ADomain, GLogLevelFlags ALevel, const gchar* AMessage, gpointer AData) {
  if (!IsLibraryDomain(ADomain)) {
    if (GPreviousDefault) GPreviousDefault(ADomain, ALevel, AMessage, AData);
    else g_log_default_handler(ADomain, ALevel, AMessage, AData);
    return;
  }
  if (TCFileLogHandler H = GLogHandler.load()) H(ADomain ? ADomain : "", AMessage ? AMessage : "");
}

// libgsf says what it thinks of a damaged file through GLib's log, which by default prints to
// standard error; a user of the converter must not see that. Done once, before any libgsf call.
void PrepareLibrary() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    gsf_init();
    const auto Levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
    for (const char* Domain : {"libgsf", "libgsf:msole", "GLib-GObject"})
      g_log_set_handler(Domain, Levels, RouteLog, nullptr);
    GPreviousDefault = g_log_set_default_handler(RouteLog, nullptr);
  });
}

void Unref(void* AObject) {
  if (AObject) g_object_unref(AObject);
}

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kChunk = 100000;
// Names of storages and streams: at most 31 UTF-16 units, none of these characters.
constexpr size_t kMaxElementName = 31;

std::string NameToAnsi(const char* AUtf8) {
  return AUtf8 ? UnicodeToAnsi(Utf8ToUtf16(AUtf8), GetACP()) : std::string();
}

// The program speaks UTF-16 paths; the file system wants bytes. A path that does not survive
// the trip (a NUL inside, a lone surrogate) would name another file, so it is refused.
bool PathToUtf8(const std::u16string& APath, std::string& AOut) {
  if (APath.empty() || APath.find(u'\0') != std::u16string::npos) return false;
  AOut = Utf16ToUtf8(APath);
  return Utf8ToUtf16(AOut) == APath;
}

// The root directory entry has no siblings. libgsf 1.14 still follows sibling links of a
// damaged root, makes entries for them that belong to no storage, and never frees them; the
// links are cut before libgsf sees the file (what they lead to would be unreachable anyway).
// AReadAt(Offset, Size, Out) reads file bytes; the result is the file offsets of the 4-byte
// links to cut.
template <typename F>
std::vector<uint64_t> RootSiblingLinks(uint64_t AFileSize, F AReadAt) {
  constexpr uint64_t kHeader = 512, kLeft = 0x44, kRight = 0x48;
  constexpr uint32_t kNoStream = 0xFFFFFFFF;
  std::vector<uint64_t> Links;
  uint8_t Header[0x34];
  if (AFileSize < kHeader || !AReadAt(0, sizeof Header, Header)) return Links;
  const unsigned Shift = Header[0x1E];
  if (Shift != 9 && Shift != 12) return Links;
  const uint64_t Entry = (static_cast<uint64_t>(LoadLE<uint32_t>(&Header[0x30])) + 1) << Shift;
  if (Entry + 128 > AFileSize) return Links;
  for (uint64_t Field : {kLeft, kRight}) {
    uint8_t Link[4];
    if (AReadAt(Entry + Field, 4, Link) && LoadLE<uint32_t>(Link) != kNoStream) Links.push_back(Entry + Field);
  }
  return Links;
}

void CutRootSiblings(TLockBytes& ABytes) {
  for (uint64_t Link : RootSiblingLinks(ABytes.size(), [&](uint64_t AOffset, size_t ASize, uint8_t* AOut) {
         std::memcpy(AOut, ABytes.data() + AOffset, ASize);
         return true;
       }))
    std::memset(&ABytes[Link], 0xFF, 4);
}

// ------------------------------------------------ a file read through a window

// A large file is not read whole: libgsf reads it through this input, which keeps one window of
// the file per stream and fills it with pread. The input and its duplicates (libgsf makes one
// per stream) share the descriptor. Bytes of the root's sibling links are cut as they come in.
struct TWindowSource {
  TFileHandle File;
  gsf_off_t Size = 0;
  std::vector<uint64_t> CutLinks;
  bool ReadAt(uint8_t* AOut, size_t ASize, gsf_off_t AOffset) const {
    if (!File.ReadAt(AOut, ASize, static_cast<uint64_t>(AOffset))) return false;
    for (uint64_t Link : CutLinks) {
      const uint64_t Begin = std::max<uint64_t>(Link, static_cast<uint64_t>(AOffset));
      const uint64_t End = std::min<uint64_t>(Link + 4, static_cast<uint64_t>(AOffset) + ASize);
      if (Begin < End) std::memset(AOut + (Begin - static_cast<uint64_t>(AOffset)), 0xFF, End - Begin);
    }
    return true;
  }
};

struct TWindowState {
  static constexpr size_t kWindow = 64 * 1024;
  std::shared_ptr<const TWindowSource> Source;
  std::unique_ptr<uint8_t[]> Window;  // made on the first read: most streams are never read
  gsf_off_t WindowStart = 0;
  size_t WindowLength = 0;
  std::vector<uint8_t> Large;  // for reads longer than the window that name no buffer
};

struct TWindowInput {
  GsfInput Base;
  TWindowState* State;
};

GObjectClass* GWindowInputParent = nullptr;
GType WindowInputType();

GsfInput* NewWindowInput(std::shared_ptr<const TWindowSource> ASource) {
  auto* In = static_cast<TWindowInput*>(g_object_new(WindowInputType(), nullptr));
  In->State = new TWindowState;
  In->State->Source = std::move(ASource);
  gsf_input_set_size(&In->Base, In->State->Source->Size);
  return &In->Base;
}

GsfInput* WindowInputDup(GsfInput* AInput, GError**) {
  return NewWindowInput(reinterpret_cast<TWindowInput*>(AInput)->State->Source);
}

// libgsf has checked that the bytes lie inside the file; the pointer returned stays valid until
// the next read of this input, as libgsf's own inputs promise.
const guint8* WindowInputRead(GsfInput* AInput, size_t ASize, guint8* ABuffer) {
  TWindowState& S = *reinterpret_cast<TWindowInput*>(AInput)->State;
  const gsf_off_t At = AInput->cur_offset;
  if (ASize > TWindowState::kWindow) {
    uint8_t* Out = ABuffer;
    if (!Out) {
      try {
        S.Large.resize(ASize);
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
      Out = S.Large.data();
    }
    return S.Source->ReadAt(Out, ASize, At) ? Out : nullptr;
  }
  if (At < S.WindowStart || At + static_cast<gsf_off_t>(ASize) > S.WindowStart + static_cast<gsf_off_t>(S.WindowLength)) {
    if (!S.Window) S.Window.reset(new (std::nothrow) uint8_t[TWindowState::kWindow]);
    if (!S.Window) return nullptr;
    const size_t Length = static_cast<size_t>(std::min<gsf_off_t>(TWindowState::kWindow, S.Source->Size - At));
    S.WindowLength = 0;
    if (!S.Source->ReadAt(S.Window.get(), Length, At)) return nullptr;
    S.WindowStart = At;
    S.WindowLength = Length;
  }
  const uint8_t* From = S.Window.get() + (At - S.WindowStart);
  if (!ABuffer) return From;
  std::memcpy(ABuffer, From, ASize);
  return ABuffer;
}

// gsf_input_seek checks the target and moves the offset itself; reads go by that offset.
gboolean WindowInputSeek(GsfInput*, gsf_off_t, GSeekType) { return FALSE; }

void WindowInputFinalize(GObject* AObject) {
  delete reinterpret_cast<TWindowInput*>(AObject)->State;
  GWindowInputParent->finalize(AObject);
}

GType WindowInputType() {
  static const GType Type = [] {
    GTypeInfo Info{};
    Info.class_size = sizeof(GsfInputClass);
    Info.class_init = [](gpointer AClass, gpointer) {
      GWindowInputParent = static_cast<GObjectClass*>(g_type_class_peek_parent(AClass));
      G_OBJECT_CLASS(AClass)->finalize = WindowInputFinalize;
      GsfInputClass* Input = GSF_INPUT_CLASS(AClass);
      Input->Dup = WindowInputDup;
      Input->Read = WindowInputRead;
      Input->Seek = WindowInputSeek;
    };
    Info.instance_size = sizeof(TWindowInput);
    return g_type_register_static(GSF_INPUT_TYPE, "UpdWindowInput", &Info, static_cast<GTypeFlags>(0));
  }();
  return Type;
}

std::atomic<uint64_t> GWholeReadLimit{16 * 1024 * 1024};

}  // namespace

uint64_t SetWholeReadLimit(uint64_t ABytes) { return GWholeReadLimit.exchange(ABytes); }

void SetCFileLogHandler(TCFileLogHandler AHandler) {
  PrepareLibrary();
  GLogHandler.store(AHandler);
}

// ---------------------------------------------------------------- TCFileStream

TCFileStream::TCFileStream(std::string AName, TCFile* AFile, _GsfInput* AInput)
    : TCFileItem(std::move(AName)), FFile(AFile), FStream(AInput) {}

TCFileStream::~TCFileStream() { Unref(FStream); }

int32_t TCFileStream::Read(void* ABuffer, int32_t ACount) {
  if (!ABuffer || ACount <= 0) return 0;
  if (!FStream) {
    int64_t N = std::min<int64_t>(ACount, std::max<int64_t>(static_cast<int64_t>(FData.size()) - FPosition, 0));
    if (N > 0) std::memcpy(ABuffer, FData.data() + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return static_cast<int32_t>(N);
  }
  // libgsf refuses a read that runs past the end as a whole; give what is there instead.
  gsf_off_t Remaining = gsf_input_remaining(FStream);
  size_t N = static_cast<size_t>(std::min<gsf_off_t>(ACount, std::max<gsf_off_t>(Remaining, 0)));
  if (N == 0) return 0;
  auto* Out = static_cast<guint8*>(ABuffer);
  if (gsf_input_read(FStream, N, Out)) return static_cast<int32_t>(N);
  // A damaged sector chain ends before the stream does. Take what comes before the break, in
  // pieces that never cross a sector (sectors are multiples of 64 bytes); a failed read moves
  // nothing.
  size_t Done = 0;
  while (Done < N) {
    size_t Piece = std::min<size_t>(N - Done, 64 - static_cast<size_t>(gsf_input_tell(FStream) % 64));
    if (!gsf_input_read(FStream, Piece, Out + Done)) break;
    Done += Piece;
  }
  return static_cast<int32_t>(Done);
}

int32_t TCFileStream::Write(const void* ABuffer, int32_t ACount) {
  if (!FFile || !ABuffer || ACount <= 0) return 0;
  try {
    size_t End = static_cast<size_t>(FPosition) + static_cast<size_t>(ACount);
    if (End > FData.size()) FData.resize(End);
    std::memcpy(FData.data() + FPosition, ABuffer, static_cast<size_t>(ACount));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  FPosition += ACount;
  FFile->FDirty = true;
  return ACount;
}

int64_t TCFileStream::Seek(int64_t AOffset, int AOrigin) {
  const int64_t Current = FStream ? gsf_input_tell(FStream) : FPosition;
  const int64_t Size = FStream ? gsf_input_size(FStream) : static_cast<int64_t>(FData.size());
  const int64_t Base = AOrigin == 1 ? Current : AOrigin == 2 ? Size : 0;
  if (AOrigin < 0 || AOrigin > 2 || (AOffset < 0 && Base < -AOffset) || (AOffset > 0 && AOffset > Size - Base))
    return Current;
  if (!FStream) return FPosition = Base + AOffset;
  gsf_input_seek(FStream, Base + AOffset, G_SEEK_SET);  // reports failure as TRUE; tell says where it is
  return gsf_input_tell(FStream);
}

int64_t TCFileStream::Size() { return FStream ? gsf_input_size(FStream) : static_cast<int64_t>(FData.size()); }

int64_t TCFileStream::Position() { return Seek(0, 1); }

void TCFileStream::SetPosition(int64_t AValue) {
  if (Seek(AValue, 0) != AValue) throw ECFileError(ECFILE_STREAM_SETPOSITION);
}

bool TCFileStream::ReadWord(uint16_t* ABuff) {
  if (!ABuff) return false;
  uint8_t B[2];
  if (Read(B, 2) != 2) return false;
  *ABuff = LoadLE<uint16_t>(B);
  return true;
}

bool TCFileStream::ReadDWord(uint32_t* ABuff) {
  if (!ABuff) return false;
  uint8_t B[4];
  if (Read(B, 4) != 4) return false;
  *ABuff = LoadLE<uint32_t>(B);
  return true;
}

bool TCFileStream::ReadBytes(void* ABuff, int32_t ASize) {
  if (!ABuff) return false;
  return Read(ABuff, ASize) > 0;
}

bool TCFileStream::WriteByte(uint8_t AValue) { return Write(&AValue, 1) == 1; }

bool TCFileStream::WriteWord(uint16_t AValue) {
  uint8_t B[2] = {static_cast<uint8_t>(AValue), static_cast<uint8_t>(AValue >> 8)};
  return Write(B, 2) == 2;
}

bool TCFileStream::WriteDWord(uint32_t AValue) {
  uint8_t B[4] = {static_cast<uint8_t>(AValue), static_cast<uint8_t>(AValue >> 8), static_cast<uint8_t>(AValue >> 16),
                  static_cast<uint8_t>(AValue >> 24)};
  return Write(B, 4) == 4;
}

bool TCFileStream::WriteBytes(const void* ABuff, int32_t ASize) {
  if (!ABuff) return false;
  return Write(ABuff, ASize) == ASize;
}

// ---------------------------------------------------------------- TCFileStorage

TCFileStorage::TCFileStorage() : TCFileItem(std::string()) {}

TCFileStorage::TCFileStorage(std::string AName) : TCFileItem(std::move(AName)) {}

TCFileStorage::~TCFileStorage() {
  FItems.clear();  // children release their libgsf objects before the parent does
  Unref(FStorage);
}

TCFileItem* TCFileStorage::GetItem(int I) const {
  if (I < 0 || I >= Count()) throw EListError::OutOfBounds(I);
  return FItems[static_cast<size_t>(I)].get();
}

TCFileItem* TCFileStorage::FindItem(std::string_view AName) const {
  const std::string Key = AnsiUpperCase(AName, GetACP());
  for (const auto& Item : FItems)
    if (AnsiUpperCase(Item->Name(), GetACP()) == Key) return Item.get();
  return nullptr;
}

TCFileStream* TCFileStorage::FindStream(std::string_view AName) const {
  return dynamic_cast<TCFileStream*>(FindItem(AName));
}

void TCFileStorage::FillFromIStorage(_GsfInput* AStorage) {
  PrepareLibrary();
  // The tree is walked with a list of pending storages rather than by recursion: a damaged
  // directory can nest storages thousands deep.
  struct TPending {
    TCFileStorage* Node;
    GsfInput* Storage;
  };
  FItems.clear();
  Unref(FStorage);
  FStorage = AStorage;
  std::vector<TPending> Pending{{this, AStorage}};
  // Streams cannot overlap in a sound compound file, so together they are never larger than
  // the file. In a damaged one whose streams share sectors every stream would cost the whole
  // chain again; it is refused before that adds up.
  const gsf_off_t Budget = FFile && FFile->FSource ? gsf_input_size(FFile->FSource.get()) : 0;
  gsf_off_t Used = 0;
  while (!Pending.empty()) {
    TPending P = Pending.back();
    Pending.pop_back();
    GsfInfile* Dir = GSF_INFILE(P.Storage);
    int N = gsf_infile_num_children(Dir);
    for (int I = 0; I < N; ++I) {
      std::string Name = NameToAnsi(gsf_infile_name_by_index(Dir, I));
      GsfInput* Child = gsf_infile_child_by_index(Dir, I);
      // libgsf reads a stream's sector chain when the stream is opened; a storage cannot fail
      // to open. So a failure here is a stream's.
      if (!Child) throw ECFileError(ECFILE_OPEN_STREAM);
      if (GSF_IS_INFILE(Child) && gsf_infile_num_children(GSF_INFILE(Child)) >= 0) {
        auto Node = std::make_unique<TCFileStorage>(std::move(Name));
        Node->FStorage = Child;
        Pending.push_back({Node.get(), Child});
        P.Node->FItems.push_back(std::move(Node));
      } else {
        P.Node->FItems.push_back(std::unique_ptr<TCFileStream>(new TCFileStream(std::move(Name), nullptr, Child)));
        Used += std::max<gsf_off_t>(gsf_input_size(Child), 0);
        if (Used > Budget) throw ECFileError(ECFILE_OPEN_STREAM);
      }
    }
  }
}

bool TCFileStorage::NameTaken(const std::string& AUpperName) const {
  for (const auto& Item : FItems)
    if (AnsiUpperCase(Item->Name(), GetACP()) == AUpperName) return true;
  return false;
}

namespace {
bool ValidElementName(const std::u16string& W) {
  if (W.empty() || W.size() > kMaxElementName) return false;
  return W.find_first_of(u"/\\:!") == std::u16string::npos;
}
}  // namespace

TCFileStorage* TCFileStorage::AddNewStorage(std::string_view AName) {
  if (!FFile || !ValidElementName(AnsiToUnicode(AName, GetACP())) || NameTaken(AnsiUpperCase(AName, GetACP())))
    throw ECFileError(ECFILE_CREATE_STORAGE);
  auto Node = std::make_unique<TCFileStorage>(std::string(AName));
  Node->FFile = FFile;
  TCFileStorage* Result = Node.get();
  FItems.push_back(std::move(Node));
  FFile->FDirty = true;
  return Result;
}

TCFileStream* TCFileStorage::AddNewStream(std::string_view AName) {
  if (!FFile || !ValidElementName(AnsiToUnicode(AName, GetACP())) || NameTaken(AnsiUpperCase(AName, GetACP())))
    throw ECFileError(ECFILE_CREATE_STREAM);
  FItems.push_back(std::unique_ptr<TCFileStream>(new TCFileStream(std::string(AName), FFile, nullptr)));
  FFile->FDirty = true;
  return static_cast<TCFileStream*>(FItems.back().get());
}

bool TCFileStorage::WriteTo(_GsfOutput* ADir) const {
  bool Ok = true;
  for (const auto& Item : FItems) {
    const std::string Name = Utf16ToUtf8(AnsiToUnicode(Item->Name(), GetACP()));
    auto* Sub = dynamic_cast<const TCFileStorage*>(Item.get());
    std::unique_ptr<GsfOutput, TGObjectUnref> Child(gsf_outfile_new_child(GSF_OUTFILE(ADir), Name.c_str(), Sub != nullptr));
    if (!Child) return false;
    if (Sub) {
      Ok = Sub->WriteTo(Child.get()) && Ok;
    } else {
      const std::vector<uint8_t>& Data = static_cast<const TCFileStream*>(Item.get())->FData;
      if (!Data.empty()) Ok = gsf_output_write(Child.get(), Data.size(), Data.data()) && Ok;
    }
    Ok = gsf_output_close(Child.get()) && Ok;
  }
  return Ok;
}

void TCFileStorage::Commit() {
  if (FFile && FIsRoot) FFile->WriteOut();
}

// ---------------------------------------------------------------- TCFile

void TGObjectUnref::operator()(void* AObject) const { Unref(AObject); }

TCFile::TCFile(TCFileCreateMode ACreateMode, const std::u16string& AFileName) : FName(AFileName) {
  PrepareLibrary();
  switch (ACreateMode) {
    case cfCreateFromFile:
      OpenFromFile();
      break;
    case cfCreateNew: {
      // The file is made at once (so a path that cannot be written fails here); its content
      // goes out when the root is committed.
      std::string Path;
      if (!PathToUtf8(FName, Path)) throw ECFileError(ECFILE_CREATE_DOCFILE);
      GError* Err = nullptr;
      FSink.reset(gsf_output_stdio_new(Path.c_str(), &Err));
      if (Err) g_error_free(Err);
      if (!FSink) throw ECFileError(ECFILE_CREATE_DOCFILE);
      CreateForWriting();
      break;
    }
    case cfCreateNewInMemory:
      FInMemory = true;
      CreateForWriting();
      break;
  }
}

TCFile::TCFile(FromStreamTag, TStream& AStream) {
  PrepareLibrary();
  FInMemory = true;
  ReadLockBytesFromStream(AStream);
  OpenFromLockBytes(ECFILE_CREATE_DOCFILE);
}

std::unique_ptr<TCFile> TCFile::CreateFromStream(TStream& AStream) {
  return std::make_unique<TCFile>(FromStreamTag{}, AStream);
}

TCFile::~TCFile() {
  // A file being written is finished even when nobody committed it, as a direct-mode compound
  // file would be; a destructor has no one to report a failure to.
  if (FWriting && FDirty) {
    try {
      WriteOut();
    } catch (const ECFileError&) {
    }
  }
}

void TCFile::OpenFromFile() {
  std::string Path;
  if (!PathToUtf8(FName, Path)) throw ECFileError(ECFILE_OPEN_DOCFILE);
  // A FIFO, a folder or a device is refused, and opening a FIFO does not wait for a writer.
  TFileHandle File = TFileHandle::OpenRegularForReading(Path);
  // No lock is taken: any number of conversions may read one file at once, and someone else's
  // lock on it says nothing about its content.
  if (!File.IsOpen()) throw ECFileError(ECFILE_OPEN_DOCFILE);
  // The signature first: a large file of another kind is not read whole for nothing.
  uint8_t Head[sizeof kSignature];
  if (!File.ReadAt(Head, sizeof Head, 0) || std::memcmp(Head, kSignature, sizeof Head) != 0)
    throw ECFileError(ECFILE_OPEN_DOCFILE);
  // Up to the limit the file is read whole, so that it cannot change under the reader; a larger
  // one is read through windows, so that its bytes do not stay in memory beside the workbook
  // made of them.
  const uint64_t Size = File.Size();
  if (Size >= GWholeReadLimit.load()) {
    auto Source = std::make_shared<TWindowSource>();
    Source->Size = static_cast<gsf_off_t>(Size);
    Source->CutLinks = RootSiblingLinks(Size, [&](uint64_t AOffset, size_t ASize, uint8_t* AOut) {
      return File.ReadAt(AOut, ASize, AOffset);
    });
    Source->File = File.Duplicate();
    if (!Source->File.IsOpen()) throw ECFileError(ECFILE_OPEN_DOCFILE);
    FLock = std::move(File);
    FSource.reset(NewWindowInput(std::move(Source)));
    OpenSource(ECFILE_OPEN_DOCFILE);
    return;
  }
  try {
    FBuffer.reserve(static_cast<size_t>(Size));
    AdviseHugePages(FBuffer.data(), FBuffer.capacity());
    if (!File.ReadToEnd(FBuffer)) throw ECFileError(ECFILE_OPEN_DOCFILE);
  } catch (const std::bad_alloc&) {
    throw ECFileError(ECFILE_OPEN_DOCFILE);
  }
  FLock = std::move(File);
  OpenFromLockBytes(ECFILE_OPEN_DOCFILE);
}

void TCFile::OpenFromLockBytes(TCFileErrorCode AError) {
  if (FBuffer.size() < sizeof kSignature || std::memcmp(FBuffer.data(), kSignature, sizeof kSignature) != 0)
    throw ECFileError(AError);
  CutRootSiblings(FBuffer);
  FSource.reset(gsf_input_memory_new(FBuffer.data(), static_cast<gsf_off_t>(FBuffer.size()), FALSE));
  if (!FSource) throw ECFileError(AError);
  OpenSource(AError);
}

void TCFile::OpenSource(TCFileErrorCode AError) {
  GError* Err = nullptr;
  GsfInfile* Ole = gsf_infile_msole_new(FSource.get(), &Err);
  if (Err) g_error_free(Err);
  if (!Ole) throw ECFileError(AError);
  FRoot = std::make_unique<TCFileStorage>("Root Entry");
  FRoot->FIsRoot = true;
  // The walk needs the file only for its size; the tree read stays read-only.
  FRoot->FFile = this;
  try {
    FRoot->FillFromIStorage(GSF_INPUT(Ole));
  } catch (...) {
    FRoot->FFile = nullptr;
    throw;
  }
  FRoot->FFile = nullptr;
}

void TCFile::CreateForWriting() {
  FWriting = true;
  FDirty = true;
  FRoot = std::make_unique<TCFileStorage>("Root Entry");
  FRoot->FIsRoot = true;
  FRoot->FFile = this;
}

void TCFile::WriteOut() {
  std::unique_ptr<GsfOutput, TGObjectUnref> Sink;
  if (FInMemory) {
    Sink.reset(gsf_output_memory_new());
  } else if (FSink) {
    Sink = std::move(FSink);  // made by the constructor; later commits make their own
  } else {
    std::string Path;
    GError* Err = nullptr;
    if (PathToUtf8(FName, Path)) Sink.reset(gsf_output_stdio_new(Path.c_str(), &Err));
    if (Err) g_error_free(Err);
  }
  if (!Sink) throw ECFileError(ECFILE_COMMIT_STORAGE);
  std::unique_ptr<GsfOutput, TGObjectUnref> Ole(GSF_OUTPUT(gsf_outfile_msole_new(Sink.get())));
  if (!Ole) throw ECFileError(ECFILE_COMMIT_STORAGE);
  bool Ok = FRoot->WriteTo(Ole.get());
  Ok = gsf_output_close(Ole.get()) && Ok;
  Ok = (gsf_output_is_closed(Sink.get()) || gsf_output_close(Sink.get())) && Ok;
  if (!Ok) throw ECFileError(ECFILE_COMMIT_STORAGE);
  if (FInMemory) {
    const guint8* Bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(Sink.get()));
    gsf_off_t Size = gsf_output_size(Sink.get());
    if (Bytes && Size > 0) FBuffer.assign(Bytes, Bytes + Size);
    else FBuffer.clear();
  }
  FDirty = false;
}

void TCFile::ReadLockBytesFromStream(TStream& AStream) {
  AStream.SetPosition(0);
  FBuffer.clear();
  for (;;) {
    size_t Old = FBuffer.size();
    FBuffer.resize(Old + kChunk);
    int64_t N = AStream.Read(FBuffer.data() + Old, kChunk);
    FBuffer.resize(Old + static_cast<size_t>(std::max<int64_t>(N, 0)));
    if (N <= 0) break;
  }
}

void TCFile::SaveLockBytesToStream(TStream& AStream) {
  if (!FInMemory) return;
  if (FWriting) FRoot->Commit();
  for (size_t Off = 0; Off < FBuffer.size();) {
    int64_t N = static_cast<int64_t>(std::min(kChunk, FBuffer.size() - Off));
    if (AStream.Write(FBuffer.data() + Off, N) != N) throw ECFileError(ECFILE_COMMIT_STORAGE);
    Off += static_cast<size_t>(N);
  }
}

}  // namespace upd
