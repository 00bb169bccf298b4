// upd-convert end to end: the real program on real files, its output streams and exit status.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string_view>

#include "AppTestSupport.h"
#include "OutcomeCases.h"
#include "app/uSchemaReport.h"
#include "document/uSchematron.h"
#include "document/uSchemaCheck.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using upd::test::ReadBytes;
using upd::test::TEnvGuard;
using upd::test::TTempFolder;

const fs::path kProgram = fs::path(UPD_BINARY_DIR) / "app" / "upd-convert";
const fs::path kSamples = fs::path(UPD_SOURCE_DIR) / "samples";
const fs::path kFixtures = fs::path(UPD_SOURCE_DIR) / "tests" / "app" / "fixtures";
// An RC4-encrypted workbook whose password is "password" (not a delivery note).
const fs::path kEncrypted = fs::path(UPD_SHARED_DIR) / "corpus" / "xls" / "poi-password.xls";
const std::string kSchema = std::string(UPD_SHARED_DIR) + "/schema/" + upd::TSchemaCheck::kSchemaFileName;

struct TResult {
  int Status = -1;
  std::string Out, Err;
};

class Cli : public ::testing::Test {
 protected:
  struct TStarted {
    pid_t Pid = -1;
    fs::path OutFile, ErrFile;
  };
  // Starts the program with the arguments, standard output and error into files named by ATag,
  // in this process's environment with AEnv's "NAME=value" entries in place of their names'.
  // AProgram: another copy of the program.
  TStarted Start(std::vector<std::string> AArgs, const std::string& ATag = "", std::vector<std::string> AEnv = {},
                 const fs::path& AProgram = kProgram) {
    std::vector<char*> Envp;
    for (auto& E : AEnv) Envp.push_back(E.data());
    for (char** E = environ; *E; ++E) {
      const std::string_view Entry(*E);
      const bool Overridden = std::any_of(AEnv.begin(), AEnv.end(), [&](const std::string& A) {
        return Entry.substr(0, Entry.find('=') + 1) == std::string_view(A).substr(0, A.find('=') + 1);
      });
      if (!Overridden) Envp.push_back(*E);
    }
    Envp.push_back(nullptr);
    AArgs.insert(AArgs.begin(), AProgram.string());
    std::vector<char*> Argv;
    for (auto& A : AArgs) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    TStarted S;
    S.OutFile = Work.Path() / ("stdout" + ATag);
    S.ErrFile = Work.Path() / ("stderr" + ATag);
    posix_spawn_file_actions_t Fa;
    posix_spawn_file_actions_init(&Fa);
    posix_spawn_file_actions_addopen(&Fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Fa, 1, S.OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Fa, 2, S.ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&S.Pid, Argv[0], &Fa, nullptr, Argv.data(), Envp.data()) != 0) S.Pid = -1;
    posix_spawn_file_actions_destroy(&Fa);
    return S;
  }
  TResult Finish(const TStarted& S) {
    TResult R;
    if (S.Pid > 0) {
      int St = 0;
      waitpid(S.Pid, &St, 0);
      R.Status = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
    }
    R.Out = ReadBytes(S.OutFile);
    R.Err = ReadBytes(S.ErrFile);
    return R;
  }
  TResult Run(std::vector<std::string> AArgs) { return Finish(Start(std::move(AArgs))); }
  // The program with LibreOffice hidden the way it looks for it: a PATH without soffice.
  TResult RunWithoutLibreOffice(std::vector<std::string> AArgs) {
    const fs::path NoPrograms = Work.Path() / "no-programs";
    fs::create_directories(NoPrograms);
    return Finish(Start(std::move(AArgs), "", {"PATH=" + NoPrograms.string()}));
  }
  std::vector<fs::path> Xml(const fs::path& AFolder) const {
    std::vector<fs::path> V;
    for (const auto& E : fs::directory_iterator(AFolder))
      if (E.path().extension() == ".xml") V.push_back(E.path());
    return V;
  }
  // A copy of a bundled sample in the test's own folder: the reader holds the file it reads
  // exclusively, and other tests read the same samples at the same time.
  std::string Sample(const std::string& AName) {
    const fs::path Copy = Work.Path() / AName;
    if (!fs::exists(Copy)) fs::copy_file(kSamples / AName, Copy);
    return Copy.string();
  }
  std::vector<fs::path> Xml() const { return Xml(Out.Path()); }
  static std::string ReadAllEventLogs();
  TTempFolder Out, Work;
};

