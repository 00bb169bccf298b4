#pragma once
// The XML exchange file of a universal transfer document in format 5.03 (form 1115131, function
// "ДОП", schema ON_NSCHFDOPPR_1_997_01_05_03_05), the format operators accept today. It takes
// the same operations as the 5.01 builder (TDeliveryNoteBuilder) and writes every element and
// attribute they can fill, in the order of the 5.03 schema, in windows-1251, under the same
// file name rule ("ИдФайл" is the file name without its extension).
//
// Format 5.03 has no "-" placeholders and wants some items the form has no cell for. What the
// builder cannot write truthfully becomes a problem record instead (see Problems()), found while
// it is filled; Save refuses to write while any is recorded. Items 5.03 requires and the form
// lacks are derived, never invented:
//   - "НаимРегион" from the region code (RegionName); an unknown code is a problem;
//   - "ДенИзм" from the currency code and name;
//   - "БезДокОснПер" = 1: the goods pass without a basis document, as 5.01 wrote
//     "Без документа-основания";
//   - "ДатаПер" (date of the transfer) = the document's date;
//   - the signer: "СпосПодтПолном" = 1 (authority shown by the signature's own data), "ФИО" and
//     "Должн" from the signer's cells.
// Values of the form 5.03 has no place for:
//   - the signer's basis of authority ("ОснПолн"), the organisation's basis ("ОснПолнОрг") and
//     other details ("ИныеСвед") go into the signer's "ДопСведПодп", in this order, parted by
//     "; ", the organisation's basis after "Основание полномочий организации: ";
//   - the signer's area of authority ("ОблПолн") and status ("Статус") are codes of 5.01 that
//     5.03 replaced by "СпосПодтПолном": left out;
//   - the signer's taxpayer number, organisation and registration: 5.03 takes the signer's
//     identity from the electronic signature: left out;
//   - the sender's and receiver's identifiers and the sender's operator (block "СвУчДокОбор"):
//     5.03 carries the identifiers only in the file name, which the caller makes; a blank one
//     is a problem. The operator's name, taxpayer number and identifier are left out.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "document/uDeliveryNoteBuilder.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"

struct _xmlDoc;
struct _xmlNode;

namespace upd {

namespace xmltree {
class TRowSpool;
}

// Save with problems recorded: nothing is written; the records travel with the exception.
class EDocumentProblems : public Exception {
 public:
  explicit EDocumentProblems(std::vector<TSchemaProblem> aProblems);
  const std::vector<TSchemaProblem>& Problems() const { return FProblems; }

 private:
  std::vector<TSchemaProblem> FProblems;
};

class TXMLDeliveryNote503 : public TDeliveryNoteBuilder {
 public:
  // aFileName is the full path Save writes to; its file name without the extension becomes
  // "ИдФайл".
  explicit TXMLDeliveryNote503(const std::u16string& aFileName);
  ~TXMLDeliveryNote503() override;

  TXMLDeliveryNote503(const TXMLDeliveryNote503&) = delete;
  TXMLDeliveryNote503& operator=(const TXMLDeliveryNote503&) = delete;

  // The problems found so far, in the order found, plus a document without goods rows. Paths
  // are those of the element concerned as it stands in the document now (ElementPathOf), so
  // that a row is "СведТов[2]" once there is more than one; an item 5.03 would need but could
  // not be written is named where it would stand. Line is 0.
  std::vector<TSchemaProblem> Problems() const override;
  const _xmlDoc* Built() const override { return Document.get(); }
  const _xmlNode* RowsPlace() const override;
  int RowCount() const override;

  // Writes the document when there is no problem; otherwise raises EDocumentProblems and
  // writes nothing. Callers check Problems() first and show them; the exception guards a
  // caller that does not. Writing failures raise upd::Exception, as in the 5.01 builder.
  void Save() override;

 protected:
  // Nothing of it is written (see above); a blank sender's or receiver's identifier is a
  // problem, recorded as on "Файл/СвУчДокОбор" "ИдОтпр" / "ИдПол", the place 5.01 had for them.
  void PutDocFlow(const TDocFlowMembers& aValue) override;

