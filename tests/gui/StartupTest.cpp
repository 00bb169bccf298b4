// What the desktop program settles before its window shows: the command line, Qt's own texts in
// Russian, and the desktop entry through which a file manager opens a spreadsheet with it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <memory>
#include <utility>

#include "app/uStartup.h"

namespace upd {
namespace {

TEST(CommandLine, NamesTheFileToOpenWithOrWhatIsWrong) {
  struct {
    QStringList Arguments;
    QString FileName;
    bool Help, Version;
    QString Error;
  } const Cases[] = {
      {{}, {}, false, false, {}},
      {{QStringLiteral("/tmp/накладная.xls")}, QStringLiteral("/tmp/накладная.xls"), false, false, {}},
      {{QStringLiteral("--"), QStringLiteral("-странное имя.xls")}, QStringLiteral("-странное имя.xls"), false, false, {}},
      {{QStringLiteral("-h")}, {}, true, false, {}},
      {{QStringLiteral("--help"), QStringLiteral("--bogus")}, {}, true, false, QStringLiteral("неизвестный параметр «--bogus»")},
      {{QStringLiteral("--version")}, {}, false, true, {}},
      {{QStringLiteral("-x")}, {}, false, false, QStringLiteral("неизвестный параметр «-x»")},
      {{QStringLiteral("a.xls"), QStringLiteral("b.xls")}, {}, false, false,
       QStringLiteral("можно указать только один файл, а указано 2")},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Arguments.join(QLatin1Char(' ')).toStdString());
    const TCommandLine C = ParseCommandLine(QStringList{QStringLiteral("upd-converter")} + Case.Arguments);
    EXPECT_EQ(C.FileName, Case.FileName);
    EXPECT_EQ(C.Help, Case.Help);
    EXPECT_EQ(C.Version, Case.Version);
    EXPECT_EQ(C.Error, Case.Error);
  }
}

TEST(CommandLine, HelpIsRussianAndNamesEveryOption) {
  const QString Help = CommandLineHelp();
  EXPECT_TRUE(Help.startsWith(QStringLiteral("Использование: upd-converter")));
  for (const char* Option : {"-h, --help", "-v, --version", "ФАЙЛ"})
    EXPECT_TRUE(Help.contains(QString::fromUtf8(Option))) << Option;
}

TEST(QtTranslations, ContextMenusAndTheFileDialogSpeakRussian) {
  const QString File = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
  if (!QFile::exists(File)) GTEST_SKIP() << File.toStdString() << " is absent (package qt6-translations-l10n)";
  QTranslator Translator;
  ASSERT_TRUE(LoadQtTranslations(Translator));
  ASSERT_TRUE(QApplication::installTranslator(&Translator));
  struct TRemove {
    QTranslator& T;
    ~TRemove() { QApplication::removeTranslator(&T); }
  } Remove{Translator};
  const QRegularExpression Cyrillic(QStringLiteral("[А-Яа-яЁё]"));
  const QRegularExpression Latin(QStringLiteral("[A-Za-z]"));

  QPlainTextEdit Memo;
  Memo.setPlainText(QStringLiteral("строка"));
  Memo.selectAll();
  std::unique_ptr<QMenu> Menu(Memo.createStandardContextMenu());
  int Texts = 0;
  for (QAction* Action : Menu->actions()) {
    if (Action->isSeparator()) continue;
    ++Texts;
    EXPECT_TRUE(Action->text().contains(Cyrillic)) << Action->text().toStdString();
    EXPECT_FALSE(Action->text().section(QLatin1Char('\t'), 0, 0).contains(Latin)) << Action->text().toStdString();
  }
  EXPECT_GE(Texts, 5);  // undo, redo, cut, copy, paste, delete, select all

  // The file dialog's own buttons; the window sets the texts of its labels itself.
  QFileDialog Dialog;
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  for (const char* Name : {"newFolderButton", "listModeButton", "detailModeButton"}) {
    auto* Button = Dialog.findChild<QToolButton*>(QLatin1String(Name));
    ASSERT_NE(Button, nullptr) << Name;
    EXPECT_TRUE(Button->toolTip().contains(Cyrillic)) << Name << ": " << Button->toolTip().toStdString();
  }
}

// The file dialog's columns under whatever locale the program was started in (the test runs
// under LANG=C, C.UTF-8 and en_US.UTF-8 too): the type of a folder, the date of a file, the
// column headings. The test program sets its locale as upd-converter does.
TEST(RussianLocale, TheFileDialogSaysTypesDatesAndHeadingsInRussian) {
  const QString File = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
  if (!QFile::exists(File)) GTEST_SKIP() << File.toStdString() << " is absent (package qt6-translations-l10n)";
  // Installed as upd-converter installs them.
  TQtTextsTranslator Gaps;
  QTranslator Translator;
  ASSERT_TRUE(QApplication::installTranslator(&Gaps));
  ASSERT_TRUE(LoadQtTranslations(Translator));
  ASSERT_TRUE(QApplication::installTranslator(&Translator));
  struct TRemove {
    QTranslator& T;
    QTranslator& G;
    ~TRemove() {
      QApplication::removeTranslator(&T);
      QApplication::removeTranslator(&G);
    }
  } Remove{Translator, Gaps};

  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Архив")));
  QFile Note(Dir.filePath(QStringLiteral("накладная.xls")));
  ASSERT_TRUE(Note.open(QIODevice::WriteOnly));
  ASSERT_EQ(Note.write(QByteArray(2048, 'x')), 2048);
  ASSERT_TRUE(Note.flush());  // the write's own time first
  const QDateTime Saved(QDate(2020, 1, 21), QTime(10, 5));
  ASSERT_TRUE(Note.setFileTime(Saved, QFileDevice::FileModificationTime));
  Note.close();

  QFileDialog Dialog;
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  auto* Model = Dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(Model, nullptr);
  QEventLoop Wait;
  QObject::connect(Model, &QFileSystemModel::directoryLoaded, &Wait, &QEventLoop::quit);
  QTimer::singleShot(30000, &Wait, &QEventLoop::quit);
  Dialog.setDirectory(Dir.path());
  if (Model->rowCount(Model->index(Dir.path())) < 2) Wait.exec();
  const QModelIndex Folder = Model->index(Dir.filePath(QStringLiteral("Архив")));
  const QModelIndex Book = Model->index(Note.fileName());
  ASSERT_TRUE(Folder.isValid());
  ASSERT_TRUE(Book.isValid());
  // Columns: name, size, type, date modified.
  EXPECT_EQ(Model->data(Folder.siblingAtColumn(2)).toString(), QStringLiteral("Папка"));
  EXPECT_EQ(Model->data(Book.siblingAtColumn(3)).toString(), QStringLiteral("21.01.2020 10:05"));
  EXPECT_TRUE(Model->data(Book.siblingAtColumn(1)).toString().startsWith(QStringLiteral("2,00 ")))
      << Model->data(Book.siblingAtColumn(1)).toString().toStdString();
  EXPECT_EQ(Model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Дата изменения"));
  EXPECT_EQ(Model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Тип"));
  // And the program's own dates, by the default locale.
  EXPECT_EQ(QLocale().toString(QDate(2020, 1, 21), QStringLiteral("d MMMM yyyy")), QStringLiteral("21 января 2020"));
}

TEST(DesktopEntry, OpensWorkbooksFromAFileManagerAndNothingItRefuses) {
  QFile Entry(QStringLiteral(UPD_SOURCE_DIR "/app/upd-converter.desktop"));
  ASSERT_TRUE(Entry.open(QIODevice::ReadOnly));
  QMap<QString, QString> Keys;
  for (const QString& Line : QString::fromUtf8(Entry.readAll()).split(QLatin1Char('\n'))) {
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    if (Eq > 0 && !Line.startsWith(QLatin1Char('#'))) Keys[Line.left(Eq)] = Line.mid(Eq + 1);
  }
  // What the menu shows and how a file manager starts the program with one file.
  for (const auto& [Key, Value] : {std::pair{"Exec", "upd-converter %f"}, std::pair{"Icon", "upd-converter"},
                                   std::pair{"Name[ru]", "Товарная накладная - Конвертер"}})
    EXPECT_EQ(Keys.value(QString::fromUtf8(Key)), QString::fromUtf8(Value)) << Key;
  const QStringList MimeTypes = Keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (const char* Type : {"application/vnd.ms-excel", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                           "application/vnd.ms-excel.sheet.macroEnabled.12"})
    EXPECT_TRUE(MimeTypes.contains(QLatin1String(Type))) << Type;
  // A CSV text holds one sheet and the form needs two: the program refuses it, so no file manager
  // may offer the program for one.
  for (const QString& Type : MimeTypes) EXPECT_FALSE(Type.startsWith(QStringLiteral("text/"))) << Type.toStdString();
}

// The validator of the desktop files a system installs: a key it rejects keeps the program out of
// the menus of some desktops. Its hints count too, as a newer validator turns them into errors.
TEST(DesktopEntry, PassesTheSystemValidator) {
  const QString Validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (Validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
  QProcess Run;
  Run.setProcessChannelMode(QProcess::MergedChannels);
  Run.start(Validator, {QStringLiteral(UPD_SOURCE_DIR "/app/upd-converter.desktop")});
  ASSERT_TRUE(Run.waitForFinished(60000));
  const QString Said = QString::fromUtf8(Run.readAll());
  EXPECT_EQ(Run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Run.exitCode(), 0) << Said.toStdString();
  EXPECT_EQ(Said, QString()) << Said.toStdString();
}

}  // namespace
}  // namespace upd
