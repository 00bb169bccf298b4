// The rules' own evaluator: small expressions with known values on small documents, what it
// leaves to libxml2, and the shipped schemas' asserts evaluated both ways on the documents the
// test forms give and on many edits of them, the two never disagreeing.

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <map>
#include <set>

#include "DocumentTestSupport.h"
#include "SampleNote.h"
#include "document/RuleExpression.h"
#include "document/uSchematron.h"
#include "document/uXMLDeliveryNote503.h"

using namespace doctest;

namespace {

constexpr const char* kExtensionNs = "http://www.unisoftware.ru/schematron-extensions";
const std::string kSchemaFolder = std::string(UPD_SOURCE_DIR) + "/schema/";

const char* Lookup(const std::string& aPrefix) {
  if (aPrefix == "usch") return kExtensionNs;
  if (aPrefix == "other") return "urn:other";
  return nullptr;
}

struct TFreeDoc {
  void operator()(xmlDoc* aDoc) const { xmlFreeDoc(aDoc); }
};
using TDoc = std::unique_ptr<xmlDoc, TFreeDoc>;

TDoc Parse(const std::string& aXml) {
  return TDoc(xmlReadMemory(aXml.data(), static_cast<int>(aXml.size()), "small.xml", "UTF-8", 0));
}

// libxml2's own answer, for the expressions it can evaluate without the schema's functions.
int ByXPath(xmlDoc* aDoc, xmlNode* aContext, const std::string& aExpression) {
  xmlXPathContextPtr Ctx = xmlXPathNewContext(aDoc);
  Ctx->node = aContext;
  xmlXPathCompExprPtr Comp = xmlXPathCtxtCompile(Ctx, X(aExpression.c_str()));
  const int R = Comp ? xmlXPathCompiledEvalToBoolean(Comp, Ctx) : -1;
  xmlXPathFreeCompExpr(Comp);
  xmlXPathFreeContext(Ctx);
  return R;
}

const char* const kSmall =
    "<r xmlns:n='urn:n' n:t='1' a='1' b=' 5 ' e='' c='1e3' m='-'>"
    "<x v='2'>10</x><x v='abc'>20</x>"
    "<y>text<z>more</z><!-- note --></y>"
    "<n:q n:v='1'>7</n:q>"
    "<k/>"
    "<w>Ёлка</w>"
    "</r>";

TEST(RuleExpression, SmallExpressionsHaveTheirKnownValues) {
  struct TCase {
    const char* Expression;
    bool Value;
    const char* Context = nullptr;  // a child of the root by name; the root when null
  } Cases[] = {
      // node sets against numbers: some node's number
      {"x = 10", true}, {"x = 20", true}, {"x = 30", false}, {"x != 10", true}, {"x > 15", true},
      {"x < 5", false}, {"x >= 20", true}, {"x > 20", false}, {"15 < x", true}, {"20 <= x", true},
      {"x/@v = 2", true}, {"x/@v > 1", true}, {"x/@v < 0", false},
      // against strings: the text itself, or its number for an order
      {"x = '20'", true}, {"x = ' 20'", false}, {"@b = ' 5 '", true}, {"@b = '5'", false}, {"@b = 5", true},
      {"x > '15'", true}, {"y = 'textmore'", true}, {"w = 'Ёлка'", true},
      // empty sets compare false either way; an empty text is no number
      {"@missing = ''", false}, {"@missing != ''", false}, {"@missing = 0", false}, {"@missing != 0", false},
      {"@e = ''", true}, {"@e = 0", false}, {"@e != 0", true}, {"k != 1", true}, {"k = ''", true},
      // against truth values: whether the set has a node
      {"@missing = false()", true}, {"@missing != true()", true}, {"@a = true()", true}, {"x > false()", true},
      {"@missing < true()", true},
      // sets against sets: some pair
      {"x = x/@v", false}, {"x != x/@v", true}, {"x = x", true}, {"x > x/@v", true}, {"x/@v > x", false},
      {"@missing = x", false}, {"@missing != x", false}, {"x/@v = @a", false}, {"x = ./x", true},
      // NaN: unequal to everything, itself included, and in no order
      {"number('abc') = number('abc')", false}, {"number('abc') != number('abc')", true},
      {"number('abc') < 1", false}, {"number('abc') >= 1", false}, {"number('') != number('')", true},
      {"number(' 5 ') = 5", true}, {"number('1.5') = 1.5", true}, {"number('.5') = 0.5", true},
      {"number('5.') = 5", true}, {"number('+5') = 5", false}, {"number('1 2') = 12", false},
      // NaN as a truth value is false, wherever one is taken of it; beside a truth value in an order it
      // stays a number, in no order
      {"number('abc')", false}, {"number('')", false}, {"number(@missing)", false}, {"not(number('abc'))", true},
      {"boolean(number('abc'))", false}, {"number('abc') or false()", false}, {"number('abc') and true()", false},
      {"number('abc') = false()", true}, {"number('abc') = true()", false}, {"number('abc') < true()", false},
      {"number('abc') >= false()", false},
      {"usch:iif(number('abc'), 'yes', 'no') = 'no'", true}, {"usch:iif(number(x/@v), 1, 0) = 1", true},
      // libxml2 reads an exponent and a lone minus: what the documents are checked by
      {"@c = 1000", true}, {"@m = 0", true}, {"number('1e3') = 1000", true},
      // truth values and strings
      {"boolean('')", false}, {"boolean('0')", true}, {"boolean(0)", false}, {"boolean(@missing)", false},
      {"true() = 1", true}, {"false() = ''", true}, {"'a' = true()", true}, {"'5' = 5", true},
      {"'5.0' = 5", true}, {"'abc' < 1", false}, {"'abc' = 'abc'", true}, {"\"a\" != 'a'", false},
      {"not(@missing)", true}, {"not(x)", false}, {"0", false}, {"0.5", true}, {"'0'", true}, {"x", true},
      {"@missing", false}, {"''", false},
      // counts and lengths
      {"count(x) = 2", true}, {"count(q) = 0", true}, {"count(.) = 1", true}, {"count(./x) = 2", true},
      {"count(x/@v) = 2", true}, {"string-length(y) = 8", true},
      {"string-length(w) = 4", true}, {"string-length(@missing) = 0", true}, {"string-length('Ёж') = 2", true},
      {"string-length(true()) = 4", true}, {"string-length() = 17", true}, {"number() != number()", true},
      // the document's root and above
      {"count(..) = 1", true}, {"count(../..) = 0", true}, {"count(../r) = 1", true}, {"count(../@a) = 0", true},
      {"../r/@a = 1", true}, {"../@a = ''", false},
      {"../@a = 1", true, "x"}, {". = 10", true, "x"}, {"count(../../..) = 0", true, "x"},
      {"count(../x) = 2", true, "x"}, {". = 20", false, "x"}, {"number() = 10", true, "x"},
      // names in a namespace are not matched by a name without a prefix
      {"q = 7", false}, {"count(q/@v) = 0", true}, {"count(@t) = 0", true}, {"count(@a) = 1", true},
      // precedence: relations bind closer than equality, both left to right
      {"1 = 1 = 1", true}, {"2 > 1 = 1", true}, {"1 < 2 < 3", true}, {"3 > 2 > 1", false},
      {"@a = 1 or @missing", true}, {"@a = 2 and @b", false}, {"@a = 1 and (@missing or x = 20)", true},
      {"false() and false() or true()", true}, {"true() or false() and false()", true},
      // the schema's functions
      {"usch:iif(@a = 1, 'yes', 'no') = 'yes'", true}, {"usch:iif(@a = 2, 'yes', 'no') = 'yes'", false},
      {"usch:iif(false(), x, @a) = 1", true}, {"usch:iif(1, x, 'z') = 20", true},
      {"usch:iif(0, x, 'z') = 20", false}, {"usch:iif(x, @missing, 1)", false},
      {"usch:getFileName() = 'small'", true}, {"usch:getFileName() = @a", false},
  };
  TDoc Doc = Parse(kSmall);
  ASSERT_TRUE(Doc);
  xmlNode* Root = xmlDocGetRootElement(Doc.get());
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Expression);
    xmlNode* Context = C.Context ? ChildOf(Root, C.Context) : Root;
    ASSERT_NE(Context, nullptr);
    const std::optional<upd::TRuleExpression> E = upd::TRuleExpression::Compile(C.Expression, Lookup);
    ASSERT_TRUE(E.has_value());
    EXPECT_EQ(E->Holds(Context, "small"), C.Value);
    if (std::string(C.Expression).find("usch:") == std::string::npos) {
      EXPECT_EQ(ByXPath(Doc.get(), Context, C.Expression), C.Value ? 1 : 0) << "libxml2";
    }
  }
}

