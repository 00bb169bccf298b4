#pragma once
// What the desktop program settles before its window shows: its command line, and Qt's own
// texts (context menus, the file dialog's buttons, tips, dates and sizes) in Russian, like the
// rest of it.

#include <QString>
#include <QStringList>
#include <QTranslator>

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
// What --version says: the program's name and the project's version.
const char* ConverterVersion();

// Loads Qt's own Russian translations ("qtbase"); false when the distribution's translations are
// not installed.
bool LoadQtTranslations(QTranslator& aTranslator);

// Russian for the few texts of Qt's file dialog that Qt's own Russian translation lacks (the type
// "Folder" of every folder among them). Installed before the translator LoadQtTranslations loads,
// so that a text Qt's translation has is taken from there.
class TQtTextsTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* aContext, const char* aSourceText, const char* aDisambiguation = nullptr,
                    int aN = -1) const override;
  bool isEmpty() const override { return false; }
};

// Dates, numbers and sizes in Qt's own dialogs (the file dialog's columns among them) in Russian
// whatever LANG or LC_ALL says, like the program's own texts. Called first thing in main, before
// anything in Qt has read the locale; the environment the program passes on stays the user's.
void UseRussianLocale();

}  // namespace upd
