// xls-dump as a user runs it: its JSON, its exit status, and the cells it reads from the shared
// corpus compared with those Debian's xlrd reads (compare_xlrd.py; the disagreements it allows,
// each with its reason, are in xlrd-disagreements.txt).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "XLSBookKit.h"

using namespace upd;
using namespace upd::test;

namespace {

// Status stays -1 when the command could not be started or did not exit normally, so it cannot be
// mistaken for an exit status.
struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Within single quotes the shell takes everything literally except the quote itself. That one is
// written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'.
std::string Quote(const std::string& AArg) {
  std::string Q = "'";
  for (char C : AArg) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Q + "'";
}

// Standard output comes through the pipe and standard error through a file in ADir. With only one
// pipe to drain, the child cannot block on a second one that nobody reads. The file is overwritten
// by each run in the same folder.
TRun RunCommand(const std::vector<std::string>& AArgs, const TTempFolder& ADir) {
  std::string Cmd;
  for (const auto& A : AArgs) Cmd += Quote(A) + " ";
  const std::string ErrFile = (ADir.Path() / "stderr.txt").string();
  Cmd += "2>" + Quote(ErrFile);
  TRun R;
  FILE* P = popen(Cmd.c_str(), "r");
  if (!P) return R;
  char Buf[4096];
  size_t N;
  while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) R.Out.append(Buf, N);
  // pclose waits for the command to end, so the error file is complete when it is read below.
  int Raw = pclose(P);
  R.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  R.Err = ReadBytes(ErrFile);
  return R;
}

}  // namespace

TEST(XlsDump, UsageErrorsExitWith2) {
  TTempFolder Dir;
  // In turn: no arguments, a request for help, an option without its value, an unknown option, and
  // two files where one is expected.
  for (std::vector<std::string> Args : {std::vector<std::string>{}, {"--help"}, {"--password"}, {"--bogus", "a.xls"},
                                        {"a.xls", "b.xls"}}) {
    // The program goes in front, so the size printed on a failure counts it too: 1 means the run
    // without arguments.
    Args.insert(Args.begin(), XLS_DUMP);
    TRun R = RunCommand(Args, Dir);
    EXPECT_EQ(R.Status, 2) << Args.size();
    // The usage text may come on either stream; only its presence is checked.
    EXPECT_NE((R.Out + R.Err).find("Использование: xls-dump"), std::string::npos);
  }
}

TEST(XlsDump, UnreadableFilesExitWith1AndTheReason) {
  TTempFolder Dir;
  // A compound file whose only record is a BOF in a stream named "Book". The dumper looks for
  // "Workbook", so it gets as far as opening the file and then reports the missing stream.
  const auto Book95 = Dir.Write("old.xls", MakeWorkbookFile(Rec(0x0809, std::string(16, '\0')), "Book"));
  const struct {
    std::string Path;
    std::string Message;
  } Cases[] = {
      {(Dir.Path() / "missing.xls").string(), "Can not open a file (probably it is already opened or does not exist)\n"},
      {Book95.string(), "Stream not found: Workbook. File format is not Excel 97 or higher.\n"},
  };
  for (const auto& C : Cases) {
    TRun R = RunCommand({XLS_DUMP, C.Path}, Dir);
    EXPECT_EQ(R.Status, 1);
    // Nothing may reach standard output before the failure, or a consumer would get the beginning
    // of a broken JSON text.
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, C.Message);
  }
}

