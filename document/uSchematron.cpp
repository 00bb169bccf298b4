#include "document/uSchematron.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "document/RuleExpression.h"
#include "document/XmlTree.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {

constexpr const char* kSchematronNs = "http://purl.oclc.org/dsdl/schematron";
constexpr const char* kExtensionNs = "http://www.unisoftware.ru/schematron-extensions";

const xmlChar* X(const char* aText) { return reinterpret_cast<const xmlChar*>(aText); }
std::string Utf8(const xmlChar* aText) { return aText ? reinterpret_cast<const char*>(aText) : ""; }

bool IsElementOf(const xmlNode* aNode, const char* aNs, const char* aName) {
  return aNode->type == XML_ELEMENT_NODE && aNode->ns && xmlStrEqual(aNode->ns->href, X(aNs)) &&
         xmlStrEqual(aNode->name, X(aName));
}

std::string Property(const xmlNode* aNode, const char* aName) {
  xmlChar* V = xmlGetProp(aNode, X(aName));
  std::string S = Utf8(V);
  xmlFree(V);
  return S;
}

std::string Trimmed(const std::string& aText) {
  const size_t B = aText.find_first_not_of(" \t\r\n");
  if (B == std::string::npos) return {};
  return aText.substr(B, aText.find_last_not_of(" \t\r\n") - B + 1);
}

// What the evaluation of one check needs to know besides the document.
struct TRun {
  explicit TRun(std::string aFileName)
      : FileName(std::move(aFileName)),
        Identifier(Utf16ToUtf8(xmltree::FileIdentifier(Utf8ToUtf16(FileName)))) {}
  std::string FileName;
  std::string Identifier;  // what usch:getFileName() gives, worked out once per check
};

// usch:iif(condition, a, b): a when the condition holds, otherwise b. XPath has evaluated all
// three already; the one not taken is dropped.
// (libxml2's arity check wants its parameters named ctxt and nargs.)
void Iif(xmlXPathParserContextPtr ctxt, int nargs) {
  CHECK_ARITY(3);
  xmlXPathParserContextPtr aCtxt = ctxt;
  xmlXPathObjectPtr Otherwise = valuePop(aCtxt);
  xmlXPathObjectPtr Then = valuePop(aCtxt);
  xmlXPathObjectPtr Condition = valuePop(aCtxt);
  const bool Holds = xmlXPathCastToBoolean(Condition) != 0;
  xmlXPathFreeObject(Condition);
  xmlXPathFreeObject(Holds ? Otherwise : Then);
  valuePush(aCtxt, Holds ? Then : Otherwise);
}

// usch:getFileName(): the checked file's name without its folders and its extension.
void GetFileName(xmlXPathParserContextPtr ctxt, int nargs) {
  CHECK_ARITY(0);
  xmlXPathParserContextPtr aCtxt = ctxt;
  const auto* Run = static_cast<const TRun*>(aCtxt->context->userData);
  valuePush(aCtxt, xmlXPathNewString(X(Run ? Run->Identifier.c_str() : "")));
}

void Quiet(void*, xmlError*) {}

// The node after aNode in document order within aTop's subtree (the whole document when aTop is
// null), entering only elements; null after the last.
xmlNode* NextInOrder(xmlNode* aNode, const xmlNode* aTop = nullptr) {
  if (aNode->type == XML_ELEMENT_NODE && aNode->children) return aNode->children;
  while (aNode != aTop && !aNode->next) aNode = aNode->parent;
  return aNode && aNode != aTop ? aNode->next : nullptr;
}

// libxml2's XPath tells a function it does not know to the calling thread's generic handler too:
// quiet while rules run, the failure is reported by the result.
class TQuietXPath {
 public:
  TQuietXPath() { xmlSetGenericErrorFunc(nullptr, Ignore); }
  ~TQuietXPath() { xmlSetGenericErrorFunc(nullptr, nullptr); }
  TQuietXPath(const TQuietXPath&) = delete;
  TQuietXPath& operator=(const TQuietXPath&) = delete;

 private:
  static void Ignore(void*, const char*, ...) {}
};

