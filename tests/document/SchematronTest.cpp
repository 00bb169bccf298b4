// The rules the shipped schemas state in Schematron, run as written: every assert compiles and is
// evaluated; the sample's document passes them; each edit of it that breaks a rule gives that
// rule's record, with the element's path, the attribute concerned and the rule's own text.

#include <functional>
#include <thread>

#include "DocumentTestSupport.h"
#include "SampleNote.h"
#include "document/uSchematron.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include "document/uXMLDeliveryNote503.h"

using namespace doctest;

namespace {

// aIndex counts from 0, while the paths in the records count from 1: Row(R, 0) is reported as
// СведТов[1]. A missing row throws from at() and does not yield a null node.
xmlNode* Row(xmlNode* aRoot, size_t aIndex) {
  return ChildrenNamed(PathFrom(aRoot, {"Документ", "ТаблСчФакт"}), "СведТов").at(aIndex);
}

// The result is not looked at: taking away an attribute that is not there leaves the document as
// it was, and the case then fails on its number of problems.
void Unset(xmlNode* aNode, const char* aName) { xmlUnsetProp(aNode, X(aName)); }
// Adds the attribute or replaces its value if it is already there.
void Set(xmlNode* aNode, const char* aName, const char* aValue) { xmlSetProp(aNode, X(aName), X(aValue)); }
// Unlinking comes first because xmlFreeNode does not detach the node, and the tree would keep a
// pointer to freed memory. The node's children go with it, so no pointer into it may be used
// afterwards.
void Remove(xmlNode* aNode) {
  xmlUnlinkNode(aNode);
  xmlFreeNode(aNode);
}
// The new element goes after the parent's existing children and belongs to the document. Its place
// may not be the one the schema's types ask for, but CheckRules runs the Schematron rules alone.
xmlNode* Add(xmlNode* aParent, const char* aName) { return xmlNewChild(aParent, nullptr, X(aName), nullptr); }

const std::string kSchemaFolder = std::string(UPD_SOURCE_DIR) + "/schema/";

// Uses the process-wide copy of the 5.03 rules, so the many calls in these tests do not compile
// them again.
std::vector<upd::TSchemaProblem> CheckRules(const std::string& aFile) {
  return upd::SharedSchematron(kSchemaFolder + upd::SchemaFileName(upd::df503))->Check(aFile);
}

// No problems give an empty string, so comparing with "" both checks for none and prints those
// found. The tests further down search for "\n  path @", so this layout has to stay in step with
// them.
std::string Show(const std::vector<upd::TSchemaProblem>& aProblems) {
  std::string S;
  for (const auto& P : aProblems)
    S += "\n  " + upd::Utf16ToUtf8(P.ElementPath) + " @" + upd::Utf16ToUtf8(P.Attribute) + ": " +
         upd::Utf16ToUtf8(P.Message);
  return S;
}

// The asserts of a schema file, counted by XPath over the file itself.
int AssertsIn(const std::string& aSchema) {
  TReadBack Doc(aSchema);
  xmlXPathContextPtr Ctx = xmlXPathNewContext(Doc.Doc());
  // XPath does not take over the prefixes declared in the document, so sch has to be bound on the
  // context before the expression is evaluated.
  xmlXPathRegisterNs(Ctx, X("sch"), X("http://purl.oclc.org/dsdl/schematron"));
  xmlXPathObjectPtr R = xmlXPathEvalExpression(X("count(//sch:assert | //sch:report)"), Ctx);
  // A failed evaluation gives -1, which no real count can equal, so the comparison with
  // AssertCount then fails.
  const int N = R ? static_cast<int>(xmlXPathCastToNumber(R)) : -1;
  xmlXPathFreeObject(R);
  xmlXPathFreeContext(Ctx);
  return N;
}

TEST(Schematron, EveryAssertOfTheShippedSchemasCompilesAndIsEvaluated) {
  for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
    const std::string Path = kSchemaFolder + upd::SchemaFileName(Format);
    SCOPED_TRACE(Path);
    upd::TSchematron Rules(Path);
    // Without this check, a schema in which neither count found a rule would pass as 0 equal to 0.
    EXPECT_GT(Rules.AssertCount(), 0u);
    EXPECT_EQ(static_cast<int>(Rules.AssertCount()), AssertsIn(Path));
    EXPECT_EQ(Rules.EvaluateEveryAssert(), std::vector<std::string>{});
  }
}

