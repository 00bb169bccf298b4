/*
 * Feeds a filled note to a document builder part by part, and holds the calculations both formats
 * share. Build is the main path: it hands over the transfer details first, because the other parts
 * are written by the status, and then the rest to the Put methods that each format implements. The
 * SetInfo and AddInfo operations reach the same Put methods from loose arguments, packed into the
 * value types. RowTax, GoodsTotals and BuyerIsConsignee need no builder and treat status 1, the
 * invoice, as the special case. The last two functions map a format to its builder and its schema.
 */
#include "document/uDeliveryNoteBuilder.h"

#include <algorithm>

#include "document/uXMLDeliveryNote.h"
#include "document/uXMLDeliveryNote503.h"

namespace upd {

namespace {

// What line 4 of an invoice carries of the buyer: who it is and where the goods go; no contacts,
// no bank.
TParty ConsigneeOfBuyer(const TParty& aBuyer) {
  // The result starts empty and is filled field by field, so a member added to TParty stays out of
  // the consignee until it is copied here. StateRegistration and OtherInfo are left empty too.
  TParty C;
  C.FirmName = aBuyer.FirmName;
  C.ITN = aBuyer.ITN;
  C.RegistrationReasonCode = aBuyer.RegistrationReasonCode;
  C.Surname = aBuyer.Surname;
  C.Name = aBuyer.Name;
  C.PatrName = aBuyer.PatrName;
  C.AddrIndex = aBuyer.AddrIndex;
  C.AddrRegionCode = aBuyer.AddrRegionCode;
  C.AddrDistrict = aBuyer.AddrDistrict;
  C.AddrCity = aBuyer.AddrCity;
  C.AddrLocality = aBuyer.AddrLocality;
  C.AddrStreet = aBuyer.AddrStreet;
  C.AddrHouse = aBuyer.AddrHouse;
  C.AddrBuilding = aBuyer.AddrBuilding;
  C.AddrApartament = aBuyer.AddrApartament;
  return C;
}

}  // namespace

TDecimal RowTax(const TGoodsRow& aRow, int32_t aStatus) {
  // The test is for presence, not for value: a TaxAmount of zero still wins over the difference.
  // With costs of 120.00 and 100.00 and a form amount of 19.99, status 1 gives 19.99 and status 2
  // gives 20.00.
  if (aStatus == 1 && aRow.TaxAmount) return *aRow.TaxAmount;
  return aRow.PriceWithTax - aRow.PriceWithoutTax;
}

TGoodsTotals GoodsTotals(const std::vector<TGoodsRow>& aGoods, int32_t aStatus) {
  TGoodsTotals T;
  // The invoice's tax is summed apart from the costs, because it need not equal their difference
  // once a row brings its own TaxAmount.
  TDecimal Tax;
  for (const TGoodsRow& G : aGoods) {
    T.PriceWithoutTax += G.PriceWithoutTax;
    T.PriceWithTax += G.PriceWithTax;
    // Rows without tax still count in both cost sums above and are left out of the tax alone. The
    // comparison is with this exact text, so the spelling must stay the one the rows carry in
    // TaxValue.
    if (aStatus == 1 && G.TaxValue != u"без НДС") Tax += RowTax(G, aStatus);
  }
  // Take a row of 100.00 and 120.00 whose form tax is 19.99, and a row "без НДС" of 50.00 and
  // 50.00. The costs come to 150.00 and 170.00; the tax is 19.99 for status 1 and 20.00 for any
  // other status.
  T.TaxSum = aStatus == 1 ? Tax : T.PriceWithTax - T.PriceWithoutTax;
  return T;
}

bool BuyerIsConsignee(const TDeliveryNote& aNote) {
  // A consignee can be given in two places, as a full party in Reciver or as a one-line shipper in
  // Transfer.Consignee; either one rules the buyer out.
  if (aNote.Transfer.Status != 1 || aNote.Reciver || !aNote.Transfer.Consignee.Empty()) return false;
  const std::vector<TGoodsRow>& Goods = aNote.Goods;
  // ПрТовРаб: 2 works, 3 services, 4 property rights; anything else is goods.
  return Goods.empty() || std::any_of(Goods.begin(), Goods.end(), [](const TGoodsRow& G) {
           // One row of goods is enough: types "3" and "1" together give true, "2" and "3"
           // together give false. An empty or unknown type counts as goods.
           return G.GoodsType != u"2" && G.GoodsType != u"3" && G.GoodsType != u"4";
         });
}

// The totals are written as the note holds them and are not computed here, so the caller must have
// filled aNote.Totals, for which GoodsTotals exists, before the call.
void TDeliveryNoteBuilder::Build(const TDeliveryNote& aNote, const std::function<void()>& AOnInvoiceDetailsFailure) {
  PutTransfer(aNote.Transfer);
  PutDocFlow(aNote.DocFlow);
  // Only the invoice details are guarded. An exception from any other part leaves Build at once,
  // with the parts already put remaining in the builder.
  try {
    PutInvoice(aNote.Invoice);
  } catch (const std::exception&) {
    // An empty std::function tests as false, so the default argument means the original exception
    // is passed on unchanged. An exception thrown by the callback itself also ends Build.
    if (!AOnInvoiceDetailsFailure) throw;
    AOnInvoiceDetailsFailure();
  }
  PutSaler(aNote.Saler);
  // An invoice for goods names their consignee (line 4): the form's own, else the buyer.
  const bool BuyerReceives = BuyerIsConsignee(aNote);
  // At most one consignee is put, before the buyer. When Transfer.Consignee alone is filled,
  // neither branch runs, since that consignee already went out with PutTransfer.
  if (aNote.Reciver)
    PutReciver(*aNote.Reciver);
  else if (BuyerReceives)
    PutBuyerAsReciver(ConsigneeOfBuyer(aNote.Buyer));
  // The flag tells the format that the buyer receives the goods and no consignee was put. A status
  // 2 note with no consignee gives true, and so does an invoice for services alone. An invoice for
  // goods gives false, because the buyer has just been put as the consignee; a consignee named in
  // either place gives false as well.
  PutBuyer(aNote.Buyer, !aNote.Reciver && aNote.Transfer.Consignee.Empty() && !BuyerReceives);
  // Rows go out in the order of the vector; Row.Number is not used for sorting or checked against
  // the position.
  for (const TGoodsRow& Row : aNote.Goods) PutGood(Row);
  PutTotals(aNote.Totals);
  for (const TSigner& Signer : aNote.Signers) PutSigner(Signer);
}

// The values are matched to the members of TDocFlowMembers by position. All are strings, so
// reordering the struct would still compile and would swap identifiers silently; the same holds
// for the other operations that build a value in braces.
void TDeliveryNoteBuilder::SetInfoDocFlowMembers(const std::u16string& aSenderId, const std::u16string& aReciverId,
                                                 const std::u16string& aOperatorName,
                                                 const std::u16string& aOperatorITN,
                                                 const std::u16string& aOperatorId) {
  PutDocFlow(TDocFlowMembers{aSenderId, aReciverId, aOperatorName, aOperatorITN, aOperatorId});
}

// A failure of PutInvoice goes straight to the caller here, without the callback that Build
// offers.
void TDeliveryNoteBuilder::SetInfoDocDeliveryNote(const std::u16string& aSenderName,
                                                  const std::u16string& aCurrencyName,
                                                  const std::u16string& aDeliveryNoteNumber,
                                                  const std::u16string& aCurrenceClassificationCode,
                                                  TDateTime aDeliveryNoteDate) {
  // The number stands between the currency's name and its code, as in TInvoiceDetails.
  PutInvoice(TInvoiceDetails{aSenderName, aCurrencyName, aDeliveryNoteNumber, aCurrenceClassificationCode,
                             aDeliveryNoteDate});
}

// The argument order must stay that of TParty, through all the name, address, contact and bank
// fields.
void TDeliveryNoteBuilder::SetInfoSaler(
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
  PutSaler(TParty{aSalerFirmName, aSalerITN, aSalerStateRegistration, aSalerRegistrationReasonCode, aSalerOtherInfo,
                  aSalerSurname, aSalerName, aSalerPatrName, aSalerAddrIndex, aSalerAddrRegionCode,
                  aSalerAddrDistrict, aSalerAddrCity, aSalerAddrLocality, aSalerAddrStreet, aSalerAddrHouse,
                  aSalerAddrBuilding, aSalerAddrApartament, aSalerContactPhone, aSalerContactEMail,
                  aSalerBankAccount, aSalerBankName, aSalerBankIdCode, aSalerBankCorrAcc});
}

// The consignee is put with whatever the caller gives, contacts and bank included. The choice
// Build makes through BuyerIsConsignee is not made here, so a caller using the separate operations
// decides for itself whether to call this.
void TDeliveryNoteBuilder::SetInfoReciver(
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
  PutReciver(TParty{aReciverFirmName, aReciverITN, aReciverStateRegistration, aReciverRegistrationReasonCode,
                    aReciverOterInfo, aReciverSurname, aReciverName, aReciverPatrName, aReciverAddrIndex,
                    aReciverAddrRegionCode, aReciverAddrDistrict, aReciverAddrCity, aReciverAddrLocality,
                    aReciverAddrStreet, aReciverAddrHouse, aReciverAddrBuilding, aReciverAddrApartament,
                    aReciverContactPhone, aReciverContactEMail, aReciverBankAccount, aReciverBankName,
                    aReciverBankIdCode, aReciverBankCorrAcc});
}

// IsReciverAlso is passed on as given; Build works it out from the note, while here it is the
// caller's to keep consistent with any earlier SetInfoReciver.
void TDeliveryNoteBuilder::SetInfoBuyer(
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
  PutBuyer(TParty{aBuyerFirmName, aBuyerITN, aBuyerStateRegistration, aBuyerRegistrationReasonCode, aBuyerOtherInfo,
                  aBuyerSurname, aBuyerName, aBuyerPatrName, aBuyerAddrIndex, aBuyerAddrRegionCode,
                  aBuyerAddrDistrict, aBuyerAddrCity, aBuyerAddrLocality, aBuyerAddrStreet, aBuyerAddrHouse,
                  aBuyerAddrBuilding, aBuyerAddrApartament, aBuyerContactPhone, aBuyerContactEMail,
                  aBuyerBankAccount, aBuyerBankName, aBuyerBankIdCode, aBuyerBankCorrAcc},
           IsReciverAlso);
}

// The arguments come in a different order from the members of TGoodsRow, so the row is filled by
// name rather than in braces.
void TDeliveryNoteBuilder::AddInfoGood(int32_t aOrdNumber, const std::u16string& aGoodName,
                                       const std::u16string& aUnitCode, long double aGoodAmount,
                                       const TDecimal& aGoodPrice, const TDecimal& aGoodsPriceWithoutTax,
                                       const std::u16string& aTaxValue, const TDecimal& aGoodsPriceWithTax,
                                       const std::u16string& aOriginCountryCode,
                                       const std::u16string& aChDeclaration, const std::u16string& aGoodsType,
                                       const std::u16string& aGoodCode, const std::u16string& aUnit,
                                       const std::u16string& aOriginCountry, const std::u16string& aGoodArtikul) {
  // TaxAmount has no argument and stays unset, so RowTax gives the difference of the two costs for
  // such a row even on an invoice.
  TGoodsRow Row;
  Row.Number = aOrdNumber;
  Row.Code = aGoodCode;
  Row.Name = aGoodName;
  Row.Unit = aUnit;
  Row.UnitCode = aUnitCode;
  Row.Amount = aGoodAmount;
  Row.Price = aGoodPrice;
  Row.Country = aOriginCountry;
  Row.CountryCode = aOriginCountryCode;
  Row.Declaration = aChDeclaration;
  Row.PriceWithoutTax = aGoodsPriceWithoutTax;
  Row.TaxValue = aTaxValue;
  Row.PriceWithTax = aGoodsPriceWithTax;
  Row.GoodsType = aGoodsType;
  Row.Artikul = aGoodArtikul;
  PutGood(Row);
}

// The sums are taken as given and not compared with the rows added before.
void TDeliveryNoteBuilder::FinInfoGoods(const TDecimal& aGoodsPriceWithoutTax, const TDecimal& aGoodsPriceWithTax,
                                        const TDecimal& aGoodsTaxSum, long double aGoodsNetWeight) {
  PutTotals(TGoodsTotals{aGoodsPriceWithoutTax, aGoodsPriceWithTax, aGoodsTaxSum, aGoodsNetWeight});
}

// The type is handed on without a range test here, and the strings follow the member order of
// TSigner, which the 5.03 document relies on when it joins them.
void TDeliveryNoteBuilder::AddInfoSigner(TSignerType aSignerType, const std::u16string& aFirmName,
                                         const std::u16string& aStateRegistration, const std::u16string& aAuthority,
                                         const std::u16string& aStatus, const std::u16string& aAuthorityBasis,
                                         const std::u16string& aAuthorityBasisOfCompany, const std::u16string& aITN,
                                         const std::u16string& aOtherInfo, const std::u16string& aSignerJob,
                                         const std::u16string& aSignerSurname, const std::u16string& aSignerName,
                                         const std::u16string& aSignerPatrName) {
  PutSigner(TSigner{aSignerType, aFirmName, aStateRegistration, aAuthority, aStatus, aAuthorityBasis,
                    aAuthorityBasisOfCompany, aITN, aOtherInfo, aSignerJob, aSignerSurname, aSignerName,
                    aSignerPatrName});
}

std::unique_ptr<TDeliveryNoteBuilder> NewDeliveryNoteBuilder(TDocumentFormat aFormat,
                                                             const std::u16string& aFileName) {
  // Any value but df503 yields the 5.01 builder, so a new format needs its own branch here and in
  // SchemaFileName; otherwise it would be written as 5.01 without an error.
  if (aFormat == df503) return std::make_unique<TXMLDeliveryNote503>(aFileName);
  return std::make_unique<TXMLDeliveryNote>(aFileName);
}

// The choice must pair with that of NewDeliveryNoteBuilder, or a document would be checked against
// the other format's schema.
const char* SchemaFileName(TDocumentFormat aFormat) {
  return aFormat == df503 ? TSchemaCheck::kSchema503FileName : TSchemaCheck::kSchemaFileName;
}

}  // namespace upd
