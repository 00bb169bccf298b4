#pragma once
// What the form layout feeds a delivery-note document with, whichever format the document is
// written in. TXMLDeliveryNote writes format 5.01, TXMLDeliveryNote503 format 5.03; both take
// the same operations with the same arguments, in the same order:
//
//   std::unique_ptr<TDeliveryNoteBuilder> Note = NewDeliveryNoteBuilder(df503, Path);
//   Note->SetInfoDocFlowMembers(...); Note->SetInfoDocDeliveryNote(...);
//   Note->SetInfoSaler(...); Note->SetInfoBuyer(..., true);
//   Note->AddInfoGood(...) per row; Note->FinInfoGoods(...); Note->AddInfoSigner(...);
//   if (Note->Problems().empty()) Note->Save();
//
// Problems() lists what the builder found, while it was filled, that its format cannot carry
// (an empty taxpayer number in 5.03, for instance). Each record has the shape of a schema
// violation (TSchemaProblem: element path as the schema check writes it, attribute, Russian
// message), so that the caller can point at the form cell the value came from.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/DecimalText.h"
#include "document/uSchemaCheck.h"
#include "platform/DateTime.h"

struct _xmlDoc;

namespace upd {

// Who signs the document; the order (0, 1, 2) is part of the interface.
enum TSignerType { stPhysicalEntity, stIndividualEmployer, stLegalEntity };

// The exchange format's version a document is written in.
enum TDocumentFormat { df501, df503 };
// How many formats there are: the form layout keeps one column of places per format.
constexpr int kDocumentFormatCount = 2;
// "5.01", "5.03": how the user names a format (the window's choice, upd-convert --format, the
// run log).
constexpr const char* DocumentFormatName(TDocumentFormat AFormat) {
  switch (AFormat) {
    case df501: return "5.01";
    case df503: return "5.03";
  }
  return "";
}
// The format a name stands for; false for any other text.
constexpr bool FindDocumentFormat(std::string_view AName, TDocumentFormat& AFormat) {
  for (int Fmt = 0; Fmt < kDocumentFormatCount; ++Fmt) {
    if (AName != DocumentFormatName(TDocumentFormat(Fmt))) continue;
    AFormat = TDocumentFormat(Fmt);
    return true;
  }
  return false;
}

class TDeliveryNoteBuilder {
 public:
  virtual ~TDeliveryNoteBuilder() = default;

  // The identifiers of the sender and the receiver in electronic document flow and the
  // sender's operator (name, taxpayer number, identifier).
  virtual void SetInfoDocFlowMembers(const std::u16string& aSenderId, const std::u16string& aReciverId,
                                     const std::u16string& aOperatorName, const std::u16string& aOperatorITN,
                                     const std::u16string& aOperatorId) = 0;

  // The composer's name, the currency's name, the document's number, the currency's code and
  // the document's date (a date-time serial; only the whole days count).
  virtual void SetInfoDocDeliveryNote(const std::u16string& aSenderName, const std::u16string& aCurrencyName,
                                      const std::u16string& aDeliveryNoteNumber,
                                      const std::u16string& aCurrenceClassificationCode,
                                      TDateTime aDeliveryNoteDate) = 0;

  // The seller, the consignee and the buyer. A taxpayer number of 12 characters makes the party
  // an individual entrepreneur, of 10 a legal entity.
  virtual void SetInfoSaler(const std::u16string& aSalerFirmName, const std::u16string& aSalerITN,
                            const std::u16string& aSalerStateRegistration,
                            const std::u16string& aSalerRegistrationReasonCode, const std::u16string& aSalerOtherInfo,
                            const std::u16string& aSalerSurname, const std::u16string& aSalerName,
                            const std::u16string& aSalerPatrName, const std::u16string& aSalerAddrIndex,
                            const std::u16string& aSalerAddrRegionCode, const std::u16string& aSalerAddrDistrict,
                            const std::u16string& aSalerAddrCity, const std::u16string& aSalerAddrLocality,
                            const std::u16string& aSalerAddrStreet, const std::u16string& aSalerAddrHouse,
                            const std::u16string& aSalerAddrBuilding, const std::u16string& aSalerAddrApartament,
                            const std::u16string& aSalerContactPhone, const std::u16string& aSalerContactEMail,
                            const std::u16string& aSalerBankAccount, const std::u16string& aSalerBankName,
                            const std::u16string& aSalerBankIdCode, const std::u16string& aSalerBankCorrAcc) = 0;

