/*
 * Keeps one fixed list of rate texts per format and looks a rate up by exact comparison, so "20 %"
 * with a blank or "9.09%" with a full stop is refused; both builders ask for the refusal text row
 * by row and take an empty answer as acceptance.
 */
#include "document/uTaxRates.h"

#include <algorithm>

#include "platform/SysUtils.h"

namespace upd {

const std::vector<std::u16string>& TaxRates(TDocumentFormat aFormat) {
  static const std::vector<std::u16string> k501 = {
      u"0%",     u"10%",    u"18%",    u"20%", u"10/110", u"18/118", u"20/120", u"без НДС",
      u"НДС исчисляется налоговым агентом"};
  static const std::vector<std::u16string> k503 = {
      u"0%",     u"5%",     u"7%",     u"9,09%",  u"10%",    u"16,67%", u"18%",     u"18,03%", u"20%", u"22%",
      u"5/105",  u"7/107",  u"10/110", u"18/118", u"20/120", u"22/122", u"без НДС",
      u"НДС исчисляется налоговым агентом"};
  // Any format other than df503 gets the 5.01 list.
  return aFormat == df503 ? k503 : k501;
}

bool IsTaxRateOf(TDocumentFormat aFormat, const std::u16string& aRate) {
  const auto& Rates = TaxRates(aFormat);
  return std::find(Rates.begin(), Rates.end(), aRate) != Rates.end();
}

std::u16string TaxRateRefusal(TDocumentFormat aFormat, const std::u16string& aRate) {
  if (IsTaxRateOf(aFormat, aRate)) return {};
  if (IsBlank(aRate)) return u"не указана ставка НДС";
  std::u16string List;
  for (const auto& R : TaxRates(aFormat)) List += (List.empty() ? u"" : u", ") + R;
  // The name is widened byte by byte, not decoded, so it must be plain ASCII.
  const std::string Name = DocumentFormatName(aFormat);
  return u"ставка НДС «" + aRate + u"» не входит в список формата " + std::u16string(Name.begin(), Name.end()) +
         u": " + List;
}

}  // namespace upd
