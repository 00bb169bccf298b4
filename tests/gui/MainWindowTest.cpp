// The main window driven as a user would: buttons pressed, dialogs answered, files dropped.
// The run is a scripted stand-in that talks to the window only through IRunUI, as the real
// conversion does; every dialog the window opens is answered by the test instead of a user.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "TestWindow.h"
#include "app/fMain.h"
#include "app/uStartup.h"
#include "platform/SysUtils.h"

namespace upd {
namespace {

// A stand-in for the conversion: records the names it was given and runs a script against
// the window's IRunUI. Like the real run it refuses an empty name with a message.
struct TScriptedRun {
  std::vector<std::u16string> Names;
  std::vector<TDocumentFormat> Formats;  // the format each run was asked for
  std::function<void(IRunUI&)> Script;

  TRunFunction Function() {
    return [this](const std::u16string& aName, TDocumentFormat aFormat, IRunUI& aUI) {
      Names.push_back(aName);
      Formats.push_back(aFormat);
      if (Trim(aName).empty()) {
        aUI.ShowMessage(u"Не выбран файл для конвертации!");
        return TRunResult{};
      }
      if (Script) Script(aUI);
      return TRunResult{};
    };
  }
};

QString MakeFile(const QTemporaryDir& aDir, const QString& aName) {
  const QString Path = aDir.filePath(aName);
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::WriteOnly));
  return Path;
}

TEST(MainWindow, ConvertWithEmptyFieldGivesOneMessageAndClosingAfterwardsCloses) {
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  W.show();

  W.bConvert->click();

  ASSERT_EQ(Run.Names.size(), 1u);
  EXPECT_EQ(Run.Names[0], u"");
  ASSERT_EQ(W.Shown.size(), 1u);
  EXPECT_EQ(W.Shown[0].Kind, TShownDialog::MessageBox);
  EXPECT_EQ(W.Shown[0].Icon, QMessageBox::Information);
  EXPECT_EQ(W.Shown[0].Title, QStringLiteral("Внимание"));
  EXPECT_EQ(W.Shown[0].Text, QStringLiteral("Не выбран файл для конвертации!"));
  EXPECT_TRUE(W.mLog->toPlainText().isEmpty());
  EXPECT_EQ(W.LogText(), u"");
  EXPECT_TRUE(W.isVisible());
  EXPECT_FALSE(W.DoConvert());

  // The window's own close button after a run: the window closes and nothing runs.
  EXPECT_TRUE(W.close());
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(Run.Names.size(), 1u);
  EXPECT_EQ(W.Shown.size(), 1u);
}

TEST(MainWindow, CloseButtonClosesWithoutRunning) {
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  W.show();
  W.bClose->click();
  EXPECT_FALSE(W.isVisible());
  EXPECT_FALSE(W.DoConvert());
  EXPECT_TRUE(Run.Names.empty());
  EXPECT_TRUE(W.Shown.empty());
}

TEST(MainWindow, ChosenFileIsConvertedAndTheMemoHoldsTheRunLog) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Input = MakeFile(Dir, QStringLiteral("накладная.xls"));
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("out")));
  const QString OutFolder = Dir.filePath(QStringLiteral("out"));

  TScriptedRun Run;
  std::u16string FolderSeen;
  Run.Script = [&](IRunUI& aUI) {
    aUI.AppendLogLine(u"[21.01.2020 10:00:00]: XML-выгрузка товарной накладной №15");
    std::u16string Folder;
    ASSERT_TRUE(aUI.ChooseOutputFolder(Folder));
    FolderSeen = Folder;
    aUI.AppendLogLine(u"[21.01.2020 10:00:01]: Выгрузка завершена!");
  };
  TTestWindow W(Run.Function());
  W.show();
  W.FileAnswer = Input;
  W.FolderAnswer = OutFolder;

  W.bOpenXLSFile->click();
  ASSERT_EQ(W.Shown.size(), 1u);
  EXPECT_EQ(W.Shown[0].Kind, TShownDialog::FileDialog);
  EXPECT_EQ(W.Shown[0].Title, QStringLiteral("Загрузить файл"));
  // Only what the program reads: a CSV file is refused for its one sheet, so none is offered; an
  // exchange file is offered for its check.
  EXPECT_EQ(W.Shown[0].Filters, (QStringList{QStringLiteral("Книги Excel (*.xls *.xlsx *.xlsm)"),
                                             QStringLiteral("MS Excel 2003 (*.xls)"),
                                             QStringLiteral("MS Excel 2007 (*.xlsx *.xlsm)"),
                                             QStringLiteral("XML-файлы УПД для проверки (*.xml)")}));
  EXPECT_EQ(W.Shown[0].SelectedFilter, W.Shown[0].Filters.value(0));
  EXPECT_EQ(W.eXLSFile->text(), Input);
  EXPECT_EQ(W.eXLSFile->toolTip(), Input);

  W.bConvert->click();

  ASSERT_EQ(Run.Names.size(), 1u);
  EXPECT_EQ(Run.Names[0], Input.toStdU16String());
  ASSERT_EQ(W.Shown.size(), 2u);
  EXPECT_EQ(W.Shown[1].Kind, TShownDialog::FolderDialog);
  EXPECT_EQ(W.Shown[1].Title, QStringLiteral("Расположение XML файла"));
  EXPECT_EQ(W.Shown[1].Text, QStringLiteral("Выберите расположение XML файла"));
  EXPECT_EQ(QDir(W.Shown[1].Start), QDir(Dir.path()));  // beside the spreadsheet
  EXPECT_EQ(QDir(QString::fromStdU16String(FolderSeen)), QDir(OutFolder));
  EXPECT_EQ(W.mLog->toPlainText(),
            QStringLiteral("[21.01.2020 10:00:00]: XML-выгрузка товарной накладной №15\n"
                           "[21.01.2020 10:00:01]: Выгрузка завершена!"));
  EXPECT_TRUE(W.isVisible());
  EXPECT_FALSE(W.DoConvert());

  // A second run keeps the lines of the first; only a new file choice clears the memo.
  W.bConvert->click();
  EXPECT_EQ(Run.Names.size(), 2u);
  EXPECT_EQ(W.mLog->document()->blockCount(), 4);
  ASSERT_EQ(W.Shown.size(), 3u);
  EXPECT_EQ(QDir(W.Shown[2].Start), QDir(OutFolder));  // where the last XML file went
  W.bOpenXLSFile->click();
  EXPECT_TRUE(W.mLog->toPlainText().isEmpty());
  ASSERT_EQ(W.Shown.size(), 4u);
  EXPECT_EQ(QDir(W.Shown[3].Start), QDir(Dir.path()));  // where the last file choice ended
}

