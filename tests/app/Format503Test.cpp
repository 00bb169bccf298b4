// Format 5.03 through the document stage: forms of every kind give documents that conform to the
// 5.03 schema and its rules, the sample gives the reviewed document, what 5.03 cannot carry is
// named by its cell before anything is written, and a 5.01 run's log stays what it was.

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <fstream>
#include <functional>
#include <regex>

#include "AppTestSupport.h"
#include "app/uChecks.h"
#include "app/uMain.h"
#include "document/uSchematron.h"
#include "document/uSchemaCheck.h"
#include "reader/XLSFile.h"

using namespace upd;
using namespace upd::test;

namespace {

namespace fs = std::filesystem;
using F = TFormFieldId;

// Built once at start-up from the source directory given by the build, so the tests read the
// schema in the source tree. SchemaFileName picks the file, and the tests that change the format
// build the path for the other format the same way.
const std::string kSchema503 = std::string(UPD_SOURCE_DIR) + "/schema/" + SchemaFileName(df503);
// Both paths are beginnings of XPath expressions. kGoods is built from kDoc, so it must stay below
// it: constants of one file are initialised from top to bottom.
const std::string kDoc = "/Файл/Документ";
const std::string kGoods = kDoc + "/ТаблСчФакт/СведТов";
// The last log line of a run stopped by problems in the form. It is compared as a whole, so a
// change of its wording in the application must be made here too.
const std::u16string kNotWritten = u"XML-файл не сформирован: исправьте в форме то, что названо выше.";

// Replaces each GUID by the same word, so that two documents differing only in their GUIDs compare
// equal. Only upper-case hexadecimal digits match; a GUID in lower case would stay and show up as
// a difference. The pattern is plain ASCII, so it works on raw bytes without decoding the Russian
// text around it.
std::string WithoutGuids(const std::string& ABytes) {
  static const std::regex kGuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  return std::regex_replace(ABytes, kGuid, "GUID");
}

// Gives "(none)" for an empty list, so a test compares with that word and a failure prints the
// problems themselves instead of a count. The descriptions are made for 5.03, so it suits only
// files of that format.
std::string Show(const std::vector<TSchemaProblem>& AProblems) {
  std::string S;
  for (const auto& P : AProblems) S += "\n  " + Utf16ToUtf8(DescribeSchemaProblem(P, df503));
  return S.empty() ? "(none)" : S;
}

// The AItem-th child element of that name; null when there is none.
xmlNode* ChildNamed(xmlNode* AParent, const char* AName, int AItem = 1) {
  // A null parent gives null, so calls can be nested and the result tested once at the end. AItem
  // goes down only on an element whose name matches, because && stops before it otherwise: with 2,
  // the first match leaves 1 and the second leaves 0 and is returned.
  for (xmlNode* C = AParent ? AParent->children : nullptr; C; C = C->next)
    if (C->type == XML_ELEMENT_NODE && xmlStrcmp(C->name, BAD_CAST AName) == 0 && --AItem == 0) return C;
  return nullptr;
}

// Every test starts from 5.03 with its schema; one that needs 5.01 changes Options itself, before
// the run.
class Format503 : public TStageTest {
 protected:
  void SetUp() override {
    // The base goes first, so the two values set after it are the ones a run sees.
    TStageTest::SetUp();
    Options.Format = df503;
    Options.SchemaPath = kSchema503;
  }
  // Joins the run's log for failure messages, each entry on a line of its own, so a failed check
  // shows what the run reported.
  std::string Logged() const {
    std::string S;
    for (const auto& L : Log()) S += "\n  " + Utf16ToUtf8(L);
    return S;
  }
};

// The parties as the other kind: an entrepreneur seller and a legal-entity buyer.
void EntrepreneurSellerLegalBuyer(TWorkbook& W) {
  // Twelve digits make this the number of a person; the buyer below gets the ten digits of an
  // organisation together with a registration reason code.
  SetField(W, F::SalerITN, u"788901234506");
  SetField(W, F::SalerStateRegistration, u"77 №012345678 от 01.02.2015");
  SetField(W, F::SalerSurname, u"Иванов");
  SetField(W, F::SalerName, u"Пётр");
  SetField(W, F::SalerPatrName, u"Сергеевич");
  SetField(W, F::BuyerITN, u"5024002119");
  // Quotes, an ampersand and angle brackets all have to be escaped in XML. The test reads the name
  // back and expects exactly this text.
  SetField(W, F::BuyerFirmName, u"АО \"Лютик\" & сыновья <опт>");
  SetField(W, F::BuyerRegistrationReasonCode, u"502401001");
  // The form holds only the code; the document is expected to carry the region's name found for
  // it, "Московская область" for 50.
  SetField(W, F::BuyerAddrRegionCode, u"50");
  SetField(W, F::BuyerAddrCity, u"Красногорск");
}

// Each variant is filled in, run, checked against the schema and the rules, and then sampled by
// path. Conformity alone would not show a value put in the wrong place, hence the list of expected
// values.
TEST_F(Format503, FormsOfEveryKindConformToTheSchemaAndItsRules) {
  struct TVariant {
    const char* Title;
    std::vector<TFormGoodsRow> Goods;
    std::function<void(TWorkbook&)> Change;
    std::vector<std::pair<std::string, std::string>> Values;  // path → text in the written file
  } const Variants[] = {
      {"legal-entity seller, entrepreneur buyer, legal-entity signer, goods from Russia and China",
       {Good(1, u"Россия", u"", 2500, 3000), Good(2, u"Китай", u"10130010/150120/0001234", 7101, 8521.2)},
       [](TWorkbook&) {},
       {{kDoc + "/СвСчФакт/СвПрод/ИдСв/СвЮЛУч/@ИННЮЛ", "7789012347"},
        {kDoc + "/СвСчФакт/СвПокуп/ИдСв/СвИП/@ИННФЛ", "788901234506"},
        {kGoods + "[1]/СвДТ/@КодПроисх", "643"},
        {kGoods + "[2]/СвДТ/@НомерДТ", "10130010/150120/0001234"},
        {kGoods + "[2]/ДопСведТов/КрНаимСтрПр", "Китай"},
        {kDoc + "/Подписант/@Должн", "Генеральный директор"},
        {kDoc + "/Подписант/@ДопСведПодп", "Должностные обязанности"}}},
      {"entrepreneur seller, legal-entity buyer, entrepreneur signer",
       {Good(1, u"Россия", u"", 100, 120)},
       [](TWorkbook& W) {
         EntrepreneurSellerLegalBuyer(W);
         // Kind 2 is the entrepreneur signer and 1, in the next variant, the private person. The
         // first variant leaves the field alone and gets the legal-entity signer.
         SetField(W, F::SignerKind, 2.0);
         SetField(W, F::SignerStateRegistration, u"77 №012345678 от 01.02.2015");
         // The form comes with a job filled in, as the first variant shows, so it has to be
         // blanked here.
         SetField(W, F::SignerJob, u"");
       },
       {{kDoc + "/СвСчФакт/СвПрод/ИдСв/СвИП/ФИО/@Фамилия", "Иванов"},
        {kDoc + "/СвСчФакт/СвПокуп/ИдСв/СвЮЛУч/@НаимОрг", "АО \"Лютик\" & сыновья <опт>"},
        {kDoc + "/СвСчФакт/СвПокуп/Адрес/АдрРФ/@НаимРегион", "Московская область"},
        {kDoc + "/Подписант/ФИО/@Фамилия", "Смирнова"}}},
      {"private-person signer with bases of authority; goods from Germany without a declaration, "
       "without tax and at the 2026 rate",
       [] {
         // Goods without tax have equal costs, 1500 and 1500, and so add nothing to the document's
         // total tax.
         TFormGoodsRow Free = Good(2, u"Россия", u"", 1500, 1500);
         Free.TaxValue = u"без НДС";
         // 22% of 1000 is 220, which gives the cost with tax of 1220 and the row amount expected
         // below.
         TFormGoodsRow New = Good(3, u"Россия", u"", 1000, 1220);
         New.TaxValue = u"22%";
         // The total of 242 expected below is the sum of the differences of the costs: 20 for the
         // first row, 0 for the one without tax, 220 at the new rate and 2 for the last.
         return std::vector<TFormGoodsRow>{Good(1, u"Германия", u"", 100, 120), Free, New,
                                       Good(4, u"Атлантида", u"", 10, 12)};
       }(),
       [](TWorkbook& W) {
         SetField(W, F::SignerKind, 1.0);
         SetField(W, F::SignerJob, u"Кладовщик");
         // The three texts end up in one attribute, joined by "; " in this order, with a label put
         // before the organisation's basis only.
         SetField(W, F::SignerAuthorityBasis, u"Доверенность № 5 от 10.01.2020");
         SetField(W, F::SignerAuthorityBasisOfCompany, u"Устав");
         SetField(W, F::SignerOtherInfo, u"паспорт 4510 123456");
       },
       {{kGoods + "[1]/СвДТ/@КодПроисх", "276"},
        {kGoods + "[2]/СумНал/БезНДС", "без НДС"},
        {kGoods + "[3]/@НалСт", "22%"},
        {kGoods + "[3]/СумНал/СумНал", "220"},
        {kDoc + "/ТаблСчФакт/ВсегоОпл/СумНалВсего/СумНал", "242"},
        // A country the country table does not know: its name without a code.
        {kGoods + "[4]/ДопСведТов/КрНаимСтрПр", "Атлантида"},
        {kDoc + "/Подписант/@ДопСведПодп",
         "Доверенность № 5 от 10.01.2020; Основание полномочий организации: Устав; паспорт 4510 123456"}}},
  };
  const TSchemaCheck Schema(kSchema503);
  for (const TVariant& V : Variants) {
    SCOPED_TRACE(V.Title);
    // The log is read by position below, so lines of the previous variant must be gone.
    UI.Lines.clear();
    auto W = MakeForm(V.Goods);
    V.Change(*W);
    const TRunResult R = RunStage(*W);
    // The checks below open the file, so there is no going on without one. A failure here ends the
    // whole test, later variants included.
    ASSERT_FALSE(R.OutputFile.empty()) << Logged();
    EXPECT_EQ(R.SchemaProblems, 0) << Logged();
    const fs::path File = Utf16ToUtf8(R.OutputFile);
    // The run has already counted its own schema problems; validating the file again here does not
    // rely on that count.
    EXPECT_EQ(Show(Schema.Validate(File.string())), "(none)");
    EXPECT_EQ(Show(SharedSchematron(kSchema503)->Check(File.string())), "(none)");
    // Guards the access to the second line; the format line and the closing line must be different
    // entries.
    ASSERT_GE(Log().size(), 3u);
    EXPECT_EQ(Log()[1], u"Формат документа: 5.03");
    EXPECT_EQ(Log().back(), u"Выгрузка завершена!");
    TXmlFile X(File);
    EXPECT_EQ(X.Str("/Файл/@ВерсФорм"), "5.03");
    // The identifier inside the document must equal the file's name without its extension.
    EXPECT_EQ(X.Str("/Файл/@ИдФайл"), File.stem().string());
    for (const auto& [Path, Value] : V.Values) EXPECT_EQ(X.Str(Path), Value) << Path;
    fs::remove(File);
  }
}

// The sample workbook through the app: the very document the 5.03 builder gives for the sample's
// data, reviewed byte for byte (tests/document/fixtures/expected-note-503.xml), GUID aside.
TEST_F(Format503, TheSampleGivesTheReviewedDocument) {
  // The run works on a copy below the test's own directory, so the sample in the source tree is
  // not the file opened.
  const fs::path Copy = Out.Path() / "in" / "delivery-note.xls";
  fs::create_directories(Copy.parent_path());
  fs::copy_file(fs::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xls", Copy);
  TXLSFile Book;
  Book.OpenFile(Utf8ToUtf16(Copy.string()));
  const TRunResult R = RunStage(*Book.Workbook());
  ASSERT_FALSE(R.OutputFile.empty()) << Logged();
  EXPECT_EQ(R.SchemaProblems, 0) << Logged();
  const fs::path Expected = fs::path(UPD_SOURCE_DIR) / "tests/document/fixtures/expected-note-503.xml";
  // The comparison is of bytes, so spacing, attribute order and encoding count as well as values.
  // Both sides pass through the same replacement, since the reviewed copy holds a GUID too.
  EXPECT_EQ(WithoutGuids(ReadBytes(Utf16ToUtf8(R.OutputFile))), WithoutGuids(ReadBytes(Expected)))
      << "the reviewed copy is the document tests' own: review a change there";
}

// Each item 5.03 forbids is one line naming its cell; nothing is written. A 5.01 document takes
// only the rates of its own list, as the same kind of line.
TEST_F(Format503, ForbiddenItemsAreNamedByTheirCellsAndNothingIsWritten) {
  // Whole problem lines are compared, so the spelling and order of the rates here must follow the
  // message exactly.
  const std::u16string Rates503 =
      u"0%, 5%, 7%, 9,09%, 10%, 16,67%, 18%, 18,03%, 20%, 22%, 5/105, 7/107, 10/110, 18/118, 20/120, 22/122, "
      u"без НДС, НДС исчисляется налоговым агентом";
  const std::u16string Rates501 =
      u"0%, 10%, 18%, 20%, 10/110, 18/118, 20/120, без НДС, НДС исчисляется налоговым агентом";
  struct TCase {
    const char* Name;
    TDocumentFormat Format;
    std::function<void(TWorkbook&)> Fill;
    // An exact list: a missing, additional or misplaced problem line fails the case.
    std::vector<std::u16string> Lines;  // the problem lines, in this order
  } const Cases[] = {
      {"an empty taxpayer number", df503, [](TWorkbook& W) { SetField(W, F::SalerITN, u""); },
       {u"Ошибка! Лист 1, ячейка D29: не указан ИНН: формат 5.03 не допускает участника без ИНН."}},
      {"a quantity of 0", df503, [](TWorkbook& W) { SetField(W, F::GoodsAmount, 0.0, 2); },
       {u"Ошибка! Лист 2, ячейка F5: количество должно быть больше нуля (указано: 0)."}},
      {"a negative quantity", df503, [](TWorkbook& W) { SetField(W, F::GoodsAmount, -1.5, 1); },
       {u"Ошибка! Лист 2, ячейка F4: количество должно быть больше нуля (указано: -1.5)."}},
      {"a negative price", df503, [](TWorkbook& W) { SetField(W, F::GoodsPrice, -5.0, 1); },
       {u"Ошибка! Лист 2, ячейка G4: цена не может быть отрицательной (указано: -5)."}},
      {"a unit code without the unit's name", df503, [](TWorkbook& W) { SetField(W, F::GoodsUnit, u" ", 2); },
       {u"Ошибка! Лист 2, ячейка D5: при коде единицы измерения «796» не указано её наименование."}},
      {"an unknown region code", df503, [](TWorkbook& W) { SetField(W, F::BuyerAddrRegionCode, u"100"); },
       {u"Ошибка! Лист 1, ячейка D101: код региона «100» не найден среди кодов субъектов Российской Федерации "
        u"(код — две цифры, например 05)."}},
      {"a rate typed with a blank", df503, [](TWorkbook& W) { SetField(W, F::GoodsTaxValue, u"18 %", 2); },
       {u"Ошибка! Лист 2, ячейка K5: ставка НДС «18 %» не входит в список формата 5.03: " + Rates503 + u"."}},
      {"a cost with tax below the cost without", df503,
       [](TWorkbook& W) { SetField(W, F::GoodsPriceWithTax, 90.0, 1); },
       {u"Ошибка! Лист 2, разность ячеек M4 и J4: стоимость с налогом (90) меньше стоимости без налога (100)."}},
      {"a blank sender's identifier", df503, [](TWorkbook& W) { SetField(W, F::SenderId, u""); },
       {u"Ошибка! Лист 1, ячейка D3: не указан идентификатор отправителя электронного документа (в формате 5.03 он "
        u"передаётся только в имени файла)."}},
      {"several at once, in the order of the document", df503,
       [](TWorkbook& W) {
         // The fields are spoilt in the reverse of the expected order, goods first and buyer
         // second, so the lines can't merely follow the order of the changes.
         SetField(W, F::GoodsAmount, 0.0, 2);
         SetField(W, F::BuyerITN, u"");
       },
       {u"Ошибка! Лист 1, ячейка D83: не указан ИНН: формат 5.03 не допускает участника без ИНН.",
        u"Ошибка! Лист 2, ячейка F5: количество должно быть больше нуля (указано: 0)."}},
      {"no goods", df503,
       [](TWorkbook& W) {
         // Blanks number, name, quantity and price in the two rows filled below and in the one
         // after them. With no goods row left to point at, the problem is named at A4, where the
         // first row would begin.
         for (int N = 1; N <= 3; ++N)
           for (F Column : {F::GoodsNumber, F::GoodsName, F::GoodsAmount, F::GoodsPrice}) SetField(W, Column, Variant(), N);
       },
       {u"Ошибка! Лист 2, ячейка A4: в документе нет ни одной строки с товарами."}},
      {"the 2026 rate in a 5.01 document", df501, [](TWorkbook& W) { SetField(W, F::GoodsTaxValue, u"22%", 2); },
       {u"Ошибка! Лист 2, ячейка K5: ставка НДС «22%» не входит в список формата 5.01: " + Rates501 + u"."}},
      {"a rate typed with a blank in a 5.01 document", df501,
       [](TWorkbook& W) {
         // Two different faults of the same column: a text that is not in the list is quoted with
         // the allowed rates, an empty cell gets a shorter line of its own.
         SetField(W, F::GoodsTaxValue, u"18 %", 1);
         SetField(W, F::GoodsTaxValue, u"", 2);
       },
       {u"Ошибка! Лист 2, ячейка K4: ставка НДС «18 %» не входит в список формата 5.01: " + Rates501 + u".",
        u"Ошибка! Лист 2, ячейка K5: не указана ставка НДС."}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    UI.Lines.clear();
    // Only the format changes; the schema path stays that of 5.03, as these cases are expected to
    // end with no file to validate.
    Options.Format = C.Format;
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Китай", u"10130010/150120/0001234", 50, 60)});
    C.Fill(*W);
    EXPECT_TRUE(RunStage(*W).OutputFile.empty());
    // Looks at the directory itself, since an empty name in the result would not reveal a file
    // left behind.
    EXPECT_TRUE(Out.Files().empty());
    std::vector<std::u16string> Problems;
    // Keeps the lines that begin with the error prefix; rfind with position 0 tests only the
    // beginning. Other lines of the log are left out of the comparison.
    for (const auto& L : Log())
      if (L.rfind(u"Ошибка! ", 0) == 0) Problems.push_back(L);
    EXPECT_EQ(Problems, C.Lines) << Logged();
    EXPECT_EQ(Log().back(), kNotWritten);
  }
}

// The signer's details at their bound, 255 characters, in either format: in 5.03 the basis with
// the organisation's basis joined to it ("ДопСведПодп"), in 5.01 the basis alone ("ОснПолн"). A
// character held in two UTF-16 units counts once, as the schema counts it. One character more is
// named before anything is written in 5.03, and by the schema check in 5.01.
TEST_F(Format503, SignerDetailsOf255CharactersAreWrittenAnd256AreNot) {
  // With 254 letters before it, the text has 256 units but 255 characters, so a check by size()
  // would wrongly refuse it.
  const std::u16string Wide = u"😀";  // one character, two units
  const std::u16string Company = u"Устав";
  // Has to match the application's joining text to the character, as the lengths below are worked
  // out from it. It has 36 characters and the company's basis 5, so 214 letters make 255 in all
  // and 215 make 256.
  const std::u16string Joined = u"; Основание полномочий организации: ";  // between the two bases
  struct TCase {
    const char* Name;
    TDocumentFormat Format;
    std::u16string Basis, BasisOfCompany;
    const char16_t* Refused;  // a fragment of the problem line; nullptr: written
  } const Cases[] = {
      {"5.03, 255", df503, std::u16string(255, u'я'), u"", nullptr},
      {"5.03, 256", df503, std::u16string(256, u'я'), u"", u"длиннее 255 знаков, допустимых форматом 5.03"},
      {"5.03, 255 joined", df503, std::u16string(255 - Joined.size() - Company.size(), u'я'), Company, nullptr},
      {"5.03, 256 joined", df503, std::u16string(256 - Joined.size() - Company.size(), u'я'), Company,
       u"длиннее 255 знаков, допустимых форматом 5.03"},
      {"5.03, 255 with one of two units", df503, std::u16string(254, u'я') + Wide, u"", nullptr},
      {"5.01, 255", df501, std::u16string(255, u'я'), u"", nullptr},
      {"5.01, 256", df501, std::u16string(256, u'я'), u"", u"нужно не больше 255 знаков, а здесь 256"},
      {"5.01, 255 with one of two units", df501, std::u16string(254, u'я') + Wide, u"", nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    UI.Lines.clear();
    Options.Format = C.Format;
    // The schema has to follow the format here: in 5.01 it is the schema check that refuses the
    // text of 256 characters.
    Options.SchemaPath = std::string(UPD_SOURCE_DIR) + "/schema/" + SchemaFileName(C.Format);
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
    SetField(*W, F::SignerAuthorityBasis, C.Basis);
    SetField(*W, F::SignerAuthorityBasisOfCompany, C.BasisOfCompany);
    const TRunResult R = RunStage(*W);
    if (!C.Refused) {
      ASSERT_EQ(R.Outcome, TRunOutcome::Done) << Logged();
      TXmlFile X(Utf16ToUtf8(R.OutputFile));
      // Only a 5.03 case with an organisation's basis expects the joined text; the others expect
      // the basis as it was entered.
      const std::u16string Details = C.Format == df503 && !C.BasisOfCompany.empty()
                                         ? C.Basis + Joined + C.BasisOfCompany
                                         : C.Basis;
      EXPECT_EQ(X.Str(kDoc + (C.Format == df503 ? "/Подписант/@ДопСведПодп" : "/Подписант/@ОснПолн")),
                Utf16ToUtf8(Details));
      // The refused cases check that the directory is empty, so a file left by a written case
      // would fail the next of them.
      fs::remove(Utf16ToUtf8(R.OutputFile));
      continue;
    }
    std::vector<std::u16string> Problems;
    for (const auto& L : Log())
      if (L.rfind(u"Ошибка! ", 0) == 0) Problems.push_back(L);
    ASSERT_EQ(Problems.size(), 1u) << Logged();
    // The word for "cell" is cut before its ending, so that both the singular and the plural form
    // are accepted.
    EXPECT_EQ(Problems[0].rfind(u"Ошибка! Лист 1, ячейк", 0), 0u) << Utf16ToUtf8(Problems[0]);
    EXPECT_NE(Problems[0].find(C.Refused), std::u16string::npos) << Utf16ToUtf8(Problems[0]);
    // The two outcomes show where the text was stopped: FormProblems before writing, Rejected by
    // the check of a file already written.
    EXPECT_EQ(R.Outcome, C.Format == df503 ? TRunOutcome::FormProblems : TRunOutcome::Rejected) << Logged();
    // A rejected run leaves its file, which is removed by its reported name; anything still there
    // is unexpected. For 5.03 nothing is removed, so the next check proves that nothing was
    // written.
    if (R.Outcome == TRunOutcome::Rejected) fs::remove(Utf16ToUtf8(R.OutputFile));
    EXPECT_TRUE(Out.Files().empty());
  }
}

// Rows whose tax the buyer pays as a tax agent carry no tax amount: "без НДС" stands where the
// amount would, as for goods without tax; a row with a rate carries its amount in 5.03 (the
// difference of its two costs) and "без НДС" in 5.01, whose rows never carry one.
TEST_F(Format503, AgentTaxRowsWriteWithoutTaxAndNoAmount) {
  // No row index is needed, as each case has a single goods row.
  const std::string Amount = kGoods + "/СумНал/СумНал", NoTax = kGoods + "/СумНал/БезНДС";
  struct TCase {
    TDocumentFormat Format;
    const char16_t* Rate;
    double Without, With;
    // "0" and nullptr are different results: a rate of 0% writes an amount of zero, while no
    // amount at all means the other element is written.
    const char* Tax;  // the row's amount; nullptr: "без НДС" instead
  } const Cases[] = {
      {df503, u"НДС исчисляется налоговым агентом", 100, 120, nullptr},
      {df503, u"НДС исчисляется налоговым агентом", 100, 100, nullptr},
      {df503, u"без НДС", 100, 100, nullptr},
      {df503, u"20%", 100, 120, "20"},
      {df503, u"0%", 100, 100, "0"},
      {df501, u"НДС исчисляется налоговым агентом", 100, 120, nullptr},
      {df501, u"20%", 100, 120, nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(SchemaFileName(C.Format)) + ", " + Utf16ToUtf8(C.Rate));
    UI.Lines.clear();
    Options.Format = C.Format;
    Options.SchemaPath = std::string(UPD_SOURCE_DIR) + "/schema/" + SchemaFileName(C.Format);
    // The costs decide the amount: 120 less 100 gives the expected "20" at 20% in 5.03. The agent
    // row with the same costs shows that the difference is not written for that rate.
    TFormGoodsRow Row = Good(1, u"Россия", u"", C.Without, C.With);
    Row.TaxValue = C.Rate;
    auto W = MakeForm({Row});
    const TRunResult R = RunStage(*W);
    ASSERT_EQ(R.Outcome, TRunOutcome::Done) << Logged();
    TXmlFile X(Utf16ToUtf8(R.OutputFile));
    EXPECT_EQ(X.Str(kGoods + "/@НалСт"), Utf16ToUtf8(C.Rate));
    // Together the two counts require exactly one of the elements, so a row carrying both, or
    // neither, fails.
    EXPECT_EQ(X.Count(Amount), C.Tax ? 1 : 0);
    EXPECT_EQ(X.Count(NoTax), C.Tax ? 0 : 1);
    EXPECT_EQ(X.Str(C.Tax ? Amount : NoTax), C.Tax ? C.Tax : "без НДС");
    fs::remove(Utf16ToUtf8(R.OutputFile));
  }
}

// A problem of the rules the written file is checked against names the cell as a schema
// problem does.
TEST_F(Format503, RuleProblemsOfAWrittenFileNameTheirCells) {
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Китай", u"10130010/150120/0001234", 50, 60)});
  const TRunResult R = RunStage(*W);
  ASSERT_FALSE(R.OutputFile.empty()) << Logged();
  const std::string File = Utf16ToUtf8(R.OutputFile);
  // What a hand edit could leave: the second row without its unit's and its country's names.
  xmlDocPtr Doc = xmlReadFile(File.c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(Doc, nullptr);
  // Each step passes a null on, so the single check of Country covers the whole path, Row
  // included.
  xmlNode* Row = ChildNamed(ChildNamed(ChildNamed(xmlDocGetRootElement(Doc), "Документ"), "ТаблСчФакт"), "СведТов", 2);
  xmlNode* Country = ChildNamed(ChildNamed(Row, "ДопСведТов"), "КрНаимСтрПр");
  ASSERT_NE(Country, nullptr);
  xmlUnsetProp(Row, BAD_CAST "НаимЕдИзм");
  // The node must leave its parent's list before it is freed, or the tree would keep a pointer to
  // freed memory and saving would follow it.
  xmlUnlinkNode(Country);
  xmlFreeNode(Country);
  // The result is kept and checked only after the document is freed, so that a failed save does
  // not leak the tree. libxml2 returns the number of bytes written, or -1 on failure.
  const int Saved = xmlSaveFileEnc(File.c_str(), Doc, "windows-1251");
  xmlFreeDoc(Doc);
  ASSERT_GT(Saved, 0);
  std::vector<std::u16string> Lines;
  for (const auto& P : SharedSchematron(kSchema503)->Check(File)) Lines.push_back(DescribeSchemaProblem(P, df503));
  // Exactly the two changes made above must be reported, the unit before the country; the check
  // also guards the two accesses below.
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_NE(Lines[0].find(u"Лист 2, ячейка D5 («Ед. изм.»): "), std::u16string::npos) << Utf16ToUtf8(Lines[0]);
  EXPECT_NE(Lines[1].find(u"Лист 2, ячейка H5 («Страна происхождения»): "), std::u16string::npos) << Utf16ToUtf8(Lines[1]);
}

// Every run names its format right after its first line, and otherwise logs the same lines in
// either format.
TEST_F(Format503, EachRunNamesItsFormatRightAfterItsFirstLine) {
  // Runs the same form in the given format and returns its log without the lines that name the
  // written file, as those differ from run to run.
  auto Lines = [&](TDocumentFormat AFormat) {
    UI.Lines.clear();
    Options.Format = AFormat;
    // Neither run is given a schema path, so their settings differ in the format alone.
    Options.SchemaPath.clear();
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Атлантида", u"", 50, 60)});
    // Not an ASSERT, which can't be used in a function that returns a value.
    EXPECT_FALSE(RunStage(*W).OutputFile.empty()) << Logged();
    std::vector<std::u16string> Out;
    for (const auto& L : Log())
      if (L.rfind(u"Записан файл: ", 0) != 0) Out.push_back(L);
    return Out;
  };
  std::vector<std::u16string> Of501 = Lines(df501);
  std::vector<std::u16string> Of503 = Lines(df503);
  // Both logs need a second line, which is read and then erased below.
  ASSERT_GE(Of501.size(), 2u);
  ASSERT_GE(Of503.size(), 2u);
  EXPECT_EQ(Of501.front(), u"XML-выгрузка товарной накладной №125");
  // 5.01 as the warning that operators refuse it; the rest of the run log is the same.
  EXPECT_EQ(Of501[1], u"Формат 5.01 операторы ЭДО не принимают с 1 апреля 2025 года; выберите 5.03.");
  EXPECT_EQ(Of503[1], u"Формат документа: 5.03");
  // With the format line taken out, everything left must agree in text and order, the first line
  // included.
  Of501.erase(Of501.begin() + 1);
  Of503.erase(Of503.begin() + 1);
  EXPECT_EQ(Of503, Of501);
}

}  // namespace
