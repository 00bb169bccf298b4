// An exchange file as input: the documents the converter writes read back clean, hand-broken
// ones give the lines that name what is wrong, and hostile or foreign files are refused in one
// Russian line naming the file.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "AppTestSupport.h"
#include "app/uExchangeFile.h"
#include "app/uInput.h"
#include "app/uLog.h"

using namespace upd;
using namespace upd::test;

namespace {

namespace fs = std::filesystem;
// The fixtures lie in the source tree and are only read; whatever a test checks or breaks is a
// copy in its temporary folder.
const fs::path kDocumentFixtures = fs::path(UPD_SOURCE_DIR) / "tests" / "document" / "fixtures";
const fs::path kAppFixtures = fs::path(UPD_SOURCE_DIR) / "tests" / "app" / "fixtures";

// The reviewed documents the converter's tests expect it to write, in both formats and both
// functions.
const fs::path kExpectedDocuments[] = {
    kAppFixtures / "expected-note.xml",
    kDocumentFixtures / "expected-note-503.xml",
    kDocumentFixtures / "expected-status1-501.xml",
    kDocumentFixtures / "expected-status1-503.xml",
};

// A written document as text (its bytes are windows-1251).
std::u16string DocumentText(const fs::path& AFile) { return AnsiToUnicode(ReadBytes(AFile)); }

// Gives the text after the first ABefore up to the next AEnd: with ВерсФорм=" and a quote it
// returns 5.03. Without ABefore the result is empty; without AEnd it runs to the end of the text,
// because substr cuts an oversized length.
std::u16string Between(const std::u16string& AText, const std::u16string& ABefore, char16_t AEnd) {
  const size_t From = AText.find(ABefore);
  if (From == std::u16string::npos) return {};
  const size_t Start = From + ABefore.size();
  return AText.substr(Start, AText.find(AEnd, Start) - Start);
}

// What the file's own ИдФайл names it, as the format's rules want it called.
std::string OwnName(const std::u16string& AText) { return Utf16ToUtf8(Between(AText, u"ИдФайл=\"", u'"')) + ".xml"; }

TRunOptions OptionsFor(const std::u16string& AText) {
  TRunOptions O;
  O.Format = Between(AText, u"ВерсФорм=\"", u'"') == u"5.01" ? df501 : df503;
  O.SchemaPath = ShippedSchema(SchemaFileName(O.Format));
  return O;
}

class ExchangeFile : public ::testing::Test {
 protected:
  // Clears the lines first, since several checks share one UI and the assertions count the lines
  // of the last run only.
  TRunResult Check(const fs::path& AFile, const TRunOptions& AOptions) {
    UI.Lines.clear();
    return RunConversion(Utf8ToUtf16(AFile.string()), UI, DM, AOptions);
  }
  // Joins the messages into one string, so a test can search for part of a line without knowing
  // which line holds it.
  std::u16string Log() const {
    std::u16string S;
    for (const auto& M : UI.Messages_()) S += M + u"\n";
    return S;
  }
  TTempFolder Folder;
  TRecordingUI UI;
  TDM DM{[](const std::u16string& AText) { WriteLog(AText); }};
};

TEST_F(ExchangeFile, EveryExpectedDocumentChecksCleanUnderItsOwnName) {
  for (const fs::path& Expected : kExpectedDocuments) {
    SCOPED_TRACE(Expected.filename().string());
    const std::u16string Text = DocumentText(Expected);
    const TRunOptions Options = OptionsFor(Text);
    // The check compares the file's name with its ИдФайл, so a copy under the fixture's own name
    // would be rejected.
    const fs::path Copy = Folder.Path() / OwnName(Text);
    fs::copy_file(Expected, Copy, fs::copy_options::overwrite_existing);
    const TRunResult R = Check(Copy, Options);
    EXPECT_EQ(R.Outcome, TRunOutcome::Done) << Utf16ToUtf8(Log());
    EXPECT_TRUE(R.InputChecked);
    EXPECT_EQ(R.SchemaProblems, 0);
    // For a checked exchange file the result names the input itself, as no new file is produced.
    EXPECT_EQ(R.OutputFile, Utf8ToUtf16(Copy.string()));
    ASSERT_FALSE(UI.Messages_().empty());
    EXPECT_EQ(UI.Messages_().back(),
              u"Файл соответствует формату " + Utf8ToUtf16(DocumentFormatName(Options.Format)) + u".");
    // Nothing was written beside it.
    EXPECT_EQ(Folder.Entries().size(), 1u);
    // Keeps the folder empty between documents; otherwise the count of one entry would fail on the
    // second.
    fs::remove(Copy);
  }
}

// A hand-broken copy of a reviewed document: how it is broken, under which name it is saved, and
// the lines the check gives.
struct TBrokenCase {
  const char* Name;
  fs::path From;
  // The text is passed by reference so that a case can make several changes, and the bytes are
  // returned separately so that it can also choose the encoding, or ignore the text altogether.
  std::function<std::string(std::u16string&)> Break;  // changes the text; gives the bytes to save
  const char* FileName;                                // empty: the document's own name
  TRunOutcome Outcome;
  // All of these must be found, but the log may hold other lines too.
  std::vector<std::u16string> Lines;  // each a part of some line of the run log
  std::u16string Absent = {};         // in no line
};

// Replaces the first occurrence only and returns the whole text in windows-1251. AText stays
// changed, so calls can be chained by ignoring the earlier results. It throws when AFrom is not
// there, because a changed fixture would otherwise leave the document unbroken and the case
// testing nothing.
std::string Replaced(std::u16string& AText, const std::u16string& AFrom, const std::u16string& ATo) {
  const size_t At = AText.find(AFrom);
  if (At == std::u16string::npos) throw std::runtime_error("the fixture has no " + Utf16ToUtf8(AFrom));
  AText.replace(At, AFrom.size(), ATo);
  return UnicodeToAnsi(AText);
}

TEST_F(ExchangeFile, HandBrokenDocumentsGiveLinesNamingElementAttributeAndPrintedPlace) {
  const fs::path Note503 = kDocumentFixtures / "expected-note-503.xml";
  const fs::path Status1 = kDocumentFixtures / "expected-status1-503.xml";
  // The file that the external entity case points to. It stays in place for the whole loop, so if
  // its text is absent from the log, that is not because the file could not be found.
  const fs::path Secret = Folder.Path() / "secret.txt";
  std::ofstream(Secret) << "СЕКРЕТНАЯ-СТРОКА";
  const std::u16string SellerInn = u"Файл/Документ/СвСчФакт/СвПрод/ИдСв/СвЮЛУч";
  const TBrokenCase Cases[] = {
      {"missing required attribute", Note503,
       [](std::u16string& T) { return Replaced(T, u" ИННЮЛ=\"7789012347\"", u""); }, "", TRunOutcome::Rejected,
       {u"Ошибка! Элемент «" + SellerInn + u"» (печатная форма: строка (2б) — ИНН/КПП продавца): нет обязательного "
        u"атрибута «ИННЮЛ».",
        u"оператор ЭДО его отклонит (ошибок: 1)."}},
      {"wrong ИНН", Note503, [](std::u16string& T) { return Replaced(T, u"ИННЮЛ=\"7789012347\"", u"ИННЮЛ=\"778901234\""); },
       "", TRunOutcome::Rejected,
       {u"Ошибка! Элемент «" + SellerInn + u"», атрибут «ИННЮЛ» (печатная форма: строка (2б) — ИНН/КПП продавца): "
        u"«778901234» — нужно ровно 10 знаков, а здесь 9; нужно: 10 цифр, первые две — не «00».",
        u"(ошибок: 1)."}},
      {"a goods amount of the wrong kind", Note503,
       [](std::u16string& T) { return Replaced(T, u"СтТовБезНДС=\"2062\"", u"СтТовБезНДС=\"2 062\""); }, "",
       TRunOutcome::Rejected,
       {u"Ошибка! Элемент «Файл/Документ/ТаблСчФакт/СведТов[3]», атрибут «СтТовБезНДС» (печатная форма: товар 3, "
        u"графа 5): «2 062»"}},
      {"a total the invoice's rule asks for", Status1,
       [](std::u16string& T) {
         // The amount is taken from the fixture, so the case survives a change of the sums. The
         // leading space goes with the attribute to keep the tag well formed.
         const std::u16string Total = u" СтТовУчНалВсего=\"" + Between(T, u"СтТовУчНалВсего=\"", u'"') + u"\"";
         return Replaced(T, Total, u"");
       },
       "", TRunOutcome::Rejected,
       {u"Ошибка! Элемент «Файл/Документ/ТаблСчФакт/ВсегоОпл», атрибут «СтТовУчНалВсего» (печатная форма: строка "
        u"«Всего к оплате», графа 9): Не выполнено условие присутствия элемента СтТовУчНалВсего"}},
      {"wrong file name", Note503, [](std::u16string& T) { return UnicodeToAnsi(T); }, "upd-125.xml",
       TRunOutcome::Rejected,
       {u"Ошибка! Элемент «Файл», атрибут «ИдФайл»: Имя файла обмена \"upd-125\" не совпадает со значением элемента "
        u"ИдФайл \"ON_NSCHFDOPPR_2ZZ-"}},
      {"UTF-8 declared", Note503,
       [](std::u16string& T) {
         // Only the change to T matters here; the returned windows-1251 bytes are dropped and the
         // text is encoded as UTF-8 below. Declaration and bytes then agree, which earns a warning
         // and not a refusal. A later case declares UTF-8 but keeps the old bytes, and that one
         // cannot be read.
         Replaced(T, u"encoding=\"windows-1251\"", u"encoding=\"UTF-8\"");
         return Utf16ToUtf8(T);
       },
       "", TRunOutcome::Done,
       {u"Предупреждение: файл «", u"» записан в кодировке «UTF-8», а формат требует windows-1251",
        u"Файл соответствует формату 5.03."}},
      {"foreign root", Note503,
       [](std::u16string&) {
         // Ignores the fixture's text: this is a well-formed document whose root is not Файл, so
         // the refusal must come from the root and not from the markup.
         return std::string("<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>");
       },
       "book.xml", TRunOutcome::Failed,
       {u"book.xml» — это XML-файл с корневым элементом «Workbook» (таблица Excel «Таблица XML 2003»), а не файл "
        u"обмена УПД"}},
      {"another version", Note503,
       [](std::u16string& T) { return Replaced(T, u"ВерсФорм=\"5.03\"", u"ВерсФорм=\"5.02\""); }, "",
       TRunOutcome::Failed, {u"— это файл обмена формата «5.02», а программа проверяет УПД форматов 5.01 и 5.03."}},
      {"an external entity", Note503,
       [&Secret](std::u16string& T) {
         // The anchor relies on the root element starting on the line after the XML declaration.
         // The entity is both declared and used, so a reader that expanded it would have the
         // file's text in hand.
         Replaced(T, u"?>\n<Файл", u"?>\n<!DOCTYPE Файл [<!ENTITY secret SYSTEM \"" + Utf8ToUtf16(Secret.string()) +
                                    u"\">]>\n<Файл");
         return Replaced(T, u"<Тлф>+7 495 000-00-01</Тлф>", u"<Тлф>&secret;</Тлф>");
       },
       "", TRunOutcome::Failed,
       {u"не проверен: в нём есть объявление типа документа (<!DOCTYPE …>)"}, u"СЕКРЕТНАЯ-СТРОКА"},
      {"nested too deep", Note503,
       [](std::u16string& T) {
         // 300 nested elements exceed the limit of 256. They are never closed, yet the expected
         // line speaks of depth, so the limit must be reached before the markup error is.
         std::u16string Deep;
         for (int I = 0; I < 300; ++I) Deep += u"<a>";
         return Replaced(T, u"<ТаблСчФакт>", u"<ТаблСчФакт>" + Deep);
       },
       "", TRunOutcome::Failed, {u"не проверен: элементы в нём вложены глубже, чем на 256 уровней"}},
      {"entities multiplied past the reader's limits", Note503,
       [](std::u16string& T) {
         // Each entity refers ten times to the one before it. e0 is 10 characters, e1 is 100, and
         // e9 would be 10 to the power of 10, from declarations that take well under a kilobyte.
         std::u16string Entities = u"<!ENTITY e0 \"aaaaaaaaaa\">";
         for (int I = 1; I <= 9; ++I) {
           Entities += u"<!ENTITY e" + IntToStr(I) + u" \"";
           for (int J = 0; J < 10; ++J) Entities += u"&e" + IntToStr(I - 1) + u";";
           Entities += u"\">";
         }
         Replaced(T, u"?>\n<Файл", u"?>\n<!DOCTYPE Файл [" + Entities + u"]>\n<Файл");
         return Replaced(T, u"<Тлф>+7 495 000-00-01</Тлф>", u"<Тлф>&e9;</Тлф>");
       },
       "", TRunOutcome::Failed, {u"не проверен: он выходит за пределы, в которых программа читает XML"}},
      {"a value longer than the reader takes", Note503,
       [](std::u16string& T) {
         // 11 << 20 is 11,534,336 digits in a single text value, with no entities involved; it
         // must end in the same refusal as the case above.
         return Replaced(T, u"<Тлф>+7 495 000-00-01</Тлф>", u"<Тлф>" + std::u16string(11 << 20, u'7') + u"</Тлф>");
       },
       "", TRunOutcome::Failed, {u"не проверен: он выходит за пределы, в которых программа читает XML"}},
      {"UTF-8 declared over windows-1251 bytes", Note503,
       [](std::u16string& T) { return Replaced(T, u"encoding=\"windows-1251\"", u"encoding=\"UTF-8\""); }, "",
       TRunOutcome::Failed, {u"не проверен: в нём есть байты, которых нет в кодировке, названной в его заголовке (строка 2)"}},
      {"no XML", Note503, [](std::u16string& T) { return Replaced(T, u"</Файл>", u"</Файл"); }, "",
       TRunOutcome::Failed, {u"не проверен: он не читается как XML — ошибка разметки (строка "}},
  };
  for (const TBrokenCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A fresh copy for each case, because Break changes it.
    std::u16string Text = DocumentText(C.From);
    // The options and the file name both come from the unbroken text, so they must be worked out
    // before Break runs. The version case, for instance, is still checked with the 5.03 schema
    // selected.
    const TRunOptions Options = OptionsFor(Text);
    const std::string Name = *C.FileName ? C.FileName : OwnName(Text);
    const fs::path File = Folder.Write(Name, C.Break(Text));
    const TRunResult R = Check(File, Options);
    EXPECT_EQ(R.Outcome, C.Outcome) << Utf16ToUtf8(Log());
    for (const std::u16string& L : C.Lines) {
      // The full log is printed with the part that was not found, as the wording is usually what
      // differs.
      EXPECT_NE(Log().find(L), std::u16string::npos) << Utf16ToUtf8(L) << "\n" << Utf16ToUtf8(Log());
    }
    if (!C.Absent.empty()) {
      EXPECT_EQ(Log().find(C.Absent), std::u16string::npos);
    }
    // A refusal is one line, and names the file; a check counts the lines it gave.
    if (C.Outcome == TRunOutcome::Failed) {
      // Counts the raw lines, so a refusal may not be accompanied by any other message.
      EXPECT_EQ(UI.Lines.size(), 1u);
      EXPECT_NE(R.Failure.find(Utf8ToUtf16(File.string())), std::u16string::npos);
    } else {
      size_t Problems = 0;
      // The comparison gives 0 or 1, so this counts the lines that start as errors. Warnings are
      // left out: the UTF-8 case logs one and must still report no problems.
      for (const auto& M : UI.Messages_()) Problems += M.rfind(u"Ошибка! ", 0) == 0;
      EXPECT_EQ(R.SchemaProblems, static_cast<int>(Problems));
    }
    // Most cases save under the same name, the document's own, so each starts from a clean folder
    // apart from the secret file.
    fs::remove(File);
  }
}

TEST_F(ExchangeFile, RecognisedByContentWhateverTheName) {
  const std::u16string Text = DocumentText(kDocumentFixtures / "expected-note-503.xml");
  // Without its declaration, under a workbook's name: still the exchange file it is.
  std::u16string Bare = Text.substr(Text.find(u"?>") + 3);
  // With no declaration an XML file is read as UTF-8, so the text must be saved in that encoding
  // here.
  const fs::path Named = Folder.Write("note.xls", Utf16ToUtf8(Bare));
  EXPECT_TRUE(IsExchangeFile(Utf8ToUtf16(Named.string())));
  // Routing must agree with IsExchangeFile; going by the .xls extension would send the document to
  // the converter.
  EXPECT_EQ(RouteInput(Utf8ToUtf16(Named.string())).Way, TInputRoute::CheckExchange);
  const TRunResult R = Check(Named, OptionsFor(Text));
  EXPECT_TRUE(R.InputChecked);
  EXPECT_EQ(R.Outcome, TRunOutcome::Rejected) << Utf16ToUtf8(Log());  // its name is not its ИдФайл
  EXPECT_NE(Log().find(u"Имя файла обмена \"note\""), std::u16string::npos);
  // A text file that merely begins with a tag stays a text file.
  const fs::path Tagged = Folder.Write("notes.xls", "<b>not a note</b>\n");
  // The content is well-formed markup, so being readable as XML is not enough to count as an
  // exchange file, and with no workbook in it either the input is refused.
  EXPECT_FALSE(IsExchangeFile(Utf8ToUtf16(Tagged.string())));
  EXPECT_EQ(RouteInput(Utf8ToUtf16(Tagged.string())).Way, TInputRoute::Refuse);
}

TEST(ExchangePrintedPlace, ValuesArePlacedWhereThePageShowsThem) {
  const struct {
    // An element path as the check reports it. СведТов without an index means the first item,
    // hence "товар 1" below.
    const char16_t* Path;
    // Empty when the value is the element's own text. The attribute can decide the place: in the
    // same СвЮЛУч, КПП belongs to line (2б) and НаимОрг to line (2).
    const char16_t* Attribute;
    // Empty when the value has no place on the printed page, as with the bank account number and
    // ИдФайл; the error line then leaves out the part in brackets.
    const char16_t* Place;
  } Cases[] = {
      {u"Файл/Документ/СвСчФакт/СвПрод/ИдСв/СвЮЛУч", u"КПП", u"строка (2б) — ИНН/КПП продавца"},
      {u"Файл/Документ/СвСчФакт/СвПрод/ИдСв/СвЮЛУч", u"НаимОрг", u"строка (2) — Продавец"},
      {u"Файл/Документ/СвСчФакт/СвПокуп/Адрес/АдрРФ", u"Индекс", u"строка (6а) — Адрес"},
      {u"Файл/Документ/СвСчФакт/СвПокуп/ИдСв/СвИП", u"ИННФЛ", u"строка (6б) — ИНН/КПП покупателя"},
      {u"Файл/Документ/СвСчФакт", u"ДатаДок", u"строка (1) — Счет-фактура № … от …"},
      {u"Файл/Документ/ТаблСчФакт/СведТов[12]", u"КолТов", u"товар 12, графа 3"},
      {u"Файл/Документ/ТаблСчФакт/СведТов/СумНал/СумНал", u"", u"товар 1, графа 8"},
      {u"Файл/Документ/ТаблСчФакт/СведТов[2]/СвДТ", u"КодПроисх", u"товар 2, графа 10"},
      {u"Файл/Документ/ТаблСчФакт/ВсегоОпл/СумНалВсего/СумНал", u"", u"строка «Всего к оплате», графа 8"},
      {u"Файл/Документ/СвПродПер/СвПер", u"ДатаПер", u"[11] Дата отгрузки, передачи (сдачи)"},
      {u"Файл/Документ/СвСчФакт/СвПрод/БанкРекв", u"НомерСчета", u""},
      {u"Файл", u"ИдФайл", u""},
  };
  for (const auto& C : Cases) EXPECT_EQ(PrintedPlace(C.Path, C.Attribute), C.Place) << Utf16ToUtf8(C.Path);
}

}  // namespace
