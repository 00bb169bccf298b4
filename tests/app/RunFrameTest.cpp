// The run frame over real files: the input checks, reading progress, and the event log entry the
// clean-up writes whatever happened.

#include <gtest/gtest.h>

#include <fstream>

#include "AppTestSupport.h"
#include "app/uLog.h"
#include "app/uMain.h"
#include "prepare/ProgramFolder.h"
#include "prepare/uDM.h"

using namespace upd;
using namespace upd::test;

namespace {

namespace fs = std::filesystem;
const fs::path kSampleSource = fs::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xls";

class RunFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolderForTesting(Program.U16());
    UI.Folder = Out.U16();
    // A copy of the test's own: the reader holds the file it reads exclusively, and other tests
    // read the same sample at the same time.
    Sample = Program.Path() / "delivery-note.xls";
    fs::copy_file(kSampleSource, Sample);
  }
  void TearDown() override { SetProgramFolderForTesting(u""); }
  std::u16string EventLog() const {
    fs::path Dir = Program.Path() / "Log";
    if (!fs::exists(Dir)) return {};
    std::string Bytes;
    for (const auto& E : fs::directory_iterator(Dir)) {
      std::ifstream In(E.path(), std::ios::binary);
      Bytes += std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    }
    return AnsiToUnicode(Bytes, 1251);
  }
  TTempFolder Program, Out;
  fs::path Sample;
  TRecordingUI UI;
  TDM DM{[](const std::u16string& AText) { WriteLog(AText); }};
};

TEST_F(RunFrame, EmptyOrMissingNamesGiveOneMessageAndNoEntry) {
  struct Case { std::u16string Field; const char16_t* Message; } Cases[] = {
      {u"", u"Не выбран файл для конвертации!"},
      {u"  \t ", u"Не выбран файл для конвертации!"},
      {Out.U16() + u"/absent.xls", u"Указанный файл не существует!"},
      {Out.U16(), u"Указанный файл не существует!"},  // a folder is no file
  };
  for (const auto& C : Cases) {
    UI.Messages.clear();
    TRunResult R = RunConversion(C.Field, UI, DM);
    EXPECT_FALSE(R.Started);
    EXPECT_EQ(UI.Messages, std::vector<std::u16string>{C.Message});
  }
  EXPECT_TRUE(UI.Lines.empty());
  EXPECT_TRUE(EventLog().empty());
}

TEST_F(RunFrame, ReadingReportsProgressUpToTheEnd) {
  TRunResult R = RunConversion(u"  " + Utf8ToUtf16(Sample.string()) + u" ", UI, DM);
  ASSERT_FALSE(R.OutputFile.empty());
  ASSERT_FALSE(UI.Progress.empty());
  for (size_t I = 1; I < UI.Progress.size(); ++I) EXPECT_GE(UI.Progress[I], UI.Progress[I - 1]);
  EXPECT_DOUBLE_EQ(UI.Progress.back(), 1.0);
  // One timed entry holding the run log, its lines after the first without a time stamp.
  const std::u16string Log = EventLog();
  EXPECT_NE(Log.find(u": [" ), std::u16string::npos) << Utf16ToUtf8(Log);
  EXPECT_NE(Log.find(u"]: Выгрузка завершена!\r\n\r\n"), std::u16string::npos) << Utf16ToUtf8(Log);
}

TEST_F(RunFrame, AFileThatIsNoWorkbookFailsAfterTheCleanUp) {
  const fs::path Bad = Out.Path() / "note.xls";
  std::ofstream(Bad) << "id;name\n1;x\n";
  UI.AppendLogLine(u"[earlier]: line of an earlier run");
  EXPECT_THROW(RunConversion(Utf8ToUtf16(Bad.string()), UI, DM), ECFileError);
  // The clean-up ran on the way out: the run log reached the event log.
  EXPECT_NE(EventLog().find(u"line of an earlier run"), std::u16string::npos);
}

// A user who answers the password questions from a list, in turn; none left means Cancel.
class TPasswordUI : public TRecordingUI {
 public:
  std::vector<std::u16string> Answers;
  std::vector<bool> Retries;  // ARetry of each question
  std::u16string AskedFor;

  bool AskPassword(const std::u16string& AFileName, bool ARetry, std::u16string& APassword) override {
    AskedFor = AFileName;
    Retries.push_back(ARetry);
    if (Retries.size() > Answers.size()) return false;
    APassword = Answers[Retries.size() - 1];
    return true;
  }
};

TEST_F(RunFrame, AnEncryptedWorkbookIsOpenedWithThePasswordTheUserGives) {
  const fs::path Encrypted = fs::path(UPD_SHARED_DIR) / "corpus" / "xls" / "poi-password.xls";
  if (!fs::exists(Encrypted)) GTEST_SKIP() << "corpus absent: " << Encrypted;
  const fs::path Input = Out.Path() / "protected.xls";
  fs::copy_file(Encrypted, Input);
  const std::u16string Name = Utf8ToUtf16(Input.string());
  const std::u16string Wrong = u"Неверный пароль к файлу " + Name + u". Файл не прочитан.";
  const std::u16string NotGiven = u"Файл защищён паролем, а пароль не введён: " + Name + u". Файл не прочитан.";
  struct {
    std::vector<std::u16string> Answers;
    std::vector<bool> Retries;
    std::u16string Outcome;  // the run log line that ends the run; empty: the workbook was read
  } const Cases[] = {
      {{u"password"}, {false}, {}},
      {{u"неверный", u"password"}, {false, true}, {}},
      {{u"0123456789abcdefg", u"password"}, {false, true}, {}},  // longer than a workbook password can be
      {{u"неверный", u"тоже неверный"}, {false, true}, Wrong},
      {{u"неверный"}, {false, true}, Wrong},
      {{}, {false}, NotGiven},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Answers.empty() ? std::string("cancelled") : Utf16ToUtf8(C.Answers.back()));
    TPasswordUI PasswordUI;
    PasswordUI.Folder = Out.U16();
    PasswordUI.Answers = C.Answers;
    TRunResult R = RunConversion(Name, PasswordUI, DM);
    EXPECT_TRUE(R.Started);
    EXPECT_EQ(PasswordUI.Retries, C.Retries);
    EXPECT_EQ(PasswordUI.AskedFor, Name);
    const std::vector<std::u16string> Said = PasswordUI.Messages_();
    if (C.Outcome.empty()) {
      EXPECT_FALSE(Said.empty());
      for (const auto& Line : Said) EXPECT_EQ(Line.find(u"Файл не прочитан"), std::u16string::npos) << Utf16ToUtf8(Line);
    } else {
      EXPECT_EQ(Said, std::vector<std::u16string>{C.Outcome});
      EXPECT_EQ(PasswordUI.FolderRequests, 0);
    }
  }
  const std::u16string Log = EventLog();
  for (const auto& Typed : {u"password", u"неверный", u"тоже неверный", u"0123456789abcdefg"})
    EXPECT_EQ(Log.find(Typed), std::u16string::npos) << Utf16ToUtf8(Typed);
}

}  // namespace
