// The run frame over real files: the input checks, reading progress, and the event log entry the
// clean-up writes whatever happened.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "AppTestSupport.h"
#include "XLSBookKit.h"
#include "app/uInput.h"
#include "CFileTestKit.h"
#include "app/uLog.h"
#include "app/uMain.h"
#include "platform/Process.h"
#include "prepare/ProgramFolder.h"
#include "prepare/uDM.h"
#include "reader/XLSDiagnostics.h"

using namespace upd;
using namespace upd::test;

namespace {

// These runs are about reading: the written file's check against the schema is the schema tests'.
const TRunOptions kNoSchema = [] {
  TRunOptions O;
  O.SchemaOff = true;
  return O;
}();

namespace fs = std::filesystem;
const fs::path kSampleSource = fs::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xls";
const fs::path kSamples = fs::path(UPD_SOURCE_DIR) / "samples";
const fs::path kFixtures = fs::path(UPD_SOURCE_DIR) / "tests" / "app" / "fixtures";

// A user interface that also keeps the statuses the run reports.
class TStatusUI : public TRecordingUI {
 public:
  std::vector<std::u16string> Statuses;
  void ReportStatus(const std::u16string& AText) override { Statuses.push_back(AText); }
};

const std::u16string kReading = u"Чтение файла…", kPreparing = u"Подготовка файла в LibreOffice…",
                     kCalculating = u"Вычисление формул…", kChecking = u"Проверка формы…", kWriting = u"Формирование XML-файла…",
                     kSaving = u"Запись XML-файла…";

// The code of the failure of kind TError (ECFileError, EXLSError) behind a failed run; -1 when the
// run's failure had no cause of that kind.
template <typename TError>
int CodeOf(const TRunResult& AResult) {
  if (!AResult.Cause) return -1;
  try {
    std::rethrow_exception(AResult.Cause);
  } catch (const TError& E) {
    return E.ErrorCode();
  } catch (...) {
  }
  return -1;
}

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
  void TearDown() override {
    SetProgramFolderForTesting(u"");
    SetClockForTesting(nullptr);
  }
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
  // A private copy of a sample or fixture, under its own name in a folder of the test.
  fs::path Copy(const fs::path& ASource, const std::string& AName = "") {
    const fs::path Dest = In.Path() / (AName.empty() ? ASource.filename().string() : AName);
    fs::copy_file(ASource, Dest, fs::copy_options::overwrite_existing);
    return Dest;
  }
  // LibreOffice hidden the way the program looks for it: a PATH without soffice.
  void HideLibreOffice() {
    fs::create_directories(In.Path() / "no-programs");
    Path.Set((In.Path() / "no-programs").string());
    ASSERT_TRUE(FindProgramOnPath("soffice").empty());
  }
  static void RequireLibreOffice() {
    ASSERT_FALSE(FindProgramOnPath("soffice").empty())
        << "LibreOffice (soffice) is needed for this test: install libreoffice-calc-nogui (scripts/setup.sh)";
  }
  // The one file a run wrote, or an empty path.
  static fs::path Written(const TRunResult& AResult) { return fs::path(Utf16ToUtf8(AResult.OutputFile)); }

  TTempFolder Program, Out, In;
  TEnvGuard Path{"PATH"};
  fs::path Sample;
  TRecordingUI UI;
  TDM DM{[](const std::u16string& AText) { WriteLog(AText); }};
};

TEST_F(RunFrame, EmptyOrMissingNamesGiveOneMessageAndNoEntry) {
  const fs::path Fifo = In.Path() / "pipe.xls";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  struct Case { std::u16string Field; std::u16string Message; } Cases[] = {
      {u"", u"Не выбран файл для конвертации!"},
      {u"  \t ", u"Не выбран файл для конвертации!"},
      {Out.U16() + u"/absent.xls", u"Указанный файл не существует!"},
      {Out.U16() + u"/absent/note.xls", u"Указанный файл не существует!"},
      // What is there but is no file says what it is, never that it is missing or damaged.
      {Out.U16(), u"«" + Out.U16() + u"» — это папка, а не файл. Выберите файл с накладной."},
      {Utf8ToUtf16(Fifo.string()), u"«" + Utf8ToUtf16(Fifo.string()) +
                                       u"» — это не обычный файл (канал, устройство или сокет), его нельзя "
                                       u"конвертировать. Выберите файл с накладной."},
      {u"/dev/zero", u"«/dev/zero» — это не обычный файл (канал, устройство или сокет), его нельзя конвертировать. "
                     u"Выберите файл с накладной."},
      {Utf8ToUtf16(Sample.string()) + std::u16string(1, u'\0') + u"x", u"Указанный файл не существует!"},
  };
  for (const auto& C : Cases) {
    UI.Messages.clear();
    TRunResult R = RunConversion(C.Field, UI, DM, kNoSchema);
    EXPECT_EQ(R.Outcome, TRunOutcome::NotStarted);
    EXPECT_EQ(UI.Messages, std::vector<std::u16string>{C.Message}) << Utf16ToUtf8(C.Field);
  }
  EXPECT_TRUE(UI.Lines.empty());
  EXPECT_TRUE(EventLog().empty());
}

