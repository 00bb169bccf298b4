/*
 * Recognises exchange files and checks one against the schema and the rules of its own format
 * version. CheckExchangeFile reads the file into a tree, refuses it with a reason if it is broken
 * or of another kind, and then runs both checks over that same tree. Their problems go together
 * through ExchangeProblemLines, which groups them by the value they concern and asks PrintedPlace
 * where that value stands on the printed form. The outcome tells apart a file that was refused,
 * one that could not be checked for want of a schema, and one that was found right or wrong.
 */
#include "app/uExchangeFile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <string_view>

#include "app/uInput.h"
#include "app/uSchemaReport.h"
#include "document/uDeliveryNoteBuilder.h"
#include "document/uSchematron.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/SysUtils.h"
#include "prepare/uDM.h"

namespace upd {

namespace {

// The options every read of a stranger's file takes: no network, no DTD loaded, entities left as
// they stand (an external one is never fetched), libxml2's limits of size and depth kept (no
// XML_PARSE_HUGE), and no message of the parser's own on a terminal.
constexpr int kReadOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// libxml2 keeps names in UTF-8, so this constant is compared with them byte for byte, without
// conversion.
constexpr std::string_view kRootName = "Файл";
// The value of the КНД attribute that CheckExchangeFile accepts; a file with another one is
// refused.
constexpr std::string_view kDeliveryNoteForm = "1115131";

// The local name of the file's first element; empty when the file is no XML as far as that.
std::string FirstElementName(const std::string& APath) {
  InitXmlLibrary();
  // The streaming reader builds no tree and is left at the first element, so a large file costs
  // little to recognise.
  xmlTextReaderPtr Reader = xmlReaderForFile(APath.c_str(), nullptr, kReadOptions);
  if (!Reader) return {};
  std::string Name;
  // The reader returns 1 for each node, 0 at the end and -1 on an error. Comments, processing
  // instructions and a document type before the root are passed over.
  while (xmlTextReaderRead(Reader) == 1) {
    if (xmlTextReaderNodeType(Reader) != XML_READER_TYPE_ELEMENT) continue;
    // The name belongs to the reader, so it is copied before the reader is freed.
    if (const xmlChar* N = xmlTextReaderConstLocalName(Reader)) Name = reinterpret_cast<const char*>(N);
    break;
  }
  xmlFreeTextReader(Reader);
  return Name;
}

// A null node, a missing attribute and an empty one all give an empty string. CheckExchangeFile
// relies on this when the file has no Документ element.
std::string Attr(const xmlNode* ANode, const char* AName) {
  if (!ANode) return {};
  // xmlGetProp returns a copy that the caller must free with xmlFree.
  xmlChar* Value = xmlGetProp(ANode, reinterpret_cast<const xmlChar*>(AName));
  if (!Value) return {};
  std::string S = reinterpret_cast<const char*>(Value);
  xmlFree(Value);
  return S;
}

// Looks at the direct children only and returns the first that matches, whatever its namespace.
// The node still belongs to the document and must not outlive it.
const xmlNode* Child(const xmlNode* AParent, std::string_view AName) {
  for (const xmlNode* N = AParent ? AParent->children : nullptr; N; N = N->next)
    if (N->type == XML_ELEMENT_NODE && AName == reinterpret_cast<const char*>(N->name)) return N;
  return nullptr;
}

// The file read into a tree, or why not: libxml2's record of what stopped it.
struct TReadFile {
  // Null when the file could not be read; the other fields then hold the first error, if one was
  // recorded.
  TXmlDoc Doc;
  int Code = 0;
  int Line = 0;
  std::string Message;
};

// The first error the parser met: what stopped it (the last one is often only its consequence,
// "extra content", "premature end"). Kept through libxml2's handler of this thread, which also
// keeps its messages off the terminal.
void KeepFirstError(void* AFile, const xmlError* AError) {
  // A nonzero Code marks that an error is already kept. Warnings are passed over, or one that did
  // no harm could take the place of the real cause.
  auto* R = static_cast<TReadFile*>(AFile);
  if (!AError || R->Code != 0 || AError->level < XML_ERR_ERROR) return;
  R->Code = AError->code;
  R->Line = AError->line;
  R->Message = AError->message ? AError->message : "";
}

TReadFile ReadStrangersFile(const std::string& APath) {
  InitXmlLibrary();
  TReadFile R;
  xmlParserCtxtPtr Ctx = xmlNewParserCtxt();
  if (!Ctx) throw Exception("Недостаточно памяти для чтения XML-файла");
  // The handler writes into the local R, so it has to be taken off again before this function
  // returns. Otherwise a later error on this thread would write through a dangling pointer.
  xmlSetStructuredErrorFunc(&R, [](void* AFile, xmlErrorPtr AError) { KeepFirstError(AFile, AError); });
  // Without the recovery option libxml2 gives no tree for a file that is not well formed, so a
  // null Doc is the sign of a refusal.
  R.Doc.reset(xmlCtxtReadFile(Ctx, APath.c_str(), nullptr, kReadOptions));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlFreeParserCtxt(Ctx);
  // The parser can report an error, such as an undeclared namespace prefix, and still deliver a
  // tree. The code is cleared then, since nothing stopped the reading.
  if (R.Doc) R.Code = 0;
  return R;
}

// Why a file that did not read as XML was refused, in the user's words.
std::u16string ReadRefusal(const TReadFile& ARead, const std::u16string& AFile) {
  // The first test that matches decides the wording. Some limits are known by the parser's message
  // and not by its code, so the texts searched for below must agree with libxml2's own wording.
  const std::string& M = ARead.Message;
  // A line of 0 means that no position was recorded, and the message then leaves it out.
  const std::u16string Where = ARead.Line > 0 ? u" (строка " + IntToStr(ARead.Line) + u")" : u"";
  if (M.find("Excessive depth") != std::string::npos)
    return u"Файл " + AFile + u" не проверен: элементы в нём вложены глубже, чем на 256 уровней" + Where +
           u", — так глубоко программа XML не читает, и в файле обмена такой вложенности не бывает.";
  if (ARead.Code == XML_ERR_ENTITY_LOOP || M.find("huge") != std::string::npos ||
      M.find("Huge") != std::string::npos || M.find("amplification") != std::string::npos ||
      M.find("too large") != std::string::npos || M.find("limit") != std::string::npos)
    return u"Файл " + AFile + u" не проверен: он выходит за пределы, в которых программа читает XML (слишком длинное "
                              u"значение или слишком много подстановок)" + Where + u".";
  if (ARead.Code == XML_ERR_UNSUPPORTED_ENCODING || ARead.Code == XML_ERR_UNKNOWN_ENCODING)
    return u"Файл " + AFile + u" не проверен: кодировка, названная в его заголовке, программе неизвестна. Файл обмена "
                              u"записывают в кодировке windows-1251.";
  if (ARead.Code == XML_ERR_INVALID_CHAR || ARead.Code == XML_ERR_INVALID_ENCODING ||
      M.find("not proper UTF-8") != std::string::npos)
    return u"Файл " + AFile + u" не проверен: в нём есть байты, которых нет в кодировке, названной в его заголовке" +
           Where + u". Сохраните файл заново в кодировке windows-1251.";
  // Whatever the tests above did not recognise ends here, with the general answer.
  return u"Файл " + AFile + u" не проверен: он не читается как XML — ошибка разметки" + Where +
         u". Возможно, файл повреждён или скачан не полностью.";
}

// What a file whose root is not that of an exchange file is.
std::u16string ForeignRootRefusal(const xmlNode* ARoot, const std::u16string& AFile) {
  // A document may have no root and a root no namespace; both then count as empty text. The
  // namespace is compared whole, and a match only adds a remark about the kind of table.
  const std::string Name = ARoot && ARoot->name ? reinterpret_cast<const char*>(ARoot->name) : "";
  const std::string Namespace = ARoot && ARoot->ns && ARoot->ns->href ? reinterpret_cast<const char*>(ARoot->ns->href) : "";
  const bool Spreadsheet = Namespace == "urn:schemas-microsoft-com:office:spreadsheet";
  return AFile + u" — это XML-файл с корневым элементом " + QuotedValue(Utf8ToUtf16(Name)) +
         (Spreadsheet ? u" (таблица Excel «Таблица XML 2003»)" : u"") +
         u", а не файл обмена УПД (его корневой элемент — «Файл») и не книга Excel. Таблицу откройте в Excel или "
         u"LibreOffice Calc и сохраните как книгу Excel (.xlsx или .xls).";
}

// An element path's steps without their positions, and the position of each (0 without one).
struct TSteps {
  std::vector<std::u16string> Names;
  std::vector<int> Positions;
  // Gives the position at the first step of that name. A step written without a position gives 0
  // and an absent one gives -1, which is why Has tests for zero or more.
  int PositionOf(std::u16string_view AName) const {
    for (size_t I = 0; I < Names.size(); ++I)
      if (Names[I] == AName) return Positions[I];
    return -1;
  }
  bool Has(std::u16string_view AName) const { return PositionOf(AName) >= 0; }
  // The step after AName, empty when none.
  std::u16string After(std::u16string_view AName) const {
    for (size_t I = 0; I + 1 < Names.size(); ++I)
      if (Names[I] == AName) return Names[I + 1];
    return {};
  }
};

// The path "Файл/Документ/СведТов[3]" gives the names Файл, Документ, СведТов and the positions 0,
// 0, 3. A slash at the start yields an empty first name.
TSteps SplitPath(const std::u16string& APath) {
  TSteps S;
  // The loop also runs when P equals the length, so an empty path gives one empty step and Names
  // is not left empty.
  for (size_t P = 0; P <= APath.size();) {
    size_t Q = APath.find(u'/', P);
    if (Q == std::u16string::npos) Q = APath.size();
    std::u16string Step = APath.substr(P, Q - P);
    int Position = 0;
    if (const size_t B = Step.find(u'['); B != std::u16string::npos) {
      for (size_t I = B + 1; I < Step.size() && Step[I] >= u'0' && Step[I] <= u'9'; ++I)
        Position = std::min(Position * 10 + (Step[I] - u'0'), 1000000000);
      // The bracket is cut off only after its digits are read, so that steps compare by their bare
      // names.
      Step.erase(B);
    }
    S.Names.push_back(Step);
    S.Positions.push_back(Position);
    P = Q + 1;
  }
  return S;
}

// A goods row's column by the form's numbers, from the attribute or the element below the row.
std::u16string GoodsColumn(const TSteps& ASteps, const std::u16string& AAttribute) {
  // Several attributes may share a column: the three that hold declaration or tracing numbers all
  // lead to column 11.
  static const std::pair<std::u16string_view, std::u16string_view> kByAttribute[] = {
      {u"НомСтр", u"№ п/п"}, {u"КодТов", u"А"}, {u"НаимТов", u"1"}, {u"КодВидТов", u"1а"},
      {u"ОКЕИ_Тов", u"2"}, {u"НаимЕдИзм", u"2а"}, {u"КолТов", u"3"}, {u"ЦенаТов", u"4"},
      {u"СтТовБезНДС", u"5"}, {u"НалСт", u"7"}, {u"СтТовУчНал", u"9"}, {u"КодПроисх", u"10"},
      {u"КрНаимСтрПр", u"10а"}, {u"НомерТД", u"11"}, {u"НомерДТ", u"11"}, {u"НомТовПрослеж", u"11"},
      {u"ЕдИзмПрослеж", u"12"}, {u"НаимЕдИзмПрослеж", u"12а"}, {u"КолВЕдПрослеж", u"13"},
  };
  static const std::pair<std::u16string_view, std::u16string_view> kByElement[] = {
      {u"Акциз", u"6"}, {u"СумНал", u"8"}, {u"КодВидТов", u"1а"}, {u"КрНаимСтрПр", u"10а"},
      {u"СвТД", u"10, 11"}, {u"СвДТ", u"10, 11"},
  };
  // The attribute is tried first because it is the more exact: КодПроисх below СвТД gives column
  // 10, while СвТД without a known attribute gives "10, 11". With neither known the result is
  // empty, and only the row is named.
  for (const auto& [Name, Column] : kByAttribute)
    if (AAttribute == Name) return std::u16string(Column);
  for (const auto& [Name, Column] : kByElement)
    if (std::find(ASteps.Names.begin(), ASteps.Names.end(), Name) != ASteps.Names.end()) return std::u16string(Column);
  return {};
}

// A party's lines: its name, address and ИНН/КПП under the form's line numbers ("2", "2а", "2б").
struct TPartyLines {
  std::u16string_view Element;  // СвПрод, СвПокуп
  const char16_t* Name;         // "строка (2) — Продавец"
  const char16_t* Address;
  const char16_t* InnKpp;
};

// An empty result means that the path is not this party's or has no line of its own here;
// PrintedPlace then goes on to its other tables.
std::u16string PartyPlace(const TSteps& ASteps, const std::u16string& AAttribute, const TPartyLines& AParty) {
  if (!ASteps.Has(AParty.Element)) return {};
  // The address is tested first, so a problem anywhere below Адрес is placed on the address line,
  // whichever attribute it concerns.
  if (ASteps.Has(u"Адрес")) return AParty.Address;
  // This has to precede the test for ИдСв: a number below СвПрод/ИдСв belongs to line (2б), while
  // any other attribute there falls to the name, line (2).
  if (AAttribute == u"ИННЮЛ" || AAttribute == u"ИННФЛ" || AAttribute == u"КПП") return AParty.InnKpp;
  if (ASteps.Has(u"ИдСв")) return AParty.Name;
  return {};
}

}  // namespace

bool IsExchangeFile(const std::u16string& AFileName) {
  // The kind is sniffed first, and only the two kinds that may turn out to be XML text are opened
  // with the XML reader.
  switch (SniffInputKind(AFileName)) {
    case TInputKind::XmlSpreadsheet:
    case TInputKind::Text:
      return HasExchangeRoot(AFileName);
    default:
      return false;
  }
}

// Only the first element is looked at. A file that breaks off further on still counts as an
// exchange file here, and CheckExchangeFile is the one to explain what is wrong with it.
bool HasExchangeRoot(const std::u16string& AFileName) { return FirstElementName(Utf16ToUtf8(AFileName)) == kRootName; }

std::vector<std::u16string> FolderInputs(const std::u16string& AFolder) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::u16string, std::u16string>> Found;  // by the name in lower case
  std::error_code Ec;
  // The calls that take an error code do not throw. A folder that cannot be opened gives an empty
  // list, and an error on the way ends the loop with the files found so far.
  for (fs::directory_iterator It(fs::path(Utf16ToUtf8(AFolder)), Ec), End; !Ec && It != End; It.increment(Ec)) {
    // A separate code, so that one entry whose state cannot be read is skipped; with Ec it would
    // end the whole loop.
    std::error_code Ignored;
    // Subfolders are passed over and not searched.
    if (!It->is_regular_file(Ignored)) continue;
    const std::u16string Name = Utf8ToUtf16(It->path().filename().string());
    const std::u16string Path = Utf8ToUtf16(It->path().string());
    const std::u16string Extension = TDM::LowerCaseExtension(Name);
    const bool Workbook = Extension == u".xls" || Extension == u".xlsx" || Extension == u".xlsm";
    // Workbooks are taken by their extension, without being opened. Any other file is looked into,
    // so an exchange file is found whatever its extension.
    if (Workbook || IsExchangeFile(Path)) Found.emplace_back(WideLowerCase(Name), Path);
  }
  // Sorted by the lower-case name and then by the path: a.xlsx comes before B.xls, and two names
  // that differ only in case still have a fixed order.
  std::sort(Found.begin(), Found.end());
  std::vector<std::u16string> Inputs;
  for (auto& [Key, Path] : Found) Inputs.push_back(std::move(Path));
  return Inputs;
}

