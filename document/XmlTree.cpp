#include "document/XmlTree.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/SysUtils.h"

namespace upd::xmltree {

namespace {

// Characters XML 1.0 has no way to carry, not even as a character reference.
bool IsXmlChar(char16_t C) {
  if (C < 0x20) return C == 0x09 || C == 0x0A || C == 0x0D;
  return C != 0xFFFE && C != 0xFFFF;
}

[[noreturn]] void RaiseNoMemory() { throw Exception("Недостаточно памяти для XML-документа"); }

[[noreturn]] void RaiseSaveError(const std::string& aPath, int aError) {
  throw Exception("Не удалось записать XML-файл \"" + aPath + "\": " + std::generic_category().message(aError));
}

}  // namespace

std::string ToUtf8(const std::u16string& aText) {
  for (char16_t C : aText) {
    if (!IsXmlChar(C)) {
      std::u16string Clean;
      Clean.reserve(aText.size());
      for (char16_t D : aText)
        if (IsXmlChar(D)) Clean += D;
      return Utf16ToUtf8(Clean);
    }
  }
  return Utf16ToUtf8(aText);
}

bool IsElement(TNode aNode, const char* aName) {
  return aNode->type == XML_ELEMENT_NODE && xmlStrEqual(aNode->name, X(aName));
}

TNode FindChild(TNode aParent, const char* aName) {
  for (TNode C = aParent->children; C; C = C->next)
    if (IsElement(C, aName)) return C;
  return nullptr;
}

TNode AppendChild(TNode aParent, const char* aName) {
  TNode N = xmlNewDocNode(aParent->doc, nullptr, X(aName), nullptr);
  if (!N) RaiseNoMemory();
  xmlAddChild(aParent, N);
  return N;
}

// A block removed earlier comes back at the end of its parent when a later call has data for it.
TNode Child(TNode aParent, const char* aName) {
  TNode N = FindChild(aParent, aName);
  return N ? N : AppendChild(aParent, aName);
}

TNode Path(TNode aFrom, std::initializer_list<const char*> aNames) {
  TNode N = aFrom;
  for (const char* Name : aNames) N = Child(N, Name);
  return N;
}

TNode InsertInOrder(TNode aParent, const char* aName, std::initializer_list<const char*> aOrder) {
  auto Rank = [&aOrder](const xmlChar* aChildName) {
    size_t R = 0;
    for (const char* Name : aOrder) {
      if (xmlStrEqual(aChildName, X(Name))) return R;
      ++R;
    }
    return R;  // unknown names go last
  };
  const size_t Mine = Rank(X(aName));
  // From the end: the children stand in the schema's order already, and a new goods row belongs
  // at or next to the end, so each insertion costs the few elements after its place, not the
  // thousands of rows before it.
  TNode After = nullptr;
  for (TNode C = aParent->last; C; C = C->prev) {
    if (C->type != XML_ELEMENT_NODE) continue;
    if (Rank(C->name) <= Mine) {
      After = C;
      break;
    }
  }
  TNode Before = After ? After->next : aParent->children;
  while (Before && Before->type != XML_ELEMENT_NODE) Before = Before->next;
  if (!Before) return AppendChild(aParent, aName);
  TNode N = xmlNewDocNode(aParent->doc, nullptr, X(aName), nullptr);
  if (!N) RaiseNoMemory();
  xmlAddPrevSibling(Before, N);
  return N;
}

void FreeNode(TNode aNode) {
  xmlUnlinkNode(aNode);
  xmlFreeNode(aNode);
}

void RemoveChild(TNode aParent, const char* aName) {
  if (TNode N = FindChild(aParent, aName)) FreeNode(N);
}

void SetAttrUtf8(TNode aNode, const char* aName, const std::string& aValue) {
  if (!xmlSetProp(aNode, X(aName), X(aValue))) RaiseNoMemory();
}

void SetAttr(TNode aNode, const char* aName, const std::u16string& aValue) {
  SetAttrUtf8(aNode, aName, ToUtf8(aValue));
}

bool SetAttrIfNotBlank(TNode aNode, const char* aName, const std::u16string& aValue) {
  if (IsBlank(aValue)) return false;
  SetAttr(aNode, aName, aValue);
  return true;
}

void SetText(TNode aNode, const std::string& aUtf8) {
  while (TNode C = aNode->children) FreeNode(C);
  TNode T = xmlNewDocText(aNode->doc, X(aUtf8));
  if (!T) RaiseNoMemory();
  xmlAddChild(aNode, T);
}

void SetDocumentHeading(TNode aDoc, int aStatus) {
  SetAttrUtf8(aDoc, "КНД", "1115131");
  SetAttrUtf8(aDoc, "Функция", aStatus == 1 ? "СЧФДОП" : "ДОП");
  SetAttrUtf8(aDoc, "ПоФактХЖ",
              "Документ об отгрузке товаров (выполнении работ), передаче имущественных прав "
              "(документ об оказании услуг)");
  SetAttrUtf8(aDoc, "НаимДокОпр",
              aStatus == 1 ? "Счет-фактура и документ об отгрузке товаров (выполнении работ), передаче "
                             "имущественных прав (документ об оказании услуг)"
                           : "Документ об отгрузке товаров (выполнении работ), передаче имущественных прав "
                             "(Документ об оказании услуг)");
  // The full stops are literal in these formats, so the regional separators play no part.
  SetAttr(aDoc, "ДатаИнфПр", FormatDateTime(u"dd.mm.yyyy", Now()));
  SetAttr(aDoc, "ВремИнфПр", FormatDateTime(u"hh.nn.ss", Now()));
}

void FillShipper(TNode aBlock, const std::u16string& aName, const std::u16string& aITN, const std::u16string& aKPP,
                 const std::u16string& aAddress, bool aCountryName) {
  TNode Id = AppendChild(aBlock, "ИдСв");
  if (aITN.size() == 12) {
    TNode Ip = AppendChild(Id, "СвИП");
    SetAttr(Ip, "ИННФЛ", aITN);
    std::vector<std::u16string> Words;
    for (size_t I = 0; I < aName.size();) {
      while (I < aName.size() && aName[I] <= u' ') ++I;
      size_t E = I;
      while (E < aName.size() && aName[E] > u' ') ++E;
      if (E > I) Words.push_back(aName.substr(I, E - I));
      I = E;
    }
    if (!Words.empty() && Words.front() == u"ИП") Words.erase(Words.begin());
    std::u16string Patronymic;
    for (size_t I = 2; I < Words.size(); ++I) Patronymic += (I > 2 ? u" " : u"") + Words[I];
    TNode Fio = AppendChild(Ip, "ФИО");
    SetAttr(Fio, "Фамилия", Words.size() > 0 ? Words[0] : std::u16string());
    SetAttr(Fio, "Имя", Words.size() > 1 ? Words[1] : std::u16string());
    SetAttrIfNotBlank(Fio, "Отчество", Patronymic);
  } else {
    TNode Ul = AppendChild(Id, "СвЮЛУч");
    SetAttr(Ul, "НаимОрг", aName);
    SetAttr(Ul, "ИННЮЛ", aITN);
    SetAttrIfNotBlank(Ul, "КПП", aKPP);
  }
  if (IsBlank(aAddress)) return;
  TNode Info = AppendChild(AppendChild(aBlock, "Адрес"), "АдрИнф");
  SetAttrUtf8(Info, "КодСтр", "643");
  if (aCountryName) SetAttrUtf8(Info, "НаимСтран", "Россия");
  SetAttr(Info, "АдрТекст", aAddress);
}

xmlDoc* NewDocument(const char* aRootName) {
  xmlInitParser();
  xmlDoc* Doc = xmlNewDoc(X("1.0"));
  if (!Doc) RaiseNoMemory();
  // Element and attribute names kept once for the whole document, not once per goods row.
  Doc->dict = xmlDictCreate();
  if (!Doc->dict) {
    xmlFreeDoc(Doc);
    RaiseNoMemory();
  }
  TNode Root = xmlNewDocNode(Doc, nullptr, X(aRootName), nullptr);
  if (!Root) {
    xmlFreeDoc(Doc);
    RaiseNoMemory();
  }
  xmlDocSetRootElement(Doc, Root);
  // Real namespace declarations, so that the file reads back with them as such.
  xmlNewNs(Root, X("http://www.w3.org/2001/XMLSchema"), X("xsd"));
  xmlNewNs(Root, X("http://www.w3.org/2001/XMLSchema-instance"), X("xsi"));
  return Doc;
}

// "\" and ":" part a Windows path, "/" ours.
std::u16string FileIdentifier(const std::u16string& aPath) {
  auto IsDelimiter = [](char16_t C) { return C == u'\\' || C == u'/' || C == u':'; };
  size_t NameStart = 0;
  for (size_t I = aPath.size(); I > 0; --I)
    if (IsDelimiter(aPath[I - 1])) {
      NameStart = I;
      break;
    }
  std::u16string Name = Trim(aPath.substr(NameStart));
  // The extension is taken from the untrimmed path, so trailing blanks count in its length.
  size_t ExtLen = 0;
  size_t Dot = aPath.rfind(u'.');
  if (Dot != std::u16string::npos && Dot >= NameStart) ExtLen = aPath.size() - Dot;
  if (ExtLen <= Name.size()) Name.erase(Name.size() - ExtLen);
  return Name;
}

namespace {

// Where libxml2's serializer writes: the temporary file, keeping the system's error of a failed
// write, which libxml2 itself only counts as a failure.
struct TFileSink {
  int Fd = -1;
  int Error = 0;