// Whatever goes beyond the cut-down XPath is left to libxml2, never half taken.
TEST(RuleExpression, WhatItDoesNotTakeItLeaves) {
  for (const char* Text :
       {"*", "//x", "/r", "x[1]", "x | y", "1 + 1", "-1", "$v", "string(x)", "child::x", "x/..", "@a/b", "x/@*",
        "usch:other()", "iif(1, 2, 3)", "count(1)", "count('x')", "other:iif(1, 2, 3)", "none:iif(1, 2, 3)",
        "usch:iif(1, 2)", "usch:getFileName(1)", "1e3", "1.2.3", "(x)/y", "(x)[1]", "x/text()", "node()", "n:q",
        "'unterminated", "count(x", "", "1 2", "x /y", "@ a", "x//y", "1 div 2", "2 mod 1", "x * 2", "true(1)",
        "not()", "number(1, 2)", "string-length(1)", "string-length(usch:iif(1, 'a', 2))", "x = ", "= 1", "!1",
        "1 ! = 1", "lang('ru')", "r/x/..", "..x", "...", "@v/.", "x/@v/@w", "x/¤", "§"}) {
    SCOPED_TRACE(Text);
    EXPECT_FALSE(upd::TRuleExpression::Compile(Text, Lookup).has_value());
  }
  // Nesting and chains far beyond any schema's.
  std::string Deep = "1", Long = "1";
  for (int I = 0; I < 100; ++I) Deep = "(" + Deep + ")";
  for (int I = 0; I < 2000; ++I) Long += " or 1";
  EXPECT_FALSE(upd::TRuleExpression::Compile(Deep, Lookup).has_value());
  EXPECT_FALSE(upd::TRuleExpression::Compile(Long, Lookup).has_value());
  EXPECT_TRUE(upd::TRuleExpression::Compile("((((1))))", Lookup).has_value());
}

