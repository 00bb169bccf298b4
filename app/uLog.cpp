#include "app/uLog.h"

#include <cstdio>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "app/uMain.h"
#include "platform/FileSystem.h"
#include "prepare/ProgramFolder.h"

namespace upd {

bool LogEnabled = true;

namespace {

std::string Native(const std::u16string& aPath) { return Utf16ToUtf8(aPath); }

// The user reads this in a warning: the system's English stays out of it.
std::string ErrorText(int aError) { return Utf16ToUtf8(SysErrorMessage(aError)); }

// "2020-03-05.log": the year as plain digits, month and day with a leading zero.
std::u16string TodayFileName() {
  TDateParts P = DecodeDateTime(Now());
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%d-%02d-%02d.log", P.Year, P.Month, P.Day);
  return Utf8ToUtf16(Buf);
}

struct TPlace {
  std::u16string Folder;
  bool WithParents = false;
};

// Makes sure the folder and today's file exist and the file takes writing. On failure, says
// which of the two failed in aProblem.
bool TryPlace(const TPlace& aPlace, std::u16string& aFile, std::u16string& aProblem, int& aError) {
  std::string Folder = Native(aPlace.Folder);
  aError = aPlace.WithParents ? MakePrivateFolderWithParents(Folder) : MakeFolder(Folder, false);
  if (aError != 0) {
    aProblem = u"Невозможно создать директорию: \"" + aPlace.Folder + u"\".";
    return false;
  }
  aFile = aPlace.Folder + u"/" + TodayFileName();
  // Opening for appending (creating when missing) proves the file can be written without
  // touching what earlier writes of the day left in it.
  TFileStep Step;
  aError = AppendToFile(Native(aFile), {}, Step);
  if (aError != 0) {
    aProblem = u"Невозможно записать файл журнала: \"" + aFile + u"\".";
    return false;
  }
  return true;
}

// The user's state folder. Folders are made only inside the user's home as it is, or inside a
// state folder that is there: a HOME or XDG_STATE_HOME pointing nowhere must not make the program
// build that path. Empty, with why in aRefused when a path was refused, when there is no such
// place.
std::u16string StateLogFolder(std::u16string& aRefused) {
  const TUserFolder State = UserStateFolder();
  const std::string Home = UserHomeFolder();
  const bool HomeThere = !Home.empty() && IsFolder(Home);
  if (State.Given) {
    const bool InsideHome = HomeThere && State.Path.rfind(Home + "/", 0) == 0;
    if (!IsFolder(State.Path) && !InsideHome) {
      aRefused = u"Папки \"" + Utf8ToUtf16(State.Path) +
                 u"\" (XDG_STATE_HOME) нет, и она не в домашней папке: программа её не создаёт.";
      return {};
    }
  } else if (!HomeThere) {
    if (!Home.empty()) aRefused = u"Домашней папки \"" + Utf8ToUtf16(Home) + u"\" нет: программа её не создаёт.";
    return {};
  }
  return Utf8ToUtf16(State.Path + "/upd-converter/Log");
}

// Every line of a text escaped as the run log escapes it; the CR LF between lines stays.
std::u16string EscapeLines(const std::u16string& aText) {
  std::u16string Out;
  size_t Start = 0;
  for (;;) {
    const size_t End = aText.find(u"\r\n", Start);
    Out += EscapeControls(aText.substr(Start, End == std::u16string::npos ? std::u16string::npos : End - Start));
    if (End == std::u16string::npos) break;
    Out += u"\r\n";
    Start = End + 2;
  }
  return Out;
}

void ThrowIo(const std::u16string& aFile, const char* aStep, int aError) {
  throw EInOutError("Не удалось " + std::string(aStep) + " файл журнала \"" + Native(aFile) + "\": " +
                        ErrorText(aError),
                    aError);
}

// Appends the line that aMakeLine gives, with CR LF, to today's file; every step is checked and a
// failure names the step.
template <typename F>
void AppendLine(F aMakeLine) {
  std::u16string File = GetLogFileName();
  std::string Bytes = UnicodeToAnsi(aMakeLine(), GetACP());
  Bytes += "\r\n";
  TFileStep Step;
  if (int Error = AppendToFile(Native(File), Bytes, Step))
    ThrowIo(File, Step == TFileStep::Open ? "открыть" : Step == TFileStep::Write ? "записать" : "закрыть", Error);
}

}  // namespace

std::u16string GetLogFileName() {
  // An installed program keeps every user's log in that user's state folder; one run from its
  // build tree or an unpacked folder keeps it beside itself, where its users look for it.
  const bool Installed = ProgramIsInstalled();
  std::u16string Refused;
  const TPlace Places[] = {
      {Installed ? std::u16string() : GetProgramFolder() + u"Log", false},
      {StateLogFolder(Refused), true},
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
  if (!Refused.empty()) Problems += (Problems.empty() ? u"" : u" ") + Refused;
  if (Problems.empty()) Problems = u"Нет папки для журнала событий: не известна домашняя папка пользователя.";
  throw EInOutError(Utf16ToUtf8(Problems), Error);
}

void WriteLog(const std::u16string& aText) {
  if (!LogEnabled) return;
  AppendLine([&] { return EscapeLines(aText); });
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
  AppendLine([&] { return DateTimeToStrFull(Now()) + u": " + EscapeLines(aText); });
}

}  // namespace upd