// Both readers, the .xls and the .xlsx one, drive the progress bar.
TEST_F(RunFrame, ReadingReportsProgressUpToTheEnd) {
  for (const fs::path& Input : {Sample, Copy(kSamples / "delivery-note.xlsx")}) {
    SCOPED_TRACE(Input.filename().string());
    UI.Progress.clear();
    TRunResult R = RunConversion(Utf8ToUtf16(Input.string()), UI, DM, kNoSchema);
    ASSERT_FALSE(R.OutputFile.empty());
    ASSERT_FALSE(UI.Progress.empty());
    for (size_t I = 1; I < UI.Progress.size(); ++I) EXPECT_GE(UI.Progress[I], UI.Progress[I - 1]);
    EXPECT_DOUBLE_EQ(UI.Progress.back(), 1.0);
  }
  // A timed entry for each run holding its run log, its lines after the first without a time stamp.
  const std::u16string Log = EventLog();
  EXPECT_NE(Log.find(u": [" ), std::u16string::npos) << Utf16ToUtf8(Log);
  EXPECT_NE(Log.find(u"]: Выгрузка завершена!\r\n\r\n"), std::u16string::npos) << Utf16ToUtf8(Log);
}

// A run with its check goes through every phase, each announced and each brought to its end, in
// either format: the window and the terminal show where a long run is, not reading alone.
TEST_F(RunFrame, EveryPhaseIsAnnouncedAndReachesItsEnd) {
  // What the run reports, in order: a status opens a phase, the progress after it belongs to it.
  class TPhaseUI : public TRecordingUI {
   public:
    std::vector<std::pair<std::u16string, std::vector<double>>> Phases;
    void ReportStatus(const std::u16string& AText) override { Phases.push_back({AText, {}}); }
    void ReportProgress(double ARate) override {
      if (!Phases.empty()) Phases.back().second.push_back(ARate);
    }
  };
  for (TDocumentFormat Format : {df501, df503}) {
    SCOPED_TRACE(DocumentFormatName(Format));
    TPhaseUI PhaseUI;
    PhaseUI.Folder = Out.U16();
    TRunOptions Options;
    Options.Format = Format;
    Options.SchemaPath = ShippedSchema(SchemaFileName(Format));
    const TRunResult R = RunConversion(Utf8ToUtf16(Sample.string()), PhaseUI, DM, Options);
    ASSERT_EQ(R.Outcome, TRunOutcome::Done) << Utf16ToUtf8(PhaseUI.LogText());
    std::vector<std::u16string> Statuses;
    for (const auto& [Status, Rates] : PhaseUI.Phases) {
      Statuses.push_back(Status);
      SCOPED_TRACE(Utf16ToUtf8(Status));
      ASSERT_FALSE(Rates.empty());
      for (size_t I = 1; I < Rates.size(); ++I) EXPECT_GE(Rates[I], Rates[I - 1]);
      EXPECT_DOUBLE_EQ(Rates.back(), 1.0);
    }
    EXPECT_EQ(Statuses, (std::vector<std::u16string>{kReading, kCalculating, kChecking, kWriting, kSaving,
                                                      u"Проверка по схеме…", u"Проверка правил формата…"}));
  }
}

