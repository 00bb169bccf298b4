#include "document/uSchemaCheck.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_set>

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

std::u16string PlacedRowPath(const std::u16string& aAlonePath, size_t aRowStepEnd, int aRow, int aRowCount) {
  if (aRow <= 0 || aRowCount <= 1 || aRowStepEnd > aAlonePath.size()) return aAlonePath;
  return aAlonePath.substr(0, aRowStepEnd) + u"[" + Utf8ToUtf16(std::to_string(aRow)) + u"]" +
         aAlonePath.substr(aRowStepEnd);
}

TSchemaProblem Placed(const TRowProblem& aProblem, int aRowCount) {
  TSchemaProblem P = aProblem.Problem;
  P.ElementPath = PlacedRowPath(P.ElementPath, aProblem.RowStepEnd, aProblem.Row, aRowCount);
  return P;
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

// Element paths of a document read as a stream, where no node is left to ask: each open element
// knows its position among its namesakes so far, and a problem names the elements open when it
// was found. Whether an element has namesakes at all is known once its parent ends, so a
// problem's path is finished after the whole file has been read; the counts are kept only for
// the parents some problem passes through.
class TStreamPlaces {
 public:
  void Start(const xmlChar* aName, int aAttributeCount, const xmlChar** aAttributes) {
    ApplyPendingEnd();
    int Position = 1;
    if (FDepth > 0) Position = Count(FStack[FDepth - 1].Children, aName);
    if (FStack.size() == FDepth) FStack.emplace_back();
    TFrame& F = FStack[FDepth++];
    F.Name = aName;
    F.Position = Position;
    F.Id = FNextId++;
    F.Children.clear();
    // SAX2 hands attributes out five pointers each, the local name first.
    FAttributes.clear();
    for (int I = 0; I < aAttributeCount; ++I) FAttributes.push_back(aAttributes[I * 5]);
    FAttributesOf = F.Id;
  }
  // The validator speaks of an element after its end tag too (content missing): it stays the
  // current element until the next tag.
  void End() {
    ApplyPendingEnd();
    FPendingEnd = true;
  }
  // Text after an end tag belongs to the parent again.
  void Text() { ApplyPendingEnd(); }
  void EndDocument() { ApplyPendingEnd(); }

  bool HasCurrent() const { return FDepth > 0; }
  std::string CurrentName() const { return reinterpret_cast<const char*>(FStack[FDepth - 1].Name); }
  // Whether the current element carries an attribute of that name (read while its start tag is).
  bool CurrentHas(const std::string& aAttribute) const {
    if (FAttributesOf != FStack[FDepth - 1].Id) return false;
    for (const xmlChar* A : FAttributes)
      if (xmlStrEqual(A, reinterpret_cast<const xmlChar*>(aAttribute.c_str()))) return true;
    return false;
  }
  // The current element's path, to be finished by PathOf once the file is read.
  size_t Remember() {
    TPending P;
    for (size_t I = 0; I < FDepth; ++I) {
      P.Steps.push_back({reinterpret_cast<const char*>(FStack[I].Name), FStack[I].Position, I == 0 ? kNoParent : FStack[I - 1].Id});
      if (I > 0) FWanted.insert(FStack[I - 1].Id);
    }
    FPending.push_back(std::move(P));
    return FPending.size() - 1;
  }
  std::u16string PathOf(size_t aRemembered) const {
    std::u16string Path;
    for (const TStep& S : FPending[aRemembered].Steps) {
      int Namesakes = 1;
      if (auto It = FCounts.find({S.Parent, S.Name}); It != FCounts.end()) Namesakes = It->second;
      if (!Path.empty()) Path += u'/';
      Path += Utf8ToUtf16(S.Name);
      if (Namesakes > 1) Path += u"[" + Utf8ToUtf16(std::to_string(S.Position)) + u"]";
    }
    return Path;
  }

 private:
  static constexpr size_t kNoParent = static_cast<size_t>(-1);
  using TCounts = std::vector<std::pair<const xmlChar*, int>>;  // names come interned from the parser
  struct TFrame {
    const xmlChar* Name = nullptr;
    int Position = 1;
    size_t Id = 0;
    TCounts Children;
  };
  struct TStep {
    std::string Name;
    int Position;
    size_t Parent;
  };
  struct TPending {
    std::vector<TStep> Steps;
  };
  static int Count(TCounts& aCounts, const xmlChar* aName) {
    for (auto& [Name, N] : aCounts)
      if (Name == aName) return ++N;
    aCounts.emplace_back(aName, 1);
    return 1;
  }
  void ApplyPendingEnd() {
    if (!FPendingEnd) return;
    FPendingEnd = false;
    const TFrame& F = FStack[--FDepth];
    if (FWanted.count(F.Id))
      for (const auto& [Name, N] : F.Children) FCounts[{F.Id, reinterpret_cast<const char*>(Name)}] = N;
  }
  std::vector<TFrame> FStack;  // frames beyond FDepth are kept for their buffers
  size_t FDepth = 0;
  size_t FNextId = 0;
  bool FPendingEnd = false;
  std::vector<const xmlChar*> FAttributes;
  size_t FAttributesOf = kNoParent;
  std::vector<TPending> FPending;
  std::unordered_set<size_t> FWanted;
  std::map<std::pair<size_t, std::string>, int> FCounts;
};

struct TCollector {
  std::vector<TSchemaProblem> Problems;
  TElementPaths Paths;
  // Reading a stream: where the problems are, and which of them wait for their paths.
  TStreamPlaces* Stream = nullptr;
  std::vector<std::pair<size_t, size_t>> PendingPaths;  // problem, remembered place
};

std::string Utf8(const xmlChar* aText) { return aText ? reinterpret_cast<const char*>(aText) : ""; }

// libxml2 begins each message with the place: "Element 'X': " or "Element 'X', attribute 'Y': ",
// X being the reported element's name. The attribute, which no field of the error carries, is read
// from there, and only when the element really has it.
template <typename THas>
std::string AttributeOfPlace(const std::string& aMessage, const std::string& aElement, THas aHas) {
  const std::string Head = "Element '" + aElement + "', attribute '";
  if (aMessage.compare(0, Head.size(), Head) != 0) return {};
  const size_t End = aMessage.find("': ", Head.size());
  if (End == std::string::npos) return {};
  std::string Name = aMessage.substr(Head.size(), End - Head.size());
  return aHas(Name) ? Name : std::string();
}

// What follows the place.
std::string AfterPlace(const std::string& aMessage, const std::string& aElement, const std::string& aAttribute) {
  std::string Head = "Element '" + aElement + "'";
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
  std::string Element, Attribute;
  if (Node) {
    Element = Utf8(Node->name);
    P.ElementPath = Out->Paths.Of(Node);
    Attribute = AttributeOfPlace(Msg, Element, [Node](const std::string& aName) {
      return xmlHasProp(Node, reinterpret_cast<const xmlChar*>(aName.c_str())) != nullptr;
    });
  } else if (Out->Stream && Out->Stream->HasCurrent()) {
    TStreamPlaces& S = *Out->Stream;
    Element = S.CurrentName();
    Attribute = AttributeOfPlace(Msg, Element, [&S](const std::string& aName) { return S.CurrentHas(aName); });
    Out->PendingPaths.emplace_back(Out->Problems.size(), S.Remember());
  }
  P.Attribute = Utf8ToUtf16(Attribute);
  const std::string Account = AfterPlace(Msg, Element, Attribute);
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

namespace {
constexpr const char16_t* kNotXml = u"файл не читается как XML";
}  // namespace

TSchemaProblem NotXmlProblem(TProblemOrigin aOrigin) {
  TSchemaProblem P;
  P.Origin = aOrigin;
  P.Message = kNotXml;
  return P;
}

bool IsNotXml(const std::vector<TSchemaProblem>& aProblems) {
  return aProblems.size() == 1 && aProblems[0].Message == kNotXml && aProblems[0].ElementPath.empty() &&
         aProblems[0].Code == 0;
}

namespace {

// The parser's events as the validator passes them on: only where the elements are.
void StreamStart(void* aPlaces, const xmlChar* aName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                 int aAttributeCount, int, const xmlChar** aAttributes) {
  static_cast<TStreamPlaces*>(aPlaces)->Start(aName, aAttributeCount, aAttributes);
}
void StreamEnd(void* aPlaces, const xmlChar*, const xmlChar*, const xmlChar*) {
  static_cast<TStreamPlaces*>(aPlaces)->End();
}
void StreamText(void* aPlaces, const xmlChar*, int) { static_cast<TStreamPlaces*>(aPlaces)->Text(); }
void StreamEndDocument(void* aPlaces) { static_cast<TStreamPlaces*>(aPlaces)->EndDocument(); }

// The file as the parser reads it, counting what it has read for the progress.
struct TCountedFile {
  std::FILE* File = nullptr;
  long long Size = 0, Read = 0;
  const std::function<void(double)>* Progress = nullptr;

  static int ReadSome(void* aSelf, char* aBuffer, int aLength) {
    auto* Self = static_cast<TCountedFile*>(aSelf);
    const size_t N = std::fread(aBuffer, 1, static_cast<size_t>(aLength), Self->File);
    if (N == 0 && std::ferror(Self->File)) return -1;
    Self->Read += static_cast<long long>(N);
    if (*Self->Progress && Self->Size > 0) (*Self->Progress)(static_cast<double>(Self->Read) / static_cast<double>(Self->Size));
    return static_cast<int>(N);
  }
  // The parser closes its input when it is done with it; the file itself closes with this.
  static int Close(void*) { return 0; }
  ~TCountedFile() {
    if (File) std::fclose(File);
  }
};

}  // namespace

// The file is validated as it is read, without a tree: the memory stays the same whatever the
// number of rows.
std::vector<TSchemaProblem> TSchemaCheck::Validate(const std::string& AXmlPath,
                                                   const std::function<void(double)>& AProgress) const {
  InitXmlLibrary();
  TCountedFile File;
  File.Progress = &AProgress;
  File.File = std::fopen(AXmlPath.c_str(), "rb");
  if (!File.File) return {NotXmlProblem(TProblemOrigin::Schema)};
  if (std::fseek(File.File, 0, SEEK_END) == 0) File.Size = std::ftell(File.File);
  std::rewind(File.File);
  TStreamPlaces Places;
  TCollector Out;
  Out.Stream = &Places;
  xmlSchemaValidCtxtPtr Ctx = xmlSchemaNewValidCtxt(FSchema.get());
  if (!Ctx) throw Exception("Недостаточно памяти для проверки по схеме");
  xmlSchemaSetValidStructuredErrors(Ctx, Collect, &Out);
  xmlSAXHandler Events{};
  Events.initialized = XML_SAX2_MAGIC;
  Events.startElementNs = StreamStart;
  Events.endElementNs = StreamEnd;
  Events.characters = StreamText;
  Events.ignorableWhitespace = StreamText;
  Events.cdataBlock = StreamText;
  Events.endDocument = StreamEndDocument;
  int Result = -1;
  // The validation takes the buffer over, read or not.
  if (xmlParserInputBufferPtr Input = xmlParserInputBufferCreateIO(TCountedFile::ReadSome, TCountedFile::Close, &File,
                                                                  XML_CHAR_ENCODING_NONE)) {
    TQuietParser Quiet;
    Result = xmlSchemaValidateStream(Ctx, Input, XML_CHAR_ENCODING_NONE, &Events, &Places);
  }
  xmlSchemaFreeValidCtxt(Ctx);
  // A file that cannot be read, or stops being XML, says so alone, as a tree that cannot be built.
  if (Result < 0) return {NotXmlProblem(TProblemOrigin::Schema)};
  for (const auto& [Problem, Place] : Out.PendingPaths) Out.Problems[Problem].ElementPath = Places.PathOf(Place);
  return std::move(Out.Problems);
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
