#pragma once
// The XML exchange file of a universal transfer document (form 1115131, format 5.01, function
// "ДОП"): built in memory on a pre-created skeleton and written in windows-1251.
//
// Typical use, one instance per conversion:
//   TXMLDeliveryNote Note(u"/out/ON_NSCHFDOPPR_....xml");
//   Note.SetInfoDocFlowMembers(...); Note.SetInfoDocDeliveryNote(...);
//   Note.SetInfoSaler(...); Note.SetInfoBuyer(..., true);
//   Note.AddInfoGood(...) per row; Note.FinInfoGoods(...); Note.AddInfoSigner(...);
//   Note.Save();
//
// Every filling operation reaches its elements by a path of names from the root, creating a
// missing element at the end of its parent; optional blocks that got no data are removed.
// Optional attributes are written only for values that are not blank (blank: nothing but
// characters with a code of 32 or less), and then exactly as given, never trimmed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/uDeliveryNoteBuilder.h"
#include "platform/DateTime.h"

struct _xmlDoc;

namespace upd {

class TXMLDeliveryNote : public TDeliveryNoteBuilder {
 public:
  // Builds the whole skeleton at once; aFileName is the full path Save writes to, and its file
  // name (without the extension) becomes the root's "ИдФайл".
  explicit TXMLDeliveryNote(const std::u16string& aFileName);
  // Frees the document without writing anything.
  ~TXMLDeliveryNote() override;

  TXMLDeliveryNote(const TXMLDeliveryNote&) = delete;
  TXMLDeliveryNote& operator=(const TXMLDeliveryNote&) = delete;

  // Every filling operation does nothing while the document is not active. The constructor
  // leaves it active and Save makes it active again; deactivating keeps the tree as it is.
  bool Active() const { return FActive; }
  void SetActive(bool aValue) { FActive = aValue; }

  // "СвУчДокОбор" and "СвОЭДОтпр": written unconditionally and unchanged.
  void SetInfoDocFlowMembers(const std::u16string& aSenderId, const std::u16string& aReciverId,
                             const std::u16string& aOperatorName, const std::u16string& aOperatorITN,
                             const std::u16string& aOperatorId) override;

  // "Документ" (fixed texts, today's date and time, the sender's name), "СвСчФакт" (number,
  // date of aDeliveryNoteDate, currency code) and "ДопСвФХЖ1" (currency name).
  void SetInfoDocDeliveryNote(const std::u16string& aSenderName, const std::u16string& aCurrencyName,
                              const std::u16string& aDeliveryNoteNumber,
                              const std::u16string& aCurrenceClassificationCode, TDateTime aDeliveryNoteDate) override;

  // The party blocks "СвПрод", "ГрузПолуч" and "СвПокуп". A taxpayer number of exactly 12
  // characters makes the party an individual entrepreneur, exactly 10 a legal entity; any other
  // length leaves "ИдСв" empty.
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
                    const std::u16string& aSalerBankIdCode, const std::u16string& aSalerBankCorrAcc) override;

  void SetInfoReciver(const std::u16string& aReciverFirmName, const std::u16string& aReciverITN,
                      const std::u16string& aReciverStateRegistration,
                      const std::u16string& aReciverRegistrationReasonCode, const std::u16string& aReciverOterInfo,
                      const std::u16string& aReciverSurname, const std::u16string& aReciverName,
                      const std::u16string& aReciverPatrName, const std::u16string& aReciverAddrIndex,
                      const std::u16string& aReciverAddrRegionCode, const std::u16string& aReciverAddrDistrict,
                      const std::u16string& aReciverAddrCity, const std::u16string& aReciverAddrLocality,
                      const std::u16string& aReciverAddrStreet, const std::u16string& aReciverAddrHouse,
                      const std::u16string& aReciverAddrBuilding, const std::u16string& aReciverAddrApartament,
                      const std::u16string& aReciverContactPhone, const std::u16string& aReciverContactEMail,
                      const std::u16string& aReciverBankAccount, const std::u16string& aReciverBankName,
                      const std::u16string& aReciverBankIdCode, const std::u16string& aReciverBankCorrAcc) override;

