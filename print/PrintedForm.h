#pragma once
// The printed delivery note: what its page shows, read back from a written XML document, so that
// the paper carries the very digits and dates the file does. Every text is UTF-8 and kept as the
// page prints it; an empty text is a place the form fills with its dash.

#include <functional>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

namespace upd {

// A document that cannot be read back for printing (no file, not a delivery note); the text is
// Russian and names the file.
class EPrintedFormError : public Exception {
 public:
  using Exception::Exception;
};

// One row of the goods table, by the form's column numbers.
struct TPrintedGoodsLine {
  std::string Number;          // № п/п
  std::string Code;            // А
  std::string Name;            // 1
  std::string KindCode;        // 1а
  std::string UnitCode;        // 2
  std::string UnitName;        // 2а
  std::string Quantity;        // 3
  std::string Price;           // 4
  std::string CostWithoutTax;  // 5
  std::string Excise;          // 6
  std::string TaxRate;         // 7
  std::string Tax;             // 8
  std::string CostWithTax;     // 9
  std::string CountryCode;     // 10
  std::string CountryName;     // 10а
  std::string Declaration;     // 11 (one number a line)
  std::string TraceUnitCode;   // 12
  std::string TraceUnitName;   // 12а
  std::string TraceQuantity;   // 13
};

struct TPrintedForm {
  std::string FormatVersion;  // "5.01", "5.03"
  std::string Status;         // "1" (invoice and transfer document) or "2" (transfer document)
  // The header, by the form's line numbers.
  std::string Number, Date;                          // (1)
  std::string CorrectionNumber, CorrectionDate;      // (1а)
  std::string Seller, SellerAddress, SellerInnKpp;   // (2), (2а), (2б)
  std::string Consignor;                             // (3)
  std::string Consignee;                             // (4)
  std::string PaymentDocuments;                      // (5)
  std::string ShippingDocuments;                     // (5а)
  std::string Buyer, BuyerAddress, BuyerInnKpp;      // (6), (6а), (6б)
  std::string CurrencyName, CurrencyCode;            // (7)
  std::string ContractId;                            // (8)
  std::vector<TPrintedGoodsLine> Lines;
  // "Всего к оплате": columns 5, 8 and 9.
  std::string TotalWithoutTax, TotalTax, TotalWithTax;
  // The transfer part, by the form's numbers in square brackets.
  std::string TransferBasis;     // [8]
  std::string TransportInfo;     // [9]
  std::string SignerJob, SignerName;  // [10] and [13]
  std::string ShippingDate;      // [11]
  std::string OtherShippingInfo; // [12]
  std::string Compiler;          // [14]: name, ИНН/КПП
  // The signature places under the table: the seller is an entrepreneur (the signer signs as
  // one, beside the registration details) or an organisation (as its head).
  bool SellerIsEntrepreneur = false;
  std::string EntrepreneurRegistration;
  // The schema check refused the written document: every page says so.
  bool Rejected = false;
  // What the page cannot show as the document has it (control characters taken out, characters
  // no font draws), each in Russian naming the place of the form.
  std::vector<std::string> Warnings;
};

// Every text the page prints, in the order of the page, with where it stands: AField names the
// place in Russian ("строка (2) «Продавец»", "графа 1 «Наименование товара»"), ARow is the goods
// row's number for a place of the goods table and nullptr for any other.
using TPrintedValueVisitor = std::function<void(std::string& AValue, const char* AField, const std::string* ARow)>;
void ForEachPrintedValue(TPrintedForm& AForm, const TPrintedValueVisitor& AVisit);
// The place as a warning names it: "строка 3 таблицы, графа 1 «Наименование товара»".
std::string PrintedPlace(const char* AField, const std::string* ARow);

// Takes the control characters out of every value (a line break, tab or carriage return
// becomes a space, any other is dropped; the declarations' own line breaks stay) and adds a
// warning naming the place of each value changed.
void RemoveControlCharacters(TPrintedForm& AForm);

// Reads the written document (format 5.01 or 5.03, either function) into the printed form's
// record, control characters taken out (RemoveControlCharacters). Throws EPrintedFormError.
TPrintedForm ReadPrintedForm(const std::string& AXmlPath);

// The page's way of writing the XML's numbers: an amount or a price with at least two decimals
// and a space between thousands ("12 345,60", a price's further decimals kept: "1 234,5678"),
// any other number as written with a decimal comma ("3550,5"). Text that is not a plain decimal
// number stays as it is.
std::string PrintedAmount(const std::string& AXmlNumber);
std::string PrintedNumber(const std::string& AXmlNumber);

}  // namespace upd
