// The run frame over real files: the input checks, reading progress, and the event log entry the
// clean-up writes whatever happened.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "AppTestSupport.h"
#include "XLSBookKit.h"
#include "app/uInput.h"
#include "CFileTestKit.h"
#include "app/uLog.h"
#include "app/uMain.h"
#include "prepare/ProgramFolder.h"
#include "prepare/uDM.h"
#include "reader/XLSDiagnostics.h"

using namespace upd;
using namespace upd::test;

namespace {

namespace fs = std::filesystem;
const fs::path kSampleSource = fs::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xls";

class RunFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolderForTesting(Program.U16());
    UI.Folder = Out.U16();
    // A copy of the test's own: the reader holds the file it reads exclusively, and other tests
    // read the same sample at the same time.
    Sample = Program.Path() / "delivery-note.xls";
    fs::copy_file(kSampleSource, Sample);
  }
  void TearDown() override { SetProgramFolderForTesting(u""); }
  std::u16string EventLog() const {
    fs::path Dir = Program.Path() / "Log";
    if (!fs::exists(Dir)) return {};
    std::string Bytes;
    for (const auto& E : fs::directory_iterator(Dir)) {
      std::ifstream In(E.path(), std::ios::binary);
      Bytes += std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    }
    return AnsiToUnicode(Bytes, 1251);
  }
  TTempFolder Program, Out;
  fs::path Sample;
  TRecordingUI UI;
  TDM DM{[](const std::u16string& AText) { WriteLog(AText); }};
};

TEST_F(RunFrame, EmptyOrMissingNamesGiveOneMessageAndNoEntry) {
  struct Case { std::u16string Field; const char16_t* Message; } Cases[] = {
      {u"", u"Не выбран файл для конвертации!"},
      {u"  \t ", u"Не выбран файл для конвертации!"},
      {Out.U16() + u"/absent.xls", u"Указанный файл не существует!"},
      {Out.U16(), u"Указанный файл не существует!"},  // a folder is no file
      {Utf8ToUtf16(Sample.string()) + std::u16string(1, u'\0') + u"x", u"Указанный файл не существует!"},
  };
  for (const auto& C : Cases) {
    UI.Messages.clear();
    TRunResult R = RunConversion(C.Field, UI, DM);
    EXPECT_FALSE(R.Started);
    EXPECT_EQ(UI.Messages, std::vector<std::u16string>{C.Message});
  }
  EXPECT_TRUE(UI.Lines.empty());
  EXPECT_TRUE(EventLog().empty());
}

TEST_F(RunFrame, ReadingReportsProgressUpToTheEnd) {
  TRunResult R = RunConversion(Utf8ToUtf16(Sample.string()), UI, DM);
  ASSERT_FALSE(R.OutputFile.empty());
  ASSERT_FALSE(UI.Progress.empty());
  for (size_t I = 1; I < UI.Progress.size(); ++I) EXPECT_GE(UI.Progress[I], UI.Progress[I - 1]);
  EXPECT_DOUBLE_EQ(UI.Progress.back(), 1.0);
  // One timed entry holding the run log, its lines after the first without a time stamp.
  const std::u16string Log = EventLog();
  EXPECT_NE(Log.find(u": [" ), std::u16string::npos) << Utf16ToUtf8(Log);
  EXPECT_NE(Log.find(u"]: Выгрузка завершена!\r\n\r\n"), std::u16string::npos) << Utf16ToUtf8(Log);
}

// Blanks at the ends of a name belong to it: such a file is converted, and the trimmed name is
// another file.
TEST_F(RunFrame, NamesAreTakenAsGiven) {
  const fs::path Blanks = Out.Path() / " note.xls ";
  fs::copy_file(Sample, Blanks);
  EXPECT_FALSE(RunConversion(Utf8ToUtf16(Blanks.string()), UI, DM).OutputFile.empty());
  EXPECT_TRUE(UI.Messages.empty());
  TRunResult R = RunConversion(Utf8ToUtf16((Out.Path() / "note.xls").string()), UI, DM);
  EXPECT_TRUE(R.OutputFile.empty());
  EXPECT_EQ(UI.Messages, std::vector<std::u16string>{u"Указанный файл не существует!"});
}

