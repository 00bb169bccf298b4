#pragma once
// The delivery-note form, field by field: where each value stands (sheet, row, column), how it is
// converted, which member of the delivery note (TDeliveryNote) it feeds, and which part of the
// written document it becomes in each exchange format. Filling the document, the requisite checks, naming
// the cell behind a schema problem, the tests' form builders and the sample generator (through the
// exported copy samples/form-layout.tsv) all read this one table.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document/uDeliveryNote.h"
#include "document/uDeliveryNoteBuilder.h"

namespace upd {

// The two sheets of the form, by position in the workbook.
constexpr int kHeaderSheet = 0;
constexpr int kGoodsSheet = 1;
// Goods item N stands in row kFirstGoodsRow + N - 1 (zero-based): spreadsheet row N + 3.
constexpr int kFirstGoodsRow = 3;

// A member of the delivery note a field feeds, by its type.
using TMemberRef = std::variant<std::u16string*, long double*, TDecimal*, TDateTime*, TSignerType*, int32_t*,
                                std::optional<TDecimal>*>;
// The member in a note; AItem is the goods row (from 0), which a goods field's note must have, as
// a signer field's note must have a signer.
using TMemberOf = TMemberRef (*)(TDeliveryNote& ANote, size_t AItem);

enum class TFieldConversion : uint8_t {
  Text,          // the cell's text; a number in a format other than General as the sheet shows it
  Number,        // a number; text that spells none keeps the document from being written
  DocumentDate,  // a date of 1990 to 2099, or text "dd.mm.yyyy"; anything else stops the run
  GoodsNumber,   // the item's number: the goods go on while a row holds the next one
  Country,       // trimmed text, and through the country table its code
  Declaration,   // trimmed text, "-" when empty
  SignerKind,    // "3" a legal entity, "2" an individual entrepreneur, anything else a person
  Status,        // 1 or 2, as a number or text; empty: 2; anything else stops the run
  Date,          // empty, or a date as DocumentDate takes it
  TaxAmount,     // an amount, or none for an empty cell; text that is no number counts only for status 1
};
const char* ConversionName(TFieldConversion AConversion);

// What a field's cell holds as the user types it; the blank form formats each cell for its kind,
// and the reading gives codes back the digits a spreadsheet drops when it takes them for numbers.
enum class TCellKind : uint8_t {
  Text,        // free text
  Code,        // digits (or an identifier) that must stay as typed: formatted as text
  Date,        // a date
  Money,       // an amount or a price, two decimals
  Quantity,    // a number
  Rate,        // a tax rate from the format's list
  SignerKind,  // 1, 2 or 3
  ItemNumber,  // the goods item's number
};
const char* CellKindName(TCellKind AKind);
struct TCellSpec {
  TCellKind Kind = TCellKind::Text;
  // A code of fixed length: the lengths it may have (0: none; a taxpayer number has two). A number
  // with fewer digits lost its leading zeros.
  int Lengths[2] = {0, 0};
};

// The exchange formats a document can be written in. Every field keeps the place it takes in each
// format as data, one column per format.
// The columns of the table are indexed by TDocumentFormat (kDocumentFormatCount of them).

enum class TFormFieldId : uint8_t {
  SenderId, ReciverId, OperatorName, OperatorITN, OperatorId,
  SenderName, CurrencyName, CurrencyCode, DeliveryNoteNumber, DeliveryNoteDate,
  SalerFirmName, SalerITN, SalerStateRegistration, SalerRegistrationReasonCode, SalerOtherInfo,
  SalerSurname, SalerName, SalerPatrName, SalerAddrIndex, SalerAddrRegionCode, SalerAddrDistrict,
  SalerAddrCity, SalerAddrLocality, SalerAddrStreet, SalerAddrHouse, SalerAddrBuilding,
  SalerAddrApartament, SalerContactPhone, SalerContactEMail, SalerBankAccount, SalerBankName,
  SalerBankIdCode, SalerBankCorrAcc,
  BuyerFirmName, BuyerITN, BuyerStateRegistration, BuyerRegistrationReasonCode, BuyerOtherInfo,
  BuyerSurname, BuyerName, BuyerPatrName, BuyerAddrIndex, BuyerAddrRegionCode, BuyerAddrDistrict,
  BuyerAddrCity, BuyerAddrLocality, BuyerAddrStreet, BuyerAddrHouse, BuyerAddrBuilding,
  BuyerAddrApartament, BuyerContactPhone, BuyerContactEMail, BuyerBankAccount, BuyerBankName,
  BuyerBankIdCode, BuyerBankCorrAcc,
  SignerKind, SignerFirmName, SignerITN, SignerStateRegistration, SignerOtherInfo, SignerJob,
  SignerAuthority, SignerStatus, SignerAuthorityBasis, SignerAuthorityBasisOfCompany, SignerSurname,
  SignerName, SignerPatrName,
  GoodsNumber, GoodsCode, GoodsName, GoodsUnit, GoodsUnitCode, GoodsAmount, GoodsPrice, GoodsCountry,
  GoodsDeclaration, GoodsPriceWithoutTax, GoodsTaxValue, GoodsPriceWithTax, GoodsTaxAmount,
  TransferStatus, BasisName, BasisNumber, BasisDate, ShippingDate,
  ConsignorName, ConsignorITN, ConsignorKPP, ConsignorAddress,
  ConsigneeName, ConsigneeITN, ConsigneeKPP, ConsigneeAddress,
  PaymentNumber, PaymentDate,
};
constexpr int kFormFieldCount = static_cast<int>(TFormFieldId::PaymentDate) + 1;

struct TFormField {
  TFormFieldId Id;
  // The member it feeds, by its path in the note: "Saler.ITN", "Goods.Price" (of the item's
  // row), "Signer.Surname" (of the one signer the form has).
  const char* Name;
  TMemberOf Member;
  int Sheet;         // kHeaderSheet or kGoodsSheet
  int Row;           // zero-based; on the goods sheet the row of item 1
  int Col;           // zero-based
  TFieldConversion Conversion;
  const char* DerivedName;   // a member computed from the value (the country's code), or ""
  TMemberOf DerivedMember;   // or nullptr
  const char16_t* Label;      // the label the form shows beside the value
  // Where the value goes in the written document, per format: element steps from the root
  // joined by "/", an attribute as a last step "@name", an element's text as a last step without
  // "@". "|" separates alternatives (which one the document gets depends on the data), "{a|b}"
  // inside a path stands for alternatives differing in one step. A path without "@" that names
  // an element (such as an empty "ИдСв") points problems of that element at this field.
  // nullptr: the format has no place for the value. Several fields may share one place when the
  // document joins their values into one (the 5.03 signer's "ДопСведПодп").
  std::array<const char16_t*, kDocumentFormatCount> Paths;
  // Why a format has no place for the value, for every field with a nullptr in Paths: a value the
  // document silently drops is a fault unless the table says why.
  const char* NoPlaceWhy = nullptr;