TEST(MainWindow, CancelledFileChoiceEmptiesFieldHintAndMemo) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  W.show();
  W.FileAnswer = MakeFile(Dir, QStringLiteral("a.xls"));
  W.bOpenXLSFile->click();
  W.AppendLogLine(u"строка прошлого запуска");
  ASSERT_FALSE(W.eXLSFile->text().isEmpty());

  W.FileAnswer.clear();
  W.bOpenXLSFile->click();
  EXPECT_TRUE(W.eXLSFile->text().isEmpty());
  EXPECT_TRUE(W.eXLSFile->toolTip().isEmpty());
  EXPECT_TRUE(W.mLog->toPlainText().isEmpty());

  // The following "Конвертировать" reports the empty name.
  W.bConvert->click();
  ASSERT_EQ(W.Count(TShownDialog::MessageBox), 1u);
  EXPECT_EQ(W.Shown.back().Text, QStringLiteral("Не выбран файл для конвертации!"));
}

TEST(MainWindow, NameWithoutExtensionGetsXls) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("v1.2")));
  struct {
    QString Typed;
    QString Field;
  } const Cases[] = {
      {QStringLiteral("note"), QStringLiteral("note.xls")},
      {QStringLiteral("note.xlsx"), QStringLiteral("note.xlsx")},
      {QStringLiteral("note.csv"), QStringLiteral("note.csv")},
      {QStringLiteral("note.ods"), QStringLiteral("note.ods")},
      {QStringLiteral("v1.2/note"), QStringLiteral("v1.2/note.xls")},  // a dot in a folder is no extension
      {QStringLiteral("v1.2/.note"), QStringLiteral("v1.2/.note")},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Typed.toStdString());
    TScriptedRun Run;
    TTestWindow W(Run.Function());
    W.FileAnswer = Dir.filePath(Case.Typed);
    W.bOpenXLSFile->click();
    EXPECT_EQ(W.eXLSFile->text(), Dir.filePath(Case.Field));
    EXPECT_EQ(W.eXLSFile->toolTip(), Dir.filePath(Case.Field));
  }
}

// A name that exists is the file meant, with an extension or without; ".xls" is added only to a
// name that is not there, and then whether or not the name with it is.
TEST(MainWindow, ANameThatExistsIsTakenAsGiven) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  MakeFile(Dir, QStringLiteral("attachment_noext"));
  MakeFile(Dir, QStringLiteral("note.xls"));
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("v1.2")));
  MakeFile(Dir, QStringLiteral("v1.2/README"));
  struct {
    QString Given;
    QString Field;
  } const Cases[] = {
      {QStringLiteral("attachment_noext"), QStringLiteral("attachment_noext")},
      {QStringLiteral("note"), QStringLiteral("note.xls")},
      {QStringLiteral("v1.2/README"), QStringLiteral("v1.2/README")},
      {QStringLiteral("missing"), QStringLiteral("missing.xls")},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Given.toStdString());
    TScriptedRun Run;
    TTestWindow W(Run.Function());
    // From the command line (or a file manager) and typed into the file dialog alike.
    W.ChooseFile(Dir.filePath(Case.Given));
    EXPECT_EQ(W.eXLSFile->text(), Dir.filePath(Case.Field));
    W.eXLSFile->clear();
    W.FileAnswer = Dir.filePath(Case.Given);
    W.bOpenXLSFile->click();
    EXPECT_EQ(W.eXLSFile->text(), Dir.filePath(Case.Field));
    EXPECT_EQ(W.eXLSFile->toolTip(), Dir.filePath(Case.Field));
    W.bConvert->click();
    ASSERT_EQ(Run.Names.size(), 1u);
    EXPECT_EQ(Run.Names[0], Dir.filePath(Case.Field).toStdU16String());
  }
}

