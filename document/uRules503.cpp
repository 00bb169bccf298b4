/*
 * Checks a written document against conditions that link one attribute or element to another, most
 * of them depending on the document's "Функция". CheckRules503 parses the file and lets TRules
 * walk the tree from the root; Check picks the rule by element name, and the rule climbs to
 * "Документ" where it needs the function. Each breach is added to Out, and the walk goes on, so
 * one run lists them all in document order. The lookup helpers accept null and pass it along,
 * which lets the rules chain them without testing every step.
 */
#include "document/uRules503.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>

#include "document/XmlTree.h"
#include "platform/CodePage.h"

namespace upd {

namespace {

using TNode = const xmlNode*;

// libxml2 takes UTF-8 in unsigned characters. The Cyrillic names are compared byte for byte, so
// the literals must be compiled as UTF-8.
const xmlChar* X(const char* aText) { return reinterpret_cast<const xmlChar*>(aText); }

// The name is compared without its namespace, and text or comment nodes never match.
bool Named(TNode aNode, const char* aName) {
  return aNode && aNode->type == XML_ELEMENT_NODE && xmlStrEqual(aNode->name, X(aName));
}

// Looks at direct children only and gives the first match. A null parent gives null, so calls can
// be nested.
TNode ChildNamed(TNode aParent, const char* aName) {
  if (!aParent) return nullptr;
  for (TNode C = aParent->children; C; C = C->next)
    if (Named(C, aName)) return C;
  return nullptr;
}

// Climbing past the root ends at the document node or at null, and both come back as null. From
// "СведТов", two levels up is "Документ".
TNode Up(TNode aNode, int aLevels) {
  for (; aNode && aLevels > 0; --aLevels) aNode = aNode->parent;
  return aNode && aNode->type == XML_ELEMENT_NODE ? aNode : nullptr;
}

std::optional<std::string> Attr(TNode aNode, const char* aName) {
  // Absent and empty are kept apart: an attribute written as "" gives an empty string, not
  // nullopt, so Has counts it as present.
  if (!aNode || !xmlHasProp(aNode, X(aName))) return std::nullopt;
  // xmlGetProp returns a copy that the caller owns, hence the xmlFree once the text is in the
  // string.
  xmlChar* V = xmlGetProp(aNode, X(aName));
  std::string S = V ? reinterpret_cast<const char*>(V) : "";
  xmlFree(V);
  return S;
}

bool Has(TNode aNode, const char* aAttribute) { return Attr(aNode, aAttribute).has_value(); }

// XPath's number(): blanks around an optional minus, digits and at most one full stop; anything
// else is NaN.
double Number(const std::string& aText) {
  size_t B = aText.find_first_not_of(" \t\r\n"), E = aText.find_last_not_of(" \t\r\n");
  // Without this exit an empty or blank text would reach substr and S[0] with no valid position.
  if (B == std::string::npos) return NAN;
  const std::string S = aText.substr(B, E - B + 1);
  size_t I = S[0] == '-' ? 1 : 0;
  bool Digits = false, Dot = false;
  for (; I < S.size(); ++I) {
    if (S[I] >= '0' && S[I] <= '9')
      Digits = true;
    else if (S[I] == '.' && !Dot)
      Dot = true;
    else
      return NAN;
  }
  // The syntax is tested first because strtod alone would also take exponents, hexadecimal and
  // "inf". So " -12.50 " gives -12.5, while "1e3", "+5" and "." give NaN.
  return Digits ? std::strtod(S.c_str(), nullptr) : NAN;
}

// A comparison of an attribute with a number, as XPath makes it: false when the attribute is
// absent, whatever the operator.
template <class TCompare>
bool AttrCompares(TNode aNode, const char* aAttribute, TCompare aCompare) {
  std::optional<std::string> V = Attr(aNode, aAttribute);
  // A value that is not a number arrives as NaN, which fails ==, > and >= but satisfies !=. The
  // rules below depend on this.
  return V && aCompare(Number(*V));
}

// A null node or a missing attribute gives an empty text, which is in none of the function lists
// below.
std::string Function(TNode aDocument) { return Attr(aDocument, "Функция").value_or(""); }

bool OneOf(const std::string& aValue, std::initializer_list<const char*> aValues) {
  for (const char* V : aValues)
    if (aValue == V) return true;
  return false;
}

// Holds one run over one document: the path it was read from and the problems found so far.
class TRules {
 public:
  explicit TRules(const std::string& aPath) : FPath(aPath) {}
  std::vector<TSchemaProblem> Out;