  // IsReciverAlso removes the consignee block "ГрузПолуч", whatever it holds.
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
                    bool IsReciverAlso) override;

  // Appends one goods row "СведТов" to "ТаблСчФакт". Amounts are written as decimal text:
  // 15 significant digits, a full stop, fixed notation from 0.0001 up to below 10^15. The
  // quantity keeps its fraction, up to the 11 digits the format allows (QuantityText).
  void AddInfoGood(int32_t aOrdNumber, const std::u16string& aGoodName, const std::u16string& aUnitCode,
                   long double aGoodAmount, const TDecimal& aGoodPrice, const TDecimal& aGoodsPriceWithoutTax,
                   const std::u16string& aTaxValue, const TDecimal& aGoodsPriceWithTax,
                   const std::u16string& aOriginCountryCode, const std::u16string& aChDeclaration,
                   const std::u16string& aGoodsType, const std::u16string& aGoodCode, const std::u16string& aUnit,
                   const std::u16string& aOriginCountry, const std::u16string& aGoodArtikul) override;

  // Appends the totals row "ВсегоОпл"; call it after the last AddInfoGood.
  void FinInfoGoods(const TDecimal& aGoodsPriceWithoutTax, const TDecimal& aGoodsPriceWithTax, const TDecimal& aGoodsTaxSum,
                    long double aGoodsNetWeight) override;

  // Appends "Подписант" to "Документ" as "ФЛ", "ИП" or "ЮЛ" by aSignerType. A not blank
  // aAuthorityBasisOfCompany goes into "ОснПолнОрг" of "Подписант", in every shape.
  // An aSignerType outside the enumeration raises upd::Exception and changes nothing.
  void AddInfoSigner(TSignerType aSignerType, const std::u16string& aFirmName,
                     const std::u16string& aStateRegistration, const std::u16string& aAuthority,
                     const std::u16string& aStatus, const std::u16string& aAuthorityBasis,
                     const std::u16string& aAuthorityBasisOfCompany, const std::u16string& aITN,
                     const std::u16string& aOtherInfo, const std::u16string& aSignerJob,
                     const std::u16string& aSignerSurname, const std::u16string& aSignerName,
                     const std::u16string& aSignerPatrName) override;

  // Appends "СвЛицПер" / "РабОргПрод" (the seller's employee who handed the goods over) to
  // "СвПродПер" / "СвПер", after the elements already there.
  void SetPersonPassedGoods(const std::u16string& aPosition, const std::u16string& aSurname,
                            const std::u16string& aName, const std::u16string& aPatronymic);

  // Writes the whole document to FileName in windows-1251, indented two spaces per level,
  // replacing an existing file. Characters outside the code page become character references.
  // The file appears under its name only complete: the text goes to a temporary file in the same
  // folder first, which then takes the final name. A failure raises upd::Exception, leaves no
  // temporary file behind and leaves an existing file of that name untouched.
  void Save() override;

  // The rows whose tax rate 5.01 does not take ("НалСт" of "СведТов[N]"): the builder writes
  // the rate as given, the schema would refuse the file. Line is 0.
  std::vector<TSchemaProblem> Problems() const override;
  const _xmlDoc* Built() const override { return Document.get(); }

 private:
  struct TDocFree {
    void operator()(_xmlDoc* aDoc) const;
  };
  struct TRefused {
    _xmlNode* Node;
    const char* Attribute;
    std::u16string Message;
  };

  std::unique_ptr<_xmlDoc, TDocFree> Document;
  std::u16string FileName;
  bool FActive = false;
  std::vector<TRefused> FRefused;
};

}  // namespace upd