// A folder given on the command line is its drop onto the window: its workbooks together, one
// workbook as that file; a folder without one is said, and nothing is chosen.
TEST(MainWindow, AFolderFromTheCommandLineIsTakenAsItsDrop) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QDir Root(Dir.path());
  for (const char* Sub : {"two", "one", "none"}) ASSERT_TRUE(Root.mkdir(QLatin1String(Sub)));
  const QString A = MakeFile(Dir, QStringLiteral("two/a.xls")), B = MakeFile(Dir, QStringLiteral("two/Б.xlsx"));
  const QString Only = MakeFile(Dir, QStringLiteral("one/накладная.xls"));
  MakeFile(Dir, QStringLiteral("none/notes.txt"));
  struct {
    QString Folder;
    QStringList Batch;
    QString Field;
    QString Message;
  } const Cases[] = {
      {Dir.filePath(QStringLiteral("two")), {A, B}, QStringLiteral("Файлов: 2 — a.xls, Б.xlsx"), {}},
      {Dir.filePath(QStringLiteral("one")), {}, Only, {}},
      {Dir.filePath(QStringLiteral("none")), {}, {},
       QStringLiteral("В папке %1 нет файлов, которые программа конвертирует.").arg(Dir.filePath(QStringLiteral("none")))},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Folder.toStdString());
    TScriptedRun Run;
    TTestWindow W(Run.Function());
    W.eXLSFile->setText(QStringLiteral("прежний выбор"));
    const TCommandLine CommandLine = ParseCommandLine({QStringLiteral("upd-converter"), Case.Folder});
    W.ChooseFile(CommandLine.FileName);
    EXPECT_EQ(W.BatchFiles(), Case.Batch);
    EXPECT_EQ(W.eXLSFile->text(), Case.Field);
    if (Case.Message.isEmpty()) {
      EXPECT_TRUE(W.Shown.empty());
    } else {
      ASSERT_EQ(W.Count(TShownDialog::MessageBox), 1u);
      EXPECT_EQ(W.Shown.back().Text, Case.Message);
    }
  }
}

TEST(MainWindow, LogTextEndsEveryMemoLineWithCrLf) {
  struct {
    QString Memo;
    std::u16string Text;
  } const Cases[] = {
      {QString(), u""},
      {QStringLiteral("одна"), u"одна\r\n"},
      {QStringLiteral("a\nb"), u"a\r\nb\r\n"},
      {QStringLiteral("a\nb\n"), u"a\r\nb\r\n"},  // a final line break starts no line
      {QStringLiteral("a\n\nb"), u"a\r\n\r\nb\r\n"},
      {QStringLiteral("\n"), u"\r\n"},
      {QStringLiteral("1\u00A0234,00 руб."), u"1\u00A0234,00 руб.\r\n"},  // no-break space kept
  };
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Memo.toStdString());
    W.mLog->setPlainText(Case.Memo);
    EXPECT_EQ(W.LogText(), Case.Text);
  }

  W.mLog->clear();
  W.AppendLogLine(u"[01.02.2020 09:00:00]: первая");
  W.AppendLogLine(u"[01.02.2020 09:00:01]: вторая");
  EXPECT_EQ(W.LogText(), u"[01.02.2020 09:00:00]: первая\r\n[01.02.2020 09:00:01]: вторая\r\n");
}

TEST(MainWindow, CancelledFolderChoiceAnswersFalseAndLeavesTheFolderAlone) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  TScriptedRun Run;
  bool Chosen = true;
  std::u16string Folder = u"прежняя";
  Run.Script = [&](IRunUI& aUI) { Chosen = aUI.ChooseOutputFolder(Folder); };
  TTestWindow W(Run.Function());
  W.show();
  W.FileAnswer = MakeFile(Dir, QStringLiteral("a.xls"));
  W.bOpenXLSFile->click();

  W.bConvert->click();

  EXPECT_FALSE(Chosen);
  EXPECT_EQ(Folder, u"прежняя");
  EXPECT_EQ(W.Count(TShownDialog::FolderDialog), 1u);
  EXPECT_EQ(W.Count(TShownDialog::MessageBox), 0u);
  EXPECT_TRUE(W.mLog->toPlainText().isEmpty());
}

TEST(MainWindow, FailureTheRunDoesNotCatchShowsAnErrorBoxAndTheWindowStays) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  TScriptedRun Run;
  bool DoConvertDuringRun = false;
  Run.Script = [&](IRunUI&) {
    DoConvertDuringRun = true;
    throw std::runtime_error("Файл не является книгой Excel");
  };
  TTestWindow W(Run.Function());
  W.show();
  W.FileAnswer = MakeFile(Dir, QStringLiteral("broken.xls"));
  W.bOpenXLSFile->click();

  W.bConvert->click();

  EXPECT_TRUE(DoConvertDuringRun);
  ASSERT_EQ(W.Count(TShownDialog::MessageBox), 1u);
  EXPECT_EQ(W.Shown.back().Icon, QMessageBox::Critical);
  EXPECT_EQ(W.Shown.back().Text, QStringLiteral("Файл не является книгой Excel"));
  EXPECT_TRUE(W.isVisible());
  EXPECT_FALSE(W.DoConvert());
  // The status bar tells how the run ended, not what to do first.
  EXPECT_TRUE(W.StatusPanel->text().startsWith(QStringLiteral("XML-файл не записан"))) << W.StatusPanel->text().toStdString();

  // The next close request closes the program.
  EXPECT_TRUE(W.close());
  EXPECT_EQ(Run.Names.size(), 1u);
}

TEST(MainWindow, ProgressOfReadingReachesTheStatusBar) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  std::vector<std::pair<int, QString>> Seen;
  Run.Script = [&](IRunUI& aUI) {
    for (double Rate : {0.0, 0.25, 0.5, 1.0}) {
      aUI.ReportProgress(Rate);
      OnGuiThread(&W, [&] {
        EXPECT_FALSE(W.pbReading->isHidden());
        Seen.emplace_back(W.pbReading->value(), W.StatusPanel->text());
      });
    }
  };
  W.show();
  W.FileAnswer = MakeFile(Dir, QStringLiteral("a.xls"));
  W.bOpenXLSFile->click();
  EXPECT_EQ(W.StatusPanel->text(), TfMain::kStatusInfo);
  EXPECT_TRUE(W.pbReading->isHidden());

  W.bConvert->click();

  const std::vector<std::pair<int, QString>> Expected = {
      {0, QStringLiteral("Чтение файла: 0 %")},
      {25, QStringLiteral("Чтение файла: 25 %")},
      {50, QStringLiteral("Чтение файла: 50 %")},
      {100, QStringLiteral("Чтение файла: 100 %")},
  };
  EXPECT_EQ(Seen, Expected);
  // After the run the status bar is back to its line.
  EXPECT_TRUE(W.pbReading->isHidden());
  EXPECT_EQ(W.StatusPanel->text(), TfMain::kStatusInfo);
}

