// "Печатная форма" in the window: after a run that wrote a document, the print preview of that
// document; nothing to preview before a run or after one that wrote nothing.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "TestWindow.h"
#include "app/uMain.h"
#include "platform/CodePage.h"
#include "prepare/ProgramFolder.h"
#include "prepare/uDM.h"
#include "app/uLog.h"

namespace upd {
namespace {

class PrintPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Program.isValid() && Out.isValid());
    SetProgramFolderForTesting(Program.path().toStdU16String());
  }
  void TearDown() override { SetProgramFolderForTesting(u""); }

  // A copy of a test file in the test's own folder, converted in the window.
  void Convert(TTestWindow& AWindow, const QString& ASource) {
    const QString Copy = Program.filePath(QFileInfo(ASource).fileName());
    ASSERT_TRUE(QFile::copy(ASource, Copy));
    AWindow.FileAnswer = Copy;
    AWindow.bOpenXLSFile->click();
    AWindow.FolderAnswer = Out.path();
    AWindow.bConvert->click();
  }

  QTemporaryDir Program, Out;
  TDM DM{[](const std::u16string& AText) { WriteLog(AText); }};
  TRunFunction Run = [this](const std::u16string& AName, TDocumentFormat AFormat, IRunUI& AUI) {
    TRunOptions Options;
    Options.Format = AFormat;
    Options.SchemaPath = std::string(UPD_SOURCE_DIR) + "/schema/" + SchemaFileName(AFormat);
    return RunConversion(AName, AUI, DM, Options);
  };
};

TEST_F(PrintPreview, OpensForTheWrittenDocumentAcceptedOrRejected) {
  const struct {
    const char* Source;
    const char* Format;
    const char* Outcome;
  } Cases[] = {
      {UPD_SOURCE_DIR "/samples/delivery-note.xls", "5.03", "accepted"},
      {UPD_SOURCE_DIR "/samples/delivery-note.xls", "5.01", "accepted"},
      // 5.03 writes no document of it: its builder refuses the number before the file is written.
      {UPD_SOURCE_DIR "/tests/app/fixtures/bad-itn.xls", "5.01", "rejected by the schema check"},
  };
  for (const auto& C : Cases) {
    TTestWindow W(Run);
    W.show();
    W.cbFormat->setCurrentIndex(W.cbFormat->findText(QString::fromLatin1(C.Format)));
    EXPECT_FALSE(W.bPrintForm->isEnabled()) << "nothing to print before a run";
    Convert(W, QString::fromUtf8(C.Source));
    ASSERT_TRUE(W.bPrintForm->isEnabled()) << C.Outcome << ": " << W.mLog->toPlainText().toStdString();
    W.bPrintForm->click();
    ASSERT_EQ(W.Count(TShownDialog::PrintPreview), 1u) << C.Outcome;
    const TShownDialog& D = W.Shown.back();
    EXPECT_TRUE(D.Title.startsWith(QStringLiteral("Печатная форма: УПД № 125 от "))) << D.Title.toStdString();
    EXPECT_EQ(D.Pages, 1) << C.Outcome;
    QFile::remove(Program.filePath(QFileInfo(QString::fromUtf8(C.Source)).fileName()));
  }
}

TEST_F(PrintPreview, NothingToPreviewAfterARunThatWroteNothing) {
  TTestWindow W(Run);
  W.show();
  Convert(W, QStringLiteral(UPD_SOURCE_DIR "/samples/delivery-note.xls"));
  ASSERT_TRUE(W.bPrintForm->isEnabled());
  // The next file is no delivery note: the last run's document is no longer the one shown.
  QFile Bad(Program.filePath(QStringLiteral("not-a-form.xls")));
  ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
  Bad.write("not a workbook");
  Bad.close();
  W.FileAnswer = Bad.fileName();
  W.bOpenXLSFile->click();
  W.bConvert->click();
  EXPECT_FALSE(W.bPrintForm->isEnabled());
  EXPECT_EQ(W.Count(TShownDialog::PrintPreview), 0u);
}


