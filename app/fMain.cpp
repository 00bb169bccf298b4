#include "app/fMain.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputDialog>
#include <QSettings>
#include <QThread>
#include <QAbstractItemView>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <thread>

#include "platform/Process.h"
#include "document/uDeliveryNoteBuilder.h"
#include "platform/CodePage.h"
#include "app/fPrintPreview.h"
#include "print/PrintedFormPainter.h"
#include "platform/ComShim.h"
#include "app/uExchangeFile.h"
#include "app/uOutputFolder.h"

// The pictures live in a static library, where nothing references the resource object; the
// registration has to be asked for by name, and from the global namespace.
static void InitMainWindowResources() { Q_INIT_RESOURCE(fMain); }

namespace upd {

namespace {

const int kClientWidth = 509;
const int kClientHeight = 400;
const int kHeadingHeight = 64;
const int kStatusBarHeight = 19;

const QString kInputFolderKey = QStringLiteral("Folders/LastFile");
const QString kOutputFolderKey = QStringLiteral("Folders/LastOutput");
// The format by its name ("5.03"), so that a setting stays readable and a later list keeps it.
const QString kFormatKey = QStringLiteral("Document/Format");

// A call that the run's thread makes on the window: on the window's thread, waiting for it (a
// dialog's answer, the run log's text) or not (a log line, the status). Calls made on the
// window's thread itself run at once. Posted calls keep their order, and a waiting call comes
// after every call posted before it.
void OnWindowThread(QObject* aWindow, const std::function<void()>& aCall) {
  if (QThread::currentThread() == aWindow->thread())
    aCall();
  else
    QMetaObject::invokeMethod(aWindow, aCall, Qt::BlockingQueuedConnection);
}

void PostToWindow(QObject* aWindow, std::function<void()> aCall) {
  if (QThread::currentThread() == aWindow->thread())
    aCall();
  else
    QMetaObject::invokeMethod(aWindow, std::move(aCall), Qt::QueuedConnection);
}

// Tahoma is what the window was laid out for; on Linux it is rarely present, and the condensed
// DejaVu face is the nearest in width, the regular one the nearest that is always there.
QFont WindowFont(int aPixelSize, bool aBold) {
  QFont Font;
  Font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  Font.setPixelSize(aPixelSize);
  Font.setBold(aBold);
  return Font;
}

// The folder choice of a run: the instruction above a folder browser, like the shell's folder
// dialog the users know. Qt's own file dialog is embedded because no native one shows an
// instruction text.
class TFolderDialog : public QDialog {
 public:
  TFolderDialog(QWidget* aOwner, const QString& aCaption, const QString& aTitle) : QDialog(aOwner) {
    setObjectName(QStringLiteral("FolderDialog"));
    setWindowTitle(aCaption);
    auto* Layout = new QVBoxLayout(this);
    auto* Instruction = new QLabel(aTitle, this);
    Instruction->setObjectName(QStringLiteral("lInstruction"));
    FBrowser = new QFileDialog(this);
    FBrowser->setWindowFlags(Qt::Widget);  // a dialog is a window of its own unless told otherwise
    FBrowser->setOption(QFileDialog::DontUseNativeDialog);
    FBrowser->setFileMode(QFileDialog::Directory);
    FBrowser->setOption(QFileDialog::ShowDirsOnly);
    FBrowser->setLabelText(QFileDialog::LookIn, QStringLiteral("Обзор:"));
    FBrowser->setLabelText(QFileDialog::FileName, QStringLiteral("Папка:"));
    // Only folders are shown: a type choice would offer nothing.
    for (const char* Name : {"fileTypeCombo", "fileTypeLabel"})
      if (auto* Widget = FBrowser->findChild<QWidget*>(QLatin1String(Name))) Widget->hide();
    FBrowser->setLabelText(QFileDialog::Accept, QStringLiteral("Выбрать"));
    FBrowser->setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    Layout->addWidget(Instruction);
    Layout->addWidget(FBrowser, 1);
    FBrowser->setVisible(true);
    connect(FBrowser, &QFileDialog::finished, this, &QDialog::done);
    resize(600, 440);
  }

  QString Directory() const { return FBrowser->selectedFiles().value(0); }
  void SetDirectory(const QString& aFolder) { FBrowser->setDirectory(aFolder); }