// Sends a drag over and a drop onto aTarget, as the window system would deliver them.
bool DragAndDrop(QWidget* aTarget, const QMimeData& aData) {
  const QPoint Pos = aTarget->rect().center();
  QDragEnterEvent Enter(Pos, Qt::CopyAction, &aData, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(aTarget, &Enter);
  if (!Enter.isAccepted()) return false;
  QDropEvent Drop(QPointF(Pos), Qt::CopyAction, &aData, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(aTarget, &Drop);
  return Drop.isAccepted();
}

TEST(MainWindow, DroppedFileIsChosenLikeWithTheButton) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Xlsx = MakeFile(Dir, QStringLiteral("note.xlsx"));
  const QString Bare = MakeFile(Dir, QStringLiteral("note"));
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  W.show();

  struct {
    QWidget* Target;
    QString File;
    QString Field;
  } const Cases[] = {
      {&W, Xlsx, Xlsx},
      {W.mLog->viewport(), Xlsx, Xlsx},  // onto the memo: a file, not text for the memo
      {W.eXLSFile, Bare, Bare},  // there as it is named: nothing added
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.File.toStdString());
    W.mLog->setPlainText(QStringLiteral("строка прошлого запуска"));
    W.eXLSFile->clear();
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Case.File)});
    EXPECT_TRUE(DragAndDrop(Case.Target, Data));
    EXPECT_EQ(W.eXLSFile->text(), Case.Field);
    EXPECT_EQ(W.eXLSFile->toolTip(), Case.Field);
    EXPECT_TRUE(W.mLog->toPlainText().isEmpty());
  }
  EXPECT_TRUE(W.Shown.empty());
  EXPECT_TRUE(Run.Names.empty());
}

TEST(MainWindow, DropOfAnythingButLocalFilesOrAFolderOfWorkbooksIsRefused) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString A = MakeFile(Dir, QStringLiteral("a.xls"));
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("empty")));
  MakeFile(Dir, QStringLiteral("empty/notes.txt"));
  const QList<QUrl> Refused[] = {
      {QUrl::fromLocalFile(Dir.filePath(QStringLiteral("empty")))},  // a folder without a workbook
      {QUrl(QStringLiteral("https://example.org/a.xls"))},
      {QUrl::fromLocalFile(A), QUrl(QStringLiteral("https://example.org/b.xls"))},
      {},
  };
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  W.show();
  W.mLog->setPlainText(QStringLiteral("строка"));
  for (const QList<QUrl>& Urls : Refused) {
    QMimeData Data;
    Data.setUrls(Urls);
    EXPECT_FALSE(DragAndDrop(&W, Data));
  }
  EXPECT_TRUE(W.eXLSFile->text().isEmpty());
  EXPECT_EQ(W.mLog->toPlainText(), QStringLiteral("строка"));
}

// Several files dropped, a folder dropped (its workbooks, not its other files or subfolders), or
// several picked in the file dialog are one choice; a single file is the choice it always was.
TEST(MainWindow, SeveralFilesOrAFolderAreChosenTogether) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString A = MakeFile(Dir, QStringLiteral("a.xls")), B = MakeFile(Dir, QStringLiteral("Б.xlsx"));
  MakeFile(Dir, QStringLiteral("notes.txt"));
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("sub")));
  MakeFile(Dir, QStringLiteral("sub/c.xls"));
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  W.show();
  struct {
    QList<QUrl> Dropped;
    QStringList Batch;
    QString Field;
  } const Cases[] = {
      {{QUrl::fromLocalFile(A), QUrl::fromLocalFile(B)}, {A, B}, QStringLiteral("Файлов: 2 — a.xls, Б.xlsx")},
      {{QUrl::fromLocalFile(Dir.path())}, {A, B}, QStringLiteral("Файлов: 2 — a.xls, Б.xlsx")},
      {{QUrl::fromLocalFile(B)}, {}, B},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Field.toStdString());
    W.mLog->setPlainText(QStringLiteral("строка прошлого запуска"));
    QMimeData Data;
    Data.setUrls(Case.Dropped);
    EXPECT_TRUE(DragAndDrop(W.mLog->viewport(), Data));
    EXPECT_EQ(W.BatchFiles(), Case.Batch);
    EXPECT_EQ(W.eXLSFile->text(), Case.Field);
    EXPECT_TRUE(W.mLog->toPlainText().isEmpty());
  }
  // The file dialog: two names picked together.
  W.FileAnswer = QStringLiteral("\"a.xls\" \"Б.xlsx\"");
  W.bOpenXLSFile->click();
  EXPECT_EQ(W.BatchFiles(), (QStringList{A, B}));
  EXPECT_EQ(W.eXLSFile->toolTip(), A + QStringLiteral("\n") + B);
  // And one again.
  W.FileAnswer = A;
  W.bOpenXLSFile->click();
  EXPECT_TRUE(W.BatchFiles().isEmpty());
  EXPECT_EQ(W.eXLSFile->text(), A);
  EXPECT_TRUE(Run.Names.empty());
}