// Blanks at the ends of a name belong to it: such a file is converted, and the trimmed name is
// another file.
TEST_F(RunFrame, NamesAreTakenAsGiven) {
  const fs::path Blanks = Out.Path() / " note.xls ";
  fs::copy_file(Sample, Blanks);
  EXPECT_FALSE(RunConversion(Utf8ToUtf16(Blanks.string()), UI, DM, kNoSchema).OutputFile.empty());
  EXPECT_TRUE(UI.Messages.empty());
  TRunResult R = RunConversion(Utf8ToUtf16((Out.Path() / "note.xls").string()), UI, DM, kNoSchema);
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
  TEnvGuard TmpDir("TMPDIR");
  TmpDir.Set(Tmp.string());
  // A package our reader refuses goes to LibreOffice, which is what needs the folder.
  ASSERT_NO_FATAL_FAILURE(RequireLibreOffice());
  const fs::path Input = Out.Path() / "УПД.ods";
  fs::copy_file(kFixtures / "delivery-note.ods", Input);
  TRunResult R = RunConversion(Utf8ToUtf16(Input.string()), UI, DM, kNoSchema);
  EXPECT_TRUE(R.OutputFile.empty());
  ASSERT_FALSE(UI.Messages_().empty());
  const std::u16string Line = UI.Messages_().back();
  EXPECT_EQ(Line.rfind(u"Не могу подготовить файл: " + Utf8ToUtf16(Input.string()) + u". Ошибка: на месте временной папки «", 0), 0u)
      << Utf16ToUtf8(Line);
  EXPECT_NE(Line.find(u"символическая ссылка"), std::u16string::npos) << Utf16ToUtf8(Line);
  EXPECT_TRUE(fs::is_empty(Elsewhere));
}

// Whatever keeps a file from being read, the run fails with Russian that names the file, the last
// line of its run log; the reader's own failure, with its code, rides along as the cause.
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
      // A page that begins as XML does (XHTML, a page saved by a browser) is still a page.
      {"xhtml.xls",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
       "<table><tr><td>1</td></tr></table></body></html>",
       u"— это веб-страница (HTML)", -1, -1},
      {"declared.xls", "<?xml version=\"1.0\"?><HTML><BODY><TABLE></TABLE></BODY></HTML>", u"— это веб-страница (HTML)",
       -1, -1},
      {"saved.xls", "<!-- saved from url=(0027)https://example.org/report -->\n<html><head><title>Отчёт</title></head></html>",
       u"— это веб-страница (HTML)", -1, -1},
      {"commented.xls", "<!-- отчёт за январь -->\n<!DOCTYPE html><table><tr><td>1</td></tr></table>",
       u"— это веб-страница (HTML)", -1, -1},
      {"spreadsheet.xls", "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>",
       u"— это XML-файл", -1, -1},
      {"noted.xls",
       "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n<!-- table -->\n"
       "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>",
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
    const TRunResult R = RunConversion(Utf8ToUtf16(File.string()), UI, DM, kNoSchema);
    EXPECT_EQ(R.Outcome, TRunOutcome::Failed);
    const std::u16string Shown = R.Failure;
    EXPECT_EQ(CodeOf<ECFileError>(R), C.CFileCode);
    EXPECT_EQ(CodeOf<EXLSError>(R), C.XLSCode);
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
    const TRunResult R = RunConversion(Utf8ToUtf16(Copy.string()), UI, DM, kNoSchema);
    EXPECT_EQ(R.Outcome, TRunOutcome::Failed);
    EXPECT_NE(R.Failure.find(C.Says), std::u16string::npos) << Utf16ToUtf8(R.Failure);
    EXPECT_NE(R.Failure.find(Utf8ToUtf16(Copy.filename().string()) + u"»"), std::u16string::npos)
        << Utf16ToUtf8(R.Failure);
  }
}

// A file name with control characters in it never breaks the run log's lines.
TEST_F(RunFrame, AFileNameWithControlCharactersStaysOnItsLine) {
  const fs::path File = Out.Path() / "note\n\x1B[31m.xls";
  std::ofstream(File) << "plain text";
  EXPECT_EQ(RunConversion(Utf8ToUtf16(File.string()), UI, DM, kNoSchema).Outcome, TRunOutcome::Failed);
  ASSERT_EQ(UI.Lines.size(), 1u);
  EXPECT_NE(UI.Lines[0].find(u"note\\n\\x1B[31m.xls"), std::u16string::npos) << Utf16ToUtf8(UI.Lines[0]);
  for (char16_t C : UI.Lines[0]) EXPECT_GE(C, 0x20) << "a control character in the run log";
}