// A rule the engine cannot run is found when the rules are read or tried, never passed over.
TEST(Schematron, ARuleThatCannotRunIsAFault) {
  TTempFolder Folder;
  // Writes a schema with a single rule and returns its path. Each call overwrites rules.xsd, and
  // the temporary stream is closed at the end of its statement, so the file is complete before it
  // is read.
  auto Schema = [&Folder](const std::string& aContext, const std::string& aTest) {
    const std::string Path = Folder.File("rules.xsd");
    std::ofstream(Path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                           "xmlns:sch=\"http://purl.oclc.org/dsdl/schematron\" "
                           "xmlns:usch=\"http://www.unisoftware.ru/schematron-extensions\">"
                           "<xs:annotation><xs:appinfo><sch:pattern><sch:rule context=\"" + aContext +
                               "\"><sch:assert test=\"" + aTest +
                               "\"><usch:error path=\"@А\">Нет</usch:error></sch:assert></sch:rule></sch:pattern>"
                               "</xs:appinfo></xs:annotation></xs:schema>\n";
    return Path;
  };
  // The control case: both extension functions with proper arguments, so the faults below come
  // from what was changed and not from the surrounding schema.
  EXPECT_TRUE(upd::TSchematron(Schema("Файл", "usch:iif(1, 1, 0) and usch:getFileName() != ''")).EvaluateEveryAssert().empty());
  // An unknown function, like the wrong number of arguments in the next line, is still well-formed
  // XPath: the rules load, and the fault shows up as one entry on evaluation.
  EXPECT_EQ(upd::TSchematron(Schema("Файл", "usch:unknown(1)")).EvaluateEveryAssert().size(), 1u);
  EXPECT_EQ(upd::TSchematron(Schema("Файл", "usch:iif(1, 2)")).EvaluateEveryAssert().size(), 1u);
  // An unfinished expression cannot be compiled, so the constructor itself throws. The next line
  // does the same with a valid test under a context the engine does not accept.
  EXPECT_THROW(upd::TSchematron(Schema("Файл", "1 +")), upd::Exception);
  EXPECT_THROW(upd::TSchematron(Schema("/Файл[1]", "1")), upd::Exception);
}

class Rules503Test : public ::testing::Test {
 protected:
  // Writes the sample through the 5.03 builder. The file name comes from the note because one of
  // the rules compares it with the identifier inside the document. EachBrokenRuleGivesItsRecord
  // also calls this directly, to put the unedited file back.
  void SetUp() override {
    const upd::TDeliveryNote F = SampleNote();
    FFile = Folder.File(SampleFileName(F));
    upd::TXMLDeliveryNote503 Note(Folder.File16(SampleFileName(F)));
    Fill(Note, F);
    Note.Save();
  }

  // Reads the written file, edits it and writes it back under aName.
  void Edit(const std::function<void(xmlNode*)>& aEdit, const std::string& aName) {
    TReadBack Doc(FFile);
    // A failed ASSERT leaves just this method, not the test that called it, so the caller goes on
    // with the file as it is.
    ASSERT_TRUE(Doc.Ok());
    aEdit(Doc.Root());
    // The tree is in memory by now, so aName may be the very file it was read from. The call
    // returns the number of bytes written, or -1 on failure.
    ASSERT_GT(xmlSaveFormatFileEnc(aName.c_str(), Doc.Doc(), "windows-1251", 1), 0);
  }

  TTempFolder Folder;
  std::string FFile;
};

TEST_F(Rules503Test, TheSampleKeepsEveryRule) { EXPECT_EQ(Show(CheckRules(FFile)), ""); }

TEST_F(Rules503Test, EachBrokenRuleGivesItsRecord) {
  const std::string Table = "Файл/Документ/ТаблСчФакт/";
  struct TCase {
    const char* Title;
    std::function<void(xmlNode*)> Edit;
    std::string Path, Attribute;  // of the first problem
    // Some single edits break several asserts. Where Count is above 1, the path and attribute
    // given are those of the first record, so the order of the records matters.
    size_t Count = 1;             // the schema words some conditions from each side
  } Cases[] = {
      {"a unit code without the unit's name", [](xmlNode* R) { Unset(Row(R, 0), "НаимЕдИзм"); },
       Table + "СведТов[1]", "НаимЕдИзм"},
      {"a country code without the country's name",
       [](xmlNode* R) { Remove(PathFrom(Row(R, 1), {"ДопСведТов", "КрНаимСтрПр"})); },
       Table + "СведТов[2]/ДопСведТов/КрНаимСтрПр", ""},
      {"no date of the transfer", [](xmlNode* R) { Unset(PathFrom(R, {"Документ", "СвПродПер", "СвПер"}), "ДатаПер"); },
       "Файл/Документ/СвПродПер/СвПер", "ДатаПер", 3},
      {"a start of the transfer without its end",
       [](xmlNode* R) {
         // With ДатаПер merely removed, the case above gets three records. Adding a start date
         // leaves one, about the missing end.
         xmlNode* Per = PathFrom(R, {"Документ", "СвПродПер", "СвПер"});
         Unset(Per, "ДатаПер");
         Set(Per, "ДатаНачПер", "20.01.2020");
       },
       "Файл/Документ/СвПродПер/СвПер", "ДатаОконПер"},
      {"no document name for ДОП", [](xmlNode* R) { Unset(ChildOf(R, "Документ"), "НаимДокОпр"); }, "Файл/Документ",
       "НаимДокОпр"},
      {"no transfer block for ДОП", [](xmlNode* R) { Remove(PathFrom(R, {"Документ", "СвПродПер"})); },
       "Файл/Документ/СвПродПер", ""},
      {"an invoice without the shipping document",
       [](xmlNode* R) {
         // The function changes to СЧФ, for which a document name is a breach of its own, so the
         // name goes too and one record is left.
         Set(ChildOf(R, "Документ"), "Функция", "СЧФ");
         Unset(ChildOf(R, "Документ"), "НаимДокОпр");
       },
       "Файл/Документ/СвСчФакт", "СпОбстФСЧФ"},
      {"an invoice-and-transfer without the seller's address",
       [](xmlNode* R) {
         Set(ChildOf(R, "Документ"), "Функция", "СЧФДОП");
         Remove(PathFrom(R, {"Документ", "СвСчФакт", "СвПрод", "Адрес"}));
       },
       "Файл/Документ/СвСчФакт/СвПрод/Адрес", ""},
      {"an invoice with a document name",
       [](xmlNode* R) {
         // The reverse of the case before last: here the name stays, and a shipping document is
         // added so that its absence does not give a second record.
         Set(ChildOf(R, "Документ"), "Функция", "СЧФ");
         Add(PathFrom(R, {"Документ", "СвСчФакт"}), "ДокПодтвОтгрНом");
       },
       "Файл/Документ", "НаимДокОпр"},
      {"an invoice-and-transfer without the goods table",
       [](xmlNode* R) {
         Set(ChildOf(R, "Документ"), "Функция", "СЧФДОП");
         Remove(PathFrom(R, {"Документ", "ТаблСчФакт"}));
       },
       "Файл/Документ/ТаблСчФакт", ""},
      {"an invoice row with a unit but no quantity",
       [](xmlNode* R) {
         // НаимЕдИзм and the unit code stay in the row; it is the unit without КолТов that breaks
         // the rule.
         Set(ChildOf(R, "Документ"), "Функция", "СЧФДОП");
         Unset(Row(R, 0), "КолТов");
       },
       Table + "СведТов[1]", "КолТов"},
      {"an invoice row priced at zero",
       [](xmlNode* R) {
         Set(ChildOf(R, "Документ"), "Функция", "СЧФДОП");
         Set(Row(R, 0), "ЦенаТов", "0");
       },
       Table + "СведТов[1]", "ЦенаТов"},
      {"an invoice row without the cost with tax",
       [](xmlNode* R) {
         Set(ChildOf(R, "Документ"), "Функция", "СЧФДОП");
         Unset(Row(R, 0), "СтТовУчНал");
       },
       Table + "СведТов[1]", "СтТовУчНал"},
      {"an invoice under special circumstance 1 without the cost without tax",
       [](xmlNode* R) {
         // Three things are put right for a СЧФ first, namely no document name, a shipping
         // document and the circumstance itself, so that the missing cost is the one breach left.
         Set(ChildOf(R, "Документ"), "Функция", "СЧФ");
         Unset(ChildOf(R, "Документ"), "НаимДокОпр");
         xmlNode* Invoice = PathFrom(R, {"Документ", "СвСчФакт"});
         Add(Invoice, "ДокПодтвОтгрНом");
         Set(Add(Invoice, "ДопСвФХЖ1"), "СпОбстФСЧФ", "1");
         Unset(Row(R, 0), "СтТовБезНДС");
       },
       Table + "СведТов[1]", "СтТовБезНДС"},
      {"special circumstance 10000 without the kind of operation",
       [](xmlNode* R) {
         // The record is expected at a row's ДопСведТов. Removing that element from rows 2 and 3
         // leaves row 1 as the one place to report.
         Set(Add(PathFrom(R, {"Документ", "СвСчФакт"}), "ДопСвФХЖ1"), "СпОбстФДОП", "10000");
         Remove(ChildOf(Row(R, 1), "ДопСведТов"));
         Remove(ChildOf(Row(R, 2), "ДопСведТов"));
       },
       Table + "СведТов[1]/ДопСведТов", "ДопИнфПВидО"},
      {"a row without either cost",
       [](xmlNode* R) {
         // Index 2 is the third row, hence СведТов[3] in the path. With both costs gone, each of
         // the two is reported as missing, which makes two records.
         Unset(Row(R, 2), "СтТовБезНДС");
         Unset(Row(R, 2), "СтТовУчНал");
       },
       Table + "СведТов[3]", "СтТовБезНДС", 2},
      {"totals without either cost",
       [](xmlNode* R) {
         xmlNode* Totals = PathFrom(R, {"Документ", "ТаблСчФакт", "ВсегоОпл"});
         Unset(Totals, "СтТовБезНДСВсего");
         Unset(Totals, "СтТовУчНалВсего");
       },
       Table + "ВсегоОпл", "СтТовБезНДСВсего", 2},
      {"a negative price", [](xmlNode* R) { Set(Row(R, 0), "ЦенаТов", "-1"); }, Table + "СведТов[1]", "ЦенаТов"},
      {"goods named by nothing",
       [](xmlNode* R) {
         // Both the name and the code must go, as the case is about goods with nothing left to
         // name them.
         Unset(Row(R, 0), "НаимТов");
         Unset(ChildOf(Row(R, 0), "ДопСведТов"), "КодТов");
       },
       Table + "СведТов[1]", "НаимТов", 4},
      {"a kind of traceable goods without the excise",
       [](xmlNode* R) {
         Set(ChildOf(Row(R, 0), "ДопСведТов"), "КодВидПр", "1");
         Remove(ChildOf(Row(R, 0), "Акциз"));
       },
       Table + "СведТов[1]/Акциз", ""},
      {"special circumstances of an invoice in a ДОП",
       [](xmlNode* R) { Set(Add(PathFrom(R, {"Документ", "СвСчФакт"}), "ДопСвФХЖ1"), "СпОбстФСЧФ", "1"); },
       "Файл/Документ/СвСчФакт/ДопСвФХЖ1", "СпОбстФСЧФ"},
      {"authority by a machine-readable power of attorney that is not there",
       [](xmlNode* R) { Set(PathFrom(R, {"Документ", "Подписант"}), "СпосПодтПолном", "3"); },
       "Файл/Документ/Подписант/СвДоверЭл", ""},
      {"a paper power of attorney beside authority by the signature",
       [](xmlNode* R) {
         // The date and number are filled in so that the record is about the block being there, as
         // its empty attribute shows, and not about its contents.
         xmlNode* Paper = Add(PathFrom(R, {"Документ", "Подписант"}), "СвДоверБум");
         Set(Paper, "ДатаВыдДовер", "10.01.2020");
         Set(Paper, "ВнНомДовер", "5");
       },
       "Файл/Документ/Подписант/СвДоверБум", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    // The edit goes back to the same file name on purpose: under another one, the rule on the file
    // identifier would add a record of its own.
    Edit(C.Edit, FFile);
    std::vector<upd::TSchemaProblem> Problems = CheckRules(FFile);
    // ASSERT rather than EXPECT, because the lines below read Problems[0]. A wrong number
    // therefore ends the whole test, including the cases still to come.
    ASSERT_EQ(Problems.size(), C.Count) << Show(Problems);
    EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].ElementPath), C.Path);
    EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].Attribute), C.Attribute);
    EXPECT_GT(Problems[0].Line, 1);
    EXPECT_EQ(Problems[0].Origin, upd::TProblemOrigin::FormatRules);
    // The schema's own words, its values put in.
    EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].Message).rfind("Не выполнено условие ", 0), 0u) << Show(Problems);
    // The rule texts hold value-of elements as placeholders; finding that word in a message would
    // mean one was left unfilled.
    EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].Message).find("value-of"), std::string::npos);
    // Without this the edits would pile up in FFile, and later cases would report the breaches of
    // earlier ones too.
    SetUp();  // the next case starts from the sample again
  }
}

