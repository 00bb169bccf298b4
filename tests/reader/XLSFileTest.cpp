// The file facade as its callers see it: opening files and streams, the errors of files it
// cannot read, passwords, the probes, options, progress and the process-wide settings.

#include <gtest/gtest.h>

#include "XLSBookKit.h"
#include "reader/XLSReader.h"
#include "workbook/XLSSettings.h"

using namespace upd;
using namespace upd::test;

namespace {

// Gives the tests below a book of two sheets: one number at row 2, column 3 (both counted from 0)
// of the first sheet, and an empty second sheet. They look up exactly that cell and count two
// sheets, so a change here has to be followed there.
TBook SmallBook(double AValue = 1.5) {
  TBook B;
  B.Sheet(u"Данные").push_back(Number(2, 3, 0, AValue));
  B.Sheet(u"Second");
  return B;
}

// The message of whatever AFn raises; "" when it returns.
template <typename F>
std::string Failure(F AFn) {
  // An empty result stands for "nothing was raised", so callers compare whole messages. Whatever
  // does not derive from std::exception passes through and fails the test by itself.
  try {
    AFn();
  } catch (const std::exception& E) {
    return E.what();
  }
  return {};
}

const std::string kCannotOpen = "Can not open a file (probably it is already opened or does not exist)";
const std::string kNoWorkbook = "Stream not found: Workbook. File format is not Excel 97 or higher.";

}  // namespace

TEST(XLSFile, FreshFileHoldsOneEmptySheet) {
  TXLSFile F;
  ASSERT_EQ(F.Workbook()->Sheets()->Count(), 1);
  EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(0)->Cells()->Count(), 0);
  EXPECT_FALSE(F.DataFromFile());
  EXPECT_TRUE(F.ReadEmptyCells());
  EXPECT_TRUE(F.ReadRowFormats());
  EXPECT_TRUE(F.ReadColumnFormats());
  EXPECT_TRUE(F.ReadFormulas());
  EXPECT_FALSE(F.RaiseErrorOnReadUnknownFormula());
  EXPECT_TRUE(F.ReadDrawings());
}

TEST(XLSFile, OpenFileReadsTheSheetsOfTheFile) {
  TTempFolder Dir;
  const auto Path = Dir.Write("book.xls", SmallBook().File());
  TXLSFile F;
  F.OpenFile(U16(Path));
  EXPECT_TRUE(F.DataFromFile());
  TSheets* S = F.Workbook()->Sheets();
  ASSERT_EQ(S->Count(), 2);
  EXPECT_EQ(S->GetSheet(0)->Name(), u"Данные");
  EXPECT_EQ(S->GetSheet(0)->Cells()->GetCell(2, 3)->Value(), Variant(1.5));
  EXPECT_EQ(F.Workbook()->ProcessingState(), psDataFromFile);
  // A second open replaces the first.
  const auto Other = Dir.Write("other.xls", SmallBook(7).File());
  // The same object opens again with no Clear between: a count of 2, not 4, and 7 where 1.5 was
  // show that nothing of the first book stays.
  F.OpenFile(U16(Other));
  EXPECT_EQ(F.Workbook()->Sheets()->Count(), 2);
  EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(2, 3)->Value(), Variant(7.0));
  F.Clear();
  EXPECT_FALSE(F.DataFromFile());
  // Clear leaves no sheet at all, unlike a fresh object, which starts with one.
  EXPECT_EQ(F.Workbook()->Sheets()->Count(), 0);
}

TEST(XLSFile, FilesThatCannotBeRead) {
  TTempFolder Dir;
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Message;
  };
  // The last two are compound files without a Workbook stream at the root: one calls it Book, the
  // other keeps it inside a folder, where it does not count.
  const TCase Cases[] = {
      {"missing.xls", "", kCannotOpen},
      {"empty.xls", "", kCannotOpen},
      {"text.xls", "Name;Value\n1;2\n", kCannotOpen},
      {"book95.xls", MakeWorkbookFile(Rec(0x0809, std::string(16, '\0')), "Book"), kNoWorkbook},
      {"nested.xls", MakeCompoundFile({{"Sub/Workbook", "x"}}), kNoWorkbook},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::filesystem::path P = Dir.Path() / C.Name;
    // The missing file keeps its bare path; writing its empty bytes would turn it into the
    // empty.xls case.
    if (std::string(C.Name) != "missing.xls") P = Dir.Write(C.Name, C.Bytes);
    TXLSFile F;
    EXPECT_EQ(Failure([&] { F.OpenFile(U16(P)); }), C.Message);
    EXPECT_FALSE(F.DataFromFile());
    // The version probe answers 0 for each of these files instead of raising;
    // GetFileProtectionMethod raises for a missing one.
    EXPECT_EQ(TXLSFile::GetFileVersion(U16(P)), 0);
  }
}

TEST(XLSFile, WorkbookStreamNameIgnoresLetterCase) {
  TTempFolder Dir;
  std::string Stream = StreamBytes(SmallBook().File());
  // The stream is taken out of a finished file and wrapped again, so the capitals in its name are
  // the one difference from a normal book.
  const auto P = Dir.Write("caps.xls", MakeWorkbookFile(Stream, "WORKBOOK"));
  TXLSFile F;
  F.OpenFile(U16(P));
  EXPECT_EQ(F.Workbook()->Sheets()->Count(), 2);
  EXPECT_EQ(TXLSFile::GetFileVersion(U16(P)), 8);
}