// The bytes of a written document with the GUID of its file taken out (the name and ИдФайл hold
// it); everything else, the time of the run included, is the document's.
std::string DocumentWithoutGuid(const fs::path& AFile) {
  std::ifstream In(AFile, std::ios::binary);
  std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::string Guid = AFile.stem().string().substr(AFile.stem().string().size() - 36);
  for (size_t P = Bytes.find(Guid); P != std::string::npos; P = Bytes.find(Guid, P)) Bytes.replace(P, Guid.size(), "GUID");
  return Bytes;
}

// The sample form saved as .xlsx by LibreOffice gives the document its .xls gives, read by our
// own reader with LibreOffice nowhere to be found, and the window never hears of LibreOffice.
TEST_F(RunFrame, TheSampleAsXlsxGivesTheDocumentOfItsXlsWithoutLibreOffice) {
  ASSERT_NO_FATAL_FAILURE(HideLibreOffice());
  SetClockForTesting([] { return EncodeDate(2020, 1, 21) + EncodeTime(20, 38, 14, 0); });
  std::vector<std::string> Documents;
  for (const char* Name : {"delivery-note.xls", "delivery-note.xlsx"}) {
    SCOPED_TRACE(Name);
    TStatusUI StatusUI;
    StatusUI.Folder = Out.U16();
    const TRunResult R = RunConversion(Utf8ToUtf16(Copy(kSamples / Name).string()), StatusUI, DM, kNoSchema);
    ASSERT_FALSE(R.OutputFile.empty()) << Utf16ToUtf8(StatusUI.LogText());
    EXPECT_EQ(StatusUI.Statuses, (std::vector<std::u16string>{kReading, kCalculating, kChecking, kWriting, kSaving}));
    EXPECT_EQ(StatusUI.LogText().find(u"LibreOffice"), std::u16string::npos) << Utf16ToUtf8(StatusUI.LogText());
    Documents.push_back(DocumentWithoutGuid(Written(R)));
  }
  ASSERT_EQ(Documents.size(), 2u);
  EXPECT_GT(Documents[0].size(), 1000u);
  EXPECT_EQ(Documents[0], Documents[1]);
}

// Forms whose goods costs are formulas, saved by writers that store no calculated values
// (openpyxl: none, XlsxWriter: 0 and a request to calculate, xlwt: an empty text), give the
// document of the same form with the values typed; so does the blank template with the sample's
// values typed into its cells in LibreOffice (codes into its text cells, the costs by its
// formulas).
TEST_F(RunFrame, FormulaFormsAndTheTypedTemplateGiveTheDocumentOfTheSample) {
  SetClockForTesting([] { return EncodeDate(2020, 1, 21) + EncodeTime(20, 38, 14, 0); });
  std::vector<std::string> Documents;
  for (const fs::path& Source : {kSamples / "delivery-note.xls", kFixtures / "formulas-openpyxl.xlsx",
                                 kFixtures / "formulas-xlsxwriter.xlsx", kFixtures / "formulas-xlwt.xls",
                                 kFixtures / "template-typed.xls"}) {
    SCOPED_TRACE(Source.filename().string());
    TRecordingUI RunUI;
    RunUI.Folder = Out.U16();
    const TRunResult R = RunConversion(Utf8ToUtf16(Copy(Source).string()), RunUI, DM, kNoSchema);
    ASSERT_EQ(R.Outcome, TRunOutcome::Done) << Utf16ToUtf8(RunUI.LogText());
    Documents.push_back(DocumentWithoutGuid(Written(R)));
    fs::remove(Written(R));
  }
  ASSERT_EQ(Documents.size(), 5u);
  EXPECT_NE(Documents[0].find(UnicodeToAnsi(u"СтТовБезНДС=\"7101\"", 1251)), std::string::npos)
      << "the typed sample's second item";
  for (size_t I = 1; I < Documents.size(); ++I) EXPECT_EQ(Documents[I], Documents[0]) << I;
}