// A private folder that is not the user's own is never used: the run log names the user's file
// and says why, and nothing is converted.
TEST_F(RunFrame, APrivateFolderNotOfItsOwnStopsThePreparation) {
  const fs::path Tmp = Out.Path() / "tmp", Elsewhere = Out.Path() / "elsewhere";
  fs::create_directories(Tmp);
  fs::create_directories(Elsewhere);
  fs::create_directory_symlink(Elsewhere, Tmp / ("Mirelbo-" + std::to_string(geteuid())));
  const char* Old = std::getenv("TMPDIR");
  const std::string Saved = Old ? Old : "";
  setenv("TMPDIR", Tmp.c_str(), 1);
  const fs::path Input = Out.Path() / "УПД.xlsx";
  fs::copy_file(fs::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xlsx", Input);
  TRunResult R = RunConversion(Utf8ToUtf16(Input.string()), UI, DM);
  if (Old) setenv("TMPDIR", Saved.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_TRUE(R.OutputFile.empty());
  ASSERT_FALSE(UI.Messages_().empty());
  const std::u16string Line = UI.Messages_().back();
  EXPECT_EQ(Line.rfind(u"Не могу подготовить файл: " + Utf8ToUtf16(Input.string()) + u". Ошибка: на месте временной папки «", 0), 0u)
      << Utf16ToUtf8(Line);
  EXPECT_NE(Line.find(u"символическая ссылка"), std::u16string::npos) << Utf16ToUtf8(Line);
  EXPECT_TRUE(fs::is_empty(Elsewhere));
}

// Whatever keeps a file from being read, the user reads Russian that names the file, in the run
// log and in the error box; the reader's own failure, with its code, rides along inside.
TEST_F(RunFrame, InputsThatCannotBeReadAreNamedInRussian) {
  struct Case {
    const char* Name;
    std::string Bytes;
    const char16_t* Says;
    int CFileCode, XLSCode;  // the reader's failure inside, -1 for none
  } Cases[] = {
      {"text.xls", "id;name\n1;x\n", u"— это текстовый файл, а не книга Excel. Откройте его в Excel", -1, -1},
      {"page.xls", "\xEF\xBB\xBF  <!DOCTYPE html>\n<html><body><table><tr><td>1</td></tr></table></body></html>",
       u"— это веб-страница (HTML), а не книга Excel. Откройте его в Excel", -1, -1},
      {"page.XLSX", "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><table></table></html>",
       u"— это веб-страница (HTML)", -1, -1},
      {"spreadsheet.xls", "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>",
       u"— это XML-файл", -1, -1},
      {"empty.xls", "", u"пуст (0 байт)", -1, -1},
      {"binary.xls", std::string("\x09\x04\x06\x00\x00\x00\x10\x00 BIFF4", 14),
       u"не открывается как книга Excel 97–2003 (.xls)", ECFILE_OPEN_DOCFILE, -1},
      {"excel95.xls", MakeWorkbookFile(std::string(Rec(0x0809, 16, '\0')) + Rec(0x000A, 0, '\0'), "Book"),
       u"нет книги Excel 97–2003 (нет потока «Workbook»)", -1, EXLS_STREAMNOTFOUND},
      {"nosheets.xls", MakeBIFFWorkbookFile({Bof(0x0005), Eof()}), u"нет ни одного листа", -1, -1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path File = Out.Path() / C.Name;
    std::ofstream(File, std::ios::binary) << C.Bytes;
    UI.Lines.clear();
    std::u16string Shown;
    try {
      RunConversion(Utf8ToUtf16(File.string()), UI, DM);
      ADD_FAILURE() << "no failure";
    } catch (const EInputError& E) {
      Shown = Utf8ToUtf16(E.what());
      int CFile = -1, XLS = -1;
      try {
        std::rethrow_if_nested(E);
      } catch (const ECFileError& Inner) {
        CFile = Inner.ErrorCode();
      } catch (const EXLSError& Inner) {
        XLS = Inner.ErrorCode();
      }
      EXPECT_EQ(CFile, C.CFileCode);
      EXPECT_EQ(XLS, C.XLSCode);
    }
    EXPECT_NE(Shown.find(u"«" + Utf8ToUtf16(File.string()) + u"»"), std::u16string::npos) << Utf16ToUtf8(Shown);
    EXPECT_NE(Shown.find(C.Says), std::u16string::npos) << Utf16ToUtf8(Shown);
    ASSERT_FALSE(UI.Messages_().empty());
    EXPECT_EQ(UI.Messages_().back(), Shown) << "the run log says it too";
    // The clean-up ran on the way out: the run log reached the event log.
    EXPECT_NE(EventLog().find(Shown), std::u16string::npos);
  }
  EXPECT_TRUE(Out.Files().size() == std::size(Cases)) << "no document was written";
}

// The corpus's files the reader refuses: Excel 5, passwords, old BIFF versions, an empty file.
TEST_F(RunFrame, RefusedCorpusFilesAreNamedInRussian) {
  const fs::path Corpus = fs::path(UPD_SHARED_DIR) / "corpus" / "xls";
  if (!fs::exists(Corpus)) GTEST_SKIP() << "the shared corpus (" << Corpus << ") is absent";
  struct Case { const char* Name; const char16_t* Says; } Cases[] = {
      {"poi-testEXCEL_5.xls", u"нет книги Excel 97–2003"},
      {"poi-xor-encryption-abc.xls", u"защищён паролем способом, который программа не читает"},
      {"poi-testEXCEL_4.xls", u"не открывается как книга Excel 97–2003"},
      {"poi-ex45698-22488.xls", u"пуст (0 байт)"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path Copy = Out.Path() / C.Name;
    fs::copy_file(Corpus / C.Name, Copy, fs::copy_options::overwrite_existing);
    try {
      RunConversion(Utf8ToUtf16(Copy.string()), UI, DM);
      ADD_FAILURE() << "no failure";
    } catch (const EInputError& E) {
      const std::u16string Shown = Utf8ToUtf16(E.what());
      EXPECT_NE(Shown.find(C.Says), std::u16string::npos) << E.what();
      EXPECT_NE(Shown.find(Utf8ToUtf16(Copy.filename().string()) + u"»"), std::u16string::npos) << E.what();
    }
  }
}

// A file name with control characters in it never breaks the run log's lines.
TEST_F(RunFrame, AFileNameWithControlCharactersStaysOnItsLine) {
  const fs::path File = Out.Path() / "note\n\x1B[31m.xls";
  std::ofstream(File) << "plain text";
  EXPECT_THROW(RunConversion(Utf8ToUtf16(File.string()), UI, DM), EInputError);
  ASSERT_EQ(UI.Lines.size(), 1u);
  EXPECT_NE(UI.Lines[0].find(u"note\\n\\x1B[31m.xls"), std::u16string::npos) << Utf16ToUtf8(UI.Lines[0]);
  for (char16_t C : UI.Lines[0]) EXPECT_GE(C, 0x20) << "a control character in the run log";
}

}  // namespace

namespace {

// Every failure the reader and the model raise reads in Russian and names the file; none of the
// reader's English texts reaches the user.
TEST(ReadFailures, EveryReaderFailureReadsInRussianNamingTheFile) {
  const std::u16string File = u"/home/user/Накладные/УПД\n1.xls";
  const std::u16string Named = u"«/home/user/Накладные/УПД\\n1.xls»";
  std::vector<std::pair<std::exception_ptr, std::string>> Failures;
  for (int C = 0; C < kCFileErrorCodeCount; ++C)
    Failures.push_back({std::make_exception_ptr(ECFileError(TCFileErrorCode(C))), CFileErrorText(TCFileErrorCode(C))});
  for (int C = 1; C < kXLSErrorCodeCount; ++C)
    Failures.push_back({std::make_exception_ptr(EXLSError::CreateFmt(TXLSErrorCode(C), "Workbook")),
                        XLSErrorText(TXLSErrorCode(C))});
  for (const char* Plain : {kErrBiffRecord, kErrEncryptionNotSupported, kErrStrongEncryption, kErrInvalidPassword})
    Failures.push_back({std::make_exception_ptr(Exception(Plain)), Plain});
  Failures.push_back({std::make_exception_ptr(EListError::OutOfBounds(0)), "List index (0) out of bounds"});
  for (const auto& [Failure, English] : Failures) {
    std::u16string Text;
    try {
      std::rethrow_exception(Failure);
    } catch (const std::exception& E) {
      Text = ReadFailureText(E, File);
    }
    EXPECT_NE(Text.find(Named), std::u16string::npos) << Utf16ToUtf8(Text);
    EXPECT_EQ(Utf16ToUtf8(Text).find(English.substr(0, 12)), std::string::npos) << Utf16ToUtf8(Text);
    ASSERT_FALSE(Text.empty());
    EXPECT_TRUE(Text[0] >= u'А' && Text[0] <= u'я') << "a Russian sentence: " << Utf16ToUtf8(Text);
  }
  struct Case { std::exception_ptr Failure; const char16_t* Says; } Cases[] = {
      {std::make_exception_ptr(ECFileError(ECFILE_OPEN_STREAM)), u"не удалось открыть данные книги внутри него"},
      {std::make_exception_ptr(EXLSError(EXLS_BADROWCOL)), u"ячейка за пределами листа"},
      {std::make_exception_ptr(EXLSError(EXLS_NOSHEETS)), u"нет ни одного листа"},
      {std::make_exception_ptr(EListError::OutOfBounds(0)), u"нет нужного листа"},
      {std::make_exception_ptr(Exception("Лист 2: запись обрывается")), u"Не удалось прочитать файл «"},
  };
  for (const Case& C : Cases) {
    try {
      std::rethrow_exception(C.Failure);
    } catch (const std::exception& E) {
      EXPECT_NE(ReadFailureText(E, File).find(C.Says), std::u16string::npos) << Utf16ToUtf8(ReadFailureText(E, File));
    }
  }
}

// A user who answers the password questions from a list, in turn; none left means Cancel.
class TPasswordUI : public TRecordingUI {
 public:
  std::vector<std::u16string> Answers;
  std::vector<bool> Retries;  // ARetry of each question
  std::u16string AskedFor;

  bool AskPassword(const std::u16string& AFileName, bool ARetry, std::u16string& APassword) override {
    AskedFor = AFileName;
    Retries.push_back(ARetry);
    if (Retries.size() > Answers.size()) return false;
    APassword = Answers[Retries.size() - 1];
    return true;
  }
};

TEST_F(RunFrame, AnEncryptedWorkbookIsOpenedWithThePasswordTheUserGives) {
  const fs::path Encrypted = fs::path(UPD_SHARED_DIR) / "corpus" / "xls" / "poi-password.xls";
  if (!fs::exists(Encrypted)) GTEST_SKIP() << "corpus absent: " << Encrypted;
  const fs::path Input = Out.Path() / "protected.xls";
  fs::copy_file(Encrypted, Input);
  const std::u16string Name = Utf8ToUtf16(Input.string());
  const std::u16string Wrong = u"Неверный пароль к файлу " + Name + u". Файл не прочитан.";
  const std::u16string NotGiven = u"Файл защищён паролем, а пароль не введён: " + Name + u". Файл не прочитан.";
  struct {
    std::vector<std::u16string> Answers;
    std::vector<bool> Retries;
    std::u16string Outcome;  // the run log line that ends the run; empty: the workbook was read
  } const Cases[] = {
      {{u"password"}, {false}, {}},
      {{u"неверный", u"password"}, {false, true}, {}},
      {{u"0123456789abcdefg", u"password"}, {false, true}, {}},  // longer than a workbook password can be
      {{u"неверный", u"тоже неверный"}, {false, true}, Wrong},
      {{u"неверный"}, {false, true}, Wrong},
      {{}, {false}, NotGiven},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Answers.empty() ? std::string("cancelled") : Utf16ToUtf8(C.Answers.back()));
    TPasswordUI PasswordUI;
    PasswordUI.Folder = Out.U16();
    PasswordUI.Answers = C.Answers;
    TRunResult R = RunConversion(Name, PasswordUI, DM);
    EXPECT_TRUE(R.Started);
    EXPECT_EQ(PasswordUI.Retries, C.Retries);
    EXPECT_EQ(PasswordUI.AskedFor, Name);
    const std::vector<std::u16string> Said = PasswordUI.Messages_();
    if (C.Outcome.empty()) {
      EXPECT_FALSE(Said.empty());
      for (const auto& Line : Said) EXPECT_EQ(Line.find(u"Файл не прочитан"), std::u16string::npos) << Utf16ToUtf8(Line);
    } else {
      EXPECT_EQ(Said, std::vector<std::u16string>{C.Outcome});
      EXPECT_EQ(PasswordUI.FolderRequests, 0);
    }
  }
  const std::u16string Log = EventLog();
  for (const auto& Typed : {u"password", u"неверный", u"тоже неверный", u"0123456789abcdefg"})
    EXPECT_EQ(Log.find(Typed), std::u16string::npos) << Utf16ToUtf8(Typed);
}

// The sample's workbook with its stream cut inside the goods sheet: the read error names the
// sheet in the run log and in the failure the top level shows, and no document is written.
TEST_F(RunFrame, AWorkbookCutInsideTheGoodsSheetWritesNoDocument) {
  const std::string Bytes = ReadFile(kSampleSource);
  const std::vector<TReadRecord> Records = ReadAllRecords(Bytes);
  // Inside the second-to-last record of the stream: the goods sheet's last records.
  const fs::path Cut = Out.Path() / "note.xls";
  std::ofstream(Cut, std::ios::binary) << CutWorkbookStream(Bytes, Records[Records.size() - 2].Offset + 6);
  try {
    RunConversion(Utf8ToUtf16(Cut.string()), UI, DM);
    FAIL() << "the run went through";
  } catch (const EInputError& E) {
    const std::string Text = E.what();
    EXPECT_NE(Text.find("Лист 2: файл повреждён"), std::string::npos) << Text;
    EXPECT_NE(Text.find(Cut.string()), std::string::npos) << Text;
    EXPECT_THROW(std::rethrow_if_nested(E), EXLSReadError);
  }
  ASSERT_EQ(UI.Messages_().size(), 1u);
  EXPECT_NE(UI.Messages_()[0].find(u"Лист 2: файл повреждён"), std::u16string::npos) << Utf16ToUtf8(UI.Messages_()[0]);
  EXPECT_EQ(Out.Files(), std::vector<fs::path>{Cut});
  EXPECT_NE(EventLog().find(u"Лист 2: файл повреждён"), std::u16string::npos);
}

// A picture the reader cannot decode on the header sheet: the run goes on, and its run log names
// what was passed over.
TEST_F(RunFrame, APictureThatCannotBeReadIsPassedOverWithALogLine) {
  std::vector<TRecordSpec> Records;
  int Bofs = 0;
  for (const TReadRecord& R : ReadAllRecords(ReadFile(kSampleSource))) {
    Records.push_back({static_cast<uint16_t>(R.RecNum), R.Data});
    // An anchor record shorter than an anchor, right after the header sheet's BOF.
    if (R.RecNum == 0x0809 && ++Bofs == 2) Records.push_back({0x00EC, Word(0x0000) + Word(0xF010) + DWord(2) + "\0\0"});
  }
  const fs::path Damaged = Out.Path() / "note.xls";
  std::ofstream(Damaged, std::ios::binary) << MakeBIFFWorkbookFile(Records);
  TRunResult R = RunConversion(Utf8ToUtf16(Damaged.string()), UI, DM);
  EXPECT_FALSE(R.OutputFile.empty());
  const std::vector<std::u16string> Lines = UI.Messages_();
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines[0].rfind(u"Лист 1, запись 0x00EC по смещению ", 0), 0u) << Utf16ToUtf8(Lines[0]);
  EXPECT_NE(Lines[0].find(u"пропущено"), std::u16string::npos);
}

}  // namespace
