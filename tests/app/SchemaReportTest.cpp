// What the check of a written document tells the user, and how a run ends. The libxml2 messages
// are real: a right document, changed in one place, checked against the shipped schema (and a
// small schema of the test's own for the kinds of rule the tax service's schemas do not use).

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <fstream>
#include <functional>
#include <regex>

#include "AppTestSupport.h"
#include "app/uFieldMap.h"
#include "app/uSchemaReport.h"
#include "document/uSchemaCheck.h"
#include "document/uXMLDeliveryNote.h"

using namespace upd;
using namespace upd::test;

namespace {

namespace fs = std::filesystem;

std::string Text(const std::u16string& S) { return Utf16ToUtf8(S); }
std::string Joined(const std::vector<std::u16string>& ALines) {
  std::string S;
  for (const auto& L : ALines) S += Text(L) + "\n";
  return S;
}
bool Contains(const std::u16string& S, const std::u16string& APart) { return S.find(APart) != std::u16string::npos; }

// Russian only: no Latin letter outside the «quoted» names and values and the cells' names (D29).
bool HasLatinWord(const std::u16string& ALine) {
  std::u16string Unquoted;
  bool Quoted = false;
  for (char16_t C : ALine) {
    if (C == u'«') Quoted = true;
    else if (C == u'»') Quoted = false;
    else if (!Quoted) Unquoted += C;
  }
  const std::string Words = std::regex_replace(Utf16ToUtf8(Unquoted), std::regex("\\b[A-Z]{1,3}[0-9]+\\b"), "");
  return std::regex_search(Words, std::regex("[A-Za-z]"));
}

// The element at a path of names below the root ("Документ/СвСчФакт"), the first of each name.
xmlNode* Element(xmlDoc* ADoc, const std::string& APath) {
  xmlNode* N = xmlDocGetRootElement(ADoc);
  for (size_t P = 0; N && P < APath.size();) {
    size_t Q = APath.find('/', P);
    if (Q == std::string::npos) Q = APath.size();
    const std::string Name = APath.substr(P, Q - P);
    xmlNode* C = N->children;
    while (C && (C->type != XML_ELEMENT_NODE || Name != reinterpret_cast<const char*>(C->name))) C = C->next;
    N = C;
    P = Q + 1;
  }
  if (!N) ADD_FAILURE() << "no element " << APath;
  return N;
}
const xmlChar* X(const std::string& S) { return reinterpret_cast<const xmlChar*>(S.c_str()); }
void Set(xmlDoc* D, const std::string& APath, const std::string& AName, const std::string& AValue) {
  xmlSetProp(Element(D, APath), X(AName), X(AValue));
}

const std::string kInvoice = "Документ/СвСчФакт";
const std::string kSaler = kInvoice + "/СвПрод";
const std::string kGoods = "Документ/ТаблСчФакт/СведТов";

// A schema of the test's own with the rules the tax service's schemas never use, and a document
// that breaks each of them once.
constexpr const char* kSmallSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Проба">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="Текст" minOccurs="0">
          <xs:simpleType><xs:restriction base="xs:string"><xs:length value="3"/></xs:restriction></xs:simpleType>
        </xs:element>
      </xs:sequence>
      <xs:attribute name="Макс"><xs:simpleType><xs:restriction base="xs:integer"><xs:maxInclusive value="99"/></xs:restriction></xs:simpleType></xs:attribute>
      <xs:attribute name="БольшеНуля"><xs:simpleType><xs:restriction base="xs:decimal"><xs:minExclusive value="0"/></xs:restriction></xs:simpleType></xs:attribute>
      <xs:attribute name="МеньшеСта"><xs:simpleType><xs:restriction base="xs:decimal"><xs:maxExclusive value="100"/></xs:restriction></xs:simpleType></xs:attribute>
      <xs:attribute name="Число" type="xs:decimal"/>
      <xs:attribute name="Целое" type="xs:integer"/>
      <xs:attribute name="Дата" type="xs:date"/>
      <xs:attribute name="Версия" type="xs:string" fixed="5.01"/>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";
constexpr const char* kSmallDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<Проба Макс="100" БольшеНуля="0" МеньшеСта="100" Число="абв" Целое="1.5" Дата="2020-13-01" Версия="5.03"><Текст>абвг</Текст></Проба>
)";

