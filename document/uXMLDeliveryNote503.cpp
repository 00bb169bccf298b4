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
constexpr std::initializer_list<const char*> kTableOrder = {"СведТов", "ВсегоОпл"};

const char16_t kNoTax[] = u"без НДС";
const char16_t kAgentTax[] = u"НДС исчисляется налоговым агентом";

// A number as a message shows it.
std::u16string Shown(long double aValue) {
  return std::isfinite(aValue) ? Utf8ToUtf16(DecimalText(aValue)) : u"не число";
}
std::u16string Shown(const TDecimal& aValue) {
  return aValue.IsFinite() ? Utf8ToUtf16(DecimalText(aValue)) : u"не число";
}

// What 5.03 keeps of the signer's basis of authority and other details: one text.
std::u16string SignerDetails(const std::u16string& aAuthorityBasis, const std::u16string& aAuthorityBasisOfCompany,
                             const std::u16string& aOtherInfo) {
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
        std::string S = "XML-файл формата 5.03 не записан: в данных найдено проблем: " +
                        std::to_string(aProblems.size());
        if (!aProblems.empty()) {
          const TSchemaProblem& P = aProblems.front();
          S += "; первая: элемент «" + Utf16ToUtf8(P.ElementPath) + "»";
          if (!P.Attribute.empty()) S += ", атрибут «" + Utf16ToUtf8(P.Attribute) + "»";
          S += ": " + Utf16ToUtf8(P.Message);
        }
        return S;
      }()),
      FProblems(std::move(aProblems)) {}

void TXMLDeliveryNote503::TDocFree::operator()(_xmlDoc* aDoc) const { xmlFreeDoc(aDoc); }

TXMLDeliveryNote503::TXMLDeliveryNote503(const std::u16string& aFileName) : FileName(aFileName) {
  Document.reset(NewDocument("Файл"));
  TNode Root = xmlDocGetRootElement(Document.get());
  SetAttr(Root, "ИдФайл", FileIdentifier(FileName));
  SetAttrUtf8(Root, "ВерсПрог", "1.0");
  SetAttrUtf8(Root, "ВерсФорм", "5.03");

  TNode Doc = AppendChild(Root, "Документ");
  AppendChild(Doc, "СвСчФакт");
  AppendChild(Doc, "ТаблСчФакт");
  TNode Per = AppendChild(AppendChild(Doc, "СвПродПер"), "СвПер");
  SetAttrUtf8(Per, "СодОпер", "Товары переданы");
  SetText(AppendChild(Per, "БезДокОснПер"), "1");
}

TXMLDeliveryNote503::~TXMLDeliveryNote503() = default;

TNode TXMLDeliveryNote503::Element(std::initializer_list<const char*> aPath) const {
  return Path(xmlDocGetRootElement(Document.get()), aPath);
}

void TXMLDeliveryNote503::AddProblem(TOwner aOwner, TNode aNode, const char* aAttribute,
                                     const std::u16string& aMessage) {
  FProblems.push_back(TPending{aOwner, aNode, {}, Utf8ToUtf16(aAttribute), aMessage});
}

void TXMLDeliveryNote503::DropProblems(TOwner aOwner) {
  std::erase_if(FProblems, [aOwner](const TPending& P) { return P.Owner == aOwner; });
}

void TXMLDeliveryNote503::SetInfoDocFlowMembers(const std::u16string& aSenderId, const std::u16string& aReciverId,
                                                const std::u16string&, const std::u16string&,
                                                const std::u16string&) {
  DropProblems(owDocFlow);
  // No element of 5.03 holds them: the record names the place 5.01 had, which tells the two apart.
  auto Require = [this](const std::u16string& aValue, const char16_t* aAttribute, const char16_t* aWhose) {
    if (IsBlank(aValue))
      FProblems.push_back(TPending{owDocFlow, nullptr, u"Файл/СвУчДокОбор", aAttribute,
                                   std::u16string(u"не указан идентификатор ") + aWhose +
                                       u" электронного документа (в формате 5.03 он передаётся только в имени файла)"});
  };
  Require(aSenderId, u"ИдОтпр", u"отправителя");
  Require(aReciverId, u"ИдПол", u"получателя");
}

