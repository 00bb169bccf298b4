#pragma once
// The sheet field map: the form read, field by field as the form layout gives it, into the
// delivery note a document builder is built from. Reading comes first and whole, so that the
// checks see what the document will get and a form that cannot make a document stops the run
// before anything is written.

#include <cstdint>
#include <string>
#include <vector>

#include "app/uFormLayout.h"
#include "document/uDeliveryNote.h"

namespace upd {

class TCell;
class TSheet;

struct TFormData {
  TFormData();
  // What the document gets: the form's one signer, its goods rows in order, the totals over them.
  TDeliveryNote Note;
  // Per goods row: a value that is no number (reported already).
  std::vector<bool> FaultyGoods;
  // Run log lines of the reading, in order (the goods, characters left out); all but the one that
  // starts the goods are warnings.
  struct TLine {
    std::u16string Text;
    bool Warning = true;
  };
  std::vector<TLine> Lines;
  // What keeps the document from being written, each naming its cell or sheet.
  std::vector<std::u16string> Problems;

  // The value a field gave (goods fields: item AItem, counted from 1).
  std::u16string Text(TFormFieldId AId, int AItem = 1) const { return FieldText(Note, FormField(AId), AItem); }
  long double Number(TFormFieldId AId, int AItem = 1) const { return FieldNumber(Note, FormField(AId), AItem); }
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

// The decimal of a cell's number, exactly as TDecimal(AValue) makes it (its 15 significant
// digits), without printing the number for the values amounts and prices take.
TDecimal CellDecimal(long double AValue);

// The whole form. Never raises for what a form may hold: what cannot be read becomes a problem.
TFormData ReadForm(TSheet& AHeader, TSheet& AGoods);

}  // namespace upd