// Only a package of a kind our reader does not read (an OpenDocument file under any name) is
// re-saved by LibreOffice and read from that copy, with every check of a direct read; the run log
// names the file and says why first.
TEST_F(RunFrame, AnOpenDocumentPackageIsReSavedByLibreOffice) {
  ASSERT_NO_FATAL_FAILURE(RequireLibreOffice());
  const std::u16string Input = Utf8ToUtf16(Copy(kFixtures / "delivery-note.ods").string());
  TStatusUI StatusUI;
  StatusUI.Folder = Out.U16();
  const TRunResult R = RunConversion(Input, StatusUI, DM, kNoSchema);
  const std::vector<std::u16string> Said = StatusUI.Messages_();
  ASSERT_GE(Said.size(), 2u);
  EXPECT_EQ(Said[0], u"Файл «" + Input + u"» — zip-архив без книги Excel (в нём нет части workbook). Пробую прочитать "
                     u"его через LibreOffice (сохранить копию как .xls).");
  EXPECT_EQ(StatusUI.Statuses, (std::vector<std::u16string>{kReading, kPreparing, kReading, kCalculating, kChecking, kWriting, kSaving}));
  ASSERT_FALSE(R.OutputFile.empty()) << Utf16ToUtf8(StatusUI.LogText());
  TXmlFile X(Written(R));
  EXPECT_EQ(X.Count("/Файл/Документ/ТаблСчФакт/СведТов"), 3);
  EXPECT_EQ(X.Str("/Файл/Документ/СвСчФакт/@НомерДок"), "125");
}

// Damage is never a document: a package our reader refuses as damaged or beyond its limits ends
// with the reader's own message naming the file (and the cell), and LibreOffice, which would
// repair it its own way (goods dropped, a name taken from another cell), is never started.
TEST_F(RunFrame, AHostilePackageEndsWithTheReadersMessageAndNoLibreOffice) {
  // A stand-in office that leaves a mark if it is ever started.
  const fs::path Mark = In.Path() / "office-started";
  const fs::path Bin = In.Path() / "bin";
  fs::create_directories(Bin);
  std::ofstream(Bin / "soffice") << "#!/bin/sh\n/usr/bin/touch '" << Mark.string() << "'\nexit 1\n";
  fs::permissions(Bin / "soffice", fs::perms::owner_all);
  Path.Set(Bin.string());
  const fs::path Prepared = fs::path(UPD_SOURCE_DIR) / "tests" / "prepare" / "fixtures";
  struct {
    fs::path Source;
    const char16_t* Says;  // in the reader's message, after the file's name
  } const Cases[] = {
      {Prepared / "note-damaged.xlsx", u"это не zip-архив или он обрезан"},
      {kFixtures / "sst-damaged.xlsx", u"ячейка A1 ссылается на общую строку 9999, которой нет"},
      {kFixtures / "hostile-row.xlsx", u"неверная ссылка на ячейку «A1048577»"},
      {kFixtures / "hostile-sst-huge.xlsx", u"ячейка C4 ссылается на общую строку 99999999999999999999999, которой нет"},
      {kFixtures / "hostile-sst-negative.xlsx", u"ячейка C4 ссылается на общую строку -1, которой нет"},
      {kFixtures / "hostile-sst-past-end.xlsx", u"ячейка C4 ссылается на общую строку 125, которой нет"},
      {kFixtures / "hostile-nested.xlsx", u"повреждён"},
      {kFixtures / "hostile-number-inf.xlsx", u"значение «1e309» в ячейке F4 не читается как число"},
      {kFixtures / "hostile-number-hex.xlsx", u"значение «0x10» в ячейке F4 не читается как число"},
      {kFixtures / "hostile-dtd.xlsx", u"повреждён"},
      {kFixtures / "hostile-bomb.xlsx", u"повреждён"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Source.filename().string());
    const std::u16string Input = Utf8ToUtf16(Copy(C.Source).string());
    TStatusUI StatusUI;
    StatusUI.Folder = Out.U16();
    const TRunResult R = RunConversion(Input, StatusUI, DM, kNoSchema);
    EXPECT_EQ(R.Outcome, TRunOutcome::Failed);
    const std::u16string Shown = R.Failure;
    EXPECT_EQ(Shown.rfind(u"Файл «" + Input + u"»", 0), 0u) << Utf16ToUtf8(Shown);
    EXPECT_NE(Shown.find(C.Says), std::u16string::npos) << Utf16ToUtf8(Shown);
    EXPECT_EQ(StatusUI.Statuses, std::vector<std::u16string>{kReading});
    EXPECT_EQ(StatusUI.LogText().find(u"Пробую прочитать"), std::u16string::npos) << Utf16ToUtf8(StatusUI.LogText());
    EXPECT_EQ(StatusUI.Messages_(), std::vector<std::u16string>{Shown});
  }
  EXPECT_FALSE(fs::exists(Mark)) << "LibreOffice was started";
  EXPECT_TRUE(Out.Files().empty());
}

