// upd-converter: the desktop program. One window; everything runs on its thread.

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <clocale>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/fMain.h"
#include "app/uLog.h"
#include "app/uMain.h"
#include "document/uSchemaCheck.h"
#include "drawings/XLSCellComment.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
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
  const char* Path = std::getenv("UPD_SCREENSHOT");
  if (Path == nullptr || *Path == '\0') return;
  const QString FileName = QString::fromLocal8Bit(Path);
  QTimer::singleShot(0, &aWindow, [&aWindow, FileName] {
    const bool Saved = aWindow.grab().save(FileName, "PNG");
    QCoreApplication::exit(Saved ? 0 : 1);
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  std::setlocale(LC_ALL, "");
  TApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("upd-converter"));
  QApplication::setDesktopFileName(QStringLiteral("upd-converter"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/upd-converter/icon-256.png")));
  // Qt's own texts (context menus, the file dialog's details) in the user's language when the
  // distribution's translations are installed; Russian when the locale says nothing.
  QTranslator QtTranslator;
  const QLocale Locale =
      QLocale::system().language() == QLocale::C ? QLocale(QLocale::Russian) : QLocale::system();
  if (QtTranslator.load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&QtTranslator);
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
  upd::TRunOptions Options;
  // Every written file is checked against the tax service's schema when it is installed.
  Options.SchemaPath = upd::TSchemaCheck::FindDefaultSchema();
  upd::TfMain fMain([&DM, &Options](const std::u16string& aFileFieldText, upd::IRunUI& aUI) {
    return upd::RunConversion(aFileFieldText, aUI, *DM, Options);
  });
  DM = std::make_unique<upd::TDM>([](const std::u16string& aText) { upd::WriteLog(aText); });

  fMain.show();
  ScheduleScreenshot(fMain);
  return App.exec();
}