struct TCompFree {
  void operator()(xmlXPathCompExpr* aComp) const { xmlXPathFreeCompExpr(aComp); }
};
using TCompiled = std::unique_ptr<xmlXPathCompExpr, TCompFree>;

struct TContextFree {
  void operator()(xmlXPathContext* aCtx) const { xmlXPathFreeContext(aCtx); }
};
using TContext = std::unique_ptr<xmlXPathContext, TContextFree>;


}  // namespace

struct TSchematron::TRules {
  // A part of an assert's message: a text, or an expression whose value goes in its place.
  struct TPart {
    std::string Text;
    TCompiled Select;
    std::string SelectText;
  };
  struct TAssert {
    std::string Context;  // as the rule writes it
    std::string TestText;
    TCompiled Test;
    // The test evaluated without libxml2's XPath, when it keeps to what that form takes.
    std::optional<TRuleExpression> Fast;
    bool Report = false;  // sch:report: fires when the test holds
    std::vector<TPart> Message;
    std::vector<std::u16string> Below;  // the element steps of the error's path
    std::u16string Attribute;           // its last step, when it names an attribute
    std::u16string Code;
  };
  // Element names looked up without a copy of the name.
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view aName) const { return std::hash<std::string_view>{}(aName); }
  };
  std::vector<TAssert> Asserts;
  // Per element name, the asserts that apply to it, in the schema's order: of each pattern, those
  // of the first rule whose context names it.
  std::unordered_map<std::string, std::vector<size_t>, THash, std::equal_to<>> ByName;
  std::vector<std::pair<std::string, std::string>> Namespaces;  // prefix, URI

  TAssert ReadAssert(xmlXPathContext* aCtx, xmlNode* aAssert, const std::string& aContext, bool aReport) const;
  // The failed asserts of one element, in the schema's order.
  void CheckElement(xmlXPathContext* aCtx, const TRun& aRun, TElementPaths& aPaths, xmlNode* aNode,
                    std::vector<TSchemaProblem>& aOut) const;

  TContext NewContext(xmlDoc* aDoc, TRun* aRun) const {
    TContext Ctx(xmlXPathNewContext(aDoc));
    if (!Ctx) throw Exception("Недостаточно памяти для проверки правил схемы");
    for (const auto& [Prefix, Uri] : Namespaces) xmlXPathRegisterNs(Ctx.get(), X(Prefix.c_str()), X(Uri.c_str()));
    xmlXPathRegisterFuncNS(Ctx.get(), X("iif"), X(kExtensionNs), Iif);
    xmlXPathRegisterFuncNS(Ctx.get(), X("getFileName"), X(kExtensionNs), GetFileName);
    Ctx->userData = aRun;
    // Thousands of rows evaluate the same tests: their node sets and values are reused rather
    // than allocated and freed for every one.
    xmlXPathContextSetCache(Ctx.get(), 1, -1, 0);
    // A failed evaluation is reported by its result; libxml2's own account goes nowhere.
    Ctx->error = Quiet;
    return Ctx;
  }

  // Whether the assert holds on the element: 1, 0, or below 0 when it cannot be evaluated.
  int Holds(const TAssert& A, xmlNode* aNode, xmlXPathContext* aCtx, const TRun& aRun) const {
    if (A.Fast) return A.Fast->Holds(aNode, aRun.Identifier) ? 1 : 0;
    aCtx->node = aNode;
    return xmlXPathCompiledEvalToBoolean(A.Test.get(), aCtx);
  }

  TCompiled Compile(xmlXPathContext* aCtx, const std::string& aExpression, const std::string& aWhere) const {
    TCompiled C(xmlXPathCtxtCompile(aCtx, X(aExpression.c_str())));
    if (!C) throw Exception("Правило схемы не компилируется (" + aWhere + "): " + aExpression);
    return C;
  }

  // The assert's message for one element, whitespace as in running text.
  std::u16string MessageAt(xmlXPathContext* aCtx, const TAssert& A) const {
    std::string S;
    for (const TPart& P : A.Message) {
      if (!P.Select) {
        S += P.Text;
        continue;
      }
      xmlXPathObjectPtr V = xmlXPathCompiledEval(P.Select.get(), aCtx);
      if (!V) throw Exception("Правило схемы не вычисляется (" + A.Context + "): " + P.SelectText);
      xmlChar* Text = xmlXPathCastToString(V);
      S += Utf8(Text);
      xmlFree(Text);
      xmlXPathFreeObject(V);
    }
    std::string Out;
    bool Blank = false;
    for (char C : S) {
      const bool Space = C == ' ' || C == '\t' || C == '\r' || C == '\n';
      if (Space) {
        Blank = !Out.empty();
        continue;
      }
      if (Blank) Out += ' ';
      Blank = false;
      Out += C;
    }
    return Utf8ToUtf16(Out);
  }
};