// Without LibreOffice a package of a kind our reader does not read fails with the reader's
// reason, which names the file and says what to do, after the run log has said that LibreOffice
// is missing.
TEST_F(RunFrame, WithoutLibreOfficeARefusedPackageFailsWithTheReadersReason) {
  ASSERT_NO_FATAL_FAILURE(HideLibreOffice());
  const std::u16string Input = Utf8ToUtf16(Copy(kFixtures / "delivery-note.ods").string());
  TStatusUI StatusUI;
  StatusUI.Folder = Out.U16();
  const TRunResult R = RunConversion(Input, StatusUI, DM, kNoSchema);
  EXPECT_EQ(R.Outcome, TRunOutcome::Failed);
  const std::u16string Shown = R.Failure;
  EXPECT_EQ(CodeOf<EXLSError>(R), EXLS_XLSXNOWORKBOOK);
  EXPECT_EQ(Shown.rfind(u"Файл «" + Input + u"» ", 0), 0u) << Utf16ToUtf8(Shown);
  EXPECT_NE(Shown.find(u"без книги Excel (в нём нет части workbook). Откройте его в Excel"), std::u16string::npos)
      << Utf16ToUtf8(Shown);
  const std::vector<std::u16string> Said = StatusUI.Messages_();
  ASSERT_EQ(Said.size(), 3u) << Utf16ToUtf8(StatusUI.LogText());
  EXPECT_NE(Said[0].find(u"Пробую прочитать его через LibreOffice"), std::u16string::npos);
  EXPECT_NE(Said[1].find(u"программа soffice не найдена"), std::u16string::npos) << Utf16ToUtf8(Said[1]);
  EXPECT_EQ(Said[2], Shown);
  EXPECT_EQ(StatusUI.Statuses, (std::vector<std::u16string>{kReading, kPreparing}));
  EXPECT_TRUE(Out.Files().empty());
}