 private:
  QFileDialog* FBrowser = nullptr;
};

}  // namespace

const QString TfMain::kStatusInfo =
    QStringLiteral("Выберите файл накладной (.xls, .xlsx) и нажмите «Конвертировать»");

TfMain::TfMain(TRunFunction aRun, QWidget* aParent) : QMainWindow(aParent), FRun(std::move(aRun)) {
  InitMainWindowResources();
  BuildControls();
  FormCreate();
}

TfMain::~TfMain() = default;

void TfMain::BuildControls() {
  setWindowTitle(QStringLiteral("Товарная накладная - Конвертер (v. 2020. 1)"));
  // Only the close button: the window has one fixed size and is the whole program.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  QIcon Icon;
  Icon.addFile(QStringLiteral(":/upd-converter/icon-64.png"));
  Icon.addFile(QStringLiteral(":/upd-converter/icon-256.png"));
  setWindowIcon(Icon);
  setFont(WindowFont(11, false));
  setAcceptDrops(true);

  auto* Central = new QWidget(this);
  Central->setObjectName(QStringLiteral("Central"));
  auto* CentralLayout = new QVBoxLayout(Central);
  CentralLayout->setContentsMargins(0, 0, 0, 0);
  CentralLayout->setSpacing(0);

  // Heading: the picture at the left edge, the two heading lines beside it.
  auto* Heading = new QFrame(Central);
  pHeading = Heading;
  Heading->setObjectName(QStringLiteral("pHeading"));
  Heading->setFixedHeight(kHeadingHeight);
  Heading->setStyleSheet(QStringLiteral("#pHeading { background: white; border-bottom: 1px solid #c9ced6; }"));
  iHeading = new QLabel(Heading);
  iHeading->setObjectName(QStringLiteral("iHeading"));
  iHeading->setGeometry(0, 0, 64, 64);
  iHeading->setPixmap(QPixmap(QStringLiteral(":/upd-converter/icon-64.png")));
  lHeading1 = new QLabel(QStringLiteral("Товарная накладная"), Heading);
  lHeading1->setObjectName(QStringLiteral("lHeading1"));
  lHeading1->setFont(WindowFont(19, true));
  lHeading1->setStyleSheet(QStringLiteral("color: #4a4f57;"));
  lHeading1->setGeometry(74, 3, kClientWidth - 80, 24);
  lHeading2 = new QLabel(QStringLiteral("Конвертер УПД в XML"), Heading);
  lHeading2->setObjectName(QStringLiteral("lHeading2"));
  lHeading2->setFont(WindowFont(27, true));
  lHeading2->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
  lHeading2->setGeometry(74, 25, kClientWidth - 80, 36);
  CentralLayout->addWidget(Heading);

  auto* Body = new QWidget(Central);
  auto* BodyLayout = new QVBoxLayout(Body);
  BodyLayout->setContentsMargins(3, 3, 3, 3);
  BodyLayout->setSpacing(3);
  // Group boxes as the users know them from the Windows program: the caption sits in the frame.
  Body->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid #b9c1cc; border-radius: 3px; margin-top: 6px; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px;"
      " color: #1f3b63; }"
      "#AdvGroupBox2 { margin-top: 0px; }"));

  AdvGroupBox1 = new QGroupBox(QStringLiteral(" Файл товарной накладной "), Body);
  AdvGroupBox1->setObjectName(QStringLiteral("AdvGroupBox1"));
  AdvGroupBox1->setFixedHeight(50);
  auto* FileLayout = new QHBoxLayout(AdvGroupBox1);
  FileLayout->setContentsMargins(11, 10, 11, 10);
  FileLayout->setSpacing(6);
  eXLSFile = new QLineEdit(AdvGroupBox1);
  eXLSFile->setObjectName(QStringLiteral("eXLSFile"));
  eXLSFile->setReadOnly(true);
  eXLSFile->setFixedSize(435, 21);
  eXLSFile->installEventFilter(this);
  bOpenXLSFile = new QPushButton(QStringLiteral("..."), AdvGroupBox1);
  bOpenXLSFile->setObjectName(QStringLiteral("bOpenXLSFile"));
  bOpenXLSFile->setFixedSize(40, 21);
  bOpenXLSFile->setAutoDefault(false);
  FileLayout->addWidget(eXLSFile);
  FileLayout->addWidget(bOpenXLSFile);
  FileLayout->addStretch(1);
  BodyLayout->addWidget(AdvGroupBox1);

  // The files of a batch with how each ended; hidden while one file is converted.
  lbFiles = new QListWidget(Body);
  lbFiles->setObjectName(QStringLiteral("lbFiles"));
  lbFiles->setFixedHeight(96);
  lbFiles->hide();
  BodyLayout->addWidget(lbFiles);
  connect(lbFiles, &QListWidget::currentRowChanged, this, &TfMain::ShowBatchFileLog);
  connect(lbFiles, &QListWidget::currentRowChanged, this, &TfMain::UpdatePrintButton);

  mLog = new QPlainTextEdit(Body);
  mLog->setObjectName(QStringLiteral("mLog"));
  mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mLog->viewport()->installEventFilter(this);
  BodyLayout->addWidget(mLog, 1);

  AdvGroupBox2 = new QGroupBox(Body);
  AdvGroupBox2->setObjectName(QStringLiteral("AdvGroupBox2"));
  AdvGroupBox2->setFixedHeight(44);
  auto* ButtonLayout = new QHBoxLayout(AdvGroupBox2);
  ButtonLayout->setContentsMargins(6, 6, 6, 6);
  ButtonLayout->setSpacing(6);
  // The format of the document, at the left of the panel: the buttons keep their place.
  lFormat = new QLabel(QStringLiteral("Формат:"), AdvGroupBox2);
  lFormat->setObjectName(QStringLiteral("lFormat"));
  cbFormat = new QComboBox(AdvGroupBox2);
  cbFormat->setObjectName(QStringLiteral("cbFormat"));
  for (int Fmt = 0; Fmt < kDocumentFormatCount; ++Fmt)
    cbFormat->addItem(QString::fromLatin1(DocumentFormatName(TDocumentFormat(Fmt))), Fmt);
  cbFormat->setFixedSize(70, 22);
  lFormat->setBuddy(cbFormat);
  bConvert = new QPushButton(QStringLiteral("Конвертировать"), AdvGroupBox2);
  bConvert->setObjectName(QStringLiteral("bConvert"));
  bConvert->setFixedSize(120, 30);
  bConvert->setAutoDefault(false);
  bClose = new QPushButton(QStringLiteral("Закрыть"), AdvGroupBox2);
  bClose->setObjectName(QStringLiteral("bClose"));
  bClose->setFixedSize(120, 30);
  bClose->setAutoDefault(false);
  ButtonLayout->addWidget(lFormat);
  ButtonLayout->addWidget(cbFormat);
  ButtonLayout->addStretch(1);
  bPrintForm = new QPushButton(QStringLiteral("Печатная форма"), AdvGroupBox2);
  bPrintForm->setObjectName(QStringLiteral("bPrintForm"));
  bPrintForm->setFixedSize(104, 30);
  // The panel has no more width to give: a pixel smaller keeps the caption whole.
  bPrintForm->setFont(WindowFont(10, false));
  bPrintForm->setAutoDefault(false);
  bPrintForm->setEnabled(false);
  bPrintForm->setToolTip(QStringLiteral("Печатная форма записанного документа: просмотр, печать, сохранение в PDF"));
  ButtonLayout->addWidget(bPrintForm);
  ButtonLayout->addWidget(bConvert);
  ButtonLayout->addWidget(bClose);
  BodyLayout->addWidget(AdvGroupBox2);

  CentralLayout->addWidget(Body, 1);
  setCentralWidget(Central);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setFixedHeight(kStatusBarHeight);
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setStyleSheet(QStringLiteral(
      "#StatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7f8fa, stop:1 #e3e7ec);"
      " border-top: 1px solid #c9ced6; }"
      "#StatusBar::item { border: none; }"));
  StatusPanel = new QLabel(StatusBar);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel->setStyleSheet(QStringLiteral("color: #3c4250; padding-left: 3px;"));
  StatusBar->addWidget(StatusPanel, 1);
  pbReading = new QProgressBar(StatusBar);
  pbReading->setObjectName(QStringLiteral("pbReading"));
  pbReading->setRange(0, 100);
  pbReading->setFixedSize(120, 13);
  pbReading->setTextVisible(false);
  pbReading->hide();
  StatusBar->addPermanentWidget(pbReading);
  setStatusBar(StatusBar);

  connect(bOpenXLSFile, &QPushButton::clicked, this, &TfMain::bOpenXLSFileClick);
  connect(bConvert, &QPushButton::clicked, this, &TfMain::bConvertClick);
  connect(bClose, &QPushButton::clicked, this, &TfMain::bCloseClick);
  connect(bPrintForm, &QPushButton::clicked, this, &TfMain::bPrintFormClick);
  // Another file chosen (or typed): the last run's document is not its document.
  connect(eXLSFile, &QLineEdit::textChanged, this, &TfMain::UpdatePrintButton);

  setFixedSize(kClientWidth, kClientHeight);
  CenterOnScreen();
}