class SchemaProblemKinds : public TStageTest {
 protected:
  void SetUp() override {
    TStageTest::SetUp();
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Китай", u"10130010/150120/0001234", 50, 60)});
    Right = Run(*W);
    ASSERT_FALSE(Right.empty());
    ASSERT_TRUE(TSchemaCheck(ShippedSchema()).Validate(Right.string()).empty()) << "the unchanged document is right";
  }
  // The right document with one change, checked against the shipped schema.
  std::vector<TSchemaProblem> CheckChanged(const std::function<void(xmlDoc*)>& AChange) {
    xmlDoc* D = xmlReadFile(Right.c_str(), nullptr, XML_PARSE_NONET);
    EXPECT_NE(D, nullptr);
    if (!D) return {};
    AChange(D);
    const fs::path Changed = Out.Path() / "changed.xml";
    xmlSaveFormatFileEnc(Changed.c_str(), D, "windows-1251", 1);
    xmlFreeDoc(D);
    return ReadAsStreamAndTree(ShippedSchema(), Changed);
  }
  std::vector<TSchemaProblem> CheckSmall() {
    std::ofstream(Out.Path() / "small.xsd") << kSmallSchema;
    std::ofstream(Out.Path() / "small.xml") << kSmallDocument;
    return ReadAsStreamAndTree((Out.Path() / "small.xsd").string(), Out.Path() / "small.xml");
  }
  // The file is checked as it is read, with no tree to name the elements: its problems must be
  // those of the same file read into a tree first, field by field, where each stands (the line
  // of a problem found at an end tag is that tag's).
  static std::vector<TSchemaProblem> ReadAsStreamAndTree(const std::string& ASchema, const fs::path& AFile) {
    const TSchemaCheck Schema(ASchema);
    std::vector<TSchemaProblem> Streamed = Schema.Validate(AFile.string());
    TXmlDoc Tree = ReadXmlFile(AFile.string());
    EXPECT_NE(Tree, nullptr);
    if (!Tree) return Streamed;
    const std::vector<TSchemaProblem> FromTree = Schema.Validate(Tree.get());
    EXPECT_EQ(Streamed.size(), FromTree.size());
    for (size_t I = 0; I < std::min(Streamed.size(), FromTree.size()); ++I) {
      const TSchemaProblem &S = Streamed[I], &T = FromTree[I];
      SCOPED_TRACE(Text(T.Message));
      EXPECT_EQ(Text(S.ElementPath), Text(T.ElementPath));
      EXPECT_EQ(Text(S.Attribute), Text(T.Attribute));
      EXPECT_EQ(Text(S.Message), Text(T.Message));
      EXPECT_EQ(S.Code, T.Code);
      EXPECT_EQ(S.Fields, T.Fields);
      EXPECT_EQ(S.Expected, T.Expected);
      EXPECT_EQ(Text(S.TypeName), Text(T.TypeName));
      EXPECT_EQ(S.ContentEnded, T.ContentEnded);
      EXPECT_GT(S.Line, 0);
    }
    return Streamed;
  }
  fs::path Right;
};

