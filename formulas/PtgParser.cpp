/*
 * Turns the binary tokens of a BIFF8 formula, stored in reverse Polish order, into formula text.
 * Parse resets the state, swaps in the tokens of a shared formula where one covers the cell, and
 * runs two passes: Tokenize gives each token its text and argument count, then BuildExpression
 * folds those texts on a string stack. Both passes report trouble through Fail, which sets the
 * error code and a reason. Shared formulas have to be added before the cells that use them are
 * parsed, and names and references to other sheets need the link table.
 */
#include "formulas/PtgParser.h"

#include <cstdio>

#include "formulas/A1Text.h"
#include "records/RecordCursor.h"
#include "formulas/XLSLinkTable.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "workbook/Variant.h"
#include "workbook/XLSSettings.h"

namespace upd {

namespace {

// The bit in a cell's formula options that makes Parse look for a shared formula.
constexpr uint16_t kSharedFormulaFlag = 0x0008;
// The function code of a call whose name is not in the table but lies on the stack as its first
// argument.
constexpr uint16_t kUserDefinedFunction = 255;

// Expressions are byte strings in the code page of XLSCodePage, so Unicode texts are converted
// here before they are joined to them.
std::string ToFormulaText(std::u16string_view AText) { return UnicodeToAnsi(AText, XLSCodePage()); }

const char* BinaryOperatorSign(uint8_t APtg) {
  // These tokens are a single byte with no data after it. Null tells Tokenize that the code is not
  // a binary operator and that its switch must decide.
  switch (APtg) {
    case 0x03: return "+";
    case 0x04: return "-";
    case 0x05: return "*";
    case 0x06: return "/";
    case 0x08: return "&";
    case 0x09: return "<";
    case 0x0A: return "<=";
    case 0x0B: return "=";
    case 0x0C: return ">=";
    case 0x0D: return ">";
    case 0x0E: return "<>";
    case 0x11: return ":";
    default: return nullptr;
  }
}

// The reference of a column word: the column in the low byte, bit 14 column relative, bit 15
// row relative. Relative parts of references stored as offsets (ARelativeToBase) are added to the
// base cell, wrapping at the sheet's edges as the file's offsets expect.
std::string RefText(uint16_t ARow, uint16_t AColumnWord, bool ARelativeToBase, uint16_t ABaseRow, uint8_t ABaseColumn) {
  const bool RowRelative = (AColumnWord & 0x8000) != 0;
  const bool ColumnRelative = (AColumnWord & 0x4000) != 0;
  uint16_t Row = ARow;
  uint8_t Column = static_cast<uint8_t>(AColumnWord & 0xFF);
  // The cast back to 16 bits does the wrapping: base row 5 with offset 0xFFFF, which is minus one,
  // gives row 4. The column wraps the same way in 8 bits, so base 2 with 0xFF gives 1.
  if (ARelativeToBase && RowRelative) Row = static_cast<uint16_t>(ABaseRow + Row);
  if (ARelativeToBase && ColumnRelative) Column = static_cast<uint8_t>(ABaseColumn + Column);
  // The file's bits mean relative, while the flags passed on have the opposite sense, hence the
  // negations.
  return CellRefText(Row, Column, !RowRelative, !ColumnRelative);
}

std::string HexCode(uint8_t APtg) {
  // The result takes five bytes with its terminator, so the buffer has room to spare.
  char Buf[8];
  std::snprintf(Buf, sizeof Buf, "0x%02X", APtg);
  return Buf;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Functions

const std::vector<TXLSFunctionRec>& XLSFunctions() {
  // Each row holds the name, the function code and the argument count. A count of -1 means that
  // the number varies and must come from the token. A token that stores its own count overrides
  // the table, so IF with a stored 2 takes two arguments although its row says 3.
  static const std::vector<TXLSFunctionRec> Table = {
      {"IF", 1, 3},          {"ISERROR", 3, 1},     {"AND", 36, -1},       {"OR", 37, -1},
      {"NOT", 38, 1},        {"COUNT", 0, -1},      {"SUM", 4, -1},        {"AVERAGE", 5, -1},
      {"MIN", 6, -1},        {"MAX", 7, -1},        {"ROW", 8, -1},        {"COLUMN", 9, -1},
      {"NPV", 11, -1},       {"STDEV", 12, -1},     {"STDEVP", 193, -1},   {"PRODUCT", 183, -1},
      {"SUMPRODUCT", 228, -1}, {"FREQUENCY", 252, 2}, {"SUMSQ", 321, -1},  {"SUMX2MY2", 304, -1},
      {"SUMX2PY2", 305, -1}, {"SUMXMY2", 303, -1},  {"SUMIF", 345, -1},    {"SIN", 15, 1},
      {"COS", 16, 1},        {"TAN", 17, 1},        {"ATAN", 18, 1},       {"SQRT", 20, 1},
      {"EXP", 21, 1},        {"LN", 22, 1},         {"LOG10", 23, 1},      {"ABS", 24, 1},
      {"INT", 25, 1},        {"SIGN", 26, 1},       {"ROUND", 27, 2},      {"LOOKUP", 28, -1},
      {"INDEX", 29, -1},     {"REPT", 30, 2},       {"MID", 31, 3},        {"LEN", 32, 1},
      {"VALUE", 33, 1},      {"MOD", 39, 2},        {"DSUM", 41, 3},       {"VAR", 46, -1},
      {"DATE", 65, 3},       {"TIME", 66, 3},       {"DAY", 67, 1},        {"MONTH", 68, 1},
      {"YEAR", 69, 1},       {"WEEKDAY", 70, 1},    {"HOUR", 71, 1},       {"MINUTE", 72, 1},
      {"SECOND", 73, 1},     {"NOW", 74, 0},        {"HLOOKUP", 101, 4},   {"VLOOKUP", 102, 4},
      {"LOWER", 112, 1},     {"UPPER", 113, 1},     {"PROPER", 114, 1},    {"LEFT", 115, 2},
      {"RIGHT", 116, 2},     {"TRIM", 118, 1},      {"REPLACE", 119, 4},   {"SUBSTITUTE", 120, 4},
      {"ISERR", 126, 1},     {"ISTEXT", 127, 1},    {"ISNUMBER", 128, 1},  {"ISBLANK", 129, 1},
      {"COUNTA", 169, -1},   {"TRUNC", 197, 1},     {"ROUNDUP", 212, 2},   {"ROUNDDOWN", 213, 2},
      {"TODAY", 221, 0},     {"FLOOR", 285, 2},     {"CEILING", 288, 2},   {"CONCATENATE", 336, -1},
      {"SUBTOTAL", 344, 2},  {"COUNTBLANK", 347, 1}, {"<UDF>", 255, -1},
  };
  return Table;
}

const TXLSFunctionRec* FindXLSFunction(uint16_t ACode) {
  // The pointer leads into the static table and stays valid. Null means an unknown code, which
  // Tokenize turns into an error.
  for (const auto& F : XLSFunctions())
    if (F.Code == ACode) return &F;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TXLSSharedFormulas

void TXLSSharedFormulas::AddSharedFormula(uint16_t ASheetIndex, std::string_view ABinaryData) {
  TRecordCursor Cursor(ABinaryData);
  auto F = std::make_unique<TXLSSharedFormula>();
  F->SheetIndex = ASheetIndex;
  uint16_t TokenBytes = 0;
  // The header is ten bytes: first and last row as words, first and last column as bytes, two
  // bytes skipped, then the length of the tokens. A record too short for it is dropped, and
  // nothing is added.
  if (!Cursor.ReadWord(F->rwFirst) || !Cursor.ReadWord(F->rwLast) || !Cursor.ReadByte(F->colFirst) ||
      !Cursor.ReadByte(F->colLast) || !Cursor.Skip(2) || !Cursor.ReadWord(TokenBytes))
    return;
  // Only the tokens: data that some tokens keep after them is not part of the token string.
  F->BinaryData = std::string(ABinaryData.substr(Cursor.Position(), TokenBytes));
  FItems.push_back(std::move(F));
}

std::string TXLSSharedFormulas::GetSharedFormulaData(uint16_t ASheetIndex, uint16_t ARow, uint8_t AColumn) const {
  // All four bounds are inclusive, and the first matching entry in order of addition wins. The
  // caller gets a copy, or an empty string when no range covers the cell.
  for (const auto& F : FItems)
    if (F->SheetIndex == ASheetIndex && ARow >= F->rwFirst && ARow <= F->rwLast && AColumn >= F->colFirst &&
        AColumn <= F->colLast)
      return F->BinaryData;
  return {};
}

const TXLSSharedFormula& TXLSSharedFormulas::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError::OutOfBounds(Index);
  return *FItems[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------------------------
// TPtgParser

TPtgParser::TPtgParser(TXLSLinkTable* ALinkTable)
    : FSharedFormulas(std::make_unique<TXLSSharedFormulas>()), FLinkTable(ALinkTable) {}

// Goes through Clear so that the release hook still sees the remaining tokens before they are
// destroyed.
TPtgParser::~TPtgParser() { Clear(); }

void TPtgParser::Clear() {
  // The hook runs for the whole list first, while every token still exists; only then are the
  // tokens deleted. References obtained from GetToken end here.
  if (FOnFreePtgToken)
    for (auto& T : FTokensList) FOnFreePtgToken(*this, *T);
  FTokensList.clear();
}

const TPtgToken& TPtgParser::GetToken(int Index) const {
  if (Index < 0 || Index >= TokensCount()) throw EListError::OutOfBounds(Index);
  return *FTokensList[static_cast<size_t>(Index)];
}

bool TPtgParser::Fail(std::string AWhy) {
  // The result is false so that both passes can leave with a single return statement; Parse then
  // empties the expression.
  FError = -1;
  FDebugInfo = std::move(AWhy);
  return false;
}

int TPtgParser::Parse(uint16_t ASheetIndex, uint16_t ARow, uint8_t AColumn, uint16_t AOptions,
                      std::string_view ABinaryData) {
  // Clearing comes first because the tokens of the previous call must be released before new ones
  // are collected.
  Clear();
  FError = 0;
  FExpression.clear();
  FDebugInfo.clear();
  FExpressionStack.Clear();
  // Set before Tokenize runs, since it resolves relative references against this cell.
  FBaseRow = ARow;
  FBaseColumn = AColumn;
  FBinaryData = std::string(ABinaryData);
  if (AOptions & kSharedFormulaFlag) {
    std::string Shared = FSharedFormulas->GetSharedFormulaData(ASheetIndex, ARow, AColumn);
    // If no shared range covers the cell, its own bytes are parsed instead.
    if (!Shared.empty()) FBinaryData = std::move(Shared);
  }
  try {
    // The second pass runs only after the first succeeds. After a failure the expression is empty,
    // but the tokens read so far stay in the list.
    if (!Tokenize() || !BuildExpression()) FExpression.clear();
  } catch (...) {
    // An exception leaves the parser in the same state as an ordinary failure, with no half-built
    // expression, and then goes on to the caller.
    FError = -1;
    FExpression.clear();
    FExpressionStack.Clear();
    throw;
  }
  FExpressionStack.Clear();
  return FError;
}

bool TPtgParser::Tokenize() {
  TRecordCursor Cursor(FBinaryData);
  while (!Cursor.AtEnd()) {
    // The offset of the token's code byte, needed for the messages and for cutting out the token's
    // data below.
    const size_t At = Cursor.Position();
    uint8_t Ptg = 0;
    if (!Cursor.ReadByte(Ptg)) break;
    auto Token = std::make_unique<TPtgToken>();
    Token->Ptg = Ptg;
    // Operand is the default; the cases for operators and functions replace it.
    Token->TokenType = ptgOperand;
    const std::string Where = HexCode(Ptg) + " at " + std::to_string(At);
    const auto Short = [&] { return Fail("Token " + Where + " is cut short"); };

    if (const char* Sign = BinaryOperatorSign(Ptg)) {
      Token->TokenType = ptgOperator;
      Token->Expression = Sign;
      Token->ArgsCount = 2;
    } else {
      switch (Ptg) {
        case 0x15:  // parentheses
          // Parentheses are a token of their own, treated as an operator with one argument.
          // BuildExpression recognises them by that count.
          Token->TokenType = ptgOperator;
          Token->ArgsCount = 1;
          break;
        // The text stays empty but is still pushed as an operand, so the gap in IF(A1,,2) keeps
        // its position among the arguments.
        case 0x16:  // missing argument
          break;
        case 0x17: {  // string constant
          std::u16string Text;
          if (!Cursor.ReadString(1, Text)) return Short();
          Token->Expression = "\"" + ToFormulaText(Text) + "\"";
          break;
        }
        case 0x19: {  // attribute
          uint8_t Options = 0;
          if (!Cursor.ReadByte(Options) || !Cursor.Skip(2)) return Short();
          // Attributes with these bits add nothing to the text. They are tested first, so a token
          // that also has bit 0x10 is ignored too.
          if (Options & (0x40 | 0x02 | 0x08 | 0x01)) {
            Token->IgnoreToken = true;
          } else if (Options & 0x10) {
            // A sum of one argument can be stored as an attribute without a function token: the
            // area A1:A3 followed by it becomes SUM(A1:A3).
            Token->TokenType = ptgFunction;
            Token->Expression = "SUM";
            Token->ArgsCount = 1;
          } else {
            return Fail("Attribute " + HexCode(Options) + " at " + std::to_string(At) + " is not supported");
          }
          break;
        }
        case 0x1D: {  // boolean
          uint8_t Value = 0;
          if (!Cursor.ReadByte(Value)) return Short();
          // Any value other than 1 reads as FALSE.
          Token->Expression = Value == 1 ? "TRUE" : "FALSE";
          break;
        }
        case 0x1E: {  // integer
          uint16_t Value = 0;
          if (!Cursor.ReadWord(Value)) return Short();
          Token->Expression = std::to_string(Value);
          break;
        }
        case 0x1F: {  // number
          double Value = 0;
          if (!Cursor.ReadDouble(Value)) return Short();
          Token->Expression = ToFormulaText(ValueToText(Variant(Value)));
          break;
        }
        // The three codes are one token in its reference, value and array classes, 0x20 apart. The
        // class does not affect the text, so the later groups of three are handled alike.
        case 0x21: case 0x41: case 0x61: {  // function with a fixed argument count
          uint16_t Code = 0;
          if (!Cursor.ReadWord(Code)) return Short();
          const TXLSFunctionRec* F = FindXLSFunction(Code);
          // This token has no count byte, so a function whose row says -1 cannot be read from it:
          // the number of operands to take would be unknown.
          if (!F || F->ArgsCount < 0) return Fail("Function " + std::to_string(Code) + " at " + std::to_string(At) + " is not supported");
          Token->TokenType = ptgFunction;
          Token->Expression = F->Name;
          Token->ArgsCount = F->ArgsCount;
          break;
        }
        case 0x22: case 0x42: case 0x62: {  // function with a stored argument count
          uint8_t Count = 0;
          uint16_t Code = 0;
          // The count byte comes before the function code.
          if (!Cursor.ReadByte(Count) || !Cursor.ReadWord(Code)) return Short();
          const TXLSFunctionRec* F = FindXLSFunction(Code);
          if (!F) return Fail("Function " + std::to_string(Code) + " at " + std::to_string(At) + " is not supported");
          Token->TokenType = Code == kUserDefinedFunction ? ptgUDF : ptgFunction;
          Token->Expression = F->Name;
          // Bit 7 is the prompt flag, not part of the count.
          Token->ArgsCount = Count & 0x7F;
          break;
        }
        case 0x23: case 0x43: case 0x63: {  // defined name
          uint16_t Index = 0;
          if (!Cursor.ReadWord(Index) || !Cursor.Skip(2)) return Short();
          if (!FLinkTable) return Fail("Name at " + std::to_string(At) + " without a link table");
          TXLSLinkParameters Link;
          Link.LinkType = tlName;
          // The file numbers names from 1 and the link parameters from 0, so index 1 becomes 0.
          Link.NameIndex = static_cast<uint16_t>(Index - 1);
          if (!FLinkTable->CompileLinkText(Link)) return Fail("Name at " + std::to_string(At));
          Token->Expression = ToFormulaText(Link.LinkText);
          break;
        }
        case 0x24: case 0x44: case 0x64:    // cell reference
        case 0x2C: case 0x4C: case 0x6C: {  // cell reference relative to the base cell
          uint16_t Row = 0, Column = 0;
          if (!Cursor.ReadWord(Row) || !Cursor.ReadWord(Column)) return Short();
          // Masking with 0x1F strips the class: 0x2C, 0x4C and 0x6C all give 0x0C, the form with
          // offsets, while 0x24 gives 0x04.
          Token->Expression = RefText(Row, Column, (Ptg & 0x1F) == 0x0C, FBaseRow, FBaseColumn);
          break;
        }
        case 0x25: case 0x45: case 0x65:    // area
        case 0x2D: case 0x4D: case 0x6D: {  // area relative to the base cell
          uint16_t RowFrom = 0, RowTo = 0, ColumnFrom = 0, ColumnTo = 0;
          // Both rows are stored before both columns, so the corners can be put together only
          // after all four words are read.
          if (!Cursor.ReadWord(RowFrom) || !Cursor.ReadWord(RowTo) || !Cursor.ReadWord(ColumnFrom) ||
              !Cursor.ReadWord(ColumnTo))
            return Short();
          const bool Relative = (Ptg & 0x1F) == 0x0D;
          // Each corner carries its own relative bits, so one may be fixed while the other moves
          // with the base cell.
          Token->Expression = RefText(RowFrom, ColumnFrom, Relative, FBaseRow, FBaseColumn) + ":" +
                              RefText(RowTo, ColumnTo, Relative, FBaseRow, FBaseColumn);
          break;
        }
        case 0x29:  // memory function: its inner tokens follow
          if (!Cursor.Skip(2)) return Short();
          // Only the token's length word is skipped. The inner tokens are read by the next turns
          // of the loop as ordinary ones and supply the text.
          Token->IgnoreToken = true;
          break;
        case 0x39: case 0x59: case 0x79: {  // name of another document
          uint16_t Item = 0, Index = 0;
          if (!Cursor.ReadWord(Item) || !Cursor.ReadWord(Index) || !Cursor.Skip(2)) return Short();
          if (!FLinkTable) return Fail("External name at " + std::to_string(At) + " without a link table");
          TXLSLinkParameters Link;
          Link.LinkType = tlExternalName;
          Link.ExternSheetIndex = Item;
          Link.NameIndex = static_cast<uint16_t>(Index - 1);
          if (!FLinkTable->CompileLinkText(Link)) return Fail("External name at " + std::to_string(At));
          Token->Expression = ToFormulaText(Link.LinkText);
          break;
        }
        case 0x3A: case 0x5A: case 0x7A:    // cell of another sheet
        case 0x3B: case 0x5B: case 0x7B: {  // area of another sheet
          // 0x3B, 0x5B and 0x7B give 0x1B under the mask, and the cell form gives 0x1A. An area
          // has a second row and a second column, each read straight after the first.
          const bool Area = (Ptg & 0x1F) == 0x1B;
          uint16_t Item = 0, RowFrom = 0, RowTo = 0, ColumnFrom = 0, ColumnTo = 0;
          if (!Cursor.ReadWord(Item) || !Cursor.ReadWord(RowFrom)) return Short();
          if (Area && !Cursor.ReadWord(RowTo)) return Short();
          if (!Cursor.ReadWord(ColumnFrom)) return Short();
          if (Area && !Cursor.ReadWord(ColumnTo)) return Short();
          if (!FLinkTable) return Fail("Sheet reference at " + std::to_string(At) + " without a link table");
          TXLSLinkParameters Link;
          Link.LinkType = tlSheet;
          Link.ExternSheetIndex = Item;
          if (!FLinkTable->CompileLinkText(Link)) return Fail("Sheet reference at " + std::to_string(At));
          // These references hold actual positions, not offsets, so the zero base is not used. The
          // sheet's name stands once, before the first corner, also for an area.
          Token->Expression = ToFormulaText(Link.LinkText) + "!" + RefText(RowFrom, ColumnFrom, false, 0, 0);
          if (Area) Token->Expression += ":" + RefText(RowTo, ColumnTo, false, 0, 0);
          break;
        }
        default:
          return Fail("Token " + Where + " is not supported");
      }
    }
    // The bytes after the code, without the code itself. An integer token at offset 10 ends at 13,
    // so two bytes are taken from offset 11.
    Token->BinaryData = FBinaryData.substr(At + 1, Cursor.Position() - At - 1);
    // The hook gets the token with its text and data filled in, before it joins the list, and is
    // called for ignored tokens as well.
    if (FOnParsePtgToken) FOnParsePtgToken(*this, *Token);
    FTokensList.push_back(std::move(Token));
  }
  return true;
}

bool TPtgParser::BuildExpression() {
  const char Separator = XLSListSeparator();
  // Operands are pushed, and each operator or function replaces its arguments with one text. A1,
  // 2, 3, +, parentheses, * gives 2+3, then (2+3), then A1*(2+3). Precedence needs no thought here
  // because the parentheses come as tokens.
  for (const auto& T : FTokensList) {
    if (T->IgnoreToken) continue;
    switch (T->TokenType) {
      case ptgOperand:
        FExpressionStack.Push(T->Expression);
        break;
      case ptgOperator: {
        if (T->ArgsCount == 1) {
          // The depth is checked before each Pop, so a damaged token string ends in an error and
          // not in an empty stack.
          if (!FExpressionStack.AtLeast(1)) return Fail("Parentheses without an operand");
          FExpressionStack.Push("(" + FExpressionStack.Pop() + ")");
        } else {
          if (!FExpressionStack.AtLeast(2)) return Fail("Operator " + T->Expression + " without two operands");
          // The right operand was pushed last and comes off first; swapping these two lines would
          // turn A1-B1 into B1-A1.
          std::string B = FExpressionStack.Pop();
          std::string A = FExpressionStack.Pop();
          FExpressionStack.Push(A + T->Expression + B);
        }
        break;
      }
      case ptgFunction:
      case ptgUDF: {
        const int Count = T->ArgsCount;
        const bool UserDefined = T->TokenType == ptgUDF;
        // A user-defined call needs at least one argument because Args[0] is read as its name. An
        // ordinary function may have none: NOW is pushed as NOW().
        if (!FExpressionStack.AtLeast(Count) || (UserDefined && Count < 1))
          return Fail("Function " + T->Expression + " without its arguments");
        std::vector<std::string> Args(static_cast<size_t>(Count));
        // Filled from the end, because the last argument is on top of the stack.
        for (int I = Count - 1; I >= 0; --I) Args[static_cast<size_t>(I)] = FExpressionStack.Pop();
        // A user-defined call takes its name as its deepest argument.
        size_t First = 0;
        std::string Name = T->Expression;
        // With the operands MyFn, A1 and B1 and a count of 3, the name is taken from the first and
        // the other two are joined, giving MyFn(A1;B1) when the separator is a semicolon.
        if (UserDefined) {
          Name = Args[0];
          First = 1;
        }
        std::string Joined;
        for (size_t I = First; I < Args.size(); ++I) {
          if (I > First) Joined += Separator;
          Joined += Args[I];
        }
        FExpressionStack.Push(Name + "(" + Joined + ")");
        break;
      }
    }
  }
  // Reached with an empty token string, or with one made only of ignored tokens.
  if (FExpressionStack.Count() == 0) return Fail("No operand");
  FExpression = FExpressionStack.GetItem(0);
  return true;
}

}  // namespace upd
