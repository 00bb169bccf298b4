// upd-converter: the desktop program. One window; a conversion runs on a thread of its own.

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/fMain.h"
#include "app/uStartup.h"
#include "app/uLog.h"
#include "app/uMain.h"
#include "document/uSchemaCheck.h"
#include "drawings/XLSCellComment.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "platform/Process.h"
#include "prepare/uDM.h"
#include "workbook/XLSMeasure.h"

namespace {

// The program's last line of defence: a failure that escapes any handler is shown in an error
// box and the program goes on, instead of Qt ending the process.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* aReceiver, QEvent* aEvent) override {
    try {
      return QApplication::notify(aReceiver, aEvent);
    } catch (const std::exception& E) {
      QMessageBox::critical(activeWindow(), QStringLiteral("Ошибка"), QString::fromUtf8(E.what()));
    } catch (...) {
      QMessageBox::critical(activeWindow(), QStringLiteral("Ошибка"),
                            QStringLiteral("Непредвиденная ошибка"));
    }
    return false;
  }
};

// UPD_SCREENSHOT=<file.png> makes the program save a picture of its window and end: the way the
// documentation's screenshot is made without a desktop.
void ScheduleScreenshot(QWidget& aWindow) {
  const QString FileName = qEnvironmentVariable("UPD_SCREENSHOT");
  if (FileName.isEmpty()) return;
  QTimer::singleShot(0, &aWindow, [&aWindow, FileName] {
    const bool Saved = aWindow.grab().save(FileName, "PNG");
    QCoreApplication::exit(Saved ? 0 : 1);
  });
}

// --help and --version answer on the terminal, also where no display is to be had.
bool AnswerHelpOrVersion(const upd::TCommandLine& aCommandLine) {
  if (aCommandLine.Help)
    std::fputs(upd::CommandLineHelp().toUtf8().constData(), stdout);
  else if (aCommandLine.Version)
    std::puts(upd::ConverterVersion());
  return aCommandLine.Help || aCommandLine.Version;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::setlocale(LC_ALL, "");
  upd::UseRussianLocale();
  {
    QStringList Raw;
    for (int I = 0; I < argc; ++I) Raw += QString::fromLocal8Bit(argv[I]);
    if (AnswerHelpOrVersion(upd::ParseCommandLine(Raw))) return 0;
  }
  TApplication App(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("upd-converter"));
  QApplication::setApplicationName(QStringLiteral("upd-converter"));
  QApplication::setDesktopFileName(QStringLiteral("upd-converter"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/upd-converter/icon-256.png")));
  // Qt's own arguments (-platform, -style...) are gone from the list by now.
  const upd::TCommandLine CommandLine = upd::ParseCommandLine(QApplication::arguments());
  if (!CommandLine.Error.isEmpty()) {
    std::fprintf(stderr, "upd-converter: %s\nСправка: upd-converter --help\n", CommandLine.Error.toUtf8().constData());
    return 2;
  }
  // Qt's own texts (context menus, the file dialog's details) in Russian, like the window.
  upd::TQtTextsTranslator QtTextsTranslator;
  QApplication::installTranslator(&QtTextsTranslator);
  QTranslator QtTranslator;
  if (upd::LoadQtTranslations(QtTranslator)) QApplication::installTranslator(&QtTranslator);
  upd::InitFormatSettingsFromLocale();
  // The model's pixel measures follow the screen, fixed once before any workbook exists.
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    upd::FixScreenDpi(qRound(Screen->logicalDotsPerInchY()));
    const upd::TMeasuringConstants& M = upd::MeasuringConstants();
    upd::SetCellCommentDefaultSize(static_cast<uint16_t>(2 * M.DefaultColumnWidthPx),
                                   static_cast<uint16_t>(5 * M.DefaultRowHeightPx - 10));
  }

  // The window first, then the data module, which the runs use; the module outlives the window.
  std::unique_ptr<upd::TDM> DM;
  upd::TfMain fMain([&DM](const std::u16string& aFileFieldText, upd::TDocumentFormat aFormat, upd::IRunUI& aUI) {
    upd::TRunOptions Options;
    Options.Format = aFormat;
    // Every written file is checked against the tax service's schema of its format when it is installed.
    Options.SchemaPath = upd::TSchemaCheck::FindDefaultSchema(upd::SchemaFileName(aFormat));
    return upd::RunConversion(aFileFieldText, aUI, *DM, Options);
  });
  DM = std::make_unique<upd::TDM>([](const std::u16string& aText) { upd::TryWriteLog(aText); });

  // SIGINT, SIGTERM and SIGHUP stop a run at its next step, with LibreOffice and the run's folder
  // gone; once no run is going (or when none was), the program ends with the signal's status.
  upd::InstallInterruptHandlers();
  QTimer SignalWatch;
  QObject::connect(&SignalWatch, &QTimer::timeout, [&fMain] {
    if (upd::InterruptSignal() != 0 && !fMain.Running()) QApplication::exit(upd::InterruptExitStatus());
  });
  SignalWatch.start(200);

  if (!CommandLine.FileName.isEmpty()) fMain.ChooseFile(CommandLine.FileName);
  fMain.show();
  ScheduleScreenshot(fMain);
  return App.exec();
}
