// The document stage and the sheet field map over forms held in memory: what reaches the XML
// file, which run log lines appear, and when no file is written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "AppTestSupport.h"
#include "app/uMain.h"
#include "document/uSchemaCheck.h"
#include "document/uXMLDeliveryNote.h"
#include "platform/DateTime.h"
#include "prepare/uDM.h"

using namespace upd;
using namespace upd::test;

namespace {

// UPD_SHARED_DIR is a string set at build time, and the folder may not exist on a given machine.
// Only the schema test reads this path, and it skips itself when the file is absent.
const std::string kSchema = std::string(UPD_SHARED_DIR) + "/schema/" + TSchemaCheck::kSchemaFileName;
// Both constants are XPath prefixes. kGoods alone matches all goods items, which suits Count; with
// a 1-based index appended, as in kGoods + "[2]/@КолТов", it picks one item.
const std::string kDoc = "/Файл/Документ";
const std::string kGoods = kDoc + "/ТаблСчФакт/СведТов";

// Adds nothing to TStageTest; it only gives these tests a suite name of their own.
class DocumentStage : public TStageTest {};

TEST_F(DocumentStage, WritesTheNamedFileAndLogsTheRun) {
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
  auto File = Run(*W);
  ASSERT_FALSE(File.empty());
  EXPECT_EQ(File.parent_path(), Out.Path());
  const std::string Name = File.filename().string();
  // The receiver's identifier comes before the sender's, the date is written year first
  // (21.01.2020 becomes 20200121), and the GUID must be in upper case. The identifiers here are
  // the ones checked again in СвУчДокОбор below.
  EXPECT_TRUE(std::regex_match(Name, std::regex("ON_NSCHFDOPPR_2ZZ-RECEIVER_2ZX-SENDER_20200121_"
                                                "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.xml")))
      << Name;
  EXPECT_EQ(Out.Files().size(), 1u);
  // This has to be an ASSERT, because front() and back() on an empty list are undefined. Only the
  // first and last lines are pinned, so steps between them may log what they need.
  ASSERT_GE(UI.Lines.size(), 3u);
  EXPECT_EQ(UI.Lines.front(), u"[21.01.2020 20:38:14]: XML-выгрузка товарной накладной №125");
  EXPECT_EQ(UI.Lines.back(), u"[21.01.2020 20:38:14]: Выгрузка завершена!");

  TXmlFile X(File);
  ASSERT_TRUE(X.Ok());
  // The document carries its own file name without the extension, so the GUID must be generated
  // once and used for both.
  EXPECT_EQ(X.Str("/Файл/@ИдФайл"), File.stem().string());
  EXPECT_EQ(X.Str("/Файл/СвУчДокОбор/@ИдОтпр"), "2ZX-SENDER");
  EXPECT_EQ(X.Str("/Файл/СвУчДокОбор/@ИдПол"), "2ZZ-RECEIVER");
  EXPECT_EQ(X.Str("/Файл/СвУчДокОбор/СвОЭДОтпр/@ИННЮЛ"), "7689005177");
  EXPECT_EQ(X.Str(kDoc + "/СвСчФакт/@НомерСчФ"), "125");
  EXPECT_EQ(X.Str(kDoc + "/СвСчФакт/@ДатаСчФ"), "21.01.2020");
  EXPECT_EQ(X.Str(kDoc + "/СвСчФакт/@КодОКВ"), "643");
  EXPECT_EQ(X.Str(kDoc + "/СвСчФакт/ДопСвФХЖ1/@НаимОКВ"), "Российский рубль");
  EXPECT_EQ(X.Str(kDoc + "/СвСчФакт/СвПрод/ИдСв/СвЮЛУч/@ИННЮЛ"), "7789012347");
  EXPECT_EQ(X.Str(kDoc + "/СвСчФакт/СвПрод/БанкРекв/СвБанк/@БИК"), "044599987");
  // The form's buyer is written as СвИП with ИННФЛ and a name split into parts, while the seller
  // is СвЮЛУч with ИННЮЛ, so one form exercises both shapes of a party.
  EXPECT_EQ(X.Str(kDoc + "/СвСчФакт/СвПокуп/ИдСв/СвИП/@ИННФЛ"), "788901234506");
  EXPECT_EQ(X.Str(kDoc + "/СвСчФакт/СвПокуп/ИдСв/СвИП/ФИО/@Фамилия"), "Иванов");
  EXPECT_EQ(X.Count(kDoc + "/СвСчФакт/ГрузПолуч"), 0);
  EXPECT_EQ(X.Str(kDoc + "/Подписант/ЮЛ/@Должн"), "Генеральный директор");
}

TEST_F(DocumentStage, CompleteFormConformsToTheTaxServiceSchema) {
  // GTEST_SKIP also leaves the test, so the checker below is never built on a path that does not
  // exist.
  if (!std::filesystem::exists(kSchema)) GTEST_SKIP() << "schema not found at " << kSchema << " (../shared absent)";
  // The last two arguments of Good are the item's sum without tax and with it: 7101 * 1.2 =
  // 8521.2. The second item is foreign and has a declaration number, so the document gets a
  // declaration block to validate too.
  auto W = MakeForm({Good(1, u"Россия", u"", 2500, 3000), Good(2, u"Китай", u"10130010/150120/0001234", 7101, 8521.2)});
  auto File = Run(*W);
  ASSERT_FALSE(File.empty());
  TSchemaCheck Check(kSchema);
  auto Problems = Check.Validate(File.string());
  // Each problem becomes a failure of its own with its element path, so one run shows them all.
  for (const auto& P : Problems) ADD_FAILURE() << Utf16ToUtf8(P.ElementPath) << ": " << Utf16ToUtf8(P.Message);
}

TEST_F(DocumentStage, MissingSecondSheetEndsTheStageWithItsLine) {
  // A workbook with one sheet whose header is filled in, so the absent goods sheet is the only
  // thing that can stop the stage.
  TWorkbook W(1);
  FillHeader(W);
  EXPECT_TRUE(Run(W).empty());
  // The whole log is compared, so a second line would fail the test as well. The zero folder
  // requests show that the sheet check comes before the user is asked for a folder.
  EXPECT_EQ(Log(), std::vector<std::u16string>{u"Отсутствует второй лист в Excel-файле!"});
  EXPECT_EQ(UI.FolderRequests, 0);
  EXPECT_TRUE(Out.Files().empty());
}

TEST_F(DocumentStage, CancelledFolderChoiceIsQuiet) {
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
  // Cancelling is not an error: the stage returns no file, as it does on a failure, but logs
  // nothing at all.
  UI.CancelFolder = true;
  EXPECT_TRUE(Run(*W).empty());
  EXPECT_TRUE(UI.Lines.empty());
  EXPECT_TRUE(Out.Files().empty());
}

TEST_F(DocumentStage, UnsafeIdentifiersWriteNoFile) {
  using F = TFormFieldId;
  // Cell is the address the message must name. Shown is the value as the message must print it,
  // and differs from Value only where control characters are escaped: a real line feed in "x\ny"
  // appears as a backslash and the letter n.
  struct Case { F Field; const char16_t* Value; const char16_t* Cell; const char16_t* Shown; } Cases[] = {
      {F::ReciverId, u"../../etc/x", u"D5", u"../../etc/x"}, {F::SenderId, u"a\\b", u"D3", u"a\\b"},
      {F::SenderId, u"..", u"D3", u".."},                    {F::ReciverId, u".", u"D5", u"."},
      {F::ReciverId, u"id:1", u"D5", u"id:1"},               {F::SenderId, u"a*b?", u"D3", u"a*b?"},
      {F::SenderId, u"x\ny", u"D3", u"x\\ny"},               {F::ReciverId, u"<a|b>", u"D5", u"<a|b>"},
      // Control characters, DEL among them, shown escaped in the message.
      {F::SenderId, u"2AL\x7F", u"D3", u"2AL\\x7F"},          {F::ReciverId, u"\x7F", u"D5", u"\\x7F"},
      {F::ReciverId, u"2BE\x1F" u"1", u"D5", u"2BE\\x1F1"},     {F::SenderId, u"a\tb", u"D3", u"a\\tb"},
  };
  for (const auto& C : Cases) {
    // UI is shared by all the cases, so without this the count of one line would include earlier
    // refusals.
    UI.Lines.clear();
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
    SetField(*W, C.Field, C.Value);
    EXPECT_TRUE(Run(*W).empty()) << Utf16ToUtf8(C.Value);
    ASSERT_EQ(UI.Lines.size(), 1u) << Utf16ToUtf8(C.Value);
    const std::u16string Line = Log()[0];
    EXPECT_NE(Line.find(C.Cell), std::u16string::npos) << Utf16ToUtf8(Line);
    // The guillemets are part of the search, so the value must be quoted whole; for ".." a stray
    // pair of dots elsewhere in the line does not count.
    EXPECT_NE(Line.find(u"«" + std::u16string(C.Shown) + u"»"), std::u16string::npos) << Utf16ToUtf8(Line);
    EXPECT_TRUE(Out.Files().empty());
  }
  // A folder of the user's own may hold such characters; only the identifiers are checked.
  EXPECT_FALSE(IsUnsafeFileNamePart(u"2ZZ-9C1E2D3F_x.y"));
}

TEST_F(DocumentStage, GoodsLoopFollowsTheNumberingInColumnA) {
  struct Case {
    // The raw values of column A from the first goods row, which is row 4. In {1, 2, 4} row 6
    // holds 4 where 3 is due, so the goods end after two and row 6 is left behind.
    std::vector<Variant> A;
    int Items;
    std::vector<int> LeftBehind;  // spreadsheet rows of goods below the list's end: no document
  } Cases[] = {
      {{1.0, 2.0, 3.0}, 3, {}},
      {{1.0, 2.0, 4.0}, 2, {6}},
      {{u"1", 2.0}, 2, {}},          // a number typed as text counts
      {{2.0, 3.0}, 0, {4, 5}},       // no item 1: no goods, and the two rows are named
      {{1.0, 1.0}, 1, {5}},          // a repeated number ends the goods
      {{1.0, 2.4}, 2, {}},           // the item number is the rounded one, for filling and checks alike
      {{1.0, 2.0, u"  "}, 2, {6}},   // a blank cell ends the goods as an empty one does
      {{}, 0, {}},
  };
  for (const auto& C : Cases) {
    std::vector<TFormGoodsRow> Rows;
    for (size_t I = 0; I < C.A.size(); ++I) {
      Rows.push_back(Good(static_cast<int>(I + 1), u"Россия", u"", 10, 12));
      // Good has put in a regular number; it is replaced by the case's value so that text, blanks
      // and fractions reach the cell as they are.
      Rows.back().Number = C.A[I];
    }
    auto W = MakeForm(Rows);
    UI.Lines.clear();
    auto File = Run(*W);
    // Compared with a condition, so the line must appear when there are no goods and must be
    // absent otherwise.
    EXPECT_EQ(Logged(u"Отсутствуют записи о товарах или неверная нумерация!"), C.Items == 0);
    for (int Row : C.LeftBehind) {
      bool Named = false;
      for (const auto& L : UI.Messages_())
        Named = Named || L.starts_with(u"Ошибка! Лист 2, строка " + IntToStr(Row) + u": товар «Товар ");
      EXPECT_TRUE(Named) << "row " << Row << " of case of " << C.A.size();
    }
    // Goods left below the end of the list stop the document altogether. An empty list leaves
    // nothing behind, so it still gives a file, with no items in it.
    if (!C.LeftBehind.empty()) {
      EXPECT_TRUE(File.empty());
      continue;
    }
    ASSERT_FALSE(File.empty());
    TXmlFile X(File);
    EXPECT_EQ(X.Count(kGoods), C.Items) << C.A.size();
    std::filesystem::remove(File);
  }
}

TEST_F(DocumentStage, QuantitiesKeepTheirFractionAndSumsAreExact) {
  auto A = Good(1, u"Россия", u"", 100, 120);
  // The quantity does not enter the sums: 100 + 50.5 = 150.5 without tax, 120 + 60.5 = 180.5 with
  // it, and the tax is 20 + 10 = 30, written without trailing zeros.
  A.Amount = 2.5;
  auto B = Good(2, u"Россия", u"", 50.5, 60.5);
  B.Amount = 0.4;
  auto W = MakeForm({A, B});
  auto File = Run(*W);
  ASSERT_FALSE(File.empty());
  TXmlFile X(File);
  EXPECT_EQ(X.Str(kGoods + "[1]/@КолТов"), "2.5");
  EXPECT_EQ(X.Str(kGoods + "[2]/@КолТов"), "0.4");
  EXPECT_EQ(X.Str(kDoc + "/ТаблСчФакт/ВсегоОпл/@СтТовБезНДСВсего"), "150.5");
  EXPECT_EQ(X.Str(kDoc + "/ТаблСчФакт/ВсегоОпл/@СтТовУчНалВсего"), "180.5");
  EXPECT_EQ(X.Str(kDoc + "/ТаблСчФакт/ВсегоОпл/СумНалВсего/СумНал"), "30");
  EXPECT_EQ(X.Count(kDoc + "/ТаблСчФакт/ВсегоОпл/@КолНеттоВс"), 0);
}

TEST_F(DocumentStage, CountryAndDeclarationWarnings) {
  // One item for each way through the country check: spaces around the name are ignored, letter
  // case is not, a declaration number silences the warning, an unknown country gives two lines,
  // and an empty one gives its own.
  auto W = MakeForm({Good(1, u"  Россия ", u"", 10, 12), Good(2, u"россия", u"", 10, 12),
                     Good(3, u"Германия", u"10702070/200120/0004567", 10, 12), Good(4, u"Атлантида", u"", 10, 12),
                     Good(5, u"", u"", 10, 12)});
  auto File = Run(*W);
  // These lines are warnings only; the document is still written.
  ASSERT_FALSE(File.empty());
  const std::u16string Foreign = u". Страна происхождения не является Россией, и отсутствует номер таможенной декларации!";
  EXPECT_FALSE(Logged(u"Позиция №1" + Foreign));
  EXPECT_TRUE(Logged(u"Позиция №2" + Foreign));
  EXPECT_FALSE(Logged(u"Позиция №3" + Foreign));
  EXPECT_TRUE(Logged(u"Позиция №4" + Foreign));
  EXPECT_TRUE(Logged(u"Позиция №4. Не найден код для страны происхождения: Атлантида! Информация о таможенной "
                     u"декларации будет пропущена в XML-выгрузке."));
  EXPECT_TRUE(Logged(u"Позиция №5. Отсутствует страна происхождения! Данная информация будет пропущена в XML-выгрузке."));
  TXmlFile X(File);
  EXPECT_EQ(X.Str(kGoods + "[1]/ДопСведТов/@КрНаимСтрПр"), "Россия");
  EXPECT_EQ(X.Str(kGoods + "[3]/СвТД/@КодПроисх"), "276");
  EXPECT_EQ(X.Str(kGoods + "[3]/СвТД/@НомерТД"), "10702070/200120/0004567");
}

TEST_F(DocumentStage, SignerKindComesFromD135) {
  // The kind is read as a number, even from text with spaces around it: 3 gives ЮЛ and 2 gives ИП.
  // An empty cell, another number or a word falls back to ФЛ.
  struct Case { Variant Kind; const char* Shape; } Cases[] = {
      {3.0, "ЮЛ"}, {u" 2 ", "ИП"}, {Variant(), "ФЛ"}, {1.0, "ФЛ"}, {u"юр", "ФЛ"}};
  for (const auto& C : Cases) {
    auto W = MakeForm({Good(1, u"Россия", u"", 10, 12)});
    SetField(*W, TFormFieldId::SignerKind, C.Kind);
    auto File = Run(*W);
    ASSERT_FALSE(File.empty());
    TXmlFile X(File);
    EXPECT_EQ(X.Count(kDoc + "/Подписант/" + C.Shape), 1) << C.Shape;
    EXPECT_EQ(X.Str(kDoc + "/Подписант/" + C.Shape + "/ФИО/@Фамилия"), "Смирнова");
    std::filesystem::remove(File);
  }
}

TEST_F(DocumentStage, AnUnwritableFolderIsAFailureNotASuccess) {
  auto W = MakeForm({Good(1, u"Россия", u"", 10, 12)});
  // The parent folder exists but this subfolder does not, and the stage must report that instead
  // of creating it.
  UI.Folder = Out.U16() + u"/missing";
  // RunStage is used in place of Run because the outcome, message and cause are checked here, not
  // just the file.
  const TRunResult R = RunStage(*W);
  EXPECT_TRUE(R.OutputFile.empty());
  // The run's failure, its message the run log's last line, with what the saving raised behind it.
  EXPECT_EQ(R.Outcome, TRunOutcome::Failed);
  // rfind with position 0 tests for a prefix; the rest of the message depends on the system.
  EXPECT_EQ(Log().back().rfind(u"Ошибка! XML-файл не сформирован: ", 0), 0u);
  EXPECT_EQ(R.Failure, Log().back());
  EXPECT_TRUE(R.Cause);
  for (const auto& L : Log()) EXPECT_NE(L, u"Выгрузка завершена!");
}

}  // namespace

