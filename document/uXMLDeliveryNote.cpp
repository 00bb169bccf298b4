/*
 * Builds the 5.01 document as a libxml2 tree. The constructor lays down a skeleton that fixes the
 * order of the main blocks; the filling operations then find their block by path, write attributes
 * and prune what stayed empty. Goods rows take another way: each is opened in the row spool,
 * filled, shown to the hook and closed, and only the paths of refused rates outlive it.
 * PutTransfer has to come before PutInvoice and PutGood, which read the status and shipping date
 * it stores. Save does not look at the refused rates, so a caller who cares asks Problems first.
 */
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

// Works by filling and pruning: each optional block is fetched, its attributes are tried one by
// one, and the block is removed if none was written.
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
    // The skeleton holds both "СвИП" and "СвЮЛУч", so the branch not taken has to be removed. A
    // number of 12 characters keeps the first, one of 10 the second, and one of 11 loses both.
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
  // The flag is gathered with |= because that evaluates every call. A chain of || would stop at
  // the first part that is present and leave the rest of the address unwritten.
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
  // The whole "Адрес" goes, not just "АдрРФ" inside it, so no empty wrapper stays behind.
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
  // The bank is settled before the account: an account number alone keeps "БанкРекв" without
  // "СвБанк", and a bank name alone keeps both.
  if (!AnyBank) RemoveChild(BankDetails, "СвБанк");
  bool AnyAccount = SetAttrIfNotBlank(BankDetails, "НомерСчета", A.BankAccount);
  if (!AnyBank && !AnyAccount) RemoveChild(aBlock, "БанкРекв");
}

// The party's pre-created subtree: identification (entrepreneur, then legal entity), address,
// contacts, bank details.
void AppendPartySkeleton(TNode aBlock) {
  // These elements are placeholders that FillParty later keeps or removes. A block whose filling
  // operation is not called stays in the tree with its empty children.
  TNode Id = AppendChild(aBlock, "ИдСв");
  AppendChild(AppendChild(Id, "СвИП"), "ФИО");
  AppendChild(Id, "СвЮЛУч");
  AppendChild(AppendChild(aBlock, "Адрес"), "АдрРФ");
  AppendChild(aBlock, "Контакт");
  AppendChild(AppendChild(aBlock, "БанкРекв"), "СвБанк");
}

}  // namespace

// Frees every node still linked into the tree as well, so no TNode may be used after the document
// is gone.
void TXMLDeliveryNote::TDocFree::operator()(_xmlDoc* aDoc) const { xmlFreeDoc(aDoc); }

TXMLDeliveryNote::TXMLDeliveryNote(const std::u16string& aFileName)
    : FileName(aFileName), FRows(std::make_unique<TRowSpool>()) {
  Document.reset(NewDocument("Файл"));
  // The flag starts out false in the class, and the filling operations return at once while it is
  // false.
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
  // The spool is given its table here, before any row exists; PutGood takes its rows from the
  // spool and not from the tree.
  FRows->Open(AppendChild(Doc, "ТаблСчФакт"));
  TNode Transfer = AppendChild(Doc, "СвПродПер");
  TNode Per = AppendChild(Transfer, "СвПер");
  SetAttrUtf8(Per, "СодОпер", "Товары переданы");
  TNode Basis = AppendChild(Per, "ОснПер");
  // Stands until PutTransfer receives a basis name and overwrites it.
  SetAttrUtf8(Basis, "НаимОсн", "Без документа-основания");
  AppendChild(Per, "СвПерВещи");
  AppendChild(Transfer, "ИнфПолФХЖ3");
}

// Defined here because the header only declares TRowSpool, and destroying the unique_ptr needs the
// complete type.
TXMLDeliveryNote::~TXMLDeliveryNote() = default;

const _xmlNode* TXMLDeliveryNote::RowsPlace() const { return FRows->Place(); }
int TXMLDeliveryNote::RowCount() const { return FRows->Count(); }

