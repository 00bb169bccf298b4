// The window with the real conversion: real .xls files read by our reader, real XML files
// written, the real event log, every dialog answered by the test.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "TestWindow.h"
#include "app/uLog.h"
#include "app/uMain.h"
#include "platform/CodePage.h"
#include "prepare/ProgramFolder.h"
#include "prepare/uDM.h"

namespace upd {
namespace {

namespace fs = std::filesystem;

const QString kSampleSource = QStringLiteral(UPD_SOURCE_DIR "/samples/delivery-note.xls");

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Program.isValid() && Out.isValid());
    SetProgramFolderForTesting(Program.path().toStdU16String());
    // A copy of the test's own: the reader holds the file it reads exclusively, and other tests
    // read the same sample at the same time.
    Sample = Program.filePath(QStringLiteral("delivery-note.xls"));
    ASSERT_TRUE(QFile::copy(kSampleSource, Sample));
  }
  void TearDown() override { SetProgramFolderForTesting(u""); }

  // The single event log file of today, as windows-1251 bytes decoded.
  std::u16string EventLog() const {
    QDir Log(Program.filePath(QStringLiteral("Log")));
    const QStringList Files = Log.entryList({QStringLiteral("*.log")}, QDir::Files);
    if (Files.size() != 1) return {};
    std::ifstream In(Log.filePath(Files[0]).toStdString(), std::ios::binary);
    std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    return AnsiToUnicode(Bytes, 1251);
  }
  static size_t Occurrences(const std::u16string& AText, const std::u16string& AWhat) {
    size_t N = 0;
    for (size_t P = AText.find(AWhat); P != std::u16string::npos; P = AText.find(AWhat, P + 1)) ++N;
    return N;
  }
  QStringList Written() const { return QDir(Out.path()).entryList({QStringLiteral("*.xml")}, QDir::Files); }

  QTemporaryDir Program, Out;
  QString Sample;
  TDM DM{[](const std::u16string& AText) { WriteLog(AText); }};
  TRunFunction Run = [this](const std::u16string& AName, IRunUI& AUI) { return RunConversion(AName, AUI, DM); };
};

TEST_F(WindowRun, ChosenFileConvertsAndTheMemoHoldsTheRunLog) {
  TTestWindow W(Run);
  W.show();
  W.FileAnswer = Sample;
  W.bOpenXLSFile->click();
  EXPECT_EQ(W.eXLSFile->text(), Sample);

  W.FolderAnswer = Out.path();
  W.bConvert->click();

  EXPECT_TRUE(W.isVisible());
  EXPECT_FALSE(W.DoConvert());
  ASSERT_EQ(Written().size(), 1) << W.mLog->toPlainText().toStdString();
  EXPECT_TRUE(Written()[0].startsWith(QStringLiteral("ON_NSCHFDOPPR_2BE-")));
  const QString Memo = W.mLog->toPlainText();
  EXPECT_TRUE(Memo.contains(QStringLiteral("]: XML-выгрузка товарной накладной №125")));
  EXPECT_TRUE(Memo.contains(QStringLiteral("]: Выгрузка завершена!")));
  EXPECT_EQ(W.Count(TShownDialog::MessageBox), 0u);
  EXPECT_EQ(Occurrences(EventLog(), u"Выгрузка завершена!"), 1u);
}

TEST_F(WindowRun, ASecondConversionLogsBothRunsLines) {
  TTestWindow W(Run);
  W.show();
  W.FileAnswer = Sample;
  W.bOpenXLSFile->click();
  W.FolderAnswer = Out.path();
  W.bConvert->click();
  W.bConvert->click();

  EXPECT_EQ(Written().size(), 2) << "each run names its file with a new GUID";
  // The memo keeps the first run's lines, so the second entry repeats them: 1 + 2 in all.
  EXPECT_EQ(Occurrences(EventLog(), u"Выгрузка завершена!"), 3u);
}

TEST_F(WindowRun, CancelledFolderChoiceWritesNothingButTheEventLogEntry) {
  TTestWindow W(Run);
  W.show();
  W.FileAnswer = Sample;
  W.bOpenXLSFile->click();
  W.FolderAnswer.clear();
  W.bConvert->click();

  EXPECT_EQ(W.Count(TShownDialog::FolderDialog), 1u);
  EXPECT_TRUE(Written().isEmpty());
  EXPECT_TRUE(W.mLog->toPlainText().isEmpty());
  EXPECT_FALSE(EventLog().empty()) << "the run still leaves its (empty) entry";
  EXPECT_FALSE(W.DoConvert());
}

TEST_F(WindowRun, AReadingFailureShowsAnErrorAndKeepsTheWindowOpen) {
  const QString Damaged = Out.filePath(QStringLiteral("damaged.xls"));
  QFile F(Damaged);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write("this is not a compound file");
  F.close();

  TTestWindow W(Run);
  W.show();
  W.FileAnswer = Damaged;
  W.bOpenXLSFile->click();
  W.bConvert->click();

  ASSERT_EQ(W.Count(TShownDialog::MessageBox), 1u);
  EXPECT_EQ(W.Shown.back().Icon, QMessageBox::Critical);
  EXPECT_EQ(W.Shown.back().Text, QStringLiteral("Can not open a file (probably it is already opened or does not exist)"));
  EXPECT_TRUE(W.isVisible());
  EXPECT_FALSE(W.DoConvert());
  EXPECT_TRUE(Written().isEmpty());
  // With no run in progress the window's own close button closes it.
  EXPECT_TRUE(W.close());
}

TEST_F(WindowRun, AMissingFileIsReportedBeforeAnythingRuns) {
  TTestWindow W(Run);
  W.show();
  W.FileAnswer = Out.filePath(QStringLiteral("note"));  // typed without extension, never created
  W.bOpenXLSFile->click();
  EXPECT_EQ(W.eXLSFile->text(), Out.filePath(QStringLiteral("note.xls")));
  W.bConvert->click();
  ASSERT_EQ(W.Count(TShownDialog::MessageBox), 1u);
  EXPECT_EQ(W.Shown.back().Text, QStringLiteral("Указанный файл не существует!"));
  EXPECT_TRUE(EventLog().empty());
}

}  // namespace
}  // namespace upd