// Every kind of rule libxml2 reports reads in Russian, with the value and what the rule asks.
TEST_F(SchemaProblemKinds, EveryKindReadsInRussianWithNoEnglishLeft) {
  struct TCase {
    const char* Kind;
    std::function<void(xmlDoc*)> Change;  // of the right document; none: the small schema's document
    int Code;                             // libxml2's code of this kind
    const char16_t* Russian;              // what the problem's Russian text says
  };
  const TCase Cases[] = {
      {"length", [](xmlDoc* D) { Set(D, kSaler + "/Адрес/АдрРФ", "КодРегион", "777"); }, XML_SCHEMAV_CVC_LENGTH_VALID,
       u"«777» — нужно ровно 2 знака, а здесь 3"},
      {"pattern", [](xmlDoc* D) { Set(D, kSaler + "/ИдСв/СвЮЛУч", "ИННЮЛ", "0012345678"); }, XML_SCHEMAV_CVC_PATTERN_VALID,
       u"«0012345678» — нужно: 10 цифр, первые две — не «00»"},
      {"minimum length", [](xmlDoc* D) { Set(D, kInvoice, "НомерСчФ", ""); }, XML_SCHEMAV_CVC_MINLENGTH_VALID, u"не заполнено"},
      {"maximum length", [](xmlDoc* D) { Set(D, kSaler + "/Контакт", "Тлф", std::string(300, '1')); },
       XML_SCHEMAV_CVC_MAXLENGTH_VALID, u"«111111111111111111111111111111111111111…» — нужно не больше 255 знаков, а здесь 300"},
      {"enumeration", [](xmlDoc* D) { Set(D, kGoods, "НалСт", "21%"); }, XML_SCHEMAV_CVC_ENUMERATION_VALID,
       u"«21%» — допустимые значения: «0%», «10%», «18%», «20%», «10/110», «18/118», «20/120», «без НДС», "
       u"«НДС исчисляется налоговым агентом»"},
      {"minimum value", [](xmlDoc* D) { Set(D, kGoods, "КолТов", "-1"); }, XML_SCHEMAV_CVC_MININCLUSIVE_VALID,
       u"«-1» — нужно не меньше 0"},
      {"total digits", [](xmlDoc* D) { Set(D, kGoods, "СтТовБезНДС", "1234567890123456789.5"); },
       XML_SCHEMAV_CVC_TOTALDIGITS_VALID, u"в числе нужно не больше 19 цифр"},
      {"fraction digits", [](xmlDoc* D) { Set(D, kGoods, "СтТовБезНДС", "1.123"); }, XML_SCHEMAV_CVC_FRACTIONDIGITS_VALID,
       u"«1.123» — после запятой нужно не больше 2 знаков"},
      {"bad value of a type", [](xmlDoc* D) { Set(D, kGoods, "КолТов", "abc"); },
       XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1, u"«abc» — значение недопустимого вида"},
      {"missing attribute", [](xmlDoc* D) { xmlUnsetProp(Element(D, kInvoice), X("ДатаСчФ")); },
       XML_SCHEMAV_CVC_COMPLEX_TYPE_4, u"нет обязательного атрибута «ДатаСчФ»"},
      {"unexpected attribute", [](xmlDoc* D) { Set(D, kInvoice, "Лишний", "1"); }, XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_1,
       u"лишний атрибут «Лишний»"},
      {"missing element",
       [](xmlDoc* D) {
         xmlNode* N = Element(D, kSaler + "/ИдСв/СвЮЛУч");
         xmlUnlinkNode(N);
         xmlFreeNode(N);
       },
       XML_SCHEMAV_ELEMENT_CONTENT, u"нет ни одного из обязательных элементов: «СвИП», «СвЮЛУч»"},
      {"unexpected element", [](xmlDoc* D) { xmlNewChild(Element(D, kInvoice), nullptr, X("Лишний"), nullptr); },
       XML_SCHEMAV_ELEMENT_CONTENT, u"на месте «ДокПодтвОтгр» или «ИнфПолФХЖ1» стоит «Лишний»"},
      {"text where elements go", [](xmlDoc* D) { xmlAddChild(Element(D, kInvoice), xmlNewText(X("текст"))); },
       XML_SCHEMAV_CVC_COMPLEX_TYPE_2_3, u"недопустимое содержимое элемента"},
      {"another root", [](xmlDoc* D) { xmlNodeSetName(xmlDocGetRootElement(D), X("Другой")); },
       XML_SCHEMAV_CVC_ELT_1, u"документ начинается не с того элемента, что требует схема"},
      {"maximum value", nullptr, XML_SCHEMAV_CVC_MAXINCLUSIVE_VALID, u"«100» — нужно не больше 99"},
      {"minimum value, exclusive", nullptr, XML_SCHEMAV_CVC_MINEXCLUSIVE_VALID, u"«0» — нужно больше 0"},
      {"maximum value, exclusive", nullptr, XML_SCHEMAV_CVC_MAXEXCLUSIVE_VALID, u"«100» — нужно меньше 100"},
      {"not a number", nullptr, XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1, u"«абв» — нужно число"},
      {"not an integer", nullptr, XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1, u"«1.5» — нужно целое число"},
      {"not a date", nullptr, XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1, u"«2020-13-01» — нужна дата"},
      {"fixed value", nullptr, XML_SCHEMAV_CVC_AU, u"«5.03» — нужно «5.01»"},
      {"length of an element's text", nullptr, XML_SCHEMAV_CVC_LENGTH_VALID, u"нужно ровно 3 знака, а здесь 4"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Kind);
    const std::vector<TSchemaProblem> Problems = C.Change ? CheckChanged(C.Change) : CheckSmall();
    // Of the problems with the code, the one whose text is what the case says (a change may cause
    // more than one of a code; the small document breaks each rule once).
    const TSchemaProblem* Found = nullptr;
    for (const TSchemaProblem& P : Problems)
      if (P.Code == C.Code && (!Found || Contains(SchemaRuleText(P), C.Russian))) Found = &P;
    ASSERT_NE(Found, nullptr) << "libxml2 reported no problem of this kind";
    EXPECT_TRUE(Contains(SchemaRuleText(*Found), C.Russian)) << Text(SchemaRuleText(*Found));
    for (const TSchemaProblem& P : Problems)
      EXPECT_FALSE(HasLatinWord(SchemaRuleText(P))) << Text(P.Message) << "\n" << Text(SchemaRuleText(P));
    for (const std::u16string& L : SchemaProblemLines(df501, Problems))
      EXPECT_FALSE(HasLatinWord(L)) << Text(L);
  }
}