void TXMLDeliveryNote503::SetInfoDocDeliveryNote(const std::u16string& aSenderName,
                                                 const std::u16string& aCurrencyName,
                                                 const std::u16string& aDeliveryNoteNumber,
                                                 const std::u16string& aCurrenceClassificationCode,
                                                 TDateTime aDeliveryNoteDate) {
  DropProblems(owHeader);
  TNode Doc = Element({"Документ"});
  TNode Invoice = Child(Doc, "СвСчФакт");
  TNode Per = Path(Doc, {"СвПродПер", "СвПер"});
  // A second call replaces what the first one wrote, blank values included.
  const std::pair<TNode, const char*> Written[] = {
      {Doc, "НаимЭконСубСост"}, {Invoice, "НомерДок"}, {Invoice, "ДатаДок"}, {Per, "ДатаПер"}};
  for (const auto& [Node, Name] : Written) xmlUnsetProp(Node, X(Name));
  RemoveChild(Invoice, "ДенИзм");

  SetDocumentHeading(Doc);
  SetAttrIfNotBlank(Doc, "НаимЭконСубСост", aSenderName);

  if (!SetAttrIfNotBlank(Invoice, "НомерДок", aDeliveryNoteNumber))
    AddProblem(owHeader, Invoice, "НомерДок", u"не указан номер документа");
  // The format's dates run from 1900 to 2099; an empty cell would give 30.12.1899.
  TDateTime First = 0, End = 0;
  TryEncodeDate(1900, 1, 1, First);
  TryEncodeDate(2100, 1, 1, End);
  if (std::isfinite(aDeliveryNoteDate) && aDeliveryNoteDate >= First && aDeliveryNoteDate < End) {
    const std::u16string Date = FormatDateTime(u"dd.mm.yyyy", std::trunc(aDeliveryNoteDate));
    SetAttr(Invoice, "ДатаДок", Date);
    // The goods pass on the document's date: the form has no date of its own for the transfer.
    SetAttr(Per, "ДатаПер", Date);
  } else {
    AddProblem(owHeader, Invoice, "ДатаДок", u"дата документа не указана или лежит вне 1900–2099 годов");
  }

  TNode Money = InsertInOrder(Invoice, "ДенИзм", kInvoiceOrder);
  if (!SetAttrIfNotBlank(Money, "КодОКВ", aCurrenceClassificationCode))
    AddProblem(owHeader, Money, "КодОКВ", u"не указан код валюты");
  if (!SetAttrIfNotBlank(Money, "НаимОКВ", aCurrencyName))
    AddProblem(owHeader, Money, "НаимОКВ", u"не указано наименование валюты");
}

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
    AddProblem(aOwner, Id, "", u"не указан ИНН: формат 5.03 не допускает участника без ИНН");
  } else {
    AddProblem(aOwner, Id, "",
               u"ИНН «" + A.ITN + u"» должен состоять из 10 цифр (организация) или 12 цифр (индивидуальный предприниматель)");
  }

  const std::u16string* Parts[] = {&A.AddrIndex, &A.AddrRegionCode, &A.AddrDistrict, &A.AddrCity, &A.AddrLocality,
                                   &A.AddrStreet, &A.AddrHouse, &A.AddrBuilding, &A.AddrApartament};
  if (std::any_of(std::begin(Parts), std::end(Parts), [](const std::u16string* P) { return !IsBlank(*P); })) {
    TNode Adr = AppendChild(AppendChild(Block, "Адрес"), "АдрРФ");
    SetAttrIfNotBlank(Adr, "Индекс", A.AddrIndex);
    if (!SetAttrIfNotBlank(Adr, "КодРегион", A.AddrRegionCode)) {
      AddProblem(aOwner, Adr, "КодРегион", u"не указан код региона, без которого адрес не записать");
    } else if (std::u16string Region = RegionName(A.AddrRegionCode); Region.empty()) {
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
    if (!IsBlank(A.ContactPhone)) SetText(AppendChild(Contact, "Тлф"), ToUtf8(A.ContactPhone));
    if (!IsBlank(A.ContactEMail)) SetText(AppendChild(Contact, "ЭлПочта"), ToUtf8(A.ContactEMail));
  }
}

