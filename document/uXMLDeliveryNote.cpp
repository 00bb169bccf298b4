#include "document/uXMLDeliveryNote.h"

#include <libxml/tree.h>

#include <cmath>
#include <string>

#include "document/DecimalText.h"
#include "document/XmlTree.h"
#include "document/uTaxRates.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {

using namespace xmltree;

std::string IntText(int32_t aValue) { return std::to_string(aValue); }

void FillParty(TNode aBlock, const TParty& A) {
  TNode Id = Child(aBlock, "ИдСв");
  // The branch follows the length exactly as given: stray blanks make it neither.
  const size_t L = A.ITN.size();
  if (L == 12) {
    TNode Ip = Child(Id, "СвИП");
    SetAttr(Ip, "ИННФЛ", A.ITN);
    SetAttrIfNotBlank(Ip, "СвГосРегИП", A.StateRegistration);
    SetAttrIfNotBlank(Ip, "ИныеСвед", A.OtherInfo);
    TNode Fio = Child(Ip, "ФИО");
    SetAttr(Fio, "Фамилия", A.Surname);
    SetAttr(Fio, "Имя", A.Name);
    SetAttrIfNotBlank(Fio, "Отчество", A.PatrName);
  } else {
    RemoveChild(Id, "СвИП");
  }
  if (L == 10) {
    TNode Ul = Child(Id, "СвЮЛУч");
    SetAttr(Ul, "НаимОрг", A.FirmName);
    SetAttr(Ul, "ИННЮЛ", A.ITN);
    SetAttrIfNotBlank(Ul, "КПП", A.RegistrationReasonCode);
  } else {
    RemoveChild(Id, "СвЮЛУч");
  }

  TNode Adr = Path(aBlock, {"Адрес", "АдрРФ"});
  bool AnyAddress = false;
  AnyAddress |= SetAttrIfNotBlank(Adr, "Индекс", A.AddrIndex);
  AnyAddress |= SetAttrIfNotBlank(Adr, "КодРегион", A.AddrRegionCode);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Район", A.AddrDistrict);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Город", A.AddrCity);
  AnyAddress |= SetAttrIfNotBlank(Adr, "НаселПункт", A.AddrLocality);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Улица", A.AddrStreet);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Дом", A.AddrHouse);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Корпус", A.AddrBuilding);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Кварт", A.AddrApartament);
  if (!AnyAddress) RemoveChild(aBlock, "Адрес");

  TNode Contact = Child(aBlock, "Контакт");
  bool AnyContact = false;
  AnyContact |= SetAttrIfNotBlank(Contact, "Тлф", A.ContactPhone);
  AnyContact |= SetAttrIfNotBlank(Contact, "ЭлПочта", A.ContactEMail);
  if (!AnyContact) RemoveChild(aBlock, "Контакт");

  TNode BankDetails = Child(aBlock, "БанкРекв");
  TNode Bank = Child(BankDetails, "СвБанк");
  bool AnyBank = false;
  AnyBank |= SetAttrIfNotBlank(Bank, "НаимБанк", A.BankName);
  AnyBank |= SetAttrIfNotBlank(Bank, "БИК", A.BankIdCode);
  AnyBank |= SetAttrIfNotBlank(Bank, "КорСчет", A.BankCorrAcc);
  if (!AnyBank) RemoveChild(BankDetails, "СвБанк");
  bool AnyAccount = SetAttrIfNotBlank(BankDetails, "НомерСчета", A.BankAccount);
  if (!AnyBank && !AnyAccount) RemoveChild(aBlock, "БанкРекв");
}

// The party's pre-created subtree: identification (entrepreneur, then legal entity), address,
// contacts, bank details.
void AppendPartySkeleton(TNode aBlock) {
  TNode Id = AppendChild(aBlock, "ИдСв");
  AppendChild(AppendChild(Id, "СвИП"), "ФИО");
  AppendChild(Id, "СвЮЛУч");
  AppendChild(AppendChild(aBlock, "Адрес"), "АдрРФ");
  AppendChild(aBlock, "Контакт");
  AppendChild(AppendChild(aBlock, "БанкРекв"), "СвБанк");
}

}  // namespace

void TXMLDeliveryNote::TDocFree::operator()(_xmlDoc* aDoc) const { xmlFreeDoc(aDoc); }