// The tests go from the narrowest place to the widest, and the first that matches answers: goods
// row, totals, party, then single elements and attributes. An empty result means that no printed
// place is known, and the caller leaves the remark out.
std::u16string PrintedPlace(const std::u16string& APath, const std::u16string& AAttribute) {
  const TSteps S = SplitPath(APath);
  const std::u16string& A = AAttribute;
  if (S.Has(u"СведТов")) {
    // A step without a position counts as the first row. "СведТов[3]" with the attribute НалСт
    // gives "товар 3, графа 7".
    const int Row = std::max(S.PositionOf(u"СведТов"), 1);
    const std::u16string Column = GoodsColumn(S, A);
    return u"товар " + IntToStr(Row) + (Column.empty() ? u"" : u", графа " + Column);
  }
  if (S.Has(u"ВсегоОпл")) {
    std::u16string Column = A == u"СтТовБезНДСВсего" ? u"5" : A == u"СтТовУчНалВсего" ? u"9" : u"";
    // The tax total is known by its element and not by an attribute, so this test overrides the
    // column chosen above.
    if (S.Has(u"СумНалВсего")) Column = u"8";
    return u"строка «Всего к оплате»" + (Column.empty() ? u"" : u", графа " + Column);
  }
  static const TPartyLines kParties[] = {
      {u"СвПрод", u"строка (2) — Продавец", u"строка (2а) — Адрес", u"строка (2б) — ИНН/КПП продавца"},
      {u"СвПокуп", u"строка (6) — Покупатель", u"строка (6а) — Адрес", u"строка (6б) — ИНН/КПП покупателя"},
  };
  for (const TPartyLines& Party : kParties)
    if (std::u16string P = PartyPlace(S, A, Party); !P.empty()) return P;
  // Steps are compared by their whole names, so ДокПодтвОтгр does not cover ДокПодтвОтгрНом and
  // each needs its own entry.
  static const std::pair<std::u16string_view, std::u16string_view> kByElement[] = {
      {u"ИспрСчФ", u"строка (1а) — Исправление № … от …"},
      {u"ИспрДок", u"строка (1а) — Исправление № … от …"},
      {u"ГрузОт", u"строка (3) — Грузоотправитель и его адрес"},
      {u"ГрузПолуч", u"строка (4) — Грузополучатель и его адрес"},
      {u"СвПРД", u"строка (5) — К платежно-расчетному документу"},
      {u"ДокПодтвОтгр", u"строка (5а) — Документ об отгрузке"},
      {u"ДокПодтвОтгрНом", u"строка (5а) — Документ об отгрузке"},
      {u"ДенИзм", u"строка (7) — Валюта: наименование, код"},
      {u"ОснПер", u"[8] Основание передачи (сдачи) / получения (приемки)"},
      {u"БезДокОснПер", u"[8] Основание передачи (сдачи) / получения (приемки)"},
      {u"СвТранГруз", u"[9] Данные о транспортировке и грузе"},
      {u"Подписант", u"[10] Товар (груз) передал — должность, ф.и.о."},
  };
  // Elements go before attributes, because one attribute name can occur in several places: ДатаДок
  // below ДокПодтвОтгрНом means line (5а), and only without such an element does it mean line (1).
  for (const auto& [Name, Place] : kByElement)
    if (S.Has(Name)) return std::u16string(Place);
  static const std::pair<std::u16string_view, std::u16string_view> kByAttribute[] = {
      {u"НомерСчФ", u"строка (1) — Счет-фактура № … от …"}, {u"НомерДок", u"строка (1) — Счет-фактура № … от …"},
      {u"ДатаСчФ", u"строка (1) — Счет-фактура № … от …"},  {u"ДатаДок", u"строка (1) — Счет-фактура № … от …"},
      {u"КодОКВ", u"строка (7) — Валюта: наименование, код"}, {u"НаимОКВ", u"строка (7) — Валюта: наименование, код"},
      {u"ИдГосКон", u"строка (8) — Идентификатор государственного контракта, договора (соглашения)"},
      {u"ДатаПер", u"[11] Дата отгрузки, передачи (сдачи)"},
      {u"СодОпер", u"[12] Иные сведения об отгрузке, передаче"},
      {u"НаимЭконСубСост", u"[14] Наименование экономического субъекта — составителя документа"},
      {u"Функция", u"«Статус:» — 1 или 2"},
  };
  for (const auto& [Name, Place] : kByAttribute)
    if (A == Name) return std::u16string(Place);
  return {};
}