TEST(XLSFile, EncryptedWorkbooks) {
  TBook B = SmallBook();
  std::vector<TRecordSpec> R = B.Records();
  const std::string DefaultPassword = MakeEncryptedWorkbookFile(R, kDefaultFilePassword);
  const std::string UserPassword = MakeEncryptedWorkbookFile(R, u"secret");
  {
    TXLSFile F;
    // No password is passed: a book encrypted with the default one opens like a plain book, and
    // GetFileProtectionMethod gives 0 for it too.
    Open(F, DefaultPassword);
    EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(2, 3)->Value(), Variant(1.5));
  }
  {
    TXLSFile F;
    EXPECT_EQ(Failure([&] { Open(F, UserPassword); }), "Error: file is protected, and password is invalid!");
    EXPECT_EQ(Failure([&] { Open(F, UserPassword, u"wrong"); }), "Error: file is protected, and password is invalid!");
    // Sixteen characters, one over the limit: the length is refused with its own message, not as a
    // wrong password.
    EXPECT_EQ(Failure([&] { Open(F, UserPassword, u"0123456789abcdef"); }),
              "File protection password must have 0-15 characters.");
    // F has failed three times by now; a refused password must leave it able to open the same
    // bytes.
    Open(F, UserPassword, u"secret");
    EXPECT_TRUE(F.DataFromFile());
    EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(0)->Name(), u"Данные");
  }
  // FILEPASS of other kinds: XOR obfuscation, RC4 CryptoAPI.
  const std::string Xor = Word(0) + Word(0x1234) + Word(0x5678);
  const std::string CryptoApi = Word(1) + Word(2) + Word(2) + std::string(40, '\0');
  for (auto [Data, Message] : {std::pair{Xor, "Error: data is protected, and this encryption type not supported."},
                               std::pair{CryptoApi, "Error: strong encryption not supported."}}) {
    std::vector<TRecordSpec> Records = R;
    // The record goes in second, so the stream still begins with its own first record. Records is
    // a fresh copy in each pass, so the two kinds never meet in one book.
    Records.insert(Records.begin() + 1, {0x002F, Data});
    TXLSFile F;
    EXPECT_EQ(Failure([&] { Open(F, MakeBIFFWorkbookFile(Records)); }), Message);
  }
}

TEST(XLSFile, FileProtectionMethod) {
  TTempFolder Dir;
  std::vector<TRecordSpec> R = SmallBook().Records();
  std::vector<TRecordSpec> Xor = R;
  Xor.insert(Xor.begin() + 1, {0x002F, Word(0) + Word(0x1234) + Word(0x5678)});
  EXPECT_EQ(TXLSFile::GetFileProtectionMethod(U16(Dir.Write("plain.xls", MakeBIFFWorkbookFile(R)))), 0);
  EXPECT_EQ(TXLSFile::GetFileProtectionMethod(U16(Dir.Write("default.xls", MakeEncryptedWorkbookFile(R, kDefaultFilePassword)))), 0);
  EXPECT_EQ(TXLSFile::GetFileProtectionMethod(U16(Dir.Write("user.xls", MakeEncryptedWorkbookFile(R, u"secret")))), 10);
  EXPECT_EQ(TXLSFile::GetFileProtectionMethod(U16(Dir.Write("xor.xls", MakeBIFFWorkbookFile(Xor)))), -1);
  // An unsupported kind of encryption is an answer, -1; a file that cannot be opened or has no
  // Workbook stream is an error.
  EXPECT_EQ(Failure([&] { TXLSFile::GetFileProtectionMethod(U16(Dir.Path() / "none.xls")); }), kCannotOpen);
  EXPECT_EQ(Failure([&] { TXLSFile::GetFileProtectionMethod(U16(Dir.Write("b.xls", MakeWorkbookFile("", "Book")))); }),
            kNoWorkbook);
}

TEST(XLSFile, ProgressRunsFromStartToEnd) {
  TBook B = SmallBook();
  auto& S = B.Sheet(u"Many");
  for (uint16_t I = 0; I < 2000; ++I) S.push_back(Number(I, 0, 0, I));
  TXLSFile F;
  std::vector<double> Rates;
  F.SetOnProgress([&](double ARate) { Rates.push_back(ARate); });
  Open(F, B);
  // The 2000 NUMBER records alone must bring more than 2000 reports with the rest of the stream,
  // so progress cannot be reported just once per sheet.
  ASSERT_GT(Rates.size(), 2000u);
  EXPECT_TRUE(std::is_sorted(Rates.begin(), Rates.end()));
  EXPECT_GT(Rates.front(), 0.0);
  EXPECT_LT(Rates.front(), 0.1);
  EXPECT_DOUBLE_EQ(Rates.back(), 1.0);
}

TEST(XLSFile, CodePageAndListSeparatorAreProcessWide) {
  TXLSFile A;
  TXLSFile B;
  A.SetCodePage(1252);
  A.SetListSeparator(';');
  EXPECT_EQ(XLSCodePage(), 1252);
  EXPECT_EQ(XLSListSeparator(), ';');
  B.SetCodePage(1251);
  B.SetListSeparator(',');
  EXPECT_EQ(XLSCodePage(), 1251);
  EXPECT_EQ(XLSListSeparator(), ',');
  // The process has the value set last, 1251, while A still returns the 1252 it was given itself.
  EXPECT_EQ(A.CodePage(), 1252);
}

TEST(XLSFile, ReaderOfAnAbsentStreamDoesNothing) {
  TXLSFile F;
  TXLSReader R(&F);
  // With no stream the reader must return before it touches the workbook: the sheet of the fresh
  // file is still there afterwards.
  R.ReadFromStream(nullptr, u"", F.ReaderOptions());
  EXPECT_EQ(F.Workbook()->Sheets()->Count(), 1);
}

TEST(XLSFile, RecordStreamNotACompoundFile) {
  TXLSFile F;
  TMemoryStream S(std::string("not a compound file"));
  EXPECT_EQ(Failure([&] { F.OpenStream(S); }), "Can not create a file");
}