// One sch:assert (or sch:report) with its usch:error: the test, the message's parts, the place.
TSchematron::TRules::TAssert TSchematron::TRules::ReadAssert(xmlXPathContext* aCtx, xmlNode* A,
                                                             const std::string& aContext, bool aReport) const {
  const TRules& R = *this;
  TSchematron::TRules::TAssert T;
  T.Context = aContext;
  T.Report = aReport;
  T.TestText = Property(A, "test");
  T.Test = R.Compile(aCtx, T.TestText, aContext);
  T.Fast = TRuleExpression::Compile(T.TestText, [aCtx](const std::string& aPrefix) {
    return reinterpret_cast<const char*>(xmlXPathNsLookup(aCtx, X(aPrefix.c_str())));
  });
  for (xmlNode* E = A->children; E; E = E->next) {
    if (!IsElementOf(E, kExtensionNs, "error")) continue;
    T.Code = Utf8ToUtf16(Property(E, "code"));
    // "@A", "B", "B/@A": the element steps below the context, then the attribute.
    const std::string Path = Trimmed(Property(E, "path"));
    for (size_t P = 0; P < Path.size();) {
      size_t Q = Path.find('/', P);
      if (Q == std::string::npos) Q = Path.size();
      const std::string Step = Path.substr(P, Q - P);
      if (!Step.empty() && Step[0] == '@')
        T.Attribute = Utf8ToUtf16(Step.substr(1));
      else if (!Step.empty() && Step != ".")
        T.Below.push_back(Utf8ToUtf16(Step));
      P = Q + 1;
    }
    for (xmlNode* Part = E->children; Part; Part = Part->next) {
      if (Part->type == XML_TEXT_NODE || Part->type == XML_CDATA_SECTION_NODE) {
        T.Message.push_back({Utf8(Part->content), nullptr, {}});
      } else if (IsElementOf(Part, kExtensionNs, "value-of")) {
        const std::string Select = Property(Part, "select");
        T.Message.push_back({{}, R.Compile(aCtx, Select, aContext), Select});
      }
    }
  }
  // An assert without a message of the extension still says which rule failed.
  if (T.Message.empty()) T.Message.push_back({"Не выполнено правило схемы: " + T.TestText, nullptr, {}});
  return T;
}