TXMLDeliveryNote::TXMLDeliveryNote(const std::u16string& aFileName) : FileName(aFileName) {
  Document.reset(NewDocument("Файл"));
  FActive = true;

  TNode Root = xmlDocGetRootElement(Document.get());
  SetAttr(Root, "ИдФайл", FileIdentifier(FileName));
  SetAttrUtf8(Root, "ВерсПрог", "1.0");
  SetAttrUtf8(Root, "ВерсФорм", "5.01");

  TNode Flow = AppendChild(Root, "СвУчДокОбор");
  AppendChild(Flow, "СвОЭДОтпр");

  TNode Doc = AppendChild(Root, "Документ");
  TNode Invoice = AppendChild(Doc, "СвСчФакт");
  AppendPartySkeleton(AppendChild(Invoice, "СвПрод"));
  AppendPartySkeleton(AppendChild(Invoice, "ГрузПолуч"));
  AppendPartySkeleton(AppendChild(Invoice, "СвПокуп"));
  AppendChild(Invoice, "ДопСвФХЖ1");
  AppendChild(Doc, "ТаблСчФакт");
  TNode Transfer = AppendChild(Doc, "СвПродПер");
  TNode Per = AppendChild(Transfer, "СвПер");
  SetAttrUtf8(Per, "СодОпер", "Товары переданы");
  TNode Basis = AppendChild(Per, "ОснПер");
  SetAttrUtf8(Basis, "НаимОсн", "Без документа-основания");
  AppendChild(Per, "СвПерВещи");
  AppendChild(Transfer, "ИнфПолФХЖ3");
}

TXMLDeliveryNote::~TXMLDeliveryNote() = default;

void TXMLDeliveryNote::SetInfoDocFlowMembers(const std::u16string& aSenderId, const std::u16string& aReciverId,
                                             const std::u16string& aOperatorName,
                                             const std::u16string& aOperatorITN, const std::u16string& aOperatorId) {
  if (!FActive) return;
  TNode Flow = Path(xmlDocGetRootElement(Document.get()), {"СвУчДокОбор"});
  SetAttr(Flow, "ИдОтпр", aSenderId);
  SetAttr(Flow, "ИдПол", aReciverId);
  TNode Operator = Child(Flow, "СвОЭДОтпр");
  SetAttr(Operator, "НаимОрг", aOperatorName);
  SetAttr(Operator, "ИННЮЛ", aOperatorITN);
  SetAttr(Operator, "ИдЭДО", aOperatorId);
}

void TXMLDeliveryNote::SetInfoDocDeliveryNote(const std::u16string& aSenderName, const std::u16string& aCurrencyName,
                                              const std::u16string& aDeliveryNoteNumber,
                                              const std::u16string& aCurrenceClassificationCode,
                                              TDateTime aDeliveryNoteDate) {
  if (!FActive) return;
  TNode Doc = Path(xmlDocGetRootElement(Document.get()), {"Документ"});
  SetDocumentHeading(Doc);
  SetAttr(Doc, "НаимЭконСубСост", aSenderName);

  TNode Invoice = Child(Doc, "СвСчФакт");
  SetAttr(Invoice, "НомерСчФ", aDeliveryNoteNumber);
  SetAttr(Invoice, "ДатаСчФ", FormatDateTime(u"dd.mm.yyyy", std::trunc(aDeliveryNoteDate)));
  SetAttr(Invoice, "КодОКВ", aCurrenceClassificationCode);
  SetAttr(Child(Invoice, "ДопСвФХЖ1"), "НаимОКВ", aCurrencyName);
}

void TXMLDeliveryNote::SetInfoSaler(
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
  if (!FActive) return;
  FillParty(Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвСчФакт", "СвПрод"}),
            TParty{aSalerFirmName, aSalerITN, aSalerStateRegistration, aSalerRegistrationReasonCode,
                   aSalerOtherInfo, aSalerSurname, aSalerName, aSalerPatrName, aSalerAddrIndex,
                   aSalerAddrRegionCode, aSalerAddrDistrict, aSalerAddrCity, aSalerAddrLocality, aSalerAddrStreet,
                   aSalerAddrHouse, aSalerAddrBuilding, aSalerAddrApartament, aSalerContactPhone,
                   aSalerContactEMail, aSalerBankAccount, aSalerBankName, aSalerBankIdCode, aSalerBankCorrAcc});
}

void TXMLDeliveryNote::SetInfoReciver(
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
  if (!FActive) return;
  FillParty(Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвСчФакт", "ГрузПолуч"}),
            TParty{aReciverFirmName, aReciverITN, aReciverStateRegistration, aReciverRegistrationReasonCode,
                   aReciverOterInfo, aReciverSurname, aReciverName, aReciverPatrName, aReciverAddrIndex,
                   aReciverAddrRegionCode, aReciverAddrDistrict, aReciverAddrCity, aReciverAddrLocality,
                   aReciverAddrStreet, aReciverAddrHouse, aReciverAddrBuilding, aReciverAddrApartament,
                   aReciverContactPhone, aReciverContactEMail, aReciverBankAccount, aReciverBankName,
                   aReciverBankIdCode, aReciverBankCorrAcc});
}

