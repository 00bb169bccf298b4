#include "app/uStartup.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

#include <cstring>

namespace upd {

TCommandLine ParseCommandLine(const QStringList& aArguments) {
  TCommandLine Result;
  QCommandLineParser Parser;
  const QCommandLineOption Help({QStringLiteral("h"), QStringLiteral("help")}, QString());
  const QCommandLineOption Version({QStringLiteral("v"), QStringLiteral("version")}, QString());
  Parser.addOption(Help);
  Parser.addOption(Version);
  // Parsing goes on past an unknown option, so help is still found among them.
  Parser.parse(aArguments);
  Result.Help = Parser.isSet(Help);
  Result.Version = Parser.isSet(Version);
  const QStringList Unknown = Parser.unknownOptionNames();
  const QStringList Files = Parser.positionalArguments();
  if (!Unknown.isEmpty())
    Result.Error = QStringLiteral("неизвестный параметр «%1%2»")
                       .arg(Unknown.front().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), Unknown.front());
  else if (Files.size() > 1)
    Result.Error = QStringLiteral("можно указать только один файл, а указано %1").arg(Files.size());
  else if (!Files.isEmpty())
    Result.FileName = Files.front();
  return Result;
}

QString CommandLineHelp() {
  return QStringLiteral(
      "Использование: upd-converter [ПАРАМЕТР] [ФАЙЛ]\n"
      "Переводит товарную накладную (УПД) из книги Excel (.xls, .xlsx, .xlsm) в XML-файл\n"
      "обмена для ФНС. Открывает окно программы; ФАЙЛ, если он указан, сразу выбран для\n"
      "конвертации, а папка — как все её книги.\n"
      "\n"
      "Параметры:\n"
      "  -h, --help     показать эту справку и выйти\n"
      "  -v, --version  показать версию программы и выйти\n"
      "\n"
      "Для конвертации из командной строки служит upd-convert.\n");
}

const char* ConverterVersion() { return "upd-converter " UPD_VERSION; }

bool LoadQtTranslations(QTranslator& aTranslator) {
  // The window speaks Russian whatever the locale; Qt's parts of it must not speak another language.
  return aTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString TQtTextsTranslator::translate(const char* aContext, const char* aSourceText, const char*, int) const {
  // The file icon provider's texts, which Qt 6 moved to a context of their own that the
  // distribution's Russian translation does not have yet.
  static const struct {
    const char* Context;
    const char* Source;
    const char* Russian;
  } kTexts[] = {
      {"QAbstractFileIconProvider", "Folder", "Папка"},
      {"QAbstractFileIconProvider", "File Folder", "Папка"},
      {"QAbstractFileIconProvider", "Drive", "Диск"},
      {"QAbstractFileIconProvider", "File", "Файл"},
      {"QAbstractFileIconProvider", "%1 File", "Файл %1"},
  };
  if (aContext == nullptr || aSourceText == nullptr) return {};
  for (const auto& T : kTexts)
    if (std::strcmp(aContext, T.Context) == 0 && std::strcmp(aSourceText, T.Source) == 0)
      return QString::fromUtf8(T.Russian);
  return {};
}

void UseRussianLocale() {
  // Qt takes the system locale, by which its file dialog writes dates ("18 Dec") and sizes, from
  // the environment once, when it is first asked for. It is asked here with the environment
  // saying Russian, and the environment is put back at once: LibreOffice, which a run may start,
  // still gets the user's own.
  const bool Had = qEnvironmentVariableIsSet("LC_ALL");
  const QByteArray Old = qgetenv("LC_ALL");
  qputenv("LC_ALL", "ru_RU.UTF-8");
  (void)QLocale::system();
  if (Had)
    qputenv("LC_ALL", Old);
  else
    qunsetenv("LC_ALL");
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

}  // namespace upd
