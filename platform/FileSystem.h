#pragma once
// The file system as the program uses it: regular files opened for reading and held while read,
// small checks of paths, files saved whole or appended to, private folders. Paths are UTF-8;
// failures come back as error numbers of the system (std::generic_category), never raised, so
// that each caller words them for its own user.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace upd {

// An open file, closed when the object goes (which also drops a lock taken through it).
class TFileHandle {
 public:
  TFileHandle() = default;
  ~TFileHandle();
  TFileHandle(TFileHandle&& AOther) noexcept;
  TFileHandle& operator=(TFileHandle&& AOther) noexcept;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  // A regular file (links followed) opened for reading; closed when the path names anything else
  // (a folder, a pipe, a device) or cannot be opened. Opening a pipe does not wait for a writer.
  static TFileHandle OpenRegularForReading(const std::string& APath);

  bool IsOpen() const { return FFd >= 0; }
  // The size the file had when it was opened.
  uint64_t Size() const { return FSize; }


  // Exactly ASize bytes at AOffset; false on an error or when the file ends first.
  bool ReadAt(void* ABuffer, size_t ASize, uint64_t AOffset) const;
  // Up to ASize bytes at AOffset: the count read (0 at the end of the file), or -1 with the
  // system's error number in AError.
  int64_t ReadSomeAt(void* ABuffer, size_t ASize, uint64_t AOffset, int& AError) const;
  // Appends everything from the current position to the end of the file; false on a read error.
  bool ReadToEnd(std::vector<uint8_t>& AOut);

  // A second handle on the same open file (sharing its lock); closed when none can be made.
  TFileHandle Duplicate() const;

 private:
  explicit TFileHandle(int AFd) : FFd(AFd) {}
  int FFd = -1;
  uint64_t FSize = 0;
};

// At most ALimit bytes from the start of a regular file, in AHead. False when the path names no
// regular file, cannot be opened, or a read failed (AHead then holds what came before).
bool ReadFileHead(const std::string& APath, size_t ALimit, std::string& AHead);

// What the path names (links followed). Error is the system's error number when it could not be
// looked at (ENOENT or ENOTDIR: there is nothing of that name).
struct TPathInfo {
  int Error = 0;
  bool IsFolder = false;
  bool IsRegularFile = false;
  // Nothing of that name is there (no entry, or a part of the path that is no folder), as
  // against a path that could not be looked at.
  bool IsMissing() const;
};
TPathInfo GetPathInfo(const std::string& APath);
bool IsFolder(const std::string& APath);
// Whether another program holds the file locked exclusively (as a program writing it does). The
// program's own reading takes no lock: conversions of one file may run side by side.
bool IsLockedForWriting(const std::string& APath);
bool IsRegularFile(const std::string& APath);
// Whether this process may read the file / make and remove entries in the folder.
bool CanRead(const std::string& APath);
bool CanWriteInFolder(const std::string& APath);

// Makes one folder unless it is already there: 0, or the system's error number (ENOTDIR when
// something that is no folder stands in its place). A private folder is made for the user alone
// (mode 0700); else the permissions are those the user's umask leaves.
int MakeFolder(const std::string& APath, bool APrivate);
// The same with every missing parent, each one private.
int MakePrivateFolderWithParents(const std::string& APath);

// Writes all of ABytes to the descriptor, going on after an interruption: 0 or the system's error
// number.
int WriteAll(int AFd, std::string_view ABytes);
// The system's error number of an input/output error: for a writer whose failure the library it
// writes through does not name.
int IoErrorNumber();

// Appends the bytes to the file, making it when missing; nothing appended still proves that the
// file takes writing. 0, or the system's error number with the step that failed.
enum class TFileStep { Open, Write, Close };
int AppendToFile(const std::string& APath, std::string_view ABytes, TFileStep& AFailedStep);

// Writes the bytes to a fresh file beside APath ("." + a random name + ATempSuffix), flushes it
// to the disk and only then gives it APath's name (RenameIntoPlace), so that the name never holds
// a half-written file: a failed save leaves the old file (or none) and no temporary one. 0, or
// the system's error number.
int SaveFileAtomically(const std::string& APath, std::string_view ABytes, const std::string& ATempSuffix);
// The same for a file written piece by piece: AWrite writes it all to the descriptor it is given
// and returns 0, or the system's error number.
int SaveFileAtomically(const std::string& APath, const std::function<int(int)>& AWrite, const std::string& ATempSuffix);

// Gives the file AFrom the name ATo in one step, replacing what had that name, and makes the new
// name itself durable by syncing its folder, unless folder syncs are put off. Both names are on
// one file system (a file finished beside its place). 0, or the system's error number; AFrom keeps
// its name on failure. A failed folder sync fails no move, which has been made: it is noted for
// TakeFolderSyncNotes.
int RenameIntoPlace(const std::string& AFrom, const std::string& ATo);

// Syncs a folder, so that the names made in it and taken out of it last a crash of the system. 0,
// or the system's error number when the disk failed to take them (EIO, ENOSPC, EDQUOT); a folder
// this process cannot open, or one on a file system that has no syncs of folders, is as durable as
// it can be made, and gives 0 too.
int SyncFolder(const std::string& APath);

// Folder syncs put off, in this process: while on, RenameIntoPlace leaves the new name's folder
// unsynced and notes it instead, so that a batch of files syncs each folder once for all the
// files moved into it (SyncFolder), before it reports any of them as written. Off by default.
void PutOffFolderSyncs(bool APutOff);
// What became of the folder syncs of the moves since the last call, each folder once: Error is 0
// for one put off (still to be synced), else the error of its failed sync. A folder no longer
// there is left out: what was moved into it went with it.
struct TFolderSyncNote {
  std::string Folder;
  int Error = 0;
};
std::vector<TFolderSyncNote> TakeFolderSyncNotes();

// A folder in a place others can write into as well, used only when it is a real folder (no
// symbolic link) owned by the user, and closed to everyone else (mode 0700) when it was not.
struct TPrivateFolderCheck {
  enum TState { Ready, CannotMake, IsLink, CannotOpen, NotAFolder, OtherOwner, CannotClose } State = Ready;
  int Error = 0;          // the system's error number for CannotMake, CannotOpen, CannotClose
  long long Owner = 0;    // for OtherOwner
};
TPrivateFolderCheck UsePrivateFolder(const std::string& APath);

// A new folder named APrefix followed by six random characters, made for the user alone: its
// path, or empty with the system's error number in AError.
std::string MakeUniqueFolder(const std::string& APrefix, int& AError);

// The number of the user the program runs as.
long long CurrentUserId();
// The user's home folder: $HOME when it is an absolute path, else the one the user database
// gives; empty when neither does.
std::string UserHomeFolder();

// A folder of the user's own as the XDG base directory rules name it: the variable's value when it
// is an absolute path (an empty or relative value is ignored, as the rules say), else the default
// below the home folder. Path is empty when neither is known.
struct TUserFolder {
  std::string Path;
  bool Given = false;  // named by the variable, not the default
};
TUserFolder UserStateFolder();  // $XDG_STATE_HOME, else ~/.local/state
TUserFolder UserDataFolder();   // $XDG_DATA_HOME, else ~/.local/share
// The folder for temporary files: $TMPDIR when it is an absolute path, else /tmp. No final slash
// is added or taken away.
std::string TempFolder();
// The full path of the running program's executable file; empty when the system does not say.
std::string ExecutablePath();

}  // namespace upd