void TXMLDeliveryNote::PutTransfer(const TTransferDetails& A) {
  if (!FActive) return;
  // Both values are kept for later calls: PutInvoice uses them for the heading and the transfer
  // date, PutGood uses the status for the row's tax.
  FStatus = A.Status;
  FShippingDate = A.ShippingDate;
  // "ГрузОт" and "СвПРД" are not in the skeleton. With this list InsertInOrder can put them
  // between blocks that already exist, for example "ГрузОт" between "СвПрод" and "ГрузПолуч".
  static constexpr std::initializer_list<const char*> kOrder = {"ИспрСчФ", "СвПрод", "ГрузОт", "ГрузПолуч",
                                                                "СвПРД", "СвПокуп", "ДопСвФХЖ1"};
  TNode Root = xmlDocGetRootElement(Document.get());
  TNode Invoice = Path(Root, {"Документ", "СвСчФакт"});
  if (!A.Consignor.Empty()) {
    TNode From = InsertInOrder(Invoice, "ГрузОт", kOrder);
    FillShipper(AppendChild(From, "ГрузОтпр"), A.Consignor.Name, A.Consignor.ITN, A.Consignor.KPP,
                A.Consignor.Address, false);
  } else if (A.Status == 1) {
    SetText(AppendChild(InsertInOrder(Invoice, "ГрузОт", kOrder), "ОнЖе"), "он же");
  }
  if (!A.Consignee.Empty()) {
    // The skeleton's block has the shape of a party, with "ИдСв" and bank placeholders. It is
    // dropped so that FillShipper starts from an empty element instead of mixing with them.
    RemoveChild(Invoice, "ГрузПолуч");
    FillShipper(InsertInOrder(Invoice, "ГрузПолуч", kOrder), A.Consignee.Name, A.Consignee.ITN, A.Consignee.KPP,
                A.Consignee.Address, false);
  }
  if (!IsBlank(A.PaymentNumber)) {
    TNode Payment = InsertInOrder(Invoice, "СвПРД", kOrder);
    SetAttr(Payment, "НомерПРД", A.PaymentNumber);
    // The whole part of a TDateTime counts days and the fraction is the time of day, which trunc
    // drops: 45000.75 becomes 45000, written as 15.03.2023.
    SetAttr(Payment, "ДатаПРД", FormatDateTime(u"dd.mm.yyyy", std::trunc(A.PaymentDate)));
  }
  TNode Per = Path(Root, {"Документ", "СвПродПер", "СвПер"});
  // Zero stands for no date. For status 1 PutInvoice then supplies the document's own date.
  if (A.ShippingDate > 0) SetAttr(Per, "ДатаПер", FormatDateTime(u"dd.mm.yyyy", std::trunc(A.ShippingDate)));
  if (!IsBlank(A.BasisName)) {
    TNode Basis = Child(Per, "ОснПер");
    SetAttr(Basis, "НаимОсн", A.BasisName);
    SetAttrIfNotBlank(Basis, "НомОсн", A.BasisNumber);
    if (A.BasisDate > 0) SetAttr(Basis, "ДатаОсн", FormatDateTime(u"dd.mm.yyyy", std::trunc(A.BasisDate)));
  }
}

void TXMLDeliveryNote::PutDocFlow(const TDocFlowMembers& A) {
  if (!FActive) return;
  TNode Flow = Path(xmlDocGetRootElement(Document.get()), {"СвУчДокОбор"});
  SetAttr(Flow, "ИдОтпр", A.SenderId);
  SetAttr(Flow, "ИдПол", A.ReciverId);
  TNode Operator = Child(Flow, "СвОЭДОтпр");
  SetAttr(Operator, "НаимОрг", A.OperatorName);
  SetAttr(Operator, "ИННЮЛ", A.OperatorITN);
  SetAttr(Operator, "ИдЭДО", A.OperatorId);
}

// Call after PutTransfer; without it the status is still the default 2 and the transfer date is
// not filled in here. The test for a missing shipping date is written as "not above zero", which
// also covers NaN.
void TXMLDeliveryNote::PutInvoice(const TInvoiceDetails& A) {
  if (!FActive) return;
  TNode Doc = Path(xmlDocGetRootElement(Document.get()), {"Документ"});
  SetDocumentHeading(Doc, FStatus);
  SetAttr(Doc, "НаимЭконСубСост", A.SenderName);

  TNode Invoice = Child(Doc, "СвСчФакт");
  SetAttr(Invoice, "НомерСчФ", A.Number);
  SetAttr(Invoice, "ДатаСчФ", FormatDateTime(u"dd.mm.yyyy", std::trunc(A.Date)));
  // The invoice's line of the shipping date is never empty: without a date of its own the goods
  // pass on the document's date. The transfer document alone keeps its designed shape.
  if (FStatus == 1 && !(FShippingDate > 0))
    SetAttr(Path(Doc, {"СвПродПер", "СвПер"}), "ДатаПер", FormatDateTime(u"dd.mm.yyyy", std::trunc(A.Date)));
  SetAttr(Invoice, "КодОКВ", A.CurrencyCode);
  SetAttr(Child(Invoice, "ДопСвФХЖ1"), "НаимОКВ", A.CurrencyName);
}