void TXMLDeliveryNote::SetInfoBuyer(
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
  if (!FActive) return;
  TNode Invoice = Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвСчФакт"});
  FillParty(Child(Invoice, "СвПокуп"),
            TParty{aBuyerFirmName, aBuyerITN, aBuyerStateRegistration, aBuyerRegistrationReasonCode,
                   aBuyerOtherInfo, aBuyerSurname, aBuyerName, aBuyerPatrName, aBuyerAddrIndex,
                   aBuyerAddrRegionCode, aBuyerAddrDistrict, aBuyerAddrCity, aBuyerAddrLocality, aBuyerAddrStreet,
                   aBuyerAddrHouse, aBuyerAddrBuilding, aBuyerAddrApartament, aBuyerContactPhone,
                   aBuyerContactEMail, aBuyerBankAccount, aBuyerBankName, aBuyerBankIdCode, aBuyerBankCorrAcc});
  if (IsReciverAlso) RemoveChild(Invoice, "ГрузПолуч");
}

void TXMLDeliveryNote::AddInfoGood(int32_t aOrdNumber, const std::u16string& aGoodName,
                                   const std::u16string& aUnitCode, long double aGoodAmount, const TDecimal& aGoodPrice,
                                   const TDecimal& aGoodsPriceWithoutTax, const std::u16string& aTaxValue,
                                   const TDecimal& aGoodsPriceWithTax, const std::u16string& aOriginCountryCode,
                                   const std::u16string& aChDeclaration, const std::u16string& aGoodsType,
                                   const std::u16string& aGoodCode, const std::u16string& aUnit,
                                   const std::u16string& aOriginCountry, const std::u16string& aGoodArtikul) {
  if (!FActive) return;
  TNode Table = Path(xmlDocGetRootElement(Document.get()), {"Документ", "ТаблСчФакт"});
  TNode Row = AppendChild(Table, "СведТов");
  SetAttrUtf8(Row, "НомСтр", IntText(aOrdNumber));
  SetAttr(Row, "НаимТов", aGoodName);
  if (!aUnitCode.empty())
    SetAttr(Row, "ОКЕИ_Тов", aUnitCode);
  else
    SetAttrUtf8(Row, "ДефОКЕИ_Тов", "-");
  SetAttrUtf8(Row, "КолТов", QuantityText(aGoodAmount));
  SetAttrUtf8(Row, "ЦенаТов", DecimalText(aGoodPrice));
  SetAttrUtf8(Row, "СтТовБезНДС", DecimalText(aGoodsPriceWithoutTax));
  SetAttr(Row, "НалСт", aTaxValue);
  if (std::u16string Refused = TaxRateRefusal(df501, aTaxValue); !Refused.empty())
    FRefused.push_back(TRefused{Row, "НалСт", std::move(Refused)});
  SetAttrUtf8(Row, "СтТовУчНал", DecimalText(aGoodsPriceWithTax));

  SetText(AppendChild(AppendChild(Row, "Акциз"), "БезАкциз"), "без акциза");
  SetText(AppendChild(AppendChild(Row, "СумНал"), "БезНДС"), "без НДС");

  const bool HasDeclaration = !IsBlank(aChDeclaration);
  if (HasDeclaration && !IsBlank(aOriginCountryCode)) {
    TNode Customs = AppendChild(Row, "СвТД");
    SetAttr(Customs, "КодПроисх", aOriginCountryCode);
    SetAttr(Customs, "НомерТД", aChDeclaration);
  }

  TNode More = AppendChild(Row, "ДопСведТов");
  SetAttr(More, "ПрТовРаб", aGoodsType);
  SetAttr(More, "КодТов", aGoodCode);
  if (!IsBlank(aUnit) || !IsBlank(aUnitCode)) SetAttr(More, "НаимЕдИзм", aUnit);
  if (HasDeclaration && !IsBlank(aOriginCountry)) SetAttr(More, "КрНаимСтрПр", aOriginCountry);
  if (!aGoodArtikul.empty()) SetAttr(More, "АртикулТов", aGoodArtikul);
}

void TXMLDeliveryNote::FinInfoGoods(const TDecimal& aGoodsPriceWithoutTax, const TDecimal& aGoodsPriceWithTax,
                                    const TDecimal& aGoodsTaxSum, long double aGoodsNetWeight) {
  if (!FActive) return;
  TNode Table = Path(xmlDocGetRootElement(Document.get()), {"Документ", "ТаблСчФакт"});
  TNode Total = AppendChild(Table, "ВсегоОпл");
  SetAttrUtf8(Total, "СтТовБезНДСВсего", DecimalText(aGoodsPriceWithoutTax));
  SetAttrUtf8(Total, "СтТовУчНалВсего", DecimalText(aGoodsPriceWithTax));
  SetText(AppendChild(AppendChild(Total, "СумНалВсего"), "СумНал"), DecimalText(aGoodsTaxSum));
  if (aGoodsNetWeight > 0) SetText(AppendChild(Total, "КолНеттоВс"), DecimalText(aGoodsNetWeight));
}