  virtual void SetInfoReciver(const std::u16string& aReciverFirmName, const std::u16string& aReciverITN,
                              const std::u16string& aReciverStateRegistration,
                              const std::u16string& aReciverRegistrationReasonCode,
                              const std::u16string& aReciverOterInfo, const std::u16string& aReciverSurname,
                              const std::u16string& aReciverName, const std::u16string& aReciverPatrName,
                              const std::u16string& aReciverAddrIndex, const std::u16string& aReciverAddrRegionCode,
                              const std::u16string& aReciverAddrDistrict, const std::u16string& aReciverAddrCity,
                              const std::u16string& aReciverAddrLocality, const std::u16string& aReciverAddrStreet,
                              const std::u16string& aReciverAddrHouse, const std::u16string& aReciverAddrBuilding,
                              const std::u16string& aReciverAddrApartament,
                              const std::u16string& aReciverContactPhone,
                              const std::u16string& aReciverContactEMail, const std::u16string& aReciverBankAccount,
                              const std::u16string& aReciverBankName, const std::u16string& aReciverBankIdCode,
                              const std::u16string& aReciverBankCorrAcc) = 0;

  // IsReciverAlso: the buyer is the consignee too, so no consignee block is written.
  virtual void SetInfoBuyer(const std::u16string& aBuyerFirmName, const std::u16string& aBuyerITN,
                            const std::u16string& aBuyerStateRegistration,
                            const std::u16string& aBuyerRegistrationReasonCode, const std::u16string& aBuyerOtherInfo,
                            const std::u16string& aBuyerSurname, const std::u16string& aBuyerName,
                            const std::u16string& aBuyerPatrName, const std::u16string& aBuyerAddrIndex,
                            const std::u16string& aBuyerAddrRegionCode, const std::u16string& aBuyerAddrDistrict,
                            const std::u16string& aBuyerAddrCity, const std::u16string& aBuyerAddrLocality,
                            const std::u16string& aBuyerAddrStreet, const std::u16string& aBuyerAddrHouse,
                            const std::u16string& aBuyerAddrBuilding, const std::u16string& aBuyerAddrApartament,
                            const std::u16string& aBuyerContactPhone, const std::u16string& aBuyerContactEMail,
                            const std::u16string& aBuyerBankAccount, const std::u16string& aBuyerBankName,
                            const std::u16string& aBuyerBankIdCode, const std::u16string& aBuyerBankCorrAcc,
                            bool IsReciverAlso) = 0;

  // One goods row; rows appear in the order of the calls.
  virtual void AddInfoGood(int32_t aOrdNumber, const std::u16string& aGoodName, const std::u16string& aUnitCode,
                           long double aGoodAmount, const TDecimal& aGoodPrice, const TDecimal& aGoodsPriceWithoutTax,
                           const std::u16string& aTaxValue, const TDecimal& aGoodsPriceWithTax,
                           const std::u16string& aOriginCountryCode, const std::u16string& aChDeclaration,
                           const std::u16string& aGoodsType, const std::u16string& aGoodCode,
                           const std::u16string& aUnit, const std::u16string& aOriginCountry,
                           const std::u16string& aGoodArtikul) = 0;

  // The totals over the rows, after the last AddInfoGood.
  virtual void FinInfoGoods(const TDecimal& aGoodsPriceWithoutTax, const TDecimal& aGoodsPriceWithTax,
                            const TDecimal& aGoodsTaxSum, long double aGoodsNetWeight) = 0;

  // The person who signs the document. An aSignerType outside the enumeration raises
  // upd::Exception and changes nothing.
  virtual void AddInfoSigner(TSignerType aSignerType, const std::u16string& aFirmName,
                             const std::u16string& aStateRegistration, const std::u16string& aAuthority,
                             const std::u16string& aStatus, const std::u16string& aAuthorityBasis,
                             const std::u16string& aAuthorityBasisOfCompany, const std::u16string& aITN,
                             const std::u16string& aOtherInfo, const std::u16string& aSignerJob,
                             const std::u16string& aSignerSurname, const std::u16string& aSignerName,
                             const std::u16string& aSignerPatrName) = 0;

  // What the builder found that its format cannot carry, in the order found, each naming the
  // element it refused (Origin Builder). The 5.01 builder writes whatever it is given and finds
  // only the tax rates its schema does not take.
  virtual std::vector<TSchemaProblem> Problems() const { return {}; }

  // The document as written by Save, kept while the builder lives, so that checks of the written
  // file that need a tree (the format's rules) need not read the file back; null when the builder
  // keeps none.
  virtual const _xmlDoc* Built() const { return nullptr; }

  // Writes the whole document to the file named at construction, replacing an existing one;
  // raises upd::Exception when it cannot.
  virtual void Save() = 0;
};

// A builder of the chosen format writing to aFileName.
std::unique_ptr<TDeliveryNoteBuilder> NewDeliveryNoteBuilder(TDocumentFormat aFormat,
                                                             const std::u16string& aFileName);

// The file name of the tax service's schema of the format (as shipped in "schema/").
const char* SchemaFileName(TDocumentFormat aFormat);

}  // namespace upd