void TXMLDeliveryNote::PutSaler(const TParty& A) {
  if (!FActive) return;
  FillParty(Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвСчФакт", "СвПрод"}), A);
}

void TXMLDeliveryNote::PutReciver(const TParty& A) {
  if (!FActive) return;
  FillParty(Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвСчФакт", "ГрузПолуч"}), A);
}

void TXMLDeliveryNote::PutBuyer(const TParty& A, bool IsReciverAlso) {
  if (!FActive) return;
  TNode Invoice = Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвСчФакт"});
  FillParty(Child(Invoice, "СвПокуп"), A);
  if (IsReciverAlso) RemoveChild(Invoice, "ГрузПолуч");
}

void TXMLDeliveryNote::PutGood(const TGoodsRow& G) {
  if (!FActive) return;
  // Counted from 1 and independent of G.Number, which is only printed as "НомСтр". The hook and
  // the recorded problems go by this position.
  const int Position = FRows->Count() + 1;
  TNode Row = FRows->NewRow("СведТов");
  SetAttrUtf8(Row, "НомСтр", IntText(G.Number));
  SetAttr(Row, "НаимТов", G.Name);
  // Tests for empty, not blank: a code made of blanks is still written as given, and only a truly
  // empty one turns into the dash.
  if (!G.UnitCode.empty())
    SetAttr(Row, "ОКЕИ_Тов", G.UnitCode);
  else
    SetAttrUtf8(Row, "ДефОКЕИ_Тов", "-");
  SetAttrUtf8(Row, "КолТов", QuantityText(G.Amount));
  SetAttrUtf8(Row, "ЦенаТов", DecimalText(G.Price));
  SetAttrUtf8(Row, "СтТовБезНДС", DecimalText(G.PriceWithoutTax));
  SetAttr(Row, "НалСт", G.TaxValue);
  // The rate is already in the row at this point; a refusal is only noted and the row is completed
  // as usual.
  if (std::u16string Refused = TaxRateRefusal(df501, G.TaxValue); !Refused.empty()) {
    TRowProblem Where;
    Where.Row = Position;
    // The path is taken now, while the row's elements still exist. As the problem lies on the row
    // itself, the row's step ends where the path ends; Placed receives this once the final number
    // of rows is known.
    Where.Problem.ElementPath = ElementPathOf(Row);
    Where.RowStepEnd = Where.Problem.ElementPath.size();
    Where.Problem.Attribute = u"НалСт";
    Where.Problem.Message = std::move(Refused);
    FRefused.push_back(std::move(Where));
  }
  SetAttrUtf8(Row, "СтТовУчНал", DecimalText(G.PriceWithTax));

  SetText(AppendChild(AppendChild(Row, "Акциз"), "БезАкциз"), "без акциза");
  // The invoice carries each row's tax; the transfer document alone says none.
  if (FStatus == 1 && G.TaxValue != u"без НДС")
    SetText(AppendChild(AppendChild(Row, "СумНал"), "СумНал"),
            DecimalText(RowTax(G, FStatus)));
  else
    SetText(AppendChild(AppendChild(Row, "СумНал"), "БезНДС"), "без НДС");

  // A country without a declaration leaves no trace in the row: "СвТД" needs both, and the country
  // name below needs the declaration too. A dash counts as a declaration, because it is not blank.
  const bool HasDeclaration = !IsBlank(G.Declaration);
  if (HasDeclaration && !IsBlank(G.CountryCode)) {
    TNode Customs = AppendChild(Row, "СвТД");
    SetAttr(Customs, "КодПроисх", G.CountryCode);
    SetAttr(Customs, "НомерТД", G.Declaration);
  }

  TNode More = AppendChild(Row, "ДопСведТов");
  SetAttr(More, "ПрТовРаб", G.GoodsType);
  SetAttr(More, "КодТов", G.Code);
  // A unit code is enough to have the name written, even when the name itself is blank.
  if (!IsBlank(G.Unit) || !IsBlank(G.UnitCode)) SetAttr(More, "НаимЕдИзм", G.Unit);
  if (HasDeclaration && !IsBlank(G.Country)) SetAttr(More, "КрНаимСтрПр", G.Country);
  if (!G.Artikul.empty()) SetAttr(More, "АртикулТов", G.Artikul);
  // The hook sees the finished row, and this is the last moment to change it: after Close the node
  // must not be used.
  if (FRowHook) FRowHook(Row, Position);
  FRows->Close(Row);
}

// Appends without looking for an earlier totals row, so it is meant to be called once.
void TXMLDeliveryNote::PutTotals(const TGoodsTotals& T) {
  if (!FActive) return;
  TNode Table = Path(xmlDocGetRootElement(Document.get()), {"Документ", "ТаблСчФакт"});
  TNode Total = AppendChild(Table, "ВсегоОпл");
  SetAttrUtf8(Total, "СтТовБезНДСВсего", DecimalText(T.PriceWithoutTax));
  SetAttrUtf8(Total, "СтТовУчНалВсего", DecimalText(T.PriceWithTax));
  SetText(AppendChild(AppendChild(Total, "СумНалВсего"), "СумНал"), DecimalText(T.TaxSum));
  if (T.NetWeight > 0) SetText(AppendChild(Total, "КолНеттоВс"), DecimalText(T.NetWeight));
}

void TXMLDeliveryNote::PutSigner(const TSigner& S) {
  if (!FActive) return;
  // A kind outside the enumeration would leave a signer without a person: refuse it up front.
  if (S.Kind != stPhysicalEntity && S.Kind != stIndividualEmployer && S.Kind != stLegalEntity)
    throw Exception("Неизвестный вид подписанта: " + std::to_string(static_cast<int>(S.Kind)));

  TNode Signer = AppendChild(Path(xmlDocGetRootElement(Document.get()), {"Документ"}), "Подписант");
  SetAttr(Signer, "ОблПолн", S.Authority);
  SetAttr(Signer, "Статус", S.Status);
  SetAttr(Signer, "ОснПолн", S.AuthorityBasis);
  // The exchange format keeps the organisation's authority basis on the signer itself, next to
  // the signer's own basis, whichever kind the signer is.
  SetAttrIfNotBlank(Signer, "ОснПолнОрг", S.AuthorityBasisOfCompany);

  // Set in each of the three cases. The check at the top lets no other kind through, so the name
  // block below has an element to go into.
  TNode Person = nullptr;
  switch (S.Kind) {
    case stPhysicalEntity:
      Person = AppendChild(Signer, "ФЛ");
      SetAttrIfNotBlank(Person, "ГосРегИПВыдДов", S.StateRegistration);
      SetAttrIfNotBlank(Person, "ИННФЛ", S.ITN);
      SetAttrIfNotBlank(Person, "ИныеСвед", S.OtherInfo);
      break;
    case stIndividualEmployer:
      Person = AppendChild(Signer, "ИП");
      // An entrepreneur without a number gets a dash in "ДефИННФЛ", whereas a natural person's
      // missing number is simply left out.
      if (!S.ITN.empty())
        SetAttr(Person, "ИННФЛ", S.ITN);
      else
        SetAttrUtf8(Person, "ДефИННФЛ", "-");
      SetAttrIfNotBlank(Person, "СвГосРегИП", S.StateRegistration);
      SetAttrIfNotBlank(Person, "ИныеСвед", S.OtherInfo);
      break;
    case stLegalEntity:
      Person = AppendChild(Signer, "ЮЛ");
      SetAttrIfNotBlank(Person, "ГосРегИПВыдДов", S.StateRegistration);
      SetAttr(Person, "ИННЮЛ", S.ITN);
      SetAttrIfNotBlank(Person, "НаимОрг", S.FirmName);
      SetAttr(Person, "Должн", S.Job);
      SetAttrIfNotBlank(Person, "ИныеСвед", S.OtherInfo);
      break;
  }
  TNode Fio = AppendChild(Person, "ФИО");
  SetAttr(Fio, "Фамилия", S.Surname);
  SetAttr(Fio, "Имя", S.Name);
  SetAttr(Fio, "Отчество", S.PatrName);
}

void TXMLDeliveryNote::SetPersonPassedGoods(const std::u16string& aPosition, const std::u16string& aSurname,
                                            const std::u16string& aName, const std::u16string& aPatronymic) {
  if (!FActive) return;
  TNode Per = Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвПродПер", "СвПер"});
  // Each call adds another "СвЛицПер"; nothing written earlier is replaced.
  TNode Employee = AppendChild(AppendChild(Per, "СвЛицПер"), "РабОргПрод");
  SetAttr(Employee, "Должность", aPosition);
  TNode Fio = AppendChild(Employee, "ФИО");
  SetAttr(Fio, "Фамилия", aSurname);
  SetAttr(Fio, "Имя", aName);
  SetAttr(Fio, "Отчество", aPatronymic);
}

void TXMLDeliveryNote::Save() {
  // A document that was deactivated can be filled again after saving.
  FActive = true;
  // The finished rows are held by the spool, so it has to be passed along with the tree.
  SaveDocument(Document.get(), FileName, FRows.get());
}

std::vector<TSchemaProblem> TXMLDeliveryNote::Problems() const {
  std::vector<TSchemaProblem> Out;
  for (const TRowProblem& R : FRefused) {
    // The paths are worked out afresh on each call with the present row count, so the answer is
    // final only after the last row.
    TSchemaProblem P = Placed(R, FRows->Count());
    P.Origin = TProblemOrigin::Builder;
    Out.push_back(std::move(P));
  }
  return Out;
}

}  // namespace upd