void TXMLDeliveryNote503::SetInfoSaler(
    const std::u16string& aSalerFirmName, const std::u16string& aSalerITN,
    const std::u16string& aSalerStateRegistration, const std::u16string& aSalerRegistrationReasonCode,
    const std::u16string& aSalerOtherInfo, const std::u16string& aSalerSurname, const std::u16string& aSalerName,
    const std::u16string& aSalerPatrName, const std::u16string& aSalerAddrIndex,
    const std::u16string& aSalerAddrRegionCode, const std::u16string& aSalerAddrDistrict,
    const std::u16string& aSalerAddrCity, const std::u16string& aSalerAddrLocality,
    const std::u16string& aSalerAddrStreet, const std::u16string& aSalerAddrHouse,
    const std::u16string& aSalerAddrBuilding, const std::u16string& aSalerAddrApartament,
    const std::u16string& aSalerContactPhone, const std::u16string& aSalerContactEMail,
    const std::u16string& aSalerBankAccount, const std::u16string& aSalerBankName,
    const std::u16string& aSalerBankIdCode, const std::u16string& aSalerBankCorrAcc) {
  FillParty(owSaler, "СвПрод",
            TParty{aSalerFirmName, aSalerITN, aSalerStateRegistration, aSalerRegistrationReasonCode,
                   aSalerOtherInfo, aSalerSurname, aSalerName, aSalerPatrName, aSalerAddrIndex,
                   aSalerAddrRegionCode, aSalerAddrDistrict, aSalerAddrCity, aSalerAddrLocality, aSalerAddrStreet,
                   aSalerAddrHouse, aSalerAddrBuilding, aSalerAddrApartament, aSalerContactPhone,
                   aSalerContactEMail, aSalerBankAccount, aSalerBankName, aSalerBankIdCode, aSalerBankCorrAcc});
}

void TXMLDeliveryNote503::SetInfoReciver(
    const std::u16string& aReciverFirmName, const std::u16string& aReciverITN,
    const std::u16string& aReciverStateRegistration, const std::u16string& aReciverRegistrationReasonCode,
    const std::u16string& aReciverOterInfo, const std::u16string& aReciverSurname,
    const std::u16string& aReciverName, const std::u16string& aReciverPatrName,
    const std::u16string& aReciverAddrIndex, const std::u16string& aReciverAddrRegionCode,
    const std::u16string& aReciverAddrDistrict, const std::u16string& aReciverAddrCity,
    const std::u16string& aReciverAddrLocality, const std::u16string& aReciverAddrStreet,
    const std::u16string& aReciverAddrHouse, const std::u16string& aReciverAddrBuilding,
    const std::u16string& aReciverAddrApartament, const std::u16string& aReciverContactPhone,
    const std::u16string& aReciverContactEMail, const std::u16string& aReciverBankAccount,
    const std::u16string& aReciverBankName, const std::u16string& aReciverBankIdCode,
    const std::u16string& aReciverBankCorrAcc) {
  FillParty(owReciver, "ГрузПолуч",
            TParty{aReciverFirmName, aReciverITN, aReciverStateRegistration, aReciverRegistrationReasonCode,
                   aReciverOterInfo, aReciverSurname, aReciverName, aReciverPatrName, aReciverAddrIndex,
                   aReciverAddrRegionCode, aReciverAddrDistrict, aReciverAddrCity, aReciverAddrLocality,
                   aReciverAddrStreet, aReciverAddrHouse, aReciverAddrBuilding, aReciverAddrApartament,
                   aReciverContactPhone, aReciverContactEMail, aReciverBankAccount, aReciverBankName,
                   aReciverBankIdCode, aReciverBankCorrAcc});
}

