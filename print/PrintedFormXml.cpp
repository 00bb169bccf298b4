// Reading the written document back for its printed form. The two formats name some places
// differently (НомерСчФ / НомерДок, СвТД / СвДТ, an attribute / a child element); each reader
// below tries both, so that one record serves either format and either function.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "document/uRegions.h"
#include "platform/CodePage.h"
#include "prepare/uDM.h"
#include "print/PrintedForm.h"

namespace upd {

namespace {

using TNode = const xmlNode*;

// U+2028, which the page breaks a line at.
constexpr std::string_view kLineSeparator = "\u2028";

bool IsElement(TNode ANode, std::string_view AName) {
  return ANode && ANode->type == XML_ELEMENT_NODE && AName == reinterpret_cast<const char*>(ANode->name);
}

TNode Child(TNode AParent, std::string_view AName) {
  if (!AParent) return nullptr;
  for (TNode N = AParent->children; N; N = N->next)
    if (IsElement(N, AName)) return N;
  return nullptr;
}

std::vector<TNode> Children(TNode AParent, std::string_view AName) {
  std::vector<TNode> Found;
  if (!AParent) return Found;
  for (TNode N = AParent->children; N; N = N->next)
    if (IsElement(N, AName)) Found.push_back(N);
  return Found;
}

// The first element of the name at any depth below AParent, in document order.
TNode Descendant(TNode AParent, std::string_view AName) {
  if (!AParent) return nullptr;
  for (TNode N = AParent->children; N; N = N->next) {
    if (N->type != XML_ELEMENT_NODE) continue;
    if (IsElement(N, AName)) return N;
    if (TNode Deeper = Descendant(N, AName)) return Deeper;
  }
  return nullptr;
}

std::string Attr(TNode ANode, const char* AName) {
  if (!ANode) return {};
  xmlChar* Value = xmlGetProp(ANode, reinterpret_cast<const xmlChar*>(AName));
  if (!Value) return {};
  std::string S = reinterpret_cast<const char*>(Value);
  xmlFree(Value);
  return S;
}

std::string Text(TNode ANode) {
  if (!ANode) return {};
  xmlChar* Value = xmlNodeGetContent(ANode);
  if (!Value) return {};
  std::string S = reinterpret_cast<const char*>(Value);
  xmlFree(Value);
  return S;
}

// An attribute in one format, a child element's text in the other.
std::string AttrOrChild(TNode ANode, const char* AName) {
  std::string S = Attr(ANode, AName);
  return S.empty() ? Text(Child(ANode, AName)) : S;
}

std::string Joined(std::initializer_list<std::string> AParts, std::string_view ASeparator) {
  std::string S;
  for (const std::string& P : AParts) {
    if (P.empty()) continue;
    if (!S.empty()) S += ASeparator;
    S += P;
  }
  return S;
}

std::string NumberAndDate(const std::string& ANumber, const std::string& ADate) {
  if (ANumber.empty() && ADate.empty()) return {};
  return Joined({ANumber.empty() ? std::string() : "№ " + ANumber, ADate.empty() ? std::string() : "от " + ADate},
                " ");
}

std::string PersonName(TNode AFio) {
  return Joined({Attr(AFio, "Фамилия"), Attr(AFio, "Имя"), Attr(AFio, "Отчество")}, " ");
}

// A participant (УчастникТип): its name as the page prints it.
std::string ParticipantName(TNode AParticipant) {
  TNode Id = Child(AParticipant, "ИдСв");
  for (TNode N = Id ? Id->children : nullptr; N; N = N->next) {
    if (N->type != XML_ELEMENT_NODE) continue;
    if (std::string Name = Attr(N, "НаимОрг"); !Name.empty()) return Name;
    if (IsElement(N, "СвИП")) return "ИП " + PersonName(Child(N, "ФИО"));
    if (TNode Fio = Descendant(N, "ФИО")) return PersonName(Fio);
  }
  return {};
}

std::string ParticipantInnKpp(TNode AParticipant) {
  TNode Id = Child(AParticipant, "ИдСв");
  for (TNode N = Id ? Id->children : nullptr; N; N = N->next) {
    if (N->type != XML_ELEMENT_NODE) continue;
    const std::string Inn = Attr(N, "ИННЮЛ").empty() ? Attr(N, "ИННФЛ") : Attr(N, "ИННЮЛ");
    if (!Inn.empty()) return Joined({Inn, Attr(N, "КПП")}, "/");
  }
  return {};
}

// The words of a part of an address, lower-cased, split at blanks, full stops and commas: what
// tells whether the part already names its kind ("ул. Ленина", "Ленинский пр-т", "д.19").
std::vector<std::u16string> Words(const std::string& APart) {
  std::vector<std::u16string> Found;
  std::u16string Word;
  for (const char16_t C : WideLowerCase(Utf8ToUtf16(APart))) {
    if (C == u' ' || C == u'.' || C == u',' || C == u'\u00A0') {
      if (!Word.empty()) Found.push_back(Word);
      Word.clear();
    } else {
      Word += C;
    }
  }
  if (!Word.empty()) Found.push_back(Word);
  return Found;
}

bool NamesItsKind(const std::string& APart, std::initializer_list<std::u16string_view> AKinds) {
  for (const std::u16string& W : Words(APart))
    if (std::find(AKinds.begin(), AKinds.end(), W) != AKinds.end()) return true;
  return false;
}

// A part as people write it: with the usual abbreviation of its kind in front (or behind, for a
// district), unless the value already names one.
std::string WithKind(const std::string& APart, const char* AKind, std::initializer_list<std::u16string_view> AKinds,
                     bool ABehind = false) {
  if (APart.empty() || NamesItsKind(APart, AKinds)) return APart;
  return ABehind ? APart + " " + AKind : std::string(AKind) + " " + APart;
}

const std::initializer_list<std::u16string_view> kSettlementKinds = {
    u"г", u"город", u"пгт", u"рп", u"п", u"пос", u"поселок", u"посёлок", u"с", u"село", u"д", u"дер", u"деревня",
    u"ст-ца", u"станица", u"х", u"хутор", u"аул", u"снт", u"дп", u"кп", u"сп", u"нп", u"м", u"местечко"};

// A region or a city without its kind, for telling a federal city named twice ("г. Москва" as the
// region, "Москва" as the city).
std::u16string BareName(const std::string& APart) {
  std::u16string Bare;
  for (const std::u16string& W : Words(APart)) {
    if (std::find(kSettlementKinds.begin(), kSettlementKinds.end(), W) != kSettlementKinds.end()) continue;
    if (!Bare.empty()) Bare += u' ';
    Bare += W;
  }
  return Bare;
}

// "101000, г. Москва, ул. Примерная, д. 19, кв. 5": the postal code, the region by its name, the
// district, the city, the settlement, the street, the house, the building and the flat.
std::string RussianAddress(TNode AAddress) {
  std::string Region = Attr(AAddress, "НаимРегион");
  if (Region.empty()) {
    const std::string Code = Attr(AAddress, "КодРегион");
    Region = Utf16ToUtf8(RegionName(Utf8ToUtf16(Code)));
    if (Region.empty()) Region = Code;  // a code no region has: shown as the document has it
  }
  std::string City = WithKind(Attr(AAddress, "Город"), "г.", kSettlementKinds);
  // A federal city is its own region: named once, as a city.
  if (!City.empty() && BareName(City) == BareName(Region)) {
    Region = City;
    City.clear();
  }
  return Joined({Attr(AAddress, "Индекс"), Region,
                 WithKind(Attr(AAddress, "Район"), "р-н", {u"р-н", u"район", u"округ", u"у", u"улус", u"мо", u"го", u"м"},
                          true),
                 City, Attr(AAddress, "НаселПункт"),
                 WithKind(Attr(AAddress, "Улица"), "ул.",
                          {u"ул", u"улица", u"пр-т", u"пр-кт", u"просп", u"проспект", u"пер", u"переулок", u"ш",
                           u"шоссе", u"наб", u"набережная", u"б-р", u"бул", u"бульвар", u"пл", u"площадь", u"проезд",
                           u"пр-д", u"туп", u"тупик", u"аллея", u"мкр", u"микрорайон", u"тракт", u"линия", u"кв-л",
                           u"квартал", u"тер", u"территория", u"км", u"дорога", u"промзона", u"парк", u"сквер",
                           u"спуск", u"въезд", u"ряд", u"просека", u"городок", u"снт"}),
                 WithKind(Attr(AAddress, "Дом"), "д.",
                          {u"д", u"дом", u"вл", u"влд", u"владение", u"домовладение", u"двлд", u"зд", u"здание",
                           u"соор", u"сооружение", u"уч", u"участок"}),
                 WithKind(Attr(AAddress, "Корпус"), "корп.",
                          {u"к", u"корп", u"корпус", u"стр", u"строение", u"лит", u"литера"}),
                 WithKind(Attr(AAddress, "Кварт"), "кв.",
                          {u"кв", u"квартира", u"оф", u"офис", u"пом", u"помещение", u"ком", u"комн", u"комната"})},
                ", ");
}

// The country of a foreign address by its code: the name as the classifier has it, in the case
// people write it ("БЕЛАРУСЬ" is "Беларусь"); the code itself when the classifier lacks it.
std::string CountryName(const std::string& ACode) {
  const std::u16string Code = Utf8ToUtf16(ACode);
  for (const TDM::TCountry& C : TDM::CountryTable())
    if (C.Code == Code) {
      std::u16string Name = WideLowerCase(C.Key);
      if (!Name.empty()) Name[0] = WideUpperCase(Name.substr(0, 1))[0];
      return Utf16ToUtf8(Name);
    }
  return ACode;
}

// An address as people write it; an address in one line stands as written, a foreign one after
// its country's name, a Russian one without the country.
std::string ParticipantAddress(TNode AParticipant) {
  TNode Address = Child(AParticipant, "Адрес");
  if (!Address) return {};
  if (TNode Russian = Child(Address, "АдрРФ")) return RussianAddress(Russian);
  if (TNode Line = Child(Address, "АдрИнф")) {
    const std::string Code = Attr(Line, "КодСтр");
    if (Code == "643") return Attr(Line, "АдрТекст");
    const std::string Country = Attr(Line, "НаимСтран").empty() ? CountryName(Code) : Attr(Line, "НаимСтран");
    return Joined({Country, Attr(Line, "АдрТекст")}, ", ");
  }
  // An address of the state register: the names of its parts, as they stand.
  std::string S;
  for (TNode N = Address->children; N; N = N->next) {
    if (N->type != XML_ELEMENT_NODE) continue;
    S = Joined({S, Attr(N, "Индекс"), Attr(N, "НаимРегион")}, ", ");
    for (TNode Part = N->children; Part; Part = Part->next)
      if (Part->type == XML_ELEMENT_NODE)
        S = Joined({S, Joined({Attr(Part, "Тип"), Attr(Part, "Наим"), Attr(Part, "Номер")}, " ")}, ", ");
  }
  return S;
}

std::string ParticipantWithAddress(TNode AParticipant) {
  if (!AParticipant) return {};
  return Joined({ParticipantName(AParticipant), ParticipantAddress(AParticipant)}, ", ");
}

// A document's requisites in either format's attributes: "name № number от date".
std::string DocumentRequisites(TNode ADoc) {
  const std::string Name = Attr(ADoc, "РеквНаимДок").empty() ? Attr(ADoc, "НаимОсн") : Attr(ADoc, "РеквНаимДок");
  const std::string Number = Attr(ADoc, "РеквНомерДок").empty() ? Attr(ADoc, "НомОсн") : Attr(ADoc, "РеквНомерДок");
  const std::string Date = Attr(ADoc, "РеквДатаДок").empty() ? Attr(ADoc, "ДатаОсн") : Attr(ADoc, "РеквДатаДок");
  return Joined({Name, NumberAndDate(Number, Date)}, " ");
}

TPrintedGoodsLine ReadGoodsLine(TNode ALine) {
  TPrintedGoodsLine L;
  TNode Extra = Child(ALine, "ДопСведТов");
  L.Number = Attr(ALine, "НомСтр");
  L.Code = Attr(Extra, "КодТов");
  L.Name = Attr(ALine, "НаимТов");
  L.KindCode = AttrOrChild(Extra, "КодВидТов");
  L.UnitCode = Attr(ALine, "ОКЕИ_Тов");
  L.UnitName = Attr(ALine, "НаимЕдИзм").empty() ? Attr(Extra, "НаимЕдИзм") : Attr(ALine, "НаимЕдИзм");
  L.Quantity = PrintedNumber(Attr(ALine, "КолТов"));
  L.Price = PrintedAmount(Attr(ALine, "ЦенаТов"));
  L.CostWithoutTax = PrintedAmount(Attr(ALine, "СтТовБезНДС"));
  TNode Excise = Child(ALine, "Акциз");
  L.Excise = Child(Excise, "СумАкциз") ? PrintedAmount(Text(Child(Excise, "СумАкциз"))) : Text(Child(Excise, "БезАкциз"));
  L.TaxRate = Attr(ALine, "НалСт");
  TNode Tax = Child(ALine, "СумНал");
  L.Tax = Child(Tax, "СумНал") ? PrintedAmount(Text(Child(Tax, "СумНал"))) : Text(Child(Tax, "БезНДС"));
  L.CostWithTax = PrintedAmount(Attr(ALine, "СтТовУчНал"));
  std::vector<TNode> Declarations = Children(ALine, "СвТД");
  if (Declarations.empty()) Declarations = Children(ALine, "СвДТ");
  for (TNode D : Declarations) {
    L.CountryCode = Joined({L.CountryCode, Attr(D, "КодПроисх")}, "; ");
    const std::string Number = Attr(D, "НомерТД").empty() ? Attr(D, "НомерДТ") : Attr(D, "НомерТД");
    // One number a line: a long number may break anywhere, but never into its neighbour. The
    // break is the line separator, not a line feed: a line feed in a value is no part of the page.
    if (Number != "-") L.Declaration = Joined({L.Declaration, Number}, kLineSeparator);
  }
  L.CountryName = AttrOrChild(Extra, "КрНаимСтрПр");
  if (TNode Trace = Descendant(Extra, "СведПрослеж")) {
    L.Declaration = Joined({L.Declaration, Attr(Trace, "НомТовПрослеж")}, kLineSeparator);
    L.TraceUnitCode = Attr(Trace, "ЕдИзмПрослеж");
    L.TraceUnitName = Attr(Trace, "НаимЕдИзмПрослеж");
    L.TraceQuantity = PrintedNumber(Attr(Trace, "КолВЕдПрослеж"));
  }
  return L;
}

// СвПродПер: the transfer part.
void ReadTransfer(TNode ASellerTransfer, TPrintedForm& AForm) {
  TNode Transfer = Child(ASellerTransfer, "СвПер");
  std::string Basis;
  for (TNode B : Children(Transfer, "ОснПер")) Basis = Joined({Basis, DocumentRequisites(B)}, "; ");
  if (Basis.empty() && Child(Transfer, "БезДокОснПер")) Basis = "Без документа-основания";
  AForm.TransferBasis = Basis;
  TNode Cargo = Child(Transfer, "СвТранГруз");
  std::string Transport = Attr(Cargo, "ТранГруз");
  for (TNode Waybill : Children(Cargo, "ТранНакл"))
    Transport = Joined({Transport, "транспортная накладная " +
                                       NumberAndDate(Attr(Waybill, "НомТранНакл"), Attr(Waybill, "ДатаТранНакл"))},
                       "; ");
  AForm.TransportInfo = Transport;
  AForm.ShippingDate = Attr(Transfer, "ДатаПер");
  AForm.OtherShippingInfo = Attr(Transfer, "СодОпер");
}

void ReadSigner(TNode ASigner, TPrintedForm& AForm) {
  TNode Signer = ASigner;
  std::string Job = Attr(Signer, "Должн");
  for (TNode N = Signer ? Signer->children : nullptr; Job.empty() && N; N = N->next)
    if (N->type == XML_ELEMENT_NODE) Job = Attr(N, "Должн");
  AForm.SignerJob = Job;
  AForm.SignerName = PersonName(Descendant(Signer, "ФИО"));
}

}  // namespace

namespace {

bool IsPlainDecimal(const std::string& S) {
  size_t I = S[0] == '-' ? 1 : 0;
  bool Digits = false, Point = false;
  for (; I < S.size(); ++I) {
    if (S[I] >= '0' && S[I] <= '9') Digits = true;
    else if (S[I] == '.' && !Point) Point = true;
    else return false;
  }
  return Digits;
}

}  // namespace

std::string PrintedNumber(const std::string& AXmlNumber) {
  if (AXmlNumber.empty() || !IsPlainDecimal(AXmlNumber)) return AXmlNumber;
  std::string S = AXmlNumber;
  if (const size_t Point = S.find('.'); Point != std::string::npos) S[Point] = ',';
  return S;
}

std::string PrintedAmount(const std::string& AXmlNumber) {
  if (AXmlNumber.empty() || !IsPlainDecimal(AXmlNumber)) return AXmlNumber;
  const bool Negative = AXmlNumber[0] == '-';
  const std::string Digits = Negative ? AXmlNumber.substr(1) : AXmlNumber;
  const size_t Point = Digits.find('.');
  std::string Whole = Digits.substr(0, Point);
  std::string Fraction = Point == std::string::npos ? std::string() : Digits.substr(Point + 1);
  if (Whole.empty()) Whole = "0";
  // The document's amounts carry two decimals at most; more are shown as written rather than
  // rounded into a figure the file does not hold.
  if (Fraction.size() < 2) Fraction.append(2 - Fraction.size(), '0');
  std::string Grouped;
  for (size_t I = 0; I < Whole.size(); ++I) {
    if (I > 0 && (Whole.size() - I) % 3 == 0) Grouped += ' ';
    Grouped += Whole[I];
  }
  return (Negative ? "-" : "") + Grouped + "," + Fraction;
}

namespace {

// СвСчФакт: the header. AShipping receives the shipping documents (5а) the file names.
void ReadInvoice(TNode Invoice, TPrintedForm& F, std::string& AShipping) {
  F.Number = Attr(Invoice, "НомерСчФ").empty() ? Attr(Invoice, "НомерДок") : Attr(Invoice, "НомерСчФ");
  F.Date = Attr(Invoice, "ДатаСчФ").empty() ? Attr(Invoice, "ДатаДок") : Attr(Invoice, "ДатаСчФ");
  if (TNode Fix = Child(Invoice, "ИспрСчФ")) {
    F.CorrectionNumber = Attr(Fix, "НомИспрСчФ");
    F.CorrectionDate = Attr(Fix, "ДатаИспрСчФ");
  } else if (TNode Fix503 = Child(Invoice, "ИспрДок")) {
    F.CorrectionNumber = Attr(Fix503, "НомИспр");
    F.CorrectionDate = Attr(Fix503, "ДатаИспр");
  }
  TNode Seller = Child(Invoice, "СвПрод");
  F.Seller = ParticipantName(Seller);
  F.SellerAddress = ParticipantAddress(Seller);
  F.SellerInnKpp = ParticipantInnKpp(Seller);
  if (TNode SellerIp = Child(Child(Seller, "ИдСв"), "СвИП")) {
    F.SellerIsEntrepreneur = true;
    F.EntrepreneurRegistration = Attr(SellerIp, "СвГосРегИП");
  }
  for (TNode From : Children(Invoice, "ГрузОт"))
    F.Consignor = Joined({F.Consignor, Child(From, "ОнЖе") ? std::string("он же")
                                                             : ParticipantWithAddress(Child(From, "ГрузОтпр"))},
                         "; ");
  for (TNode To : Children(Invoice, "ГрузПолуч")) F.Consignee = Joined({F.Consignee, ParticipantWithAddress(To)}, "; ");
  for (TNode Payment : Children(Invoice, "СвПРД"))
    F.PaymentDocuments = Joined({F.PaymentDocuments, NumberAndDate(Attr(Payment, "НомерПРД"), Attr(Payment, "ДатаПРД"))}, "; ");
  for (TNode Doc501 : Children(Invoice, "ДокПодтвОтгр"))
    AShipping = Joined({AShipping, NumberAndDate(Attr(Doc501, "НомДокОтгр"), Attr(Doc501, "ДатаДокОтгр"))}, "; ");
  for (TNode Doc503 : Children(Invoice, "ДокПодтвОтгрНом"))
    AShipping = Joined({AShipping, NumberAndDate(Attr(Doc503, "РеквНомерДок"), Attr(Doc503, "РеквДатаДок"))}, "; ");
  TNode Buyer = Child(Invoice, "СвПокуп");
  F.Buyer = ParticipantName(Buyer);
  F.BuyerAddress = ParticipantAddress(Buyer);
  F.BuyerInnKpp = ParticipantInnKpp(Buyer);
  TNode Money = Child(Invoice, "ДенИзм");
  TNode Extra = Child(Invoice, "ДопСвФХЖ1");
  F.CurrencyCode = Attr(Money, "КодОКВ").empty() ? Attr(Invoice, "КодОКВ") : Attr(Money, "КодОКВ");
  F.CurrencyName = Attr(Money, "НаимОКВ").empty() ? Attr(Extra, "НаимОКВ") : Attr(Money, "НаимОКВ");
  F.ContractId = Attr(Extra, "ИдГосКон");
}

// ВсегоОпл: "Всего к оплате".
void ReadTotals(TNode Totals, TPrintedForm& F) {
  F.TotalWithoutTax = PrintedAmount(Attr(Totals, "СтТовБезНДСВсего"));
  F.TotalWithTax = PrintedAmount(Attr(Totals, "СтТовУчНалВсего"));
  TNode TotalTax = Child(Totals, "СумНалВсего");
  F.TotalTax = Child(TotalTax, "СумНал") ? PrintedAmount(Text(Child(TotalTax, "СумНал"))) : Text(Child(TotalTax, "БезНДС"));
}

std::string ReaderAttr(xmlTextReaderPtr AReader, const char* AName) {
  xmlChar* Value = xmlTextReaderGetAttribute(AReader, reinterpret_cast<const xmlChar*>(AName));
  if (!Value) return {};
  std::string S = reinterpret_cast<const char*>(Value);
  xmlFree(Value);
  return S;
}

}  // namespace

// The document is read as a stream: each part of it (the header, one goods row, the totals, the
// transfer part, the signer) is built as a tree of its own, read and let go, so that a note of
// tens of thousands of rows never stands whole in memory beside its printed form.
TPrintedForm ReadPrintedForm(const std::string& AXmlPath) {
  std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> Reader(
      xmlReaderForFile(AXmlPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeTextReader);
  const std::string Unreadable = "Не удалось прочитать XML-файл «" + AXmlPath + "» для печатной формы";
  const std::string NotANote = "Файл «" + AXmlPath + "» — не документ УПД: печатная форма не построена";
  if (!Reader) throw EPrintedFormError(Unreadable);
  xmlTextReaderPtr R = Reader.get();
  TPrintedForm F;
  std::string Shipping, Compiler;
  bool Invoice = false, Signer = false;
  std::string_view Section;  // the element of the document being read through (ТаблСчФакт)
  int Status = xmlTextReaderRead(R);
  while (Status == 1) {
    bool Skip = false;
    if (xmlTextReaderNodeType(R) == XML_READER_TYPE_ELEMENT) {
      const std::string_view Name = reinterpret_cast<const char*>(xmlTextReaderConstName(R));
      const int Depth = xmlTextReaderDepth(R);
      // A part wanted whole: its own tree, read, then passed over.
      const auto Expanded = [&]() -> TNode {
        Skip = true;
        TNode Node = xmlTextReaderExpand(R);
        if (!Node) throw EPrintedFormError(Unreadable);
        return Node;
      };
      if (Depth == 0) {
        if (Name != "Файл") throw EPrintedFormError(NotANote);
        F.FormatVersion = ReaderAttr(R, "ВерсФорм");
      } else if (Depth == 1) {
        Section = {};
        if (Name == "Документ") {
          F.Status = ReaderAttr(R, "Функция") == "СЧФДОП" ? "1" : "2";
          Compiler = ReaderAttr(R, "НаимЭконСубСост");
        } else {
          Skip = true;
        }
      } else if (Depth == 2) {
        Section = {};
        if (Name == "СвСчФакт" && !Invoice) {
          Invoice = true;
          ReadInvoice(Expanded(), F, Shipping);
        } else if (Name == "ТаблСчФакт") {
          Section = "ТаблСчФакт";
        } else if (Name == "СвПродПер") {
          ReadTransfer(Expanded(), F);
        } else if (Name == "Подписант" && !Signer) {
          Signer = true;
          ReadSigner(Expanded(), F);
        } else {
          Skip = true;
        }
      } else if (Depth == 3 && Section == "ТаблСчФакт") {
        if (Name == "СведТов")
          F.Lines.push_back(ReadGoodsLine(Expanded()));
        else if (Name == "ВсегоОпл")
          ReadTotals(Expanded(), F);
        else
          Skip = true;
      } else {
        Skip = true;
      }
    }
    Status = Skip ? xmlTextReaderNext(R) : xmlTextReaderRead(R);
  }
  if (Status < 0) throw EPrintedFormError(Unreadable);
  if (!Invoice) throw EPrintedFormError(NotANote);

  // A УПД is itself the document of the shipment: the goods rows it covers, then the documents the
  // file names, or else its own number and date. No goods, nothing shipped: the dash.
  if (Shipping.empty()) Shipping = NumberAndDate(F.Number, F.Date);
  if (!F.Lines.empty()) {
    const std::string Last = F.Lines.back().Number.empty() ? std::to_string(F.Lines.size()) : F.Lines.back().Number;
    F.ShippingDocuments = Joined({"№ п/п 1–" + Last, Shipping}, " ");
  }
  F.Compiler = Joined({Compiler, Compiler == F.Seller && !F.SellerInnKpp.empty() ? "ИНН/КПП " + F.SellerInnKpp : ""}, ", ");
  RemoveControlCharacters(F);
  return F;
}

namespace {

// U+0000–U+001F and U+007F–U+009F, as UTF-8: the code point of the character at AAt (of ALength
// bytes), or -1 for any other.
long ControlAt(const std::string& AText, size_t AAt, size_t& ALength) {
  const auto B = static_cast<unsigned char>(AText[AAt]);
  ALength = 1;
  if (B < 0x20 || B == 0x7F) return B;
  if (B == 0xC2 && AAt + 1 < AText.size()) {
    const auto Next = static_cast<unsigned char>(AText[AAt + 1]);
    if (Next >= 0x80 && Next <= 0x9F) {
      ALength = 2;
      return Next;
    }
  }
  return -1;
}

std::string CodePoint(long ACode) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "U+%04lX", static_cast<unsigned long>(ACode));
  return Buffer;
}

}  // namespace