// The program's own rule checks speak Russian already: their text stays. A message of a kind no
// rule here knows still gives a Russian sentence.
TEST(SchemaProblemTexts, RussianMessagesStayAndUnknownEnglishIsNotShown) {
  TSchemaProblem Own = ProblemAt(u"Файл/Документ/СвПродПер/СвПер", u"");
  Own.Message = u"Для функции «ДОП» нужна «ДатаПер».";
  EXPECT_EQ(SchemaRuleText(Own), u"Для функции «ДОП» нужна «ДатаПер»");
  TSchemaProblem Strange = ProblemAt(u"Файл/Документ", u"");
  Strange.Message = u"Element 'Документ': Something no one has seen yet.";
  Strange.Origin = TProblemOrigin::Schema;
  Strange.Code = XML_SCHEMAV_MISC;
  EXPECT_EQ(SchemaRuleText(Strange), u"нарушено правило схемы");
  EXPECT_EQ(SchemaProblemLines(df501, {Strange}),
            std::vector<std::u16string>{u"Ошибка! Элемент «Документ»: нарушено правило схемы."});
}

// The words come from the code and the values libxml2 reported, whatever its text says.
TEST(SchemaProblemTexts, WordsComeFromTheCodeAndTheValues) {
  struct TCase {
    int Code;
    std::vector<std::u16string> Fields;
    const char16_t* Russian;
  } Cases[] = {
      {XML_SCHEMAV_CVC_MINLENGTH_VALID, {u"", u"0", u"1"}, u"не заполнено"},
      {XML_SCHEMAV_CVC_LENGTH_VALID, {u"12", u"2", u"9"}, u"«12» — нужно ровно 9 знаков, а здесь 2"},
      {XML_SCHEMAV_CVC_LENGTH_VALID, {u"4", u"3"}, u"нужно ровно 3 знака, а здесь 4"},
      {XML_SCHEMAV_CVC_MAXINCLUSIVE_VALID, {u"100", u"99"}, u"«100» — нужно не больше 99"},
      {XML_SCHEMAV_CVC_ENUMERATION_VALID, {u"21%", u"'0%', '10%'"}, u"«21%» — допустимые значения: «0%», «10%»"},
  };
  for (const TCase& C : Cases) {
    TSchemaProblem P;
    P.Origin = TProblemOrigin::Schema;
    P.Code = C.Code;
    P.Fields = C.Fields;
    P.Message = u"Сообщение, которое не читается";
    EXPECT_EQ(SchemaRuleText(P), C.Russian) << C.Code;
  }
}