TSchematron::TSchematron(const std::string& aSchemaPath) : FRules(std::make_unique<TRules>()) {
  InitXmlLibrary();
  TXmlDoc Schema = ReadXmlFile(aSchemaPath);
  if (!Schema) throw Exception("Cannot read the schema " + aSchemaPath);
  TRules& R = *FRules;
  R.Namespaces.emplace_back("usch", kExtensionNs);
  TContext Ctx = R.NewContext(Schema.get(), nullptr);

  // The namespaces in scope where an expression stands, so that its prefixes resolve.
  auto AddNamespaces = [&R](xmlDoc* aDoc, xmlNode* aNode) {
    xmlNsPtr* List = xmlGetNsList(aDoc, aNode);
    for (xmlNsPtr* N = List; N && *N; ++N)
      if ((*N)->prefix) R.Namespaces.emplace_back(Utf8((*N)->prefix), Utf8((*N)->href));
    xmlFree(List);
  };
  std::vector<xmlNode*> Patterns;
  for (xmlNode* N = xmlDocGetRootElement(Schema.get()); N;) {
    if (IsElementOf(N, kSchematronNs, "pattern")) Patterns.push_back(N);
    // Document order, without recursion; a pattern's inside is read below.
    if (N->children && !IsElementOf(N, kSchematronNs, "pattern")) {
      N = N->children;
      continue;
    }
    while (N && !N->next) N = N->parent;
    if (N) N = N->next;
  }
  for (xmlNode* Pattern : Patterns)
    for (xmlNode* Rule = Pattern->children; Rule; Rule = Rule->next)
      for (xmlNode* A = IsElementOf(Rule, kSchematronNs, "rule") ? Rule->children : nullptr; A; A = A->next) {
        AddNamespaces(Schema.get(), A);
        for (xmlNode* E = A->children; E; E = E->next)
          if (IsElementOf(E, kExtensionNs, "error")) AddNamespaces(Schema.get(), E);
      }
  // Each prefix once, bound as its last declaration binds it (as registering them all in turn
  // would): every check registers them again.
  std::vector<std::pair<std::string, std::string>> Unique;
  for (auto It = R.Namespaces.rbegin(); It != R.Namespaces.rend(); ++It)
    if (std::none_of(Unique.begin(), Unique.end(), [&It](const auto& U) { return U.first == It->first; }))
      Unique.push_back(*It);
  R.Namespaces.assign(Unique.rbegin(), Unique.rend());
  for (const auto& [Prefix, Uri] : R.Namespaces) xmlXPathRegisterNs(Ctx.get(), X(Prefix.c_str()), X(Uri.c_str()));

  for (xmlNode* Pattern : Patterns) {
    std::vector<std::string> Claimed;  // names an earlier rule of this pattern matches
    for (xmlNode* Rule = Pattern->children; Rule; Rule = Rule->next) {
      if (!IsElementOf(Rule, kSchematronNs, "rule")) continue;
      const std::string Context = Trimmed(Property(Rule, "context"));
      std::vector<std::string> Names;
      for (size_t P = 0; P <= Context.size();) {
        size_t Q = Context.find('|', P);
        if (Q == std::string::npos) Q = Context.size();
        const std::string Name = Trimmed(Context.substr(P, Q - P));
        if (Name.empty() || xmlValidateNCName(X(Name.c_str()), 0) != 0)
          throw Exception("Контекст правила схемы — не имя элемента: " + Context);
        Names.push_back(Name);
        P = Q + 1;
      }
      const size_t First = R.Asserts.size();
      for (xmlNode* A = Rule->children; A; A = A->next) {
        const bool Report = IsElementOf(A, kSchematronNs, "report");
        if (!Report && !IsElementOf(A, kSchematronNs, "assert")) continue;
        R.Asserts.push_back(R.ReadAssert(Ctx.get(), A, Context, Report));
      }
      // Of a pattern's rules, the first whose context names an element applies to it.
      for (const std::string& Name : Names) {
        if (std::find(Claimed.begin(), Claimed.end(), Name) != Claimed.end()) continue;
        Claimed.push_back(Name);
        std::vector<size_t>& Applying = R.ByName[Name];
        for (size_t I = First; I < R.Asserts.size(); ++I) Applying.push_back(I);
      }
    }
  }
}

TSchematron::~TSchematron() = default;

size_t TSchematron::AssertCount() const { return FRules->Asserts.size(); }

std::vector<TSchemaProblem> TSchematron::Check(const std::string& aXmlPath) const {
  TXmlDoc Doc = ReadXmlFile(aXmlPath);
  if (!Doc) return {NotXmlProblem(TProblemOrigin::FormatRules)};
  return Check(Doc.get(), aXmlPath);
}

std::vector<TSchemaProblem> CheckDocumentFile(const TSchemaCheck& aSchema, const TSchematron& aRules,
                                              const std::string& aXmlPath, const _xmlDoc* aWrittenFrom,
                                              const std::function<void(TCheckStep, double)>& aProgress,
                                              const TCheckedRows* aRows) {
  auto StepProgress = [&aProgress](TCheckStep aStep) -> std::function<void(double)> {
    if (!aProgress) return {};
    aProgress(aStep, 0.0);
    return [&aProgress, aStep](double aRate) { aProgress(aStep, aRate); };
  };
  std::vector<TSchemaProblem> Problems = aSchema.Validate(aXmlPath, StepProgress(TCheckStep::Schema));
  if (IsNotXml(Problems)) return Problems;
  const auto RulesProgress = StepProgress(TCheckStep::FormatRules);
  std::vector<TSchemaProblem> Broken;
  if (aWrittenFrom) {
    Broken = aRules.Check(aWrittenFrom, aXmlPath, RulesProgress, aRows);
  } else if (aRules.AssertCount() > 0) {
    TXmlDoc Doc = ReadXmlFile(aXmlPath);
    if (!Doc) return {NotXmlProblem(TProblemOrigin::Schema)};
    Broken = aRules.Check(Doc.get(), aXmlPath, RulesProgress);
  }
  for (TSchemaProblem& P : Broken) Problems.push_back(std::move(P));
  return Problems;
}