void RemoveControlCharacters(TPrintedForm& AForm) {
  std::vector<std::string> Warnings;
  ForEachPrintedValue(AForm, [&](std::string& AValue, const char* AField, const std::string* ARow) {
    // Most values hold none: nothing is copied for them.
    size_t Length = 0;
    size_t I = 0;
    while (I < AValue.size() && ControlAt(AValue, I, Length) < 0) ++I;
    if (I == AValue.size()) return;
    std::string Clean = AValue.substr(0, I), Found;
    for (; I < AValue.size(); I += Length) {
      const long Code = ControlAt(AValue, I, Length);
      if (Code < 0) {
        Clean.append(AValue, I, Length);
        continue;
      }
      if (Found.find(CodePoint(Code)) == std::string::npos) Found = Joined({Found, CodePoint(Code)}, ", ");
      // A break inside a value parts words: they stay apart, by one space.
      if ((Code == '\n' || Code == '\r' || Code == '\t') && !Clean.empty() && Clean.back() != ' ') Clean += ' ';
    }
    while (!Clean.empty() && Clean.back() == ' ' && AValue.back() != ' ') Clean.pop_back();
    AValue = Clean;
    Warnings.push_back("Печатная форма, " + PrintedPlace(AField, ARow) + ": из значения убраны управляющие символы (" + Found +
                       "), которые не печатаются; исправьте значение в таблице");
  });
  AForm.Warnings.insert(AForm.Warnings.end(), Warnings.begin(), Warnings.end());
}

}  // namespace upd
