#pragma once
// Formula text from the parsed tokens a BIFF8 file stores for a formula (reverse Polish order).
// A fixed subset of tokens and functions is understood; anything else leaves the formula without
// text (Parse returns -1), and the cell keeps only its cached result.
//
// The text is 8-bit, in the reader's code page, without a leading "=". Function arguments are
// joined with the reader's list separator; numbers use the user's decimal separator.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Lists.h"

namespace upd {

class TXLSLinkTable;
class TPtgParser;

enum TPtgTokenType { ptgOperator, ptgFunction, ptgUDF, ptgOperand };

// One decoded token.
struct TPtgToken {
  TPtgTokenType TokenType = ptgOperand;
  uint8_t Ptg = 0;
  // The token's data bytes after its code.
  std::string BinaryData;
  // Operand text, operator sign or function name.
  std::string Expression;
  int32_t ArgsCount = 0;
  // Attribute and memory tokens that add nothing to the text.
  bool IgnoreToken = false;
};

// A function the decoder knows: its number in the file and its fixed argument count (-1 when
// the count varies and is stored with each call).
struct TXLSFunctionRec {
  const char* Name;
  uint16_t Code;
  int ArgsCount;
};

// The function table, in its fixed order; the last row is the user-defined-function marker 255.
const std::vector<TXLSFunctionRec>& XLSFunctions();
// The row for a function number, or nullptr.
const TXLSFunctionRec* FindXLSFunction(uint16_t ACode);

// The tokens of a SHRFMLA record and the rectangle of cells that share them.
struct TXLSSharedFormula {
  uint16_t SheetIndex = 0;
  uint16_t rwFirst = 0;
  uint16_t rwLast = 0;
  uint8_t colFirst = 0;
  uint8_t colLast = 0;
  std::string BinaryData;
};

class TXLSSharedFormulas {
 public:
  // ABinaryData is a SHRFMLA record body: first and last row, first and last column, two bytes
  // not used here, the token byte count and the tokens. A body too short to hold a rectangle and
  // a count is passed over; the tokens are cut to the bytes present.
  void AddSharedFormula(uint16_t ASheetIndex, std::string_view ABinaryData);
  // The tokens of the first shared formula of the sheet whose rectangle holds the cell, or "".
  std::string GetSharedFormulaData(uint16_t ASheetIndex, uint16_t ARow, uint8_t AColumn) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError outside 0..Count-1.
  const TXLSSharedFormula& GetItem(int Index) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TXLSSharedFormula>> FItems;
};

// Called with each token as it is decoded (OnParsePtgToken) and before it is freed
// (OnFreePtgToken).
using TPtgTokenEvent = std::function<void(TPtgParser& ASender, TPtgToken& AToken)>;

class TPtgParser {
 public:
  // ALinkTable (not owned, may be nullptr) names the sheets and names that formulas refer to;
  // without it, formulas with such references are not decoded.
  explicit TPtgParser(TXLSLinkTable* ALinkTable);
  ~TPtgParser();
  TPtgParser(const TPtgParser&) = delete;
  TPtgParser& operator=(const TPtgParser&) = delete;

  // Frees the tokens of the last parse.
  void Clear();

  // Decodes the tokens of the formula of cell (ARow, AColumn) on sheet ASheetIndex; AOptions is
  // the formula's option word (bit 3: the cell uses a shared formula). Returns 0 with the text in
  // Expression, or -1 with an empty Expression. An EXLSError EXLS_INVALIDLINKTABLE from the link
  // table passes through (Expression is empty then too).
  int Parse(uint16_t ASheetIndex, uint16_t ARow, uint8_t AColumn, uint16_t AOptions, std::string_view ABinaryData);

  const std::string& Expression() const { return FExpression; }
  int Error() const { return FError; }
  // Where the last parse stopped, when it failed.
  const std::string& DebugInfo() const { return FDebugInfo; }
  TXLSSharedFormulas* SharedFormulas() const { return FSharedFormulas.get(); }
  TXLSLinkTable* LinkTable() const { return FLinkTable; }
  void SetLinkTable(TXLSLinkTable* ALinkTable) { FLinkTable = ALinkTable; }
  // The tokens of the last parse (until Clear or the next Parse).
  int TokensCount() const { return static_cast<int>(FTokensList.size()); }
  const TPtgToken& GetToken(int Index) const;

  void SetOnParsePtgToken(TPtgTokenEvent AEvent) { FOnParsePtgToken = std::move(AEvent); }
  void SetOnFreePtgToken(TPtgTokenEvent AEvent) { FOnFreePtgToken = std::move(AEvent); }

 private:
  bool Tokenize();
  bool BuildExpression();
  bool Fail(std::string AWhy);

  int32_t FError = 0;
  std::string FBinaryData;
  uint16_t FBaseRow = 0;
  uint8_t FBaseColumn = 0;
  std::string FExpression;
  std::string FDebugInfo;
  std::vector<std::unique_ptr<TPtgToken>> FTokensList;
  TStringStack FExpressionStack;
  std::unique_ptr<TXLSSharedFormulas> FSharedFormulas;
  TXLSLinkTable* FLinkTable;
  TPtgTokenEvent FOnParsePtgToken;
  TPtgTokenEvent FOnFreePtgToken;
};

}  // namespace upd