void TXMLDeliveryNote503::SetInfoBuyer(
    const std::u16string& aBuyerFirmName, const std::u16string& aBuyerITN,
    const std::u16string& aBuyerStateRegistration, const std::u16string& aBuyerRegistrationReasonCode,
    const std::u16string& aBuyerOtherInfo, const std::u16string& aBuyerSurname, const std::u16string& aBuyerName,
    const std::u16string& aBuyerPatrName, const std::u16string& aBuyerAddrIndex,
    const std::u16string& aBuyerAddrRegionCode, const std::u16string& aBuyerAddrDistrict,
    const std::u16string& aBuyerAddrCity, const std::u16string& aBuyerAddrLocality,
    const std::u16string& aBuyerAddrStreet, const std::u16string& aBuyerAddrHouse,
    const std::u16string& aBuyerAddrBuilding, const std::u16string& aBuyerAddrApartament,
    const std::u16string& aBuyerContactPhone, const std::u16string& aBuyerContactEMail,
    const std::u16string& aBuyerBankAccount, const std::u16string& aBuyerBankName,
    const std::u16string& aBuyerBankIdCode, const std::u16string& aBuyerBankCorrAcc, bool IsReciverAlso) {
  FillParty(owBuyer, "СвПокуп",
            TParty{aBuyerFirmName, aBuyerITN, aBuyerStateRegistration, aBuyerRegistrationReasonCode,
                   aBuyerOtherInfo, aBuyerSurname, aBuyerName, aBuyerPatrName, aBuyerAddrIndex,
                   aBuyerAddrRegionCode, aBuyerAddrDistrict, aBuyerAddrCity, aBuyerAddrLocality, aBuyerAddrStreet,
                   aBuyerAddrHouse, aBuyerAddrBuilding, aBuyerAddrApartament, aBuyerContactPhone,
                   aBuyerContactEMail, aBuyerBankAccount, aBuyerBankName, aBuyerBankIdCode, aBuyerBankCorrAcc});
  if (IsReciverAlso) {
    DropProblems(owReciver);
    RemoveChild(Element({"Документ", "СвСчФакт"}), "ГрузПолуч");
  }
}