// A schema with one rule, its test as given.
std::string OneRuleSchema(TTempFolder& aFolder, const std::string& aTest) {
  const std::string Path = aFolder.File("rules.xsd");
  std::ofstream(Path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                         "xmlns:sch=\"http://purl.oclc.org/dsdl/schematron\" "
                         "xmlns:usch=\"http://www.unisoftware.ru/schematron-extensions\">"
                         "<xs:annotation><xs:appinfo><sch:pattern><sch:rule context=\"x\"><sch:assert test=\"" +
                             aTest +
                             "\"><usch:error path=\"@v\">Нет</usch:error></sch:assert></sch:rule></sch:pattern>"
                             "</xs:appinfo></xs:annotation></xs:schema>\n";
  return Path;
}

// A rule beyond the own evaluator is still checked, by libxml2; one within it by the evaluator.
TEST(RuleExpression, ARicherRuleIsLeftToXPathAndStillChecked) {
  TTempFolder Folder;
  const std::string Document = Folder.File("small.xml");
  std::ofstream(Document) << kSmall;
  for (const auto& [Test, LeftToXPath] :
       {std::pair<const char*, bool>{"string(@v) = 'abc'", true}, {"@v = 'abc'", false}}) {
    SCOPED_TRACE(Test);
    upd::TSchematron Rules(OneRuleSchema(Folder, Test));
    EXPECT_EQ(Rules.AssertsLeftToXPath().size(), LeftToXPath ? 1u : 0u);
    const std::vector<upd::TSchemaProblem> Problems = Rules.Check(Document);
    ASSERT_EQ(Problems.size(), 1u);
    EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].ElementPath), "r/x[1]");
  }
}

TEST(RuleExpression, EveryAssertOfTheShippedSchemasIsEvaluatedByItsOwnEvaluator) {
  for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
    const upd::TSchematron Rules(kSchemaFolder + upd::SchemaFileName(Format));
    EXPECT_EQ(Rules.AssertsLeftToXPath(), std::vector<std::string>{}) << upd::SchemaFileName(Format);
  }
}

