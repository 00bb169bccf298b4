#pragma once
// What a delivery-note document is written from, whichever format it is written in.
// TXMLDeliveryNote writes format 5.01, TXMLDeliveryNote503 format 5.03; both take the whole note
// as one value:
//
//   std::unique_ptr<TDeliveryNoteBuilder> Note = NewDeliveryNoteBuilder(df503, Path);
//   Note->Build(DeliveryNote);
//   if (Note->Problems().empty()) Note->Save();
//
// The designed operations (SetInfoDocFlowMembers, SetInfoDocDeliveryNote, SetInfoSaler,
// SetInfoReciver, SetInfoBuyer, AddInfoGood per row, FinInfoGoods, AddInfoSigner) remain, each
// filling its part of the note from its arguments; Build makes the same calls in that order.
//
// Problems() lists what the builder found, while it was filled, that its format cannot carry
// (an empty taxpayer number in 5.03, for instance). Each record has the shape of a schema
// violation (TSchemaProblem: element path as the schema check writes it, attribute, Russian
// message), so that the caller can point at the form cell the value came from.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/DecimalText.h"
#include "document/uDeliveryNote.h"
#include "document/uSchemaCheck.h"
#include "platform/DateTime.h"

struct _xmlDoc;
struct _xmlNode;

namespace upd {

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

  // The whole note, part by part in the designed order: the status with the transfer's details,
  // document-flow members, invoice details,
  // seller, consignee (when the note has one of its own), buyer, goods rows, totals, signers. A
  // failure of the invoice details goes to AOnInvoiceDetailsFailure, when given, and the filling
  // goes on; without one it is raised.
  void Build(const TDeliveryNote& aNote, const std::function<void()>& AOnInvoiceDetailsFailure = {});

  // The identifiers of the sender and the receiver in electronic document flow and the
  // sender's operator (name, taxpayer number, identifier).
  void SetInfoDocFlowMembers(const std::u16string& aSenderId, const std::u16string& aReciverId,
                             const std::u16string& aOperatorName, const std::u16string& aOperatorITN,
                             const std::u16string& aOperatorId);

  // The composer's name, the currency's name, the document's number, the currency's code and
  // the document's date (a date-time serial; only the whole days count).
  void SetInfoDocDeliveryNote(const std::u16string& aSenderName, const std::u16string& aCurrencyName,
                              const std::u16string& aDeliveryNoteNumber,
                              const std::u16string& aCurrenceClassificationCode, TDateTime aDeliveryNoteDate);

  // The seller, the consignee and the buyer, their 23 values in the order of TParty.
  void SetInfoSaler(const std::u16string& aSalerFirmName, const std::u16string& aSalerITN,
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
                    const std::u16string& aSalerBankIdCode, const std::u16string& aSalerBankCorrAcc);

  void SetInfoReciver(const std::u16string& aReciverFirmName, const std::u16string& aReciverITN,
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
                      const std::u16string& aReciverBankCorrAcc);

  // IsReciverAlso: the buyer is the consignee too, so no consignee block is written.
  void SetInfoBuyer(const std::u16string& aBuyerFirmName, const std::u16string& aBuyerITN,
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
                    bool IsReciverAlso);

  // One goods row; rows appear in the order of the calls.
  void AddInfoGood(int32_t aOrdNumber, const std::u16string& aGoodName, const std::u16string& aUnitCode,
                   long double aGoodAmount, const TDecimal& aGoodPrice, const TDecimal& aGoodsPriceWithoutTax,
                   const std::u16string& aTaxValue, const TDecimal& aGoodsPriceWithTax,
                   const std::u16string& aOriginCountryCode, const std::u16string& aChDeclaration,
                   const std::u16string& aGoodsType, const std::u16string& aGoodCode, const std::u16string& aUnit,
                   const std::u16string& aOriginCountry, const std::u16string& aGoodArtikul);

  // The totals over the rows, after the last AddInfoGood.
  void FinInfoGoods(const TDecimal& aGoodsPriceWithoutTax, const TDecimal& aGoodsPriceWithTax,
                    const TDecimal& aGoodsTaxSum, long double aGoodsNetWeight);