void TXMLDeliveryNote503::AddInfoGood(int32_t aOrdNumber, const std::u16string& aGoodName,
                                      const std::u16string& aUnitCode, long double aGoodAmount,
                                      const TDecimal& aGoodPrice, const TDecimal& aGoodsPriceWithoutTax,
                                      const std::u16string& aTaxValue, const TDecimal& aGoodsPriceWithTax,
                                      const std::u16string& aOriginCountryCode,
                                      const std::u16string& aChDeclaration, const std::u16string& aGoodsType,
                                      const std::u16string& aGoodCode, const std::u16string& aUnit,
                                      const std::u16string& aOriginCountry, const std::u16string& aGoodArtikul) {
  TNode Row = InsertInOrder(Element({"Документ", "ТаблСчФакт"}), "СведТов", kTableOrder);
  SetAttrUtf8(Row, "НомСтр", std::to_string(aOrdNumber));
  if (!SetAttrIfNotBlank(Row, "НаимТов", aGoodName) && IsBlank(aGoodCode) && IsBlank(aGoodArtikul))
    AddProblem(owNone, Row, "НаимТов", u"не указано наименование товара (нет и кода товара)");
  SetAttrIfNotBlank(Row, "ОКЕИ_Тов", aUnitCode);
  if (!SetAttrIfNotBlank(Row, "НаимЕдИзм", aUnit) && !IsBlank(aUnitCode))
    AddProblem(owNone, Row, "НаимЕдИзм", u"при коде единицы измерения «" + aUnitCode + u"» не указано её наименование");

  // Amounts that 5.03 cannot take are left out of the row: the problem stands for them.
  const bool QuantityOk = std::isfinite(aGoodAmount) && aGoodAmount > 0 && QuantityText(aGoodAmount) != "0";
  if (QuantityOk)
    SetAttrUtf8(Row, "КолТов", QuantityText(aGoodAmount));
  else
    AddProblem(owNone, Row, "КолТов", u"количество должно быть больше нуля (указано: " + Shown(aGoodAmount) + u")");
  // The price may have as many fraction digits as the quantity: the same fixed notation.
  if (aGoodPrice.IsFinite() && !aGoodPrice.IsNegative())
    SetAttrUtf8(Row, "ЦенаТов", QuantityText(aGoodPrice));
  else
    AddProblem(owNone, Row, "ЦенаТов", u"цена не может быть отрицательной (указано: " + Shown(aGoodPrice) + u")");
  auto Cost = [&](const char* aAttribute, const TDecimal& aValue, const char16_t* aWhat) -> std::string {
    if (aValue.IsFinite() && !aValue.IsNegative()) return DecimalText(aValue);
    AddProblem(owNone, Row, aAttribute,
               std::u16string(aWhat) + u" не может быть отрицательной (указано: " + Shown(aValue) + u")");
    return {};
  };
  const std::string WithoutTax = Cost("СтТовБезНДС", aGoodsPriceWithoutTax, u"стоимость без налога");
  const std::string WithTax = Cost("СтТовУчНал", aGoodsPriceWithTax, u"стоимость с налогом");
  const bool CostsOk = !WithoutTax.empty() && !WithTax.empty();
  if (!WithoutTax.empty()) SetAttrUtf8(Row, "СтТовБезНДС", WithoutTax);
  SetAttr(Row, "НалСт", aTaxValue);
  if (!WithTax.empty()) SetAttrUtf8(Row, "СтТовУчНал", WithTax);
  if (std::u16string Refused = TaxRateRefusal(df503, aTaxValue); !Refused.empty())
    AddProblem(owNone, Row, "НалСт", Refused);

  if (!IsBlank(aOriginCountryCode)) {
    TNode Customs = AppendChild(Row, "СвДТ");
    SetAttr(Customs, "КодПроисх", aOriginCountryCode);
    // The form leaves "-" where goods came without a declaration; 5.03 has no such placeholder.
    if (!IsBlank(aChDeclaration) && Trim(aChDeclaration) != u"-") SetAttr(Customs, "НомерДТ", aChDeclaration);
  }
  if (!IsBlank(aGoodsType) || !IsBlank(aGoodCode) || !IsBlank(aGoodArtikul) || !IsBlank(aOriginCountry) ||
      !IsBlank(aOriginCountryCode)) {
    TNode More = AppendChild(Row, "ДопСведТов");
    if (!IsBlank(aOriginCountry)) {
      SetText(AppendChild(More, "КрНаимСтрПр"), ToUtf8(aOriginCountry));
    } else if (!IsBlank(aOriginCountryCode)) {
      AddProblem(owNone, AppendChild(More, "КрНаимСтрПр"), "",
                 u"при коде страны происхождения «" + aOriginCountryCode + u"» не указано наименование страны");
    }
    SetAttrIfNotBlank(More, "ПрТовРаб", aGoodsType);
    SetAttrIfNotBlank(More, "АртикулТов", aGoodArtikul);
    SetAttrIfNotBlank(More, "КодТов", aGoodCode);
  }

  SetText(AppendChild(AppendChild(Row, "Акциз"), "БезАкциз"), "без акциза");
  TNode Tax = AppendChild(Row, "СумНал");
  if (aTaxValue == kNoTax || aTaxValue == kAgentTax || !CostsOk) {
    SetText(AppendChild(Tax, "БезНДС"), "без НДС");
    return;
  }
  // Exact: the difference of the two costs as the sheet shows them.
  const TDecimal Amount = aGoodsPriceWithTax - aGoodsPriceWithoutTax;
  TNode Sum = AppendChild(Tax, "СумНал");
  if (!Amount.IsNegative())
    SetText(Sum, DecimalText(Amount));
  else
    AddProblem(owNone, Sum, "",
               u"стоимость с налогом (" + Shown(aGoodsPriceWithTax) + u") меньше стоимости без налога (" +
                   Shown(aGoodsPriceWithoutTax) + u")");
}

