// Untrusted bytes as a formula waiting for its value: the first byte chooses how the rest comes,
// as the A1 text of an .xlsx formula (even) or as the BIFF8 tokens of an .xls one (odd). The
// tokens go through the reader's decoder into formula text as well; the formula is calculated in
// a cell that other formulas refer to, and shown as the problem lines show it. Seeds of thousands
// of nested parentheses, signs and calls are in fuzz/corpus/formula.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formulas/FormulaEval.h"
#include "formulas/FormulaText.h"
#include "formulas/PtgParser.h"
#include "platform/CodePage.h"
#include "workbook/Variant.h"
#include "workbook/XLSCells.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 1 || ASize > (1 << 16)) return 0;
  const bool Tokens = (AData[0] & 1) != 0;
  const std::string_view Source(reinterpret_cast<const char*>(AData + 1), ASize - 1);
  TWorkbook Book(2);
  Book.Sheets()->GetSheet(0)->SetName(u"Шапка");
  Book.Sheets()->GetSheet(1)->SetName(u"Товары");
  TCells& Cells = *Book.Sheets()->GetSheet(0)->Cells();
  Cells.GetCell(0, 0)->SetValue(Variant(2.0));
  Cells.GetCell(0, 1)->SetValue(Variant(u"3"));
  Cells.GetCell(0, 2)->SetValue(Variant(true));
  TCell& Formula = *Cells.GetCell(4, 4);  // E5
  KeepFormulaForCalculation(Formula, Tokens ? TFormulaSourceKind::Tokens : TFormulaSourceKind::A1Text, Source);
  KeepFormulaForCalculation(*Cells.GetCell(5, 4), TFormulaSourceKind::A1Text, "E5*2+ISERROR(E5)");
  KeepFormulaForCalculation(*Cells.GetCell(3, 4), TFormulaSourceKind::A1Text, "E5&\"x\"");
  if (Tokens) {
    TPtgParser Parser(nullptr);
    try {
      if (Parser.Parse(0, 4, 4, 0, Source) == 0) Formula.SetFormula(Parser.Expression());
    } catch (const std::exception&) {
    }
  }
  const int Sheets[] = {0, 1};
  for (const TFormulaFault& F : CalculateFormulas(Book, Sheets)) static_cast<void>(F.Text.size());
  static_cast<void>(FormulaFaultSource(*Cells.GetCell(5, 4)));
  if (!Tokens) static_cast<void>(RussianFormulaText(Utf8ToUtf16(Source), u',', u'.'));
  return 0;
}