void TfMain::CenterOnScreen() {
  if (QScreen* Screen = screen()) {
    const QRect Area = Screen->availableGeometry();
    move(Area.center() - QPoint(width() / 2, height() / 2));
  }
}

void TfMain::FormCreate() {
  FDoConvert = false;
  StatusPanel->setText(kStatusInfo);
  const QSettings Settings;
  FLastInputFolder = Settings.value(kInputFolderKey).toString();
  FLastOutputFolder = Settings.value(kOutputFolderKey).toString();
  // A name no format has (a setting from elsewhere) leaves the default.
  TDocumentFormat Format = kDefaultDocumentFormat;
  FindDocumentFormat(Settings.value(kFormatKey).toString().toStdString(), Format);
  cbFormat->setCurrentIndex(cbFormat->findData(static_cast<int>(Format)));
  connect(cbFormat, &QComboBox::currentIndexChanged, this,
          [this] { QSettings().setValue(kFormatKey, QString::fromLatin1(DocumentFormatName(DocumentFormat()))); });
}

TDocumentFormat TfMain::DocumentFormat() const {
  return static_cast<TDocumentFormat>(cbFormat->currentData().toInt());
}

void TfMain::SetLastInputFolder(const QString& aFolder) {
  FLastInputFolder = aFolder;
  QSettings().setValue(kInputFolderKey, aFolder);
}

void TfMain::SetLastOutputFolder(const QString& aFolder) {
  FLastOutputFolder = aFolder;
  QSettings().setValue(kOutputFolderKey, aFolder);
}

QString TfMain::WithDefaultExtension(const QString& aFileName) {
  if (aFileName.isEmpty()) return aFileName;
  // A name that is there is the file meant, extension or not (a mail attachment saved without one).
  if (QFileInfo::exists(aFileName)) return aFileName;
  const qsizetype NameStart = aFileName.lastIndexOf(QLatin1Char('/')) + 1;
  if (aFileName.indexOf(QLatin1Char('.'), NameStart) >= 0) return aFileName;
  return aFileName + QStringLiteral(".xls");
}

QStringList TfMain::DroppedFileNames(const QMimeData* aData) {
  if (aData == nullptr || !aData->hasUrls()) return {};
  QStringList Names;
  for (const QUrl& Url : aData->urls()) {
    if (!Url.isLocalFile()) return {};
    const QString Name = Url.toLocalFile();
    if (Name.isEmpty()) return {};
    if (!QFileInfo(Name).isDir()) {
      Names += Name;
      continue;
    }
    // A folder is its workbooks and exchange files, as upd-convert takes it.
    for (const std::u16string& F : FolderInputs(Name.toStdU16String())) Names += QString::fromStdU16String(F);
  }
  return Names;
}

void TfMain::ChooseFiles(const QStringList& aFileNames) {
  if (FRunning || aFileNames.isEmpty()) return;
  if (aFileNames.size() == 1) {
    ChooseFile(aFileNames.front());
    return;
  }
  mLog->clear();
  FBatchResults.clear();
  lbFiles->clear();
  lbFiles->hide();
  FBatchFiles.clear();
  QStringList Names;
  for (const QString& F : aFileNames) {
    FBatchFiles += QFileInfo(F).absoluteFilePath();
    Names += QFileInfo(F).fileName();
  }
  eXLSFile->setText(QStringLiteral("Файлов: %1 — %2").arg(FBatchFiles.size()).arg(Names.join(QStringLiteral(", "))));
  eXLSFile->setToolTip(FBatchFiles.join(QLatin1Char('\n')));
  eXLSFile->setCursorPosition(0);
  SetLastInputFolder(QFileInfo(FBatchFiles.front()).absolutePath());
}