TEST_F(Rules503Test, TheFileNameMustBeTheFileIdentifier) {
  const std::string Other = Folder.File("ON_NSCHFDOPPR_renamed.xml");
  // The content stays the same and the name alone changes, so the single record can come from
  // nothing else. Its message quotes the name without the .xml extension.
  std::filesystem::copy_file(FFile, Other);
  std::vector<upd::TSchemaProblem> Problems = CheckRules(Other);
  ASSERT_EQ(Problems.size(), 1u);
  EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].ElementPath), "Файл");
  EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].Attribute), "ИдФайл");
  EXPECT_NE(upd::Utf16ToUtf8(Problems[0].Message).find("Имя файла обмена \"ON_NSCHFDOPPR_renamed\" не совпадает"),
            std::string::npos) << Show(Problems);
}

TEST_F(Rules503Test, AFileThatIsNoXmlIsOneProblem) {
  const std::string Bad = Folder.File("broken.xml");
  // An unclosed tag. Like the missing file below, it is expected to come back as one ordinary
  // problem and not as an exception.
  std::ofstream(Bad) << "<Файл";
  std::vector<upd::TSchemaProblem> Problems = CheckRules(Bad);
  ASSERT_EQ(Problems.size(), 1u);
  EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].Message), "файл не читается как XML");
  EXPECT_EQ(CheckRules(Folder.File("missing.xml")).size(), 1u);
}

}  // namespace