void TSchematron::TRules::CheckElement(xmlXPathContext* aCtx, const TRun& aRun, TElementPaths& aPaths,
                                       xmlNode* aNode, std::vector<TSchemaProblem>& aOut) const {
  auto It = ByName.find(std::string_view(reinterpret_cast<const char*>(aNode->name)));
  if (It == ByName.end()) return;
  for (size_t I : It->second) {
    const TAssert& A = Asserts[I];
    const int Holds = this->Holds(A, aNode, aCtx, aRun);
    if (Holds < 0) throw Exception("Правило схемы не вычисляется (" + A.Context + "): " + A.TestText);
    if ((Holds != 0) != A.Report) continue;
    TSchemaProblem P;
    P.Origin = TProblemOrigin::FormatRules;
    P.Line = static_cast<int>(xmlGetLineNo(aNode));
    P.ElementPath = aPaths.Of(aNode);
    for (const std::u16string& Step : A.Below) P.ElementPath += u"/" + Step;
    P.Attribute = A.Attribute;
    aCtx->node = aNode;
    P.Message = MessageAt(aCtx, A);
    if (!A.Code.empty()) P.Fields.push_back(A.Code);
    aOut.push_back(std::move(P));
  }
}

std::vector<TSchemaProblem> TSchematron::Check(const _xmlDoc* aDoc, const std::string& aFileName,
                                               const std::function<void(double)>& aProgress,
                                               const TCheckedRows* aRows) const {
  std::vector<TSchemaProblem> Out;
  const TRules& R = *FRules;
  xmlDoc* Doc = const_cast<xmlDoc*>(aDoc);  // XPath takes it so; nothing here changes it
  TRun Run{aFileName};
  TContext Ctx = R.NewContext(Doc, &Run);
  TQuietXPath Quiet;
  TElementPaths Paths;
  // The progress counts elements; a first pass counts them all, only when someone is told.
  size_t Elements = 0, Done = 0;
  if (aProgress)
    for (xmlNode* N = xmlDocGetRootElement(Doc); N; N = NextInOrder(N)) Elements += N->type == XML_ELEMENT_NODE;
  for (xmlNode* N = xmlDocGetRootElement(Doc); N; N = NextInOrder(N)) {
    if (aRows && N == aRows->Place)
      for (const TRowProblem& P : aRows->Problems) Out.push_back(Placed(P, aRows->Count));
    if (N->type != XML_ELEMENT_NODE) continue;
    if (aProgress && ++Done % 1024 == 0) aProgress(static_cast<double>(Done) / static_cast<double>(Elements));
    R.CheckElement(Ctx.get(), Run, Paths, N, Out);
  }
  if (aProgress) aProgress(1.0);
  return Out;
}

struct TSchematron::TRowCheck::TState {
  const TRules& Rules;
  TRun Run;
  TContext Ctx;
};

TSchematron::TRowCheck::TRowCheck(const TSchematron& aRules, const _xmlDoc* aDoc, const std::string& aFileName)
    : F(std::make_unique<TState>(TState{*aRules.FRules, TRun{aFileName}, nullptr})) {
  F->Ctx = F->Rules.NewContext(const_cast<xmlDoc*>(aDoc), &F->Run);
}

TSchematron::TRowCheck::~TRowCheck() = default;