void TXMLDeliveryNote::AddInfoSigner(TSignerType aSignerType, const std::u16string& aFirmName,
                                     const std::u16string& aStateRegistration, const std::u16string& aAuthority,
                                     const std::u16string& aStatus, const std::u16string& aAuthorityBasis,
                                     const std::u16string& aAuthorityBasisOfCompany, const std::u16string& aITN,
                                     const std::u16string& aOtherInfo, const std::u16string& aSignerJob,
                                     const std::u16string& aSignerSurname, const std::u16string& aSignerName,
                                     const std::u16string& aSignerPatrName) {
  if (!FActive) return;
  // A kind outside the enumeration would leave a signer without a person: refuse it up front.
  if (aSignerType != stPhysicalEntity && aSignerType != stIndividualEmployer && aSignerType != stLegalEntity)
    throw Exception("Неизвестный вид подписанта: " + std::to_string(static_cast<int>(aSignerType)));

  TNode Signer = AppendChild(Path(xmlDocGetRootElement(Document.get()), {"Документ"}), "Подписант");
  SetAttr(Signer, "ОблПолн", aAuthority);
  SetAttr(Signer, "Статус", aStatus);
  SetAttr(Signer, "ОснПолн", aAuthorityBasis);
  // The exchange format keeps the organisation's authority basis on the signer itself, next to
  // the signer's own basis, whichever kind the signer is.
  SetAttrIfNotBlank(Signer, "ОснПолнОрг", aAuthorityBasisOfCompany);

  TNode Person = nullptr;
  switch (aSignerType) {
    case stPhysicalEntity:
      Person = AppendChild(Signer, "ФЛ");
      SetAttrIfNotBlank(Person, "ГосРегИПВыдДов", aStateRegistration);
      SetAttrIfNotBlank(Person, "ИННФЛ", aITN);
      SetAttrIfNotBlank(Person, "ИныеСвед", aOtherInfo);
      break;
    case stIndividualEmployer:
      Person = AppendChild(Signer, "ИП");
      if (!aITN.empty())
        SetAttr(Person, "ИННФЛ", aITN);
      else
        SetAttrUtf8(Person, "ДефИННФЛ", "-");
      SetAttrIfNotBlank(Person, "СвГосРегИП", aStateRegistration);
      SetAttrIfNotBlank(Person, "ИныеСвед", aOtherInfo);
      break;
    case stLegalEntity:
      Person = AppendChild(Signer, "ЮЛ");
      SetAttrIfNotBlank(Person, "ГосРегИПВыдДов", aStateRegistration);
      SetAttr(Person, "ИННЮЛ", aITN);
      SetAttrIfNotBlank(Person, "НаимОрг", aFirmName);
      SetAttr(Person, "Должн", aSignerJob);
      SetAttrIfNotBlank(Person, "ИныеСвед", aOtherInfo);
      break;
  }
  TNode Fio = AppendChild(Person, "ФИО");
  SetAttr(Fio, "Фамилия", aSignerSurname);
  SetAttr(Fio, "Имя", aSignerName);
  SetAttr(Fio, "Отчество", aSignerPatrName);
}

void TXMLDeliveryNote::SetPersonPassedGoods(const std::u16string& aPosition, const std::u16string& aSurname,
                                            const std::u16string& aName, const std::u16string& aPatronymic) {
  if (!FActive) return;
  TNode Per = Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвПродПер", "СвПер"});
  TNode Employee = AppendChild(AppendChild(Per, "СвЛицПер"), "РабОргПрод");
  SetAttr(Employee, "Должность", aPosition);
  TNode Fio = AppendChild(Employee, "ФИО");
  SetAttr(Fio, "Фамилия", aSurname);
  SetAttr(Fio, "Имя", aName);
  SetAttr(Fio, "Отчество", aPatronymic);
}

void TXMLDeliveryNote::Save() {
  FActive = true;
  SaveDocument(Document.get(), FileName);
}

std::vector<TSchemaProblem> TXMLDeliveryNote::Problems() const {
  std::vector<TSchemaProblem> Out;
  TElementPaths Paths;
  for (const TRefused& R : FRefused) {
    TSchemaProblem P;
    P.Origin = TProblemOrigin::Builder;
    P.ElementPath = Paths.Of(R.Node);
    P.Attribute = Utf8ToUtf16(R.Attribute);
    P.Message = R.Message;
    Out.push_back(std::move(P));
  }
  return Out;
}

}  // namespace upd
