// upd-convert end to end: the real program on real files, its output streams and exit status.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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
  // Runs the program with the arguments, standard output and error into files.
  TResult Run(std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.begin(), kProgram.string());
    std::vector<char*> Argv;
    for (auto& A : AArgs) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    const fs::path OutFile = Work.Path() / "stdout", ErrFile = Work.Path() / "stderr";
    posix_spawn_file_actions_t Fa;
    posix_spawn_file_actions_init(&Fa);
    posix_spawn_file_actions_addopen(&Fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Fa, 1, OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Fa, 2, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t Pid = 0;
    TResult R;
    if (posix_spawn(&Pid, Argv[0], &Fa, nullptr, Argv.data(), environ) == 0) {
      int St = 0;
      waitpid(Pid, &St, 0);
      R.Status = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
    }
    posix_spawn_file_actions_destroy(&Fa);
    R.Out = ReadAll(OutFile);
    R.Err = ReadAll(ErrFile);
    return R;
  }
  std::vector<fs::path> Xml() const {
    std::vector<fs::path> V;
    for (const auto& P : Out.Files())
      if (P.extension() == ".xml") V.push_back(P);
    return V;
  }
  // A copy of a bundled sample in the test's own folder: the reader holds the file it reads
  // exclusively, and other tests read the same samples at the same time.
  std::string Sample(const std::string& AName) {
    const fs::path Copy = Work.Path() / AName;
    if (!fs::exists(Copy)) fs::copy_file(kSamples / AName, Copy);
    return Copy.string();
  }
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

TEST_F(Cli, ConvertsAnXlsxThroughLibreOffice) {
  TResult R = Run({"--no-schema", "-o", Out.Path().string(), Sample("delivery-note.xlsx")});
  EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
  ASSERT_EQ(Xml().size(), 1u);
  upd::test::TXmlFile X(Xml()[0]);
  EXPECT_EQ(X.Count("/Файл/Документ/ТаблСчФакт/СведТов"), 3);
  EXPECT_EQ(X.Str("/Файл/Документ/СвСчФакт/@ДатаСчФ"), "21.01.2020");
}

TEST_F(Cli, MissingAndDamagedFilesFailWithTheirMessages) {
  const fs::path Damaged = Work.Path() / "damaged.xls";
  std::ofstream(Damaged) << "PK\x03\x04 not a compound file";
  struct Case { fs::path File; const char* Message; } Cases[] = {
      {Work.Path() / "absent.xls", "Внимание: Указанный файл не существует!"},
      {Damaged, "Can not open a file (probably it is already opened or does not exist)"},
  };
  for (const auto& C : Cases) {
    TResult R = Run({"--no-schema", "-o", Out.Path().string(), C.File.string()});
    EXPECT_EQ(R.Status, 1) << C.File;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    EXPECT_TRUE(Xml().empty());
  }
}

TEST_F(Cli, SeveralFilesRunOneByOneAndAnyFailureSetsTheStatus) {
  TResult R = Run({"--no-schema", "-o", Out.Path().string(), Sample("delivery-note.xls"),
                   (Work.Path() / "absent.xls").string(), Sample("delivery-note.xls")});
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
  TResult Good = Run({"--strict", "--schema", kSchema, "-o", Out.Path().string(), Sample("delivery-note.xls")});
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
