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

}  // namespace
