#pragma once
// The problems the check of a written document found, as the user reads them: Russian only, one
// line per cell of the form. libxml2 explains each violation in English and per XML node; the
// user fixes cells. So every kind of rule libxml2 reports gets a Russian sentence of its own (its
// values and the names of elements and attributes are all that is kept of libxml2's text), the
// problems one cell causes come together on that cell's line, and what no cell of the form is
// behind (fixed values of the program, such as "КНД") gets a plain line of its own, never a cell.
// Which cell is behind a place in the document is the form layout's to say (FindFormSource).

#include <string>
#include <vector>

#include "document/uDeliveryNoteBuilder.h"
#include "document/uSchemaCheck.h"

namespace upd {

// What one problem says, in Russian, without the place it concerns: "нужно ровно 10 знаков, а
// здесь 11", "допустимые значения: «0%», «10%»…". A message already in Russian (the program's own
// rule checks) is kept as it is; a libxml2 message of a kind not known here gives a general
// sentence, never its English.
std::u16string SchemaRuleText(const TSchemaProblem& AProblem);

// The report of a checked document of format AFormat: one line per form cell (or derived value)
// with everything found about it, in the order the document meets them, then one line per
// element for the problems no cell is behind. AData, the note the document was built from,
// tells a filled cell from an empty one: a required value missing from the document although its
// cell is filled was dropped for another cause (named in the run log before), so that cell is not
// blamed for it. Without AData a missing value is put down to its cell.
std::vector<std::u16string> SchemaProblemLines(TDocumentFormat AFormat, const std::vector<TSchemaProblem>& AProblems,
                                               const TDeliveryNote* AData = nullptr);

// The last line of a run whose written document breaks the schema of AFormat, AProblemLines
// being the number of lines SchemaProblemLines gave.
std::u16string RejectedDocumentLine(TDocumentFormat AFormat, int AProblemLines);

}  // namespace upd
