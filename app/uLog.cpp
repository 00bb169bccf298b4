#include "app/uLog.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "prepare/ProgramFolder.h"

namespace upd {

bool LogEnabled = true;

namespace {

std::string Native(const std::u16string& aPath) { return Utf16ToUtf8(aPath); }

std::string ErrorText(int aError) { return std::system_category().message(aError); }

// "2020-03-05.log": the year as plain digits, month and day with a leading zero.
std::u16string TodayFileName() {
  TDateParts P = DecodeDateTime(Now());
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%d-%02d-%02d.log", P.Year, P.Month, P.Day);
  return Utf8ToUtf16(Buf);
}

bool IsFolder(const std::string& aPath) {
  struct stat St;
  return stat(aPath.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// One level, default permissions: the folder beside the program is the administrator's business.
int MakeFolder(const std::string& aPath, mode_t aMode = 0777) {
  if (IsFolder(aPath)) return 0;
  if (mkdir(aPath.c_str(), aMode) == 0) return 0;
  int Error = errno;
  if (Error != EEXIST) return Error;
  return IsFolder(aPath) ? 0 : ENOTDIR;  // made by someone else meanwhile, or not a folder at all
}

// With every missing parent, private to the user as the XDG base directory rules ask.
int MakeFolderWithParents(const std::string& aPath) {
  if (IsFolder(aPath)) return 0;
  for (size_t Pos = 1; Pos <= aPath.size(); ++Pos) {
    if (Pos != aPath.size() && aPath[Pos] != '/') continue;
    if (int Error = MakeFolder(aPath.substr(0, Pos), 0700)) return Error;
  }
  return 0;
}

struct TPlace {
  std::u16string Folder;
  bool WithParents = false;
};

// Makes sure the folder and today's file exist and the file takes writing. On failure, says
// which of the two failed in aProblem.
bool TryPlace(const TPlace& aPlace, std::u16string& aFile, std::u16string& aProblem, int& aError) {
  std::string Folder = Native(aPlace.Folder);
  aError = aPlace.WithParents ? MakeFolderWithParents(Folder) : MakeFolder(Folder);
  if (aError != 0) {
    aProblem = u"Невозможно создать директорию: \"" + aPlace.Folder + u"\".";
    return false;
  }
  aFile = aPlace.Folder + u"/" + TodayFileName();
  // Opening for appending (creating when missing) proves the file can be written without
  // touching what earlier writes of the day left in it.
  int Fd = open(Native(aFile).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  if (Fd < 0 || close(Fd) != 0) {
    aError = errno;
    aProblem = u"Невозможно записать файл журнала: \"" + aFile + u"\".";
    return false;
  }
  return true;
}

std::string HomeFolder() {
  const char* Home = std::getenv("HOME");
  if (Home != nullptr && Home[0] == '/') return Home;
  std::vector<char> Buf(16384);
  struct passwd Pw;
  struct passwd* Found = nullptr;
  if (getpwuid_r(getuid(), &Pw, Buf.data(), Buf.size(), &Found) == 0 && Found != nullptr &&
      Found->pw_dir != nullptr && Found->pw_dir[0] == '/')
    return Found->pw_dir;
  return {};
}

// $XDG_STATE_HOME (only an absolute path counts, as the XDG rules say), else ~/.local/state.
std::u16string StateLogFolder() {
  const char* State = std::getenv("XDG_STATE_HOME");
  std::string Base;
  if (State != nullptr && State[0] == '/') {
    Base = State;
  } else {
    std::string Home = HomeFolder();
    if (Home.empty()) return {};
    Base = Home + "/.local/state";
  }
  return Utf8ToUtf16(Base + "/upd-converter/Log");
}

void ThrowIo(const std::u16string& aFile, const char* aStep, int aError) {
  throw EInOutError("Не удалось " + std::string(aStep) + " файл журнала \"" + Native(aFile) + "\": " +
                        ErrorText(aError),
                    aError);
}

void WriteAll(int aFd, const std::string& aBytes, const std::u16string& aFile) {
  size_t Done = 0;
  while (Done < aBytes.size()) {
    ssize_t N = write(aFd, aBytes.data() + Done, aBytes.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      int Error = errno;
      close(aFd);
      ThrowIo(aFile, "записать", Error);
    }
    Done += static_cast<size_t>(N);
  }
}

// Opens today's file for appending, writes the line that aMakeLine gives once the file is open,
// adds CR LF and closes; every step is checked.
template <typename F>
void AppendLine(F aMakeLine) {
  std::u16string File = GetLogFileName();
  int Fd = open(Native(File).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  if (Fd < 0) ThrowIo(File, "открыть", errno);
  std::string Bytes = UnicodeToAnsi(aMakeLine(), GetACP());
  Bytes += "\r\n";
  WriteAll(Fd, Bytes, File);
  if (close(Fd) != 0) ThrowIo(File, "закрыть", errno);
}

}  // namespace

std::u16string GetLogFileName() {
  // An installed program keeps every user's log in that user's state folder; one run from its
  // build tree or an unpacked folder keeps it beside itself, where its users look for it.
  const bool Installed = ProgramIsInstalled();
  const TPlace Places[] = {
      {Installed ? std::u16string() : GetProgramFolder() + u"Log", false},
      {StateLogFolder(), true},
  };
  std::u16string Problems;
  int Error = 0;
  for (const TPlace& Place : Places) {
    if (Place.Folder.empty()) continue;  // installed, or no home folder to hold a state folder
    std::u16string File, Problem;
    if (TryPlace(Place, File, Problem, Error)) return File;
    if (!Problems.empty()) Problems += u' ';
    Problems += Problem;
  }
  if (Problems.empty()) Problems = u"Нет папки для журнала событий: не известна домашняя папка пользователя.";
  throw EInOutError(Utf16ToUtf8(Problems), Error);
}

void WriteLog(const std::u16string& aText) {
  if (!LogEnabled) return;
  AppendLine([&] { return aText; });
}

bool TryWriteLog(const std::u16string& aText) noexcept {
  try {
    WriteLog(aText);
    return true;
  } catch (...) {
    return false;
  }
}

void WriteLogWithTime(const std::u16string& aText, bool aForce) {
  if (!LogEnabled && !aForce) return;
  AppendLine([&] { return DateTimeToStrFull(Now()) + u": " + aText; });
}

}  // namespace upd
