#pragma once
// The sheet field map: the form read, field by field as the form layout gives it, into the
// arguments of the document operations; and a document builder fed with them. Reading comes
// first and whole, so that the checks see what the document will get and a form that cannot
// make a document stops the run before anything is written.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/uFormLayout.h"
#include "document/uXMLDeliveryNote.h"

namespace upd {

class TCell;
class TSheet;

// The arguments of one call of a document operation, by position: string arguments in Texts,
// numeric ones (extended precision; the item number, the signer kind and the date as numbers
// too) in Numbers.
struct TOperationArguments {
  std::vector<std::u16string> Texts;
  std::vector<long double> Numbers;
  // The money arguments (prices, costs, totals) exactly: as the sheet shows them, summed exactly.
  std::vector<TDecimal> Amounts;
  int Row = -1;         // a goods item: its row on the goods sheet (zero-based)
  bool Faulty = false;  // a goods item with a value that is no number
};

struct TFormData {
  TFormData();
  // Every operation but AddInfoGood: one call each.
  std::array<TOperationArguments, kFormOperationCount> Calls;
  // AddInfoGood, one call per goods item, in the order of the items.
  std::vector<TOperationArguments> Goods;
  // Run log lines of the reading, in order (the goods, characters left out); all but the one that
  // starts the goods are warnings.
  struct TLine {
    std::u16string Text;
    bool Warning = true;
  };
  std::vector<TLine> Lines;
  // What keeps the document from being written, each naming its cell or sheet.
  std::vector<std::u16string> Problems;

  const TOperationArguments& Call(TFormOperation AOperation) const {
    return Calls[static_cast<size_t>(AOperation)];
  }
  // The value a field gave (goods fields: item AItem, counted from 1).
  const std::u16string& Text(TFormFieldId AId, int AItem = 1) const;
  long double Number(TFormFieldId AId, int AItem = 1) const;
};

// Where the goods end, the one rule for the whole program: item AItem (from 1) is there when
// column A of its row holds that number (a number typed as text counts; the integer conversion
// rounds). Any other number, an empty or blank cell end the goods; so does text that is no number
// (EndAtText, with the text in AText); a row beyond the last one a sheet can hold is
// BeyondLastRow.
enum class TGoodsRowState { Next, End, EndAtText, BeyondLastRow };
TGoodsRowState GoodsRowState(TSheet& AGoods, int AItem, std::u16string* AText = nullptr);

// The cell of a field (goods fields: of item AItem). Rows are taken with their full range; one
// beyond the sheet raises EXLSError EXLS_BADROWCOL instead of wrapping.
TCell& FieldCell(TSheet& ASheet, const TFormField& AField, int AItem = 1);

// A cell's text: a number shown through a number format other than General (or Text) as the
// sheet shows it ("20%", "044599987", a date), any other value as the text conversion gives it.
std::u16string ShownText(TCell& ACell);

// The text a text field gives, as it is (nothing left out): for the output file name.
std::u16string ReadFieldText(TSheet& ASheet, TFormFieldId AId);

// The whole form. Never raises for what a form may hold: what cannot be read becomes a problem.
TFormData ReadForm(TSheet& AHeader, TSheet& AGoods);

namespace field_map_detail {
template <class TFn, size_t... I>
void CallWithTexts(const std::vector<std::u16string>& ATexts, TFn&& AFn, std::index_sequence<I...>) {
  AFn(ATexts[I]...);
}
}  // namespace field_map_detail

// The party operations take a party record: their 23 strings in the order they declare them.
template <class TBuilder>
void SetInfoSaler(TBuilder& ANote, const TOperationArguments& AParty) {
  field_map_detail::CallWithTexts(
      AParty.Texts, [&](const auto&... A) { ANote.SetInfoSaler(A...); }, std::make_index_sequence<23>());
}
template <class TBuilder>
void SetInfoBuyer(TBuilder& ANote, const TOperationArguments& AParty, bool IsReciverAlso) {
  field_map_detail::CallWithTexts(
      AParty.Texts, [&](const auto&... A) { ANote.SetInfoBuyer(A..., IsReciverAlso); }, std::make_index_sequence<23>());
}

// Fills a document through its designed operations only, in their order: document-flow members,
// invoice details (a failure there is reported through AOnInvoiceDetailsFailure and the filling
// goes on), seller, buyer (also the consignee), the goods, their totals and the signer. Any
// builder with these operations can be fed.
template <class TBuilder>
void FeedDeliveryNote(TBuilder& ANote, const TFormData& AData, const std::function<void()>& AOnInvoiceDetailsFailure) {
  using O = TFormOperation;
  field_map_detail::CallWithTexts(
      AData.Call(O::SetInfoDocFlowMembers).Texts, [&](const auto&... A) { ANote.SetInfoDocFlowMembers(A...); },
      std::make_index_sequence<5>());
  try {
    const TOperationArguments& I = AData.Call(O::SetInfoDocDeliveryNote);
    ANote.SetInfoDocDeliveryNote(I.Texts[0], I.Texts[1], I.Texts[2], I.Texts[3], static_cast<TDateTime>(I.Numbers[4]));
  } catch (const std::exception&) {
    AOnInvoiceDetailsFailure();
  }
  SetInfoSaler(ANote, AData.Call(O::SetInfoSaler));
  SetInfoBuyer(ANote, AData.Call(O::SetInfoBuyer), true);
  for (const TOperationArguments& G : AData.Goods)
    ANote.AddInfoGood(static_cast<int32_t>(G.Numbers[0]), G.Texts[1], G.Texts[2], G.Numbers[3], G.Amounts[4],
                      G.Amounts[5], G.Texts[6], G.Amounts[7], G.Texts[8], G.Texts[9], G.Texts[10], G.Texts[11],
                      G.Texts[12], G.Texts[13], G.Texts[14]);
  const TOperationArguments& T = AData.Call(O::FinInfoGoods);
  ANote.FinInfoGoods(T.Amounts[0], T.Amounts[1], T.Amounts[2], T.Numbers[3]);
  const TOperationArguments& S = AData.Call(O::AddInfoSigner);
  ANote.AddInfoSigner(static_cast<TSignerType>(static_cast<int>(S.Numbers[0])), S.Texts[1], S.Texts[2], S.Texts[3],
                      S.Texts[4], S.Texts[5], S.Texts[6], S.Texts[7], S.Texts[8], S.Texts[9], S.Texts[10],
                      S.Texts[11], S.Texts[12]);
}

}  // namespace upd