namespace {

// The builder keeps no goods row: the rules run on each while it is written out, and the check of
// the rest comes afterwards. What that reports, in which order and under which paths, is what
// checking the whole file read back reports: one row or several, rows that keep the rules or break
// them, a file whose name breaks the root's rule before the rows.
TEST(Schematron, RowsCheckedAsTheyAreWrittenGiveWhatTheWholeFileGives) {
  const std::string Schema = kSchemaFolder + upd::SchemaFileName(upd::df503);
  // The handles returned here are temporaries, so both references rely on the process-wide copies
  // staying loaded.
  const auto& Types = *upd::SharedSchema(Schema);
  const auto& Rules = *upd::SharedSchematron(Schema);
  struct TCase {
    const char* Title;
    int Status;
    size_t Rows;
    std::vector<size_t> FreeRows;  // given at a price of 0, which an invoice's row may not have
    bool WrongName;
    // A path carries an index only where there are several siblings: with one row it ends in
    // СведТов, with three in СведТов[2] or the like.
    const char* Expected;  // a path the report must name; empty: no problem at all
  } Cases[] = {
      {"the sample", 2, 3, {}, false, ""},
      {"an invoice keeping every rule", 1, 3, {}, false, ""},
      {"an invoice's second row free", 1, 3, {1}, false, "Файл/Документ/ТаблСчФакт/СведТов[2]"},
      {"an invoice of one free row", 1, 1, {0}, false, "Файл/Документ/ТаблСчФакт/СведТов"},
      {"rows and the root broken", 1, 3, {0, 2}, true, "Файл/Документ/ТаблСчФакт/СведТов[3]"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    TTempFolder Folder;
    upd::TDeliveryNote F = SampleNote();
    F.Transfer.Status = C.Status;
    F.Goods.resize(C.Rows);
    // Just the price becomes zero; the costs keep the sample's values, so a row breaks no rule
    // about missing costs.
    for (size_t I : C.FreeRows) F.Goods[I].Price = upd::TDecimal();
    // A file given another name than the one it was written for no longer matches its identifier.
    const std::string Written = Folder.File(SampleFileName(F));
    const std::string File = C.WrongName ? Folder.File("ON_NSCHFDOPPR_other.xml") : Written;
    upd::TXMLDeliveryNote503 Note(upd::Utf8ToUtf16(Written));
    // The row check is given the name the file will have in the end, not the one it is written
    // under, so that it judges by the same name as the later checks.
    upd::TSchematron::TRowCheck RowCheck(Rules, Note.Built(), File);
    // The hook must be set before Fill, which builds the rows. It holds RowCheck by reference, so
    // RowCheck has to outlive the building.
    Note.SetRowHook([&RowCheck](const xmlNode* aRow, int aPosition) { RowCheck.Check(aRow, aPosition); });
    Fill(Note, F);
    ASSERT_EQ(Show(Note.Problems()), "");
    Note.Save();
    // Renaming has to wait until Save has written the file under its first name.
    if (C.WrongName) std::filesystem::rename(Written, File);
    // Put together after the build, when the place of the rows, their number and the problems
    // found in them are known.
    upd::TCheckedRows Rows{Note.RowsPlace(), Note.RowCount(), RowCheck.Found()};
    EXPECT_EQ(Rows.Count, static_cast<int>(C.Rows));
    // One report joins the tree without its rows to the row findings, the other reads the whole
    // file again. As both are compared as text, a difference in order fails as well.
    const std::string Streamed = Show(upd::CheckDocumentFile(Types, Rules, File, Note.Built(), {}, &Rows));
    EXPECT_EQ(Streamed, Show(upd::CheckDocumentFile(Types, Rules, File)));
    // The closing " @" makes the whole path match: СведТов[2] does not pass for СведТов.
    if (*C.Expected)
      EXPECT_NE(Streamed.find(std::string("\n  ") + C.Expected + " @"), std::string::npos) << Streamed;
    else
      EXPECT_EQ(Streamed, "");
    // A record at the root must be there exactly when the file was renamed.
    EXPECT_EQ(C.WrongName, Streamed.find("\n  Файл @") != std::string::npos) << Streamed;
  }
}

// The compiled schema and its rules are loaded once per process and shared read-only: threads
// checking files at once each get what one thread alone gets.
TEST_F(Rules503Test, OneLoadedSchemaServesSeveralThreadsAtOnce) {
  const std::string Schema = kSchemaFolder + upd::SchemaFileName(upd::df503);
  // The same address twice shows that the second call returned the loaded copy and did not build
  // another.
  EXPECT_EQ(upd::SharedSchema(Schema).get(), upd::SharedSchema(Schema).get());
  EXPECT_EQ(upd::SharedSchematron(Schema).get(), upd::SharedSchematron(Schema).get());
  const std::string Renamed = Folder.File("ON_NSCHFDOPPR_renamed.xml");
  std::filesystem::copy_file(FFile, Renamed);
  auto CheckBoth = [&](const std::string& aFile) {
    return Show(upd::CheckDocumentFile(*upd::SharedSchema(Schema), *upd::SharedSchematron(Schema), aFile));
  };
  // The results of one thread alone are taken before the others start. The two asserts below make
  // sure they differ, or a mix-up between threads would go unseen.
  const std::string Right = CheckBoth(FFile), Wrong = CheckBoth(Renamed);
  ASSERT_EQ(Right, "");
  ASSERT_NE(Wrong, "");
  // Sized in advance so that the vector does not move while threads run. Each thread writes to its
  // own element, so no lock is needed.
  std::vector<std::string> Seen(8);
  std::vector<std::thread> Threads;
  for (size_t I = 0; I < Seen.size(); ++I)
    Threads.emplace_back([&, I] {
      // Threads with an odd index check the renamed file and the others the right one, so both
      // outcomes are produced at the same time.
      for (int Round = 0; Round < 5; ++Round) Seen[I] += CheckBoth(I % 2 ? Renamed : FFile);
    });
  // The results may be read only after every thread has been joined.
  for (std::thread& T : Threads) T.join();
  for (size_t I = 0; I < Seen.size(); ++I) {
    std::string Expected;
    // Right is empty, so an even index expects an empty string, and an odd one expects the renamed
    // file's report five times over.
    for (int Round = 0; Round < 5; ++Round) Expected += I % 2 ? Wrong : Right;
    EXPECT_EQ(Seen[I], Expected) << I;
  }
}

}  // namespace
