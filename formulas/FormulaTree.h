#pragma once
// The tree a formula is read into, from the BIFF8 tokens of an .xls file or the A1 text of an
// .xlsx one, for the calculation (FormulaEval.cpp) to evaluate. Both readers build every node
// through the same few makers, which bound the tree's depth; the text reader bounds its own
// descent into parentheses and calls.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace upd {

class TWorkbook;
class TXLSLinkTable;

namespace formula_tree {

constexpr int kMaxRow = 65535;
constexpr int kMaxColumn = 255;
// How deep formulas may call on formulas before the calculation gives up on the chain; a chain
// that long in a form is a mistake of its own.
constexpr int kMaxDepth = 400;
// How deep one formula may nest. A spreadsheet allows 64 nested functions in 8,192 characters;
// these bounds lie far above anything it writes, and keep the reading and the calculation (both
// of which descend one call per level) well inside a thread's stack, however a file was made.
// Parentheses and function calls in the text of a formula, function calls in its tokens:
constexpr int kMaxNesting = 256;
// Operations one inside another (each addition of a chain of them is one):
constexpr int kMaxTreeDepth = 1024;
// Evaluation steps one inside another, across the formulas a formula calls on (the deepest tree
// and a few cells more; a build with the address sanitizer needs about 5 MB of stack for it):
constexpr int kMaxEvalDepth = 1200;

// Why a formula has no value: not a spreadsheet error value, but something this calculation does
// not do (or a cell that refers to itself).
struct ECalcFailure {
  std::u16string Why;
  bool TellToResave = true;  // opening and saving the file in a spreadsheet mends it
  int64_t Circle = -1;       // a circular reference: the cell the formulas came back to
  int64_t Origin = -1;       // the cell whose fault this one only carries, or -1: it arises here
};

// AWhat "не поддерживается".
[[noreturn]] void Unsupported(const std::u16string& AWhat);

// A formula nested beyond the bounds above: wrong in itself, and no saving mends it.
[[noreturn]] void TooDeep();

enum : uint8_t { errNull = 0x00, errDiv0 = 0x07, errValue = 0x0F, errRef = 0x17, errName = 0x1D, errNum = 0x24, errNA = 0x2A };

struct TArea {
  int Sheet = 0;
  int Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
};

struct TNode {
  enum TKind : uint8_t { nNumber, nText, nBool, nError, nMissing, nRef, nNeg, nPlus, nPercent, nBinary, nCall } Kind;
  double Number = 0;
  std::u16string Text;  // text constants
  uint8_t Code = 0;     // error constants
  TArea Area;           // references (one cell: Row1 == Row2, Col1 == Col2)
  std::string Op;       // binary operators and function names (upper case)
  std::vector<TNode> Args;
  int Depth = 1;        // the node and the deepest of its arguments' trees
  int Calls = 0;        // function calls one inside another, down to the deepest
};

// The tree of BIFF8 tokens (reverse Polish order) of the formula of cell (ARow, ACol) on sheet
// ASheet: relative references of a shared formula are taken from that cell.
TNode ParseTokens(std::string_view ABytes, int ASheet, int ARow, int ACol, const TXLSLinkTable* ALinks);
// The tree of an .xlsx formula's A1 text (arguments separated by ",", "." in numbers).
TNode ParseText(std::string_view AText, int ASheet, const TWorkbook& ABook);

}  // namespace formula_tree

}  // namespace upd