// An exchange file chosen in the window is checked, not converted: no folder is asked, nothing is
// written, the run log ends with the check's outcome, the status bar says it, and "Печатная
// форма" previews that very file, accepted or rejected (its name not its ИдФайл).
TEST_F(PrintPreview, AnExchangeFileIsCheckedWithoutAFolderAndPreviewed) {
  const QString Expected = QStringLiteral(UPD_SOURCE_DIR "/tests/document/fixtures/expected-note-503.xml");
  QFile Source(Expected);
  ASSERT_TRUE(Source.open(QIODevice::ReadOnly));
  const QByteArray Bytes = Source.readAll();
  const QString Text = QString::fromStdU16String(AnsiToUnicode(std::string_view(Bytes.constData(), Bytes.size())));
  const qsizetype IdAt = Text.indexOf(QStringLiteral("ИдФайл=\"")) + 8;
  const QString OwnName = Text.mid(IdAt, Text.indexOf(QLatin1Char('"'), IdAt) - IdAt) + QStringLiteral(".xml");
  const struct {
    QString Name;
    QString LastLine;
    QString Status;
  } Cases[] = {
      {OwnName, QStringLiteral("Файл соответствует формату 5.03."),
       QStringLiteral("Готово: XML-файл соответствует формату; «Печатная форма» покажет его")},
      {QStringLiteral("from-supplier.xml"), QStringLiteral("не соответствует формату 5.03: оператор ЭДО его отклонит (ошибок: 1)."),
       QStringLiteral("XML-файл не соответствует формату: оператор ЭДО его отклонит (ошибок: 1)")},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name.toStdString());
    const QString Copy = Program.filePath(C.Name);
    ASSERT_TRUE(QFile::copy(Expected, Copy));
    TTestWindow W(Run);
    W.show();
    W.FileAnswer = Copy;
    W.bOpenXLSFile->click();
    W.bConvert->click();
    EXPECT_EQ(W.Count(TShownDialog::FolderDialog), 0u);
    EXPECT_TRUE(W.mLog->toPlainText().trimmed().endsWith(C.LastLine)) << W.mLog->toPlainText().toStdString();
    EXPECT_EQ(W.StatusPanel->text(), C.Status);
    EXPECT_TRUE(QDir(Out.path()).isEmpty());
    ASSERT_TRUE(W.bPrintForm->isEnabled());
    W.bPrintForm->click();
    ASSERT_EQ(W.Count(TShownDialog::PrintPreview), 1u);
    EXPECT_TRUE(W.Shown.back().Title.startsWith(QStringLiteral("Печатная форма: УПД № 125 от 21.01.2020")))
        << W.Shown.back().Title.toStdString();
    EXPECT_EQ(W.Shown.back().Pages, 1);
  }
}


// Workbooks and exchange files chosen together: each workbook converted into the folder, each
// exchange file checked where it lies; the list says which is which, the status bar counts them
// apart.
TEST_F(PrintPreview, AMixedBatchConvertsWorkbooksAndChecksExchangeFiles) {
  const QString Workbook = Program.filePath(QStringLiteral("delivery-note.xls"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(UPD_SOURCE_DIR "/samples/delivery-note.xls"), Workbook));
  const QString Exchange = Program.filePath(QStringLiteral("from-supplier.xml"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(UPD_SOURCE_DIR "/tests/document/fixtures/expected-note-503.xml"), Exchange));
  TTestWindow W(Run);
  W.show();
  W.ChooseFiles({Workbook, Exchange});
  W.FolderAnswer = Out.path();
  W.bConvert->click();
  ASSERT_EQ(W.lbFiles->count(), 2);
  EXPECT_EQ(W.lbFiles->item(0)->text(), QStringLiteral("delivery-note.xls — записан"));
  EXPECT_EQ(W.lbFiles->item(1)->text(),
            QStringLiteral("from-supplier.xml — не соответствует формату: оператор ЭДО его отклонит (ошибок: 1)"));
  EXPECT_EQ(W.StatusPanel->text(),
            QStringLiteral("Преобразовано файлов: 1 из 1; проверено XML-файлов: 1, соответствуют формату: 0"));
  EXPECT_EQ(QDir(Out.path()).entryList({QStringLiteral("*.xml")}, QDir::Files).size(), 1);
}

}  // namespace
}  // namespace upd
