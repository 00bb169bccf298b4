#pragma once
// Checks an accountant expects before a document goes to the operator: the control digits of
// taxpayer numbers and bank accounts, the shape of codes, goods amounts that add up; and the
// translation of schema violations into the spreadsheet cells they came from (by the form layout).
// The checks only warn: what the document holds does not change. Tax rates outside the format's
// list and the problems a builder found are the exception: they keep the document from being
// written, and are described here so that their lines name cells like the rest.

#include <string>
#include <vector>

#include "app/RunUI.h"
#include "document/uDeliveryNoteBuilder.h"
#include "document/uSchemaCheck.h"

namespace upd {

class TSheet;
struct TFormData;

bool IsValidITN(const std::u16string& AText);        // 10 or 12 digits with their control digits
bool IsValidKPP(const std::u16string& AText);        // 4 digits, 2 digits or capital Latin letters, 3 digits
bool IsValidBIC(const std::u16string& AText);        // 9 digits
// A settlement account: 20 digits whose control key matches the bank identification code.
bool IsValidAccount(const std::u16string& AAccount, const std::u16string& ABIC);
// A correspondent account: 20 digits starting "301" whose key matches the code.
bool IsValidCorrAccount(const std::u16string& AAccount, const std::u16string& ABIC);

// The warnings about the form as it was read (the values the document gets), each naming its
// sheet and cell; appended to the run log.
std::vector<std::u16string> CheckRequisites(const TFormData& AData);
// The same for the two sheets of a form, read for the purpose.
std::vector<std::u16string> CheckRequisites(TSheet& AHeader, TSheet& AGoods);

// "Лист 1, ячейка D29" for a problem whose value came from the form, the source of a derived
// value ("Лист 2, сумма столбца J"); empty when it did not come from the form. AFormat is the
// format of the document the problem was found in.
std::u16string CellOfSchemaProblem(const TSchemaProblem& AProblem, TDocumentFormat AFormat = df501);
// One problem as a run log line of its own, in Russian (uSchemaReport.h); a report of many
// problems groups them by cell with SchemaProblemLines.
std::u16string DescribeSchemaProblem(const TSchemaProblem& AProblem, TDocumentFormat AFormat = df501);

// Problems found before a document is written (what its format cannot carry, as a builder's
// Problems() gives them), one line each, the cell first: "Лист 2, ячейка F4: количество должно
// быть больше нуля (указано: 0)"; the element and attribute where no cell gave the value.
std::u16string DescribeDocumentProblem(const TSchemaProblem& AProblem, TDocumentFormat AFormat);

}  // namespace upd
