#include "document/uSchemaCheck.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/SysUtils.h"

namespace upd {

void TSchemaCheck::TSchemaFree::operator()(_xmlSchema* S) const { xmlSchemaFree(S); }

void InitXmlLibrary() {
  static std::once_flag Once;
  std::call_once(Once, [] { xmlInitParser(); });
}

namespace {

bool SameName(const xmlNode* A, const xmlNode* B) {
  return A->type == XML_ELEMENT_NODE && xmlStrcmp(A->name, B->name) == 0;
}

std::u16string Step(const xmlNode* aNode, int aPosition, int aNamesakes) {
  std::u16string S = Utf8ToUtf16(reinterpret_cast<const char*>(aNode->name));
  // Repeated elements (goods rows) carry their position: "СведТов[2]".
  if (aNamesakes > 1) S += u"[" + Utf8ToUtf16(std::to_string(aPosition)) + u"]";
  return S;
}

std::u16string Joined(std::vector<std::u16string>& aSteps) {
  std::u16string Path;
  for (auto It = aSteps.rbegin(); It != aSteps.rend(); ++It) Path += (Path.empty() ? u"" : u"/") + *It;
  return Path;
}

}  // namespace

std::u16string ElementPathOf(const _xmlNode* aNode) {
  std::vector<std::u16string> Steps;
  for (const xmlNode* N = aNode; N && N->type == XML_ELEMENT_NODE; N = N->parent) {
    int Position = 0, Same = 0;
    for (const xmlNode* S = N->parent ? N->parent->children : nullptr; S; S = S->next) {
      if (!SameName(S, N)) continue;
      ++Same;
      if (S == N) Position = Same;
    }
    Steps.push_back(Step(N, Position, Same));
  }
  return Joined(Steps);
}

const TElementPaths::TPlace& TElementPaths::PlaceOf(const _xmlNode* aNode) {
  if (auto It = FPlaces.find(aNode); It != FPlaces.end()) return It->second;
  // The whole sibling list at once: each element learns its position, the first of each name
  // keeps the count, and the others look it up there.
  std::unordered_map<std::string, const xmlNode*> First;
  const xmlNode* Siblings = aNode->parent ? aNode->parent->children : aNode;
  for (const xmlNode* S = Siblings; S; S = S->next) {
    if (S->type != XML_ELEMENT_NODE) continue;
    auto [It, New] = First.try_emplace(reinterpret_cast<const char*>(S->name), S);
    FPlaces[S].Position = ++FCounts[It->second];
    if (!aNode->parent) break;
  }
  for (const xmlNode* S = Siblings; S; S = S->next) {
    if (S->type != XML_ELEMENT_NODE) continue;
    FPlaces[S].Namesakes = FCounts[First[reinterpret_cast<const char*>(S->name)]];
    if (!aNode->parent) break;
  }
  return FPlaces[aNode];
}

std::u16string TElementPaths::Of(const _xmlNode* aNode) {
  std::vector<std::u16string> Steps;
  for (const xmlNode* N = aNode; N && N->type == XML_ELEMENT_NODE; N = N->parent) {
    const TPlace& P = PlaceOf(N);
    Steps.push_back(Step(N, P.Position, P.Namesakes));
  }
  return Joined(Steps);
}

namespace {

struct TCollector {
  std::vector<TSchemaProblem> Problems;
  TElementPaths Paths;
};

std::string Utf8(const xmlChar* aText) { return aText ? reinterpret_cast<const char*>(aText) : ""; }

// libxml2 begins each message with the place: "Element 'X': " or "Element 'X', attribute 'Y': ",
// X being the reported node's name. The attribute, which no field of the error carries, is read
// from there, and only when the element really has it.
std::string AttributeOfPlace(const std::string& aMessage, const xmlNode* aNode) {
  const std::string Head = "Element '" + Utf8(aNode->name) + "', attribute '";
  if (aMessage.compare(0, Head.size(), Head) != 0) return {};
  const size_t End = aMessage.find("': ", Head.size());
  if (End == std::string::npos) return {};
  std::string Name = aMessage.substr(Head.size(), End - Head.size());
  return xmlHasProp(aNode, reinterpret_cast<const xmlChar*>(Name.c_str())) ? Name : std::string();
}

// What follows the place.
std::string AfterPlace(const std::string& aMessage, const xmlNode* aNode, const std::string& aAttribute) {
  std::string Head = "Element '" + (aNode ? Utf8(aNode->name) : std::string()) + "'";
  if (!aAttribute.empty()) Head += ", attribute '" + aAttribute + "'";
  Head += ": ";
  return aMessage.compare(0, Head.size(), Head) == 0 ? aMessage.substr(Head.size()) : aMessage;
}

// The names of "( a, b, c )" that closes a content problem's account.
std::vector<std::u16string> ExpectedNames(const std::string& aText) {
  std::vector<std::u16string> Names;
  const size_t Close = aText.rfind(" )");
  const size_t Open = Close == std::string::npos ? std::string::npos : aText.rfind("( ", Close);
  if (Open == std::string::npos) return Names;
  const std::string List = aText.substr(Open + 2, Close - Open - 2);
  for (size_t P = 0; P <= List.size();) {
    size_t Q = List.find(", ", P);
    if (Q == std::string::npos) Q = List.size();
    std::string Name = List.substr(P, Q - P);
    // A namespace, when there is one, comes in braces before the name.
    if (size_t C = Name.rfind('}'); C != std::string::npos) Name.erase(0, C + 1);
    if (!Name.empty()) Names.push_back(Utf8ToUtf16(Name));
    P = Q + 2;
  }
  return Names;
}

// The type a value failed: the quoted name after the quoted value, when the type has one.
std::u16string FailedType(const std::string& aText, const std::string& aValue) {
  const std::string Quoted = "'" + aValue + "'";
  if (aText.compare(0, Quoted.size(), Quoted) != 0) return {};
  const size_t Open = aText.find('\'', Quoted.size());
  const size_t Close = Open == std::string::npos ? Open : aText.find('\'', Open + 1);
  return Close == std::string::npos ? std::u16string() : Utf8ToUtf16(aText.substr(Open + 1, Close - Open - 1));
}

void Collect(void* AUser, xmlError* AErr) {
  if (!AErr) return;
  auto* Out = static_cast<TCollector*>(AUser);
  TSchemaProblem P;
  P.Origin = TProblemOrigin::Schema;
  P.Code = AErr->code;
  P.Line = AErr->line;
  std::string Msg = AErr->message ? AErr->message : "";
  while (!Msg.empty() && (Msg.back() == '\n' || Msg.back() == ' ')) Msg.pop_back();
  P.Message = Utf8ToUtf16(Msg);
  // libxml2 passes its values in order and stops at the first it has not.
  for (const char* F : {AErr->str1, AErr->str2, AErr->str3}) {
    if (!F) break;
    P.Fields.push_back(Utf8ToUtf16(F));
  }
  const auto* Node = static_cast<const xmlNode*>(AErr->node);
  if (Node && Node->type != XML_ELEMENT_NODE) Node = nullptr;
  std::string Attribute;
  if (Node) {
    P.ElementPath = Out->Paths.Of(Node);
    Attribute = AttributeOfPlace(Msg, Node);
    P.Attribute = Utf8ToUtf16(Attribute);
  }
  const std::string Account = AfterPlace(Msg, Node, Attribute);
  switch (P.Code) {
    case XML_SCHEMAV_ELEMENT_CONTENT:
      P.Expected = ExpectedNames(Account);
      // libxml2 gives one code to an element standing where it may not and to children missing
      // at the end; only its account tells the two apart.
      P.ContentEnded = Account.compare(0, 8, "Missing ") == 0;
      break;
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1:
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_2:
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_3:
      if (AErr->str1) P.TypeName = FailedType(Account, AErr->str1);
      break;
    default:
      break;
  }
  Out->Problems.push_back(std::move(P));
}

void Ignore(void*, xmlError*) {}

// The parser's errors go to a handler of the calling thread: quiet them while it reads a file whose
// failure is reported otherwise.
class TQuietParser {
 public:
  TQuietParser() { xmlSetStructuredErrorFunc(nullptr, Ignore); }
  ~TQuietParser() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
  TQuietParser(const TQuietParser&) = delete;
  TQuietParser& operator=(const TQuietParser&) = delete;
};

}  // namespace

TSchemaCheck::TSchemaCheck(const std::string& ASchemaPath) {
  InitXmlLibrary();
  TCollector ParseErrors;
  xmlSchemaParserCtxtPtr Parser = xmlSchemaNewParserCtxt(ASchemaPath.c_str());
  if (!Parser) throw Exception("Cannot read the schema " + ASchemaPath);
  xmlSchemaSetParserStructuredErrors(Parser, Collect, &ParseErrors);
  {
    // A schema file that is no XML is reported by the XML parser below the schema parser, to the
    // global handler: quiet it, the failure is raised below.
    TQuietParser Quiet;
    FSchema.reset(xmlSchemaParse(Parser));
  }
  xmlSchemaFreeParserCtxt(Parser);
  if (!FSchema) {
    std::string Why = ParseErrors.Problems.empty() ? "" : ": " + Utf16ToUtf8(ParseErrors.Problems.front().Message);
    throw Exception("Cannot load the schema " + ASchemaPath + Why);
  }
}

TSchemaCheck::~TSchemaCheck() = default;

void TXmlDocFree::operator()(_xmlDoc* aDoc) const { xmlFreeDoc(aDoc); }

TXmlDoc ReadXmlFile(const std::string& aPath) {
  InitXmlLibrary();
  TXmlDoc Doc;
  if (xmlParserCtxtPtr PCtx = xmlNewParserCtxt()) {
    TQuietParser Quiet;
    Doc.reset(xmlCtxtReadFile(PCtx, aPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlFreeParserCtxt(PCtx);
  }
  return Doc;
}

TSchemaProblem NotXmlProblem(TProblemOrigin aOrigin) {
  TSchemaProblem P;
  P.Origin = aOrigin;
  P.Message = u"файл не читается как XML";
  return P;
}

std::vector<TSchemaProblem> TSchemaCheck::Validate(const std::string& AXmlPath) const {
  TXmlDoc Doc = ReadXmlFile(AXmlPath);
  if (!Doc) return {NotXmlProblem(TProblemOrigin::Schema)};
  return Validate(Doc.get());
}

std::vector<TSchemaProblem> TSchemaCheck::Validate(_xmlDoc* ADoc) const {
  TCollector Out;
  // The compiled schema is shared; everything a run changes lives in its own context.
  xmlSchemaValidCtxtPtr Ctx = xmlSchemaNewValidCtxt(FSchema.get());
  if (!Ctx) throw Exception("Недостаточно памяти для проверки по схеме");
  xmlSchemaSetValidStructuredErrors(Ctx, Collect, &Out);
  xmlSchemaValidateDoc(Ctx, ADoc);
  xmlSchemaFreeValidCtxt(Ctx);
  return std::move(Out.Problems);
}

std::shared_ptr<const TSchemaCheck> SharedSchema(const std::string& ASchemaPath) {
  return LoadedOncePerPath<TSchemaCheck>(ASchemaPath);
}

std::string TSchemaCheck::FindDefaultSchema(const std::string& aFileName) {
  namespace fs = std::filesystem;
  std::vector<fs::path> Candidates;
  std::error_code Ec;
  const fs::path Exe = ExecutablePath();
  if (!Exe.empty()) {
    Candidates.push_back(Exe.parent_path() / "schema" / aFileName);
    Candidates.push_back(Exe.parent_path().parent_path() / "share" / "upd-converter" / "schema" / aFileName);
  }
  if (const TUserFolder Data = UserDataFolder(); !Data.Path.empty())
    Candidates.push_back(fs::path(Data.Path) / "upd-converter" / "schema" / aFileName);
  Candidates.push_back(fs::path("/usr/local/share/upd-converter/schema") / aFileName);
  Candidates.push_back(fs::path("/usr/share/upd-converter/schema") / aFileName);
  for (const auto& C : Candidates)
    if (fs::is_regular_file(C, Ec)) return C.string();
  return {};
}

}  // namespace upd
