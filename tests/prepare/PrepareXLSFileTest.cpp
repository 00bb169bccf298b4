// Preparation of ".xlsx" and ".csv" input with the real LibreOffice on real files. Each conversion
// costs LibreOffice's start-up (a few seconds), so the cases that need none run without one.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "app/uLog.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "platform/Process.h"
#include "prepare/ProgramFolder.h"
#include "prepare/uDM.h"
#include "support/EnvGuard.h"
#include "support/Files.h"

using namespace upd;
namespace fs = std::filesystem;
using test::ReadBytes;
using test::TEnvGuard;
using test::U16;
using test::WriteBytes;

namespace {

const std::u16string kOpenFailed = u"Ошибка открытия документа MS Excel: ";
const std::u16string kSaveFailed = u"Ошибка сохранения преобразованного документа MS Excel: ";
const std::u16string kTempFolderFailed = u"Не удалось создать директорию Mirelbo во временной директории Windows.";

std::string U8(const std::u16string& S) { return Utf16ToUtf8(S); }

// For a stand-in LibreOffice: $out, the folder it is told to write into, and $name, the input's
// name without its extension.
const std::string kOfficeTarget =
    "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
    "name=$(basename \"$1\"); name=${name%.*}\n";

std::string Utf16Le(const std::u16string& aText) {
  std::string R;
  for (char16_t C : aText) {
    R += static_cast<char>(C & 0xFF);
    R += static_cast<char>(C >> 8);
  }
  return R;
}

// A legacy workbook is a compound file: it begins with the compound file signature.
bool IsCompoundFile(const fs::path& aPath) {
  return ReadBytes(aPath).rfind("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 0) == 0;
}

class Preparation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder as the test found it: cases below point TMPDIR elsewhere.
    static const fs::path Base = fs::temp_directory_path();
    FFolder.emplace(Base);
    FRoot = FFolder->Path();
    for (const char* Dir : {"tmp", "program", "in", "no-programs"}) fs::create_directories(FRoot / Dir);
    FTmpDir.Set((FRoot / "tmp").string());
    FState.Set((FRoot / "state").string());
    SetProgramFolderForTesting(U16(FRoot / "program"));
    SetClockForTesting([] { return EncodeDate(2020, 1, 21) + EncodeTime(20, 38, 14, 0); });
  }
  void TearDown() override {
    SetClockForTesting(nullptr);
    SetProgramFolderForTesting(u"");
    FFolder.reset();
  }

  fs::path UserFolder() const { return FRoot / "tmp" / ("Mirelbo-" + std::to_string(geteuid())); }
  fs::path LogFile() const { return FRoot / "program" / "Log" / "2020-01-21.log"; }
  std::vector<std::u16string> LogLines() const {
    std::vector<std::u16string> Lines;
    std::u16string Text = AnsiToUnicode(ReadBytes(LogFile()));
    for (size_t Start = 0; Start < Text.size();) {
      size_t End = Text.find(u"\r\n", Start);
      if (End == std::u16string::npos) End = Text.size();
      Lines.push_back(Text.substr(Start, End - Start));
      Start = End + 2;
    }
    return Lines;
  }
  // A folder nobody can make, root included: its parent is a plain file.
  fs::path Unmakeable(const std::string& aName) const {
    WriteBytes(FRoot / "plain-file", "not a folder");
    return FRoot / "plain-file" / aName;
  }
  fs::path Fixture(const std::string& aName) const {
    fs::path Source = fs::path(UPD_SOURCE_DIR) / "tests" / "prepare" / "fixtures" / aName;
    fs::path Copy = FRoot / "in" / aName;
    fs::copy_file(Source, Copy);
    return Copy;
  }
  fs::path Csv(const std::string& aName, const std::string& aBytes) const {
    WriteBytes(FRoot / "in" / aName, aBytes);
    return FRoot / "in" / aName;
  }
  // Puts a stand-in for LibreOffice, the shell script AScript, first on the path. It is called as
  // LibreOffice is: options, "--outdir <folder>", the input last.
  void FakeOffice(const std::string& AScript) {
    const fs::path Bin = FRoot / "fake-bin";
    fs::create_directories(Bin);
    WriteBytes(Bin / "soffice", "#!/bin/sh\n" + AScript);
    fs::permissions(Bin / "soffice", fs::perms::owner_all);
    FPath.Set(Bin.string() + ":/usr/bin:/bin");
  }
  static void RequireLibreOffice() {
    ASSERT_FALSE(FindProgramOnPath("soffice").empty())
        << "LibreOffice (soffice) is needed for these tests: install libreoffice-calc-nogui (scripts/setup.sh)";
  }