  static int Write(void* aSelf, const char* aBytes, int aLength) {
    auto* Self = static_cast<TFileSink*>(aSelf);
    if (int E = WriteAll(Self->Fd, std::string_view(aBytes, static_cast<size_t>(aLength)))) {
      Self->Error = E;
      return -1;
    }
    return aLength;
  }
  static int Close(void*) { return 0; }  // the descriptor is the atomic save's
};

}  // namespace

namespace {

// The byte of each character of the first 65536 that windows-1251 has; 0 for the others (NUL is
// ASCII and never asked for here).
const std::array<unsigned char, 0x10000>& Windows1251Bytes() {
  static const std::array<unsigned char, 0x10000> Table = [] {
    std::array<unsigned char, 0x10000> T{};
    for (unsigned B = 1; B < 0x80; ++B) T[B] = static_cast<unsigned char>(B);
    for (unsigned B = 0x80; B < 0x100; ++B) {
      const char Byte = static_cast<char>(B);
      const std::u16string C = AnsiToUnicode(std::string_view(&Byte, 1), 1251);
      // The byte the code page leaves undefined (0x98) decodes to U+FFFD, or to the C1 control of
      // its number where the converter keeps a round trip; the code page has no C1 controls, and
      // libxml2's own encoder writes them as references.
      if (C.size() == 1 && C[0] != 0xFFFD && (C[0] < 0x80 || C[0] > 0x9F)) T[C[0]] = static_cast<unsigned char>(B);
    }
    return T;
  }();
  return Table;
}

// libxml2's output function: *aInLength bytes of UTF-8 in, at most *aOutLength bytes out; both
// come back as what was consumed and produced. A character the code page lacks stops the
// conversion before it with -2; an incomplete one at the end waits for the rest.
int Utf8ToWindows1251(unsigned char* aOut, int* aOutLength, const unsigned char* aIn, int* aInLength) {
  if (!aOut || !aOutLength || !aInLength) return -1;
  if (!aIn) {  // the start of the output: nothing to write for a code page without a state
    *aOutLength = 0;
    *aInLength = 0;
    return 0;
  }
  const auto& Table = Windows1251Bytes();
  const int InEnd = *aInLength, OutEnd = *aOutLength;
  int In = 0, Out = 0;
  int Result = 0;
  while (In < InEnd && Out < OutEnd) {
    const unsigned char Lead = aIn[In];
    if (Lead < 0x80) {
      aOut[Out++] = Lead;
      ++In;
      continue;
    }
    const int Length = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 0;
    if (Length == 0) {
      Result = -2;
      break;
    }
    if (In + Length > InEnd) break;
    char32_t Code = Lead & (0xFF >> (Length + 1));
    for (int I = 1; I < Length; ++I) Code = (Code << 6) | (aIn[In + I] & 0x3F);
    const unsigned char Byte = Code < 0x10000 ? Table[Code] : 0;
    if (Byte == 0) {
      Result = -2;
      break;
    }
    aOut[Out++] = Byte;
    In += Length;
  }
  *aInLength = In;
  *aOutLength = Out;
  return Result < 0 ? Result : Out;
}

// UTF-8 text appended in windows-1251, a character the code page lacks as a decimal character
// reference: what libxml2's encoder does with it.
void AppendWindows1251(std::string_view aUtf8, std::string& aOut) {
  const auto& Table = Windows1251Bytes();
  for (size_t I = 0; I < aUtf8.size();) {
    const auto Lead = static_cast<unsigned char>(aUtf8[I]);
    if (Lead < 0x80) {
      aOut += static_cast<char>(Lead);
      ++I;
      continue;
    }
    const size_t Length = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : 2;
    char32_t Code = Lead & (0xFF >> (Length + 1));
    for (size_t K = 1; K < Length && I + K < aUtf8.size(); ++K)
      Code = (Code << 6) | (static_cast<unsigned char>(aUtf8[I + K]) & 0x3F);
    I += Length;
    if (const unsigned char Byte = Code < 0x10000 ? Table[Code] : 0)
      aOut += static_cast<char>(Byte);
    else
      aOut += "&#" + std::to_string(static_cast<uint32_t>(Code)) + ";";
  }
}

// A text as libxml2 escapes it: in an attribute's quotes also the quote and the white space a
// parser would fold; in an element's content only what would read as markup, and CR.
void AppendEscaped(const xmlChar* aText, bool aInAttribute, std::string& aOut) {
  for (const char* C = reinterpret_cast<const char*>(aText); *C; ++C) {
    switch (*C) {
      case '<': aOut += "&lt;"; break;
      case '>': aOut += "&gt;"; break;
      case '&': aOut += "&amp;"; break;
      case '\r': aOut += "&#13;"; break;
      case '\n': aOut += aInAttribute ? "&#10;" : "\n"; break;
      case '\t': aOut += aInAttribute ? "&#9;" : "\t"; break;
      case '"': aOut += aInAttribute ? "&quot;" : "\""; break;
      default: aOut += *C;
    }
  }
}

// A row as libxml2's indented serialization writes an element at aLevel, in UTF-8: attributes
// escaped as it escapes them, an empty element closed at once, children on lines of their own
// unless the element holds text, which then keeps everything below it on its line.
void AppendElement(TNode aNode, int aLevel, bool aIndented, std::string& aOut) {
  aOut += '<';
  aOut += reinterpret_cast<const char*>(aNode->name);
  for (xmlAttr* A = aNode->properties; A; A = A->next) {
    aOut += ' ';
    aOut += reinterpret_cast<const char*>(A->name);
    aOut += "=\"";
    for (TNode T = A->children; T; T = T->next)
      if (T->type == XML_TEXT_NODE && T->content) AppendEscaped(T->content, true, aOut);
    aOut += '"';
  }
  if (!aNode->children) {
    aOut += "/>";
    return;
  }
  aOut += '>';
  bool Indented = aIndented;
  for (TNode C = aNode->children; C && Indented; C = C->next)
    if (C->type == XML_TEXT_NODE || C->type == XML_CDATA_SECTION_NODE || C->type == XML_ENTITY_REF_NODE) Indented = false;
  if (Indented) aOut += '\n';
  for (TNode C = aNode->children; C; C = C->next) {
    if (C->type == XML_ELEMENT_NODE) {
      if (Indented) aOut.append(static_cast<size_t>(aLevel + 1) * 2, ' ');
      AppendElement(C, aLevel + 1, Indented, aOut);
    } else if (C->type == XML_TEXT_NODE && C->content) {
      AppendEscaped(C->content, false, aOut);
    } else {
      throw Exception("Строка товаров содержит узел, который не записывается");
    }
    if (Indented) aOut += '\n';
  }
  if (Indented) aOut.append(static_cast<size_t>(aLevel) * 2, ' ');
  aOut += "</";
  aOut += reinterpret_cast<const char*>(aNode->name);
  aOut += '>';
}

}  // namespace

xmlCharEncodingHandlerPtr Windows1251Encoder() {
  static xmlCharEncodingHandler Handler = [] {
    xmlCharEncodingHandler H{};
    H.name = const_cast<char*>("windows-1251");
    H.output = Utf8ToWindows1251;
    return H;
  }();
  return &Handler;
}

// The placeholder's text, found again in the serialized document: a comment, which no value of
// the form can produce (their "<" is always escaped).
constexpr char kRowsMark[] = "rows";

TRowSpool::~TRowSpool() = default;

void TRowSpool::Open(TNode aTable) {
  FPlace = xmlNewDocComment(aTable->doc, X(kRowsMark));
  if (!FPlace) RaiseNoMemory();
  xmlAddChild(aTable, FPlace);
  FLevel = 0;
  for (TNode N = aTable; N && N->type == XML_ELEMENT_NODE; N = N->parent) ++FLevel;
}

TNode TRowSpool::NewRow(const char* aName) {
  TNode N = xmlNewDocNode(FPlace->doc, nullptr, X(aName), nullptr);
  if (!N) RaiseNoMemory();
  xmlAddPrevSibling(FPlace, N);
  return N;
}

void TRowSpool::Close(TNode aRow) {
  // As the whole document's serialization writes a child at this depth: its indentation, the
  // element, the end of the line (a test holds the two to the same bytes).
  FRow.assign(static_cast<size_t>(FLevel) * 2, ' ');
  AppendElement(aRow, FLevel, true, FRow);
  FRow += '\n';
  FreeNode(aRow);
  // Chunks of about a megabyte, so that growing never copies what is already written.
  constexpr size_t kChunk = size_t(1) << 20;
  if (FText.empty() || FText.back().size() + FRow.size() * 4 > kChunk) {
    FText.emplace_back();
    FText.back().reserve(kChunk + FRow.size() * 4);
  }
  AppendWindows1251(FRow, FText.back());
  ++FCount;
}

namespace {

// The serialized document, made in memory: for one whose rows are spliced in afterwards.
struct TMemorySink {
  std::string Bytes;
  static int Write(void* aSelf, const char* aBytes, int aLength) {
    static_cast<TMemorySink*>(aSelf)->Bytes.append(aBytes, static_cast<size_t>(aLength));
    return aLength;
  }
};

}  // namespace

void SaveDocument(xmlDoc* aDoc, const std::u16string& aPath, const TRowSpool* aRows) {
  // libxml2's own serializer, as its file saving uses it (declaration, two-space indentation,
  // character references for what windows-1251 lacks), written to the file as it goes rather
  // than made whole in memory first: a note of many thousands of rows needs no second copy. The
  // file itself is opened here so that it can be written atomically.
  const std::string Path = Utf16ToUtf8(aPath);
  // A table without rows is written as if the placeholder had never been there.
  TNode Place = aRows ? aRows->Place() : nullptr;
  TNode PlaceParent = nullptr, PlaceNext = nullptr;
  if (Place && aRows->Count() == 0) {
    PlaceParent = Place->parent;
    PlaceNext = Place->next;
    xmlUnlinkNode(Place);
    Place = nullptr;
  }
  bool NotEncoded = false;
  const int Error = SaveFileAtomically(
      Path,
      [aDoc, aRows, Place, &NotEncoded](int aFd) {
        TFileSink Sink{aFd};
        TMemorySink Memory;
        xmlCharEncodingHandlerPtr Encoder = Windows1251Encoder();
        xmlOutputBufferPtr Out =
            !Encoder ? nullptr
            : Place  ? xmlOutputBufferCreateIO(TMemorySink::Write, nullptr, &Memory, Encoder)
                     : xmlOutputBufferCreateIO(TFileSink::Write, TFileSink::Close, &Sink, Encoder);
        if (!Out) {
          NotEncoded = true;
          return IoErrorNumber();
        }
        // Closes the buffer whatever happened; below zero when a write or the encoding failed.
        if (xmlSaveFormatFileTo(Out, aDoc, "windows-1251", 1) < 0) {
          if (Sink.Error) return Sink.Error;
          NotEncoded = true;
          return IoErrorNumber();
        }
        if (!Place) return 0;
        // The placeholder's line gives way to the rows.
        const std::string_view Bytes = Memory.Bytes;
        const size_t Mark = Bytes.find(std::string("<!--") + kRowsMark + "-->");
        const size_t LineStart = Bytes.rfind('\n', Mark) + 1;
        const size_t LineEnd = Bytes.find('\n', Mark) + 1;
        if (int E = WriteAll(aFd, Bytes.substr(0, LineStart))) return E;
        for (const std::string& Chunk : aRows->Text())
          if (int E = WriteAll(aFd, Chunk)) return E;
        return WriteAll(aFd, Bytes.substr(LineEnd));
      },
      ".xml.tmp");
  if (PlaceParent) {
    if (PlaceNext)
      xmlAddPrevSibling(PlaceNext, aRows->Place());
    else
      xmlAddChild(PlaceParent, aRows->Place());
  }
  if (NotEncoded)
    throw Exception("Не удалось записать XML-файл \"" + Path + "\": документ не переводится в кодировку windows-1251");
  // The name never holds a half-written document: a failed save leaves the old file or none.
  if (Error) RaiseSaveError(Path, Error);
}

}  // namespace upd::xmltree