// Counts take the word Russian gives them (1 and 21: знак, цифра; 2 and 22: знака, цифры; 5, 11,
// 15, 25: знаков, цифр; after "не больше": знака only for 1 and 21), in libxml2's own reports of a
// schema of the test's own with one rule of each kind per count, each broken once.
TEST(SchemaProblemTexts, CountsTakeTheirRussianPluralForms) {
  struct TCase {
    int Count;
    const char16_t *Exactly, *AtMost, *Digits, *DigitsAtMost;  // nullptr: no such rule for the count
  } const Cases[] = {
      {1, u"нужно ровно 1 знак, а здесь 2", u"нужно не больше 1 знака, а здесь 2", u"нужно: 1 цифра",
       u"в числе нужно не больше 1 цифры"},
      {2, u"нужно ровно 2 знака, а здесь 3", u"нужно не больше 2 знаков, а здесь 3", u"нужно: 2 цифры",
       u"в числе нужно не больше 2 цифр"},
      {5, u"нужно ровно 5 знаков, а здесь 6", u"нужно не больше 5 знаков, а здесь 6", u"нужно: 5 цифр",
       u"в числе нужно не больше 5 цифр"},
      {11, u"нужно ровно 11 знаков, а здесь 12", u"нужно не больше 11 знаков, а здесь 12", u"нужно: 11 цифр",
       u"в числе нужно не больше 11 цифр"},
      {15, u"нужно ровно 15 знаков, а здесь 16", u"нужно не больше 15 знаков, а здесь 16", u"нужно: 15 цифр",
       u"в числе нужно не больше 15 цифр"},
      {21, u"нужно ровно 21 знак, а здесь 22", u"нужно не больше 21 знака, а здесь 22", u"нужно: 21 цифра",
       nullptr},
      {22, u"нужно ровно 22 знака, а здесь 23", u"нужно не больше 22 знаков, а здесь 23", u"нужно: 22 цифры",
       nullptr},
      {25, u"нужно ровно 25 знаков, а здесь 26", u"нужно не больше 25 знаков, а здесь 26", u"нужно: 25 цифр",
       nullptr},
  };
  // libxml2 reads decimals of up to 24 digits: the digits' bound is broken only where it can read
  // the number.
  std::string Schema = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"Проба\">"
                       "<xs:complexType>";
  std::string Document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Проба";
  auto Rule = [&](const std::string& AName, const std::string& ABase, const std::string& AFacet,
                  const std::string& AValue) {
    Schema += "<xs:attribute name=\"" + AName + "\"><xs:simpleType><xs:restriction base=\"xs:" + ABase + "\">" +
              AFacet + "</xs:restriction></xs:simpleType></xs:attribute>";
    Document += " " + AName + "=\"" + AValue + "\"";
  };
  for (const TCase& C : Cases) {
    const std::string N = std::to_string(C.Count);
    std::string Longer;
    for (int I = 0; I <= C.Count; ++I) Longer += "ж";
    Rule("Ровно" + N, "string", "<xs:length value=\"" + N + "\"/>", Longer);
    Rule("НеБольше" + N, "string", "<xs:maxLength value=\"" + N + "\"/>", Longer);
    Rule("Цифры" + N, "string", "<xs:pattern value=\"[0-9]{" + N + "}\"/>", "ж");
    if (C.DigitsAtMost) Rule("Число" + N, "decimal", "<xs:totalDigits value=\"" + N + "\"/>", std::string(C.Count + 1, '7'));
  }
  Schema += "</xs:complexType></xs:element></xs:schema>\n";
  Document += "/>\n";
  TTempFolder Folder;
  std::ofstream(Folder.Path() / "counts.xsd") << Schema;
  std::ofstream(Folder.Path() / "counts.xml") << Document;
  const std::vector<TSchemaProblem> Problems =
      TSchemaCheck((Folder.Path() / "counts.xsd").string()).Validate((Folder.Path() / "counts.xml").string());
  auto TextOf = [&](const std::string& AAttribute) {
    std::u16string Texts;
    for (const TSchemaProblem& P : Problems)
      if (P.Attribute == Utf8ToUtf16(AAttribute)) Texts += SchemaRuleText(P) + u"\n";
    return Texts;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Count);
    const std::string N = std::to_string(C.Count);
    EXPECT_TRUE(Contains(TextOf("Ровно" + N), C.Exactly)) << Text(TextOf("Ровно" + N));
    EXPECT_TRUE(Contains(TextOf("НеБольше" + N), C.AtMost)) << Text(TextOf("НеБольше" + N));
    EXPECT_TRUE(Contains(TextOf("Цифры" + N), C.Digits)) << Text(TextOf("Цифры" + N));
    if (C.DigitsAtMost) {
      EXPECT_TRUE(Contains(TextOf("Число" + N), C.DigitsAtMost)) << Text(TextOf("Число" + N));
    }
  }
}