  // Siblings are taken in a loop and children by recursion, so the depth of the calls follows the
  // nesting and not the number of rows. An element is checked before its children.
  void Walk(TNode aNode) {
    for (TNode N = aNode; N; N = N->next) {
      if (N->type != XML_ELEMENT_NODE) continue;
      Check(N);
      Walk(N->children);
    }
  }

 private:
  // aChild names a missing element below aNode; aAttribute the attribute concerned.
  void Report(TNode aNode, const char* aChild, const char* aAttribute, const std::u16string& aMessage) {
    TSchemaProblem P;
    // For a missing child the line is that of the parent, while the path names the child: "СвПрод"
    // without an address is reported as its own path plus "/Адрес".
    P.Line = static_cast<int>(xmlGetLineNo(aNode));
    P.ElementPath = ElementPathOf(aNode);
    if (aChild) P.ElementPath += u"/" + Utf8ToUtf16(aChild);
    if (aAttribute) P.Attribute = Utf8ToUtf16(aAttribute);
    P.Message = aMessage;
    Out.push_back(std::move(P));
  }

  void Check(TNode N) {
    if (Named(N, "Файл")) return CheckFile(N);
    if (Named(N, "Документ")) return CheckDocument(N);
    if (Named(N, "СвСчФакт")) return CheckInvoice(N);
    // The level count is the distance to "Документ", which carries the function. These parties
    // stand two levels below it, the next group three; a wrong count would read an empty function
    // and silence the address rule.
    for (const char* Party : {"СвПрод", "ГрузПолуч", "СвПокуп"})
      if (Named(N, Party)) return CheckAddress(N, Function(Up(N, 2)));
    for (const char* Party : {"ГрузОтпр", "СвФактор"})
      if (Named(N, Party)) return CheckAddress(N, Function(Up(N, 3)));
    if (Named(N, "ДопСвФХЖ1")) return CheckCircumstances(N);
    if (Named(N, "СведТов")) return CheckRow(N);
    if (Named(N, "ДопСведТов")) return CheckRowDetails(N);
    if (Named(N, "ВсегоОпл")) return CheckTotals(N);
    if (Named(N, "СвПер")) return CheckTransfer(N);
    if (Named(N, "Подписант")) return CheckSigner(N);
  }

  void CheckFile(TNode N) {
    const std::u16string Name = xmltree::FileIdentifier(Utf8ToUtf16(FPath));
    const std::u16string Id = Utf8ToUtf16(Attr(N, "ИдФайл").value_or(""));
    // A missing "ИдФайл" is compared as an empty text, so it is reported as a mismatch too.
    if (Name != Id)
      Report(N, nullptr, "ИдФайл", u"имя файла «" + Name + u"» не совпадает с идентификатором файла «" + Id + u"»");
  }