TEST_F(Cli, ConvertsTheSampleAndPrintsTheRunLogAndThePath) {
  TResult R = Run({"--no-schema", "-o", Out.Path().string(), Sample("delivery-note.xls")});
  EXPECT_EQ(R.Status, 0) << R.Err;
  ASSERT_EQ(Xml().size(), 1u);
  EXPECT_NE(R.Out.find("]: XML-выгрузка товарной накладной №125\n"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("]: Выгрузка завершена!\n"), std::string::npos);
  EXPECT_NE(R.Out.find(Xml()[0].string() + "\n"), std::string::npos) << R.Out;
  EXPECT_TRUE(R.Err.empty()) << R.Err;
}

TEST_F(Cli, TheRunLogNamesTheWrittenFileWithItsFullPath) {
  // An output folder given in a roundabout way still gives the file's plain full path.
  const fs::path Roundabout = Out.Path() / ".." / Out.Path().filename() / ".";
  TResult R = Run({"--no-schema", "-o", Roundabout.string(), (kSamples / "delivery-note.xls").string()});
  EXPECT_EQ(R.Status, 0) << R.Err;
  ASSERT_EQ(Xml().size(), 1u);
  EXPECT_NE(R.Out.find("]: Записан файл: " + Xml()[0].string() + "\n"), std::string::npos) << R.Out;
}

// Our own reader reads the .xlsx: no LibreOffice is needed, and none is mentioned.
TEST_F(Cli, ConvertsAnXlsxWithoutLibreOffice) {
  TResult R =
      RunWithoutLibreOffice({"--format", "5.01", "--no-schema", "-o", Out.Path().string(), Sample("delivery-note.xlsx")});
  EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
  EXPECT_EQ((R.Out + R.Err).find("LibreOffice"), std::string::npos) << R.Out << R.Err;
  ASSERT_EQ(Xml().size(), 1u);
  upd::test::TXmlFile X(Xml()[0]);
  EXPECT_EQ(X.Count("/Файл/Документ/ТаблСчФакт/СведТов"), 3);
  EXPECT_EQ(X.Str("/Файл/Документ/СвСчФакт/@ДатаСчФ"), "21.01.2020");
}

TEST_F(Cli, MissingAndUnreadableFilesFailWithRussianMessagesNamingThem) {
  const fs::path Damaged = Work.Path() / "damaged.xls";
  std::ofstream(Damaged, std::ios::binary) << std::string("\x01\x02\x03\x04 not a compound file", 24);
  const fs::path Page = Work.Path() / "Накладная.xls";
  std::ofstream(Page) << "<!DOCTYPE html>\n<html><head><title>УПД</title></head><body><table></table></body></html>\n";
  const fs::path Escapes = Work.Path() / "note\x1B[2J.xls";
  std::ofstream(Escapes) << "a;b\n";
  const fs::path Cut = Work.Path() / "goods-cut.xlsx";
  fs::copy_file(kFixtures / "goods-cut.xlsx", Cut);
  const fs::path Csv = Work.Path() / "УПД.csv";
  std::ofstream(Csv) << "Идентификатор отправителя;2ZX-1\n";
  struct Case { fs::path File; std::string Message; } Cases[] = {
      {Work.Path() / "absent.xls", "Внимание: Указанный файл не существует!"},
      {Damaged, "Файл «" + Damaged.string() + "» не открывается как книга Excel 97–2003 (.xls)"},
      {Page, "Файл «" + Page.string() + "» — это веб-страница (HTML), а не книга Excel. Откройте его в Excel или "
             "LibreOffice Calc, сохраните как книгу Excel"},
      {Escapes, "Файл «" + Work.Path().string() + "/note\\x1B[2J.xls» — это текстовый файл"},
      {Cut, "Лист 2 («Товары») файла «" + Cut.string() + "» больше, чем читает программа"},
      {Csv, "Файл «" + Csv.string() + "» — это CSV, а в CSV помещается только один лист"},
  };
  for (const auto& C : Cases) {
    TResult R = Run({"--no-schema", "-o", Out.Path().string(), C.File.string()});
    EXPECT_EQ(R.Status, 1) << C.File;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    // Said once, where failures go: not on standard output too, and not twice.
    const std::string Both = R.Out + R.Err;
    EXPECT_EQ(Both.find(C.Message, Both.find(C.Message) + 1), std::string::npos) << R.Out << R.Err;
    EXPECT_EQ((R.Out + R.Err).find('\x1B'), std::string::npos) << "no escape sequence reaches the terminal";
    EXPECT_TRUE(Xml().empty());
  }
}

// Every way a run ends, as upd-convert tells it: exit status 0 for a finished conversion only, the
// written file's path last on standard output whatever its check found, "Выгрузка завершена!" for
// a finished one only, and the line that ends the run. Without --format the file is 5.03.
TEST_F(Cli, EachOutcomeIsToldAsTheRunEnded) {
  using upd::TRunOutcome;
  const fs::path Broken = upd::test::MakeBrokenSchema(Work.Path());
  for (const upd::test::TOutcomeCase& C : upd::test::OutcomeCases()) {
    if (C.WindowAct != upd::test::TOutcomeCase::NoAct) continue;  // what only a window's user can do
    SCOPED_TRACE(C.Name);
    TTempFolder Folder, In;
    std::vector<std::string> Args = {"-o", Folder.Path().string()};
    if (*C.Format) Args.insert(Args.end(), {"--format", C.Format});
    if (C.BrokenSchema) Args.insert(Args.end(), {"--schema", Broken.string()});
    Args.push_back(C.Make(In.Path()).string());
    const TResult R = Run(Args);
    const std::string Last = upd::Utf16ToUtf8(C.LastLine);
    EXPECT_EQ(R.Status, C.Outcome == TRunOutcome::Done ? 0 : 1) << R.Out << R.Err;
    EXPECT_EQ(R.Out.find("Выгрузка завершена!") != std::string::npos, C.Outcome == TRunOutcome::Done) << R.Out;
    if (C.Outcome == TRunOutcome::NotStarted) {
      EXPECT_EQ(R.Err, "upd-convert: " + C.Make(In.Path()).string() + ": Внимание: " + Last + "\n");
      EXPECT_TRUE(R.Out.empty()) << R.Out;
      EXPECT_TRUE(Xml(Folder.Path()).empty());
      continue;
    }
    const bool Written = upd::OutcomeWritten(C.Outcome);
    ASSERT_EQ(Xml(Folder.Path()).size(), Written ? 1u : 0u) << R.Out << R.Err;
    std::vector<std::string> OutLines;
    for (std::istringstream S(R.Out); std::getline(S, OutLines.emplace_back());) {
    }
    OutLines.pop_back();
    if (Written) {
      ASSERT_FALSE(OutLines.empty());
      EXPECT_EQ(OutLines.back(), Xml(Folder.Path())[0].string());
      upd::test::TXmlFile X(Xml(Folder.Path())[0]);
      EXPECT_EQ(X.Str("/Файл/@ВерсФорм"), *C.Format ? C.Format : "5.03");
      OutLines.pop_back();
    }
    // The run log's last line: on standard output for a finished run, on standard error, as the
    // warning it is, for every other.
    std::string RunEnd;
    if (C.Outcome == TRunOutcome::Done) {
      ASSERT_FALSE(OutLines.empty());
      RunEnd = OutLines.back();
    } else {
      ASSERT_TRUE(R.Err.ends_with("\n")) << R.Err;
      RunEnd = R.Err.substr(R.Err.rfind('\n', R.Err.size() - 2) + 1);
    }
    EXPECT_NE(RunEnd.find(Last), std::string::npos) << RunEnd;
    if (!C.Said.empty()) {
      EXPECT_NE((R.Out + R.Err).find(upd::Utf16ToUtf8(C.Said)), std::string::npos) << R.Out << R.Err;
    }
  }
}

// An .xlsx under a name that says .xls, and one whose extension is in capitals, go the .xlsx way:
// our own reader's, LibreOffice or not.
TEST_F(Cli, WorkbookPackagesGoTheXlsxWayWhateverTheirName) {
  const fs::path Renamed = Work.Path() / "renamed.xls", Capitals = Work.Path() / "УПД.XLSX";
  fs::copy_file(kSamples / "delivery-note.xlsx", Renamed);
  fs::copy_file(kSamples / "delivery-note.xlsx", Capitals);
  TResult R = RunWithoutLibreOffice(
      {"--format", "5.01", "--no-schema", "-o", Out.Path().string(), Renamed.string(), Capitals.string()});
  EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
  ASSERT_EQ(Xml().size(), 2u);
  for (const auto& File : Xml()) {
    upd::test::TXmlFile X(File);
    EXPECT_EQ(X.Count("/Файл/Документ/ТаблСчФакт/СведТов"), 3);
    EXPECT_EQ(X.Str("/Файл/Документ/СвСчФакт/@НомерСчФ"), "125");
  }
}

// Conversions of different files that share a name, run at the same time as a shell loop with "&"
// runs them: each document holds its own file's data, and no work file is left behind (copies
// LibreOffice makes of same-named inputs are the preparation tests' matter).
TEST_F(Cli, SameNamedFilesConvertedAtOnceKeepTheirOwnData) {
  const fs::path Tmp = Work.Path() / "tmp";
  fs::create_directories(Tmp);
  TEnvGuard TmpDir("TMPDIR");
  TmpDir.Set(Tmp.string());
  struct TJob {
    int Number, Goods;
    fs::path Output;
    TStarted Started;
  };
  std::vector<TJob> Jobs = {{201, 1, {}, {}}, {202, 2, {}, {}}, {203, 3, {}, {}}, {201, 1, {}, {}}};
  for (size_t I = 0; I < Jobs.size(); ++I) {
    const fs::path Folder = Work.Path() / ("in" + std::to_string(I));
    fs::create_directories(Folder);
    fs::copy_file(kFixtures / ("note-" + std::to_string(Jobs[I].Number) + ".xlsx"), Folder / "УПД.xlsx");
    Jobs[I].Output = Out.Path() / std::to_string(I);
    fs::create_directories(Jobs[I].Output);
    Jobs[I].Started = Start({"--format", "5.01", "--no-schema", "-o", Jobs[I].Output.string(), (Folder / "УПД.xlsx").string()},
                            std::to_string(I));
  }
  for (TJob& J : Jobs) {
    TResult R = Finish(J.Started);
    SCOPED_TRACE(J.Number);
    EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
    ASSERT_EQ(Xml(J.Output).size(), 1u);
    upd::test::TXmlFile X(Xml(J.Output)[0]);
    EXPECT_EQ(X.Str("/Файл/Документ/СвСчФакт/@НомерСчФ"), std::to_string(J.Number));
    EXPECT_EQ(X.Count("/Файл/Документ/ТаблСчФакт/СведТов"), J.Goods);
  }
  // Our own reader reads each package where it is: no run made a folder or a copy.
  EXPECT_FALSE(fs::exists(Tmp / ("Mirelbo-" + std::to_string(geteuid()))));
}

// A real form filled the way accountants fill it, read from its file with the formats it carries.
TEST_F(Cli, AnAccountantsFormGivesTheRightDocument) {
  TResult R = Run({"--format", "5.01", "--no-schema", "-o", Out.Path().string(), (kFixtures / "accountant.xls").string()});
  EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
  EXPECT_NE(R.Err.find("upd-convert: Лист 2, ячейка A7: «Итого» не является номером позиции, список товаров "
                       "закончен на позиции №3.\n"),
            std::string::npos)
      << R.Err;
  ASSERT_EQ(Xml().size(), 1u);
  upd::test::TXmlFile X(Xml()[0]);
  const std::string Goods = "/Файл/Документ/ТаблСчФакт/СведТов";
  EXPECT_EQ(X.Count(Goods), 3);
  EXPECT_EQ(X.Str(Goods + "[1]/@КолТов"), "2.5");
  EXPECT_EQ(X.Str(Goods + "[1]/@СтТовБезНДС"), "625");
  EXPECT_EQ(X.Str(Goods + "[2]/@НалСт"), "20%");
  EXPECT_EQ(X.Str("/Файл/Документ/СвСчФакт/СвПрод/БанкРекв/СвБанк/@БИК"), "044599987");
  EXPECT_EQ(X.Str("/Файл/Документ/СвСчФакт/@ДатаСчФ"), "21.01.2020");
  EXPECT_EQ(X.Str("/Файл/Документ/ТаблСчФакт/ВсегоОпл/@СтТовБезНДСВсего"), "9788");
}

TEST_F(Cli, SeveralFilesRunOneByOneAndAnyFailureSetsTheStatus) {
  TResult R = Run({"--no-schema", "-o", Out.Path().string(), Sample("delivery-note.xls"),
                   (Work.Path() / "absent.xls").string(), Sample("delivery-note.xls")});
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(Xml().size(), 2u);
  EXPECT_NE(R.Err.find("absent.xls: Внимание: Указанный файл не существует!"), std::string::npos) << R.Err;
}

// With no --schema the schema shipped beside the program checks every file: a good form is a
// finished conversion, one that breaks the schema is written and still a failure, --strict or not.
TEST_F(Cli, TheShippedSchemaDecidesTheOutcome) {
  TResult Good = Run({"-o", Out.Path().string(), Sample("delivery-note.xls")});
  EXPECT_EQ(Good.Status, 0) << Good.Out << Good.Err;
  EXPECT_TRUE(Good.Err.empty()) << Good.Err;
  ASSERT_EQ(Xml().size(), 1u);
  EXPECT_TRUE(Good.Out.ends_with("]: Выгрузка завершена!\n" + Xml()[0].string() + "\n")) << Good.Out;

  const std::string Bad = (kFixtures / "bad-itn.xls").string();
  for (const char* Strict : {"", "--strict"}) {
    SCOPED_TRACE(Strict);
    // In 5.01: 5.03 writes no document of the wrong number.
    std::vector<std::string> Args = {"--format", "5.01", "-o", Out.Path().string(), Bad};
    if (*Strict) Args.insert(Args.begin(), Strict);
    TResult R = Run(Args);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Out.find("Выгрузка завершена!"), std::string::npos) << R.Out;
    EXPECT_NE(R.Err.find("upd-convert: Ошибка! Лист 1, ячейка D29 («ИНН»): «77890123471» — "), std::string::npos)
        << R.Err;
    EXPECT_TRUE(R.Err.ends_with("upd-convert: " + upd::Utf16ToUtf8(upd::RejectedDocumentLine(upd::df501, 1)) + "\n"))
        << R.Err;
    // The file is there, and its path is printed like any written file's.
    const std::string Written = R.Out.substr(R.Out.rfind('\n', R.Out.size() - 2) + 1);
    EXPECT_TRUE(fs::exists(Written.substr(0, Written.size() - 1))) << R.Out;
  }
  EXPECT_EQ(Xml().size(), 3u) << "the file is written either way";
}