std::vector<std::u16string> ExchangeProblemLines(const std::vector<TSchemaProblem>& AProblems) {
  // One line per value: what the problems of one attribute (its length and its pattern, say) or
  // of one element say is joined on it, the value quoted once, in the order the check met them.
  struct TLine {
    std::u16string Place, Value;
    std::vector<std::u16string> Findings;
  };
  std::vector<TLine> Lines;
  // Maps the text of a place to an index in Lines. An index stays right when the vector grows,
  // which a pointer into it would not.
  std::unordered_map<std::u16string, size_t> ByPlace;
  for (const TSchemaProblem& P : AProblems) {
    const bool MissingAttribute = P.Origin == TProblemOrigin::Schema && P.Code == XML_SCHEMAV_CVC_COMPLEX_TYPE_4;
    // A required attribute that is missing is named by the rule's text; its place is that of the
    // value it would hold.
    const std::u16string Attribute = MissingAttribute && P.Attribute.empty() && !P.Fields.empty() ? P.Fields[0] : P.Attribute;
    // A problem without a path is put down to the root element.
    const std::u16string Path = P.ElementPath.empty() ? std::u16string(u"Файл") : P.ElementPath;
    std::u16string Place = u"Элемент " + QuotedValue(Path);
    if (!Attribute.empty() && !MissingAttribute) Place += u", атрибут " + QuotedValue(Attribute);
    if (const std::u16string Printed = PrintedPlace(Path, Attribute); !Printed.empty())
      Place += u" (печатная форма: " + Printed + u")";
    // "«value» — what is wrong": the value goes with the line, the rest is its finding.
    std::u16string Finding = SchemaRuleText(P), Value;
    // In "«12» — неверно" the closing quote is at index 3: four characters, «12», become the
    // value, and the text from index 7 on is the finding. A text of another shape stays whole,
    // with no value.
    if (const size_t Dash = Finding.find(u"» — "); !Finding.empty() && Finding[0] == u'«' && Dash != std::u16string::npos) {
      Value = Finding.substr(0, Dash + 1);
      Finding.erase(0, Dash + 4);
    }
    // Lines.size() is the index the new line will get, so the push_back below must follow at once
    // and only for a new place.
    auto [It, New] = ByPlace.try_emplace(Place, Lines.size());
    if (New) Lines.push_back({Place, Value, {}});
    // The reference is taken after the push_back, which may move the whole vector.
    TLine& L = Lines[It->second];
    // The first value found stays. A line opened by a finding without a value takes it from a
    // later one.
    if (L.Value.empty()) L.Value = Value;
    // The same finding on the same place is written once, so the schema and the rules do not
    // repeat each other.
    if (std::find(L.Findings.begin(), L.Findings.end(), Finding) == L.Findings.end()) L.Findings.push_back(Finding);
  }
  std::vector<std::u16string> Texts;
  for (const TLine& L : Lines) {
    // The result reads "Ошибка! place: «value» — finding; finding." and the value with its dash is
    // left out when there is none.
    std::u16string T = u"Ошибка! " + L.Place + u": " + (L.Value.empty() ? u"" : L.Value + u" — ");
    for (size_t I = 0; I < L.Findings.size(); ++I) T += (I ? u"; " : u"") + L.Findings[I];
    Texts.push_back(T + u".");
  }
  return Texts;
}