// A value in a problem line is shown whole up to 40 characters and cut to 39 and "…" beyond, in
// characters as the schema counts them: a character held in two UTF-16 units is one, and is
// never cut in half. The values are libxml2's reports of the taxpayer number of the seller.
TEST_F(SchemaProblemKinds, AValueIsShownWholeUpTo40Characters) {
  const std::string Wide = "😀";  // one character, two UTF-16 units
  auto Repeat = [](const std::string& AText, int ATimes) {
    std::string S;
    for (int I = 0; I < ATimes; ++I) S += AText;
    return S;
  };
  struct TCase {
    const char* Name;
    std::string Value, Shown;
  } const Cases[] = {
      {"40 characters", Repeat("Ж", 40), Repeat("Ж", 40)},
      {"41 characters", Repeat("Ж", 41), Repeat("Ж", 39) + "…"},
      {"40 characters, the last of two units", Repeat("Ж", 39) + Wide, Repeat("Ж", 39) + Wide},
      {"41 characters, one of two units where the cut falls", Repeat("Ж", 38) + Wide + "ЖЖ", Repeat("Ж", 38) + Wide + "…"},
      {"41 characters, one of two units after the cut", Repeat("Ж", 39) + Wide + "Ж", Repeat("Ж", 39) + "…"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<TSchemaProblem> Problems =
        CheckChanged([&](xmlDoc* D) { Set(D, kSaler + "/ИдСв/СвЮЛУч", "ИННЮЛ", C.Value); });
    bool Found = false;
    for (const TSchemaProblem& P : Problems) {
      if (P.Attribute != u"ИННЮЛ") continue;
      Found = true;
      EXPECT_TRUE(Contains(SchemaRuleText(P), u"«" + Utf8ToUtf16(C.Shown) + u"» — ")) << Text(SchemaRuleText(P));
    }
    EXPECT_TRUE(Found) << "libxml2 reported nothing of the taxpayer number";
  }
}

class SchemaLines : public TStageTest {
 protected:
  void SetUp() override {
    TStageTest::SetUp();
    Options.SchemaPath = ShippedSchema();
  }
  std::vector<std::u16string> ErrorLines() const {
    std::vector<std::u16string> Out;
    for (const auto& L : Log())
      if (L.starts_with(u"Ошибка! ")) Out.push_back(L);
    return Out;
  }
};

// Everything wrong with one cell is one line, which names the cell, its label and its value once;
// a total that is wrong through a cell already named gets no line of its own.
TEST_F(SchemaLines, OneCellOneLine) {
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Россия", u"", 10.125, 12)});
  SetField(*W, TFormFieldId::SalerRegistrationReasonCode, u"12");  // length and pattern
  SetField(*W, TFormFieldId::SalerAddrRegionCode, u"777");         // length and pattern
  TRunResult R = RunStage(*W);
  ASSERT_EQ(R.Outcome, TRunOutcome::Rejected) << Joined(Log());
  const std::vector<std::u16string> Expected = {
      u"Ошибка! Лист 1, ячейка D33 («КПП»): «12» — нужно ровно 9 знаков, а здесь 2; нужно: 9 знаков: 4 цифры "
      u"(первые две — не «00»), 2 цифры или заглавные латинские буквы, 3 цифры.",
      u"Ошибка! Лист 1, ячейка D47 («Код региона»): «777» — нужно ровно 2 знака, а здесь 3; нужно: 2 цифры.",
      u"Ошибка! Лист 2, ячейка J5 («Стоимость без НДС»): «10.125» — после запятой нужно не больше 2 знаков.",
  };
  EXPECT_EQ(ErrorLines(), Expected) << Joined(Log());
  EXPECT_EQ(R.SchemaProblems, 3);
  EXPECT_EQ(Log().back(), RejectedDocumentLine(df501, 3));
  // libxml2 found more than there are lines: two for each of the header cells, three for the goods.
  EXPECT_GE(TSchemaCheck(ShippedSchema()).Validate(Text(R.OutputFile)).size(), 7u);
}

// A document date that no document can take stops the run before a file is written, with one line
// naming D24: nothing else of the invoice block and nothing that is not on the form is blamed.
TEST_F(SchemaLines, ABadDocumentDateIsNamedOnceAsTheCause) {
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
  SetField(*W, TFormFieldId::DeliveryNoteDate, u"31.02.2020");
  TRunResult R = RunStage(*W);
  EXPECT_EQ(R.Outcome, TRunOutcome::FormProblems);
  EXPECT_TRUE(Out.Files().empty());
  const auto Errors = ErrorLines();
  ASSERT_EQ(Errors.size(), 1u) << Joined(Log());
  EXPECT_TRUE(Errors[0].starts_with(u"Ошибка! Лист 1, ячейка D24 («Дата документа»): ")) << Text(Errors[0]);
  for (const auto& L : Log())
    for (const char16_t* Innocent : {u"D16", u"D18", u"D20", u"D22", u"КНД", u"Функция"})
      EXPECT_FALSE(Contains(L, Innocent)) << Text(L);
}

// A builder that loses the invoice block, as a failing date conversion once made it do.
class TLostInvoiceNote : public TXMLDeliveryNote {
 public:
  using TXMLDeliveryNote::TXMLDeliveryNote;
  void PutInvoice(const TInvoiceDetails&) override { throw Exception("the date cannot be converted"); }
};

// The block's values are in their cells, so those cells are not blamed for their absence; what the
// document lacks is said per element, and fixed values such as "КНД" never name a cell.
TEST_F(SchemaLines, ValuesDroppedWithTheirBlockAreNotBlamedOnFilledCells) {
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
  const TFormData Data = ReadForm(*W->Sheets()->GetSheet(kHeaderSheet), *W->Sheets()->GetSheet(kGoodsSheet));
  const fs::path File = Out.Path() / "lost.xml";
  TLostInvoiceNote Note(Utf8ToUtf16(File.string()));
  bool Reported = false;
  Note.Build(Data.Note, [&] { Reported = true; });
  Note.Save();
  ASSERT_TRUE(Reported);
  const auto Problems = TSchemaCheck(ShippedSchema()).Validate(File.string());
  ASSERT_FALSE(Problems.empty());

  const auto Lines = SchemaProblemLines(df501, Problems, &Data.Note);
  for (const auto& L : Lines) {
    EXPECT_FALSE(Contains(L, u"Лист")) << Text(L);
    EXPECT_FALSE(HasLatinWord(L)) << Text(L);
  }
  EXPECT_NE(std::find_if(Lines.begin(), Lines.end(),
                         [](const auto& L) {
                           return L.starts_with(u"Ошибка! Элемент «Документ»: нет обязательных атрибутов «КНД», «Функция»");
                         }),
            Lines.end())
      << Joined(Lines);
  EXPECT_NE(std::find_if(Lines.begin(), Lines.end(),
                         [](const auto& L) {
                           return L.starts_with(u"Ошибка! Элемент «Документ/СвСчФакт»: нет обязательных атрибутов «НомерСчФ», «ДатаСчФ»");
                         }),
            Lines.end())
      << Joined(Lines);
  // Without the form's values every missing value is put down to its cell: the rule above is what
  // keeps D22 out.
  const std::u16string WithoutData = Utf8ToUtf16(Joined(SchemaProblemLines(df501, Problems)));
  EXPECT_TRUE(Contains(WithoutData, u"Лист 1, ячейка D22 («Номер документа»): не заполнено")) << Text(WithoutData);
}

// Each way a run ends: its outcome, its last line, whether a file is there; "Выгрузка завершена!"
// only for a written document that conforms.
TEST_F(SchemaLines, EachOutcomeEndsWithItsLine) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TWorkbook>()> Form;
    TRunOutcome Outcome;
    std::u16string Last;  // the start of the last line; empty: no line at all
    bool AsksFolder = true;
    std::string Schema = ShippedSchema();
    bool CancelFolder = false;
  };
  auto WellFilled = [] { return MakeForm({Good(1, u"Россия", u"", 100, 120)}); };
  auto With = [](TFormFieldId AId, const char16_t* AValue) {
    return [AId, AValue] {
      auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
      SetField(*W, AId, AValue);
      return W;
    };
  };
  auto PriceList = [] {
    // Some other spreadsheet: a price list on the first sheet, nothing in the form's cells.
    auto W = std::make_unique<TWorkbook>(2);
    TCells* C = W->Sheets()->GetSheet(0)->Cells();
    C->GetCell(0, 0)->SetValue(u"Прайс-лист");
    C->GetCell(1, 0)->SetValue(u"Молоко");
    C->GetCell(1, 1)->SetValue(55.0);
    return W;
  };
  std::ofstream(Out.Path() / "broken.xsd") << "<xs:schema";
  const TCase Cases[] = {
      {"well filled", WellFilled, TRunOutcome::Done, u"Выгрузка завершена!"},
      {"breaks the schema", With(TFormFieldId::SalerITN, u"77890123471"), TRunOutcome::Rejected,
       RejectedDocumentLine(df501, 1)},
      {"not the form", PriceList, TRunOutcome::NotTheForm,
       u"XML-файл не сформирован: книга не похожа на форму товарной накладной — на первом листе пусты все ячейки, "
       u"без которых документа нет (D3, D5, D16, D24, D27, D37, D81 и D91).",
       false},
      {"one sheet", [] { auto W = std::make_unique<TWorkbook>(1); FillHeader(*W); return W; }, TRunOutcome::NotTheForm,
       u"Отсутствует второй лист в Excel-файле!", false},
      {"a value no document takes", With(TFormFieldId::DeliveryNoteDate, u"когда-нибудь"), TRunOutcome::FormProblems,
       u"XML-файл не сформирован: исправьте в форме то, что названо выше."},
      {"folder choice cancelled", WellFilled, TRunOutcome::Cancelled, u"", true, ShippedSchema(), true},
      {"schema that cannot be loaded", WellFilled, TRunOutcome::Unchecked,
       u"Файл записан, но не проверен по схеме: примет ли его оператор ЭДО, неизвестно.", true,
       (Out.Path() / "broken.xsd").string()},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    UI.Lines.clear();
    UI.FolderRequests = 0;
    UI.CancelFolder = C.CancelFolder;
    Options.SchemaPath = C.Schema;
    for (const auto& F : Out.Files())
      if (F.extension() == ".xml") fs::remove(F);
    auto W = C.Form();
    const TRunResult R = RunStage(*W);
    EXPECT_EQ(R.Outcome, C.Outcome) << Joined(Log());
    EXPECT_EQ(UI.FolderRequests, C.AsksFolder ? 1 : 0);
    if (C.Last.empty()) {
      EXPECT_TRUE(Log().empty()) << Joined(Log());
    } else {
      ASSERT_FALSE(Log().empty());
      EXPECT_TRUE(Log().back().starts_with(C.Last)) << Text(Log().back());
    }
    EXPECT_EQ(OutcomeWritten(R.Outcome), !R.OutputFile.empty());
    EXPECT_EQ(OutcomeWritten(R.Outcome), fs::exists(Text(R.OutputFile)));
    int Finished = 0;
    for (const auto& L : Log()) {
      Finished += L == u"Выгрузка завершена!";
      // Russian, but for the names "XML" and "Excel" and the path of the written file.
      std::u16string Words = L.starts_with(u"Записан файл: ") ? std::u16string() : L;
      for (const std::u16string Name : {u"XML", u"Excel"})
        for (size_t P = Words.find(Name); P != std::u16string::npos; P = Words.find(Name)) Words.erase(P, Name.size());
      EXPECT_FALSE(HasLatinWord(Words)) << Text(L);
    }
    EXPECT_EQ(Finished, R.Outcome == TRunOutcome::Done ? 1 : 0);
  }
}

}  // namespace

