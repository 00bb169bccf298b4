#pragma once
// The main window: pick the delivery note, start a conversion, read what it reported, close.
// The window stays thin: the conversion itself is a function handed in at construction, and
// every dialog goes through ExecDialog, so that tests can answer them without a user.
// The conversion runs on a thread of its own, so that the window keeps painting and moving while
// LibreOffice prepares a file or a large workbook is read; whatever the run asks of the window
// (IRunUI) is carried over to the window's thread, and the dialogs answer back.

#include <QMainWindow>
#include <QMessageBox>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/RunUI.h"
#include "app/uMain.h"

class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace upd {

// One conversion of the file named in the file field into the format chosen in the window,
// driving the window through IRunUI. The program passes RunConversion bound to its data module.
using TRunFunction =
    std::function<TRunResult(const std::u16string& aFileFieldText, TDocumentFormat aFormat, IRunUI& aUI)>;

// What a close request does: caNone keeps the window open, caHide lets it close.
enum TCloseAction { caNone, caHide };

class TfMain : public QMainWindow, public IRunUI {
  Q_OBJECT

 public:
  explicit TfMain(TRunFunction aRun, QWidget* aParent = nullptr);
  ~TfMain() override;

  // True from a press of "Конвертировать" until the end of the run it starts.
  bool DoConvert() const { return FDoConvert; }
  // True while a conversion runs.
  bool Running() const { return FRunning; }
  // The format chosen in "Формат:", kept across restarts; the next run writes it.
  TDocumentFormat DocumentFormat() const;

  // A file chosen from outside the window (the command line, a file manager's "Open with"):
  // the same as a choice with "...". A folder is the same as its drop onto the window.
  void ChooseFile(const QString& aFileName);

  // The file the user chose, as the file choice leaves it: a name that exists stays as it is; one
  // that does not exist and has no extension gets ".xls". Public for the drop of a file onto the
  // window and for tests.
  static QString WithDefaultExtension(const QString& aFileName);
  // The local files the data names, a folder standing for its workbooks (.xls, .xlsx, .xlsm) and
  // exchange files (FolderInputs); nothing when it names anything else.
  static QStringList DroppedFileNames(const QMimeData* aData);
  // Several files chosen at once (dropped, or picked together with "..."): "Конвертировать"
  // converts them all into one folder. One file is a choice as ChooseFile makes it.
  void ChooseFiles(const QStringList& aFileNames);
  // The files the next conversion takes, when several are chosen.
  const QStringList& BatchFiles() const { return FBatchFiles; }
  // What the list of a batch says of one file: done, rejected with the count of problems, or
  // not written with the reason (the last line of its run log, aLog).
  static QString BatchOutcome(const TRunResult& aResult, const QString& aLog);

  // IRunUI
  void AppendLogLine(const std::u16string& aLine) override;
  std::u16string LogText() const override;
  bool ChooseOutputFolder(std::u16string& aFolder) override;
  void ShowMessage(const std::u16string& aText) override;
  void ShowUncaughtError(const std::u16string& aText) override;
  void ReportProgress(double aRate) override;
  void ReportStatus(const std::u16string& aText) override;
  bool AskPassword(const std::u16string& aFileName, bool aRetry, std::u16string& aPassword) override;

  // Controls, under the names the rest of the program and the tests know them by.
  QWidget* pHeading = nullptr;
  QLabel* iHeading = nullptr;
  QLabel* lHeading1 = nullptr;
  QLabel* lHeading2 = nullptr;
  QGroupBox* AdvGroupBox1 = nullptr;
  QLineEdit* eXLSFile = nullptr;
  QPushButton* bOpenXLSFile = nullptr;
  QListWidget* lbFiles = nullptr;  // the files of a batch and how each ended
  QPlainTextEdit* mLog = nullptr;
  QGroupBox* AdvGroupBox2 = nullptr;
  QLabel* lFormat = nullptr;
  QComboBox* cbFormat = nullptr;
  QPushButton* bConvert = nullptr;
  // The printed form of the document written from the file now chosen (or from the batch's file
  // chosen in the list): a print preview.
  QPushButton* bPrintForm = nullptr;
  QPushButton* bClose = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanel = nullptr;
  QProgressBar* pbReading = nullptr;

  // The line of the status bar before the first run.
  static const QString kStatusInfo;
  // The status bar's line after a run: how it ended (aFailed: with a failure it did not catch).
  static QString OutcomeStatus(const TRunResult& aResult, bool aFailed);