  // The status; "ГрузОт" ("ОнЖе" for status 1 without a consignor of its own), "ГрузПолуч" from the
  // form's consignee, "СвПРД", the basis "ОснПер" (a number "б/н" where none is given) instead of
  // "БезДокОснПер", and the shipping date, which "ДатаПер" takes instead of the document's date.
  void PutTransfer(const TTransferDetails& aValue) override;

  // "Документ" (fixed texts, today's date and time, the composer's name when given),
  // "СвСчФакт" ("НомерДок", "ДатаДок"), "ДенИзм" (code and name of the currency) and the
  // transfer's date "ДатаПер". A blank number, currency code or name, or a date outside the
  // years 1900 to 2099 is a problem.
  void PutInvoice(const TInvoiceDetails& aValue) override;

  // A party block in the 5.03 order: "ИдСв", "Адрес", "БанкРекв", "Контакт" (phone and e-mail
  // as elements). A taxpayer number of 12 characters gives "СвИП", of 10 "СвЮЛУч"; any other
  // (an empty one too) is a problem, as are a blank organisation name, a blank entrepreneur's
  // surname or name, and an address without a known region code. A second call for the same
  // party replaces its block and its problems.
  void PutSaler(const TParty& aValue) override;
  void PutReciver(const TParty& aValue) override;
  // The buyer's problems are the buyer block's, named by the buyer's cells.
  void PutBuyerAsReciver(const TParty& aValue) override;

  // IsReciverAlso removes the consignee block "ГрузПолуч" and its problems, whatever it holds.
  void PutBuyer(const TParty& aValue, bool IsReciverAlso) override;

  // One "СведТов", before the totals. The unit's name goes on the row ("НаимЕдИзм"); the price
  // is written in fixed notation with up to 11 fraction digits, the costs as DecimalText. The
  // country code gives "СвДТ" ("КодПроисх", and "НомерДТ" for a declaration number that is not
  // blank and not "-") and the country's short name "КрНаимСтрПр" in "ДопСведТов". The row's tax
  // ("СумНал") is the cost with tax less the cost without, for every rate but "без НДС" and
  // "НДС исчисляется налоговым агентом", which get "без НДС". Problems: a quantity of 0 or
  // less, a negative price or cost, a rate outside the 5.03 list, a unit code without the unit's
  // name, a country code without the country's name, a cost with tax below the cost without, a
  // row with neither name nor code nor article.
  void PutGood(const TGoodsRow& aValue) override;

  // "ВсегоОпл" after the rows (a second call replaces the first); the net weight as the
  // attribute "КолНеттоВс" when above zero. A negative tax sum is a problem.
  void PutTotals(const TGoodsTotals& aValue) override;

  // Appends "Подписант" (see above for what goes where). A blank surname or name is a problem;
  // so is a "ДопСведПодп" longer than the 255 characters 5.03 allows.
  void PutSigner(const TSigner& aValue) override;

 private:
  // Which call a problem came from, so that a repeated call replaces its own problems.
  enum TOwner { owNone, owDocFlow, owHeader, owSaler, owReciver, owBuyer, owTotals };
  struct TPending {
    TOwner Owner;
    _xmlNode* Node;          // the element concerned; null for a path of its own
    std::u16string Path;     // used when Node is null
    int Row = 0;             // a goods row's position, its path taken while it stood alone
    size_t RowStepEnd = 0;   // (see TRowProblem)
    std::u16string Attribute;
    std::u16string Message;
  };
  struct TDocFree {
    void operator()(_xmlDoc* aDoc) const;
  };

  void AddProblem(TOwner aOwner, _xmlNode* aNode, const char* aAttribute, const std::u16string& aMessage);
  void DropProblems(TOwner aOwner);
  void FillParty(TOwner aOwner, const char* aBlockName, const TParty& aParty);
  void FillGood(_xmlNode* aRow, const TGoodsRow& aValue);
  _xmlNode* Element(std::initializer_list<const char*> aPath) const;

  std::unique_ptr<_xmlDoc, TDocFree> Document;
  std::u16string FileName;
  std::unique_ptr<xmltree::TRowSpool> FRows;
  _xmlNode* FRow = nullptr;  // the goods row being filled
  int FRowPosition = 0;
  std::vector<TPending> FProblems;
  int FStatus = 2;
  TDateTime FShippingDate = 0;
};

}  // namespace upd