namespace {

// The whole document of a complete form, byte for byte against a reviewed copy
// (tests/app/fixtures/expected-note.xml, windows-1251); only the GUID differs from run to run.
TEST_F(DocumentStage, CompleteFormGivesTheReviewedDocument) {
  // Three kinds of item: domestic, foreign with a declaration, and one without a country, so that
  // what is left out is compared as well.
  auto W = MakeForm({Good(1, u"Россия", u"", 2500, 3000), Good(2, u"Китай", u"10130010/150120/0001234", 7101, 8521.2),
                     Good(3, u"", u"", 10.5, 12.6)});
  auto File = Run(*W);
  ASSERT_FALSE(File.empty());
  // Binary mode keeps line ends and windows-1251 bytes as written, on both sides of the
  // comparison.
  std::ifstream In(File, std::ios::binary);
  std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  Bytes = std::regex_replace(Bytes, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"), "GUID");
  const std::filesystem::path Expected = std::filesystem::path(UPD_SOURCE_DIR) / "tests/app/fixtures/expected-note.xml";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read back. With the variable set the comparison below therefore passes, and the changed copy
  // has to be looked over by hand.
  if (std::getenv("UPD_UPDATE_EXPECTED")) std::ofstream(Expected, std::ios::binary) << Bytes;
  std::ifstream Ex(Expected, std::ios::binary);
  std::string Want((std::istreambuf_iterator<char>(Ex)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Bytes, Want) << "set UPD_UPDATE_EXPECTED=1 to rewrite the reviewed copy after reviewing the change";
}

}  // namespace