TRunResult CheckExchangeFile(const std::u16string& AFileName, IRunUI& AUI, const TRunOptions& AOptions) {
  TRunResult Result;
  // Set before the first return, so that refusals carry it as well.
  Result.InputChecked = true;
  const std::u16string File = QuotedValue(AFileName);
  // Each refusal goes both to the log and into Failure, and the returned copy has no OutputFile,
  // because that is set only after the last refusal.
  auto Refused = [&](const std::u16string& AText) {
    AddRunWarning(AUI, AText);
    Result.Outcome = TRunOutcome::Failed;
    Result.Failure = AText;
    return Result;
  };
  AUI.ReportStatus(u"Чтение XML-файла…");
  const std::string Path = Utf16ToUtf8(AFileName);
  const TReadFile Read = ReadStrangersFile(Path);
  if (!Read.Doc) return Refused(ReadRefusal(Read, File));
  CheckInterrupt();
  const xmlNode* Root = xmlDocGetRootElement(Read.Doc.get());
  // The root is tested before anything else is asked of the tree, so that a foreign file is told
  // what it is and not what it lacks.
  if (!Root || kRootName != reinterpret_cast<const char*>(Root->name)) return Refused(ForeignRootRefusal(Root, File));
  // An exchange file has no document type: one that declares it may name other files or
  // addresses as its entities. They were never fetched; the file is not taken either.
  if (Read.Doc->intSubset || Read.Doc->extSubset)
    return Refused(u"Файл " + File + u" не проверен: в нём есть объявление типа документа (<!DOCTYPE …>) — в файле "
                                     u"обмена его не бывает, а через его сущности XML-файл может ссылаться на другие "
                                     u"файлы и адреса в сети. Такой файл программа не читает.");
  const xmlNode* Document = Child(Root, "Документ");
  const std::string Form = Attr(Document, "КНД");
  // A missing КНД, or a missing Документ, is not refused here: the file goes on to the schema
  // check.
  if (!Form.empty() && Form != kDeliveryNoteForm)
    return Refused(File + u" — это файл обмена другой формы (КНД " + QuotedValue(Utf8ToUtf16(Form)) +
                   u"), а не УПД (КНД 1115131): такие файлы программа не проверяет.");
  const std::string Version = Attr(Root, "ВерсФорм");
  // The starting value has no meaning of its own. Format is used only once FindDocumentFormat has
  // accepted the version.
  TDocumentFormat Format = df503;
  if (!FindDocumentFormat(Version, Format))
    return Refused(File + (Version.empty() ? std::u16string(u" — это файл обмена без версии формата (нет атрибута «ВерсФорм»)")
                                           : u" — это файл обмена формата " + QuotedValue(Utf8ToUtf16(Version))) +
                   u", а программа проверяет УПД форматов 5.01 и 5.03.");
  const std::u16string FormatName = Utf8ToUtf16(DocumentFormatName(Format));

  AddRunLog(AUI, u"Проверка XML-файла " + File + u": УПД формата " + FormatName);
  // The old format is only warned about; the check goes on with the schema of that version.
  if (Format == df501) AddRunWarning(AUI, u"Формат 5.01 операторы ЭДО не принимают с 1 апреля 2025 года.");
  const std::string Function = Attr(Document, "Функция");
  if (Function == "СЧФДОП") AddRunLog(AUI, u"УПД со статусом 1 (счёт-фактура и передаточный документ)");
  else if (Function == "ДОП") AddRunLog(AUI, u"УПД со статусом 2 (передаточный документ)");
  // The format prescribes windows-1251; some systems write UTF-8, which libxml2 read all the same.
  const std::string Encoding = Read.Doc->encoding ? reinterpret_cast<const char*>(Read.Doc->encoding) : "";
  // Compared in lower case, because the header may spell the name in capitals. An empty name means
  // that the header gives none, and the warning says so.
  if (AnsiLowerCase(Encoding) != "windows-1251")
    AddRunWarning(AUI, u"Предупреждение: файл " + File + u" записан в кодировке " +
                           (Encoding.empty() ? std::u16string(u"UTF-8 (в заголовке она не указана)")
                                             : QuotedValue(Utf8ToUtf16(Encoding))) +
                           u", а формат требует windows-1251: оператор ЭДО может его не принять.");

  // Nothing is written: the result names the checked file itself, and every outcome from here on
  // carries it.
  Result.OutputFile = AFileName;
  // The schema of the file's own version: the one the user named for that version, else the
  // shipped one.
  const std::string SchemaPath = AOptions.Format == Format && !AOptions.SchemaPath.empty()
                                     ? AOptions.SchemaPath
                                     : TSchemaCheck::FindDefaultSchema(SchemaFileName(Format));
  // Both stay null until loaded, and the test after the try block reads them to tell whether the
  // check can run.
  std::shared_ptr<const TSchemaCheck> Schema;
  std::shared_ptr<const TSchematron> Rules;
  // A schema that fails to load does not end the run with an exception. If only the rules fail,
  // Schema is set and Rules is null, and the file is not checked by halves.
  try {
    if (!SchemaPath.empty()) {
      Schema = SharedSchema(SchemaPath);
      Rules = SharedSchematron(SchemaPath);
    }
  } catch (const std::exception&) {
  }
  if (!Schema || !Rules) {
    AddRunWarning(AUI, u"Проверка по схеме не выполнена: схема формата " + FormatName + u" (" +
                           Utf8ToUtf16(SchemaFileName(Format)) +
                           u") не найдена или не загружается — программа установлена не полностью. Установите её заново.");
    // Unchecked and not Failed: the file was read and recognised, but no verdict on it was
    // reached.
    Result.Outcome = TRunOutcome::Unchecked;
    return Result;
  }
  AUI.ReportStatus(u"Проверка по схеме…");
  // The tree read at the start is used again, so both checks judge the same content even if the
  // file on disk changes meanwhile.
  std::vector<TSchemaProblem> Problems = Schema->Validate(Read.Doc.get());
  CheckInterrupt();
  AUI.ReportStatus(u"Проверка правил формата…");
  // The rules compare the file's name with its ИдФайл: the name as the file has it.
  const std::vector<TSchemaProblem> RuleProblems =
      Rules->Check(Read.Doc.get(), Path, [&AUI](double ARate) { AUI.ReportProgress(ARate); });
  // The schema's problems stay in front. The joined list matters: a value that breaks both a
  // schema type and a rule then gets one line.
  Problems.insert(Problems.end(), RuleProblems.begin(), RuleProblems.end());
  AUI.ReportProgress(1.0);
  const std::vector<std::u16string> Lines = ExchangeProblemLines(Problems);
  for (const std::u16string& L : Lines) AddRunWarning(AUI, L);
  // Counts lines, not single problems: an attribute with a wrong length and a wrong pattern counts
  // as one error in the summary.
  Result.SchemaProblems = static_cast<int>(Lines.size());
  if (Lines.empty()) {
    AddRunLog(AUI, u"Файл соответствует формату " + FormatName + u".");
    Result.Outcome = TRunOutcome::Done;
  } else {
    AddRunWarning(AUI, u"Файл " + File + u" не соответствует формату " + FormatName + u": оператор ЭДО его отклонит (ошибок: " +
                           IntToStr(Result.SchemaProblems) + u").");
    Result.Outcome = TRunOutcome::Rejected;
  }
  return Result;
}

}  // namespace upd