  // "СЧФДОП" is in both of the first two lists and so needs the table as well as the transfer
  // block.
  void CheckDocument(TNode N) {
    const std::string F = Function(N);
    const std::u16string Of = u" для документа с функцией «" + Utf8ToUtf16(F) + u"»";
    if (OneOf(F, {"СЧФ", "СЧФДОП"}) && !ChildNamed(N, "ТаблСчФакт"))
      Report(N, "ТаблСчФакт", nullptr, u"нет сведений таблицы (о товарах)" + Of);
    if (OneOf(F, {"ДОП", "СЧФДОП"}) && !ChildNamed(N, "СвПродПер"))
      Report(N, "СвПродПер", nullptr, u"нет сведений о передаче товаров" + Of);
    // The rule works both ways: "ДОП" without the name is reported, and so is "СЧФ" with it.
    const bool HasName = Has(N, "НаимДокОпр");
    if (OneOf(F, {"СЧФДОП", "ДОП", "СвРК", "СвЗК"}) && !HasName)
      Report(N, nullptr, "НаимДокОпр", u"нет наименования документа" + Of);
    if (!OneOf(F, {"СЧФДОП", "ДОП", "СвРК", "СвЗК"}) && HasName)
      Report(N, nullptr, "НаимДокОпр", u"наименование документа недопустимо" + Of);
  }

  void CheckInvoice(TNode N) {
    TNode More = ChildNamed(N, "ДопСвФХЖ1");
    // True only when the attribute is present and equals 2. The double negation keeps the XPath
    // form: a missing attribute fails the first test, and a text that is no number satisfies !=
    // and so does not count as 2.
    const bool Special2 = Has(More, "СпОбстФСЧФ") && !AttrCompares(More, "СпОбстФСЧФ", [](double V) { return V != 2; });
    if (Function(Up(N, 1)) == "СЧФ" && !Special2 && !ChildNamed(N, "ДокПодтвОтгрНом"))
      Report(N, "ДокПодтвОтгрНом", nullptr, u"нет реквизитов документа об отгрузке, обязательных для счёта-фактуры");
  }

  void CheckAddress(TNode N, const std::string& aFunction) {
    if (OneOf(aFunction, {"СЧФ", "СЧФДОП"}) && !ChildNamed(N, "Адрес"))
      Report(N, "Адрес", nullptr, u"нет адреса участника, обязательного для документа с функцией «" +
                                      Utf8ToUtf16(aFunction) + u"»");
  }

  void CheckCircumstances(TNode N) {
    const std::string F = Function(Up(N, 2));
    // Each attribute belongs to exactly one function, so "СпОбстФДОП" in a "СЧФДОП" document is
    // reported. The attributes are tested one by one, and a single element can give several
    // reports.
    const std::pair<const char*, const char*> Own[] = {
        {"СпОбстФСЧФ", "СЧФ"}, {"СпОбстФСЧФДОП", "СЧФДОП"}, {"СпОбстФДОП", "ДОП"}};
    for (const auto& [Attribute, OnlyFor] : Own)
      if (Has(N, Attribute) && F != OnlyFor)
        Report(N, nullptr, Attribute, u"особые обстоятельства составления допустимы только в документе с функцией «" +
                                          Utf8ToUtf16(OnlyFor) + u"»");
  }

  // The costs of a row or of the totals: which of the two must stand depends on the function and
  // on the special circumstances the document declares.
  void CheckCosts(TNode N, const std::string& F, const char* aWithout, const char* aWith) {
    // Rows and totals both stand two levels below "Документ", which is why one method serves them;
    // the circumstances are found by going up there and down through "СвСчФакт".
    TNode More = ChildNamed(ChildNamed(Up(N, 2), "СвСчФакт"), "ДопСвФХЖ1");
    const bool Invoice = OneOf(F, {"СЧФ", "СЧФДОП"});
    // The comparison needs the attribute to be there, so this line asks for the cost without tax
    // only where "СпОбстФСЧФ" is given and is not 2. The cost with tax is asked of every invoice.
    if (Invoice && AttrCompares(More, "СпОбстФСЧФ", [](double V) { return V != 2; }) && !Has(N, aWithout))
      Report(N, nullptr, aWithout, u"нет стоимости без налога, обязательной для счёта-фактуры");
    if (Invoice && !Has(N, aWith)) Report(N, nullptr, aWith, u"нет стоимости с налогом, обязательной для счёта-фактуры");
    // Either cost is enough here. When both are missing there is one report, placed on the cost
    // without tax.
    if (F == "ДОП" && !Has(More, "СпОбстФДОП") && !Has(N, aWithout) && !Has(N, aWith))
      Report(N, nullptr, aWithout, u"нет ни стоимости без налога, ни стоимости с налогом");
  }