// A folder dropped stands for its exchange files too, recognised by what they hold: an XML file
// of anything else stays out, as upd-convert leaves it out of a folder given to it.
TEST(MainWindow, AFolderDroppedTakesItsExchangeFilesWithItsWorkbooks) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString A = MakeFile(Dir, QStringLiteral("a.xls"));
  const QString Exchange = Dir.filePath(QStringLiteral("b-from-supplier.xml"));
  QFile File(Exchange);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Файл ВерсФорм=\"5.03\"/>\n").toUtf8());
  File.close();
  QFile Other(Dir.filePath(QStringLiteral("c-settings.xml")));
  ASSERT_TRUE(Other.open(QIODevice::WriteOnly));
  Other.write("<?xml version=\"1.0\"?>\n<settings/>\n");
  Other.close();
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  W.show();
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(Dir.path())});
  EXPECT_TRUE(DragAndDrop(&W, Data));
  EXPECT_EQ(W.BatchFiles(), (QStringList{A, Exchange}));
  EXPECT_EQ(W.eXLSFile->text(), QStringLiteral("Файлов: 2 — a.xls, b-from-supplier.xml"));
  EXPECT_TRUE(Run.Names.empty());
}

TEST(MainWindow, ControlsHaveTheirTextsAndSizes) {
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  W.show();
  EXPECT_EQ(W.windowTitle(), QStringLiteral("Товарная накладная - Конвертер (v. 2020. 1)"));
  EXPECT_EQ(W.size(), QSize(509, 400));
  EXPECT_EQ(W.minimumSize(), W.maximumSize());
  EXPECT_FALSE(W.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(W.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(W.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(W.windowIcon().isNull());
  EXPECT_EQ(W.font().pixelSize(), 11);

  EXPECT_EQ(W.pHeading->height(), 64);
  EXPECT_EQ(W.iHeading->size(), QSize(64, 64));
  EXPECT_FALSE(W.iHeading->pixmap().isNull());
  EXPECT_EQ(W.lHeading1->text(), QStringLiteral("Товарная накладная"));
  EXPECT_EQ(W.lHeading1->font().pixelSize(), 19);
  EXPECT_TRUE(W.lHeading1->font().bold());
  EXPECT_EQ(W.lHeading2->font().pixelSize(), 27);
  EXPECT_TRUE(W.lHeading2->font().bold());

  EXPECT_EQ(W.AdvGroupBox1->title(), QStringLiteral(" Файл товарной накладной "));
  EXPECT_EQ(W.eXLSFile->width(), 435);
  EXPECT_TRUE(W.eXLSFile->isReadOnly());
  EXPECT_EQ(W.bOpenXLSFile->text(), QStringLiteral("..."));
  EXPECT_EQ(W.bOpenXLSFile->size(), QSize(40, 21));
  EXPECT_GT(W.bOpenXLSFile->x(), W.eXLSFile->x() + W.eXLSFile->width() - 1);

  EXPECT_FALSE(W.mLog->isReadOnly());
  EXPECT_EQ(W.mLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  EXPECT_EQ(W.bConvert->text(), QStringLiteral("Конвертировать"));
  EXPECT_EQ(W.bClose->text(), QStringLiteral("Закрыть"));
  EXPECT_EQ(W.bConvert->size(), QSize(120, 30));
  EXPECT_EQ(W.bClose->size(), QSize(120, 30));
  EXPECT_GT(W.bClose->x(), W.bConvert->x());

  // The format choice: in the bottom panel, left of the buttons, the label naming it.
  EXPECT_EQ(W.lFormat->text(), QStringLiteral("Формат:"));
  EXPECT_EQ(W.lFormat->buddy(), W.cbFormat);
  ASSERT_EQ(W.cbFormat->count(), 2);
  EXPECT_EQ(W.cbFormat->itemText(0), QStringLiteral("5.01"));
  EXPECT_EQ(W.cbFormat->itemText(1), QStringLiteral("5.03"));
  EXPECT_EQ(W.cbFormat->parentWidget(), W.AdvGroupBox2);
  EXPECT_EQ(W.lFormat->parentWidget(), W.AdvGroupBox2);
  EXPECT_LT(W.lFormat->x() + W.lFormat->width(), W.cbFormat->x() + 1);
  EXPECT_LT(W.cbFormat->x() + W.cbFormat->width(), W.bConvert->x());
  EXPECT_TRUE(W.AdvGroupBox2->rect().contains(W.cbFormat->geometry()));
  EXPECT_EQ(W.AdvGroupBox2->height(), 44) << "the panel keeps its height";

  EXPECT_EQ(W.StatusBar->height(), 19);
  EXPECT_EQ(W.StatusPanel->text(), TfMain::kStatusInfo);
  EXPECT_FALSE(W.DoConvert());
}

// Notes the text of a label each time it is painted, for a run's thread to wait on.
class TPaintWatch : public QObject {
 public:
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    if (aEvent->type() == QEvent::Paint) {
      std::lock_guard<std::mutex> Lock(FMutex);
      FPainted += static_cast<QLabel*>(aWatched)->text();
      FChanged.notify_all();
    }
    return false;
  }
  // True once the label was painted showing aText; false when that does not happen for long.
  bool WaitFor(const QString& aText) {
    std::unique_lock<std::mutex> Lock(FMutex);
    return FChanged.wait_for(Lock, std::chrono::seconds(30), [&] { return FPainted.contains(aText); });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  QStringList FPainted;
};

TEST(MainWindow, DuringARunTheWindowPaintsMovesAndSaysWhatItDoes) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  TPaintWatch Watch;
  W.StatusPanel->installEventFilter(&Watch);
  std::promise<bool> Moved;  // the window's own event, handled while the run goes on
  bool PaintedDuringRun = false, MovedDuringRun = false;
  Run.Script = [&](IRunUI& aUI) {
    aUI.ReportStatus(u"Подготовка файла в LibreOffice…");
    // The run is busy here as it would be in LibreOffice; the window must not wait for it.
    PaintedDuringRun = Watch.WaitFor(QStringLiteral("Подготовка файла в LibreOffice…"));
    auto Done = Moved.get_future();
    MovedDuringRun = Done.wait_for(std::chrono::seconds(30)) == std::future_status::ready && Done.get();
    aUI.ReportStatus(u"Чтение файла…");
    aUI.ReportProgress(0.5);
  };
  W.show();
  W.FileAnswer = MakeFile(Dir, QStringLiteral("a.xlsx"));
  W.bOpenXLSFile->click();
  const QPoint Start = W.pos();
  QTimer::singleShot(0, &W, [&] {
    W.move(Start + QPoint(20, 10));
    Moved.set_value(W.Running());
  });

  W.bConvert->click();

  EXPECT_TRUE(PaintedDuringRun);
  EXPECT_TRUE(MovedDuringRun);
  EXPECT_EQ(W.pos(), Start + QPoint(20, 10));
  ASSERT_EQ(W.Statuses.size(), 2u);
  EXPECT_EQ(W.Statuses[0].Text, QStringLiteral("Подготовка файла в LibreOffice…"));
  EXPECT_EQ(W.Statuses[1].Text, QStringLiteral("Чтение файла…"));
  for (const TSeenStatus& S : W.Statuses) {
    EXPECT_TRUE(S.BusyCursor);
    EXPECT_FALSE(S.ConvertEnabled);
    EXPECT_FALSE(S.OpenEnabled);
  }
  // After the run: the normal cursor, the buttons back, the status bar's own line.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(W.bConvert->isEnabled());
  EXPECT_TRUE(W.bOpenXLSFile->isEnabled());
  EXPECT_FALSE(W.mLog->isReadOnly());
  EXPECT_TRUE(W.pbReading->isHidden());
  EXPECT_EQ(W.StatusPanel->text(), TfMain::kStatusInfo);
  EXPECT_FALSE(W.Running());
}

// A close request during a run asks "Прервать конвертацию?". Да stops the run at its next step
// (the run sees the request) and the window closes once the run is over; Нет lets the run go on
// and the window stays.
TEST(MainWindow, ClosingDuringARunAsksWhetherToStopIt) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  struct {
    const char* How;
    std::function<void()> Close;
    QMessageBox::StandardButton Answer;
  } const Cases[] = {
      {"Закрыть, Да", [&] { W.bClose->click(); }, QMessageBox::Yes},
      {"the window's close button, Да", [&] { W.close(); }, QMessageBox::Yes},
      {"the window's close button, Нет", [&] { W.close(); }, QMessageBox::No},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.How);
    bool VisibleAfterRequest = false;
    bool StopAsked = false;
    Run.Script = [&](IRunUI& aUI) {
      OnGuiThread(&W, [&] {
        Case.Close();
        VisibleAfterRequest = W.isVisible();
      });
      StopAsked = InterruptRequested();
      aUI.AppendLogLine(u"[21.01.2020 10:00:00]: строка после просьбы закрыть");
    };
    W.Shown.clear();
    W.QuestionAnswer = Case.Answer;
    W.show();
    W.FileAnswer = MakeFile(Dir, QStringLiteral("a.xls"));
    W.bOpenXLSFile->click();

    W.bConvert->click();

    const bool Yes = Case.Answer == QMessageBox::Yes;
    EXPECT_TRUE(VisibleAfterRequest);
    EXPECT_EQ(StopAsked, Yes);
    EXPECT_EQ(W.isVisible(), !Yes);
    EXPECT_FALSE(InterruptRequested()) << "the request ends with its run";
    ASSERT_EQ(W.Count(TShownDialog::MessageBox), 1u);
    EXPECT_EQ(W.Shown.back().Text, QStringLiteral("Прервать конвертацию?"));
    EXPECT_EQ(W.mLog->toPlainText(), QStringLiteral("[21.01.2020 10:00:00]: строка после просьбы закрыть"));
    EXPECT_FALSE(W.DoConvert());
    EXPECT_FALSE(W.Running());
  }
  EXPECT_EQ(Run.Names.size(), 3u);
}

// A user who leaves "Прервать конвертацию?" open: the question is a real modal box, answered Да
// only if it is still open long after the run has ended.
class TLingeringUserWindow : public TTestWindow {
 public:
  using TTestWindow::TTestWindow;
  std::promise<void> QuestionOpen;
  bool Linger = true;  // false: the question is answered at once (QuestionAnswer)
  bool AnsweredYesLate = false;

 protected:
  int ExecDialog(QDialog& aDialog) override {
    auto* Box = qobject_cast<QMessageBox*>(&aDialog);
    if (Box == nullptr || !Linger || Box->text() != QStringLiteral("Прервать конвертацию?"))
      return TTestWindow::ExecDialog(aDialog);
    Shown.push_back({TShownDialog::MessageBox, Box->windowTitle(), Box->text(), Box->icon(), {}, {}, {},
                     QLineEdit::Normal, false});
    QTimer Late;
    Late.setSingleShot(true);
    QObject::connect(&Late, &QTimer::timeout, Box, [this, Box] {
      AnsweredYesLate = true;
      Box->button(QMessageBox::Yes)->click();
    });
    Late.start(20000);
    QuestionOpen.set_value();
    return Box->exec();
  }
};

// The stop question follows the run. Left open until the run ends, it closes by itself: the run
// was not stopped, its last log line stands and the window stays. Да while the run still goes
// stops it and closes the window; Да the run could no longer heed (its file was already written)
// leaves the window open on the line that says how the run ended.
TEST(MainWindow, TheStopQuestionFollowsTheRun) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Input = MakeFile(Dir, QStringLiteral("a.xls"));
  const std::u16string Written = Dir.filePath(QStringLiteral("out.xml")).toStdU16String();
  enum TUser { LeavesItOpen, YesInTime, YesTooLate };
  struct {
    const char* How;
    TUser User;
    bool Stopped;
    QString LastLine;
    bool Visible;
  } const Cases[] = {
      {"left open until the run ends", LeavesItOpen, false, QStringLiteral("[21.01.2020 10:00:01]: Выгрузка завершена!"), true},
      {"Да while the run goes", YesInTime, true,
       QStringLiteral("[21.01.2020 10:00:01]: Конвертация прервана по запросу пользователя: ничего не записано."), false},
      {"Да after the file was written", YesTooLate, false, QStringLiteral("[21.01.2020 10:00:01]: Выгрузка завершена!"), true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.How);
    std::unique_ptr<TLingeringUserWindow> W;
    bool StopSeen = false;
    auto Run = [&](const std::u16string&, TDocumentFormat, IRunUI& aUI) {
      aUI.AppendLogLine(u"[21.01.2020 10:00:00]: XML-выгрузка товарной накладной №15");
      // The user closes the window while the run goes.
      QMetaObject::invokeMethod(W.get(), [&] { W->close(); }, Qt::QueuedConnection);
      TRunResult Result;
      if (Case.User == LeavesItOpen) {
        // The run ends while the question is open.
        EXPECT_EQ(W->QuestionOpen.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
      } else {
        // The answer comes first.
        for (int I = 0; I < 3000 && !InterruptRequested(); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      StopSeen = InterruptRequested();
      if (Case.User == YesInTime && StopSeen) {
        aUI.AppendLogLine(u"[21.01.2020 10:00:01]: Конвертация прервана по запросу пользователя: ничего не записано.");
        Result.Outcome = TRunOutcome::Interrupted;
      } else {
        aUI.AppendLogLine(u"[21.01.2020 10:00:01]: Выгрузка завершена!");
        Result.Outcome = TRunOutcome::Done;
        Result.OutputFile = Written;
      }
      return Result;
    };
    W = std::make_unique<TLingeringUserWindow>(Run);
    W->QuestionAnswer = QMessageBox::Yes;
    W->Linger = Case.User == LeavesItOpen;
    W->show();
    W->ChooseFile(Input);
    W->bConvert->click();

    EXPECT_EQ(StopSeen, Case.Stopped || Case.User == YesTooLate);
    EXPECT_FALSE(W->AnsweredYesLate) << "the question outlived the run";
    ASSERT_EQ(W->Count(TShownDialog::MessageBox), 1u);
    EXPECT_EQ(W->Shown.back().Text, QStringLiteral("Прервать конвертацию?"));
    EXPECT_EQ(W->isVisible(), Case.Visible);
    EXPECT_TRUE(W->mLog->toPlainText().endsWith(Case.LastLine)) << W->mLog->toPlainText().toStdString();
    EXPECT_FALSE(InterruptRequested()) << "the request ends with its run";
    EXPECT_FALSE(W->Running());
    // The window still works: the next close, with no run, closes it.
    W->close();
    EXPECT_FALSE(W->isVisible());
  }
}

TEST(MainWindow, PasswordIsAskedInAMaskedDialog) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  TScriptedRun Run;
  std::vector<std::pair<bool, std::u16string>> Answers;
  Run.Script = [&](IRunUI& aUI) {
    for (bool Retry : {false, true, true}) {
      std::u16string Password = u"прежний";
      const bool Given = aUI.AskPassword(u"/tmp/папка/секрет.xls", Retry, Password);
      Answers.emplace_back(Given, Password);
    }
  };
  TTestWindow W(Run.Function());
  W.show();
  W.FileAnswer = MakeFile(Dir, QStringLiteral("a.xls"));
  W.bOpenXLSFile->click();
  // An empty password is a password too; no answer left means Cancel.
  W.PasswordAnswers = {QStringLiteral("тайна 1"), QString()};

  W.bConvert->click();

  const std::vector<std::pair<bool, std::u16string>> Expected = {
      {true, u"тайна 1"}, {true, u""}, {false, u"прежний"}};
  EXPECT_EQ(Answers, Expected);
  ASSERT_EQ(W.Count(TShownDialog::PasswordDialog), 3u);
  const QString Labels[] = {
      QStringLiteral("Введите пароль к файлу «секрет.xls»:"),
      QStringLiteral("Пароль не подошёл. Введите пароль к файлу «секрет.xls» ещё раз:"),
      QStringLiteral("Пароль не подошёл. Введите пароль к файлу «секрет.xls» ещё раз:"),
  };
  // The file choice, the folder choice before reading, then the passwords.
  ASSERT_EQ(W.Shown.size(), 5u);
  EXPECT_EQ(W.Shown[1].Kind, TShownDialog::FolderDialog);
  for (size_t I = 0; I < 3; ++I) {
    const TShownDialog& D = W.Shown[2 + I];
    EXPECT_EQ(D.Kind, TShownDialog::PasswordDialog);
    EXPECT_EQ(D.Title, QStringLiteral("Файл защищён паролем"));
    EXPECT_EQ(D.Text, Labels[I]);
    EXPECT_EQ(D.Echo, QLineEdit::Password);
    EXPECT_FALSE(D.BusyCursor) << "a question to the user comes with the normal cursor";
  }
  EXPECT_FALSE(W.mLog->toPlainText().contains(QStringLiteral("тайна")));
}

TEST(MainWindow, FoldersAreRememberedAcrossARestart) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("in")));
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("out")));
  const QString Input = MakeFile(Dir, QStringLiteral("in/a.xls"));
  const QString Other = MakeFile(Dir, QStringLiteral("b.xls"));
  TScriptedRun Run;
  Run.Script = [](IRunUI& aUI) {
    std::u16string Folder;
    aUI.ChooseOutputFolder(Folder);
  };
  {
    TTestWindow First(Run.Function());
    First.FileAnswer = Input;
    First.FolderAnswer = Dir.filePath(QStringLiteral("out"));
    First.bOpenXLSFile->click();
    First.bConvert->click();
    ASSERT_EQ(First.Count(TShownDialog::FolderDialog), 1u);
  }

  // The program started again: the file choice opens where the last one ended, the folder
  // choice where the last XML file went, even for a spreadsheet from elsewhere.
  TTestWindow Second(Run.Function());
  Second.FileAnswer = Other;
  Second.bOpenXLSFile->click();
  ASSERT_EQ(Second.Shown.size(), 1u);
  EXPECT_EQ(QDir(Second.Shown[0].Start), QDir(Dir.filePath(QStringLiteral("in"))));
  Second.bConvert->click();
  ASSERT_EQ(Second.Shown.size(), 2u);
  EXPECT_EQ(QDir(Second.Shown[1].Start), QDir(Dir.filePath(QStringLiteral("out"))));

  // A remembered folder that is gone is not offered: the XML file goes beside its spreadsheet.
  ASSERT_TRUE(QDir(Dir.filePath(QStringLiteral("out"))).removeRecursively());
  TTestWindow Third(Run.Function());
  Third.FileAnswer = Input;
  Third.bOpenXLSFile->click();
  Third.bConvert->click();
  ASSERT_EQ(Third.Shown.size(), 2u);
  EXPECT_EQ(QDir(Third.Shown[0].Start), QDir(Dir.path())) << "where the second start's choice ended";
  EXPECT_EQ(QDir(Third.Shown[1].Start), QDir(Dir.filePath(QStringLiteral("in"))));
}