// The format operators accept, 5.03, is the default, written and checked against its own schema
// (the one beside the program by default) and its rules; "--format 5.01" still writes 5.01.
TEST_F(Cli, TheChosenFormatIsWrittenAndCheckedAgainstItsOwnSchema) {
  const std::string Sample503 = Sample("delivery-note.xls");
  struct {
    std::vector<std::string> Options;
    const char* Version;
  } const Cases[] = {
      {{"--format", "5.03"}, "5.03"}, {{"--format=5.03"}, "5.03"}, {{"--format", "5.01"}, "5.01"}, {{}, "5.03"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Version);
    TTempFolder Folder;
    std::vector<std::string> Args = C.Options;
    // A file that breaks the schema the run checked it against would exit 1.
    for (const std::string& A : {std::string("-o"), Folder.Path().string(), Sample503})
      Args.push_back(A);
    TResult R = Run(Args);
    EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
    ASSERT_EQ(Xml(Folder.Path()).size(), 1u) << R.Out;
    const fs::path File = Xml(Folder.Path())[0];
    upd::test::TXmlFile X(File);
    EXPECT_EQ(X.Str("/Файл/@ВерсФорм"), C.Version);
    EXPECT_EQ(R.Out.find("Файл не соответствует схеме"), std::string::npos) << R.Out;
    const bool Is503 = std::string(C.Version) == "5.03";
    // The line of the format stands right after the first line of the run: in a 5.01 run, the
    // warning that operators refuse it, the one line on standard error.
    const size_t First = R.Out.find("]: XML-выгрузка товарной накладной №125\n");
    ASSERT_NE(First, std::string::npos) << R.Out;
    const size_t Next = R.Out.find('\n', First) + 1;
    const std::string SecondLine = R.Out.substr(Next, R.Out.find('\n', Next) - Next);
    EXPECT_EQ(SecondLine.ends_with("]: Формат документа: 5.03"), Is503) << SecondLine;
    EXPECT_EQ(R.Out.find("Формат документа") != std::string::npos, Is503) << R.Out;
    EXPECT_EQ(R.Err, Is503 ? "" : "upd-convert: Формат 5.01 операторы ЭДО не принимают с 1 апреля 2025 года; выберите 5.03.\n");
    if (!Is503) continue;
    const std::string Schema503 = std::string(UPD_SOURCE_DIR) + "/schema/" + upd::SchemaFileName(upd::df503);
    EXPECT_TRUE(upd::SharedSchema(Schema503)->Validate(File.string()).empty());
    EXPECT_TRUE(upd::SharedSchematron(Schema503)->Check(File.string()).empty());
  }
}

