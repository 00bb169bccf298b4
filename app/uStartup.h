#pragma once
// What the desktop program settles before its window shows: its command line, and Qt's own
// texts (context menus, the file dialog's buttons and tips) in Russian, like the rest of it.

#include <QString>
#include <QStringList>

class QTranslator;

namespace upd {

struct TCommandLine {
  QString FileName;  // the file to open the window with; empty when none was given
  bool Help = false;
  bool Version = false;
  QString Error;  // what is wrong with the command line, in Russian; empty when nothing is
};

// aArguments as QCoreApplication::arguments() gives them: the program's name first.
TCommandLine ParseCommandLine(const QStringList& aArguments);
// The text of --help.
QString CommandLineHelp();
inline constexpr const char* kConverterVersion = "upd-converter " UPD_VERSION;

// Loads Qt's own Russian translations ("qtbase"); false when the distribution's translations are
// not installed.
bool LoadQtTranslations(QTranslator& aTranslator);

}  // namespace upd
