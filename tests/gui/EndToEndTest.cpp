// The window with the real conversion: real .xls files read by our reader, real XML files
// written, the real event log, every dialog answered by the test.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "TestWindow.h"
#include "../app/AppTestSupport.h"
#include "../app/OutcomeCases.h"
#include "app/uFormLayout.h"
#include "app/uLog.h"
#include "app/uMain.h"
#include "document/uSchematron.h"
#include "document/uSchemaCheck.h"
#include "platform/CodePage.h"
#include "prepare/ProgramFolder.h"
#include "prepare/uDM.h"

namespace upd {
namespace {

namespace fs = std::filesystem;

const QString kSampleSource = QStringLiteral(UPD_SOURCE_DIR "/samples/delivery-note.xls");
const QString kSampleXlsx = QStringLiteral(UPD_SOURCE_DIR "/samples/delivery-note.xlsx");
// The sample as an OpenDocument file: a zip package our reader refuses and LibreOffice reads.
const QString kSampleOds = QStringLiteral(UPD_SOURCE_DIR "/tests/app/fixtures/delivery-note.ods");
// An RC4-encrypted workbook whose password is "password" (not a delivery note).
const QString kEncrypted = QStringLiteral(UPD_SHARED_DIR "/corpus/xls/poi-password.xls");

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
  TRunFunction Run = [this](const std::u16string& AName, TDocumentFormat AFormat, IRunUI& AUI) {
    TRunOptions Options;
    Options.Format = AFormat;
    Options.SchemaOff = true;
    return RunConversion(AName, AUI, DM, Options);
  };
  // The same, checking each written file against the shipped schema of its format.
  TRunFunction RunWithSchema = [this](const std::u16string& AName, TDocumentFormat AFormat, IRunUI& AUI) {
    TRunOptions Options;
    Options.Format = AFormat;
    Options.SchemaPath = std::string(UPD_SOURCE_DIR) + "/schema/" + SchemaFileName(AFormat);
    return RunConversion(AName, AUI, DM, Options);
  };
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
  EXPECT_TRUE(Written()[0].startsWith(QStringLiteral("ON_NSCHFDOPPR_2ZZ-")));
  const QString Memo = W.mLog->toPlainText();
  EXPECT_TRUE(Memo.contains(QStringLiteral("]: XML-выгрузка товарной накладной №125")));
  EXPECT_TRUE(Memo.contains(QStringLiteral("]: Выгрузка завершена!")));
  EXPECT_EQ(W.Count(TShownDialog::MessageBox), 0u);
  EXPECT_EQ(Occurrences(EventLog(), u"Выгрузка завершена!"), 1u);
}

// Format 5.03 chosen in the window: the run writes it, checks it against the 5.03 schema and its
// rules, and the memo says which format it wrote.
TEST_F(WindowRun, TheFormatChosenInTheWindowIsWritten) {
  const std::string Schema503 = std::string(UPD_SOURCE_DIR) + "/schema/" + SchemaFileName(df503);
  TTestWindow W(RunWithSchema);
  W.show();
  W.FileAnswer = Sample;
  W.bOpenXLSFile->click();
  W.cbFormat->setCurrentIndex(W.cbFormat->findText(QStringLiteral("5.03")));
  W.FolderAnswer = Out.path();
  W.bConvert->click();

  ASSERT_EQ(Written().size(), 1) << W.mLog->toPlainText().toStdString();
  const QStringList Memo = W.mLog->toPlainText().split(QLatin1Char('\n'));
  ASSERT_GE(Memo.size(), 3);
  EXPECT_TRUE(Memo[0].endsWith(QStringLiteral("]: XML-выгрузка товарной накладной №125")));
  EXPECT_TRUE(Memo[1].endsWith(QStringLiteral("]: Формат документа: 5.03"))) << Memo[1].toStdString();
  EXPECT_TRUE(Memo.back().endsWith(QStringLiteral("]: Выгрузка завершена!")));
  EXPECT_FALSE(W.mLog->toPlainText().contains(QStringLiteral("Несоответствие"))) << W.mLog->toPlainText().toStdString();
  const std::string File = Out.filePath(Written()[0]).toStdString();
  test::TXmlFile X(File);
  EXPECT_EQ(X.Str("/Файл/@ВерсФорм"), "5.03");
  EXPECT_TRUE(TSchemaCheck(Schema503).Validate(File).empty());
  EXPECT_TRUE(SharedSchematron(Schema503)->Check(File).empty());
  EXPECT_EQ(W.Count(TShownDialog::MessageBox), 0u);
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

// A folder the XML file cannot go to is said before the file is read, as on the command line:
// nothing is read, nothing logged, and the next choice of a good folder converts.
TEST_F(WindowRun, AReadOnlyOutputFolderIsSaidBeforeReading) {
  QString Locked = Out.filePath(QStringLiteral("только-чтение"));
  ASSERT_TRUE(QDir().mkpath(Locked));
  ASSERT_TRUE(QFile::setPermissions(Locked, QFile::ReadOwner | QFile::ExeOwner));
  // The superuser writes anywhere the permissions say no; a process folder refuses it too.
  if (QFileInfo(Locked).isWritable()) Locked = QStringLiteral("/proc/1");
  if (QFileInfo(Locked).isWritable() || !QFileInfo(Locked).isDir()) GTEST_SKIP() << "no folder this user cannot write";
  TTestWindow W(Run);
  W.show();
  W.FileAnswer = Sample;
  W.bOpenXLSFile->click();
  W.FolderAnswer = Locked;
  W.bConvert->click();

  ASSERT_EQ(W.Count(TShownDialog::MessageBox), 1u);
  EXPECT_TRUE(W.Shown.back().Text.contains(QStringLiteral("«") + Locked + QStringLiteral("» нельзя записывать")))
      << W.Shown.back().Text.toStdString();
  EXPECT_TRUE(W.mLog->toPlainText().isEmpty()) << "nothing was read";
  EXPECT_TRUE(EventLog().empty());
  EXPECT_TRUE(W.StatusPanel->text().startsWith(QStringLiteral("XML-файл не записан"))) << W.StatusPanel->text().toStdString();
  EXPECT_FALSE(W.DoConvert());

  W.FolderAnswer = Out.path();
  W.bConvert->click();
  EXPECT_EQ(Written().size(), 1) << W.mLog->toPlainText().toStdString();
  QFile::setPermissions(Out.filePath(QStringLiteral("только-чтение")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Several files go into one folder chosen once, one after the other, with the bar over the files;
// at the end a list says how each ended, and choosing a file shows its own run log lines.
TEST_F(WindowRun, SeveralFilesConvertIntoOneFolderAndEachOutcomeIsListed) {
  const QString Bad = Program.filePath(QStringLiteral("bad-itn.xls"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(UPD_SOURCE_DIR "/tests/app/fixtures/bad-itn.xls"), Bad));
  const QString Csv = Program.filePath(QStringLiteral("note.csv"));
  {
    QFile F(Csv);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("a;b\n");
  }
  // With the shipped schema, which the form with the wrong taxpayer number breaks (in 5.01; 5.03
  // writes no document of it).
  TTestWindow W(RunWithSchema);
  W.show();
  W.cbFormat->setCurrentIndex(W.cbFormat->findText(QStringLiteral("5.01")));
  W.ChooseFiles({Sample, Bad, Csv});
  W.FolderAnswer = Out.path();
  W.bConvert->click();

  EXPECT_EQ(W.Count(TShownDialog::FolderDialog), 1u);
  EXPECT_EQ(W.Count(TShownDialog::MessageBox), 0u) << "no box per file";
  EXPECT_EQ(Written().size(), 2);
  ASSERT_FALSE(W.lbFiles->isHidden());
  ASSERT_EQ(W.lbFiles->count(), 3);
  EXPECT_EQ(W.lbFiles->item(0)->text(), QStringLiteral("delivery-note.xls — записан"));
  EXPECT_TRUE(W.lbFiles->item(1)->text().startsWith(
      QStringLiteral("bad-itn.xls — записан, но оператор ЭДО его отклонит (ошибок: ")))
      << W.lbFiles->item(1)->text().toStdString();
  EXPECT_TRUE(W.lbFiles->item(2)->text().startsWith(
      QStringLiteral("note.csv — не записан: Файл «") + Csv + QStringLiteral("» — это CSV")))
      << W.lbFiles->item(2)->text().toStdString();
  EXPECT_EQ(W.StatusPanel->text(),
            QStringLiteral("Преобразовано файлов: 1 из 3; записано, но не прошло проверку: 1"));
  // The statuses of the run named the file in turn (the CSV file is refused before reading).
  QStringList Prefixes;
  for (const TSeenStatus& S : W.Statuses) Prefixes += S.Text.section(QStringLiteral(": "), 0, 0);
  for (const char* Prefix : {"Файл 1 из 3", "Файл 2 из 3"})
    EXPECT_TRUE(Prefixes.contains(QString::fromUtf8(Prefix))) << Prefix;

  W.lbFiles->setCurrentRow(0);
  EXPECT_TRUE(W.mLog->toPlainText().endsWith(QStringLiteral("]: Выгрузка завершена!"))) << W.mLog->toPlainText().toStdString();
  W.lbFiles->setCurrentRow(2);
  EXPECT_TRUE(W.mLog->toPlainText().contains(QStringLiteral("— это CSV")));
  EXPECT_FALSE(W.mLog->toPlainText().contains(QStringLiteral("Выгрузка")));
  // One event log entry per file, each with its own lines only.
  EXPECT_EQ(Occurrences(EventLog(), u"XML-выгрузка товарной накладной"), 2u);
  EXPECT_EQ(Occurrences(EventLog(), u"— это CSV"), 1u);
}

// A file the run cannot read: the error box and the memo say so in Russian, naming the file.
TEST_F(WindowRun, AnUnreadableFileIsNamedInTheErrorBoxAndTheMemo) {
  struct Case { const char* Name; QByteArray Bytes; QString Says; } Cases[] = {
      {"damaged.xls", QByteArray("\x01\x02\x03 this is not a compound file"),
       QStringLiteral("» не открывается как книга Excel 97–2003 (.xls)")},
      {"page.xls", QByteArray("<html><body><table><tr><td>УПД</td></tr></table></body></html>"),
       QStringLiteral("» — это веб-страница (HTML), а не книга Excel. Откройте его в Excel")},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString File = Out.filePath(QString::fromUtf8(C.Name));
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(C.Bytes);
    F.close();

    TTestWindow W(Run);
    W.show();
    W.FileAnswer = File;
    W.bOpenXLSFile->click();
    W.bConvert->click();

    ASSERT_EQ(W.Count(TShownDialog::MessageBox), 1u);
    EXPECT_EQ(W.Shown.back().Icon, QMessageBox::Critical);
    const QString Text = W.Shown.back().Text;
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Файл «") + File + QStringLiteral("»"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(C.Says)) << Text.toStdString();
    EXPECT_TRUE(W.mLog->toPlainText().endsWith(Text)) << "the memo says it too";
    EXPECT_TRUE(W.isVisible());
    EXPECT_FALSE(W.DoConvert());
    EXPECT_TRUE(Written().isEmpty());
    // With no run in progress the window's own close button closes it.
    EXPECT_TRUE(W.close());
  }
}

// A window whose user closes it while the run reads, and answers "Да" to stopping the run.
class TStoppingWindow : public TTestWindow {
 public:
  using TTestWindow::TTestWindow;
  bool StopWhileReading = false;
  void ReportStatus(const std::u16string& aText) override {
    TTestWindow::ReportStatus(aText);
    if (StopWhileReading && aText == u"Чтение файла…") OnGuiThread(this, [this] { close(); });
  }
};

// What the status bar begins with after a run that ended so.
QString StatusAfter(TRunOutcome aOutcome) {
  switch (aOutcome) {
    case TRunOutcome::Done: return QStringLiteral("Готово: XML-файл записан и прошёл проверку");
    case TRunOutcome::Rejected: return QStringLiteral("Файл записан, но оператор ЭДО его отклонит");
    case TRunOutcome::Unchecked: return QStringLiteral("Файл записан, но не проверен по схеме");
    case TRunOutcome::Interrupted: return QStringLiteral("Конвертация прервана");
    case TRunOutcome::NotStarted: return TfMain::kStatusInfo;
    default: return QStringLiteral("XML-файл не записан");
  }
}

// Every way a run ends, as the window shows it: the status bar, a box only for a failure (and for a
// refused name), the file and its format, the print button, the run log's last line, and an event
// log entry for every run past the name. A first start writes 5.03.
TEST_F(WindowRun, EachOutcomeIsShownAsTheRunEnded) {
  const std::filesystem::path Broken = test::MakeBrokenSchema(Program.path().toStdString());
  for (const test::TOutcomeCase& C : test::OutcomeCases()) {
    SCOPED_TRACE(C.Name);
    // Each case is the window's first start: no format remembered.
    QSettings().clear();
    QTemporaryDir Folder, In;
    ASSERT_TRUE(Folder.isValid() && In.isValid());
    const QString Input = QString::fromStdString(C.Make(In.path().toStdString()).string());
    TStoppingWindow W([&](const std::u16string& AName, TDocumentFormat AFormat, IRunUI& AUI) {
      TRunOptions Options;
      Options.Format = AFormat;
      Options.SchemaPath =
          C.BrokenSchema ? Broken.string() : std::string(UPD_SOURCE_DIR) + "/schema/" + SchemaFileName(AFormat);
      return RunConversion(AName, AUI, DM, Options);
    });
    W.StopWhileReading = C.WindowAct == test::TOutcomeCase::StopWhileReading;
    W.show();
    if (*C.Format) W.cbFormat->setCurrentIndex(W.cbFormat->findText(QString::fromLatin1(C.Format)));
    W.eXLSFile->setText(Input);
    W.FolderAnswer = C.WindowAct == test::TOutcomeCase::CancelFolder ? QString() : Folder.path();
    const size_t LogBefore = EventLog().size();
    W.bConvert->click();

    EXPECT_TRUE(W.StatusPanel->text().startsWith(StatusAfter(C.Outcome))) << W.StatusPanel->text().toStdString();
    const QStringList Files = QDir(Folder.path()).entryList({QStringLiteral("*.xml")}, QDir::Files);
    const bool Written = OutcomeWritten(C.Outcome);
    ASSERT_EQ(Files.size(), Written ? 1 : 0) << W.mLog->toPlainText().toStdString();
    EXPECT_EQ(W.bPrintForm->isEnabled(), Written);
    if (Written) {
      const test::TXmlFile Xml(Folder.filePath(Files[0]).toStdString());
      EXPECT_EQ(Xml.Str("/Файл/@ВерсФорм"), *C.Format ? C.Format : "5.03");
    }
    const QString Memo = W.mLog->toPlainText();
    const QString Last = Memo.section(QLatin1Char('\n'), -1);
    EXPECT_EQ(Memo.contains(QStringLiteral("]: Выгрузка завершена!")), C.Outcome == TRunOutcome::Done) << Memo.toStdString();
    if (!C.Said.empty()) {
      EXPECT_TRUE(Memo.contains(QString::fromStdU16String(C.Said))) << Memo.toStdString();
    }
    // A refused name is a message box and nothing else; a failed input is an error box saying
    // what the run log's last line says; every other outcome is the run log's alone.
    if (C.Outcome == TRunOutcome::NotStarted) {
      ASSERT_EQ(W.Count(TShownDialog::MessageBox), 1u);
      EXPECT_EQ(W.Shown.back().Icon, QMessageBox::Information);
      EXPECT_EQ(W.Shown.back().Text, QString::fromStdU16String(C.LastLine));
      EXPECT_TRUE(Memo.isEmpty());
      EXPECT_EQ(EventLog().size(), LogBefore);
      continue;
    }
    EXPECT_GT(EventLog().size(), LogBefore) << "the run's entry in the event log";
    if (!C.LastLine.empty()) {
      EXPECT_TRUE(Last.contains(QString::fromStdU16String(C.LastLine))) << Last.toStdString();
    }
    size_t Boxes = 0;
    for (const TShownDialog& D : W.Shown) Boxes += D.Kind == TShownDialog::MessageBox && D.Icon != QMessageBox::Question;
    if (C.Outcome == TRunOutcome::Failed) {
      ASSERT_EQ(Boxes, 1u);
      EXPECT_EQ(W.Shown.back().Icon, QMessageBox::Critical);
      EXPECT_TRUE(Last.endsWith(W.Shown.back().Text)) << W.Shown.back().Text.toStdString();
    } else {
      EXPECT_EQ(Boxes, 0u);
    }
  }
}

// A name with blanks at its ends is the name of a real file, converted as it is.
TEST_F(WindowRun, ANameWithBlanksAroundItIsARealName) {
  const QString File = Out.filePath(QStringLiteral(" note.xls "));
  ASSERT_TRUE(QFile::copy(kSampleSource, File));
  TTestWindow W(Run);
  W.show();
  W.eXLSFile->setText(File);
  W.FolderAnswer = Out.path();
  W.bConvert->click();
  EXPECT_EQ(W.Count(TShownDialog::MessageBox), 0u);
  EXPECT_EQ(Written().size(), 1) << W.mLog->toPlainText().toStdString();
}

// Forms with faults, run in the window: every run log line stays one line of the memo, a form that
// cannot make a right document writes none, and no error box comes up for what the memo says.
TEST_F(WindowRun, FormFaultsShowInTheMemoLineByLine) {
  using F = TFormFieldId;
  struct Case {
    const char* Name;
    std::function<void(TWorkbook&)> Fill;
    int Files;
    QString Line;
  } Cases[] = {
      {"control characters in cells",
       [](TWorkbook& W) {
         test::SetField(W, F::GoodsName, u"Бумага\nА4\x1B[2J", 1);
         test::SetField(W, F::GoodsCountry, u"Атлан\u2028тида", 1);
         test::SetField(W, F::GoodsNumber, u"Итого\r\nс НДС", 2);
         test::SetField(W, F::GoodsName, Variant(), 2);  // a totals row, not a goods row left behind
       },
       1, QStringLiteral("Лист 2, ячейка A5: «Итого\\r\\nс НДС» не является номером позиции")},
      {"a document date typed as digits",
       [](TWorkbook& W) { test::SetField(W, F::DeliveryNoteDate, 21012020.0); },
       0, QStringLiteral("Ошибка! Лист 1, ячейка D24 («Дата документа»): значение «21012020» не является датой")},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Form = test::MakeForm({test::Good(1, u"Россия", u"", 100, 120), test::Good(2, u"Россия", u"", 50, 60)});
    C.Fill(*Form);
    test::TRecordingUI Lines;
    TTestWindow W([&](const std::u16string&, TDocumentFormat, IRunUI& AUI) {
      // The window's run log and a recording of the same lines, to count them.
      struct TBoth : IRunUI {
        IRunUI& A; test::TRecordingUI& B;
        TBoth(IRunUI& AA, test::TRecordingUI& BB) : A(AA), B(BB) {}
        void AppendLogLine(const std::u16string& L) override { A.AppendLogLine(L); B.AppendLogLine(L); }
        std::u16string LogText() const override { return A.LogText(); }
        bool ChooseOutputFolder(std::u16string& F) override { return A.ChooseOutputFolder(F); }
        void ShowMessage(const std::u16string& T) override { A.ShowMessage(T); }
        void ShowUncaughtError(const std::u16string& T) override { A.ShowUncaughtError(T); }
      } Both(AUI, Lines);
      std::unique_ptr<TDeliveryNoteBuilder> Note;
      // The format these faults were written for.
      TRunOptions Options;
      Options.Format = df501;
      return RunDocumentStage(*Form, Note, Both, Options);
    });
    W.show();
    W.eXLSFile->setText(QStringLiteral("form.xls"));
    W.FolderAnswer = Out.path();
    W.bConvert->click();
    EXPECT_EQ(W.Count(TShownDialog::MessageBox), 0u);
    EXPECT_EQ(Written().size(), C.Files);
    const QStringList Memo = W.mLog->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(Memo.size(), static_cast<qsizetype>(Lines.Lines.size())) << W.mLog->toPlainText().toStdString();
    EXPECT_EQ(static_cast<size_t>(W.mLog->document()->blockCount()), Lines.Lines.size());
    EXPECT_TRUE(W.mLog->toPlainText().contains(C.Line)) << W.mLog->toPlainText().toStdString();
    for (const QChar Ch : W.mLog->toPlainText())
      EXPECT_TRUE(Ch == QLatin1Char('\n') || (Ch.unicode() >= 0x20 && Ch.unicode() != 0x2028)) << int(Ch.unicode());
    for (const QString& Name : Written()) QFile::remove(Out.filePath(Name));
  }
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

// The run says what it does while the window waits with the busy cursor and nothing can start
// another run; at the end the run log names the written file with its full path. LibreOffice is
// named only when it runs: an .xlsx is read directly, a package our reader refuses is re-saved.
TEST_F(WindowRun, TheWindowSaysWhatTheRunDoesAndNamesTheWrittenFile) {
  const QString Reading = QStringLiteral("Чтение файла…"), Calculating = QStringLiteral("Вычисление формул…"),
                Checking = QStringLiteral("Проверка формы…"),
                Writing = QStringLiteral("Формирование XML-файла…"), Saving = QStringLiteral("Запись XML-файла…");
  struct {
    QString Source;
    QStringList Statuses;
  } const Cases[] = {
      {kSampleSource, {Reading, Calculating, Checking, Writing, Saving}},
      {kSampleXlsx, {Reading, Calculating, Checking, Writing, Saving}},
      {kSampleOds,
       {Reading, QStringLiteral("Подготовка файла в LibreOffice…"), Reading, Calculating, Checking, Writing, Saving}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Source.toStdString());
    // A copy of the test's own, under a name of its own (the reader holds what it reads).
    const QString Input = Program.filePath(QStringLiteral("input-") + QFileInfo(Case.Source).fileName());
    ASSERT_TRUE(QFile::copy(Case.Source, Input));
    TTestWindow W(Run);
    W.show();
    W.FileAnswer = Input;
    W.bOpenXLSFile->click();
    W.FolderAnswer = Out.path();
    W.bConvert->click();

    QStringList Shown;
    for (const TSeenStatus& S : W.Statuses) {
      Shown += S.Text;
      EXPECT_TRUE(S.BusyCursor) << S.Text.toStdString();
      EXPECT_FALSE(S.ConvertEnabled) << S.Text.toStdString();
      EXPECT_FALSE(S.OpenEnabled) << S.Text.toStdString();
    }
    EXPECT_EQ(Shown, Case.Statuses) << Shown.join(QStringLiteral(" | ")).toStdString();
    // After the run the status bar tells its outcome.
    EXPECT_EQ(W.StatusPanel->text(), QStringLiteral("Готово: XML-файл записан и прошёл проверку"));

    ASSERT_EQ(Written().size(), 1) << W.mLog->toPlainText().toStdString();
    const QString Path = QDir(Out.path()).absoluteFilePath(Written()[0]);
    const QString Line = QStringLiteral("]: Записан файл: ") + Path;
    EXPECT_EQ(W.mLog->toPlainText().count(Line), 1) << W.mLog->toPlainText().toStdString();
    EXPECT_EQ(Occurrences(EventLog(), Line.toStdU16String()), 1u);
    ASSERT_TRUE(QFile::remove(Path));
  }
}

TEST_F(WindowRun, AnEncryptedWorkbookOpensOnlyWithItsPassword) {
  if (!QFile::exists(kEncrypted)) GTEST_SKIP() << "corpus absent: " << kEncrypted.toStdString();
  // Under a name of its own, so that no log line can contain the password through the name.
  const QString Input = Out.filePath(QStringLiteral("защищённая.xls"));
  ASSERT_TRUE(QFile::copy(kEncrypted, Input));
  const QString NotRead = QStringLiteral("Файл не прочитан.");
  struct {
    std::deque<QString> Typed;
    size_t Dialogs;
    QString Line;  // the run log line that says how reading ended; empty: it went on past reading
  } const Cases[] = {
      {{QStringLiteral("password")}, 1, {}},
      {{QStringLiteral("неверный-1"), QStringLiteral("password")}, 2, {}},
      {{QStringLiteral("неверный-1"), QStringLiteral("неверный-2")}, 2,
       QStringLiteral("Неверный пароль к файлу ") + Input + QStringLiteral(". Файл не прочитан.")},
      {{}, 1, QStringLiteral("Файл защищён паролем, а пароль не введён: ") + Input + QStringLiteral(". Файл не прочитан.")},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Typed.empty() ? std::string("cancelled") : Case.Typed.back().toStdString());
    TTestWindow W(Run);
    W.show();
    W.FileAnswer = Input;
    W.bOpenXLSFile->click();
    W.FolderAnswer = Out.path();
    W.PasswordAnswers = Case.Typed;
    W.bConvert->click();

    const QString Memo = W.mLog->toPlainText();
    EXPECT_EQ(W.Count(TShownDialog::PasswordDialog), Case.Dialogs) << Memo.toStdString();
    if (Case.Line.isEmpty()) {
      EXPECT_EQ(W.Count(TShownDialog::MessageBox), 0u);
      EXPECT_FALSE(Memo.contains(NotRead)) << Memo.toStdString();
      EXPECT_FALSE(Memo.isEmpty()) << "the run went on to the document";
    } else {
      // The workbook not read is the run's failure: the memo's last line, and its error box.
      EXPECT_TRUE(Memo.endsWith(QStringLiteral("]: ") + Case.Line)) << Memo.toStdString();
      ASSERT_EQ(W.Count(TShownDialog::MessageBox), 1u);
      EXPECT_EQ(W.Shown.back().Icon, QMessageBox::Critical);
      EXPECT_EQ(W.Shown.back().Text, Case.Line);
      EXPECT_TRUE(W.StatusPanel->text().startsWith(QStringLiteral("XML-файл не записан"))) << W.StatusPanel->text().toStdString();
    }
    for (const QString& Typed : Case.Typed) {
      EXPECT_FALSE(Memo.contains(Typed)) << Typed.toStdString();
      EXPECT_EQ(Occurrences(EventLog(), Typed.toStdU16String()), 0u) << Typed.toStdString();
    }
  }
}

TEST_F(WindowRun, UpdConverterAnswersHelpAndRefusesTwoFiles) {
  const QString Program = QStringLiteral(UPD_BINARY_DIR "/app/upd-converter");
  struct {
    QStringList Arguments;
    int Status;
    QString Out, Err;
  } const Cases[] = {
      {{QStringLiteral("--help")}, 0, QStringLiteral("Использование: upd-converter [ПАРАМЕТР] [ФАЙЛ]"), {}},
      {{QStringLiteral("--version")}, 0, QStringLiteral("upd-converter " UPD_VERSION), {}},
      {{QStringLiteral("a.xls"), QStringLiteral("b.xls")}, 2, {},
       QStringLiteral("upd-converter: можно указать только один файл, а указано 2")},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Arguments.join(QLatin1Char(' ')).toStdString());
    QProcess P;
    P.start(Program, Case.Arguments);
    ASSERT_TRUE(P.waitForFinished(60000));
    EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(P.exitCode(), Case.Status);
    const QString Out = QString::fromUtf8(P.readAllStandardOutput());
    const QString Err = QString::fromUtf8(P.readAllStandardError());
    EXPECT_TRUE(Out.startsWith(Case.Out)) << Out.toStdString();
    EXPECT_TRUE(Err.contains(Case.Err)) << Err.toStdString();
  }
}

TEST_F(WindowRun, UpdConverterOpensWithTheFileGivenOnItsCommandLine) {
  // The program shows its window with the file chosen, saves a picture of it and ends; the
  // choice leaves its folder in the program's settings, kept here in a folder of the test's own.
  QTemporaryDir Config;
  ASSERT_TRUE(Config.isValid());
  QProcess P;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config.path());
  Env.insert(QStringLiteral("UPD_SCREENSHOT"), Config.filePath(QStringLiteral("window.png")));
  P.setProcessEnvironment(Env);
  P.start(QStringLiteral(UPD_BINARY_DIR "/app/upd-converter"), {Sample});
  ASSERT_TRUE(P.waitForFinished(60000));
  EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
  EXPECT_TRUE(QFile::exists(Config.filePath(QStringLiteral("window.png"))));
  const QSettings Settings(Config.filePath(QStringLiteral("upd-converter/upd-converter.conf")), QSettings::IniFormat);
  EXPECT_EQ(QDir(Settings.value(QStringLiteral("Folders/LastFile")).toString()), QDir(Program.path()));
}

}  // namespace
}  // namespace upd
