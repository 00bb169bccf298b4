// upd-convert end to end: the real program on real files, its output streams and exit status.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "AppTestSupport.h"
#include "document/uSchemaCheck.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using upd::test::TTempFolder;

const fs::path kProgram = fs::path(UPD_BINARY_DIR) / "app" / "upd-convert";
const fs::path kSamples = fs::path(UPD_SOURCE_DIR) / "samples";
const fs::path kFixtures = fs::path(UPD_SOURCE_DIR) / "tests" / "app" / "fixtures";
const std::string kSchema = std::string(UPD_SHARED_DIR) + "/schema/" + upd::TSchemaCheck::kSchemaFileName;

struct TResult {
  int Status = -1;
  std::string Out, Err;
};

std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

class Cli : public ::testing::Test {
 protected:
  struct TStarted {
    pid_t Pid = -1;
    fs::path OutFile, ErrFile;
  };
  // Starts the program with the arguments, standard output and error into files named by ATag.
  TStarted Start(std::vector<std::string> AArgs, const std::string& ATag = "") {
    AArgs.insert(AArgs.begin(), kProgram.string());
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
    if (posix_spawn(&S.Pid, Argv[0], &Fa, nullptr, Argv.data(), environ) != 0) S.Pid = -1;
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
    R.Out = ReadAll(S.OutFile);
    R.Err = ReadAll(S.ErrFile);
    return R;
  }
  TResult Run(std::vector<std::string> AArgs) { return Finish(Start(std::move(AArgs))); }
  std::vector<fs::path> Xml(const fs::path& AFolder) const {
    std::vector<fs::path> V;
    for (const auto& E : fs::directory_iterator(AFolder))
      if (E.path().extension() == ".xml") V.push_back(E.path());
    return V;
  }
  std::vector<fs::path> Xml() const { return Xml(Out.Path()); }
  TTempFolder Out, Work;
};

