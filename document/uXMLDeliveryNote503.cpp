/*
 * Builds the 5.03 document as a libxml2 tree and collects what the format cannot take as a list of
 * problems, so that a user sees them together. The constructor makes only the basic frame; other
 * blocks are inserted at their schema place when their data arrive. Header, parties and totals own
 * their problems, and filling one of them again drops its old entries before rewriting the block.
 * Goods rows pass through the row spool and leave only paths behind. PutTransfer has to precede
 * PutInvoice and PutGood, which read the status and shipping date it stores. Save throws while any
 * problem is left and writes nothing.
 */
#include "document/uXMLDeliveryNote503.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/DecimalText.h"
#include "document/XmlTree.h"
#include "document/uRegions.h"
#include "document/uTaxRates.h"
#include "platform/CodePage.h"

namespace upd {

namespace {

using namespace xmltree;

// The children of "СвСчФакт" and "ТаблСчФакт" in the order of the 5.03 schema: a block filled
// later than its followers still lands in its place.
constexpr std::initializer_list<const char*> kInvoiceOrder = {
    "ИспрДок", "СвПрод", "ГрузОт", "ГрузПолуч", "СвПРД", "ДокПодтвОтгрНом", "СвПокуп", "ДенИзм", "ДопСвФХЖ1",
    "ИнфПолФХЖ1"};
// Keeps the totals behind the goods rows.
constexpr std::initializer_list<const char*> kTableOrder = {"СведТов", "ВсегоОпл"};

// FillGood compares these with the row's rate by ==, so they must match the entries of TaxRates
// letter for letter.
const char16_t kNoTax[] = u"без НДС";
const char16_t kAgentTax[] = u"НДС исчисляется налоговым агентом";

// A number as a message shows it.
std::u16string Shown(long double aValue) {
  // NaN and infinity have no decimal notation, so the message says in words that the value is not
  // a number.
  return std::isfinite(aValue) ? Utf8ToUtf16(DecimalText(aValue)) : u"не число";
}
std::u16string Shown(const TDecimal& aValue) {
  return aValue.IsFinite() ? Utf8ToUtf16(DecimalText(aValue)) : u"не число";
}

// What 5.03 keeps of the signer's basis of authority and other details: one text.
std::u16string SignerDetails(const std::u16string& aAuthorityBasis, const std::u16string& aAuthorityBasisOfCompany,
                             const std::u16string& aOtherInfo) {
  // Joins the parts that are not blank with "; ". A basis "Устав", an organisation's basis "Приказ
  // 5" and blank details give "Устав; Основание полномочий организации: Приказ 5"; a blank part
  // leaves no separator behind.
  std::u16string S;
  auto Add = [&S](const std::u16string& aPrefix, const std::u16string& aValue) {
    if (IsBlank(aValue)) return;
    S += (S.empty() ? u"" : u"; ") + aPrefix + Trim(aValue);
  };
  Add(u"", aAuthorityBasis);
  Add(u"Основание полномочий организации: ", aAuthorityBasisOfCompany);
  Add(u"", aOtherInfo);
  return S;
}

}  // namespace

EDocumentProblems::EDocumentProblems(std::vector<TSchemaProblem> aProblems)
    : Exception([&aProblems] {
        // The text is made from the parameter while the base class is being initialised. That
        // happens before FProblems takes the vector over, so the list is still full here.
        std::string S = "XML-файл формата 5.03 не записан: в данных найдено проблем: " +
                        std::to_string(aProblems.size());
        if (!aProblems.empty()) {
          const TSchemaProblem& P = aProblems.front();
          S += "; первая: элемент «" + Utf16ToUtf8(P.ElementPath) + "»";
          // An empty attribute means that the element itself is the trouble.
          if (!P.Attribute.empty()) S += ", атрибут «" + Utf16ToUtf8(P.Attribute) + "»";
          S += ": " + Utf16ToUtf8(P.Message);
        }
        return S;
      }()),
      FProblems(std::move(aProblems)) {}

void TXMLDeliveryNote503::TDocFree::operator()(_xmlDoc* aDoc) const { xmlFreeDoc(aDoc); }

TXMLDeliveryNote503::TXMLDeliveryNote503(const std::u16string& aFileName)
    : FileName(aFileName), FRows(std::make_unique<TRowSpool>()) {
  Document.reset(NewDocument("Файл"));
  TNode Root = xmlDocGetRootElement(Document.get());
  SetAttr(Root, "ИдФайл", FileIdentifier(FileName));
  SetAttrUtf8(Root, "ВерсПрог", "1.0");
  SetAttrUtf8(Root, "ВерсФорм", "5.03");

  TNode Doc = AppendChild(Root, "Документ");
  // Left empty on purpose: parties, currency and consignor are inserted later by kInvoiceOrder, so
  // there are no placeholders to prune as in 5.01.
  AppendChild(Doc, "СвСчФакт");
  FRows->Open(AppendChild(Doc, "ТаблСчФакт"));
  TNode Per = AppendChild(AppendChild(Doc, "СвПродПер"), "СвПер");
  SetAttrUtf8(Per, "СодОпер", "Товары переданы");
  // States that there is no basis document, until PutTransfer brings one and removes this element.
  SetText(AppendChild(Per, "БезДокОснПер"), "1");
}

TXMLDeliveryNote503::~TXMLDeliveryNote503() = default;

const _xmlNode* TXMLDeliveryNote503::RowsPlace() const { return FRows->Place(); }
int TXMLDeliveryNote503::RowCount() const { return FRows->Count(); }

// The const covers the object, not the tree: callers do change the node they get.
TNode TXMLDeliveryNote503::Element(std::initializer_list<const char*> aPath) const {
  return Path(xmlDocGetRootElement(Document.get()), aPath);
}

// Records a problem in one of two forms. Inside PutGood, while FRow is set, it stores finished
// paths; elsewhere it stores the node, whose path is worked out only when Problems is called. Such
// a node must stay in the tree until then, so whoever removes a block has to drop the problems
// pointing into it.
void TXMLDeliveryNote503::AddProblem(TOwner aOwner, TNode aNode, const char* aAttribute,
                                     const std::u16string& aMessage) {
  // A row's elements are freed once it is written out: its problems keep paths instead.
  if (FRow) {
    // The length of the row's path is kept as well, to show where the row's step ends and the path
    // inside the row begins.
    const std::u16string RowPath = ElementPathOf(FRow);
    FProblems.push_back(TPending{aOwner, nullptr, aNode == FRow ? RowPath : ElementPathOf(aNode), FRowPosition,
                                 RowPath.size(), Utf8ToUtf16(aAttribute), aMessage});
    return;
  }
  FProblems.push_back(TPending{aOwner, aNode, {}, 0, 0, Utf8ToUtf16(aAttribute), aMessage});
}

// Goods rows and signers record under owNone, which none of the operations here drops: they are
// appended and not replaced, so their problems last as long as the document.
void TXMLDeliveryNote503::DropProblems(TOwner aOwner) {
  std::erase_if(FProblems, [aOwner](const TPending& P) { return P.Owner == aOwner; });
}

// Writes nothing into the tree. It only checks that both identifiers are given; the operator's
// data are not used.
void TXMLDeliveryNote503::PutDocFlow(const TDocFlowMembers& aValue) {
  DropProblems(owDocFlow);
  // No element of 5.03 holds them: the record names the place 5.01 had, which tells the two apart.
  auto Require = [this](const std::u16string& aValue, const char16_t* aAttribute, const char16_t* aWhose) {
    if (IsBlank(aValue))
      FProblems.push_back(TPending{owDocFlow, nullptr, u"Файл/СвУчДокОбор", 0, 0, aAttribute,
                                   std::u16string(u"не указан идентификатор ") + aWhose +
                                       u" электронного документа (в формате 5.03 он передаётся только в имени файла)"});
  };
  Require(aValue.SenderId, u"ИдОтпр", u"отправителя");
  Require(aValue.ReciverId, u"ИдПол", u"получателя");
}

void TXMLDeliveryNote503::PutTransfer(const TTransferDetails& A) {
  // Kept for PutInvoice, which needs both values, and for FillGood, which decides by the status
  // how the tax is shown.
  FStatus = A.Status;
  FShippingDate = A.ShippingDate;
  TNode Invoice = Element({"Документ", "СвСчФакт"});
  if (!A.Consignor.Empty()) {
    TNode From = InsertInOrder(Invoice, "ГрузОт", kInvoiceOrder);
    FillShipper(AppendChild(From, "ГрузОтпр"), A.Consignor.Name, A.Consignor.ITN, A.Consignor.KPP,
                A.Consignor.Address, true);
  } else if (A.Status == 1) {
    SetText(AppendChild(InsertInOrder(Invoice, "ГрузОт", kInvoiceOrder), "ОнЖе"), "он же");
  }
  // This block does not survive a later PutReciver, which rebuilds "ГрузПолуч" from scratch, nor a
  // PutBuyer with IsReciverAlso, which removes it.
  if (!A.Consignee.Empty())
    FillShipper(InsertInOrder(Invoice, "ГрузПолуч", kInvoiceOrder), A.Consignee.Name, A.Consignee.ITN,
                A.Consignee.KPP, A.Consignee.Address, true);
  if (!IsBlank(A.PaymentNumber)) {
    TNode Payment = InsertInOrder(Invoice, "СвПРД", kInvoiceOrder);
    SetAttr(Payment, "НомерПРД", A.PaymentNumber);
    // A payment number without a date is accepted; the date attribute is then left out.
    if (A.PaymentDate > 0) SetAttr(Payment, "ДатаПРД", FormatDateTime(u"dd.mm.yyyy", std::trunc(A.PaymentDate)));
  }
  if (!IsBlank(A.BasisName)) {
    TNode Per = Element({"Документ", "СвПродПер", "СвПер"});
    // The two elements contradict each other, so the statement that there is no basis goes before
    // the basis comes in.
    RemoveChild(Per, "БезДокОснПер");
    // The list also names followers that may already be there, so the basis lands in front of
    // them.
    TNode Basis = InsertInOrder(Per, "ОснПер", {"ОснПер", "БезДокОснПер", "СвЛицПер", "Тран", "СвПерВещи"});
    SetAttr(Basis, "РеквНаимДок", A.BasisName);
    // A basis without a number is written as "б/н".
    SetAttr(Basis, "РеквНомерДок", IsBlank(A.BasisNumber) ? std::u16string(u"б/н") : A.BasisNumber);
    SetAttr(Basis, "РеквДатаДок", FormatDateTime(u"dd.mm.yyyy", std::trunc(A.BasisDate)));
  }
}

void TXMLDeliveryNote503::PutInvoice(const TInvoiceDetails& aValue) {
  // Has to come before "ДенИзм" is removed below, because old problems may point at that element.
  DropProblems(owHeader);
  TNode Doc = Element({"Документ"});
  TNode Invoice = Child(Doc, "СвСчФакт");
  TNode Per = Path(Doc, {"СвПродПер", "СвПер"});
  // A second call replaces what the first one wrote, blank values included.
  const std::pair<TNode, const char*> Written[] = {
      {Doc, "НаимЭконСубСост"}, {Invoice, "НомерДок"}, {Invoice, "ДатаДок"}, {Per, "ДатаПер"}};
  // Needed because SetAttrIfNotBlank leaves an existing attribute alone when the new value is
  // blank. Removing an attribute that is not there does no harm.
  for (const auto& [Node, Name] : Written) xmlUnsetProp(Node, X(Name));
  RemoveChild(Invoice, "ДенИзм");

  SetDocumentHeading(Doc, FStatus);
  SetAttrIfNotBlank(Doc, "НаимЭконСубСост", aValue.SenderName);

  if (!SetAttrIfNotBlank(Invoice, "НомерДок", aValue.Number))
    AddProblem(owHeader, Invoice, "НомерДок", u"не указан номер документа");
  // The format's dates run from 1900 to 2099; an empty cell would give 30.12.1899.
  TDateTime First = 0, End = 0;
  // The range includes its start and excludes its end: 1 January 1900 is day 2 and 1 January 2100
  // is day 73051. An empty cell (0) is refused, while 73050.99, late on 31 December 2099, still
  // passes; comparing with midnight of that last day would refuse it.
  TryEncodeDate(1900, 1, 1, First);
  TryEncodeDate(2100, 1, 1, End);
  if (std::isfinite(aValue.Date) && aValue.Date >= First && aValue.Date < End) {
    const std::u16string Date = FormatDateTime(u"dd.mm.yyyy", std::trunc(aValue.Date));
    SetAttr(Invoice, "ДатаДок", Date);
    // The goods pass on the document's date unless the form gives the shipping date.
    SetAttr(Per, "ДатаПер", FShippingDate > 0 ? FormatDateTime(u"dd.mm.yyyy", std::trunc(FShippingDate)) : Date);
  } else {
    // In this case "ДатаПер" stays unwritten too, even if the form gave a shipping date.
    AddProblem(owHeader, Invoice, "ДатаДок", u"дата документа не указана или лежит вне 1900–2099 годов");
  }

  // Created even if both currency values are blank, so that the problems below have an element to
  // name.
  TNode Money = InsertInOrder(Invoice, "ДенИзм", kInvoiceOrder);
  if (!SetAttrIfNotBlank(Money, "КодОКВ", aValue.CurrencyCode))
    AddProblem(owHeader, Money, "КодОКВ", u"не указан код валюты");
  if (!SetAttrIfNotBlank(Money, "НаимОКВ", aValue.CurrencyName))
    AddProblem(owHeader, Money, "НаимОКВ", u"не указано наименование валюты");
}

// Builds the block anew on each call, so nothing of an earlier party remains. The problems are
// dropped first, because they may hold nodes of the block that is about to be removed.
void TXMLDeliveryNote503::FillParty(TOwner aOwner, const char* aBlockName, const TParty& A) {
  DropProblems(aOwner);
  TNode Invoice = Element({"Документ", "СвСчФакт"});
  RemoveChild(Invoice, aBlockName);
  TNode Block = InsertInOrder(Invoice, aBlockName, kInvoiceOrder);

  TNode Id = AppendChild(Block, "ИдСв");
  // The branch follows the length exactly as given, as in 5.01; 5.03 has no place for a party
  // without a taxpayer number.
  const size_t L = A.ITN.size();
  if (L == 12) {
    TNode Ip = AppendChild(Id, "СвИП");
    SetAttr(Ip, "ИННФЛ", A.ITN);
    SetAttrIfNotBlank(Ip, "СвГосРегИП", A.StateRegistration);
    SetAttrIfNotBlank(Ip, "ИныеСвед", A.OtherInfo);
    TNode Fio = AppendChild(Ip, "ФИО");
    if (!SetAttrIfNotBlank(Fio, "Фамилия", A.Surname))
      AddProblem(aOwner, Fio, "Фамилия", u"не указана фамилия индивидуального предпринимателя");
    if (!SetAttrIfNotBlank(Fio, "Имя", A.Name))
      AddProblem(aOwner, Fio, "Имя", u"не указано имя индивидуального предпринимателя");
    SetAttrIfNotBlank(Fio, "Отчество", A.PatrName);
  } else if (L == 10) {
    TNode Ul = AppendChild(Id, "СвЮЛУч");
    if (!SetAttrIfNotBlank(Ul, "НаимОрг", A.FirmName))
      AddProblem(aOwner, Ul, "НаимОрг", u"не указано наименование организации");
    SetAttr(Ul, "ИННЮЛ", A.ITN);
    SetAttrIfNotBlank(Ul, "КПП", A.RegistrationReasonCode);
  } else if (IsBlank(A.ITN)) {
    // A blank number and one of a wrong length get different messages. Ten digits followed by a
    // blank count as 11 characters and end up in the second one, since nothing is trimmed.
    AddProblem(aOwner, Id, "", u"не указан ИНН: формат 5.03 не допускает участника без ИНН");
  } else {
    AddProblem(aOwner, Id, "",
               u"ИНН «" + A.ITN + u"» должен состоять из 10 цифр (организация) или 12 цифр (индивидуальный предприниматель)");
  }

  const std::u16string* Parts[] = {&A.AddrIndex, &A.AddrRegionCode, &A.AddrDistrict, &A.AddrCity, &A.AddrLocality,
                                   &A.AddrStreet, &A.AddrHouse, &A.AddrBuilding, &A.AddrApartament};
  // One part that is not blank is enough to create the address, and from then on the region code
  // is required: a city alone gives "Адрес" with "Город" and a problem on "КодРегион".
  if (std::any_of(std::begin(Parts), std::end(Parts), [](const std::u16string* P) { return !IsBlank(*P); })) {
    TNode Adr = AppendChild(AppendChild(Block, "Адрес"), "АдрРФ");
    SetAttrIfNotBlank(Adr, "Индекс", A.AddrIndex);
    if (!SetAttrIfNotBlank(Adr, "КодРегион", A.AddrRegionCode)) {
      AddProblem(aOwner, Adr, "КодРегион", u"не указан код региона, без которого адрес не записать");
    } else if (std::u16string Region = RegionName(A.AddrRegionCode); Region.empty()) {
      // The unknown code is already in the attribute at this point; only the region's name is
      // missing.
      AddProblem(aOwner, Adr, "КодРегион",
                 u"код региона «" + A.AddrRegionCode +
                     u"» не найден среди кодов субъектов Российской Федерации (код — две цифры, например 05)");
    } else {
      SetAttr(Adr, "НаимРегион", Region);
    }
    SetAttrIfNotBlank(Adr, "Район", A.AddrDistrict);
    SetAttrIfNotBlank(Adr, "Город", A.AddrCity);
    SetAttrIfNotBlank(Adr, "НаселПункт", A.AddrLocality);
    SetAttrIfNotBlank(Adr, "Улица", A.AddrStreet);
    SetAttrIfNotBlank(Adr, "Дом", A.AddrHouse);
    SetAttrIfNotBlank(Adr, "Корпус", A.AddrBuilding);
    SetAttrIfNotBlank(Adr, "Кварт", A.AddrApartament);
  }

  // The account is left out of this test because it belongs to "БанкРекв" itself: an account alone
  // gives that element without "СвБанк".
  const bool AnyBank = !IsBlank(A.BankName) || !IsBlank(A.BankIdCode) || !IsBlank(A.BankCorrAcc);
  if (AnyBank || !IsBlank(A.BankAccount)) {
    TNode BankDetails = AppendChild(Block, "БанкРекв");
    SetAttrIfNotBlank(BankDetails, "НомерСчета", A.BankAccount);
    if (AnyBank) {
      TNode Bank = AppendChild(BankDetails, "СвБанк");
      SetAttrIfNotBlank(Bank, "НаимБанк", A.BankName);
      SetAttrIfNotBlank(Bank, "БИК", A.BankIdCode);
      SetAttrIfNotBlank(Bank, "КорСчет", A.BankCorrAcc);
    }
  }

  if (!IsBlank(A.ContactPhone) || !IsBlank(A.ContactEMail)) {
    TNode Contact = AppendChild(Block, "Контакт");
    // Phone and mail are child elements with text in 5.03, where 5.01 has attributes.
    if (!IsBlank(A.ContactPhone)) SetText(AppendChild(Contact, "Тлф"), ToUtf8(A.ContactPhone));
    if (!IsBlank(A.ContactEMail)) SetText(AppendChild(Contact, "ЭлПочта"), ToUtf8(A.ContactEMail));
  }
}

void TXMLDeliveryNote503::PutSaler(const TParty& aValue) { FillParty(owSaler, "СвПрод", aValue); }

void TXMLDeliveryNote503::PutReciver(const TParty& aValue) { FillParty(owReciver, "ГрузПолуч", aValue); }

// Fills the consignee block but keeps none of its problems. Gaps in these data are therefore
// reported only when the same party also goes through PutBuyer, under owBuyer, and not twice.
void TXMLDeliveryNote503::PutBuyerAsReciver(const TParty& aValue) {
  FillParty(owReciver, "ГрузПолуч", aValue);
  DropProblems(owReciver);
}

void TXMLDeliveryNote503::PutBuyer(const TParty& aValue, bool IsReciverAlso) {
  FillParty(owBuyer, "СвПокуп", aValue);
  if (IsReciverAlso) {
    // Without this the list would keep pointers into the block removed on the next line, and
    // Problems would follow them.
    DropProblems(owReciver);
    RemoveChild(Element({"Документ", "СвСчФакт"}), "ГрузПолуч");
  }
}

// The order of steps matters. FRow is set while the row is being filled, which makes AddProblem
// store paths, and it is cleared before Close, after which the row's elements are gone.
void TXMLDeliveryNote503::PutGood(const TGoodsRow& G) {
  FRowPosition = FRows->Count() + 1;
  FRow = FRows->NewRow("СведТов");
  FillGood(FRow, G);
  if (FRowHook) FRowHook(FRow, FRowPosition);
  TNode Row = FRow;
  FRow = nullptr;
  FRows->Close(Row);
}

void TXMLDeliveryNote503::FillGood(TNode Row, const TGoodsRow& G) {
  SetAttrUtf8(Row, "НомСтр", std::to_string(G.Number));
  // The name may be missing as long as a code or an article number identifies the goods. It is
  // tried first, so a name that is present is written in any case.
  if (!SetAttrIfNotBlank(Row, "НаимТов", G.Name) && IsBlank(G.Code) && IsBlank(G.Artikul))
    AddProblem(owNone, Row, "НаимТов", u"не указано наименование товара (нет и кода товара)");
  SetAttrIfNotBlank(Row, "ОКЕИ_Тов", G.UnitCode);
  // A unit name is demanded only next to a unit code; a row with neither passes.
  if (!SetAttrIfNotBlank(Row, "НаимЕдИзм", G.Unit) && !IsBlank(G.UnitCode))
    AddProblem(owNone, Row, "НаимЕдИзм", u"при коде единицы измерения «" + G.UnitCode + u"» не указано её наименование");

  // Amounts that 5.03 cannot take are left out of the row: the problem stands for them.
  const bool QuantityOk = std::isfinite(G.Amount) && G.Amount > 0 && QuantityText(G.Amount) != "0";
  // The comparison with "0" catches amounts above zero that are too small for the digits
  // QuantityText keeps: they would appear in the file as zero.
  if (QuantityOk)
    SetAttrUtf8(Row, "КолТов", QuantityText(G.Amount));
  else
    AddProblem(owNone, Row, "КолТов", u"количество должно быть больше нуля (указано: " + Shown(G.Amount) + u")");
  // The price may have as many fraction digits as the quantity: the same fixed notation.
  if (G.Price.IsFinite() && !G.Price.IsNegative())
    SetAttrUtf8(Row, "ЦенаТов", QuantityText(G.Price));
  else
    AddProblem(owNone, Row, "ЦенаТов", u"цена не может быть отрицательной (указано: " + Shown(G.Price) + u")");
  // An empty result means the cost was refused and its problem recorded; the caller then leaves
  // the attribute out. Zero is accepted.
  auto Cost = [&](const char* aAttribute, const TDecimal& aValue, const char16_t* aWhat) -> std::string {
    if (aValue.IsFinite() && !aValue.IsNegative()) return DecimalText(aValue);
    AddProblem(owNone, Row, aAttribute,
               std::u16string(aWhat) + u" не может быть отрицательной (указано: " + Shown(aValue) + u")");
    return {};
  };
  const std::string WithoutTax = Cost("СтТовБезНДС", G.PriceWithoutTax, u"стоимость без налога");
  const std::string WithTax = Cost("СтТовУчНал", G.PriceWithTax, u"стоимость с налогом");
  const bool CostsOk = !WithoutTax.empty() && !WithTax.empty();
  if (!WithoutTax.empty()) SetAttrUtf8(Row, "СтТовБезНДС", WithoutTax);
  // Written as given even if the list refuses it; the recorded problem keeps Save from producing
  // the file.
  SetAttr(Row, "НалСт", G.TaxValue);
  if (!WithTax.empty()) SetAttrUtf8(Row, "СтТовУчНал", WithTax);
  if (std::u16string Refused = TaxRateRefusal(df503, G.TaxValue); !Refused.empty())
    AddProblem(owNone, Row, "НалСт", Refused);

  // The country code alone decides here, whereas 5.01 asks for a declaration as well.
  if (!IsBlank(G.CountryCode)) {
    TNode Customs = AppendChild(Row, "СвДТ");
    SetAttr(Customs, "КодПроисх", G.CountryCode);
    // The form leaves "-" where goods came without a declaration; 5.03 has no such placeholder.
    if (!IsBlank(G.Declaration) && Trim(G.Declaration) != u"-") SetAttr(Customs, "НомерДТ", G.Declaration);
  }
  // The country code counts although it is not written into this block: a code without a country
  // name has to be reported from here.
  if (!IsBlank(G.GoodsType) || !IsBlank(G.Code) || !IsBlank(G.Artikul) || !IsBlank(G.Country) ||
      !IsBlank(G.CountryCode)) {
    TNode More = AppendChild(Row, "ДопСведТов");
    if (!IsBlank(G.Country)) {
      SetText(AppendChild(More, "КрНаимСтрПр"), ToUtf8(G.Country));
    } else if (!IsBlank(G.CountryCode)) {
      // The element is created empty only to give the problem a place.
      AddProblem(owNone, AppendChild(More, "КрНаимСтрПр"), "",
                 u"при коде страны происхождения «" + G.CountryCode + u"» не указано наименование страны");
    }
    SetAttrIfNotBlank(More, "ПрТовРаб", G.GoodsType);
    SetAttrIfNotBlank(More, "АртикулТов", G.Artikul);
    SetAttrIfNotBlank(More, "КодТов", G.Code);
  }

  SetText(AppendChild(AppendChild(Row, "Акциз"), "БезАкциз"), "без акциза");
  TNode Tax = AppendChild(Row, "СумНал");
  // The invoice (status 1) carries the tax of every row but one without tax, as the form gives it.
  if (G.TaxValue == kNoTax || (FStatus != 1 && G.TaxValue == kAgentTax) || !CostsOk) {
    // With status 1, "без НДС" ends here while the agent's rate goes on to a sum. With another
    // status both end here, yet "20%" still gets its sum, unlike in 5.01. A refused cost ends here
    // too, as there is no difference to compute.
    SetText(AppendChild(Tax, "БезНДС"), "без НДС");
    return;
  }
  // Exact: the difference of the two costs as the sheet shows them (an invoice's column L, which
  // the form reader holds to that difference).
  const TDecimal Amount = RowTax(G, FStatus);
  // Costs of 100 without and 120 with tax give 20. The other way round the result is -20: the
  // element stays empty and the message quotes both costs.
  TNode Sum = AppendChild(Tax, "СумНал");
  if (!Amount.IsNegative())
    SetText(Sum, DecimalText(Amount));
  else
    AddProblem(owNone, Sum, "",
               u"стоимость с налогом (" + Shown(G.PriceWithTax) + u") меньше стоимости без налога (" +
                   Shown(G.PriceWithoutTax) + u")");
}

void TXMLDeliveryNote503::PutTotals(const TGoodsTotals& T) {
  DropProblems(owTotals);
  TNode Table = Element({"Документ", "ТаблСчФакт"});
  // A second call replaces the earlier totals row instead of adding another.
  RemoveChild(Table, "ВсегоОпл");
  TNode Total = InsertInOrder(Table, "ВсегоОпл", kTableOrder);
  SetAttrUtf8(Total, "СтТовБезНДСВсего", DecimalText(T.PriceWithoutTax));
  SetAttrUtf8(Total, "СтТовУчНалВсего", DecimalText(T.PriceWithTax));
  // The weight is an attribute here, where 5.01 has a child element, and a weight of zero is left
  // out.
  if (T.NetWeight > 0) SetAttrUtf8(Total, "КолНеттоВс", QuantityText(T.NetWeight));
  TNode Sum = AppendChild(AppendChild(Total, "СумНалВсего"), "СумНал");
  if (T.TaxSum.IsFinite() && !T.TaxSum.IsNegative())
    SetText(Sum, DecimalText(T.TaxSum));
  else
    AddProblem(owTotals, Sum, "", u"сумма налога не может быть отрицательной (указано: " + Shown(T.TaxSum) + u")");
}

void TXMLDeliveryNote503::PutSigner(const TSigner& S) {
  // The kind changes nothing in 5.03, but a kind outside the enumeration is a caller's fault
  // that must not pass unnoticed, as in 5.01.
  if (S.Kind != stPhysicalEntity && S.Kind != stIndividualEmployer && S.Kind != stLegalEntity)
    throw Exception("Неизвестный вид подписанта: " + std::to_string(static_cast<int>(S.Kind)));

  // Each call appends one more signer, after the kind has been checked, so a refused kind leaves
  // the tree as it was.
  TNode Signer = AppendChild(Element({"Документ"}), "Подписант");
  SetAttrIfNotBlank(Signer, "Должн", S.Job);
  SetAttrUtf8(Signer, "СпосПодтПолном", "1");
  const std::u16string Details = SignerDetails(S.AuthorityBasis, S.AuthorityBasisOfCompany, S.OtherInfo);
  if (!Details.empty()) {
    SetAttr(Signer, "ДопСведПодп", Details);
    // Counts characters, not the string's size, where a character outside the basic plane takes
    // two units. A longer text is not cut: it stays in full and is reported.
    if (CharacterCount(Details) > 255)
      AddProblem(owNone, Signer, "ДопСведПодп",
                 u"основание полномочий подписанта вместе с иными сведениями длиннее 255 знаков, допустимых "
                 u"форматом 5.03");
  }
  TNode Fio = AppendChild(Signer, "ФИО");
  if (!SetAttrIfNotBlank(Fio, "Фамилия", S.Surname))
    AddProblem(owNone, Fio, "Фамилия", u"не указана фамилия подписанта");
  if (!SetAttrIfNotBlank(Fio, "Имя", S.Name)) AddProblem(owNone, Fio, "Имя", u"не указано имя подписанта");
  SetAttrIfNotBlank(Fio, "Отчество", S.PatrName);
}

std::vector<TSchemaProblem> TXMLDeliveryNote503::Problems() const {
  std::vector<TSchemaProblem> Out;
  TElementPaths Paths;
  for (const TPending& P : FProblems) {
    TSchemaProblem R;
    R.Origin = TProblemOrigin::Builder;
    // Nodes still in the tree give their path as it is now, with blocks inserted since then taken
    // into account. Entries without a node use the stored path together with the present row
    // count.
    R.ElementPath = P.Node ? Paths.Of(P.Node) : PlacedRowPath(P.Path, P.RowStepEnd, P.Row, FRows->Count());
    R.Attribute = P.Attribute;
    R.Message = P.Message;
    Out.push_back(std::move(R));
  }
  // Worked out on each call and not recorded, so it disappears by itself once the first row is
  // there.
  if (FRows->Count() == 0) {
    TNode Table = Element({"Документ", "ТаблСчФакт"});
    TSchemaProblem R;
    R.ElementPath = ElementPathOf(Table);
    R.Message = u"в документе нет ни одной строки с товарами";
    Out.push_back(std::move(R));
  }
  return Out;
}

void TXMLDeliveryNote503::Save() {
  // Thrown before SaveDocument is reached, so a file already present under that name stays as it
  // is. The whole list travels in the exception.
  if (std::vector<TSchemaProblem> P = Problems(); !P.empty()) throw EDocumentProblems(std::move(P));
  SaveDocument(Document.get(), FileName, FRows.get());
}

}  // namespace upd