namespace {

// The same problem in many rows of one column is one line naming the range and the count, where
// the first row's line would stand; a row whose problem differs keeps a line of its own. A note of
// 50 000 such rows reads the same, its count right.
TEST_F(SchemaLines, OneProblemInManyRowsOfAColumnIsOneLine) {
  struct TCase {
    int Rows;  // the last of them has another problem too
    std::vector<std::u16string> Expected;
  };
  const TCase Cases[] = {
      {22,
       {u"Ошибка! Лист 2, ячейки B4–B25 («Код товара»): не заполнено — 22 строки.",
        u"Ошибка! Лист 2, ячейка J25 («Стоимость без НДС»): «10.125» — после запятой нужно не больше 2 знаков."}},
      {50000,
       {u"Ошибка! Лист 2, ячейки B4–B50003 («Код товара»): не заполнено — 50 000 строк.",
        u"Ошибка! Лист 2, ячейка J50003 («Стоимость без НДС»): «10.125» — после запятой нужно не больше 2 знаков."}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Rows);
    UI = {};
    UI.Folder = Out.U16();
    std::vector<TFormGoodsRow> Rows;
    for (int N = 1; N <= C.Rows; ++N) Rows.push_back(Good(N, u"Россия", u"", 100, 120));
    for (TFormGoodsRow& R : Rows) R.Code = u"";
    auto W = MakeForm(Rows);
    SetField(*W, TFormFieldId::GoodsPriceWithoutTax, 10.125, C.Rows);  // another problem, in one row only
    TRunResult R = RunStage(*W);
    ASSERT_EQ(R.Outcome, TRunOutcome::Rejected) << Joined(ErrorLines());
    EXPECT_EQ(ErrorLines(), C.Expected) << Joined(ErrorLines());
    EXPECT_EQ(R.SchemaProblems, 2);
  }
}

}  // namespace