// Standard output: the run log and the written paths; standard error: warnings and failures.
// Several inputs: each under a heading with its name, failures on standard error prefixed with it,
// and a last line that sums up.
TEST_F(Cli, StreamsHeadingsAndSummaryOfSeveralFiles) {
  const std::string Good = Sample("delivery-note.xls"), Bad = (kFixtures / "bad-itn.xls").string(),
                    Absent = (Work.Path() / "absent.xls").string();
  // In 5.01, whose schema the wrong taxpayer number breaks in a written file.
  TResult R = Run({"--format", "5.01", "-o", Out.Path().string(), Good, Absent, Bad});
  EXPECT_EQ(R.Status, 1);
  ASSERT_EQ(Xml().size(), 2u);
  const size_t First = R.Out.find("==> " + Good + " <==\n"), Second = R.Out.find("\n==> " + Absent + " <==\n"),
               Third = R.Out.find("\n==> " + Bad + " <==\n");
  ASSERT_EQ(First, 0u) << R.Out;
  ASSERT_NE(Second, std::string::npos) << R.Out;
  ASSERT_NE(Third, std::string::npos) << R.Out;
  EXPECT_LT(Second, Third);
  EXPECT_NE(R.Out.substr(0, Second).find("]: Выгрузка завершена!\n"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.substr(Third).find("]: Записан файл: "), std::string::npos) << R.Out;
  EXPECT_TRUE(R.Out.ends_with("\nПреобразовано файлов: 1 из 3. Записано, но не прошло проверку по схеме: 1.\n"))
      << R.Out;
  // Every line on standard output is a run log line, a heading, a written path, the summary or
  // the empty line before a heading; nothing on it warns.
  std::istringstream Lines(R.Out);
  for (std::string L; std::getline(Lines, L);) {
    EXPECT_TRUE(L.empty() || L.starts_with("[") || L.starts_with("==> ") || L.starts_with(Out.Path().string() + "/") ||
                L.starts_with("Преобразовано файлов: "))
        << L;
    EXPECT_EQ(L.find("Ошибка"), std::string::npos) << L;
    EXPECT_EQ(L.find("Предупреждение"), std::string::npos) << L;
  }
  // Standard error: only the failing inputs' lines and the warning of the format each document
  // gets, each carrying its file's name.
  std::istringstream Errors(R.Err);
  std::string Line;
  int Count = 0;
  for (; std::getline(Errors, Line); ++Count)
    EXPECT_TRUE(Line.starts_with("upd-convert: " + Absent + ": ") || Line.starts_with("upd-convert: " + Bad + ": ") ||
                Line == "upd-convert: " + Good + ": Формат 5.01 операторы ЭДО не принимают с 1 апреля 2025 года; "
                                                 "выберите 5.03.")
        << Line;
  EXPECT_GE(Count, 3);
  EXPECT_NE(R.Err.find("upd-convert: " + Absent + ": Внимание: Указанный файл не существует!"), std::string::npos);
}

// Files converted at once in worker processes say exactly what one-by-one conversion says, in the
// same order: each file's lines under its heading, warnings on standard error, the summary, the
// exit status. Only the times, the GUIDs and the output folder differ.
TEST_F(Cli, FilesConvertedAtOnceSayWhatOneByOneSays) {
  const fs::path Csv = Work.Path() / "note.csv";
  std::ofstream(Csv) << "a;b\n";
  // Copies of the test's own: the reader holds what it reads, and other tests read the fixtures.
  const fs::path Bad = Work.Path() / "bad-itn.xls";
  fs::copy_file(kFixtures / "bad-itn.xls", Bad);
  const std::string Good = Sample("delivery-note.xls"), Absent = (Work.Path() / "absent.xls").string(),
                    Xlsx = Sample("delivery-note.xlsx");
  const std::vector<std::string> Files = {Good, Bad.string(), Absent, Csv.string(), Xlsx, Good, Bad.string()};
  auto Normal = [](std::string AText, const fs::path& AFolder) {
    for (size_t P = AText.find(AFolder.string()); P != std::string::npos; P = AText.find(AFolder.string()))
      AText.replace(P, AFolder.string().size(), "OUT");
    // "[17.12.2026 16:33:23]" (before ten o'clock the hour has one digit) and a GUID: what differs
    // between two runs.
    std::string S;
    for (size_t I = 0; I < AText.size(); ++I) {
      if (const size_t Close = AText.find("]: ", I); AText[I] == '[' && (Close == I + 20 || Close == I + 19)) {
        S += "[T]";
        I = Close;
      } else if (AText.compare(I, 1, "_") == 0 && AText.find(".xml", I) == I + 37) {
        S += "_G";
        I += 36;
      } else {
        S += AText[I];
      }
    }
    return S;
  };
  TTempFolder OneOut, ManyOut;
  // In 5.01, whose schema the wrong taxpayer number breaks in a written file.
  std::vector<std::string> One = {"--format", "5.01", "-j1", "-o", OneOut.Path().string()},
                           Many = {"--format", "5.01", "-j", "3", "-o", ManyOut.Path().string()};
  One.insert(One.end(), Files.begin(), Files.end());
  Many.insert(Many.end(), Files.begin(), Files.end());
  const TResult A = Run(One), B = Run(Many);
  EXPECT_EQ(A.Status, 1);
  EXPECT_EQ(B.Status, A.Status);
  EXPECT_EQ(Normal(B.Out, ManyOut.Path()), Normal(A.Out, OneOut.Path()));
  EXPECT_EQ(Normal(B.Err, ManyOut.Path()), Normal(A.Err, OneOut.Path()));
  EXPECT_TRUE(B.Out.ends_with("\nПреобразовано файлов: 3 из 7. Записано, но не прошло проверку по схеме: 2.\n")) << B.Out;
  EXPECT_EQ(Xml(ManyOut.Path()).size(), 5u);
  size_t At = 0;
  for (const std::string& F : Files) {
    At = B.Out.find("==> " + F + " <==\n", At);  // each in its turn
    ASSERT_NE(At, std::string::npos) << F << "\n" << B.Out;
  }
}

// A written file is reported only once its folder is synced, by the worker's parent in a batch.
// When the disk fails to take the folder's new names, each file written into it is said not to be
// safe and does not count as converted, whether converted here (-j1) or by workers (-j2); a file
// system that has no syncs of folders is no failure.
TEST_F(Cli, AFolderTheDiskFailsToSyncIsSaidForEachFileWrittenIntoIt) {
  const std::vector<std::string> Inputs = {Sample("delivery-note.xls"), (Work.Path() / "second.xls").string()};
  fs::copy_file(kSamples / "delivery-note.xls", Inputs[1]);
  const char* Asan = std::getenv("ASAN_OPTIONS");
  struct TCase {
    const char* Jobs;
    int Error;
    const char* Said;  // nullptr: nothing is said
  } Cases[] = {
      {"-j1", EIO, "ошибка ввода-вывода (диск неисправен или отключён)"},
      {"-j2", EIO, "ошибка ввода-вывода (диск неисправен или отключён)"},
      {"-j2", ENOSPC, "на диске нет места"},
      {"-j2", EINVAL, nullptr},
      {"-j1", EROFS, nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Jobs) + ", error " + std::to_string(C.Error));
    TTempFolder Folder;
    std::vector<std::string> Args = {C.Jobs, "-o", Folder.Path().string()};
    Args.insert(Args.end(), Inputs.begin(), Inputs.end());
    const TResult R = Finish(Start(Args, "", {"LD_PRELOAD=" UPD_FAILING_FOLDER_SYNC,
                                              "UPD_TEST_FOLDER_SYNC_ERROR=" + std::to_string(C.Error),
                                              // the sanitizers' runtime need not come first
                                              std::string("ASAN_OPTIONS=") + (Asan ? Asan : "") + ":verify_asan_link_order=0"}));
    const std::vector<fs::path> Written = Xml(Folder.Path());
    ASSERT_EQ(Written.size(), 2u) << R.Err;
    for (const fs::path& F : Written) EXPECT_NE(R.Out.find(F.string() + "\n"), std::string::npos) << R.Out;
    std::string Expected;
    if (C.Said)
      for (const std::string& In : Inputs)
        Expected += "upd-convert: " + In + ": XML-файл записан, но диск не подтвердил запись в папку «" +
                    Folder.Path().string() + "»: " + C.Said +
                    ". После сбоя питания файла может там не оказаться: проверьте диск и преобразуйте файл ещё раз\n";
    EXPECT_EQ(R.Err, Expected);
    EXPECT_EQ(R.Status, C.Said ? 1 : 0);
    EXPECT_TRUE(R.Out.ends_with(C.Said ? "\nПреобразовано файлов: 0 из 2.\n" : "\nПреобразовано файлов: 2 из 2.\n")) << R.Out;
  }
}