// An .xlsx sheet with values beyond the model's 256 columns and 65,536 rows is dumped up to them,
// and standard error says which sheet lost how many cells, and the first of them.
TEST(XlsDump, CellsBeyondTheModelAreCountedOnStandardError) {
  TTempFolder Dir;
  const std::string Fixtures = std::string(UPD_SOURCE_DIR) + "/tests/app/fixtures/";
  // Both named cells lie just outside one limit: A70000 is below row 65,536, and IW is column 9 *
  // 26 + 23 = 257, one past IV.
  const struct {
    const char* File;
    std::string Says;
  } Cases[] = {
      {"goods-cut.xlsx", "xls-dump: лист 2 («Товары»): не прочитаны ячейки за пределами 65 536 строк и 256 столбцов: 3 "
                         "(первая — A70000)\n"},
      {"header-cut.xlsx", "xls-dump: лист 1 («Шапка»): не прочитаны ячейки за пределами 65 536 строк и 256 столбцов: 1 "
                          "(первая — IW1)\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    TRun R = RunCommand({XLS_DUMP, Fixtures + C.File}, Dir);
    // Lost cells are a warning, not an error: the status stays 0 and the rest of the sheet is
    // dumped.
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Err, C.Says);
    EXPECT_NE(R.Out.find("\"Товары\""), std::string::npos);
  }
}

TEST(XlsDump, CellsOfAWorkbookAsJson) {
  TTempFolder Dir;
  TBook B;
  // The third argument of the cell records below is an index into these XF records. The number at
  // row 1, column 0 uses XF 1, whose format 164 is a date pattern, and so comes out as kind "date"
  // with its serial number unchanged.
  B.Globals = {Format(164, u"dd.mm.yyyy"), XF(0, 0), XF(0, 164), XF(0, 0, true)};
  auto& S = B.Sheet(u"Лист \"1\"");
  S.push_back(Label(0, 0, 0, u"Цена\t\"x\"\\"));
  S.push_back(Number(0, 1, 0, 3550.5));
  S.push_back(Number(1, 0, 1, 43851));
  S.push_back(BoolErr(1, 1, 0, 1, false));
  S.push_back(Blank(2, 0, 2));
  // The formula is stored as tokens in postfix order: 1E 01 00 is the integer 1, 1E 02 00 the
  // integer 2, and 03 adds them. The dump turns them back into "1+2" and gives the cached result 3
  // beside it.
  S.push_back(Formula(2, 1, 0, Double(3), std::string("\x1E\x01\x00\x1E\x02\x00\x03", 7)));
  // A sheet without cells is still listed, with an empty array, and the 1 makes it not visible.
  B.Sheet(u"Hidden", 1);
  const auto Path = Dir.Write("book.xls", B.File());
  TRun R = RunCommand({XLS_DUMP, Path.string()}, Dir);
  EXPECT_EQ(R.Status, 0) << R.Err;
  // The whole output is compared, so line breaks, key order and the escaping of tabs, quotes and
  // backslashes are all fixed by this test.
  EXPECT_EQ(R.Out,
            "{\"sheets\":[\n"
            "{\"name\":\"Лист \\\"1\\\"\",\"visible\":true,\"cells\":[\n"
            "{\"row\":0,\"col\":0,\"kind\":\"text\",\"value\":\"Цена\\t\\\"x\\\"\\\\\"},\n"
            "{\"row\":0,\"col\":1,\"kind\":\"number\",\"value\":3550.5},\n"
            "{\"row\":1,\"col\":0,\"kind\":\"date\",\"value\":43851},\n"
            "{\"row\":1,\"col\":1,\"kind\":\"boolean\",\"value\":true},\n"
            "{\"row\":2,\"col\":0,\"kind\":\"empty\",\"value\":null},\n"
            "{\"row\":2,\"col\":1,\"kind\":\"number\",\"value\":3,\"formula\":\"1+2\"}]},\n"
            "{\"name\":\"Hidden\",\"visible\":false,\"cells\":[]}]}\n");
}