  // The person who signs the document. An aSignerType outside the enumeration raises
  // upd::Exception and changes nothing.
  void AddInfoSigner(TSignerType aSignerType, const std::u16string& aFirmName,
                     const std::u16string& aStateRegistration, const std::u16string& aAuthority,
                     const std::u16string& aStatus, const std::u16string& aAuthorityBasis,
                     const std::u16string& aAuthorityBasisOfCompany, const std::u16string& aITN,
                     const std::u16string& aOtherInfo, const std::u16string& aSignerJob,
                     const std::u16string& aSignerSurname, const std::u16string& aSignerName,
                     const std::u16string& aSignerPatrName);

  // What the builder found that its format cannot carry, in the order found, each naming the
  // element it refused (Origin Builder). The 5.01 builder writes whatever it is given and finds
  // only the tax rates its schema does not take.
  virtual std::vector<TSchemaProblem> Problems() const { return {}; }

  // The document as written by Save, but for its goods rows (see SetRowHook), kept while the
  // builder lives, so that checks of the written file that need a tree (the format's rules) need
  // not read the file back; null when the builder keeps none.
  virtual const _xmlDoc* Built() const { return nullptr; }

  // The goods rows are not kept in the document: each is written out as soon as it is complete
  // (a note of tens of thousands of rows would hold them all as nodes). aHook, when set, sees
  // each row first, in its place, with the document built so far around it and no other row:
  // the checks that need a row as a tree run there. aPosition counts the rows from 1.
  using TRowHook = std::function<void(const _xmlNode* aRow, int aPosition)>;
  void SetRowHook(TRowHook aHook) { FRowHook = std::move(aHook); }
  // Where the rows stand in Built() (a placeholder among the table's children; null for a builder
  // that keeps none), and how many there are.
  virtual const _xmlNode* RowsPlace() const { return nullptr; }
  virtual int RowCount() const { return 0; }

  // Writes the whole document to the file named at construction, replacing an existing one;
  // raises upd::Exception when it cannot.
  virtual void Save() = 0;

 protected:
  // Each part of the note into the document, as the format has it.
  // The status and the transfer's details come first: the other parts are written by the status.
  virtual void PutTransfer(const TTransferDetails& aValue) = 0;
  virtual void PutDocFlow(const TDocFlowMembers& aValue) = 0;
  virtual void PutInvoice(const TInvoiceDetails& aValue) = 0;
  virtual void PutSaler(const TParty& aValue) = 0;
  virtual void PutReciver(const TParty& aValue) = 0;
  // The buyer as the consignee of an invoice without one of its own: its name, taxpayer and
  // registration numbers and address (ConsigneeOfBuyer). Whatever the buyer's block finds wrong
  // it finds once there, not again here.
  virtual void PutBuyerAsReciver(const TParty& aValue) { PutReciver(aValue); }
  virtual void PutBuyer(const TParty& aValue, bool IsReciverAlso) = 0;
  virtual void PutGood(const TGoodsRow& aValue) = 0;
  virtual void PutTotals(const TGoodsTotals& aValue) = 0;
  virtual void PutSigner(const TSigner& aValue) = 0;

  TRowHook FRowHook;
};

// The tax of one row as the documents write it: on an invoice (aStatus 1) the form's own amount
// where the row has one (column L, which the form reader holds to M − J), else the cost with tax
// less the cost without. Whether the row carries an amount at all ("без НДС") is the format's.
TDecimal RowTax(const TGoodsRow& aRow, int32_t aStatus);
// The totals over the rows, the one place they are computed: the sums of the costs, and the tax —
// on an invoice the sum of the rows' taxes but those without tax, else the difference of the sums.
// Raises upd::Exception where a sum leaves the exact range. The net weight stays 0 (the form has
// none).
TGoodsTotals GoodsTotals(const std::vector<TGoodsRow>& aGoods, int32_t aStatus);
// Whether the document names the buyer as the consignee: an invoice (status 1) without a consignee
// of its own whose rows ship goods (any row of goods, or none at all; works, services and rights
// alone have a dash in line 4). The transfer document alone keeps its designed shape, without one.
bool BuyerIsConsignee(const TDeliveryNote& aNote);

// A builder of the chosen format writing to aFileName.
std::unique_ptr<TDeliveryNoteBuilder> NewDeliveryNoteBuilder(TDocumentFormat aFormat,
                                                             const std::u16string& aFileName);

// The file name of the tax service's schema of the format (as shipped in "schema/").
const char* SchemaFileName(TDocumentFormat aFormat);

}  // namespace upd
