/*
 * Wraps the POSIX calls for reading, saving and checking files and folders, and finds the user's
 * standard folders. Functions that change the disk mostly return 0 or the system's error number,
 * so errno is copied before a clean-up call can overwrite it. A save goes into a temporary file
 * beside its target, is flushed, and only then renamed over the target. The folder is then synced
 * at once or, while syncs are put off, noted in a list shared between threads under a lock, which
 * TakeFolderSyncNotes hands to the caller.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>
#include <utility>

namespace upd {

// ---------------------------------------------------------------- TFileHandle

TFileHandle::~TFileHandle() {
  if (FFd >= 0) ::close(FFd);
}

// The source is left with -1, so exactly one of the two handles closes the descriptor.
TFileHandle::TFileHandle(TFileHandle&& AOther) noexcept
    : FFd(std::exchange(AOther.FFd, -1)), FSize(std::exchange(AOther.FSize, 0)) {}

TFileHandle& TFileHandle::operator=(TFileHandle&& AOther) noexcept {
  // Without this test, assigning a handle to itself would close its descriptor and then keep the
  // dead number.
  if (this != &AOther) {
    if (FFd >= 0) ::close(FFd);
    FFd = std::exchange(AOther.FFd, -1);
    FSize = std::exchange(AOther.FSize, 0);
  }
  return *this;
}

TFileHandle TFileHandle::OpenRegularForReading(const std::string& APath) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below anyway.
  TFileHandle H(::open(APath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!H.IsOpen()) return H;
  // The check is made on the open descriptor, not on the path, so the file examined is the one
  // that will be read. Returning an empty handle lets H's destructor close the refused one.
  struct stat St;
  if (::fstat(H.FFd, &St) != 0 || !S_ISREG(St.st_mode)) return TFileHandle();
  // The size at the time of opening; it does not follow a file that grows later.
  H.FSize = static_cast<uint64_t>(St.st_size);
  return H;
}

bool IsLockedForWriting(const std::string& APath) {
  const int Fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // A file that is missing or cannot be opened counts as not locked.
  if (Fd < 0) return false;
  // A shared lock is refused only while someone holds the file exclusively, as writers do.
  const bool Locked = ::flock(Fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(Fd);  // drops the shared lock, if it was taken
  return Locked;
}

// All or nothing: reaching the end of the file before ASize bytes is a failure, though the buffer
// may be partly filled by then. pread leaves the file position alone, so reads at different
// offsets do not disturb each other.
bool TFileHandle::ReadAt(void* ABuffer, size_t ASize, uint64_t AOffset) const {
  auto* Out = static_cast<uint8_t*>(ABuffer);
  while (ASize > 0) {
    ssize_t N = ::pread(FFd, Out, ASize, static_cast<off_t>(AOffset));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Out += N;
    ASize -= static_cast<size_t>(N);
    AOffset += static_cast<uint64_t>(N);
  }
  return true;
}

// One read that may return fewer bytes than asked, and 0 at the end of the file. AError is set
// only when the result is negative.
int64_t TFileHandle::ReadSomeAt(void* ABuffer, size_t ASize, uint64_t AOffset, int& AError) const {
  ssize_t N;
  do N = ::pread(FFd, ABuffer, ASize, static_cast<off_t>(AOffset));
  while (N < 0 && errno == EINTR);
  if (N < 0) AError = errno;
  return N;
}

// Reads from the descriptor's current position and appends to AOut without clearing it. After a
// failure the bytes read so far remain there.
bool TFileHandle::ReadToEnd(std::vector<uint8_t>& AOut) {
  uint8_t Buf[65536];
  for (;;) {
    ssize_t N = ::read(FFd, Buf, sizeof Buf);
    if (N == 0) return true;
    if (N < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    AOut.insert(AOut.end(), Buf, Buf + N);
  }
}

TFileHandle TFileHandle::Duplicate() const {
  // The copy has its own descriptor but shares the file position, so ReadToEnd on one moves the
  // other; ReadAt and ReadSomeAt are unaffected.
  TFileHandle H(FFd >= 0 ? ::fcntl(FFd, F_DUPFD_CLOEXEC, 0) : -1);
  if (H.IsOpen()) H.FSize = FSize;
  return H;
}

bool ReadFileHead(const std::string& APath, size_t ALimit, std::string& AHead) {
  AHead.clear();
  int Fd = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (Fd < 0) return false;
  struct stat St;
  bool Ok = ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
  if (Ok) {
    // Sized to the limit for reading, then cut to what came: with a limit of 4096 and a file of
    // 100 bytes, AHead ends at 100 and the result is still true.
    AHead.resize(ALimit);
    size_t Got = 0;
    while (Got < ALimit) {
      ssize_t N = ::read(Fd, AHead.data() + Got, ALimit - Got);
      if (N < 0 && errno == EINTR) continue;
      if (N < 0) Ok = false;
      if (N <= 0) break;
      Got += static_cast<size_t>(N);
    }
    AHead.resize(Got);
  }
  ::close(Fd);
  return Ok;
}

// ---------------------------------------------------------------- paths

TPathInfo GetPathInfo(const std::string& APath) {
  TPathInfo Info;
  struct stat St;
  // stat follows symbolic links, so a link counts as what it points to, and a dangling one as
  // missing.
  if (::stat(APath.c_str(), &St) != 0) {
    Info.Error = errno;
    return Info;
  }
  Info.IsFolder = S_ISDIR(St.st_mode);
  Info.IsRegularFile = S_ISREG(St.st_mode);
  return Info;
}

// ENOTDIR arises when a file stands where the path needs a folder, as in "a.txt/b". Other errors,
// such as a refused permission, do not prove that the path is missing.
bool TPathInfo::IsMissing() const { return Error == ENOENT || Error == ENOTDIR; }

bool IsFolder(const std::string& APath) { return GetPathInfo(APath).IsFolder; }

bool IsRegularFile(const std::string& APath) { return GetPathInfo(APath).IsRegularFile; }

bool CanRead(const std::string& APath) { return ::access(APath.c_str(), R_OK) == 0; }

// Making a name in a folder needs both the right to write and the right to search it.
bool CanWriteInFolder(const std::string& APath) { return ::access(APath.c_str(), W_OK | X_OK) == 0; }

// ---------------------------------------------------------------- folders and files

int MakeFolder(const std::string& APath, bool APrivate) {
  // A folder that already exists is accepted with the mode it has; APrivate matters only for a new
  // one. The parent must exist.
  if (IsFolder(APath)) return 0;
  if (::mkdir(APath.c_str(), APrivate ? 0700 : 0777) == 0) return 0;
  // Saved first, because the stat inside IsFolder may change errno.
  int Error = errno;
  if (Error != EEXIST) return Error;
  return IsFolder(APath) ? 0 : ENOTDIR;  // made by someone else meanwhile, or not a folder at all
}

int MakePrivateFolderWithParents(const std::string& APath) {
  if (IsFolder(APath)) return 0;
  // Makes each beginning of the path in turn: "/a/b" gives "/a" at Pos 2 and "/a/b" at Pos 4.
  // Starting at 1 skips the empty name before a leading slash. An empty path makes nothing and
  // returns 0.
  for (size_t Pos = 1; Pos <= APath.size(); ++Pos) {
    if (Pos != APath.size() && APath[Pos] != '/') continue;
    if (int Error = MakeFolder(APath.substr(0, Pos), true)) return Error;
  }
  return 0;
}

int IoErrorNumber() { return EIO; }

// Writes everything, going on after an interruption: 0 or the system's error number.
int WriteAll(int AFd, std::string_view ABytes) {
  size_t Done = 0;
  while (Done < ABytes.size()) {
    ssize_t N = ::write(AFd, ABytes.data() + Done, ABytes.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing and reports no error would otherwise repeat forever.
    if (N == 0) return EIO;
    Done += static_cast<size_t>(N);
  }
  return 0;
}

namespace {

std::string RandomHex() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device Rd;
  std::string S;
  // Four random values give four hex digits each, so the name part is 16 characters long.
  for (int I = 0; I < 4; ++I) {
    unsigned V = Rd();
    for (int J = 0; J < 4; ++J, V >>= 4) S += kHex[V & 15];
  }
  return S;
}

}  // namespace

int AppendToFile(const std::string& APath, std::string_view ABytes, TFileStep& AFailedStep) {
  // Set before each step, so on failure it names the step that failed. After success it holds
  // Close and means nothing; the return value must be looked at first.
  AFailedStep = TFileStep::Open;
  int Fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  if (Fd < 0) return errno;
  if (int Error = WriteAll(Fd, ABytes)) {
    AFailedStep = TFileStep::Write;
    ::close(Fd);
    return Error;
  }
  AFailedStep = TFileStep::Close;
  // Some file systems report a failed write only on closing, so this result counts as well.
  if (::close(Fd) != 0) return errno;
  return 0;
}

int SaveFileAtomically(const std::string& APath, std::string_view ABytes, const std::string& ATempSuffix) {
  return SaveFileAtomically(APath, [ABytes](int AFd) { return WriteAll(AFd, ABytes); }, ATempSuffix);
}

int SaveFileAtomically(const std::string& APath, const std::function<int(int)>& AWrite, const std::string& ATempSuffix) {
  size_t Slash = APath.rfind('/');
  // The temporary file must lie in the target's folder, because rename does not work across file
  // systems.
  std::string Folder = Slash == std::string::npos ? std::string() : APath.substr(0, Slash + 1);
  std::string Temp;
  int Fd = -1;
  for (int Attempt = 0; Fd < 0; ++Attempt) {
    Temp = Folder + ".upd-" + RandomHex() + ATempSuffix;
    Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL makes a name already in use fail with EEXIST, and only that is worth another random
    // name. After 17 attempts the error is returned.
    if (Fd < 0 && (errno != EEXIST || Attempt >= 16)) return errno;
  }
  // Callers pass errno by value, so the close and unlink here cannot change the error returned.
  auto Fail = [&](int AError) {
    if (Fd >= 0) ::close(Fd);
    ::unlink(Temp.c_str());
    return AError;
  };
  // AWrite must return 0 or an error number and leave the descriptor open, as the flush and the
  // close follow here.
  if (int Error = AWrite(Fd)) return Fail(Error);
  // The data and what it takes to read it back (the size, the blocks): the times, which fsync
  // would write as well, are not worth a wait of the disk.
  if (::fdatasync(Fd) != 0) return Fail(errno);
  int Closed = ::close(Fd);
  // Marks the descriptor as gone even when close failed, so that Fail does not close a number
  // another thread may have been given since.
  Fd = -1;
  if (Closed != 0) return Fail(errno);
  // Up to this point the old file is untouched. The rename puts a new file in its place, so the
  // old one's mode is not kept, and a symbolic link at APath is itself replaced.
  if (int Error = RenameIntoPlace(Temp, APath)) return Fail(Error);
  return 0;
}

namespace {

// A save may be made on a run's own thread while the window saves another file.
std::mutex FolderSyncLock;
std::atomic<bool> FolderSyncsPutOff{false};
// Guarded by FolderSyncLock, with one entry per folder. Error 0 marks a sync that was put off; any
// other value is a sync that was tried and failed.
std::vector<TFolderSyncNote> FolderSyncNotes;

void NoteFolderSync(const std::string& AFolder, int AError) {
  std::lock_guard<std::mutex> Hold(FolderSyncLock);
  for (TFolderSyncNote& N : FolderSyncNotes)
    if (N.Folder == AFolder) {
      // The first real error stays: a later 0 does not clear it, while an error does replace an
      // earlier 0.
      if (N.Error == 0) N.Error = AError;
      return;
    }
  FolderSyncNotes.push_back({AFolder, AError});
}

}  // namespace

int SyncFolder(const std::string& APath) {
  const int Dir = ::open(APath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder the user may write into but not list: the names are made, and nothing here can
  // make them durable.
  if (Dir < 0) return 0;
  int Error = ::fsync(Dir) == 0 ? 0 : errno;
  ::close(Dir);
  // File systems without syncs of folders say so in several ways; the disk failing says EIO, or
  // that it could not take the folder's new blocks.
  if (Error != EIO && Error != ENOSPC && Error != EDQUOT) Error = 0;
  return Error;
}

// Switching back does not sync the folders noted meanwhile; they wait for TakeFolderSyncNotes.
void PutOffFolderSyncs(bool APutOff) { FolderSyncsPutOff = APutOff; }

std::vector<TFolderSyncNote> TakeFolderSyncNotes() {
  std::vector<TFolderSyncNote> Taken;
  {
    std::lock_guard<std::mutex> Hold(FolderSyncLock);
    // The swap empties the shared list, so each note is handed out once, and the folder checks
    // below run without holding the lock. Folders that have since gone are dropped.
    Taken.swap(FolderSyncNotes);
  }
  std::vector<TFolderSyncNote> Notes;
  for (TFolderSyncNote& N : Taken)
    if (IsFolder(N.Folder)) Notes.push_back(std::move(N));
  return Notes;
}

int RenameIntoPlace(const std::string& AFrom, const std::string& ATo) {
  if (::rename(AFrom.c_str(), ATo.c_str()) != 0) return errno;
  const size_t Slash = ATo.rfind('/');
  // The folder holding the new name: "f" gives ".", "/f" gives "/", and "/a/f" gives "/a".
  const std::string Folder = Slash == std::string::npos ? std::string(".") : ATo.substr(0, Slash == 0 ? 1 : Slash);
  if (FolderSyncsPutOff)
    NoteFolderSync(Folder, 0);
  else if (const int Error = SyncFolder(Folder))
    NoteFolderSync(Folder, Error);
  // A failed folder sync is not a failed rename: the new name is already in place, so the error
  // goes into the notes and the result is 0.
  return 0;
}

TPrivateFolderCheck UsePrivateFolder(const std::string& APath) {
  TPrivateFolderCheck C;
  // An existing entry is no error yet; the steps below find out what it is.
  if (::mkdir(APath.c_str(), 0700) != 0 && errno != EEXIST) {
    C.State = TPrivateFolderCheck::CannotMake;
    C.Error = errno;
    return C;
  }
  struct stat Link;
  // lstat looks at the link itself, which lets a link be reported as such. O_NOFOLLOW in the open
  // below still refuses one put there after this check.
  if (::lstat(APath.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode)) {
    C.State = TPrivateFolderCheck::IsLink;
    return C;
  }
  int Fd = ::open(APath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) {
    C.State = TPrivateFolderCheck::CannotOpen;
    C.Error = errno;
    return C;
  }
  // Owner and mode are read, and the mode changed, through the one open descriptor, so all of it
  // concerns the same folder. Mode 0755 has 055 in the bits for group and others and is set to
  // 0700; 0700 has none and is left alone.
  struct stat St;
  if (::fstat(Fd, &St) != 0 || !S_ISDIR(St.st_mode)) {
    C.State = TPrivateFolderCheck::NotAFolder;
  } else if (St.st_uid != ::geteuid()) {
    C.State = TPrivateFolderCheck::OtherOwner;
    C.Owner = static_cast<long long>(St.st_uid);
  } else if ((St.st_mode & 077) != 0 && ::fchmod(Fd, 0700) != 0) {
    C.State = TPrivateFolderCheck::CannotClose;
    C.Error = errno;
  }
  ::close(Fd);
  return C;
}

std::string MakeUniqueFolder(const std::string& APrefix, int& AError) {
  // mkdtemp replaces the six X's in this string with the name it chose and makes the folder with
  // mode 0700. AError is set only on failure.
  std::string Template = APrefix + "XXXXXX";
  if (::mkdtemp(Template.data()) == nullptr) {
    AError = errno;
    return {};
  }
  return Template;
}

namespace {

// An environment variable's value when it is an absolute path; empty otherwise.
std::string AbsolutePathFrom(const char* AVariable) {
  const char* Value = std::getenv(AVariable);
  return Value != nullptr && Value[0] == '/' ? std::string(Value) : std::string();
}

}  // namespace

long long CurrentUserId() { return static_cast<long long>(::geteuid()); }

std::string UserHomeFolder() {
  if (std::string Home = AbsolutePathFrom("HOME"); !Home.empty()) return Home;
  // Holds the strings that Pw points into, so it must live until pw_dir has been copied into the
  // result.
  std::vector<char> Buf(16384);
  struct passwd Pw;
  struct passwd* Found = nullptr;
  if (::getpwuid_r(::getuid(), &Pw, Buf.data(), Buf.size(), &Found) == 0 && Found != nullptr &&
      Found->pw_dir != nullptr && Found->pw_dir[0] == '/')
    return Found->pw_dir;
  return {};
}

namespace {

TUserFolder XdgFolder(const char* AVariable, const char* ABelowHome) {
  if (std::string Given = AbsolutePathFrom(AVariable); !Given.empty()) return {std::move(Given), true};
  const std::string Home = UserHomeFolder();
  // With no home folder the path stays empty; adding the tail anyway would name a folder at the
  // root. The flag tells whether the variable gave the path.
  return {Home.empty() ? std::string() : Home + ABelowHome, false};
}

}  // namespace

TUserFolder UserStateFolder() { return XdgFolder("XDG_STATE_HOME", "/.local/state"); }

TUserFolder UserDataFolder() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string TempFolder() {
  std::string Given = AbsolutePathFrom("TMPDIR");
  return Given.empty() ? std::string("/tmp") : Given;
}

std::string ExecutablePath() {
  std::string Buf(256, '\0');
  for (;;) {
    ssize_t N = ::readlink("/proc/self/exe", Buf.data(), Buf.size());
    if (N < 0) return {};
    // readlink cuts a long path without an error, so a completely filled buffer may hold only part
    // of it. The buffer is doubled, 256 to 512 and so on, until some room is left over.
    if (static_cast<size_t>(N) < Buf.size()) {
      Buf.resize(static_cast<size_t>(N));
      return Buf;
    }
    Buf.resize(Buf.size() * 2);
  }
}

}  // namespace upd