  std::optional<test::TTempFolder> FFolder;
  fs::path FRoot;
  TEnvGuard FTmpDir{"TMPDIR"}, FState{"XDG_STATE_HOME"}, FPath{"PATH"}, FPidFile{"UPD_TEST_PIDFILE"};
  TDM DM{WriteLog};
};

TEST_F(Preparation, OnlyXlsxAndCsvArePreparedByTheirExtension) {
  FPath.Set((FRoot / "no-programs").string());  // anything that tried to start LibreOffice would raise
  for (const char* Name : {"note.xls", "report.xlsx.bak", "noext", "folder.xlsx/inside", "note.XLS"}) {
    std::u16string FileName = U16(FRoot / "in" / Name);
    const std::u16string Before = FileName;
    TRunFolder Run;
    EXPECT_EQ(U8(DM.PrepareXLSFile(FileName, Run)), "") << Name;
    EXPECT_EQ(U8(FileName), U8(Before)) << Name;
    EXPECT_TRUE(Run.Path().empty()) << Name;
  }
  EXPECT_FALSE(fs::exists(UserFolder()));
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(Preparation, WithoutLibreOfficeTheFailureGoesToTheCaller) {
  FPath.Set((FRoot / "no-programs").string());
  // Extensions count whatever their case; what the bytes are can ask for preparation too.
  struct Case { const char* Name; TDM::TPrepareAs As; } Cases[] = {
      {"report.xlsx", TDM::TPrepareAs::ByExtension}, {"data.csv", TDM::TPrepareAs::ByExtension},
      {"УПД.XLSX", TDM::TPrepareAs::ByExtension},    {"data.CSV", TDM::TPrepareAs::ByExtension},
      {"renamed.xls", TDM::TPrepareAs::Workbook},    {"export.txt", TDM::TPrepareAs::Csv},
  };
  for (const Case& C : Cases) {
    std::u16string FileName = U16(FRoot / "in" / C.Name);
    const std::u16string Before = FileName;
    TRunFolder Run;
    try {
      DM.PrepareXLSFile(FileName, Run, C.As);
      ADD_FAILURE() << C.Name << ": no failure";
    } catch (const EOfficeUnavailable& E) {
      EXPECT_NE(std::string(E.what()).find("LibreOffice"), std::string::npos) << E.what();
    }
    EXPECT_EQ(U8(FileName), U8(Before));
  }
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(Preparation, CsvBecomesALegacyCopyInTheRunsOwnFolder) {
  RequireLibreOffice();
  struct Case {
    const char* Name;
    std::string Bytes;
    bool LooseFolder;  // the user's folder is already there, open to others
  } Cases[] = {
      {"Поставка 1251.csv", UnicodeToAnsi(u"Страна,Код\r\nРоссия,643\r\n"), false},
      {"Поставка utf8.csv", "Страна,Код\nРоссия,643\n", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.LooseFolder) {
      fs::create_directory(UserFolder());
      chmod(UserFolder().c_str(), 0777);
    }
    fs::path RunPath;
    {
      TRunFolder Run;
      std::u16string FileName = U16(Csv(C.Name, C.Bytes));
      EXPECT_EQ(U8(DM.PrepareXLSFile(FileName, Run)), "");
      RunPath = U8(Run.Path());
      EXPECT_EQ(RunPath.parent_path().parent_path(), UserFolder()) << RunPath;
      fs::path Copy = RunPath / (fs::path(C.Name).stem().string() + ".xls");
      EXPECT_EQ(U8(FileName), Copy.string());
      EXPECT_TRUE(IsCompoundFile(Copy));
      EXPECT_NE(ReadBytes(Copy).find(Utf16Le(u"Россия")), std::string::npos) << "the text came through intact";
      // Nothing but the copy stays in the run's folder while the run reads it.
      std::vector<std::string> Inside;
      for (const auto& E : fs::directory_iterator(RunPath)) Inside.push_back(E.path().filename().string());
      EXPECT_EQ(Inside, std::vector<std::string>{Copy.filename().string()});
      struct stat St;
      ASSERT_EQ(lstat(UserFolder().c_str(), &St), 0);
      EXPECT_TRUE(S_ISDIR(St.st_mode));
      EXPECT_EQ(St.st_mode & 0777, 0700u);
      EXPECT_EQ(St.st_uid, geteuid());
    }
    EXPECT_FALSE(fs::exists(RunPath)) << "the run's folder goes with the run";
  }
  EXPECT_TRUE(fs::is_empty(UserFolder()));
  EXPECT_FALSE(fs::exists(LogFile()));
}

// Two inputs of one name prepared while both copies are in use: each run reads its own copy, and
// a copy an older version of the program left under that name is neither read nor touched.
TEST_F(Preparation, RunsOfSameNamedInputsNeverShareACopy) {
  RequireLibreOffice();
  fs::create_directory(UserFolder(), FRoot);
  chmod(UserFolder().c_str(), 0700);
  WriteBytes(UserFolder() / "note.xls", "a copy of an earlier day");
  fs::create_directories(FRoot / "in" / "other");
  const fs::path Second = FRoot / "in" / "other" / "note.xlsx";
  fs::copy_file(fs::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xlsx", Second);

  TRunFolder RunA, RunB;
  std::u16string A = U16(Fixture("note.xlsx")), B = U16(Second);
  EXPECT_EQ(U8(DM.PrepareXLSFile(A, RunA)), "");
  EXPECT_EQ(U8(DM.PrepareXLSFile(B, RunB)), "");
  EXPECT_NE(U8(A), U8(B));
  EXPECT_EQ(fs::path(U8(A)).filename(), "note.xls");
  EXPECT_EQ(fs::path(U8(B)).filename(), "note.xls");
  ASSERT_TRUE(IsCompoundFile(U8(A)));
  ASSERT_TRUE(IsCompoundFile(U8(B)));
  const std::string BytesA = ReadBytes(U8(A)), BytesB = ReadBytes(U8(B));
  for (const char16_t* Text : {u"Шапка", u"Товары", u"Пиломатериал обрезной", u"Сведения об участниках"})
    EXPECT_NE(BytesA.find(Utf16Le(Text)), std::string::npos) << U8(Text);
  EXPECT_EQ(BytesB.find(Utf16Le(u"Пиломатериал обрезной")), std::string::npos);
  EXPECT_NE(BytesB.find(Utf16Le(u"Картридж лазерный")), std::string::npos);
  EXPECT_EQ(ReadBytes(UserFolder() / "note.xls"), "a copy of an earlier day");
  EXPECT_FALSE(fs::exists(LogFile()));
}

// What LibreOffice cannot make a spreadsheet of is Excel's failure to open the file: the run says
// so in Russian, LibreOffice's own English words go to the event log only, and the user's file
// name stays.
TEST_F(Preparation, AnInputLibreOfficeCannotConvertIsTheOpenFailure) {
  struct Case {
    const char* Name;
    const char* Input;
    std::string Office;  // empty: the real LibreOffice
    const char* Result;  // what the run gives as the reason
    const char* Said;    // LibreOffice's words in the event log; empty: whatever it said
  } Cases[] = {
      {"a damaged package", "note-damaged.xlsx", "", "LibreOffice не смог открыть файл: он повреждён или это не таблица.",
       ""},
      {"no export filter, on the error stream", "note.xlsx",
       kOfficeTarget + "echo \"Error: no export filter for $out/$name.xls found, aborting.\" >&2\nexit 1\n",
       "LibreOffice не смог сохранить файл как книгу Excel 97–2003 (.xls).",
       "LibreOffice: no export filter for <out>/note.xls found, aborting."},
      {"no export filter among other output, and success for an answer", "note.xlsx",
       kOfficeTarget + "echo \"convert $1 -> $out/$name.xls using filter : MS Excel 97\"\n"
                       "echo \"Error: no export filter for $out/$name.xls found, aborting.\"\nexit 0\n",
       "LibreOffice не смог сохранить файл как книгу Excel 97–2003 (.xls).",
       "LibreOffice: no export filter for <out>/note.xls found, aborting."},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    if (C.Office.empty()) RequireLibreOffice();
    else FakeOffice(C.Office);
    std::u16string FileName = U16(Fixture(C.Input));
    const std::u16string Before = FileName;
    fs::path RunPath;
    {
      TRunFolder Run;
      std::u16string Result = DM.PrepareXLSFile(FileName, Run);
      RunPath = U8(Run.Path());
      EXPECT_EQ(U8(Result), C.Result);
      EXPECT_EQ(U8(FileName), U8(Before));
      auto Lines = LogLines();
      ASSERT_EQ(Lines.size(), 2u);
      EXPECT_EQ(U8(Lines[0]).rfind("LibreOffice: ", 0), 0u) << U8(Lines[0]);
      if (*C.Said) {
        std::string Said = C.Said;
        Said.replace(Said.find("<out>"), 5, (RunPath / "out").string());
        EXPECT_EQ(U8(Lines[0]), Said);
      }
      EXPECT_EQ(U8(Lines[1]), U8(kOpenFailed + Result));
      EXPECT_TRUE(fs::is_empty(RunPath)) << "LibreOffice's work files go with the failure";
    }
    EXPECT_FALSE(fs::exists(RunPath));
  }
}

TEST_F(Preparation, ACopyThatCannotBeWrittenIsTheSaveFailureNamingTheCopy) {
  RequireLibreOffice();
  TRunFolder Run;
  ASSERT_EQ(U8(Run.Make()), "");
  const fs::path Blocked = fs::path(U8(Run.Path())) / "blocked.xls";
  fs::create_directories(Blocked);  // a folder stands where the copy should go
  std::u16string FileName = U16(Csv("blocked.csv", "a,b\n1,2\n"));
  std::u16string Result = DM.PrepareXLSFile(FileName, Run);
  ASSERT_NE(U8(Result), "");
  EXPECT_EQ(U8(FileName), Blocked.string());
  auto Lines = LogLines();
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(U8(Lines[0]), U8(kSaveFailed + Result));
}

// A private folder that cannot be had, that is a link, or that another user made is never written
// into, nor is anything put beside the program instead: the result says why, and the name stays
// the user's own file.
TEST_F(Preparation, WithoutAPrivateFolderOfItsOwnNothingIsWritten) {
  RequireLibreOffice();
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
    const char* Why;
  } Cases[] = {
      {"temporary folder cannot be made", [&] { FTmpDir.Set(Unmakeable("tmp").string()); }, "не удалось создать"},
      {"a symbolic link in the user's folder's place",
       [&] {
         fs::create_directory(FRoot / "elsewhere");
         fs::create_directory_symlink(FRoot / "elsewhere", UserFolder());
       },
       "символическая ссылка"},
      {"the folder belongs to another user",
       [&] {
         fs::create_directory(UserFolder());
         ASSERT_EQ(chown(UserFolder().c_str(), geteuid() + 1000, static_cast<gid_t>(-1)), 0);
       },
       "принадлежит другому пользователю"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    if (geteuid() != 0 && std::string(C.Name).find("another user") != std::string::npos) continue;  // needs root
    C.Arrange();
    const std::u16string Input = U16(Csv("nowhere.csv", "a,b\n1,2\n"));
    std::u16string FileName = Input;
    TRunFolder Run;
    std::u16string Result = DM.PrepareXLSFile(FileName, Run);
    EXPECT_NE(U8(Result).find(C.Why), std::string::npos) << U8(Result);
    EXPECT_NE(U8(Result).find("Mirelbo-"), std::string::npos) << U8(Result);
    EXPECT_EQ(U8(FileName), U8(Input));
    EXPECT_TRUE(Run.Path().empty());
    EXPECT_FALSE(fs::exists(FRoot / "program" / "Temp"));
    EXPECT_EQ(U8(AnsiToUnicode(ReadBytes(LogFile()))), U8(kTempFolderFailed + u"\r\n"));
    if (fs::exists(FRoot / "elsewhere")) {
      EXPECT_TRUE(fs::is_empty(FRoot / "elsewhere"));
    }
  }
}

namespace {

// LibreOffice's own temporary folders ("lu" and a few characters, ".tmp") anywhere under ARoot.
std::vector<fs::path> OfficeTemporaryFolders(const fs::path& ARoot) {
  std::vector<fs::path> Found;
  std::error_code Ec;
  // Folders come and go while LibreOffice works: what cannot be looked into is passed over.
  for (auto It = fs::recursive_directory_iterator(ARoot, fs::directory_options::skip_permission_denied, Ec);
       !Ec && It != fs::recursive_directory_iterator(); It.increment(Ec)) {
    const std::string Name = It->path().filename().string();
    if (Name.rfind("lu", 0) == 0 && Name.size() > 6 && Name.substr(Name.size() - 4) == ".tmp") Found.push_back(It->path());
  }
  return Found;
}

}  // namespace

// The real LibreOffice interrupted by SIGINT or SIGTERM while it converts, as the program is when
// the user presses Ctrl+C: it is killed at once and cannot remove its own temporary folders, so
// they must be in the run's folder, which goes with the run. The temporary folder is left as it
// was, and the user's private folder holds no run.
TEST_F(Preparation, AnInterruptedConversionLeavesNoneOfLibreOfficesTemporaryFolders) {
  RequireLibreOffice();
  for (int Signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(Signal);
    TearDown();
    SetUp();
    const std::u16string Input = U16(Fixture("note.xlsx"));
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      // The program's way: the signal asks for an interruption, the run ends at its next step
      // and unwinds, its folder going with it.
      InstallInterruptHandlers();
      int Status = 0;
      try {
        TRunFolder Run;
        std::u16string FileName = Input;
        DM.PrepareXLSFile(FileName, Run);
      } catch (const EInterrupted&) {
        Status = InterruptExitStatus();
      } catch (...) {
        Status = 1;
      }
      _exit(Status);
    }
    // Until LibreOffice has made a temporary folder of its own.
    bool Made = false;
    for (int Waited = 0; Waited < 6000 && !Made; ++Waited) {
      Made = !OfficeTemporaryFolders(FRoot / "tmp").empty();
      if (!Made) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Made) << "LibreOffice made no temporary folder within a minute";
    kill(Child, Signal);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 128 + Signal) << "the conversion ended before the signal came";
    for (const fs::path& Left : OfficeTemporaryFolders(FRoot / "tmp")) ADD_FAILURE() << "left behind: " << Left;
    std::vector<std::string> InTmp;
    for (const auto& E : fs::directory_iterator(FRoot / "tmp")) InTmp.push_back(E.path().filename().string());
    EXPECT_EQ(InTmp, std::vector<std::string>{UserFolder().filename().string()});
    EXPECT_TRUE(fs::is_empty(UserFolder()));
  }
}

// A LibreOffice that never finishes is stopped with everything it started, and whatever it wrote
// by then is not taken for the copy: a half-written workbook would be read as the user's.
TEST_F(Preparation, AHungConversionIsStoppedWithEverythingItStarted) {
  // The first half of a real workbook, as a conversion cut short leaves it.
  const std::string Whole = ReadBytes(fs::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xls");
  ASSERT_GT(Whole.size(), 4096u);
  WriteBytes(FRoot / "partial.xls", Whole.substr(0, Whole.size() / 2));
  // Each stand-in starts a child of its own and waits for it.
  const std::string Hang = "sleep 600 &\necho $! > \"$UPD_TEST_PIDFILE\"\nwait\n";
  struct Case {
    const char* Name;
    std::string Office;
  } Cases[] = {
      {"writes nothing", Hang},
      {"writes part of the copy, then hangs",
       kOfficeTarget + "mkdir -p \"$out\" && cp \"" + (FRoot / "partial.xls").string() + "\" \"$out/$name.xls\"\n" +
           Hang},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    FakeOffice(C.Office);
    FPidFile.Set((FRoot / "child.pid").string());
    fs::remove(FRoot / "child.pid");
    fs::remove(LogFile());
    // Long enough for the stand-in to start its child even on a loaded machine.
    DM.SetConversionTimeLimit(std::chrono::seconds(3));

    std::u16string FileName = U16(Csv("hung.csv", "a,b\n1,2\n"));
    fs::path RunPath;
    {
      TRunFolder Run;
      std::u16string Result = DM.PrepareXLSFile(FileName, Run);
      RunPath = U8(Run.Path());
      EXPECT_NE(U8(Result).find("остановлен"), std::string::npos) << U8(Result);
      auto Lines = LogLines();
      ASSERT_EQ(Lines.size(), 1u);
      EXPECT_EQ(U8(Lines[0]), U8(kSaveFailed + Result));
      // Nothing stands where the copy would: the run has no workbook to read.
      EXPECT_FALSE(fs::exists(U8(FileName))) << U8(FileName);
      EXPECT_TRUE(fs::is_empty(RunPath)) << RunPath;
    }

    std::string Pid = Trim(ReadBytes(FRoot / "child.pid"));
    ASSERT_FALSE(Pid.empty());
    // Gone, or at most a zombie waiting for whoever adopted it to reap it. A killed process may
    // still show as running until the scheduler gets to it on a loaded machine: give it a moment.
    std::string Stat;
    for (int Try = 0; Try < 50; ++Try) {
      Stat = ReadBytes("/proc/" + Pid + "/stat");
      size_t P = Stat.rfind(')');
      if (Stat.empty() || (P != std::string::npos && Stat.substr(P + 2, 1) == "Z")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!Stat.empty()) {
      size_t Paren = Stat.rfind(')');
      ASSERT_NE(Paren, std::string::npos);
      EXPECT_EQ(Stat.substr(Paren + 2, 1), "Z") << "the hung program's child still runs: " << Stat;
    }
  }
}

}  // namespace