// ---- Both evaluators on the documents of the test forms and on edits of them ----

struct TAssertText {
  std::vector<std::string> Contexts;
  std::string Test;
  std::vector<std::string> Parents;  // element names the context may stand below
};

std::vector<std::string> Split(const std::string& aText, char aBy) {
  std::vector<std::string> Out;
  size_t P = 0;
  for (size_t Q; (Q = aText.find(aBy, P)) != std::string::npos; P = Q + 1) Out.push_back(aText.substr(P, Q - P));
  Out.push_back(aText.substr(P));
  return Out;
}

std::string Property(xmlNode* aNode, const char* aName) {
  const std::optional<std::string> V = Attr(aNode, aName);
  return V ? *V : std::string();
}

bool IsXs(xmlNode* aNode, const char* aName) {
  return aNode->type == XML_ELEMENT_NODE && aNode->ns &&
         xmlStrEqual(aNode->ns->href, X("http://www.w3.org/2001/XMLSchema")) && xmlStrEqual(aNode->name, X(aName));
}

// The schema's asserts, each with the names of the elements its context stands in: the element
// around the context's in the schema, or every element of the type the context is declared in.
struct TSchemaRules {
  std::vector<TAssertText> Asserts;
  std::vector<std::string> Functions;  // the values the document's function may take
};

TSchemaRules RulesOf(const std::string& aSchema) {
  TSchemaRules Out;
  TReadBack Schema(aSchema);
  xmlXPathContextPtr Ctx = xmlXPathNewContext(Schema.Doc());
  xmlXPathRegisterNs(Ctx, X("sch"), X("http://purl.oclc.org/dsdl/schematron"));
  xmlXPathRegisterNs(Ctx, X("xs"), X("http://www.w3.org/2001/XMLSchema"));
  auto Nodes = [&](const char* aPath) {
    std::vector<xmlNode*> Found;
    xmlXPathObjectPtr R = xmlXPathEvalExpression(X(aPath), Ctx);
    for (int I = 0; R && R->nodesetval && I < R->nodesetval->nodeNr; ++I) Found.push_back(R->nodesetval->nodeTab[I]);
    xmlXPathFreeObject(R);
    return Found;
  };
  for (xmlNode* Rule : Nodes("//sch:rule")) {
    std::vector<std::string> Parents;
    int Elements = 0;
    for (xmlNode* A = Rule->parent; A && A->type == XML_ELEMENT_NODE && Parents.empty(); A = A->parent) {
      if (IsXs(A, "element") && ++Elements == 2) Parents.push_back(Property(A, "name"));
      if (Elements == 1 && IsXs(A, "complexType") && !Property(A, "name").empty())
        for (xmlNode* E : Nodes(("//xs:element[@type='" + Property(A, "name") + "']").c_str()))
          Parents.push_back(Property(E, "name"));
    }
    for (xmlNode* A = Rule->children; A; A = A->next)
      if (A->type == XML_ELEMENT_NODE && (xmlStrEqual(A->name, X("assert")) || xmlStrEqual(A->name, X("report")))) {
        Out.Asserts.push_back({Split(Property(Rule, "context"), '|'), Property(A, "test"), Parents});
      }
  }
  for (xmlNode* V : Nodes("//xs:attribute[@name='Функция']//xs:enumeration")) Out.Functions.push_back(Property(V, "value"));
  xmlXPathFreeContext(Ctx);
  return Out;
}