TEST_F(Cli, ConvertsTheSampleAndPrintsTheRunLogAndThePath) {
  TResult R = Run({"--no-schema", "-o", Out.Path().string(), (kSamples / "delivery-note.xls").string()});
  EXPECT_EQ(R.Status, 0) << R.Err;
  ASSERT_EQ(Xml().size(), 1u);
  EXPECT_NE(R.Out.find("]: XML-выгрузка товарной накладной №125\n"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("]: Выгрузка завершена!\n"), std::string::npos);
  EXPECT_NE(R.Out.find(Xml()[0].string() + "\n"), std::string::npos) << R.Out;
  EXPECT_TRUE(R.Err.empty()) << R.Err;
}

TEST_F(Cli, ConvertsAnXlsxThroughLibreOffice) {
  TResult R = Run({"--no-schema", "-o", Out.Path().string(), (kSamples / "delivery-note.xlsx").string()});
  EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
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
  struct Case { fs::path File; std::string Message; } Cases[] = {
      {Work.Path() / "absent.xls", "Внимание: Указанный файл не существует!"},
      {Damaged, "Файл «" + Damaged.string() + "» не открывается как книга Excel 97–2003 (.xls)"},
      {Page, "Файл «" + Page.string() + "» — это веб-страница (HTML), а не книга Excel. Откройте его в Excel или "
             "LibreOffice Calc, сохраните как книгу Excel"},
      {Escapes, "Файл «" + Work.Path().string() + "/note\\x1B[2J.xls» — это текстовый файл"},
  };
  for (const auto& C : Cases) {
    TResult R = Run({"--no-schema", "-o", Out.Path().string(), C.File.string()});
    EXPECT_EQ(R.Status, 1) << C.File;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    EXPECT_EQ((R.Out + R.Err).find('\x1B'), std::string::npos) << "no escape sequence reaches the terminal";
    EXPECT_TRUE(Xml().empty());
  }
}

// An .xlsx under a name that says .xls, and one whose extension is in capitals, go the .xlsx way.
TEST_F(Cli, WorkbookPackagesGoTheXlsxWayWhateverTheirName) {
  const fs::path Renamed = Work.Path() / "renamed.xls", Capitals = Work.Path() / "УПД.XLSX";
  fs::copy_file(kSamples / "delivery-note.xlsx", Renamed);
  fs::copy_file(kSamples / "delivery-note.xlsx", Capitals);
  TResult R = Run({"--no-schema", "-o", Out.Path().string(), Renamed.string(), Capitals.string()});
  EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
  ASSERT_EQ(Xml().size(), 2u);
  for (const auto& File : Xml()) {
    upd::test::TXmlFile X(File);
    EXPECT_EQ(X.Count("/Файл/Документ/ТаблСчФакт/СведТов"), 3);
    EXPECT_EQ(X.Str("/Файл/Документ/СвСчФакт/@НомерСчФ"), "125");
  }
}

// Conversions of different files that share a name, run at the same time as a shell loop with "&"
// runs them: each document holds its own file's data, and no work file stays behind.
TEST_F(Cli, SameNamedFilesConvertedAtOnceKeepTheirOwnData) {
  const fs::path Tmp = Work.Path() / "tmp";
  fs::create_directories(Tmp);
  const char* OldTmp = std::getenv("TMPDIR");
  const std::string Saved = OldTmp ? OldTmp : "";
  setenv("TMPDIR", Tmp.c_str(), 1);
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
    Jobs[I].Started = Start({"--no-schema", "-o", Jobs[I].Output.string(), (Folder / "УПД.xlsx").string()},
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
  if (OldTmp) setenv("TMPDIR", Saved.c_str(), 1);
  else unsetenv("TMPDIR");
  const fs::path Private = Tmp / ("Mirelbo-" + std::to_string(geteuid()));
  ASSERT_TRUE(fs::is_directory(Private));
  EXPECT_TRUE(fs::is_empty(Private)) << "every run removed its folder";
}

// A real form filled the way accountants fill it, read from its file with the formats it carries.
TEST_F(Cli, AnAccountantsFormGivesTheRightDocument) {
  TResult R = Run({"--no-schema", "-o", Out.Path().string(), (kFixtures / "accountant.xls").string()});
  EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
  EXPECT_NE(R.Out.find("]: Лист 2, ячейка A7: «Итого» не является номером позиции, список товаров закончен на "
                       "позиции №3.\n"),
            std::string::npos)
      << R.Out;
  ASSERT_EQ(Xml().size(), 1u);
  upd::test::TXmlFile X(Xml()[0]);
  const std::string Goods = "/Файл/Документ/ТаблСчФакт/СведТов";
  EXPECT_EQ(X.Count(Goods), 3);
  EXPECT_EQ(X.Str(Goods + "[1]/@КолТов"), "2.5");
  EXPECT_EQ(X.Str(Goods + "[1]/@СтТовБезНДС"), "625");
  EXPECT_EQ(X.Str(Goods + "[2]/@НалСт"), "20%");
  EXPECT_EQ(X.Str("/Файл/Документ/СвСчФакт/СвПрод/БанкРекв/СвБанк/@БИК"), "044525225");
  EXPECT_EQ(X.Str("/Файл/Документ/СвСчФакт/@ДатаСчФ"), "21.01.2020");
  EXPECT_EQ(X.Str("/Файл/Документ/ТаблСчФакт/ВсегоОпл/@СтТовБезНДСВсего"), "9788");
}

TEST_F(Cli, SeveralFilesRunOneByOneAndAnyFailureSetsTheStatus) {
  TResult R = Run({"--no-schema", "-o", Out.Path().string(), (kSamples / "delivery-note.xls").string(),
                   (Work.Path() / "absent.xls").string(), (kSamples / "delivery-note.xls").string()});
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(Xml().size(), 2u);
  EXPECT_NE(R.Err.find("absent.xls: Внимание: Указанный файл не существует!"), std::string::npos) << R.Err;
}

TEST_F(Cli, StrictTurnsANonConformingFileIntoAFailure) {
  if (!fs::exists(kSchema)) GTEST_SKIP() << "schema not found at " << kSchema << " (../shared absent)";
  const std::string Bad = (kFixtures / "bad-itn.xls").string();
  TResult Lenient = Run({"--schema", kSchema, "-o", Out.Path().string(), Bad});
  EXPECT_EQ(Lenient.Status, 0) << Lenient.Err;
  EXPECT_NE(Lenient.Out.find("(Лист 1, ячейка D29)"), std::string::npos) << Lenient.Out;
  EXPECT_NE(Lenient.Out.find("Файл не соответствует схеме формата 5.01"), std::string::npos);
  TResult Strict = Run({"--strict", "--schema", kSchema, "-o", Out.Path().string(), Bad});
  EXPECT_EQ(Strict.Status, 1);
  EXPECT_EQ(Xml().size(), 2u) << "the file is written either way";
  TResult Good = Run({"--strict", "--schema", kSchema, "-o", Out.Path().string(), (kSamples / "delivery-note.xls").string()});
  EXPECT_EQ(Good.Status, 0) << Good.Out;
}

TEST_F(Cli, UsageErrorsExitWithTwo) {
  EXPECT_EQ(Run({}).Status, 2);
  EXPECT_EQ(Run({"--bogus", "x.xls"}).Status, 2);
  EXPECT_EQ(Run({"-o"}).Status, 2);
  EXPECT_EQ(Run({"--schema", (Work.Path() / "none.xsd").string(), "x.xls"}).Status, 2);
  TResult Help = Run({"--help"});
  EXPECT_EQ(Help.Status, 0);
  EXPECT_NE(Help.Out.find("Usage: upd-convert"), std::string::npos);
  EXPECT_EQ(Run({"--version"}).Status, 0);
}

}  // namespace
