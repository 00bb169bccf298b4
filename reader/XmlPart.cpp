/*
 * Feeds one package part to libxml2's pull reader and turns its nodes into a small set of kinds.
 * Bytes flow from FPart through ReadCallback into FReader, and Next moves the reader on; the other
 * accessors ask about the node it stands on. A package exception inside the callback waits in
 * FPending until control is back in C++, while XML errors leave their text in FXmlError for Next
 * to raise.
 */
#include "reader/XmlPart.h"

#include <libxml/xmlreader.h>

#include <climits>

namespace upd {

namespace {

const char* Chars(const xmlChar* AText) { return reinterpret_cast<const char*>(AText); }

// No DTD loading, no entity substitution (neither is asked for), no network; libxml2's own
// messages go to the structured handler instead of standard error. CDATA comes as text.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

void OnXmlError(void* AContext, xmlErrorPtr AError) {
  std::string& Message = *static_cast<std::string*>(AContext);
  if (!Message.empty() || !AError || AError->level < XML_ERR_ERROR) return;
  Message = "ошибка XML в строке " + std::to_string(AError->line);
}

}  // namespace

TXmlPart::TXmlPart(TZipPackage& APackage, std::unique_ptr<TZipPart> APart, std::function<void(uint64_t)> AOnBytes)
    : FPackage(APackage), FPart(std::move(APart)), FOnBytes(std::move(AOnBytes)), FPartName(FPart->Name()) {
  // The callback can run during this call already, so the members it uses must be set up before
  // it.
  FReader = xmlReaderForIO(&TXmlPart::ReadCallback, &TXmlPart::CloseCallback, this, nullptr, nullptr, kParseOptions);
  if (!FReader) {
    if (FPending) std::rethrow_exception(FPending);
    Fail("не удалось начать разбор XML");
  }
  xmlTextReaderSetStructuredErrorHandler(FReader, &OnXmlError, &FXmlError);
}

TXmlPart::~TXmlPart() {
  if (FReader) xmlFreeTextReader(FReader);
}

void TXmlPart::Fail(const std::string& AReason) const { FPackage.Fail("часть " + FPartName + ": " + AReason); }

int TXmlPart::ReadCallback(void* AContext, char* ABuffer, int ALength) {
  TXmlPart& P = *static_cast<TXmlPart*>(AContext);
  // Once a read has failed, the part is not touched again and the first exception is kept.
  if (P.FPending) return -1;
  try {
    const int64_t N = P.FPart->Read(ABuffer, ALength);
    if (P.FOnBytes && N > 0) P.FOnBytes(static_cast<uint64_t>(N));
    return static_cast<int>(N);
  } catch (...) {
    // Carried past libxml2's frames and raised again when the read returns.
    P.FPending = std::current_exception();
    return -1;
  }
}

// Nothing to close here: FPart is owned by this object and is still read directly after the parse
// ends.
int TXmlPart::CloseCallback(void*) { return 0; }

bool TXmlPart::Next() {
  int Result;
  // Skip has already moved the reader, so its result is used up here; another read would lose the
  // node it stopped on.
  if (FSkipped) {
    FSkipped = false;
    Result = FSkipResult;
  } else {
    Result = xmlTextReaderRead(FReader);
  }
  // Looked at before Result: a failed callback can also show up as a read error, and the package's
  // own reason would be lost behind it.
  if (FPending) std::rethrow_exception(FPending);
  if (Result < 0) Fail(FXmlError.empty() ? std::string("ошибка XML") : FXmlError);
  if (Result == 0) {
    FNode = ndOther;
    // libxml2 may stop reading once the root element has ended; the rest of the part is read
    // all the same, as the checksum of the part is checked at its end.
    char Rest[4096];
    while (FPart->Read(Rest, sizeof Rest) > 0) {
    }
    return false;
  }
  switch (xmlTextReaderNodeType(FReader)) {
    case XML_READER_TYPE_ELEMENT: FNode = ndElement; break;
    case XML_READER_TYPE_END_ELEMENT: FNode = ndEnd; break;
    case XML_READER_TYPE_TEXT:
    case XML_READER_TYPE_CDATA:
    case XML_READER_TYPE_WHITESPACE:
    case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: FNode = ndText; break;
    case XML_READER_TYPE_DOCUMENT_TYPE: Fail("объявление типа документа (DOCTYPE) в части пакета недопустимо");
    case XML_READER_TYPE_ENTITY_REFERENCE: Fail("ссылка на сущность в части пакета недопустима");
    default: FNode = ndOther; break;
  }
  return true;
}

int TXmlPart::Depth() const { return xmlTextReaderDepth(FReader); }

const char* TXmlPart::Name() const { return Chars(xmlTextReaderConstLocalName(FReader)); }

bool TXmlPart::IsEmptyElement() const { return xmlTextReaderIsEmptyElement(FReader) == 1; }

// The view points into the reader's memory, so copy the text before moving on.
std::string_view TXmlPart::Text() const {
  const xmlChar* V = xmlTextReaderConstValue(FReader);
  return V ? std::string_view(Chars(V)) : std::string_view();
}

void TXmlPart::Skip() {
  // An empty element has no content or end node, so there is nothing to pass. Finish a
  // NextAttribute loop first, as the reader must stand on the element itself.
  if (FNode != ndElement || IsEmptyElement()) return;
  // In <a><b>x</b><c/></a>, skipping at b leaves the reader on c, which the following Next
  // reports. Until then FNode still says ndElement for b. An error in the skipped content is also
  // raised by that Next.
  FSkipResult = xmlTextReaderNext(FReader);
  FSkipped = true;
}

std::string TXmlPart::ElementText() {
  std::string Out;
  if (FNode != ndElement || IsEmptyElement()) return Out;
  // An end node has the depth of its start. For <si><t>x</t></si> with si at depth 1, the end of t
  // at depth 2 is passed over and the end of si stops the loop.
  const int At = Depth();
  while (Next()) {
    if (FNode == ndText) Out += Text();
    else if (FNode == ndEnd && Depth() == At) break;
  }
  return Out;
}

bool TXmlPart::NextAttribute() {
  // Namespace declarations are no attributes of the element's own.
  while (xmlTextReaderMoveToNextAttribute(FReader) == 1)
    if (xmlTextReaderIsNamespaceDecl(FReader) != 1) return true;
  // Back on the element, Name and Depth speak of it again, and a new loop starts from its first
  // attribute.
  xmlTextReaderMoveToElement(FReader);
  return false;
}

const char* TXmlPart::AttributeName() const { return Chars(xmlTextReaderConstLocalName(FReader)); }

const char* TXmlPart::AttributeNamespace() const {
  const xmlChar* N = xmlTextReaderConstNamespaceUri(FReader);
  return N ? Chars(N) : "";
}

std::string_view TXmlPart::AttributeValue() const {
  const xmlChar* V = xmlTextReaderConstValue(FReader);
  return V ? std::string_view(Chars(V)) : std::string_view();
}

// The pointer comes from this reader's dictionary, so compare it only with names from the same
// TXmlPart.
const char* TXmlPart::Intern(const char* AName) {
  return Chars(xmlTextReaderConstString(FReader, reinterpret_cast<const xmlChar*>(AName)));
}

}  // namespace upd
