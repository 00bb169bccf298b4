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

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>

#include "TestWindow.h"
#include "print/PrintedForm.h"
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

// A batch of exchange files alone writes nothing, so it asks for no folder; each file is checked
// where it lies and the list says how it went.
TEST_F(PrintPreview, ABatchOfExchangeFilesAsksForNoFolder) {
  const QString Expected = QStringLiteral(UPD_SOURCE_DIR "/tests/document/fixtures/expected-note-503.xml");
  QStringList Files;
  for (const char* Name : {"first.xml", "second.xml"}) {
    Files += Program.filePath(QString::fromLatin1(Name));
    ASSERT_TRUE(QFile::copy(Expected, Files.back()));
  }
  TTestWindow W(Run);
  W.show();
  W.ChooseFiles(Files);
  W.bConvert->click();
  EXPECT_EQ(W.Count(TShownDialog::FolderDialog), 0u);
  ASSERT_EQ(W.lbFiles->count(), 2);
  // Named apart from their ИдФайл: both fail that one rule and nothing else.
  for (int Row = 0; Row < 2; ++Row)
    EXPECT_TRUE(W.lbFiles->item(Row)->text().endsWith(
        QStringLiteral("не соответствует формату: оператор ЭДО его отклонит (ошибок: 1)")))
        << W.lbFiles->item(Row)->text().toStdString();
  EXPECT_TRUE(QDir(Out.path()).isEmpty());
}

// Two files converted in turn: the button shows the document of the file now chosen, never the
// one before it; choosing the first file again (not converted since) leaves nothing to print.
TEST_F(PrintPreview, EachFileConvertedInTurnShowsItsOwnDocument) {
  const QString Fixtures = QStringLiteral(UPD_SOURCE_DIR "/tests/app/fixtures/");
  const QString First = Program.filePath(QStringLiteral("note-201.xlsx"));
  const QString Second = Program.filePath(QStringLiteral("note-202.xlsx"));
  ASSERT_TRUE(QFile::copy(Fixtures + QStringLiteral("note-201.xlsx"), First));
  ASSERT_TRUE(QFile::copy(Fixtures + QStringLiteral("note-202.xlsx"), Second));
  TTestWindow W(Run);
  W.show();
  W.FolderAnswer = Out.path();
  const struct {
    const QString& File;
    const char* Number;
  } Turns[] = {{First, "201"}, {Second, "202"}};
  for (const auto& T : Turns) {
    W.ChooseFile(T.File);
    EXPECT_FALSE(W.bPrintForm->isEnabled()) << "nothing written from " << T.File.toStdString() << " yet";
    W.bConvert->click();
    ASSERT_TRUE(W.bPrintForm->isEnabled()) << W.mLog->toPlainText().toStdString();
    W.bPrintForm->click();
    ASSERT_EQ(W.Shown.back().Kind, TShownDialog::PrintPreview);
    EXPECT_TRUE(W.Shown.back().Title.startsWith(QStringLiteral("Печатная форма: УПД № %1 от ").arg(T.Number)))
        << W.Shown.back().Title.toStdString();
  }
  // The first file chosen again: its document is not the last run's, so none is offered.
  W.ChooseFile(First);
  EXPECT_FALSE(W.bPrintForm->isEnabled());
  W.bPrintForm->click();
  EXPECT_EQ(W.Count(TShownDialog::PrintPreview), 2u);
  // Back to the file the last run converted: its document again.
  W.ChooseFile(Second);
  EXPECT_TRUE(W.bPrintForm->isEnabled());
}

// After a batch the list's chosen row decides: a written file's own document, nothing for a file
// that was not written.
TEST_F(PrintPreview, AfterABatchTheChosenRowsDocument) {
  const QString Fixtures = QStringLiteral(UPD_SOURCE_DIR "/tests/app/fixtures/");
  QStringList Files;
  for (const char* Name : {"note-201.xlsx", "not-a-form.xls", "note-203.xlsx"}) {
    const QString Copy = Program.filePath(QString::fromLatin1(Name));
    if (QString::fromLatin1(Name) == QStringLiteral("not-a-form.xls")) {
      QFile Bad(Copy);
      ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
      Bad.write("not a workbook");
    } else {
      ASSERT_TRUE(QFile::copy(Fixtures + QString::fromLatin1(Name), Copy));
    }
    Files += Copy;
  }
  TTestWindow W(Run);
  W.show();
  W.FolderAnswer = Out.path();
  W.ChooseFiles(Files);
  EXPECT_FALSE(W.bPrintForm->isEnabled());
  W.bConvert->click();
  ASSERT_EQ(W.lbFiles->count(), 3);
  const struct {
    int Row;
    const char* Number;  // nullptr: nothing written
  } Rows[] = {{2, "203"}, {1, nullptr}, {0, "201"}, {2, "203"}};
  for (const auto& R : Rows) {
    W.lbFiles->setCurrentRow(R.Row);
    ASSERT_EQ(W.bPrintForm->isEnabled(), R.Number != nullptr) << "row " << R.Row;
    if (!R.Number) continue;
    W.bPrintForm->click();
    ASSERT_EQ(W.Shown.back().Kind, TShownDialog::PrintPreview);
    EXPECT_TRUE(W.Shown.back().Title.startsWith(QStringLiteral("Печатная форма: УПД № %1 от ").arg(R.Number)))
        << "row " << R.Row << ": " << W.Shown.back().Title.toStdString();
  }
  EXPECT_EQ(W.Count(TShownDialog::PrintPreview), 3u);
}

// A note of many pages: the preview lays out all of them but holds the pictures of the pages in
// view and a few beside them, however far the user scrolls.
TEST(PrintPreviewPages, HoldsThePagesInViewNotAll) {
  TPrintedForm Form = ReadPrintedForm(UPD_SOURCE_DIR "/tests/print/fixtures/status1-501.xml");
  const TPrintedGoodsLine Model = Form.Lines.front();
  Form.Lines.clear();
  for (int I = 1; I <= 900; ++I) {
    TPrintedGoodsLine L = Model;
    L.Number = std::to_string(I);
    Form.Lines.push_back(L);
  }
  TfPrintPreview Preview(std::move(Form));
  const int Pages = Preview.PageCount();
  ASSERT_GT(Pages, 30);
  Preview.grab();
  EXPECT_GE(Preview.HeldPages(), 1);
  EXPECT_LE(Preview.HeldPages(), 2) << "only the pages in view are drawn";
  EXPECT_EQ(Preview.lPage->text(), QStringLiteral("Лист 1 из %1").arg(Pages)) << Preview.lPage->text().toStdString();
  QScrollBar* Bar = Preview.vPages->verticalScrollBar();
  int MostHeld = 0;
  for (int Value = 0; Value <= Bar->maximum(); Value += Bar->pageStep()) {
    Bar->setValue(Value);
    Preview.grab();
    MostHeld = std::max(MostHeld, Preview.HeldPages());
  }
  Bar->setValue(Bar->maximum());
  Preview.grab();
  EXPECT_LE(MostHeld, 6) << "pictures of pages long out of view are let go";
  EXPECT_EQ(Preview.lPage->text(), QStringLiteral("Лист %1 из %1").arg(Pages)) << Preview.lPage->text().toStdString();
}

}  // namespace
}  // namespace upd
