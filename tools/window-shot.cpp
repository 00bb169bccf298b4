// window-shot: the documentation's picture of the main window after a finished conversion.
// Opens the real window (offscreen unless a platform is chosen), converts a private copy of the
// given spreadsheet in the chosen format (by default the one the window offers on its first start)
// with the schema found in SCHEMA_DIR, answers the folder
// dialog itself, and saves the window once the run has ended with "Выгрузка завершена!".
// A run that ends otherwise saves nothing and exits 1, so a broken sample never becomes a picture.
//
// The window shows the input's and the XML file's paths: FOLDER (by default a private temporary
// one) is where the copy and the XML file go, so that the picture can show a path a user has, such
// as ~/Документы/УПД. What the run put there is removed afterwards, and the folder too when this
// run made it.
//
// Usage: window-shot SPREADSHEET OUT.png SCHEMA_DIR [5.01|5.03|default [FOLDER]]

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/fMain.h"
#include "app/uMain.h"
#include "platform/FormatSettings.h"
#include "prepare/uDM.h"

namespace {

// The window with a user who picks the given folder for the XML file and confirms every box.
class TShotWindow : public upd::TfMain {
 public:
  TShotWindow(upd::TRunFunction aRun, QString aFolder) : TfMain(std::move(aRun)), FFolder(std::move(aFolder)) {}

 protected:
  int ExecDialog(QDialog& aDialog) override {
    if (aDialog.objectName() == QStringLiteral("FolderDialog")) {
      if (auto* Browser = aDialog.findChild<QFileDialog*>()) {
        Browser->setDirectory(FFolder);
        static_cast<QDialog*>(Browser)->accept();
        return aDialog.result();
      }
    }
    std::fprintf(stderr, "window-shot: unexpected dialog «%s»\n", aDialog.windowTitle().toUtf8().constData());
    return QDialog::Rejected;
  }

 private:
  QString FFolder;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4 || argc > 6) {
    std::fputs("usage: window-shot SPREADSHEET OUT.png SCHEMA_DIR [5.01|5.03|default [FOLDER]]\n", stderr);
    return 2;
  }
  std::setlocale(LC_ALL, "");
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The window keeps its choices in the user's settings: this run keeps them in a folder of its own.
  QTemporaryDir Work;
  if (!Work.isValid()) return 1;
  setenv("XDG_CONFIG_HOME", QFile::encodeName(Work.filePath(QStringLiteral("config"))).constData(), 1);
  QApplication App(argc, argv);
  upd::InitFormatSettingsFromLocale();

  const QString Source = QString::fromLocal8Bit(argv[1]), Picture = QString::fromLocal8Bit(argv[2]),
                SchemaDir = QString::fromLocal8Bit(argv[3]);
  const QString FormatName = argc >= 5 ? QString::fromLatin1(argv[4]) : QStringLiteral("default");
  // A folder whose name reads well in the run log, holding the input's copy and the XML file.
  const QString Folder =
      argc == 6 ? QDir::cleanPath(QString::fromLocal8Bit(argv[5])) : Work.filePath(QStringLiteral("УПД"));
  // The folders this run makes, deepest first, so that only they are removed again.
  QStringList Made;
  for (QString F = Folder; !QFileInfo::exists(F) && F != QDir(F).absoluteFilePath(QStringLiteral(".."));
       F = QDir::cleanPath(F + QStringLiteral("/..")))
    Made += F;
  QDir().mkpath(Folder);
  const QStringList Before = QDir(Folder).entryList(QDir::Files);
  const QString Input = Folder + QLatin1Char('/') + QFileInfo(Source).fileName();
  if (QFileInfo::exists(Input) || !QFile::copy(Source, Input)) {
    std::fprintf(stderr, "window-shot: cannot copy %s into %s\n", argv[1], Folder.toUtf8().constData());
    return 1;
  }
  // Leaves the user's folder as it found it.
  struct TTidy {
    QString Folder;
    QStringList Before;
    QStringList Made;
    ~TTidy() {
      QDir Dir(Folder);
      for (const QString& Name : Dir.entryList(QDir::Files))
        if (!Before.contains(Name)) Dir.remove(Name);
      for (const QString& F : Made) QDir().rmdir(F);
    }
  } Tidy{Folder, Before, Made};

  std::unique_ptr<upd::TDM> DM;
  TShotWindow Window(
      [&DM, SchemaDir](const std::u16string& aFileFieldText, upd::TDocumentFormat aFormat, upd::IRunUI& aUI) {
        upd::TRunOptions Options;
        Options.Format = aFormat;
        Options.SchemaPath = QDir(SchemaDir).filePath(QString::fromLatin1(upd::SchemaFileName(aFormat))).toStdString();
        return upd::RunConversion(aFileFieldText, aUI, *DM, Options);
      },
      Folder);
  DM = std::make_unique<upd::TDM>([](const std::u16string&) {});
  // "default": the window as a new user first sees it, with its own choice of format.
  if (FormatName != QStringLiteral("default")) {
    const int FormatIndex = Window.cbFormat->findText(FormatName);
    if (FormatIndex < 0) {
      std::fprintf(stderr, "window-shot: no format %s in the window\n", FormatName.toUtf8().constData());
      return 2;
    }
    Window.cbFormat->setCurrentIndex(FormatIndex);
  }
  Window.ChooseFile(Input);
  Window.show();

  int Status = 1;
  QTimer::singleShot(0, &Window, [&] {
    Window.bConvertClick();  // returns when the run has ended
    const QStringList Lines = Window.mLog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (Lines.isEmpty() || !Lines.last().endsWith(QStringLiteral("Выгрузка завершена!"))) {
      std::fprintf(stderr, "window-shot: the run did not finish:\n%s\n", Window.mLog->toPlainText().toUtf8().constData());
    } else if (!Window.grab().save(Picture, "PNG")) {
      std::fprintf(stderr, "window-shot: cannot write %s\n", argv[2]);
    } else {
      Status = 0;
    }
    QApplication::quit();
  });
  App.exec();
  return Status;
}
