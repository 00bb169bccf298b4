#pragma once
// One delivery note as a value: everything a document of either format is written from, named
// part by part. The form reader fills it, both document builders take it whole
// (TDeliveryNoteBuilder::Build), and the tests build their samples as one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/DecimalText.h"
#include "platform/DateTime.h"

namespace upd {

// Who signs the document; the order (0, 1, 2) is part of the interface.
enum TSignerType { stPhysicalEntity, stIndividualEmployer, stLegalEntity };

// The identifiers of the sender and the receiver in electronic document flow and the sender's
// operator.
struct TDocFlowMembers {
  std::u16string SenderId, ReciverId;
  std::u16string OperatorName, OperatorITN, OperatorId;
};

// The composer, the currency, the document's number and date (a date-time serial; only the whole
// days count).
struct TInvoiceDetails {
  std::u16string SenderName;
  std::u16string CurrencyName;
  std::u16string Number;
  std::u16string CurrencyCode;
  TDateTime Date = 0;
};

// A seller, consignee or buyer. A taxpayer number of 12 characters makes the party an
// individual entrepreneur, of 10 a legal entity.
struct TParty {
  std::u16string FirmName, ITN, StateRegistration, RegistrationReasonCode, OtherInfo;
  std::u16string Surname, Name, PatrName;
  std::u16string AddrIndex, AddrRegionCode, AddrDistrict, AddrCity, AddrLocality, AddrStreet, AddrHouse,
      AddrBuilding, AddrApartament;
  std::u16string ContactPhone, ContactEMail;
  std::u16string BankAccount, BankName, BankIdCode, BankCorrAcc;
};

// One goods row. Money exactly as the sheet shows it; the quantity as a number. (Every member has
// its initializer, so that a row may be written with the members it needs by name.)
struct TGoodsRow {
  int32_t Number = 0;
  std::u16string Code{}, Name{}, Unit{}, UnitCode{};
  long double Amount = 0;
  TDecimal Price{};
  // The country's name as typed and its code as the country table gives it (empty: unknown).
  std::u16string Country{}, CountryCode{};
  std::u16string Declaration{};  // "-" for goods without a customs declaration
  TDecimal PriceWithoutTax{};
  std::u16string TaxValue{};  // the rate as the format lists it: "20%", "без НДС"
  TDecimal PriceWithTax{};
  std::u16string GoodsType = u"1";  // goods, not work or services
  std::u16string Artikul{};
  // The row's tax as the form gives it (column L); none: the cost with tax less the cost without.
  std::optional<TDecimal> TaxAmount{};
};

// The totals over the rows.
struct TGoodsTotals {
  TDecimal PriceWithoutTax, PriceWithTax, TaxSum;
  long double NetWeight = 0;
};

// The person who signs. The members stand in the order the 5.03 document joins the bases of
// authority and the other details into one text.
struct TSigner {
  TSignerType Kind = stPhysicalEntity;
  std::u16string FirmName, StateRegistration, Authority, Status, AuthorityBasis, AuthorityBasisOfCompany, ITN,
      OtherInfo, Job, Surname, Name, PatrName;
};

// A consignor or consignee as the form gives it: name, taxpayer number, registration reason code
// and the address in one line. All empty: none given.
struct TShipper {
  std::u16string Name, ITN, KPP, Address;
  bool Empty() const { return Name.empty() && ITN.empty() && KPP.empty() && Address.empty(); }
};

// The document's status and what the transfer rests on. Status 1 is the transfer document that is
// also the invoice ("СЧФДОП"), status 2 the transfer document alone ("ДОП"). Dates of 0 are not
// given: the transfer then happens on the document's date.
struct TTransferDetails {
  int32_t Status = 2;
  std::u16string BasisName, BasisNumber;
  TDateTime BasisDate = 0;
  TDateTime ShippingDate = 0;
  TShipper Consignor;  // none: "он же" (the seller) in a document of status 1
  TShipper Consignee;  // none: the buyer
  std::u16string PaymentNumber;  // the payment document an advance was paid by
  TDateTime PaymentDate = 0;
};

struct TDeliveryNote {
  TTransferDetails Transfer;
  TDocFlowMembers DocFlow;
  TInvoiceDetails Invoice;
  TParty Saler;
  std::optional<TParty> Reciver;  // a consignee of its own; none: the buyer receives the goods
  TParty Buyer;
  std::vector<TGoodsRow> Goods;
  TGoodsTotals Totals;
  std::vector<TSigner> Signers;
};

}  // namespace upd