// The location paths of a test ("../../@Функция", "ДопСвФХЖ1/@СпОбстФСЧФ", "Адрес"), and its
// numbers into aValues (its strings are the document's functions, tried each anyway).
std::vector<std::string> PathsIn(const std::string& aTest, std::set<std::string>& aValues) {
  std::vector<std::string> Out;
  auto PathChar = [](unsigned char C) {
    return C >= 0x80 || std::isalnum(C) || C == '_' || C == '.' || C == '/' || C == '@' || C == '-';
  };
  for (size_t P = 0; P < aTest.size();) {
    const char C = aTest[P];
    if (C == '\'' || C == '"') {
      const size_t End = aTest.find(C, P + 1);
      P = End + 1;
      continue;
    }
    if (!PathChar(static_cast<unsigned char>(C))) {
      ++P;
      continue;
    }
    size_t Q = P;
    while (Q < aTest.size() && PathChar(static_cast<unsigned char>(aTest[Q]))) ++Q;
    const std::string Run = aTest.substr(P, Q - P);
    size_t After = Q;
    while (After < aTest.size() && std::isspace(static_cast<unsigned char>(aTest[After]))) ++After;
    const bool Call = After < aTest.size() && (aTest[After] == '(' || aTest[After] == ':');
    if (std::isdigit(static_cast<unsigned char>(Run[0])))
      aValues.insert(Run);
    else if (!Call && Run != "and" && Run != "or")
      Out.push_back(Run);
    P = Q;
  }
  return Out;
}

// One edit of a document: at an element (by its path of child positions from the root), a chain
// of new elements added one inside the other, then an attribute set or removed, the element
// removed or its text set.
struct TEdit {
  enum TWhat { Nothing, SetAttribute, RemoveAttribute, RemoveElement, SetText };
  std::vector<int> Target;
  std::vector<std::string> Chain;
  TWhat What = Nothing;
  std::string Name, Value;
};

std::vector<int> Address(xmlNode* aNode) {
  std::vector<int> Out;
  for (xmlNode* N = aNode; N && N->parent && N->parent->type == XML_ELEMENT_NODE; N = N->parent) {
    int I = 0;
    for (xmlNode* S = N->parent->children; S != N; S = S->next) ++I;
    Out.insert(Out.begin(), I);
  }
  return Out;
}

// Makes the edit in place; what it returns puts the document back as it was.
std::function<void()> Apply(xmlDoc* aDoc, const TEdit& aEdit) {
  xmlNode* N = xmlDocGetRootElement(aDoc);
  for (int I : aEdit.Target) {
    N = N->children;
    for (int J = 0; J < I; ++J) N = N->next;
  }
  std::function<void()> Undo = [] {};
  if (!aEdit.Chain.empty()) {
    xmlNode* Top = nullptr;
    for (const std::string& Name : aEdit.Chain) {
      N = xmlNewChild(N, nullptr, X(Name.c_str()), nullptr);
      if (!Top) Top = N;
    }
    Undo = [Top] {
      xmlUnlinkNode(Top);
      xmlFreeNode(Top);
    };
  }
  const xmlChar* Name = X(aEdit.Name.c_str());
  switch (aEdit.What) {
    case TEdit::SetAttribute:
    case TEdit::RemoveAttribute:
      if (aEdit.Chain.empty()) {
        xmlChar* Old = xmlGetNoNsProp(N, Name);
        Undo = [N, Name, Old] {
          if (Old)
            xmlSetProp(N, Name, Old);
          else
            xmlUnsetProp(N, Name);
          xmlFree(Old);
        };
      }
      if (aEdit.What == TEdit::SetAttribute)
        xmlSetProp(N, Name, X(aEdit.Value.c_str()));
      else
        xmlUnsetProp(N, Name);
      break;
    case TEdit::RemoveElement: {
      xmlNode* Parent = N->parent;
      xmlNode* Next = N->next;
      xmlUnlinkNode(N);
      Undo = [N, Parent, Next] {
        if (Next)
          xmlAddPrevSibling(Next, N);
        else
          xmlAddChild(Parent, N);
      };
      break;
    }
    case TEdit::SetText:
      if (aEdit.Chain.empty()) {
        xmlNode* Was = xmlCopyNode(N, 1);
        Undo = [N, Was] {
          xmlReplaceNode(N, Was);
          xmlFreeNode(N);
        };
      }
      xmlNodeSetContent(N, X(aEdit.Value.c_str()));
      break;
    case TEdit::Nothing:
      break;
  }
  return Undo;
}