// A folder that cannot take the files is found before any input is read, as the wrong parameter
// it is (exit 2): no run starts, nothing reaches the event log.
TEST_F(Cli, AMissingOutputFolderFailsBeforeAnyInputIsRead) {
  const fs::path Plain = Work.Path() / "plain";
  std::ofstream(Plain) << "x";
  struct Case { fs::path Folder; std::string Says; } Cases[] = {
      {Out.Path() / "no-such-folder", "upd-convert: папки для XML-файлов «" + (Out.Path() / "no-such-folder").string() + "» нет\n"},
      {Plain, "upd-convert: «" + Plain.string() + "» — не папка; укажите папку для XML-файлов\n"},
  };
  for (const Case& C : Cases) {
    TResult R = Run({"-o", C.Folder.string(), Sample("delivery-note.xls"), (Work.Path() / "absent.xls").string()});
    EXPECT_EQ(R.Status, 2);
    EXPECT_TRUE(R.Out.empty()) << R.Out;
    EXPECT_EQ(R.Err, C.Says + "Справка: upd-convert --help\n");
  }
  // Other tests write the same event log meanwhile: no entry may name this test's folders.
  const std::string Logged = ReadAllEventLogs();
  EXPECT_EQ(Logged.find(Work.Path().string()), std::string::npos) << "no run started";
  EXPECT_EQ(Logged.find(Out.Path().string()), std::string::npos) << "no run started";
  EXPECT_TRUE(Xml().empty());
}

TEST_F(Cli, UsageErrorsExitWithTwoInRussian) {
  const std::vector<std::vector<std::string>> Wrong = {
      {}, {"--bogus", "x.xls"}, {"-o"}, {"--schema", (Work.Path() / "none.xsd").string(), "x.xls"},
      {"--password-file"}, {"-o", "", "x.xls"}, {"x.xls", "--format"},
      {"--format", "5.02", "x.xls"}, {"--format=503", "x.xls"}, {"--format=", "x.xls"},
      {"-j", "0", "x.xls"}, {"-j2x", "x.xls"}, {"--jobs=", "x.xls"}, {"--jobs", "-1", "x.xls"}, {"x.xls", "-j"},
      {"--s", "x.xls"}, {"--pdf=yes", "x.xls"}, {"-q", "x.xls"}, {"--out"}, {"--bogus=1", "x.xls"},
  };
  for (const auto& Args : Wrong) {
    TResult R = Run(Args);
    EXPECT_EQ(R.Status, 2);
    EXPECT_TRUE(R.Out.empty());
    EXPECT_TRUE(R.Err.starts_with("upd-convert: ")) << R.Err;
    EXPECT_TRUE(R.Err.ends_with("\nСправка: upd-convert --help\n")) << R.Err;
    if (Args.size() > 1 && Args[0].starts_with("--format")) {
      EXPECT_NE(R.Err.find("укажите 5.01 или 5.03"), std::string::npos) << R.Err;
    }
    // Russian: no Latin word but the option or file named in quotes, the program's name and "XML".
    std::string Words = R.Err.substr(13);
    for (size_t A = Words.find("«"); A != std::string::npos; A = Words.find("«")) Words.erase(A, Words.find("»", A) + 2 - A);
    Words = Words.substr(0, Words.find("\nСправка"));
    for (size_t X = Words.find("XML"); X != std::string::npos; X = Words.find("XML")) Words.erase(X, 3);
    EXPECT_EQ(Words.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos) << R.Err;
  }
  // The help lists every option the program takes, in Russian.
  for (const char* Flag : {"-h", "--help"}) {
    TResult Help = Run({Flag});
    EXPECT_EQ(Help.Status, 0);
    EXPECT_TRUE(Help.Out.starts_with("Использование: upd-convert [ПАРАМЕТРЫ] ФАЙЛ...\n")) << Help.Out;
    for (const char* Option : {"-o, --output ПАПКА", "--format ВЕРСИЯ", "--schema XSD", "--no-schema", "--strict", "--password-file ФАЙЛ",
                               "-j, --jobs ЧИСЛО", "-h, --help", "--version"})
      EXPECT_NE(Help.Out.find(Option), std::string::npos) << Option;
    EXPECT_NE(Help.Out.find("Код выхода: 0"), std::string::npos);
  }
  EXPECT_EQ(Run({"--version"}).Status, 0);
}

// The command line read the GNU way: a long option's value after "=" or as the next argument, any
// unambiguous beginning of its name, short options with their value joined, options after the
// file names, "--" before a file whose name begins with "-". A wrong option is named as written,
// in Russian, and nothing runs (exit 2).
TEST_F(Cli, OptionsAreReadTheGnuWay) {
  const std::string Missing = (Work.Path() / "no-such-folder").string();
  const std::string NoFolder = "upd-convert: папки для XML-файлов «" + Missing + "» нет\n";
  const std::string Absent = (Work.Path() / "absent.xls").string();
  const std::string Help = "Справка: upd-convert --help\n";
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Err;  // the whole of standard error when the status is 2, else a part of it
  } Cases[] = {
      {{"--output=" + Missing, Absent}, 2, NoFolder + Help},
      {{"--out", Missing, Absent}, 2, NoFolder + Help},
      {{"--o=" + Missing, Absent}, 2, NoFolder + Help},
      {{"-o" + Missing, Absent}, 2, NoFolder + Help},
      {{Absent, "-o", Missing}, 2, NoFolder + Help},
      {{"--form=5.02", Absent}, 2, "upd-convert: неизвестный формат «5.02»: укажите 5.01 или 5.03\n" + Help},
      {{"--fo", "5.02", Absent}, 2, "upd-convert: неизвестный формат «5.02»: укажите 5.01 или 5.03\n" + Help},
      {{"-j0", Absent}, 2, "upd-convert: число одновременных конвертаций «0» — не целое число от 1 до 9999\n" + Help},
      {{"--s", Absent}, 2, "upd-convert: параметр «--s» неоднозначен: это может быть «--schema» или «--strict»\n" + Help},
      {{"--p=x", Absent}, 2,
       "upd-convert: параметр «--p» неоднозначен: это может быть «--password-file» или «--pdf»\n" + Help},
      {{"--pdf=yes", Absent}, 2, "upd-convert: параметр «--pdf» указывается без значения\n" + Help},
      {{"--bogus=1", Absent}, 2, "upd-convert: неизвестный параметр «--bogus»\n" + Help},
      {{"-q", Absent}, 2, "upd-convert: неизвестный параметр «-q»\n" + Help},
      {{Absent, "--out"}, 2, "upd-convert: параметру «--out» нужно значение: ПАПКА\n" + Help},
      {{Absent, "--jobs"}, 2, "upd-convert: параметру «--jobs» нужно значение: ЧИСЛО\n" + Help},
      {{Absent, "-j"}, 2, "upd-convert: параметру «-j» нужно значение: ЧИСЛО\n" + Help},
      // After "--" an option's name is a file's: here one that is not there.
      {{"--no-sch", "-o", Out.Path().string(), "--", "--help"}, 1, "Указанный файл не существует!"},
      // A wrong option after "--" is a file name too.
      {{"--no-schema", "--out=" + Out.Path().string(), Absent, "--", "--bogus"}, 1, "Указанный файл не существует!"},
  };
  for (const Case& C : Cases) {
    std::string Shown;
    for (const std::string& A : C.Args) Shown += " " + A;
    const TResult R = Run(C.Args);
    EXPECT_EQ(R.Status, C.Status) << Shown << "\n" << R.Err;
    if (C.Status == 2) {
      EXPECT_EQ(R.Err, C.Err) << Shown;
      EXPECT_TRUE(R.Out.empty()) << Shown << "\n" << R.Out;
    } else {
      EXPECT_NE(R.Err.find(C.Err), std::string::npos) << Shown << "\n" << R.Err;
      EXPECT_EQ(R.Out.find("Использование:"), std::string::npos) << Shown << "\n" << R.Out;
    }
  }
  EXPECT_TRUE(Xml().empty());

  // The forms that take the run where it should go: the format by an abbreviation, the folder
  // after "=", and after "--" a file whose name begins with "-", run from its folder.
  fs::copy_file(kSamples / "delivery-note.xls", Work.Path() / "-note.xls");
  const fs::path Here = fs::current_path();
  fs::current_path(Work.Path());
  const TResult R = Run({"--no-sch", "--form", "5.01", "--output=" + Out.Path().string(), "--", "-note.xls"});
  fs::current_path(Here);
  ASSERT_EQ(R.Status, 0) << R.Err;
  ASSERT_EQ(Xml().size(), 1u) << R.Out;
  EXPECT_EQ(upd::test::TXmlFile(Xml()[0]).Str("/Файл/@ВерсФорм"), "5.01");
}

