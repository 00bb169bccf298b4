#pragma once
// An exchange file the program did not write — a supplier's document, an accounting system's
// export, a file an operator turned down — taken as input: not converted, but read, checked
// against the schema of its own format version and the rules that schema states, and reported in
// Russian by element, attribute and the place the value takes on the printed form. Such files
// come from strangers: no DTD, no external entity, no network, and libxml2's own limits of size
// and depth, each refusal a Russian line naming the file.

#include <string>
#include <vector>

#include "app/RunUI.h"
#include "app/uMain.h"
#include "document/uSchemaCheck.h"

namespace upd {

// Whether the file's first element is the root of an exchange file ("Файл"), whatever the file
// is called; read no further than that element.
bool IsExchangeFile(const std::u16string& AFileName);
// The same for a file already known to be text or XML by its first bytes.
bool HasExchangeRoot(const std::u16string& AFileName);

// The inputs a folder stands for, on the command line as on a drop onto the window: its
// workbooks (.xls, .xlsx, .xlsm in any case) and its exchange files (by their content), in the
// order of their names; subfolders are not looked into.
std::vector<std::u16string> FolderInputs(const std::u16string& AFolder);

// The place a value of the document takes on the printed form: "строка (2б) — ИНН/КПП продавца",
// "товар 3, графа 5", "строка «Всего к оплате», графа 9", "[11] Дата отгрузки, передачи
// (сдачи)"; empty when the page does not show it. APath is an element path as problems give it
// ("Файл/Документ/ТаблСчФакт/СведТов[3]").
std::u16string PrintedPlace(const std::u16string& APath, const std::u16string& AAttribute);

// The report of a checked exchange file: one line per problem, naming the element, the attribute
// and, where the page shows the value, its place there. Identical lines are said once.
std::vector<std::u16string> ExchangeProblemLines(const std::vector<TSchemaProblem>& AProblems);

// The run over an exchange file: it is read (refused, in one line saying what it is, when it is
// not a delivery note of format 5.01 or 5.03), checked against the XSD of its own version
// (AOptions.SchemaPath when that is the version AOptions.Format names, else the shipped one) and
// the rules, and the run ends Done ("Файл соответствует формату 5.03") or Rejected ("оператор ЭДО
// его отклонит (ошибок: N)"), or Unchecked without the schema. OutputFile of the result is the
// checked file, InputChecked is set; nothing is written.
TRunResult CheckExchangeFile(const std::u16string& AFileName, IRunUI& AUI, const TRunOptions& AOptions);

}  // namespace upd