// The edits a path names from an element: each element on it removed, added (one more where
// there are some) or given a text, the attribute at its end removed or set, each with aValues.
void EditsAlong(xmlNode* aNode, const std::vector<std::string>& aSteps, size_t aStep,
                const std::set<std::string>& aValues, std::map<std::string, TEdit>& aOut) {
  if (aStep == aSteps.size() || !aNode) return;
  const std::string& Step = aSteps[aStep];
  const std::string Where = upd::Utf16ToUtf8(upd::ElementPathOf(aNode));
  auto Add = [&aOut](const std::string& aTitle, TEdit aEdit) { aOut.emplace(aTitle, std::move(aEdit)); };
  if (Step == ".") return EditsAlong(aNode, aSteps, aStep + 1, aValues, aOut);
  if (Step == "..")
    return EditsAlong(aNode->parent && aNode->parent->type == XML_ELEMENT_NODE ? aNode->parent : nullptr, aSteps,
                      aStep + 1, aValues, aOut);
  if (Step[0] == '@') {
    const std::string Name = Step.substr(1);
    Add(Where + " без @" + Name, {Address(aNode), {}, TEdit::RemoveAttribute, Name, {}});
    for (const std::string& V : aValues)
      Add(Where + " @" + Name + "='" + V + "'", {Address(aNode), {}, TEdit::SetAttribute, Name, V});
    return;
  }
  // A new element with what the rest of the path names below it.
  std::vector<std::string> Chain;
  size_t End = aStep;
  while (End < aSteps.size() && aSteps[End][0] != '@' && aSteps[End][0] != '.') Chain.push_back(aSteps[End++]);
  std::string Added = Where;
  for (const std::string& Name : Chain) Added += " +" + Name;
  Add(Added, {Address(aNode), Chain, TEdit::Nothing, {}, {}});
  for (const std::string& V : aValues) {
    if (End == aSteps.size())
      Add(Added + " '" + V + "'", {Address(aNode), Chain, TEdit::SetText, {}, V});
    else if (aSteps[End][0] == '@')
      Add(Added + " " + aSteps[End] + "='" + V + "'", {Address(aNode), Chain, TEdit::SetAttribute, aSteps[End].substr(1), V});
  }
  // The ones there are.
  for (xmlNode* C : ChildrenNamed(aNode, Step.c_str())) {
    if (aStep + 1 == aSteps.size()) {
      const std::string Here = upd::Utf16ToUtf8(upd::ElementPathOf(C));
      Add(Here + " удалён", {Address(C), {}, TEdit::RemoveElement, {}, {}});
      // An element of elements is only counted by the rules; one of text may be compared.
      if (Elements(C).empty())
        for (const std::string& V : aValues) Add(Here + " '" + V + "'", {Address(C), {}, TEdit::SetText, {}, V});
    }
    EditsAlong(C, aSteps, aStep + 1, aValues, aOut);
  }
}

std::vector<xmlNode*> ElementsNamed(xmlNode* aRoot, const std::string& aName) {
  std::vector<xmlNode*> Out;
  std::vector<xmlNode*> Pending{aRoot};
  while (!Pending.empty()) {
    xmlNode* N = Pending.back();
    Pending.pop_back();
    if (xmlStrEqual(N->name, X(aName.c_str()))) Out.push_back(N);
    const std::vector<xmlNode*> Children = Elements(N);
    Pending.insert(Pending.end(), Children.rbegin(), Children.rend());
  }
  return Out;
}

// Of rows alike, the first and the last are edited: the others would only repeat them.
std::vector<xmlNode*> FirstAndLast(std::vector<xmlNode*> aNodes) {
  if (aNodes.size() > 2) aNodes.erase(aNodes.begin() + 1, aNodes.end() - 1);
  return aNodes;
}

TDoc Copy(xmlDoc* aDoc) { return TDoc(xmlCopyDoc(aDoc, 1)); }

// The documents of the test forms: the sample of status 2 built in both formats, and the reviewed
// copies of status 1.
std::vector<std::pair<std::string, TDoc>> FormDocuments(TTempFolder& aFolder) {
  std::vector<std::pair<std::string, TDoc>> Out;
  const upd::TDeliveryNote F = SampleNote();
  for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
    auto Note = upd::NewDeliveryNoteBuilder(Format, aFolder.File16(SampleFileName(F)));
    Fill(*Note, F);
    Note->Save();
    TReadBack Back(aFolder.File(SampleFileName(F)));
    Out.emplace_back(std::string("статус 2, ") + upd::DocumentFormatName(Format), Copy(Back.Doc()));
  }
  for (const char* Fixture : {"expected-status1-501.xml", "expected-status1-503.xml"}) {
    TReadBack Back(std::string(UPD_SOURCE_DIR) + "/tests/document/fixtures/" + Fixture);
    Out.emplace_back(Fixture, Copy(Back.Doc()));
  }
  return Out;
}

