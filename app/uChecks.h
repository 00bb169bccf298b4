#pragma once
// Checks an accountant expects before a document goes to the operator: the control digits of
// taxpayer numbers and bank accounts, the shape of codes, a real document date, goods amounts that
// add up; and the translation of schema violations into the spreadsheet cells they came from.
// Everything here only warns: what the document holds does not change.

#include <string>
#include <vector>

#include "app/RunUI.h"
#include "document/uSchemaCheck.h"

namespace upd {

class TSheet;

bool IsValidITN(const std::u16string& AText);        // 10 or 12 digits with their control digits
bool IsValidKPP(const std::u16string& AText);        // 4 digits, 2 digits or capital Latin letters, 3 digits
bool IsValidBIC(const std::u16string& AText);        // 9 digits
// A settlement account: 20 digits whose control key matches the bank identification code.
bool IsValidAccount(const std::u16string& AAccount, const std::u16string& ABIC);
// A correspondent account: 20 digits starting "301" whose key matches the code.
bool IsValidCorrAccount(const std::u16string& AAccount, const std::u16string& ABIC);

// The warnings about the form, each naming its sheet and cell; appended to the run log.
std::vector<std::u16string> CheckRequisites(TSheet& AHeader, TSheet& AGoods);

// "Лист 1, ячейка D29" for a problem whose value came from the form; empty when it did not.
std::u16string CellOfSchemaProblem(const TSchemaProblem& AProblem);
// One Russian run log line per problem: element, attribute, broken rule and source cell.
std::u16string DescribeSchemaProblem(const TSchemaProblem& AProblem);

}  // namespace upd
