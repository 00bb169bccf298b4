#pragma once
// The rules the tax service's 5.03 schema states in Schematron, beside its XSD types. libxml2's
// validator reads past them, operators do not: a file that passes the XSD check can still be
// refused on upload. CheckRules503 checks a written file against them, after the XSD check.
//
// Checked, each as the schema words its condition (the document's function, "Функция", comes
// from "Документ"):
//   - the file's name without its extension equals "ИдФайл";
//   - "ТаблСчФакт" for СЧФ and СЧФДОП; "СвПродПер" for ДОП and СЧФДОП; "НаимДокОпр" for СЧФДОП,
//     ДОП, СвРК and СвЗК, and none for СЧФ;
//   - "ДокПодтвОтгрНом" for СЧФ unless "СпОбстФСЧФ" is 2;
//   - "Адрес" of every party (СвПрод, ГрузОтпр, ГрузПолуч, СвПокуп, СвФактор) for СЧФ and СЧФДОП;
//   - "СпОбстФСЧФ", "СпОбстФСЧФДОП", "СпОбстФДОП" only with their own function;
//   - goods rows: "НаимТов" (for ДОП unless a code, article or characteristic names the goods),
//     "НаимЕдИзм" beside "ОКЕИ_Тов", "КолТов" and a price above zero for СЧФ/СЧФДОП, no negative
//     price (none of zero for СвРК/СвЗК), the costs "СтТовБезНДС" / "СтТовУчНал" as the special
//     circumstances ("СпОбстФСЧФ", "СпОбстФДОП") ask, "Акциз" beside "КодВидПр",
//     "КрНаимСтрПр" beside "КодПроисх", "ДопИнфПВидО" when "СпОбстФДОП" is 10000;
//   - the totals' costs, as the rows';
//   - "ДатаПер", or both "ДатаНачПер" and "ДатаОконПер", for ДОП and СЧФДОП;
//   - the signer's "СвДоверЭл" exactly when "СпосПодтПолном" is 3, "СвДоверБум" exactly when 5.
// Not checked: the rules of blocks this program never writes (marking codes "НомСредИдентТов",
// the transferring person "ПредОргПер" / "ФЛПер", foreign parties "СвИнНеУч" / "ДаннИно",
// private persons "СвФЛУч", structured addresses "АдрГАР").

#include <string>
#include <vector>

#include "document/uSchemaCheck.h"

namespace upd {

// Every broken rule of the file, in document order: the element's path as the schema check
// writes it (for a missing element, the path it would have), the attribute concerned (empty
// for an element), a Russian message and the line. A file that cannot be read as XML gives one
// problem saying so.
std::vector<TSchemaProblem> CheckRules503(const std::string& aXmlPath);

}  // namespace upd