void TXMLDeliveryNote503::FinInfoGoods(const TDecimal& aGoodsPriceWithoutTax, const TDecimal& aGoodsPriceWithTax,
                                       const TDecimal& aGoodsTaxSum, long double aGoodsNetWeight) {
  DropProblems(owTotals);
  TNode Table = Element({"Документ", "ТаблСчФакт"});
  RemoveChild(Table, "ВсегоОпл");
  TNode Total = InsertInOrder(Table, "ВсегоОпл", kTableOrder);
  SetAttrUtf8(Total, "СтТовБезНДСВсего", DecimalText(aGoodsPriceWithoutTax));
  SetAttrUtf8(Total, "СтТовУчНалВсего", DecimalText(aGoodsPriceWithTax));
  if (aGoodsNetWeight > 0) SetAttrUtf8(Total, "КолНеттоВс", QuantityText(aGoodsNetWeight));
  TNode Sum = AppendChild(AppendChild(Total, "СумНалВсего"), "СумНал");
  if (aGoodsTaxSum.IsFinite() && !aGoodsTaxSum.IsNegative())
    SetText(Sum, DecimalText(aGoodsTaxSum));
  else
    AddProblem(owTotals, Sum, "", u"сумма налога не может быть отрицательной (указано: " + Shown(aGoodsTaxSum) + u")");
}

void TXMLDeliveryNote503::AddInfoSigner(TSignerType aSignerType, const std::u16string&, const std::u16string&,
                                        const std::u16string&, const std::u16string&,
                                        const std::u16string& aAuthorityBasis,
                                        const std::u16string& aAuthorityBasisOfCompany, const std::u16string&,
                                        const std::u16string& aOtherInfo, const std::u16string& aSignerJob,
                                        const std::u16string& aSignerSurname, const std::u16string& aSignerName,
                                        const std::u16string& aSignerPatrName) {
  // The kind changes nothing in 5.03, but a kind outside the enumeration is a caller's fault
  // that must not pass unnoticed, as in 5.01.
  if (aSignerType != stPhysicalEntity && aSignerType != stIndividualEmployer && aSignerType != stLegalEntity)
    throw Exception("Неизвестный вид подписанта: " + std::to_string(static_cast<int>(aSignerType)));

  TNode Signer = AppendChild(Element({"Документ"}), "Подписант");
  SetAttrIfNotBlank(Signer, "Должн", aSignerJob);
  SetAttrUtf8(Signer, "СпосПодтПолном", "1");
  const std::u16string Details = SignerDetails(aAuthorityBasis, aAuthorityBasisOfCompany, aOtherInfo);
  if (!Details.empty()) {
    SetAttr(Signer, "ДопСведПодп", Details);
    if (CharacterCount(Details) > 255)
      AddProblem(owNone, Signer, "ДопСведПодп",
                 u"основание полномочий подписанта вместе с иными сведениями длиннее 255 знаков, допустимых "
                 u"форматом 5.03");
  }
  TNode Fio = AppendChild(Signer, "ФИО");
  if (!SetAttrIfNotBlank(Fio, "Фамилия", aSignerSurname))
    AddProblem(owNone, Fio, "Фамилия", u"не указана фамилия подписанта");
  if (!SetAttrIfNotBlank(Fio, "Имя", aSignerName)) AddProblem(owNone, Fio, "Имя", u"не указано имя подписанта");
  SetAttrIfNotBlank(Fio, "Отчество", aSignerPatrName);
}

std::vector<TSchemaProblem> TXMLDeliveryNote503::Problems() const {
  std::vector<TSchemaProblem> Out;
  TElementPaths Paths;
  for (const TPending& P : FProblems) {
    TSchemaProblem R;
    R.Origin = TProblemOrigin::Builder;
    R.ElementPath = P.Node ? Paths.Of(P.Node) : P.Path;
    R.Attribute = P.Attribute;
    R.Message = P.Message;
    Out.push_back(std::move(R));
  }
  TNode Table = Element({"Документ", "ТаблСчФакт"});
  if (!FindChild(Table, "СведТов")) {
    TSchemaProblem R;
    R.ElementPath = ElementPathOf(Table);
    R.Message = u"в документе нет ни одной строки с товарами";
    Out.push_back(std::move(R));
  }
  return Out;
}

void TXMLDeliveryNote503::Save() {
  if (std::vector<TSchemaProblem> P = Problems(); !P.empty()) throw EDocumentProblems(std::move(P));
  SaveDocument(Document.get(), FileName);
}

}  // namespace upd