// Everything the event logs beside the program hold, in the order the entries were written.
std::string EventLogs() {
  const fs::path Dir = kProgram.parent_path() / "Log";
  std::vector<fs::path> Files;
  if (fs::exists(Dir))
    for (const auto& E : fs::directory_iterator(Dir)) Files.push_back(E.path());
  std::sort(Files.begin(), Files.end());
  std::string All;
  for (const auto& F : Files) All += ReadBytes(F);
  return All;
}

std::string Cli::ReadAllEventLogs() { return EventLogs(); }

class CliPassword : public Cli {
 protected:
  void SetUp() override {
    if (!fs::exists(kEncrypted)) GTEST_SKIP() << "corpus absent: " << kEncrypted;
    // Under a name of its own, so that no line can contain the password through the name.
    fs::copy_file(kEncrypted, Input);
  }
  fs::path PasswordFile(const std::string& AContent) {
    const fs::path P = Work.Path() / "secret";
    std::ofstream(P, std::ios::binary) << AContent;
    return P;
  }
  const fs::path Input = Work.Path() / "protected.xls";
};

TEST_F(CliPassword, ThePasswordFileOpensTheWorkbookAndAWrongOneIsRefused) {
  const std::string NotRead = ". Файл не прочитан.";
  // Not a delivery note: the document stage says it writes nothing, and is reached only once read.
  const std::string NotTheForm = "XML-файл не сформирован";
  struct {
    std::string Content;  // of the password file
    std::string Password;
    bool Opens;
  } const Cases[] = {
      {"password\n", "password", true},
      {"password\r\nsecond line\n", "password", true},
      {"password", "password", true},
      {"wrong-secret-7\n", "wrong-secret-7", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Content);
    const std::string LogBefore = EventLogs();
    TResult R = Run({"--no-schema", "--password-file", PasswordFile(C.Content).string(), "-o", Out.Path().string(),
                     Input.string()});
    const std::string Logged = EventLogs().substr(LogBefore.size());
    if (C.Opens) {
      EXPECT_EQ(R.Err.find(NotRead), std::string::npos) << R.Err;
      EXPECT_NE(R.Err.find(NotTheForm), std::string::npos) << "the run went on to the document: " << R.Err;
    } else {
      EXPECT_EQ(R.Status, 1);
      EXPECT_NE(R.Err.find("upd-convert: Неверный пароль к файлу " + Input.string() + NotRead), std::string::npos)
          << R.Err;
      EXPECT_TRUE(Xml().empty());
    }
    EXPECT_EQ(R.Err.find("Error:"), std::string::npos) << R.Err;
    // The password is the user's secret: not on the screen, not in the event log.
    EXPECT_EQ(R.Out.find(C.Password), std::string::npos) << R.Out;
    EXPECT_EQ(R.Err.find(C.Password), std::string::npos) << R.Err;
    EXPECT_FALSE(Logged.empty());
    EXPECT_EQ(Logged.find(C.Password), std::string::npos);
  }
  EXPECT_EQ(Run({"--password-file", (Work.Path() / "absent").string(), Input.string()}).Status, 2);
  EXPECT_EQ(Run({"--password-file"}).Status, 2);
}

TEST_F(CliPassword, WithoutAPasswordFileOrATerminalNothingIsRead) {
  TResult R = Run({"--no-schema", "-o", Out.Path().string(), Input.string()});
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find("upd-convert: Файл защищён паролем, а пароль не введён: " + Input.string() +
                       ". Файл не прочитан."),
            std::string::npos)
      << R.Err;
  EXPECT_NE(R.Err.find("--password-file"), std::string::npos) << R.Err;
  EXPECT_TRUE(Xml().empty());
}

// The program with a terminal on standard input and error (standard output into a file): the
// test plays the user, who types aTyped once the prompt has appeared (nothing when it is empty).
TResult RunOnTerminal(const std::vector<std::string>& AArgs, const fs::path& AOutFile, const std::string& ATyped,
                      std::string& ATerminal) {
  TResult R;
  const int Master = posix_openpt(O_RDWR | O_NOCTTY);
  if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0) return R;
  const std::string Slave = ptsname(Master);
  std::vector<std::string> Args = AArgs;
  Args.insert(Args.begin(), kProgram.string());
  std::vector<char*> Argv;
  for (auto& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Fa;
  posix_spawn_file_actions_init(&Fa);
  posix_spawn_file_actions_addopen(&Fa, 0, Slave.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&Fa, 1, AOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&Fa, 0, 2);
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Argv[0], &Fa, nullptr, Argv.data(), environ) == 0) {
    // Whatever the program shows on the terminal, until it ends.
    auto ReadTerminal = [&](int ATimeoutMs) {
      pollfd P{Master, POLLIN, 0};
      char Buf[512];
      if (poll(&P, 1, ATimeoutMs) <= 0) return false;
      const ssize_t N = read(Master, Buf, sizeof Buf);
      if (N <= 0) return false;
      ATerminal.append(Buf, static_cast<size_t>(N));
      return true;
    };
    if (!ATyped.empty()) {
      while (ATerminal.find("пароль к файлу") == std::string::npos && ReadTerminal(60000)) {
      }
      const std::string Line = ATyped + "\n";
      if (write(Master, Line.data(), Line.size()) != static_cast<ssize_t>(Line.size())) ADD_FAILURE() << "typing failed";
    }
    int St = 0;
    while (waitpid(Pid, &St, WNOHANG) == 0) ReadTerminal(100);
    while (ReadTerminal(0)) {
    }
    R.Status = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
  }
  posix_spawn_file_actions_destroy(&Fa);
  close(Master);
  R.Out = ReadBytes(AOutFile);
  return R;
}

TEST_F(CliPassword, OnATerminalThePasswordIsAskedWithoutEcho) {
  std::string Terminal;
  TResult R = RunOnTerminal({"--no-schema", "-o", Out.Path().string(), Input.string()}, Work.Path() / "stdout",
                            "password", Terminal);
  EXPECT_NE(Terminal.find("upd-convert: пароль к файлу " + Input.string() + ": "), std::string::npos) << Terminal;
  EXPECT_EQ(Terminal.find("password"), std::string::npos) << "typed characters echoed: " << Terminal;
  // Warnings and failures come on standard error, the terminal here: read, and not the form.
  EXPECT_EQ(Terminal.find("Файл не прочитан"), std::string::npos) << Terminal;
  EXPECT_NE(Terminal.find("XML-файл не сформирован"), std::string::npos) << Terminal;
}