TEST(RuleExpression, AgreesWithLibxml2OnEveryAssertOfTheFormsAndTheirEdits) {
  TTempFolder Folder;
  std::vector<std::pair<std::string, TDoc>> Forms = FormDocuments(Folder);
  size_t Compared = 0;
  for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
    const std::string SchemaPath = kSchemaFolder + upd::SchemaFileName(Format);
    const upd::TSchematron Rules(SchemaPath);
    const TSchemaRules Schema = RulesOf(SchemaPath);
    std::set<std::string> Values{"0", "-1", "2", "1.5", " 5 ", "", "abc", "1e3", "NaN", "99"};
    std::vector<std::pair<TAssertText, std::vector<std::string>>> Paths;
    for (const TAssertText& A : Schema.Asserts) Paths.emplace_back(A, PathsIn(A.Test, Values));
    for (const auto& [FormName, Form] : Forms) {
      // The form itself, and for a context it lacks the form with one such element added where
      // the schema places it, so that every assert is met.
      struct TBase {
        std::string Title;
        TDoc Doc;
        std::string Added;  // the context added, edited alone
      };
      std::vector<TBase> Bases;
      Bases.push_back({FormName, Copy(Form.get()), {}});
      for (const TAssertText& A : Schema.Asserts)
        for (const std::string& Context : A.Contexts) {
          xmlNode* Root = xmlDocGetRootElement(Form.get());
          if (!ElementsNamed(Root, Context).empty()) continue;
          for (const std::string& Parent : A.Parents) {
            const std::string Title = FormName + ", +" + Context + " в " + Parent;
            if (std::any_of(Bases.begin(), Bases.end(), [&](const TBase& B) { return B.Title == Title; })) continue;
            TDoc D = Copy(Form.get());
            const std::vector<xmlNode*> Places = ElementsNamed(xmlDocGetRootElement(D.get()), Parent);
            if (Places.empty()) continue;
            xmlNewChild(Places.front(), nullptr, X(Context.c_str()), nullptr);
            Bases.push_back({Title, std::move(D), Context});
          }
        }
      for (const auto& [BaseName, Base, Added] : Bases) {
        xmlNode* Root = xmlDocGetRootElement(Base.get());
        const std::string FileName = Property(Root, "ИдФайл") + ".xml";
        // A form with an element added is edited only where that element's own rules look.
        std::map<std::string, TEdit> Edits{{"без правки", {}}};
        for (const auto& [A, AssertPaths] : Paths)
          for (const std::string& Context : A.Contexts)
            if (Added.empty() || Context == Added)
              for (xmlNode* N : FirstAndLast(ElementsNamed(Root, Context)))
                for (const std::string& Path : AssertPaths) EditsAlong(N, Split(Path, '/'), 0, Values, Edits);
        xmlNode* Document = ChildOf(Root, "Документ");
        const std::string Was = Property(Document, "Функция");
        std::vector<std::string> Functions;
        if (std::find(Schema.Functions.begin(), Schema.Functions.end(), Was) == Schema.Functions.end())
          Functions.push_back(Was);
        Functions.insert(Functions.end(), Schema.Functions.begin(), Schema.Functions.end());
        for (const std::string& Function : Functions) {
          if (Document) xmlSetProp(Document, X("Функция"), X(Function.c_str()));
          for (const auto& [Title, Edit] : Edits) {
            const std::function<void()> Undo = Apply(Base.get(), Edit);
            const std::vector<std::string> Disagreements = Rules.CompareEvaluators(Base.get(), FileName);
            Undo();
            ++Compared;
            if (!Disagreements.empty()) {
              ADD_FAILURE() << upd::SchemaFileName(Format) << ", " << BaseName << ", Функция '" << Function << "', "
                            << Title << ":\n  " << Disagreements.front();
              return;
            }
          }
        }
      }
    }
  }
  // Thousands of documents, not a handful.
  EXPECT_GT(Compared, 10000u);
}

}  // namespace