  bool Repeated() const { return Sheet == kGoodsSheet; }  // one value per goods item
};

// Every field, in the order of TFormFieldId.
std::span<const TFormField> FormFields();
const TFormField& FormField(TFormFieldId AId);
TCellSpec FieldCellSpec(TFormFieldId AId);
// nullptr when no field has that name.
const TFormField* FindFormField(std::string_view AName);

// Text on the form that the program does not read: section captions and column headers.
struct TFormCaption {
  int Sheet, Row, Col;
  const char16_t* Text;
};
std::span<const TFormCaption> FormCaptions();

// Values of the document computed from cells rather than taken from one.
enum class TDerivedKind : uint8_t {
  FileName,    // the file identifier: receiver and sender identifiers, date and GUID
  Sum,         // the sum of a goods column
  Difference,  // the sum of the first column minus that of the second
  RowDifference,  // one goods item's value of the first column minus that of the second
};
struct TDerivedValue {
  TDerivedKind Kind;
  TFormFieldId First, Second;  // Second only for FileName and Difference
  const char* TotalName;       // the total it feeds ("Totals.TaxSum"), or ""
  TMemberOf Total;             // or nullptr
  std::array<const char16_t*, kDocumentFormatCount> Paths;
};
std::span<const TDerivedValue> DerivedValues();
// "Лист 2, сумма столбца J", "Лист 1, ячейки D5 и D3 (имя файла)"; for a goods item's own value
// the cells of item AItem: "Лист 2, разность ячеек M5 и J5".
std::u16string DerivedSource(const TDerivedValue& AValue, int AItem = 1);

// A field's member in ANote (goods fields: of item AItem, from 1); the note must have that row,
// and a signer for a signer field.
TMemberRef FieldMember(TDeliveryNote& ANote, const TFormField& AField, int AItem = 1);
// A text field's value in the note; empty for a number field or a row or signer the note lacks.
std::u16string FieldText(const TDeliveryNote& ANote, const TFormField& AField, int AItem = 1);
// A number field's value (the signer's kind and the date as numbers too); 0 for a text field or a
// row or signer the note lacks.
long double FieldNumber(const TDeliveryNote& ANote, const TFormField& AField, int AItem = 1);
// Whether the field's member holds a number rather than a text.
bool FieldIsNumber(const TFormField& AField);

// Spreadsheet names of cells and sheets as the user reads them.
std::u16string ColumnLetters(int ACol);                           // 0 → "A", 12 → "M"
std::u16string A1Name(int ARow, int ACol);                        // (23, 3) → "D24"
std::u16string SheetName(int ASheet);                             // 1 → "Лист 2"
std::u16string CellName(int ASheet, int ARow, int ACol);          // "Лист 1, ячейка D24"
// Where the form shows a field's label: column A of its row on the header sheet, the column's
// heading above the first item on the goods sheet.
int LabelRow(const TFormField& AField);
int LabelCol(const TFormField& AField);
// The row of a field for goods item AItem (1-based); header fields ignore AItem.
int FieldRow(const TFormField& AField, int AItem = 1);
std::u16string FieldCellName(const TFormField& AField, int AItem = 1);

// The alternatives a path text of the table stands for, "{a|b}" and "|" expanded.
std::vector<std::u16string> ExpandPaths(const char16_t* APaths);

// The form's cell behind a place in a written document: AElementPath as the schema check gives
// it ("Файл/Документ/ТаблСчФакт/СведТов[3]"), AAttribute empty when the place is the element
// itself. "Лист 1, ячейка D29"; a derived value's source ("Лист 2, сумма столбца J"); the cells
// of a place that joins several fields' values, in the order the document joins them ("Лист 1,
// ячейки D151, D153 и D143"); empty when the place takes no value from the form.
std::u16string FormSourceOf(TDocumentFormat AFormat, const std::u16string& AElementPath,
                            const std::u16string& AAttribute);
// The same as the form's entry: the field (with the goods item, counted from 1, for a goods
// field) or the derived value; neither when the place takes no value from the form.
struct TFormSource {
  const TFormField* Field = nullptr;         // the first of Fields
  std::vector<const TFormField*> Fields;     // several when the document joins their values
  int Item = 1;
  const TDerivedValue* Derived = nullptr;
  bool Found() const { return Field != nullptr || Derived != nullptr; }
};
TFormSource FindFormSource(TDocumentFormat AFormat, const std::u16string& AElementPath,
                           const std::u16string& AAttribute);
// Text of a source: "Лист 1, ячейка D29", "Лист 2, сумма столбца J"; empty for none.
std::u16string FormSourceText(const TFormSource& ASource);

// The header cells no document can do without: the document-flow identifiers, the sender, the
// document date and the names of the two parties (an organisation's, or an entrepreneur's
// surname). A workbook with all of them empty is not the form at all.
std::span<const TFormFieldId> IdentifyingFields();

// The exported copy of the table (tab-separated, UTF-8), as samples/form-layout.tsv holds it.
void WriteFormLayout(std::ostream& AOut);

}  // namespace upd