// The format the user chose goes to every run and is the choice of the next start; the first
// start writes 5.03, the one operators accept, and 5.01 stays in the list.
TEST(MainWindow, TheFormatChoiceGoesToTheRunAndSurvivesARestart) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Input = MakeFile(Dir, QStringLiteral("a.xls"));
  TScriptedRun Run;
  {
    TTestWindow First(Run.Function());
    EXPECT_EQ(First.cbFormat->currentText(), QStringLiteral("5.03"));
    EXPECT_EQ(First.DocumentFormat(), df503);
    First.ChooseFile(Input);
    First.bConvert->click();
    First.cbFormat->setCurrentIndex(First.cbFormat->findText(QStringLiteral("5.01")));
    EXPECT_EQ(First.DocumentFormat(), df501);
    First.bConvert->click();
  }
  EXPECT_EQ(Run.Formats, (std::vector<TDocumentFormat>{df503, df501}));

  TTestWindow Second(Run.Function());
  EXPECT_EQ(Second.cbFormat->currentText(), QStringLiteral("5.01"));
  Second.ChooseFile(Input);
  Second.bConvert->click();
  ASSERT_EQ(Run.Formats.size(), 3u);
  EXPECT_EQ(Run.Formats[2], df501);
  Second.cbFormat->setCurrentIndex(Second.cbFormat->findText(QStringLiteral("5.03")));

  TTestWindow Third(Run.Function());
  EXPECT_EQ(Third.cbFormat->currentText(), QStringLiteral("5.03"));

  // A setting no format has (written by hand, or by a later version) leaves the default.
  QSettings().setValue(QStringLiteral("Document/Format"), QStringLiteral("6.00"));
  TTestWindow Fourth(Run.Function());
  EXPECT_EQ(Fourth.DocumentFormat(), df503);
}

