#pragma once
// Values of formula cells that a file holds without a value one can trust: a writer that never
// calculates (it stores nothing, 0 or an empty text and leaves the calculation to whoever opens
// the file) or a file that asks for recalculation on opening. The readers keep such a formula with
// its cell (KeepFormulaForCalculation); CalculateFormulas then works out the values as a
// spreadsheet would and stores them in the cells, so that everything after reading sees the
// values the sheet shows.
//
// Understood: numbers, text, TRUE/FALSE, error constants; + - * / ^ & % unary minus and plus;
// = <> < <= > >=; cell references and ranges on any sheet of the workbook; the functions SUM,
// ROUND, ROUNDUP, ROUNDDOWN, IF, ABS, MIN, MAX, PRODUCT, AND, OR, NOT, AVERAGE, COUNT, COUNTA, INT,
// TRUNC, CONCATENATE, ISBLANK, ISERROR, ISNUMBER, ISTEXT, LEN, MOD, VALUE, TODAY, NOW. Empty cells,
// text in arithmetic and error values follow the spreadsheet's rules, and where Excel's arithmetic
// differs from C's (and from LibreOffice's), Excel's: numbers compared at 15 significant digits,
// numbers turned into text as its General format writes them. Anything else (names, other
// functions, arrays, other workbooks) is a formula that cannot be calculated, and so is one nested
// beyond fixed bounds far above a spreadsheet's own; its cell gets a fault instead.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace upd {

class TCell;
class TWorkbook;

// What the reader keeps: the parsed tokens of a BIFF8 FORMULA record (a shared formula already
// resolved to the tokens of its SHRFMLA; relative references are taken from the cell itself) or
// the A1 text of an .xlsx formula (function arguments separated by ",", "." in numbers, shared
// formulas already moved to the cell).
enum class TFormulaSourceKind : char { Tokens = 'B', A1Text = 'A' };
void KeepFormulaForCalculation(TCell& ACell, TFormulaSourceKind AKind, std::string_view ASource);
// Whether the cell waits for its value.
bool NeedsCalculation(const TCell& ACell);

// A cell that got no value: its place and, in Russian, what went wrong and what to do.
struct TFormulaFault {
  int Sheet = 0;
  int Row = 0;
  int Col = 0;
  std::u16string Text;  // "формула =F4/G4 даёт ошибку #DIV/0!: …"
};

// Calculates every waiting formula on the sheets ASheets (positions in the workbook), and on any
// sheet as far as they refer to it, storing each value in its cell. A cell that gets no value is
// left empty, keeps its fault (FormulaFault) and is returned, in sheet, row, column order.
std::vector<TFormulaFault> CalculateFormulas(TWorkbook& AWorkbook, std::span<const int> ASheets);

// After CalculateFormulas: the fault of a cell left without a value; empty for any other cell.
// A cell that only carries the fault of another says so and names that cell.
std::u16string FormulaFault(const TCell& ACell);

// Where the fault of a cell left without a value arises: the cell itself, or (Carried) the cell
// whose error value or uncalculated formula it depends on. Text is the fault of that cell, as
// FormulaFault gives it, so that it is told once for every cell that carries it.
struct TFormulaFaultSource {
  int Sheet = 0;
  int Row = 0;
  int Col = 0;
  bool Carried = false;
  std::u16string Text;
};
std::optional<TFormulaFaultSource> FormulaFaultSource(const TCell& ACell);

}  // namespace upd
