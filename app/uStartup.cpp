#include "app/uStartup.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

bool LoadQtTranslations(QTranslator& aTranslator) {
  // The window speaks Russian whatever the locale; Qt's parts of it must not speak another language.
  return aTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

}  // namespace upd