// During a run the format cannot change under it.
TEST(MainWindow, TheFormatIsFixedDuringARun) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  bool EnabledDuringRun = true;
  Run.Script = [&](IRunUI&) { OnGuiThread(&W, [&] { EnabledDuringRun = W.cbFormat->isEnabled(); }); };
  W.ChooseFile(MakeFile(Dir, QStringLiteral("a.xls")));
  W.bConvert->click();
  EXPECT_FALSE(EnabledDuringRun);
  EXPECT_TRUE(W.cbFormat->isEnabled());
}

TEST(MainWindow, AFileFromTheCommandLineIsChosenAsWithTheButton) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Input = MakeFile(Dir, QStringLiteral("накладная.xls"));
  const QString Here = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Dir.path()));
  const TCommandLine CommandLine = ParseCommandLine({QStringLiteral("upd-converter"), QStringLiteral("накладная.xls")});
  TScriptedRun Run;
  TTestWindow W(Run.Function());
  W.mLog->setPlainText(QStringLiteral("строка"));
  W.ChooseFile(CommandLine.FileName);
  QDir::setCurrent(Here);

  EXPECT_EQ(W.eXLSFile->text(), Input) << "a name relative to where the program started";
  EXPECT_EQ(W.eXLSFile->toolTip(), Input);
  EXPECT_TRUE(W.mLog->toPlainText().isEmpty());
  W.bConvert->click();
  ASSERT_EQ(Run.Names.size(), 1u);
  EXPECT_EQ(Run.Names[0], Input.toStdU16String());
  W.bOpenXLSFile->click();
  ASSERT_EQ(W.Count(TShownDialog::FileDialog), 1u);
  EXPECT_EQ(QDir(W.Shown.back().Start), QDir(Dir.path()));
}

}  // namespace
}  // namespace upd