  void CheckRow(TNode N) {
    const std::string F = Function(Up(N, 2));
    const bool Invoice = OneOf(F, {"СЧФ", "СЧФДОП"});
    TNode More = ChildNamed(N, "ДопСведТов");
    // An invoice needs the name itself, while for "ДОП" a code, an article or a characteristic in
    // "ДопСведТов" will do.
    if (!Has(N, "НаимТов")) {
      if (Invoice)
        Report(N, nullptr, "НаимТов", u"нет наименования товара, обязательного для счёта-фактуры");
      else if (F == "ДОП" && !Has(More, "ХарактерТов") && !Has(More, "АртикулТов") && !Has(More, "КодТов"))
        Report(N, nullptr, "НаимТов", u"товар не назван: нет ни наименования, ни кода, ни артикула, ни характеристики");
    }
    if (Has(N, "ОКЕИ_Тов") && !Has(N, "НаимЕдИзм"))
      Report(N, nullptr, "НаимЕдИзм", u"при коде единицы измерения нет её наименования");
    if (Invoice && Has(N, "ОКЕИ_Тов") && !Has(N, "КолТов"))
      Report(N, nullptr, "КолТов", u"при коде единицы измерения нет количества");
    // The negated comparison also catches a missing price and one that is not a number, not just
    // zero or less.
    if (Invoice && Has(N, "КолТов") && !AttrCompares(N, "ЦенаТов", [](double V) { return V > 0; }))
      Report(N, nullptr, "ЦенаТов", u"при количестве нет цены больше нуля");
    // A price of 0 is reported for "СвРК" and "СвЗК" but passes here for other functions. An
    // invoice row with a quantity and a price of -1 gets two reports, this one and the one above.
    if (OneOf(F, {"СвРК", "СвЗК"})) {
      if (Has(N, "ЦенаТов") && !AttrCompares(N, "ЦенаТов", [](double V) { return V > 0; }))
        Report(N, nullptr, "ЦенаТов", u"цена должна быть больше нуля");
    } else if (Has(N, "ЦенаТов") && !AttrCompares(N, "ЦенаТов", [](double V) { return V >= 0; })) {
      Report(N, nullptr, "ЦенаТов", u"цена не может быть отрицательной");
    }
    CheckCosts(N, F, "СтТовБезНДС", "СтТовУчНал");
    if (Has(More, "КодВидПр") && !ChildNamed(N, "Акциз"))
      Report(N, "Акциз", nullptr, u"при коде вида товара нет сведений об акцизе");
  }

  void CheckRowDetails(TNode N) {
    // The schema's three rules on "КодТов", "АртикулТов" and "ХарактерТов" ask what the row's
    // rule on "НаимТов" asks; that one reports it.
    bool Origin = false;
    // The customs entries are siblings of "ДопСведТов" inside the row. One with an origin code is
    // enough to require the country's name, and several still give one report.
    for (TNode C = N->parent ? N->parent->children : nullptr; C; C = C->next)
      if (Named(C, "СвДТ") && Has(C, "КодПроисх")) Origin = true;
    if (Origin && !ChildNamed(N, "КрНаимСтрПр"))
      Report(N, "КрНаимСтрПр", nullptr, u"при коде страны происхождения нет её краткого наименования");
    // Three levels, because "ДопСведТов" lies one deeper than its row.
    TNode More = ChildNamed(ChildNamed(Up(N, 3), "СвСчФакт"), "ДопСвФХЖ1");
    if (AttrCompares(More, "СпОбстФДОП", [](double V) { return V == 10000; }) && !Has(N, "ДопИнфПВидО"))
      Report(N, nullptr, "ДопИнфПВидО", u"при особых обстоятельствах 10000 нет дополнительной информации о виде операции");
  }

