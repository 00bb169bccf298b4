/*
 * Reads real .xls files from the shared corpus and the committed fixtures, and checks that each
 * gives its records or an expected error. Most tests go through ReadCorpusFile, which opens the
 * compound file, finds its "Workbook" stream, reads the records with a password and turns a
 * failure into text, so that a test compares plain values instead of catching exceptions. The test
 * of protection methods reads the first records itself, without decrypting. Tests on the shared
 * corpus are skipped when its folder is absent; the fixtures must be there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "CFileTestKit.h"
#include "platform/CodePage.h"
#include "reader/BiffStream.h"
#include "workbook/XLSError.h"

using namespace upd;
using namespace upd::test;

namespace {

// A macro because GTEST_SKIP returns from the function it stands in, so it has to expand in the
// test body itself. UPD_SHARED_DIR must be a string literal, as it is joined with its neighbours.
#define NEED_CORPUS()                                                                                  \
  if (CorpusDir().empty()) GTEST_SKIP() << "the shared corpus (" UPD_SHARED_DIR "/corpus/xls) is absent"

std::u16string CorpusFile(const char* AName) { return U16(CorpusDir() / AName); }

// How a file's "Workbook" records came out: read to their end, or the failure's text.
struct TOutcome {
  bool Compound = false;       // starts with the compound file signature
  bool HasBook = false;        // holds an Excel 5/95 "Book" stream
  std::string Failure;         // "" when the records were read to the end
  // Stays empty after a failure, even one late in the stream, because it is assigned only once all
  // records have been read.
  std::vector<TReadRecord> Records;
};

TOutcome ReadCorpusFile(const std::filesystem::path& APath, std::u16string_view APassword) {
  TOutcome O;
  // Taken from the raw bytes, independently of TCFile, so that the tests can check TCFile's
  // verdict against it. Searching backwards from position 0 is a test for a prefix.
  O.Compound = ReadBytes(APath).rfind("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 0) == 0;
  try {
    TCFile F(cfCreateFromFile, U16(APath));
    // Looked up before "Workbook", whose absence throws and would leave this unset. It also stays
    // false when the file does not open at all.
    O.HasBook = F.Root()->FindStream("Book") != nullptr;
    TCFileStream* W = F.Root()->FindStream("Workbook");
    if (!W) throw EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, "Workbook");
    O.Records = ReadAllRecords(*W, APassword);
  } catch (const ECFileError& E) {
    // The prefix records which type was thrown. The typed errors are caught ahead of the general
    // one, whose text is kept bare to compare with the kErr messages.
    O.Failure = std::string("ECFileError: ") + E.what();
  } catch (const EXLSError& E) {
    O.Failure = std::string("EXLSError: ") + E.what();
  } catch (const Exception& E) {
    O.Failure = E.what();  // the reader's plain messages (encryption)
  }
  return O;
}

// BOUNDSHEET's sheet name (a short UTF-16 or 8-bit string after the 6 fixed bytes).
std::u16string SheetName(const std::string& AData) {
  // The shortest usable record has the 6 fixed bytes, the character count and the option byte.
  if (AData.size() < 8) return {};
  size_t Count = static_cast<uint8_t>(AData[6]);
  bool Wide = AData[7] & 1;
  std::string Chars = AData.substr(8);
  std::u16string Out;
  // Stops at the count or at the last whole character, whichever comes first. A 16-bit name with a
  // count of 5 but only 7 bytes left gives 3 characters, since the fourth would need bytes 6 and
  // 7.
  for (size_t I = 0; I < Count && (Wide ? 2 * I + 1 : I) < Chars.size(); ++I)
    Out.push_back(Wide ? static_cast<char16_t>(static_cast<uint8_t>(Chars[2 * I]) | static_cast<uint8_t>(Chars[2 * I + 1]) << 8)
                       : static_cast<char16_t>(static_cast<uint8_t>(Chars[I])));
  return Out;
}

std::vector<std::u16string> SheetNames(const std::vector<TReadRecord>& ARecords) {
  std::vector<std::u16string> Out;
  for (const auto& R : ARecords)
    if (R.RecNum == 0x0085) Out.push_back(SheetName(R.Data));
  return Out;
}

}  // namespace

// The order of the branches matters: files that are not compound or have no "Workbook" stream are
// sorted out first, then the two encrypted ones by name, then the damaged ones. Whatever is left
// must read without an error.
TEST(Corpus, EveryFileGivesItsRecordsOrADocumentedError) {
  NEED_CORPUS();
  // Written out in full, so a change to the message's wording shows up here.
  const std::string kNoWorkbook = std::string("EXLSError: ") + "Stream not found: Workbook. File format is not Excel 97 or higher.";
  const std::string kNotCompound = std::string("ECFileError: ") + CFileErrorText(ECFILE_OPEN_DOCFILE);
  int Files = 0, Read = 0, NoWorkbook = 0, WithBook = 0, NotCompound = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(CorpusDir())) {
    if (Entry.path().extension() != ".xls") continue;
    const std::string Name = Entry.path().filename().string();
    SCOPED_TRACE(Name);
    ++Files;
    TOutcome O = ReadCorpusFile(Entry.path(), u"");
    // Goes by the file's name alone. Such a file may fail with either typed error or read to its
    // end, and is not counted in Read either way.
    const bool Damaged = Name.rfind("poi-clusterfuzz-", 0) == 0;
    if (!O.Compound) {
      ++NotCompound;
      EXPECT_EQ(O.Failure, kNotCompound);
    } else if (O.Failure == kNoWorkbook) {
      ++NoWorkbook;
      WithBook += O.HasBook;
    } else if (Name == "poi-password.xls") {
      EXPECT_EQ(O.Failure, kErrInvalidPassword);
    } else if (Name == "poi-xor-encryption-abc.xls") {
      EXPECT_EQ(O.Failure, kErrEncryptionNotSupported);
    } else if (Damaged) {
      EXPECT_TRUE(O.Failure.rfind("ECFileError: ", 0) == 0 || O.Failure.rfind("EXLSError: ", 0) == 0 || O.Failure.empty())
          << O.Failure;
    } else {
      EXPECT_EQ(O.Failure, "");
      // Guards the call to front() below, which needs at least one record.
      ASSERT_FALSE(O.Records.empty());
      EXPECT_EQ(O.Records.front().RecNum, 0x0809u) << "a workbook stream starts with BOF";
      ++Read;
    }
  }
  // Exact counts tie the test to one state of the corpus, so adding or removing files means
  // changing these numbers.
  EXPECT_EQ(Files, 276);
  EXPECT_EQ(NotCompound, 3);
  EXPECT_EQ(NoWorkbook, 5);
  EXPECT_EQ(WithBook, 5) << "the files without \"Workbook\" are Excel 5/95 workbooks";
  // Only a lower bound, because damaged files are left out: 276 less 3, 5 and the 2 encrypted ones
  // is 266, less those with the damaged prefix.
  EXPECT_GE(Read, 250);
}

TEST(Corpus, APasswordProtectedWorkbookOpensWithItsPasswordOnly) {
  NEED_CORPUS();
  const auto Path = CorpusDir() / "poi-password.xls";
  // The second one differs from the right password only in the case of its first letter.
  for (const char16_t* Wrong : {u"", u"Password", u"wrong"}) EXPECT_EQ(ReadCorpusFile(Path, Wrong).Failure, kErrInvalidPassword);
  // At 19 characters this is refused for its length, with a message of its own rather than as a
  // wrong password.
  EXPECT_EQ(ReadCorpusFile(Path, u"a password too long").Failure, kErrPasswordLength);

  TOutcome O = ReadCorpusFile(Path, u"password");
  ASSERT_EQ(O.Failure, "");
  // As Apache POI reads them: sheet names, and the one long shared string, which runs over a
  // block boundary.
  EXPECT_EQ(SheetNames(O.Records), (std::vector<std::u16string>{u"Лист1", u"Лист2", u"Лист3"}));
  auto Sst = std::find_if(O.Records.begin(), O.Records.end(), [](const TReadRecord& R) { return R.RecNum == 0x00FC; });
  ASSERT_NE(Sst, O.Records.end());
  EXPECT_GT(Sst->Data.size(), 1024u);
  // Text from the start and from the end of the long string is looked for, which shows that
  // decryption stays in step across the block boundary.
  EXPECT_NE(Sst->Data.find("A ZIP bomb is a variant of mail-bombing. After most"), std::string::npos);
  EXPECT_NE(Sst->Data.find("some are still susceptible to this technique if the ZIP bomb is mass-mailed."), std::string::npos);
  auto CodePage = std::find_if(O.Records.begin(), O.Records.end(), [](const TReadRecord& R) { return R.RecNum == 0x0042; });
  ASSERT_NE(CodePage, O.Records.end());
  // Stored low byte first: 0xB0 + 0x04 * 256 = 176 + 1024 = 1200.
  EXPECT_EQ(CodePage->Data, "\xB0\x04");  // 1200: UTF-16
  // One BOF for the globals and one for each of the three sheets.
  EXPECT_EQ(std::count_if(O.Records.begin(), O.Records.end(), [](const TReadRecord& R) { return R.RecNum == 0x0809; }), 4);
  EXPECT_EQ(O.Records.back().RecNum, 0x000Au);
}

TEST(Corpus, AWorkbookEncryptedWithoutAUserPasswordOpensWithoutOne) {
  NEED_CORPUS();
  TOutcome O = ReadCorpusFile(CorpusDir() / "poi-50833.xls", u"");
  ASSERT_EQ(O.Failure, "");
  EXPECT_EQ(SheetNames(O.Records), (std::vector<std::u16string>{u"Sheet1", u"Sheet2", u"Sheet3"}));
  auto Sst = std::find_if(O.Records.begin(), O.Records.end(), [](const TReadRecord& R) { return R.RecNum == 0x00FC; });
  ASSERT_NE(Sst, O.Records.end());
  // Finding readable text shows that the records were really decrypted, not just passed through.
  EXPECT_NE(Sst->Data.find("test cell value"), std::string::npos);
}

TEST(Corpus, TheProtectionOfEachEncryptedWorkbookIsRecognised) {
  NEED_CORPUS();
  // What the first five records say: -1 unsupported, 0 no password needed, 10 one needed.
  std::map<std::string, int> Expected{{"poi-password.xls", 10}, {"poi-50833.xls", 0}, {"poi-xor-encryption-abc.xls", -1}, {"poi-13224.xls", 0}};
  for (const auto& [Name, Method] : Expected) {
    TCFile F(cfCreateFromFile, CorpusFile(Name.c_str()));
    TBIFFStream B(*F.Root()->FindStream("Workbook"));
    B.Reset();
    // Also the result when no FILEPASS record turns up, so an expected 0 does not tell that apart
    // from a file that needs no password.
    int Found = 0;
    // The count is tested first, so a sixth record is never read; a shorter stream ends the loop
    // earlier.
    for (int I = 0; I < 5 && B.ReadBIFFRecord(); ++I)
      if (B.BIFFRecord().RecNum == 0x002F) Found = FilePassProtectionMethod(B.BIFFRecord().Data());
    EXPECT_EQ(Found, Method) << Name;
  }
}

// Unlike the corpus tests this one is never skipped, since the fixtures are committed beside it.
TEST(Corpus, FixturesFoundByFuzzingOpenOrFailCleanly) {
  // Inputs that once made the reader misbehave; each must now give records or a documented
  // error.
  ASSERT_TRUE(std::filesystem::is_directory(FixtureDir()));
  int Count = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(FixtureDir())) {
    if (Entry.path().extension() != ".xls") continue;
    ++Count;
    TOutcome O = ReadCorpusFile(Entry.path(), u"");
    SCOPED_TRACE(Entry.path().filename().string());
    // Encryption messages are accepted for every fixture, as its name does not say what to expect;
    // any other text fails.
    EXPECT_TRUE(O.Failure.empty() || O.Failure.rfind("ECFileError: ", 0) == 0 || O.Failure.rfind("EXLSError: ", 0) == 0 ||
                O.Failure == kErrInvalidPassword || O.Failure == kErrEncryptionNotSupported || O.Failure == kErrStrongEncryption)
        << O.Failure;
  }
  // Without this, a folder with no .xls files would pass unnoticed.
  EXPECT_GT(Count, 0);
}
