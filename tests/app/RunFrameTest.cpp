// The run frame over real files: the input checks, reading progress, and the event log entry the
// clean-up writes whatever happened.

#include <gtest/gtest.h>

#include <fstream>

#include "AppTestSupport.h"
#include "CFileTestKit.h"
#include "app/uLog.h"
#include "app/uMain.h"
#include "prepare/ProgramFolder.h"
#include "prepare/uDM.h"
#include "reader/XLSDiagnostics.h"

using namespace upd;
using namespace upd::test;

namespace {

namespace fs = std::filesystem;
const fs::path kSample = fs::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xls";

class RunFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolderForTesting(Program.U16());
    UI.Folder = Out.U16();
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
  TRunResult R = RunConversion(u"  " + Utf8ToUtf16(kSample.string()) + u" ", UI, DM);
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

// The sample's workbook with its stream cut inside the goods sheet: the read error names the
// sheet in the run log and in the failure the top level shows, and no document is written.
TEST_F(RunFrame, AWorkbookCutInsideTheGoodsSheetWritesNoDocument) {
  const std::string Sample = ReadFile(kSample);
  const std::vector<TReadRecord> Records = ReadAllRecords(Sample);
  // Inside the second-to-last record of the stream: the goods sheet's last records.
  const fs::path Cut = Out.Path() / "note.xls";
  std::ofstream(Cut, std::ios::binary) << CutWorkbookStream(Sample, Records[Records.size() - 2].Offset + 6);
  try {
    RunConversion(Utf8ToUtf16(Cut.string()), UI, DM);
    FAIL() << "the run went through";
  } catch (const EXLSReadError& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Лист 2: файл повреждён", 0), 0u) << E.what();
  }
  ASSERT_EQ(UI.Messages_().size(), 1u);
  EXPECT_EQ(UI.Messages_()[0].rfind(u"Лист 2: файл повреждён", 0), 0u) << Utf16ToUtf8(UI.Messages_()[0]);
  EXPECT_EQ(Out.Files(), std::vector<fs::path>{Cut});
  EXPECT_NE(EventLog().find(u"Лист 2: файл повреждён"), std::u16string::npos);
}

// A picture the reader cannot decode on the header sheet: the run goes on, and its run log names
// what was passed over.
TEST_F(RunFrame, APictureThatCannotBeReadIsPassedOverWithALogLine) {
  std::vector<TRecordSpec> Records;
  int Bofs = 0;
  for (const TReadRecord& R : ReadAllRecords(ReadFile(kSample))) {
    Records.push_back({static_cast<uint16_t>(R.RecNum), R.Data});
    // An anchor record shorter than an anchor, right after the header sheet's BOF.
    if (R.RecNum == 0x0809 && ++Bofs == 2) Records.push_back({0x00EC, Word(0x0000) + Word(0xF010) + DWord(2) + "\0\0"});
  }
  const fs::path Damaged = Out.Path() / "note.xls";
  std::ofstream(Damaged, std::ios::binary) << MakeBIFFWorkbookFile(Records);
  TRunResult R = RunConversion(Utf8ToUtf16(Damaged.string()), UI, DM);
  EXPECT_FALSE(R.OutputFile.empty());
  const std::vector<std::u16string> Lines = UI.Messages_();
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines[0].rfind(u"Лист 1, запись 0x00EC по смещению ", 0), 0u) << Utf16ToUtf8(Lines[0]);
  EXPECT_NE(Lines[0].find(u"пропущено"), std::u16string::npos);
}

}  // namespace