  // The same cost rule as for a row, applied to the attribute names of the totals.
  void CheckTotals(TNode N) { CheckCosts(N, Function(Up(N, 2)), "СтТовБезНДСВсего", "СтТовУчНалВсего"); }

  void CheckTransfer(TNode N) {
    // A single transfer date settles the rule, whatever else is given. Without it both ends of a
    // period are needed, and if neither is there the single date is reported as missing.
    if (!OneOf(Function(Up(N, 2)), {"ДОП", "СЧФДОП"}) || Has(N, "ДатаПер")) return;
    const bool Start = Has(N, "ДатаНачПер"), End = Has(N, "ДатаОконПер");
    if (!Start && !End)
      Report(N, nullptr, "ДатаПер", u"нет даты передачи товаров (или дат начала и окончания передачи)");
    else if (!Start)
      Report(N, nullptr, "ДатаНачПер", u"при дате окончания передачи нет даты её начала");
    else if (!End)
      Report(N, nullptr, "ДатаОконПер", u"при дате начала передачи нет даты её окончания");
  }

  void CheckSigner(TNode N) {
    struct TPower {
      const char* Element;
      double Way;
      const char16_t* What;
    };
    // Each power of attorney is tied to one way of confirmation in both directions. With 3 and
    // only "СвДоверБум" present there are two reports: the electronic one is missing and the paper
    // one is not allowed. Without the attribute, either element is reported.
    for (const TPower& P : {TPower{"СвДоверЭл", 3, u"электронной доверенности"},
                            TPower{"СвДоверБум", 5, u"доверенности на бумаге"}}) {
      const bool Way = AttrCompares(N, "СпосПодтПолном", [&P](double V) { return V == P.Way; });
      // The cast makes the message read "3"; to_string of a double would give "3.000000".
      const std::u16string Code = Utf8ToUtf16(std::to_string(static_cast<int>(P.Way)));
      if (Way && !ChildNamed(N, P.Element))
        Report(N, P.Element, nullptr,
               u"при способе подтверждения полномочий " + Code + u" нет сведений о " + P.What);
      if (!Way && ChildNamed(N, P.Element))
        Report(N, P.Element, nullptr,
               u"сведения о " + std::u16string(P.What) + u" допустимы только при способе подтверждения полномочий " + Code);
    }
  }

  std::string FPath;
};

void Ignore(void*, const xmlError*) {}

}  // namespace

std::vector<TSchemaProblem> CheckRules503(const std::string& aXmlPath) {
  xmlParserCtxtPtr Ctx = xmlNewParserCtxt();
  // The parser's own messages are silenced for the time of the reading; an unreadable file is told
  // by the null document instead. The cast is there because libxml2 releases differ in the const
  // of the handler's parameter.
  xmlSetStructuredErrorFunc(nullptr, reinterpret_cast<xmlStructuredErrorFunc>(Ignore));
  xmlDocPtr Doc = Ctx ? xmlCtxtReadFile(Ctx, aXmlPath.c_str(), nullptr,
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)
                      : nullptr;
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  // The tree is owned separately from the parser context and outlives it.
  if (Ctx) xmlFreeParserCtxt(Ctx);
  if (!Doc) {
    // Only the message is filled, as there is no element to point at; an empty result means that
    // no rule was broken.
    TSchemaProblem P;
    P.Message = u"файл не читается как XML";
    return {P};
  }
  // Frees the tree on every way out. The problems hold copies of their texts and stay valid after
  // it.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> Guard(Doc, xmlFreeDoc);
  TRules Rules(aXmlPath);
  Rules.Walk(xmlDocGetRootElement(Doc));
  // Out is a member, not a local variable, so without the explicit move the list would be copied.
  return std::move(Rules.Out);
}

}  // namespace upd