// On a terminal the progress line goes through every phase of the run, each brought to its end
// and named as the window's status bar names it, then gives way to the run's lines.
TEST_F(Cli, OnATerminalTheProgressLineNamesEachPhase) {
  std::string Terminal;
  TResult R = RunOnTerminal({"--format", "5.03", "-o", Out.Path().string(), Sample("delivery-note.xls")},
                            Work.Path() / "stdout", "", Terminal);
  EXPECT_EQ(R.Status, 0) << Terminal;
  size_t At = 0;
  for (const char* Phase : {"чтение файла", "вычисление формул", "проверка формы", "формирование XML-файла",
                            "запись XML-файла", "проверка по схеме", "проверка правил формата"}) {
    const size_t Found = Terminal.find(std::string("upd-convert: ") + Phase + ": 100%", At);
    EXPECT_NE(Found, std::string::npos) << Phase << " after " << At << ":\n" << Terminal;
    if (Found != std::string::npos) At = Found;
  }
  // The last progress line is cleared, not left on the screen.
  EXPECT_TRUE(Terminal.ends_with("\r\033[K")) << Terminal;
}

// ---------------------------------------------------------------------------------------------
// Inputs of every kind, interruption, runs side by side, a missing schema

namespace {

// The program's result, or a failure when it has not ended within ASeconds (it is then killed).
TResult FinishWithin(pid_t APid, const fs::path& AOut, const fs::path& AErr, int ASeconds) {
  TResult R;
  int St = 0;
  for (int Waited = 0; Waited < ASeconds * 20; ++Waited) {
    if (waitpid(APid, &St, WNOHANG) == APid) {
      R.Status = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
      R.Out = ReadBytes(AOut);
      R.Err = ReadBytes(AErr);
      return R;
    }
    usleep(50000);
  }
  kill(APid, SIGKILL);
  waitpid(APid, &St, 0);
  ADD_FAILURE() << "the program did not end within " << ASeconds << " s";
  return R;
}

// Whether a process is gone (or only a zombie nobody has reaped yet).
bool ProcessEnded(pid_t APid) {
  std::ifstream Stat("/proc/" + std::to_string(APid) + "/stat");
  std::string Line;
  if (!std::getline(Stat, Line)) return true;
  const size_t Close = Line.rfind(')');
  return Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] == 'Z';
}

}  // namespace

// The password file is read only when it is a regular file, and only its first line up to 1 KiB:
// a pipe must not hold the program, a device must not fill its memory. Anything else is a wrong
// parameter (exit 2) said in Russian; a good file lets the run go on (here to a missing input).
TEST_F(Cli, ThePasswordFileIsOnlyARegularFileAndItsFirstLine) {
  const fs::path Fifo = Work.Path() / "password-pipe";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  auto File = [&](const char* AName, const std::string& ABytes) {
    std::ofstream(Work.Path() / AName, std::ios::binary) << ABytes;
    return (Work.Path() / AName).string();
  };
  struct Case {
    const char* Name;
    std::string Path;
    int Status;
    std::string Says;  // on standard error
  } Cases[] = {
      {"a regular file", File("password.txt", "тайна\nвторая строка\n"), 1, "Указанный файл не существует!"},
      {"a first line of exactly 1 KiB", File("long-ok.txt", std::string(1024, 'x') + "\r\n"), 1,
       "Указанный файл не существует!"},
      {"a first line longer than 1 KiB", File("long.txt", std::string(1025, 'x')), 2, "длиннее 1 КиБ"},
      {"a pipe without a writer", Fifo.string(), 2, "не обычный файл (канал или устройство)"},
      {"/dev/zero", "/dev/zero", 2, "не обычный файл (канал или устройство)"},
      {"a folder", Work.Path().string(), 2, "это папка, а не файл с паролем"},
      {"nothing", (Work.Path() / "absent.txt").string(), 2, "нет"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TStarted S = Start({"--no-schema", "--password-file", C.Path, "-o", Out.Path().string(),
                              (Work.Path() / "absent.xls").string()});
    const TResult R = FinishWithin(S.Pid, S.OutFile, S.ErrFile, 60);
    EXPECT_EQ(R.Status, C.Status) << R.Err;
    EXPECT_NE(R.Err.find(C.Says), std::string::npos) << R.Err;
  }
}

// SIGTERM, SIGINT or SIGHUP while LibreOffice works (a slow stand-in that starts a child of its
// own): the office and its whole process group end, the run's private folder goes, no file is
// written, and the exit status says the run was interrupted. In a batch on two workers the signal
// is sent to the parent alone, which must pass it on to the workers.
TEST_F(Cli, AnInterruptedPreparationLeavesNoProcessAndNoFolder) {
  const fs::path Bin = Work.Path() / "bin";
  const fs::path Tmp = Work.Path() / "tmp";
  fs::create_directories(Bin);
  fs::create_directories(Tmp);
  const fs::path Pids = Work.Path() / "office-pids";
  std::ofstream(Bin / "soffice") << "#!/bin/sh\necho $$ >> '" << Pids.string() << "'\n/bin/sleep 300 &\necho $! >> '"
                                 << Pids.string() << "'\nwait\n";
  fs::permissions(Bin / "soffice", fs::perms::owner_all);
  std::vector<std::string> Inputs;
  for (const char* Name : {"note.ods", "second.ods"}) {
    Inputs.push_back((Work.Path() / Name).string());
    fs::copy_file(kFixtures / "delivery-note.ods", Inputs.back());
  }
  struct Case {
    int Signal, Status;
    size_t Files;
  } Cases[] = {{SIGTERM, 143, 1}, {SIGINT, 130, 1}, {SIGHUP, 129, 1}, {SIGTERM, 143, 2}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Signal) + ", files: " + std::to_string(C.Files));
    fs::remove(Pids);
    std::vector<std::string> Args = {"--no-schema", "-j", "2", "-o", Out.Path().string()};
    Args.insert(Args.end(), Inputs.begin(), Inputs.begin() + static_cast<long>(C.Files));
    const TStarted S = Start(Args, "", {"PATH=" + Bin.string() + ":/usr/bin:/bin", "TMPDIR=" + Tmp.string()});
    ASSERT_GT(S.Pid, 0);
    // Every office and its child are running.
    std::vector<pid_t> Office;
    for (int Waited = 0; Waited < 400 && Office.size() < 2 * C.Files; ++Waited) {
      usleep(50000);
      Office.clear();
      std::ifstream In(Pids);
      for (pid_t P; In >> P;) Office.push_back(P);
    }
    ASSERT_EQ(Office.size(), 2 * C.Files) << ReadBytes(S.ErrFile);
    kill(S.Pid, C.Signal);
    const TResult R = FinishWithin(S.Pid, S.OutFile, S.ErrFile, 30);
    EXPECT_EQ(R.Status, C.Status) << R.Err;
    EXPECT_NE(R.Err.find("прервана"), std::string::npos) << R.Err;
    for (pid_t P : Office) EXPECT_TRUE(ProcessEnded(P)) << P;
    // The private folder holds no run's folder.
    size_t Left = 0;
    for (const auto& Private : fs::directory_iterator(Tmp))
      for (const auto& E : fs::directory_iterator(Private.path())) Left += !E.path().empty();
    EXPECT_EQ(Left, 0u);
    EXPECT_TRUE(Xml().empty());
  }
}

// Any number of conversions may read one input at once: none takes a lock that would make
// another call the file damaged.
TEST_F(Cli, TwentyRunsOfOneInputAtOnceAllConvert) {
  const std::string Input = Sample("delivery-note.xls");
  std::vector<TStarted> Runs;
  for (int I = 0; I < 20; ++I) Runs.push_back(Start({"--no-schema", "-o", Out.Path().string(), Input}, std::to_string(I)));
  for (const TStarted& S : Runs) {
    const TResult R = Finish(S);
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_TRUE(R.Err.empty()) << R.Err;
  }
  EXPECT_EQ(Xml().size(), 20u);
}