 public slots:
  void bOpenXLSFileClick();
  void bConvertClick();
  void bCloseClick();
  void bPrintFormClick();

 protected:
  // Runs a modal dialog the window has set up and returns its result (QDialog::Accepted when
  // the user confirmed). The one place where the window waits for the user; tests override it.
  virtual int ExecDialog(QDialog& aDialog);

  void closeEvent(QCloseEvent* aEvent) override;
  void dragEnterEvent(QDragEnterEvent* aEvent) override;
  void dragMoveEvent(QDragMoveEvent* aEvent) override;
  void dropEvent(QDropEvent* aEvent) override;
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

 private:
  void FormCreate();
  void FormClose(TCloseAction& Action);
  // The conversion a press of "Конвертировать" asked for, once the window has stayed open.
  void Convert();
  void BuildControls();
  void CenterOnScreen();
  // The file field after a choice: the path with the ".xls" rule, and the same as its hint.
  void SetChosenFile(const QString& aFileName);
  void ClearChosenFile();
  void ShowBox(QMessageBox::Icon aIcon, const QString& aCaption, const QString& aText);
  // ExecDialog with the normal cursor over the dialog while a run shows the busy one.
  int ShowDialog(QDialog& aDialog);
  // "Прервать конвертацию?" with Да and Нет: true for Да. The end of the run closes the question
  // as if Нет had been answered.
  bool AskInterrupt();
  void EndProgress();
  // The folder dialog; the chosen folder, or empty text when the user cancelled.
  QString AskOutputFolder();
  // Asks for the output folder before the input is read and checks that the XML file can be
  // written there; false (the user told why) when it cannot.
  bool FolderFirst();
  // True, with the user told why in a box and the status bar (after aNotWritten), when the XML
  // files cannot be written into aFolder.
  bool FolderRefused(const QString& aFolder, const QString& aNotWritten);
  // Runs aWork (the conversion of the file field's text, or of a batch) on its own thread and
  // keeps the window's events going until it ends; the failure it did not catch comes back in
  // aFailure.
  bool RunInBackground(const std::function<void()>& aWork, std::u16string& aFailure);
  // The conversion of several files into one folder, one after the other, and the list of how
  // each ended.
  void ConvertBatch();
  // "Файл 2 из 5: " while a batch runs, else nothing.
  QString BatchPrefix() const;
  // A row of the batch's list chosen: its file's run log into the memo.
  void ShowBatchFileLog(int aRow);
  // The run whose document "Печатная форма" shows for the choice now made: the batch's row
  // chosen in the list, or the last run while its file is the one in the file field; an empty
  // result when no document was written from the file now chosen.
  TRunResult PrintableResult() const;
  void UpdatePrintButton();
  void SetRunning(bool aRunning);
  // The folders the last choices ended in, kept across restarts.
  void SetLastInputFolder(const QString& aFolder);
  void SetLastOutputFolder(const QString& aFolder);

  TRunFunction FRun;
  // What the last run left: the printed form is drawn from its document.
  TRunResult FLastResult;
  // The file field's text that run converted: its document is printed only while that file is
  // still the one chosen.
  QString FLastInput;
  // How each file of the last batch ended, in the order of the list: a written file chosen in the
  // list is the one "Печатная форма" shows.
  std::vector<TRunResult> FBatchResults;
  bool FDoConvert = false;
  bool FRunning = false;
  bool FCloseAfterRun = false;
  // The close came after the run had ended, no question asked: the window closes whatever the run
  // wrote.
  bool FClosePlain = false;
  // The run's thread has finished; set on the window's thread after the run's last calls to it.
  bool FRunEnded = false;
  // The stop question while it is open.
  QMessageBox* FInterruptQuestion = nullptr;
  // The phase of the run the status bar shows (window thread only).
  QString FPhase;
  // The last percentage sent to the status bar; written by the run's thread.
  std::atomic<int> FProgressPercent{-1};
  // The folder asked for before the run (FolderFirst), which the run's own choice then takes.
  bool FFolderAsked = false;
  QString FChosenFolder;
  QStringList FBatchFiles;
  QStringList FBatchLogs;  // each file's run log, in the order of the list
  // The batch's size (0: no batch) and the file being converted; read by the run's thread.
  std::atomic<int> FBatchCount{0};
  std::atomic<int> FBatchIndex{0};
  QString FLastInputFolder;
  QString FLastOutputFolder;
};

}  // namespace upd