// A form sheet holding values beyond the rows or columns the model addresses is an error naming
// the sheet and the file, never a silent cut; a larger sheet the form does not read is no matter.
TEST_F(RunFrame, AFormSheetBeyondTheModelIsAnErrorNamingIt) {
  ASSERT_NO_FATAL_FAILURE(HideLibreOffice());
  struct {
    const char* Fixture;
    std::u16string Says;  // after the file; empty: the form converts
  } const Cases[] = {
      {"goods-cut.xlsx", u"Лист 2 («Товары») файла «%» больше, чем читает программа (65 536 строк, 256 столбцов): "
                         u"ячейка A70000 и все за этими пределами не прочитаны. Перенесите данные ближе к началу листа."},
      {"header-cut.xlsx", u"Лист 1 («Шапка») файла «%» больше, чем читает программа (65 536 строк, 256 столбцов): "
                          u"ячейка IW1 и все за этими пределами не прочитаны. Перенесите данные ближе к началу листа."},
      {"notes-cut.xlsx", u""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Fixture);
    const std::u16string Input = Utf8ToUtf16(Copy(kFixtures / C.Fixture).string());
    UI.Lines.clear();
    if (C.Says.empty()) {
      const TRunResult R = RunConversion(Input, UI, DM, kNoSchema);
      ASSERT_FALSE(R.OutputFile.empty()) << Utf16ToUtf8(UI.LogText());
      EXPECT_EQ(TXmlFile(Written(R)).Count("/Файл/Документ/ТаблСчФакт/СведТов"), 3);
      continue;
    }
    std::u16string Expected = C.Says;
    Expected.replace(Expected.find(u'%'), 1, Input);
    const TRunResult R = RunConversion(Input, UI, DM, kNoSchema);
    EXPECT_EQ(R.Outcome, TRunOutcome::Failed);
    EXPECT_EQ(R.Failure, Expected);
    EXPECT_EQ(CodeOf<EXLSError>(R), EXLS_XLSXSHEETCUT);
    EXPECT_EQ(UI.Messages_(), std::vector<std::u16string>{Expected});
  }
  EXPECT_EQ(Out.Files().size(), 1u) << "only the form whose sheets are whole was written";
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
  for (const char* Plain : {kErrBiffRecord, kErrEncryptionNotSupported, kErrStrongEncryption})
    Failures.push_back({std::make_exception_ptr(Exception(Plain)), Plain});
  for (auto Kind : {EPasswordError::pkInvalid, EPasswordError::pkTooLong})
    Failures.push_back({std::make_exception_ptr(EPasswordError(Kind)), EPasswordError(Kind).what()});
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
      // The .xlsx reader's own texts name the file themselves: once, escaped, with the advice.
      {std::make_exception_ptr(EXLSError::CreateFmtArgs(EXLS_XLSXDAMAGED, {Utf16ToUtf8(File), "часть xl/workbook.xml"})),
       u"Файл «/home/user/Накладные/УПД\\n1.xls» повреждён и не читается как книга Excel (.xlsx): часть xl/workbook.xml. "
       u"Если он открывается в Excel или LibreOffice Calc, сохраните его заново как книгу Excel."},
      {std::make_exception_ptr(EXLSError::CreateFmt(EXLS_XLSXNOWORKBOOK, Utf16ToUtf8(File))),
       u"Файл «/home/user/Накладные/УПД\\n1.xls» — zip-архив без книги Excel (в нём нет части workbook). Откройте его"},
      {std::make_exception_ptr(EXLSError::CreateFmtArgs(EXLS_XLSXSHEETCUT, {"2", "Товары", Utf16ToUtf8(File), "A70000"})),
       u"Лист 2 («Товары») файла «/home/user/Накладные/УПД\\n1.xls» больше, чем читает программа"},
  };
  for (const Case& C : Cases) {
    try {
      std::rethrow_exception(C.Failure);
    } catch (const std::exception& E) {
      const std::u16string Text = ReadFailureText(E, File);
      EXPECT_NE(Text.find(C.Says), std::u16string::npos) << Utf16ToUtf8(Text);
      EXPECT_EQ(Text.find(Named), Text.rfind(Named)) << "the file named once: " << Utf16ToUtf8(Text);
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
    std::u16string Outcome;  // why the run failed, its last run log line; empty: the workbook was read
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
    TRunResult R = RunConversion(Name, PasswordUI, DM, kNoSchema);
    // Unread, the run failed; read, the workbook (no delivery note) went on to the form's checks.
    EXPECT_EQ(R.Outcome == TRunOutcome::Failed, !C.Outcome.empty());
    EXPECT_EQ(R.Failure, C.Outcome);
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
// sheet in the run log and in the run's failure, and no document is written.
TEST_F(RunFrame, AWorkbookCutInsideTheGoodsSheetWritesNoDocument) {
  const std::string Bytes = ReadBytes(kSampleSource);
  const std::vector<TReadRecord> Records = ReadAllRecords(Bytes);
  // Inside the second-to-last record of the stream: the goods sheet's last records.
  const fs::path Cut = Out.Path() / "note.xls";
  std::ofstream(Cut, std::ios::binary) << CutWorkbookStream(Bytes, Records[Records.size() - 2].Offset + 6);
  const TRunResult R = RunConversion(Utf8ToUtf16(Cut.string()), UI, DM, kNoSchema);
  ASSERT_EQ(R.Outcome, TRunOutcome::Failed);
  const std::string Text = Utf16ToUtf8(R.Failure);
  EXPECT_NE(Text.find("Лист 2: файл повреждён"), std::string::npos) << Text;
  EXPECT_NE(Text.find(Cut.string()), std::string::npos) << Text;
  ASSERT_TRUE(R.Cause);
  EXPECT_THROW(std::rethrow_exception(R.Cause), EXLSReadError);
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
  for (const TReadRecord& R : ReadAllRecords(ReadBytes(kSampleSource))) {
    Records.push_back({static_cast<uint16_t>(R.RecNum), R.Data});
    // An anchor record shorter than an anchor, right after the header sheet's BOF.
    if (R.RecNum == 0x0809 && ++Bofs == 2) Records.push_back({0x00EC, Word(0x0000) + Word(0xF010) + DWord(2) + "\0\0"});
  }
  const fs::path Damaged = Out.Path() / "note.xls";
  std::ofstream(Damaged, std::ios::binary) << MakeBIFFWorkbookFile(Records);
  TRunResult R = RunConversion(Utf8ToUtf16(Damaged.string()), UI, DM, kNoSchema);
  EXPECT_FALSE(R.OutputFile.empty());
  const std::vector<std::u16string> Lines = UI.Messages_();
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines[0].rfind(u"Лист 1, запись 0x00EC по смещению ", 0), 0u) << Utf16ToUtf8(Lines[0]);
  EXPECT_NE(Lines[0].find(u"пропущено"), std::u16string::npos);
}

}  // namespace