void TSchematron::TRowCheck::Check(const _xmlNode* aRow, int aPosition) {
  TQuietXPath Quiet;
  TElementPaths Paths;
  std::vector<TSchemaProblem> Out;
  xmlNode* Top = const_cast<xmlNode*>(aRow);
  for (xmlNode* N = Top; N; N = NextInOrder(N, Top))
    if (N->type == XML_ELEMENT_NODE) F->Rules.CheckElement(F->Ctx.get(), F->Run, Paths, N, Out);
  if (Out.empty()) return;
  const size_t RowStepEnd = Paths.Of(Top).size();
  for (TSchemaProblem& P : Out) FFound.push_back(TRowProblem{aPosition, RowStepEnd, std::move(P)});
}

std::vector<std::string> TSchematron::EvaluateEveryAssert() const {
  const TRules& R = *FRules;
  std::vector<std::string> Faults;
  // One element of each name a rule applies to, below a root of no rule's name.
  TXmlDoc Doc(xmlNewDoc(X("1.0")));
  xmlNode* Root = xmlNewDocNode(Doc.get(), nullptr, X("Проверка"), nullptr);
  xmlDocSetRootElement(Doc.get(), Root);
  std::vector<std::pair<xmlNode*, size_t>> Targets;
  for (const auto& [Name, Applying] : R.ByName) {
    xmlNode* E = xmlNewChild(Root, nullptr, X(Name.c_str()), nullptr);
    for (size_t I : Applying) Targets.emplace_back(E, I);
  }
  std::vector<bool> Evaluated(R.Asserts.size(), false);
  TRun Run{"проверка.xml"};
  TContext Ctx = R.NewContext(Doc.get(), &Run);
  TQuietXPath Quiet;
  for (const auto& [Node, I] : Targets) {
    const TRules::TAssert& A = R.Asserts[I];
    if (R.Holds(A, Node, Ctx.get(), Run) < 0) {
      Faults.push_back(A.Context + ": " + A.TestText);
      continue;
    }
    try {
      Ctx->node = Node;
      R.MessageAt(Ctx.get(), A);
    } catch (const std::exception& E) {
      Faults.push_back(E.what());
      continue;
    }
    Evaluated[I] = true;
  }
  for (size_t I = 0; I < R.Asserts.size(); ++I)
    if (!Evaluated[I] && std::find_if(Targets.begin(), Targets.end(), [I](const auto& T) { return T.second == I; }) == Targets.end())
      Faults.push_back(R.Asserts[I].Context + ": правило ни к одному элементу не применяется: " + R.Asserts[I].TestText);
  return Faults;
}

std::vector<std::string> TSchematron::AssertsLeftToXPath() const {
  std::vector<std::string> Out;
  for (const TRules::TAssert& A : FRules->Asserts)
    if (!A.Fast) Out.push_back(A.Context + ": " + A.TestText);
  return Out;
}

std::vector<std::string> TSchematron::CompareEvaluators(const _xmlDoc* aDoc, const std::string& aFileName) const {
  const TRules& R = *FRules;
  xmlDoc* Doc = const_cast<xmlDoc*>(aDoc);  // XPath takes it so; nothing here changes it
  TRun Run{aFileName};
  TContext Ctx = R.NewContext(Doc, &Run);
  TQuietXPath Quiet;
  TElementPaths Paths;
  std::vector<std::string> Out;
  for (xmlNode* N = xmlDocGetRootElement(Doc); N; N = NextInOrder(N)) {
    if (N->type != XML_ELEMENT_NODE) continue;
    const auto It = R.ByName.find(std::string_view(reinterpret_cast<const char*>(N->name)));
    if (It == R.ByName.end()) continue;
    for (size_t I : It->second) {
      const TRules::TAssert& A = R.Asserts[I];
      if (!A.Fast) continue;
      Ctx->node = N;
      const int ByXPath = xmlXPathCompiledEvalToBoolean(A.Test.get(), Ctx.get());
      const int Own = A.Fast->Holds(N, Run.Identifier) ? 1 : 0;
      if (Own != ByXPath)
        Out.push_back(Utf16ToUtf8(Paths.Of(N)) + ": " + A.TestText + ": своё вычисление " + std::to_string(Own) +
                      ", libxml2 " + std::to_string(ByXPath));
    }
  }
  return Out;
}

std::shared_ptr<const TSchematron> SharedSchematron(const std::string& aSchemaPath) {
  return LoadedOncePerPath<TSchematron>(aSchemaPath);
}

}  // namespace upd