void TfMain::SetChosenFile(const QString& aFileName) {
  eXLSFile->setText(WithDefaultExtension(aFileName));
  eXLSFile->setToolTip(eXLSFile->text());
  eXLSFile->setCursorPosition(0);
}

void TfMain::ChooseFile(const QString& aFileName) {
  if (FRunning || aFileName.isEmpty()) return;
  const QFileInfo Info(aFileName);
  // A folder is taken as its drop onto the window would be.
  if (Info.isDir()) {
    QMimeData Folder;
    Folder.setUrls({QUrl::fromLocalFile(Info.absoluteFilePath())});
    const QStringList Names = DroppedFileNames(&Folder);
    if (!Names.isEmpty()) {
      ChooseFiles(Names);
      return;
    }
    ClearChosenFile();
    mLog->clear();
    ShowBox(QMessageBox::Warning, QStringLiteral("Внимание"),
            QStringLiteral("В папке %1 нет файлов, которые программа конвертирует.").arg(Info.absoluteFilePath()));
    return;
  }
  FBatchFiles.clear();
  lbFiles->hide();
  mLog->clear();
  SetChosenFile(Info.absoluteFilePath());
  SetLastInputFolder(Info.absolutePath());
}

void TfMain::ClearChosenFile() {
  FBatchFiles.clear();
  lbFiles->hide();
  eXLSFile->clear();
  eXLSFile->setToolTip(QString());
}

void TfMain::bOpenXLSFileClick() {
  CoUninitialize();
  CoInitializeEx(TComApartment::SingleThreaded);
  struct TApartmentRestore {
    ~TApartmentRestore() {
      CoUninitialize();
      CoInitializeEx(TComApartment::MultiThreaded);
    }
  } ApartmentRestore;

  mLog->clear();
  // Qt's own dialog everywhere: a native one may insist on an existing file, and the user may
  // type a new name here, which the run then reports as missing.
  QFileDialog Dialog(this, QStringLiteral("Загрузить файл"));
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList Filters = {
      QStringLiteral("Книги Excel (*.xls *.xlsx *.xlsm)"),
      QStringLiteral("MS Excel 2003 (*.xls)"),
      QStringLiteral("MS Excel 2007 (*.xlsx *.xlsm)"),
      QStringLiteral("XML-файлы УПД для проверки (*.xml)"),
  };
  Dialog.setNameFilters(Filters);
  Dialog.selectNameFilter(Filters.front());
  Dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
  Dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
  Dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
  Dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
  Dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
  // Like the system dialogs the users know, the choice starts where the last one ended.
  if (!FLastInputFolder.isEmpty() && QFileInfo(FLastInputFolder).isDir()) Dialog.setDirectory(FLastInputFolder);

  // Several files may be picked at once (Ctrl, Shift); the mode stays the one that takes a typed
  // name of a file that is not there yet.
  for (const char* View : {"listView", "treeView"})
    if (auto* Items = Dialog.findChild<QAbstractItemView*>(QLatin1String(View)))
      Items->setSelectionMode(QAbstractItemView::ExtendedSelection);

  const QStringList All = ShowDialog(Dialog) == QDialog::Accepted ? Dialog.selectedFiles() : QStringList();
  if (All.size() > 1) {
    ChooseFiles(All);
    return;
  }
  const QString Chosen = All.value(0);
  FBatchFiles.clear();
  lbFiles->hide();
  if (!Chosen.isEmpty()) {
    SetChosenFile(Chosen);
    SetLastInputFolder(QFileInfo(Chosen).absolutePath());
  } else {
    ClearChosenFile();
  }
}

void TfMain::bConvertClick() {
  FDoConvert = true;
  close();
  // FormClose has kept the window open; the run starts once that close request is over, so
  // that a close request during the run reaches the window (and waits for the run's end).
  if (FDoConvert) Convert();
}

void TfMain::bCloseClick() {
  FDoConvert = false;
  close();
}

// A document the schema check rejected is shown too, marked on every page: the user sees what
// the operator would refuse.
void TfMain::bPrintFormClick() {
  const TRunResult Result = PrintableResult();
  if (!OutcomeWritten(Result.Outcome)) return;
  TPrintedForm Form;
  try {
    Form = ReadPrintedForm(Utf16ToUtf8(Result.OutputFile));
  } catch (const EPrintedFormError& E) {
    ShowBox(QMessageBox::Warning, QStringLiteral("Внимание"), QString::fromUtf8(E.what()));
    return;
  }
  Form.Rejected = Result.Outcome == TRunOutcome::Rejected;
  // What the paper cannot show as the document has it joins the run's lines, where the user reads
  // the places to fix.
  AddUndrawableWarnings(Form);
  for (const std::string& W : Form.Warnings)
    mLog->appendPlainText(QString::fromStdU16String(RunLogLine(u"Внимание: " + Utf8ToUtf16(W))));
  TfPrintPreview Preview(std::move(Form), this);
  ShowDialog(Preview);
}

TRunResult TfMain::PrintableResult() const {
  if (!lbFiles->isHidden()) {
    const int Row = lbFiles->currentRow();
    if (Row < 0 || Row >= static_cast<int>(FBatchResults.size())) return {};
    return FBatchResults[static_cast<size_t>(Row)];
  }
  if (FLastInput.isEmpty() || eXLSFile->text() != FLastInput) return {};
  return FLastResult;
}

void TfMain::UpdatePrintButton() { bPrintForm->setEnabled(!FRunning && OutcomeWritten(PrintableResult().Outcome)); }

