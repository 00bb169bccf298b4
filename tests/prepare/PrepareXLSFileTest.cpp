// Preparation of ".xlsx" and ".csv" input with the real LibreOffice on real files. Each conversion
// costs LibreOffice's start-up (a few seconds), so the cases that need none run without one.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <signal.h>
#include <sys/stat.h>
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
#include "prepare/ChildProcess.h"
#include "prepare/ProgramFolder.h"
#include "prepare/uDM.h"

using namespace upd;
namespace fs = std::filesystem;

namespace {

const std::u16string kOpenFailed = u"Ошибка открытия документа MS Excel: ";
const std::u16string kSaveFailed = u"Ошибка сохранения преобразованного документа MS Excel: ";
const std::u16string kTempFolderFailed = u"Не удалось создать директорию Mirelbo во временной директории Windows.";
const std::u16string kFallbackFolderFailed = u"Не удалось создать директорию Temp в директории программы Mirelbo.";

std::string U8(const std::u16string& S) { return Utf16ToUtf8(S); }
std::u16string U16(const fs::path& P) { return Utf8ToUtf16(P.string()); }

std::string ReadBytes(const fs::path& aPath) {
  std::ifstream In(aPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteBytes(const fs::path& aPath, const std::string& aBytes) {
  std::ofstream(aPath, std::ios::binary) << aBytes;
}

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

class TEnvGuard {
 public:
  explicit TEnvGuard(const char* aName) : FName(aName) {
    if (const char* V = std::getenv(aName)) FOld = V;
  }
  ~TEnvGuard() {
    if (FOld) setenv(FName, FOld->c_str(), 1);
    else unsetenv(FName);
  }
  void Set(const std::string& aValue) { setenv(FName, aValue.c_str(), 1); }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

class Preparation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder as the test found it: cases below point TMPDIR elsewhere.
    static const fs::path Base = fs::temp_directory_path();
    std::string Template = (Base / "upd-prepare-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    FRoot = Template;
    for (const char* Dir : {"tmp", "program", "in", "no-programs"}) fs::create_directories(FRoot / Dir);
    FTmpDir.Set((FRoot / "tmp").string());
    FState.Set((FRoot / "state").string());
    SetProgramFolderForTesting(U16(FRoot / "program"));
    SetClockForTesting([] { return EncodeDate(2020, 1, 21) + EncodeTime(20, 38, 14, 0); });
  }
  void TearDown() override {
    SetClockForTesting(nullptr);
    SetProgramFolderForTesting(u"");
    std::error_code Ignored;
    fs::remove_all(FRoot, Ignored);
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
  static void RequireLibreOffice() {
    ASSERT_FALSE(FindProgramOnPath("soffice").empty())
        << "LibreOffice (soffice) is needed for these tests: install libreoffice-calc-nogui (scripts/setup.sh)";
  }

  fs::path FRoot;
  TEnvGuard FTmpDir{"TMPDIR"}, FState{"XDG_STATE_HOME"}, FPath{"PATH"}, FPidFile{"UPD_TEST_PIDFILE"};
  TDM DM{WriteLog};
};

TEST_F(Preparation, OnlyExactlyXlsxAndCsvArePrepared) {
  FPath.Set((FRoot / "no-programs").string());  // anything that tried to start LibreOffice would raise
  for (const char* Name : {"note.xls", "BOOK.XLSX", "data.CSV", "report.xlsx.bak", "noext", "folder.xlsx/inside"}) {
    std::u16string FileName = U16(FRoot / "in" / Name);
    const std::u16string Before = FileName;
    EXPECT_EQ(U8(DM.PrepareXLSFile(FileName)), "") << Name;
    EXPECT_EQ(U8(FileName), U8(Before)) << Name;
  }
  EXPECT_FALSE(fs::exists(UserFolder()));
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(Preparation, WithoutLibreOfficeTheFailureGoesToTheCaller) {
  FPath.Set((FRoot / "no-programs").string());
  for (const char* Name : {"report.xlsx", "data.csv"}) {
    std::u16string FileName = U16(FRoot / "in" / Name);
    const std::u16string Before = FileName;
    try {
      DM.PrepareXLSFile(FileName);
      ADD_FAILURE() << Name << ": no failure";
    } catch (const EOfficeUnavailable& E) {
      EXPECT_NE(std::string(E.what()).find("LibreOffice"), std::string::npos) << E.what();
    }
    EXPECT_EQ(U8(FileName), U8(Before));
  }
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(Preparation, CsvBecomesALegacyCopyInTheUsersOwnFolder) {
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
    std::u16string FileName = U16(Csv(C.Name, C.Bytes));
    EXPECT_EQ(U8(DM.PrepareXLSFile(FileName)), "");
    fs::path Copy = UserFolder() / (fs::path(C.Name).stem().string() + ".xls");
    EXPECT_EQ(U8(FileName), Copy.string());
    EXPECT_TRUE(IsCompoundFile(Copy));
    EXPECT_NE(ReadBytes(Copy).find(Utf16Le(u"Россия")), std::string::npos) << "the text came through intact";
    struct stat St;
    ASSERT_EQ(lstat(UserFolder().c_str(), &St), 0);
    EXPECT_TRUE(S_ISDIR(St.st_mode));
    EXPECT_EQ(St.st_mode & 0777, 0700u);
    EXPECT_EQ(St.st_uid, geteuid());
  }
  std::vector<std::string> Left;
  for (const auto& E : fs::directory_iterator(UserFolder())) Left.push_back(E.path().filename().string());
  std::sort(Left.begin(), Left.end());
  EXPECT_EQ(Left, (std::vector<std::string>{"Поставка 1251.xls", "Поставка utf8.xls"})) << "no work files left";
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(Preparation, XlsxBecomesALegacyCopyReplacingAnEarlierOne) {
  RequireLibreOffice();
  fs::create_directory(UserFolder(), FRoot);
  chmod(UserFolder().c_str(), 0700);
  WriteBytes(UserFolder() / "note.xls", "a copy of an earlier day");
  std::u16string FileName = U16(Fixture("note.xlsx"));
  EXPECT_EQ(U8(DM.PrepareXLSFile(FileName)), "");
  EXPECT_EQ(U8(FileName), (UserFolder() / "note.xls").string());
  ASSERT_TRUE(IsCompoundFile(UserFolder() / "note.xls"));
  std::string Bytes = ReadBytes(UserFolder() / "note.xls");
  for (const char16_t* Text : {u"Шапка", u"Товары", u"Пиломатериал обрезной", u"Сведения об участниках"})
    EXPECT_NE(Bytes.find(Utf16Le(Text)), std::string::npos) << U8(Text);
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(Preparation, AnXlsxLibreOfficeCannotReadIsTheOpenFailure) {
  RequireLibreOffice();
  std::u16string FileName = U16(Fixture("note-damaged.xlsx"));
  const std::u16string Before = FileName;
  std::u16string Result = DM.PrepareXLSFile(FileName);
  ASSERT_NE(U8(Result), "");
  EXPECT_EQ(U8(FileName), U8(Before));
  auto Lines = LogLines();
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(U8(Lines[0]), U8(kOpenFailed + Result));
  EXPECT_FALSE(fs::exists(UserFolder() / "note-damaged.xls"));
}

TEST_F(Preparation, ACopyThatCannotBeWrittenIsTheSaveFailureNamingTheCopy) {
  RequireLibreOffice();
  fs::create_directories(UserFolder() / "blocked.xls");  // a folder stands where the copy should go
  chmod(UserFolder().c_str(), 0700);
  std::u16string FileName = U16(Csv("blocked.csv", "a,b\n1,2\n"));
  std::u16string Result = DM.PrepareXLSFile(FileName);
  ASSERT_NE(U8(Result), "");
  EXPECT_EQ(U8(FileName), (UserFolder() / "blocked.xls").string());
  auto Lines = LogLines();
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(U8(Lines[0]), U8(kSaveFailed + Result));
}

TEST_F(Preparation, WithoutTheUsersFolderTheCopyGoesBesideTheProgram) {
  RequireLibreOffice();
  FTmpDir.Set(Unmakeable("tmp").string());
  std::u16string FileName = U16(Csv("fallback.csv", "a,b\n1,2\n"));
  EXPECT_EQ(U8(DM.PrepareXLSFile(FileName)), "");
  fs::path Copy = FRoot / "program" / "Temp" / "fallback.xls";
  EXPECT_EQ(U8(FileName), Copy.string());
  EXPECT_TRUE(IsCompoundFile(Copy));
  auto Lines = LogLines();
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(U8(Lines[0]), U8(kTempFolderFailed));
}

// A folder of the user's name that is not the user's own is never written into; with no folder
// beside the program either, the save fails and names the copy that was to be written.
TEST_F(Preparation, AForeignOrMissingFolderIsNotUsed) {
  RequireLibreOffice();
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
  } Cases[] = {
      {"temporary folder cannot be made", [&] { FTmpDir.Set(Unmakeable("tmp").string()); }},
      {"a symbolic link in the user's folder's place",
       [&] {
         fs::create_directory(FRoot / "elsewhere");
         fs::create_directory_symlink(FRoot / "elsewhere", UserFolder());
       }},
      {"the folder belongs to another user",
       [&] {
         fs::create_directory(UserFolder());
         ASSERT_EQ(chown(UserFolder().c_str(), geteuid() + 1000, static_cast<gid_t>(-1)), 0);
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    if (geteuid() != 0 && std::string(C.Name).find("another user") != std::string::npos) continue;  // needs root
    C.Arrange();
    SetProgramFolderForTesting(U16(Unmakeable("program")));
    fs::path Log = FRoot / "state" / "upd-converter" / "Log" / "2020-01-21.log";  // the program's folder is gone
    std::u16string FileName = U16(Csv("nowhere.csv", "a,b\n1,2\n"));
    std::u16string Result = DM.PrepareXLSFile(FileName);
    ASSERT_NE(U8(Result), "");
    EXPECT_EQ(U8(FileName), (Unmakeable("program") / "Temp" / "nowhere.xls").string());
    EXPECT_EQ(U8(AnsiToUnicode(ReadBytes(Log))),
              U8(kTempFolderFailed + u"\r\n" + kFallbackFolderFailed + u"\r\n" + kSaveFailed + Result + u"\r\n"));
    if (fs::exists(FRoot / "elsewhere")) {
      EXPECT_TRUE(fs::is_empty(FRoot / "elsewhere"));
    }
  }
}

TEST_F(Preparation, AHungConversionIsStoppedWithEverythingItStarted) {
  // Stands in for a LibreOffice that never finishes: it starts a child of its own and waits.
  fs::path Bin = FRoot / "hung-bin";
  fs::create_directory(Bin);
  WriteBytes(Bin / "soffice", "#!/bin/sh\nsleep 600 &\necho $! > \"$UPD_TEST_PIDFILE\"\nwait\n");
  fs::permissions(Bin / "soffice", fs::perms::owner_all);
  FPath.Set(Bin.string() + ":/usr/bin:/bin");
  FPidFile.Set((FRoot / "child.pid").string());
  // Long enough for the stand-in to start its child even on a loaded machine.
  DM.SetConversionTimeLimit(std::chrono::seconds(3));

  std::u16string FileName = U16(Csv("hung.csv", "a,b\n1,2\n"));
  std::u16string Result = DM.PrepareXLSFile(FileName);
  EXPECT_NE(U8(Result).find("остановлен"), std::string::npos) << U8(Result);
  auto Lines = LogLines();
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(U8(Lines[0]), U8(kSaveFailed + Result));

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

}  // namespace