// What the reader passed over goes to standard error with the record that carried it named by
// its type as well as its number.
TEST(XlsDump, PassedOverRecordsAreNamedOnStandardError) {
  TTempFolder Dir;
  // Both records end before their fields do: the FORMAT record announces ten characters and brings
  // three, and the XF record is cut to 12 bytes.
  const struct {
    TRecordSpec Record;
    const char* Says;
  } Cases[] = {
      {{0x041E, Word(164) + Word(10) + Byte(0) + "0.0"}, "запись 0x041E (FORMAT) по смещению "},
      {{0x00E0, XF(0, 0).Data.substr(0, 12)}, "запись 0x00E0 (XF) по смещению "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Says);
    TBook B;
    B.Globals = {C.Record};
    B.Sheet(u"S").push_back(Number(0, 0, 0, 1));
    const auto Path = Dir.Write("short.xls", B.File());
    TRun R = RunCommand({XLS_DUMP, Path.string()}, Dir);
    EXPECT_EQ(R.Status, 0);
    // rfind with position 0 matches only at the very start, so this is a starts-with check. The
    // offset that follows is left open, as it depends on how the file is laid out.
    EXPECT_EQ(R.Err.rfind(std::string("xls-dump: Общие данные книги, ") + C.Says, 0), 0u) << R.Err;
    EXPECT_NE(R.Err.find(": запись короче своих полей, недостающее не прочитано\n"), std::string::npos) << R.Err;
    // A short record among the globals does not cost the sheet its cell.
    EXPECT_NE(R.Out.find("{\"row\":0,\"col\":0,\"kind\":\"number\",\"value\":1}"), std::string::npos);
  }
}

TEST(XlsDump, PasswordOpensAnEncryptedWorkbook) {
  TTempFolder Dir;
  TBook B;
  B.Sheet(u"S").push_back(Number(0, 0, 0, 1));
  // The password is UTF-16 here and UTF-8 on the command line below, so a non-ASCII one also tests
  // the conversion between them.
  const auto Path = Dir.Write("secret.xls", MakeEncryptedWorkbookFile(B.Records(), u"пароль"));
  TRun R = RunCommand({XLS_DUMP, Path.string()}, Dir);
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err, "Error: file is protected, and password is invalid!\n");
  R = RunCommand({XLS_DUMP, "--password", "пароль", Path.string()}, Dir);
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Out.find("{\"row\":0,\"col\":0,\"kind\":\"number\",\"value\":1}"), std::string::npos);
}

TEST(XlsDump, CorpusCellsAgreeWithXlrd) {
  // A machine without the corpus or the interpreter skips the test instead of failing it.
  if (CorpusDir().empty()) GTEST_SKIP() << "the shared corpus (" UPD_SHARED_DIR "/corpus/xls) is absent";
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "Debian's /usr/bin/python3 is absent";
  TTempFolder Dir;
  const std::string Tools = TOOLS_TEST_DIR;
  TRun R = RunCommand({"/usr/bin/python3", Tools + "/compare_xlrd.py", "--xls-dump", XLS_DUMP, "--corpus", CorpusDir().string(),
                "--expected", Tools + "/xlrd-disagreements.txt"},
               Dir);
  // Status 77 is taken as the script's own request to skip, with its output as the reason. It has
  // to be checked before the comparison with 0, which would count it as a failure.
  if (R.Status == 77) GTEST_SKIP() << R.Out;
  EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
  // The agreement figure, for the record.
  std::cout << R.Out.substr(0, R.Out.find("\n  ")) << "\n";
}

TEST(XlsDump, XlsxCorpusCellsAgreeWithOpenpyxl) {
  const std::filesystem::path Corpus = std::filesystem::path(UPD_SHARED_DIR) / "corpus/xlsx";
  if (!std::filesystem::is_directory(Corpus)) GTEST_SKIP() << "the shared corpus (" << Corpus << ") is absent";
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "Debian's /usr/bin/python3 is absent";
  TTempFolder Dir;
  const std::string Tools = TOOLS_TEST_DIR;
  // Same course as the xlrd test: the script gets the dumper, the corpus and the list of accepted
  // differences, and a status other than 0 or 77 fails with both streams shown.
  TRun R = RunCommand({"/usr/bin/python3", Tools + "/compare_openpyxl.py", "--xls-dump", XLS_DUMP, "--corpus", Corpus.string(),
                       "--expected", Tools + "/openpyxl-disagreements.txt"},
                      Dir);
  if (R.Status == 77) GTEST_SKIP() << R.Out;
  EXPECT_EQ(R.Status, 0) << R.Out << R.Err;
  // The agreement figures, for the record.
  std::cout << R.Out.substr(0, R.Out.find("\n  ")) << "\n";
}