void TfMain::closeEvent(QCloseEvent* aEvent) {
  // A close request during a run (the window's close button, "Закрыть", the system) must not end
  // the program under the run: the user is asked whether to stop it. Yes stops it at its next step
  // (nothing written, LibreOffice ended) and the window closes once the run is over; no lets it
  // go on, and the window stays.
  // The question lasts no longer than the run: when the run ends while it is open, it closes by
  // itself and the window stays, its log ending as the run ended it. Yes given to a run that has
  // ended is no request.
  if (FRunning) {
    aEvent->ignore();
    if (FCloseAfterRun) return;  // already asked and answered yes
    if (FRunEnded) {
      // The run is over, its window events not yet all handled: a plain close once they are.
      FCloseAfterRun = true;
      FClosePlain = true;
      return;
    }
    if (AskInterrupt() && !FRunEnded) {
      FCloseAfterRun = true;
      RequestInterrupt();
    }
    return;
  }
  TCloseAction Action = caHide;
  FormClose(Action);
  if (Action == caNone)
    aEvent->ignore();
  else
    aEvent->accept();
}

void TfMain::FormClose(TCloseAction& Action) {
  if (!FDoConvert) return;
  Action = caNone;
}

void TfMain::Convert() {
  if (FBatchFiles.size() > 1) {
    ConvertBatch();
    return;
  }
  if (!FolderFirst()) {
    FDoConvert = false;
    return;
  }
  std::u16string Failure;
  const std::u16string FileFieldText = eXLSFile->text().toStdU16String();
  const TDocumentFormat Format = DocumentFormat();
  FLastResult = TRunResult{};
  FLastInput = eXLSFile->text();
  const bool Failed = RunInBackground([&] { FLastResult = FRun(FileFieldText, Format, *this); }, Failure);
  FFolderAsked = false;
  FDoConvert = false;
  StatusPanel->setText(OutcomeStatus(FLastResult, Failed));
  // What the run did not catch is shown once the run has unwound, as the program's top-level
  // error handling would; an input that could not be converted is shown the same way. The window
  // stays open for the next file.
  if (Failed) ShowUncaughtError(Failure);
  else if (FLastResult.Outcome == TRunOutcome::Failed)
    ShowBox(QMessageBox::Critical, QStringLiteral("Ошибка"), QString::fromStdU16String(FLastResult.Failure));
  // Closed on a stop request only when the run left no file: a run past its last step before the
  // request wrote its file, and the window stays with the log's last line saying so. A plain close
  // after the run's end closes.
  if (FCloseAfterRun) {
    const bool Plain = FClosePlain;
    FCloseAfterRun = FClosePlain = false;
    if (Plain || !OutcomeWritten(FLastResult.Outcome)) close();
  }
}

