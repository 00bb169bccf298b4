#pragma once
// The XML exchange file of a universal transfer document (form 1115131, format 5.01, function
// "ДОП"): built in memory on a pre-created skeleton and written in windows-1251.
//
// Typical use, one instance per conversion:
//   TXMLDeliveryNote Note(u"/out/ON_NSCHFDOPPR_....xml");
//   Note.Build(DeliveryNote);  // or the designed operations one by one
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

namespace xmltree {
class TRowSpool;
}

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
  const _xmlNode* RowsPlace() const override;
  int RowCount() const override;

 protected:
  // Every part below does nothing while the document is not active.
  //
  // The status, and "ГрузОт" ("ОнЖе" for status 1 without a consignor of its own), "ГрузПолуч"
  // from the form's consignee, "СвПРД", the basis "ОснПер" and the shipping date "ДатаПер" where
  // given (an invoice without one passes the goods on the document's date: PutInvoice writes
  // it). A transfer without a basis keeps "Без документа-основания".
  void PutTransfer(const TTransferDetails& aValue) override;
  // "СвУчДокОбор" and "СвОЭДОтпр": written unconditionally and unchanged.
  void PutDocFlow(const TDocFlowMembers& aValue) override;
  // "Документ" (fixed texts, today's date and time, the sender's name), "СвСчФакт" (number,
  // date, currency code) and "ДопСвФХЖ1" (currency name).
  void PutInvoice(const TInvoiceDetails& aValue) override;
  // The party blocks "СвПрод", "ГрузПолуч" and "СвПокуп". A taxpayer number of exactly 12
  // characters makes the party an individual entrepreneur, exactly 10 a legal entity; any other
  // length leaves "ИдСв" empty.
  void PutSaler(const TParty& aValue) override;
  void PutReciver(const TParty& aValue) override;
  // IsReciverAlso removes the consignee block "ГрузПолуч", whatever it holds.
  void PutBuyer(const TParty& aValue, bool IsReciverAlso) override;
  // Appends one goods row "СведТов" to "ТаблСчФакт". Amounts are written as decimal text:
  // 15 significant digits, a full stop, fixed notation from 0.0001 up to below 10^15. The
  // quantity keeps its fraction, up to the 11 digits the format allows (QuantityText).
  void PutGood(const TGoodsRow& aValue) override;
  // Appends the totals row "ВсегоОпл"; after the last row.
  void PutTotals(const TGoodsTotals& aValue) override;
  // Appends "Подписант" to "Документ" as "ФЛ", "ИП" or "ЮЛ" by the kind. A not blank basis of
  // the organisation's authority goes into "ОснПолнОрг" of "Подписант", in every shape. A kind
  // outside the enumeration raises upd::Exception and changes nothing.
  void PutSigner(const TSigner& aValue) override;

 private:
  struct TDocFree {
    void operator()(_xmlDoc* aDoc) const;
  };

  std::unique_ptr<_xmlDoc, TDocFree> Document;
  std::u16string FileName;
  bool FActive = false;
  std::unique_ptr<xmltree::TRowSpool> FRows;
  // Kept as paths: the rows are gone by the time problems are asked for.
  std::vector<TRowProblem> FRefused;
  int FStatus = 2;
  TDateTime FShippingDate = 0;
};

}  // namespace upd
