#include "document/uSchemaCheck.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>
#include <filesystem>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/SysUtils.h"

namespace upd {

void TSchemaCheck::TSchemaFree::operator()(_xmlSchema* S) const { xmlSchemaFree(S); }

std::u16string ElementPathOf(const _xmlNode* aNode) {
  std::u16string Path;
  for (const xmlNode* N = aNode; N && N->type == XML_ELEMENT_NODE; N = N->parent) {
    // Repeated elements (goods rows) carry their position: "СведТов[2]".
    int Position = 0, Same = 0;
    for (const xmlNode* S = N->parent ? N->parent->children : nullptr; S; S = S->next) {
      if (S->type != XML_ELEMENT_NODE || xmlStrcmp(S->name, N->name) != 0) continue;
      ++Same;
      if (S == N) Position = Same;
    }
    std::u16string Step = Utf8ToUtf16(reinterpret_cast<const char*>(N->name));
    if (Same > 1) Step += u"[" + Utf8ToUtf16(std::to_string(Position)) + u"]";
    Path = Step + (Path.empty() ? u"" : u"/" + Path);
  }
  return Path;
}

namespace {

void Collect(void* AUser, const xmlError* AErr) {
  if (!AErr) return;
  auto* Out = static_cast<std::vector<TSchemaProblem>*>(AUser);
  TSchemaProblem P;
  P.Line = AErr->line;
  std::string Msg = AErr->message ? AErr->message : "";
  while (!Msg.empty() && (Msg.back() == '\n' || Msg.back() == ' ')) Msg.pop_back();
  P.Message = Utf8ToUtf16(Msg);
  if (auto* Node = static_cast<xmlNode*>(AErr->node)) P.ElementPath = ElementPathOf(Node);
  // libxml2 names the attribute in its message: "Element 'X', attribute 'Y': ...".
  const std::string Key = "attribute '";
  size_t At = Msg.find(Key);
  if (At != std::string::npos) {
    size_t End = Msg.find('\'', At + Key.size());
    if (End != std::string::npos) P.Attribute = Utf8ToUtf16(Msg.substr(At + Key.size(), End - At - Key.size()));
  }
  Out->push_back(std::move(P));
}

void Ignore(void*, const xmlError*) {}

}  // namespace

TSchemaCheck::TSchemaCheck(const std::string& ASchemaPath) {
  std::vector<TSchemaProblem> ParseErrors;
  xmlSchemaParserCtxtPtr Parser = xmlSchemaNewParserCtxt(ASchemaPath.c_str());
  if (!Parser) throw Exception("Cannot read the schema " + ASchemaPath);
  xmlSchemaSetParserStructuredErrors(Parser, reinterpret_cast<xmlStructuredErrorFunc>(Collect), &ParseErrors);
  // A schema file that is no XML is reported by the XML parser below the schema parser, to the
  // global handler: quiet it, the failure is raised below.
  xmlSetStructuredErrorFunc(nullptr, reinterpret_cast<xmlStructuredErrorFunc>(Ignore));
  FSchema.reset(xmlSchemaParse(Parser));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlSchemaFreeParserCtxt(Parser);
  if (!FSchema) {
    std::string Why = ParseErrors.empty() ? "" : ": " + Utf16ToUtf8(ParseErrors.front().Message);
    throw Exception("Cannot load the schema " + ASchemaPath + Why);
  }
}

TSchemaCheck::~TSchemaCheck() = default;

std::vector<TSchemaProblem> TSchemaCheck::Validate(const std::string& AXmlPath) const {
  std::vector<TSchemaProblem> Problems;
  xmlParserCtxtPtr PCtx = xmlNewParserCtxt();
  xmlSetStructuredErrorFunc(nullptr, reinterpret_cast<xmlStructuredErrorFunc>(Ignore));
  xmlDocPtr Doc = PCtx ? xmlCtxtReadFile(PCtx, AXmlPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING) : nullptr;
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (PCtx) xmlFreeParserCtxt(PCtx);
  if (!Doc) {
    TSchemaProblem P;
    P.Message = u"файл не читается как XML";
    Problems.push_back(P);
    return Problems;
  }
  xmlSchemaValidCtxtPtr Ctx = xmlSchemaNewValidCtxt(FSchema.get());
  xmlSchemaSetValidStructuredErrors(Ctx, reinterpret_cast<xmlStructuredErrorFunc>(Collect), &Problems);
  xmlSchemaValidateDoc(Ctx, Doc);
  xmlSchemaFreeValidCtxt(Ctx);
  xmlFreeDoc(Doc);
  return Problems;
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
  if (const char* Home = std::getenv("XDG_DATA_HOME"); Home && *Home)
    Candidates.push_back(fs::path(Home) / "upd-converter" / "schema" / aFileName);
  else if (const char* H = std::getenv("HOME"); H && *H)
    Candidates.push_back(fs::path(H) / ".local" / "share" / "upd-converter" / "schema" / aFileName);
  Candidates.push_back(fs::path("/usr/local/share/upd-converter/schema") / aFileName);
  Candidates.push_back(fs::path("/usr/share/upd-converter/schema") / aFileName);
  for (const auto& C : Candidates)
    if (fs::is_regular_file(C, Ec)) return C.string();
  return {};
}

}  // namespace upd