bool TfMain::RunInBackground(const std::function<void()>& aWork, std::u16string& aFailure) {
  // A cancel left from before is no request for this run; a signal's request stands.
  if (InterruptSignal() == 0) ClearInterrupt();
  SetRunning(true);
  bool Failed = false;
  std::atomic<bool> Finished{false};
  FRunEnded = false;
  QEventLoop Loop;
  std::thread Run([&] {
    try {
      aWork();
    } catch (const std::exception& E) {
      Failed = true;
      aFailure = Utf8ToUtf16(E.what());
    } catch (...) {
      Failed = true;
      aFailure = u"Непредвиденная ошибка при конвертации";
    }
    Finished = true;
    // After the run's own calls to the window: a stop question still open goes.
    QMetaObject::invokeMethod(
        this,
        [this] {
          FRunEnded = true;
          if (FInterruptQuestion != nullptr) FInterruptQuestion->done(QMessageBox::No);
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // The window's events go on here: painting, moving, the run's calls, a close request. The loop
  // runs even when the run has already finished: its log lines are still queued, ahead of the quit.
  do {
    Loop.exec();
    // A quitting application ends every event loop at once; the run still needs this thread.
    if (!Finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  } while (!Finished);
  Run.join();
  // Whatever the run posted to the window and a quitting application's loop left undelivered.
  QCoreApplication::sendPostedEvents(this);
  if (InterruptSignal() == 0) ClearInterrupt();
  SetRunning(false);
  UpdatePrintButton();
  EndProgress();
  return Failed;
}

// During a run nothing may start another one, and the memo holds the run log as it grows.
void TfMain::SetRunning(bool aRunning) {
  FRunning = aRunning;
  if (aRunning) {
    FLastResult = {};
    bPrintForm->setEnabled(false);
  }
  bConvert->setEnabled(!aRunning);
  cbFormat->setEnabled(!aRunning);
  bOpenXLSFile->setEnabled(!aRunning);
  mLog->setReadOnly(aRunning);
  if (aRunning) {
    FProgressPercent = -1;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

void TfMain::dragEnterEvent(QDragEnterEvent* aEvent) {
  if (!FRunning && !DroppedFileNames(aEvent->mimeData()).isEmpty())
    aEvent->acceptProposedAction();
  else
    aEvent->ignore();
}

void TfMain::dragMoveEvent(QDragMoveEvent* aEvent) {
  if (!FRunning && !DroppedFileNames(aEvent->mimeData()).isEmpty())
    aEvent->acceptProposedAction();
  else
    aEvent->ignore();
}

void TfMain::dropEvent(QDropEvent* aEvent) {
  const QStringList Names = DroppedFileNames(aEvent->mimeData());
  if (FRunning || Names.isEmpty()) {
    aEvent->ignore();
    return;
  }
  // Dropped files are a file choice like one made with "...".
  ChooseFiles(Names);
  aEvent->acceptProposedAction();
}

// The file field and the memo take drops of their own (the memo inserts dropped text); a
// dropped file goes to the window's file choice wherever it lands.
bool TfMain::eventFilter(QObject* aWatched, QEvent* aEvent) {
  if (aWatched == eXLSFile || aWatched == mLog->viewport()) {
    switch (aEvent->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop: {
        auto* Drop = static_cast<QDropEvent*>(aEvent);
        if (DroppedFileNames(Drop->mimeData()).isEmpty()) break;
        if (aEvent->type() == QEvent::DragEnter)
          dragEnterEvent(static_cast<QDragEnterEvent*>(aEvent));
        else if (aEvent->type() == QEvent::DragMove)
          dragMoveEvent(static_cast<QDragMoveEvent*>(aEvent));
        else
          dropEvent(Drop);
        return true;
      }
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(aWatched, aEvent);
}

int TfMain::ExecDialog(QDialog& aDialog) { return aDialog.exec(); }

int TfMain::ShowDialog(QDialog& aDialog) {
  // The busy cursor belongs to the window, not to a question put to the user.
  if (FRunning) QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
  const int Result = ExecDialog(aDialog);
  if (FRunning) QGuiApplication::restoreOverrideCursor();
  return Result;
}

bool TfMain::AskInterrupt() {
  QMessageBox Box(QMessageBox::Question, QStringLiteral("Внимание"), QStringLiteral("Прервать конвертацию?"),
                  QMessageBox::Yes | QMessageBox::No, this);
  Box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
  Box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
  Box.setDefaultButton(QMessageBox::No);
  FInterruptQuestion = &Box;
  const int Answer = ShowDialog(Box);
  FInterruptQuestion = nullptr;
  return Answer == QMessageBox::Yes;
}

void TfMain::ShowBox(QMessageBox::Icon aIcon, const QString& aCaption, const QString& aText) {
  OnWindowThread(this, [&] {
    QMessageBox Box(aIcon, aCaption, aText, QMessageBox::Ok, this);
    ShowDialog(Box);
  });
}

void TfMain::AppendLogLine(const std::u16string& aLine) {
  PostToWindow(this, [this, Line = QString::fromStdU16String(aLine)] { mLog->appendPlainText(Line); });
}

std::u16string TfMain::LogText() const {
  if (QThread::currentThread() != thread()) {
    std::u16string Text;
    OnWindowThread(const_cast<TfMain*>(this), [&] { Text = LogText(); });
    return Text;
  }
  // The memo's lines as the user sees them: a trailing empty line (the text ends with a line
  // break) is no line, and an empty memo has none. Block text is taken raw so that no-break
  // spaces in amounts stay what they are.
  QStringList Lines;
  for (QTextBlock Block = mLog->document()->begin(); Block.isValid(); Block = Block.next())
    Lines += Block.text().split(QChar::LineSeparator);
  if (!Lines.isEmpty() && Lines.back().isEmpty()) Lines.removeLast();
  std::u16string Text;
  for (const QString& Line : Lines) {
    Text += Line.toStdU16String();
    Text += u"\r\n";
  }
  return Text;
}

bool TfMain::ChooseOutputFolder(std::u16string& aFolder) {
  // Asked before the run began (FolderFirst): the run takes that answer.
  if (FFolderAsked) {
    if (FChosenFolder.isEmpty()) return false;
    aFolder = FChosenFolder.toStdU16String();
    return true;
  }
  QString Folder;
  OnWindowThread(this, [&] { Folder = AskOutputFolder(); });
  if (Folder.isEmpty()) return false;
  aFolder = Folder.toStdU16String();
  return true;
}

QString TfMain::AskOutputFolder() {
  TFolderDialog Dialog(this, QStringLiteral("Расположение XML файла"),
                       QStringLiteral("Выберите расположение XML файла"));
  // The XML file usually goes where the last one went, or beside its spreadsheet.
  // The file name as given: blanks around it belong to it.
  const QString Input = FBatchFiles.isEmpty() ? eXLSFile->text() : FBatchFiles.front();
  const QString InputFolder = QFileInfo(Input).absolutePath();
  if (!FLastOutputFolder.isEmpty() && QFileInfo(FLastOutputFolder).isDir())
    Dialog.SetDirectory(FLastOutputFolder);
  else if (!Input.isEmpty() && QFileInfo(InputFolder).isDir())
    Dialog.SetDirectory(InputFolder);
  if (ShowDialog(Dialog) != QDialog::Accepted) return {};
  const QString Folder = Dialog.Directory();
  if (!Folder.isEmpty()) SetLastOutputFolder(Folder);
  return Folder;
}

bool TfMain::FolderRefused(const QString& aFolder, const QString& aNotWritten) {
  const std::string Problem = OutputFolderProblem(QFile::encodeName(aFolder).toStdString());
  if (Problem.empty()) return false;
  // Said before anything is read: nothing of the run is done, and the user picks again.
  const QString Text = QString::fromUtf8(Problem);
  StatusPanel->setText(aNotWritten + QStringLiteral(": ") + Text);
  ShowBox(QMessageBox::Information, QStringLiteral("Внимание"),
          Text.left(1).toUpper() + Text.mid(1) + QStringLiteral(". Выберите другую папку."));
  return true;
}

bool TfMain::FolderFirst() {
  FFolderAsked = false;
  FChosenFolder.clear();
  // A name the run refuses at once (none, or no such file) gets its message as before: no folder
  // is needed for it.
  const QFileInfo Input(eXLSFile->text());
  if (eXLSFile->text().trimmed().isEmpty() || !Input.isFile()) return true;
  // An exchange file is only checked: nothing is written, no folder is asked.
  if (IsExchangeFile(eXLSFile->text().toStdU16String())) return true;
  const QString Folder = AskOutputFolder();
  if (!Folder.isEmpty() && FolderRefused(Folder, QStringLiteral("XML-файл не записан"))) return false;
  // A cancelled choice still runs, as a run whose folder choice was cancelled: the event log
  // gets its entry and no file is written.
  FFolderAsked = true;
  FChosenFolder = Folder;
  return true;
}

void TfMain::ConvertBatch() {
  // One folder for all the files, asked and checked before the first is read; a cancelled choice
  // converts nothing. Exchange files are only checked and nothing is written for them, so a batch
  // of nothing else asks for no folder.
  FFolderAsked = false;
  const bool OnlyChecks = std::all_of(FBatchFiles.cbegin(), FBatchFiles.cend(),
                                      [](const QString& aFile) { return IsExchangeFile(aFile.toStdU16String()); });
  QString Folder;
  if (!OnlyChecks) {
    Folder = AskOutputFolder();
    if (Folder.isEmpty()) {
      FDoConvert = false;
      return;
    }
    if (FolderRefused(Folder, QStringLiteral("XML-файлы не записаны"))) {
      FDoConvert = false;
      return;
    }
  }
  FFolderAsked = true;
  FChosenFolder = Folder;
  const QStringList Files = FBatchFiles;
  const TDocumentFormat Format = DocumentFormat();
  FBatchResults.clear();
  lbFiles->clear();
  lbFiles->show();
  FBatchLogs.clear();
  FBatchCount = static_cast<int>(Files.size());
  std::u16string Failure;
  int Done = 0, Rejected = 0, Checked = 0, Conforming = 0;
  RunInBackground(
      [&] {
        for (int N = 0; N < Files.size(); ++N) {
          // A cancelled batch begins no further file.
          if (InterruptRequested()) break;
          FBatchIndex = N;
          // Each file's run log is its own: the memo shows the file being converted, and the event
          // log gets one entry per file.
          OnWindowThread(this, [&] {
            mLog->clear();
            StatusPanel->setText(BatchPrefix() + QStringLiteral("чтение файла…"));
            pbReading->setValue(N * 100 / static_cast<int>(Files.size()));
            pbReading->show();
          });
          TRunResult Result;
          QString Failed;
          try {
            Result = FRun(Files[N].toStdU16String(), Format, *this);
          } catch (const std::exception& E) {
            Failed = QString::fromUtf8(E.what());
          } catch (...) {
            Failed = QStringLiteral("Непредвиденная ошибка при конвертации");
          }
          OnWindowThread(this, [&] {
            // A fault the run did not catch is one of this file's lines, not a box per file; an
            // input that failed has said so in its own lines already.
            if (!Failed.isEmpty()) mLog->appendPlainText(Failed);
            // An exchange file checked is counted apart: nothing was converted of it.
            const bool Examined = Result.InputChecked && OutcomeWritten(Result.Outcome);
            Checked += Examined;
            Conforming += Examined && Result.Outcome == TRunOutcome::Done;
            Done += !Examined && Result.Outcome == TRunOutcome::Done;
            Rejected += !Examined && (Result.Outcome == TRunOutcome::Rejected || Result.Outcome == TRunOutcome::Unchecked);
            FBatchLogs += mLog->toPlainText();
            FBatchResults.push_back(Result);
            auto* Item = new QListWidgetItem(QFileInfo(Files[N]).fileName() + QStringLiteral(" — ") +
                                             BatchOutcome(Result, mLog->toPlainText()));
            Item->setToolTip(Files[N]);
            lbFiles->addItem(Item);
          });
        }
      },
      Failure);
  FBatchCount = 0;
  FFolderAsked = false;
  FDoConvert = false;
  QString Summary = QStringLiteral("Преобразовано файлов: %1 из %2").arg(Done).arg(Files.size() - Checked);
  if (Rejected > 0) Summary += QStringLiteral("; записано, но не прошло проверку: %1").arg(Rejected);
  if (Checked > 0)
    Summary += QStringLiteral("; проверено XML-файлов: %1, соответствуют формату: %2").arg(Checked).arg(Conforming);
  StatusPanel->setText(Summary);
  // The last file's lines stay in view, its row chosen; the print button follows the row.
  lbFiles->setCurrentRow(lbFiles->count() - 1);
  UpdatePrintButton();
  if (FCloseAfterRun) {
    FCloseAfterRun = FClosePlain = false;
    close();
  }
}

QString TfMain::BatchOutcome(const TRunResult& aResult, const QString& aLog) {
  if (aResult.InputChecked && aResult.Outcome == TRunOutcome::Done) return QStringLiteral("соответствует формату");
  if (aResult.InputChecked && aResult.Outcome == TRunOutcome::Rejected)
    return QStringLiteral("не соответствует формату: оператор ЭДО его отклонит (ошибок: %1)").arg(aResult.SchemaProblems);
  switch (aResult.Outcome) {
    case TRunOutcome::Done:
      return QStringLiteral("записан");
    case TRunOutcome::Rejected:
      return QStringLiteral("записан, но оператор ЭДО его отклонит (ошибок: %1)").arg(aResult.SchemaProblems);
    case TRunOutcome::Unchecked:
      return QStringLiteral("записан, но не проверен по схеме");
    default:
      break;
  }
  // Why, in the words of the file's last line: the run log ends with what stopped it.
  QStringList Lines = aLog.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QString Reason = Lines.isEmpty() ? QStringLiteral("файл не прочитан") : Lines.back();
  static const QRegularExpression kStamp(QStringLiteral("^\\[[^\\]]*\\]: "));
  Reason.remove(kStamp);
  return (aResult.InputChecked ? QStringLiteral("не проверен: ") : QStringLiteral("не записан: ")) + Reason;
}

QString TfMain::BatchPrefix() const {
  if (FBatchCount <= 0) return {};
  return QStringLiteral("Файл %1 из %2: ").arg(FBatchIndex + 1).arg(FBatchCount);
}

void TfMain::ShowBatchFileLog(int aRow) {
  if (FRunning || aRow < 0 || aRow >= FBatchLogs.size()) return;
  mLog->setPlainText(FBatchLogs[aRow]);
}

QString TfMain::OutcomeStatus(const TRunResult& aResult, bool aFailed) {
  if (aFailed) return QStringLiteral("XML-файл не записан: сбой программы (причина — в окне ошибки)");
  if (aResult.InputChecked && aResult.Outcome == TRunOutcome::Done)
    return QStringLiteral("Готово: XML-файл соответствует формату; «Печатная форма» покажет его");
  if (aResult.InputChecked && aResult.Outcome == TRunOutcome::Rejected)
    return QStringLiteral("XML-файл не соответствует формату: оператор ЭДО его отклонит (ошибок: %1)")
        .arg(aResult.SchemaProblems);
  if (aResult.InputChecked && aResult.Outcome == TRunOutcome::Failed)
    return QStringLiteral("XML-файл не проверен: причина — в журнале выше и в окне ошибки");
  switch (aResult.Outcome) {
    case TRunOutcome::NotStarted:
      return kStatusInfo;
    case TRunOutcome::Failed:
      return QStringLiteral("XML-файл не записан: причина — в журнале выше и в окне ошибки");
    case TRunOutcome::NotTheForm:
    case TRunOutcome::FormProblems:
      return QStringLiteral("XML-файл не записан: причины — в журнале выше");
    case TRunOutcome::Cancelled:
      return QStringLiteral("XML-файл не записан: папка не выбрана");
    case TRunOutcome::Interrupted:
      return QStringLiteral("Конвертация прервана: XML-файл не записан");
    case TRunOutcome::Rejected:
      return QStringLiteral("Файл записан, но оператор ЭДО его отклонит (ошибок: %1)").arg(aResult.SchemaProblems);
    case TRunOutcome::Unchecked:
      return QStringLiteral("Файл записан, но не проверен по схеме формата");
    case TRunOutcome::Done:
      return QStringLiteral("Готово: XML-файл записан и прошёл проверку");
  }
  return kStatusInfo;
}

bool TfMain::AskPassword(const std::u16string& aFileName, bool aRetry, std::u16string& aPassword) {
  bool Given = false;
  OnWindowThread(this, [&] {
    QInputDialog Dialog(this);
    Dialog.setObjectName(QStringLiteral("PasswordDialog"));
    Dialog.setWindowTitle(QStringLiteral("Файл защищён паролем"));
    Dialog.setInputMode(QInputDialog::TextInput);
    Dialog.setTextEchoMode(QLineEdit::Password);
    const QString Name = QFileInfo(QString::fromStdU16String(aFileName)).fileName();
    Dialog.setLabelText(aRetry ? QStringLiteral("Пароль не подошёл. Введите пароль к файлу «%1» ещё раз:").arg(Name)
                               : QStringLiteral("Введите пароль к файлу «%1»:").arg(Name));
    Dialog.setOkButtonText(QStringLiteral("ОК"));
    Dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (ShowDialog(Dialog) != QDialog::Accepted) return;
    aPassword = Dialog.textValue().toStdU16String();
    Given = true;
  });
  return Given;
}

void TfMain::ShowMessage(const std::u16string& aText) {
  // In a batch a box per file would stop the others: the message is the file's line instead.
  if (FBatchCount > 0) {
    AppendLogLine(RunLogLine(aText));
    return;
  }
  ShowBox(QMessageBox::Information, QStringLiteral("Внимание"), QString::fromStdU16String(aText));
}

void TfMain::ShowUncaughtError(const std::u16string& aText) {
  ShowBox(QMessageBox::Critical, QStringLiteral("Ошибка"), QString::fromStdU16String(aText));
}

void TfMain::ReportProgress(double aRate) {
  if (!(aRate >= 0.0)) aRate = 0.0;  // NaN too
  if (aRate > 1.0) aRate = 1.0;
  const int Percent = static_cast<int>(std::lround(aRate * 100.0));
  // The reader reports far more often than the percentage changes: only changes cross over.
  if (FProgressPercent.exchange(Percent) == Percent) return;
  PostToWindow(this, [this, Percent] {
    // The phase the run last announced, with how far it is.
    QString Phase = FPhase.isEmpty() ? QStringLiteral("Чтение файла") : FPhase;
    if (Phase.endsWith(QChar(0x2026))) Phase.chop(1);
    StatusPanel->setText(BatchPrefix() + QStringLiteral("%1: %2 %").arg(Phase).arg(Percent));
    // In a batch the bar runs over the files, each file's progress a step of it.
    pbReading->setValue(FBatchCount > 0 ? (FBatchIndex * 100 + Percent) / FBatchCount : Percent);
    pbReading->show();
  });
}

void TfMain::ReportStatus(const std::u16string& aText) {
  FProgressPercent = -1;
  PostToWindow(this, [this, Text = QString::fromStdU16String(aText)] {
    FPhase = Text;
    StatusPanel->setText(BatchPrefix() + Text);
    if (FBatchCount > 0) return;  // the bar over the files stays
    pbReading->hide();
    pbReading->reset();
  });
}

void TfMain::EndProgress() {
  FProgressPercent = -1;
  FPhase.clear();
  pbReading->hide();
  pbReading->reset();
}

}  // namespace upd