// An installation without its schemas (only the program copied): a written document is
// unchecked, not done: a warning says so, no "Выгрузка завершена!", exit 1, unless the user chose
// --no-schema.
TEST_F(Cli, WithoutItsSchemaAWrittenFileIsUncheckedUnlessTheUserSaysSo) {
  const fs::path Bin = Work.Path() / "copied" / "bin";
  fs::create_directories(Bin);
  fs::copy_file(kProgram, Bin / "upd-convert");
  const fs::path Home = Work.Path() / "home";
  fs::create_directories(Home);
  const std::vector<std::string> Env = {"HOME=" + Home.string(), "XDG_DATA_HOME=" + (Home / "data").string(),
                                        "XDG_STATE_HOME=" + (Home / "state").string()};
  auto RunCopy = [&](std::vector<std::string> AArgs) {
    const TStarted S = Start(std::move(AArgs), "copy", Env, Bin / "upd-convert");
    return FinishWithin(S.Pid, S.OutFile, S.ErrFile, 120);
  };
  const TResult Unchecked = RunCopy({"-o", Out.Path().string(), Sample("delivery-note.xls")});
  EXPECT_EQ(Unchecked.Status, 1) << Unchecked.Err;
  EXPECT_NE(Unchecked.Err.find("не найдена — программа установлена не полностью"), std::string::npos) << Unchecked.Err;
  EXPECT_NE(Unchecked.Err.find("Файл записан, но не проверен по схеме"), std::string::npos) << Unchecked.Err;
  EXPECT_EQ(Unchecked.Out.find("Выгрузка завершена!"), std::string::npos) << Unchecked.Out;
  EXPECT_EQ(Xml().size(), 1u);

  const TResult Chosen = RunCopy({"--no-schema", "-o", Out.Path().string(), Sample("delivery-note.xls")});
  EXPECT_EQ(Chosen.Status, 0) << Chosen.Err;
  EXPECT_NE(Chosen.Out.find("Выгрузка завершена!"), std::string::npos) << Chosen.Out;
  EXPECT_EQ(Xml().size(), 2u);
}


// A folder on the command line is its workbooks and exchange files, as a drop onto the window
// takes it: in the order of their names, other files and subfolders left alone. Workbooks are
// converted, exchange files checked, and the summary counts each kind.
TEST_F(Cli, AFolderTakesItsWorkbooksAndExchangeFilesInNameOrder) {
  const fs::path Mixed = Work.Path() / "mixed";
  fs::create_directories(Mixed / "inner");
  fs::copy_file(kSamples / "delivery-note.xls", Mixed / "a-note.xls");
  fs::copy_file(kSamples / "delivery-note.xls", Mixed / "inner" / "skipped.xls");
  const fs::path Expected = fs::path(UPD_SOURCE_DIR) / "tests" / "document" / "fixtures" / "expected-note-503.xml";
  const std::string Bytes = ReadBytes(Expected);
  const std::string IdAttribute = upd::UnicodeToAnsi(u"ИдФайл=\"");
  const size_t IdAt = Bytes.find(IdAttribute) + IdAttribute.size();
  const std::string OwnName = Bytes.substr(IdAt, Bytes.find('"', IdAt) - IdAt) + ".xml";
  std::ofstream(Mixed / OwnName, std::ios::binary) << Bytes;
  // Under another name than its ИдФайл: the rules reject it.
  std::ofstream(Mixed / "c-renamed.XML", std::ios::binary) << Bytes;
  std::ofstream(Mixed / "settings.xml") << "<?xml version=\"1.0\"?>\n<settings/>\n";
  std::ofstream(Mixed / "readme.txt") << "notes\n";

  const TResult R = Run({"-o", Out.Path().string(), Mixed.string()});
  EXPECT_EQ(R.Status, 1) << R.Err;
  const std::vector<std::string> Headings = {"==> " + (Mixed / "a-note.xls").string() + " <==",
                                             "==> " + (Mixed / "c-renamed.XML").string() + " <==",
                                             "==> " + (Mixed / OwnName).string() + " <=="};
  size_t From = 0;
  for (const std::string& H : Headings) {
    const size_t At = R.Out.find(H, From);
    EXPECT_NE(At, std::string::npos) << H << "\n" << R.Out;
    if (At != std::string::npos) From = At + H.size();
  }
  for (const char* Left : {"settings.xml", "readme.txt", "skipped.xls"}) {
    EXPECT_EQ(R.Out.find(Left), std::string::npos) << R.Out;
    EXPECT_EQ(R.Err.find(Left), std::string::npos) << R.Err;
  }
  EXPECT_NE(R.Out.find("Файл соответствует формату 5.03."), std::string::npos) << R.Out;
  EXPECT_NE(R.Err.find("Имя файла обмена \"c-renamed\" не совпадает со значением элемента ИдФайл"), std::string::npos)
      << R.Err;
  EXPECT_NE(R.Err.find("не соответствует формату 5.03: оператор ЭДО его отклонит (ошибок: 1)."), std::string::npos)
      << R.Err;
  EXPECT_NE(R.Out.find("Преобразовано файлов: 1 из 1. Проверено XML-файлов: 2, соответствуют формату: 1."),
            std::string::npos)
      << R.Out;
  // Only the workbook wrote a document; the checked files are where they were.
  EXPECT_EQ(Xml().size(), 1u);
  EXPECT_EQ(ReadBytes(Mixed / OwnName), Bytes);

  const fs::path Empty = Work.Path() / "empty";
  fs::create_directories(Empty);
  const TResult None = Run({"-o", Out.Path().string(), Empty.string()});
  EXPECT_EQ(None.Status, 2);
  EXPECT_NE(None.Err.find("нет ни книг Excel (.xls, .xlsx, .xlsm), ни XML-файлов УПД"), std::string::npos) << None.Err;
}

std::string PdfText(const fs::path& APdf) {
  std::string Text;
  if (std::FILE* P = popen(("pdftotext -layout '" + APdf.string() + "' - 2>/dev/null").c_str(), "r")) {
    char Buffer[4096];
    for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, P)) > 0;) Text.append(Buffer, N);
    pclose(P);
  }
  return Text;
}

// A document the converter wrote, given back as input with --pdf: checked clean, nothing
// written but its printed form, in the output folder, with the very page the conversion printed.
// Renamed, it fails the check, and its page says so.
TEST_F(Cli, ACheckedDocumentPrintsThePageItsConversionPrinted) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
  const TResult Converted = Run({"--pdf", "-o", Out.Path().string(), Sample("delivery-note.xls")});
  ASSERT_EQ(Converted.Status, 0) << Converted.Err;
  ASSERT_EQ(Xml().size(), 1u);
  const fs::path Written = Xml().front();
  const fs::path WrittenPdf = fs::path(Written).replace_extension(".pdf");
  ASSERT_TRUE(fs::exists(WrittenPdf));

  const fs::path Printed = Work.Path() / "printed";
  fs::create_directories(Printed);
  const TResult Checked = Run({"--pdf", "-o", Printed.string(), Written.string()});
  EXPECT_EQ(Checked.Status, 0) << Checked.Err;
  EXPECT_NE(Checked.Out.find("Файл соответствует формату 5.03."), std::string::npos) << Checked.Out;
  const fs::path CheckedPdf = Printed / WrittenPdf.filename();
  EXPECT_NE(Checked.Out.find(CheckedPdf.string()), std::string::npos) << Checked.Out;
  EXPECT_EQ(Xml(Printed).size(), 0u);
  const std::string Page = PdfText(WrittenPdf);
  EXPECT_NE(Page.find("ИНН/КПП продавца"), std::string::npos);
  EXPECT_EQ(PdfText(CheckedPdf), Page);

  const fs::path Renamed = Work.Path() / "renamed.xml";
  fs::copy_file(Written, Renamed);
  const TResult Rejected = Run({"--pdf", "-o", Printed.string(), Renamed.string()});
  EXPECT_EQ(Rejected.Status, 1) << Rejected.Err;
  EXPECT_NE(PdfText(Printed / "renamed.pdf").find("ОТКЛОНЁН"), std::string::npos);
}

}  // namespace
