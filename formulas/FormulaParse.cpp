/*
 * Builds one expression tree from a formula held either as BIFF8 tokens or as A1 text, so that
 * both kinds can be calculated alike. The token reader runs a stack machine: operands are pushed,
 * operators pop their arguments and push the joined node. The text reader descends recursively,
 * one method per level of operator precedence, from comparisons down to single values. Both make
 * nodes with arguments through Operation, which bounds the depth of the tree; the text reader also
 * counts open parentheses and calls. What cannot be read is thrown as ECalcFailure, so a caller
 * gets a whole tree or none.
 */
#include "formulas/FormulaTree.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <utility>

#include "formulas/PtgParser.h"
#include "formulas/XLSLinkTable.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "workbook/XLSWorkbook.h"

namespace upd::formula_tree {

// AWhat is the subject of the Russian sentence that the suffix completes, so callers pass a noun
// phrase. It always throws, which is why callers write no return or break after it.
void Unsupported(const std::u16string& AWhat) { throw ECalcFailure{AWhat + u" не поддерживается", true}; }

void TooDeep() {
  throw ECalcFailure{u"формула вложена слишком глубоко (больше " + IntToStr(kMaxNesting) +
                         u" уровней скобок и функций или " + IntToStr(kMaxTreeDepth) +
                         u" действий одно в другом; Excel допускает не больше 64 вложенных функций)",
                     false};
}

namespace {

// A leaf counts as depth 1 with no calls in it; Operation builds its sums on these two starting
// values.
TNode Leaf(TNode::TKind AKind) { return TNode{AKind, 0, {}, 0, {}, {}, {}, 1, 0}; }
TNode NumberNode(double AValue) {
  TNode N = Leaf(TNode::nNumber);
  N.Number = AValue;
  return N;
}
TNode ErrorNode(uint8_t ACode) {
  TNode N = Leaf(TNode::nError);
  N.Code = ACode;
  return N;
}
// Every node with arguments is made here, so that no tree gets deeper than the bound.
TNode Operation(TNode::TKind AKind, std::string AOp, std::vector<TNode> AArgs) {
  // Depth and Calls are the longest chains below the node, not totals: in SUM(1,ABS(-2)) the 2 has
  // depth 1, the minus 2, ABS 3 with one call, SUM 4 with two calls. Ten calls side by side add no
  // more than one.
  TNode N = Leaf(AKind);
  for (const TNode& A : AArgs) {
    N.Depth = std::max(N.Depth, A.Depth + 1);
    N.Calls = std::max(N.Calls, A.Calls);
  }
  // A call costs the calculation far more stack than an operator: calls have a bound of their own.
  N.Calls += AKind == TNode::nCall;
  // Checked before the node is handed on, so a tree beyond the bound is refused at the step that
  // would create it, whichever reader is at work.
  if (N.Depth > kMaxTreeDepth || N.Calls > kMaxNesting) TooDeep();
  N.Op = std::move(AOp);
  N.Args = std::move(AArgs);
  return N;
}
TNode Operation(TNode::TKind AKind, std::string AOp, TNode A) {
  std::vector<TNode> Args;
  // Pushed with a move, because a braced initializer list would copy the whole subtree.
  Args.push_back(std::move(A));
  return Operation(AKind, std::move(AOp), std::move(Args));
}
TNode Operation(TNode::TKind AKind, std::string AOp, TNode A, TNode B) {
  std::vector<TNode> Args;
  Args.reserve(2);
  Args.push_back(std::move(A));
  Args.push_back(std::move(B));
  return Operation(AKind, std::move(AOp), std::move(Args));
}

// A sign before a value (AKind nNeg or nPlus). Signs before signs fold, so that a run of any
// length makes a tree two deep at most: +x and -(-x) are x as a number, -(+x) is -x.
TNode Signed(TNode::TKind AKind, TNode AArg) {
  // The argument carries no sign yet, so this is the one place where a sign adds a level.
  if (AArg.Kind != TNode::nNeg && AArg.Kind != TNode::nPlus)
    return Operation(AKind, AKind == TNode::nNeg ? "-" : "+", std::move(AArg));
  if (AKind == TNode::nPlus) return AArg;
  // Here AKind is nNeg. The plus node becomes a minus in place, with its argument and depth
  // unchanged.
  if (AArg.Kind == TNode::nPlus) {
    AArg.Kind = TNode::nNeg;
    AArg.Op = "-";
    return AArg;
  }
  // Minus over minus: the inner node gives up its argument and a plus takes its place, so --5
  // becomes +5. The plus stays as a node because the value still has to be turned into a number.
  return Operation(TNode::nPlus, "+", std::move(AArg.Args[0]));
}

// Two references joined by ":" into the rectangle that holds both.
TNode JoinRange(const TNode& A, const TNode& B) {
  // An operand that is already an error passes through as the result, the left one first, before
  // the operands are tested for being references.
  if (A.Kind == TNode::nError) return A;
  if (B.Kind == TNode::nError) return B;
  if (A.Kind != TNode::nRef || B.Kind != TNode::nRef || A.Area.Sheet != B.Area.Sheet)
    Unsupported(u"оператор диапазона \":\" не между двумя ссылками одного листа");
  TNode N = Leaf(TNode::nRef);
  // Takes the outermost edges of both areas, so A1:B2 joined with D5 gives A1:D5, in whichever
  // order the two come.
  N.Area = {A.Area.Sheet, std::min(A.Area.Row1, B.Area.Row1), std::min(A.Area.Col1, B.Area.Col1),
            std::max(A.Area.Row2, B.Area.Row2), std::max(A.Area.Col2, B.Area.Col2)};
  return N;
}

// ---------------------------------------------------------------------------------------------
// BIFF8 tokens (reverse Polish order) into the tree

class TTokenReader {
 public:
  TTokenReader(std::string_view ABytes, int ASheet, int ARow, int ACol, const TXLSLinkTable* ALinks)
      : FBytes(ABytes), FSheet(ASheet), FRow(ARow), FCol(ACol), FLinks(ALinks) {}

  TNode Read() {
    while (FPos < FBytes.size()) Token();
    // A well-formed token string leaves exactly one node. None means an empty formula, more than
    // one means operands that no operator joined.
    if (FStack.size() != 1) Unsupported(u"запись формулы такого вида");
    return std::move(FStack.back());
  }

 private:
  void Need(size_t ACount) {
    // FPos never passes the end, so the subtraction cannot wrap around. Keep it so: every skip of
    // bytes must call Need first.
    if (FBytes.size() - FPos < ACount) Unsupported(u"обрезанная запись формулы");
  }
  uint8_t Byte() {
    Need(1);
    return static_cast<uint8_t>(FBytes[FPos++]);
  }
  uint16_t Word() {
    // Low byte first. It is read in a statement of its own because C++ does not fix which operand
    // of | is evaluated first.
    const uint16_t Lo = Byte();
    return static_cast<uint16_t>(Lo | Byte() << 8);
  }
  TNode Pop() {
    if (FStack.empty()) Unsupported(u"запись формулы такого вида");
    TNode N = std::move(FStack.back());
    FStack.pop_back();
    return N;
  }
  // The arguments come back in the order they were pushed, so the left operand or first argument
  // is Args[0].
  std::vector<TNode> PopArgs(size_t ACount) {
    if (FStack.size() < ACount) Unsupported(u"запись формулы такого вида");
    std::vector<TNode> Args(std::make_move_iterator(FStack.end() - static_cast<std::ptrdiff_t>(ACount)),
                            std::make_move_iterator(FStack.end()));
    FStack.resize(FStack.size() - ACount);
    return Args;
  }
  // A cell of a reference token: absolute, or (ARelativeToCell, the tokens of a shared formula)
  // an offset from this cell where the flags say the part is relative.
  void Cell(bool ARelativeToCell, int& ARowOut, int& AColOut) {
    // The row word precedes the column word. The low byte of the latter is the column; bit 0x8000
    // marks a relative row, bit 0x4000 a relative column.
    const uint16_t Row = Word();
    const uint16_t ColWord = Word();
    int R = Row, C = ColWord & 0xFF;
    // Offsets are signed and wrap at the sheet's edge, 65536 rows and 256 columns: 0xFFFF is -1,
    // which from row 0 leads to row 65535. Without ARelativeToCell the flags are ignored, since
    // the stored position is then already the real one.
    if (ARelativeToCell && (ColWord & 0x8000)) R = (FRow + static_cast<int16_t>(Row)) & 0xFFFF;
    if (ARelativeToCell && (ColWord & 0x4000)) C = (FCol + static_cast<int8_t>(ColWord & 0xFF)) & 0xFF;
    ARowOut = R;
    AColOut = C;
  }
  TNode Ref(int ASheet, bool ARelative) {
    TNode N = Leaf(TNode::nRef);
    N.Area.Sheet = ASheet;
    Cell(ARelative, N.Area.Row1, N.Area.Col1);
    N.Area.Row2 = N.Area.Row1;
    N.Area.Col2 = N.Area.Col1;
    return N;
  }
  TNode Area(int ASheet, bool ARelative) {
    TNode N = Leaf(TNode::nRef);
    N.Area.Sheet = ASheet;
    // Both rows come before both columns, unlike two cell references in a row. Declarators are
    // evaluated from left to right, so the order of reading is certain.
    const uint16_t R1 = Word(), R2 = Word(), C1 = Word(), C2 = Word();
    auto Row = [&](uint16_t R, uint16_t C) {
      return ARelative && (C & 0x8000) ? (FRow + static_cast<int16_t>(R)) & 0xFFFF : int{R};
    };
    auto Col = [&](uint16_t C) {
      return ARelative && (C & 0x4000) ? (FCol + static_cast<int8_t>(C & 0xFF)) & 0xFF : C & 0xFF;
    };
    // The relative flags of a row sit in the column word of the same corner, hence the pairs.
    // Wrapping can put the second corner before the first, so the edges are sorted afterwards.
    const int A = Row(R1, C1), B = Row(R2, C2), X = Col(C1), Y = Col(C2);
    N.Area = {ASheet, std::min(A, B), std::min(X, Y), std::max(A, B), std::max(X, Y)};
    return N;
  }
  // The sheet of an EXTERNSHEET entry: one sheet of this workbook, or none (-1).
  int ExternSheet(uint16_t AIndex) {
    // The index is tested before GetItem, whose result is used without a null check.
    if (FLinks == nullptr || AIndex >= FLinks->ItemsCount()) Unsupported(u"ссылка на другой лист без таблицы ссылок");
    const TLinkTableItem* Item = FLinks->GetItem(AIndex);
    if (Item->Document != FLinks->LocalDocumentIndex()) Unsupported(u"ссылка на другую книгу");
    if (Item->SheetFrom != Item->SheetTo) Unsupported(u"ссылка сразу на несколько листов");
    // Values from 0xFFFE up are not sheet positions. The caller turns the -1 into #REF!.
    if (Item->SheetFrom >= 0xFFFE) return -1;
    return Item->SheetFrom;
  }
  void Call(int AArgs, uint16_t ACode) {
    const TXLSFunctionRec* F = FindXLSFunction(ACode);
    // Code 255 is refused even if the table has an entry for it.
    if (F == nullptr || ACode == 255) Unsupported(u"функция с номером " + IntToStr(ACode));
    FStack.push_back(Operation(TNode::nCall, F->Name, PopArgs(static_cast<size_t>(AArgs))));
  }

  void Token() {
    const uint8_t Code = Byte();
    // Tokens from 0x20 up exist in three classes that differ in the result wanted, not in layout.
    // They fold onto the first: 0x44 and 0x64 both become 0x24, so one case serves all three.
    const uint8_t Base = Code < 0x20 ? Code : static_cast<uint8_t>((Code & 0x1F) | 0x20);
    // Indexed by Base - 0x03, so the order must follow the token codes: 0x03 is "+", 0x09 is "<",
    // 0x0E is "<>".
    static const char* const kBinary[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};
    switch (Base) {
      case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
      case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: {
        std::vector<TNode> Args = PopArgs(2);
        FStack.push_back(Operation(TNode::nBinary, kBinary[Base - 0x03], std::move(Args)));
        break;
      }
      case 0x11: {  // range
        // The right operand was pushed last and so is popped first.
        TNode B = Pop(), A = Pop();
        FStack.push_back(JoinRange(A, B));
        break;
      }
      case 0x12: FStack.push_back(Signed(TNode::nPlus, Pop())); break;
      case 0x13: FStack.push_back(Signed(TNode::nNeg, Pop())); break;
      case 0x14: FStack.push_back(Operation(TNode::nPercent, "%", PopArgs(1))); break;
      case 0x15: break;  // parentheses: the order is in the tokens already
      // An omitted argument takes a place on the stack, so the argument count of the call still
      // matches.
      case 0x16: FStack.push_back(Leaf(TNode::nMissing)); break;
      case 0x17: {
        // Count is in characters, not bytes: with bit 0 of Options set, each one takes two bytes.
        const uint8_t Count = Byte(), Options = Byte();
        TNode N = Leaf(TNode::nText);
        // Characters of one byte are the low bytes of UTF-16 units.
        for (int I = 0; I < Count; ++I) N.Text += (Options & 1) ? static_cast<char16_t>(Word()) : static_cast<char16_t>(Byte());
        FStack.push_back(std::move(N));
        break;
      }
      case 0x19: {
        const uint8_t Options = Byte();
        const uint16_t Data = Word();
        // Must be refused here: a jump table follows this token, and its bytes would otherwise be
        // read as tokens.
        if (Options & 0x04) Unsupported(u"функция CHOOSE");
        // A SUM of one argument is stored as this attribute, without a function token of its own.
        if (Options & 0x10) FStack.push_back(Operation(TNode::nCall, "SUM", PopArgs(1)));
        static_cast<void>(Data);  // jumps of IF and spaces: the value needs neither
        break;
      }
      case 0x1C: FStack.push_back(ErrorNode(Byte())); break;
      case 0x1D: {
        TNode N = Leaf(TNode::nBool);
        N.Number = Byte() ? 1 : 0;
        FStack.push_back(std::move(N));
        break;
      }
      case 0x1E: FStack.push_back(NumberNode(Word())); break;
      case 0x1F: {
        Need(8);
        double D;
        // Copied bytewise, because a number inside the token string need not be aligned for a
        // double.
        std::memcpy(&D, FBytes.data() + FPos, 8);
        FPos += 8;
        FStack.push_back(NumberNode(D));
        break;
      }
      case 0x21: {
        // This token carries no argument count; it comes from the function table. A negative count
        // there says nothing about how many nodes to pop, so the formula is refused.
        const uint16_t Func = Word();
        const TXLSFunctionRec* F = FindXLSFunction(Func);
        if (F == nullptr || F->ArgsCount < 0) Unsupported(u"функция с номером " + IntToStr(Func));
        Call(F->ArgsCount, Func);
        break;
      }
      case 0x22: {
        // The count is read in its own statement, since the order in which call arguments are
        // evaluated is not fixed. The top bit of the count and of the function number are flags
        // and are masked off.
        const uint8_t Count = Byte() & 0x7F;
        Call(Count, Word() & 0x7FFF);
        break;
      }
      case 0x24: FStack.push_back(Ref(FSheet, false)); break;
      case 0x25: FStack.push_back(Area(FSheet, false)); break;
      case 0x26: case 0x27: case 0x28:
        Need(6);
        FPos += 6;  // the tokens of the reference follow
        break;
      // Just the header is skipped; the tokens it announces are then read like any others.
      case 0x29: case 0x2E: case 0x2F:
        Need(2);
        FPos += 2;
        break;
      // A deleted reference still carries its old operand bytes. They must be skipped exactly, 4
      // for a cell and 8 for an area, or the next token would start in the middle of them.
      case 0x2A: Need(4); FPos += 4; FStack.push_back(ErrorNode(errRef)); break;
      case 0x2B: Need(8); FPos += 8; FStack.push_back(ErrorNode(errRef)); break;
      case 0x2C: FStack.push_back(Ref(FSheet, true)); break;
      case 0x2D: FStack.push_back(Area(FSheet, true)); break;
      case 0x3A: case 0x3B: {
        const int Sheet = ExternSheet(Word());
        // Read even when the sheet is -1, so that the bytes of the reference are consumed before
        // #REF! replaces it.
        TNode N = Base == 0x3A ? Ref(Sheet, false) : Area(Sheet, false);
        FStack.push_back(Sheet < 0 ? ErrorNode(errRef) : std::move(N));
        break;
      }
      // As for 0x2A and 0x2B, with two more bytes for the sheet index: 2 + 4 here, 2 + 8 below.
      case 0x3C: Need(6); FPos += 6; FStack.push_back(ErrorNode(errRef)); break;
      case 0x3D: Need(10); FPos += 10; FStack.push_back(ErrorNode(errRef)); break;
      case 0x23: case 0x39: Unsupported(u"имя в формуле");
      case 0x20: Unsupported(u"массив в формуле");
      case 0x01: case 0x02: Unsupported(u"формула массива или таблица данных");
      default: Unsupported(u"элемент формулы с кодом " + IntToStr(Code));
    }
  }

  std::string_view FBytes;
  size_t FPos = 0;
  int FSheet, FRow, FCol;
  const TXLSLinkTable* FLinks;
  // Operands waiting for their operator, the latest at the back.
  std::vector<TNode> FStack;
};

// ---------------------------------------------------------------------------------------------
// A1 text into the tree

class TTextReader {
 public:
  TTextReader(std::string_view AText, int ASheet, const TWorkbook& ABook) : FText(AText), FSheet(ASheet), FBook(ABook) {}

  TNode Read() {
    TNode N = Comparison();
    Blanks();
    // The grammar stops at the first character it cannot use; anything left over, such as a
    // surplus ")", makes the formula unreadable.
    if (FPos != FText.size()) Unsupported(u"запись формулы такого вида");
    return N;
  }

 private:
  void Blanks() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\n' || FText[FPos] == '\r' || FText[FPos] == '\t'))
      ++FPos;
  }
  // Moves past AOp only on a match, but past blanks either way. The comparison is exact, including
  // case.
  bool Take(std::string_view AOp) {
    Blanks();
    if (FText.substr(FPos, AOp.size()) != AOp) return false;
    FPos += AOp.size();
    return true;
  }
  // Gives '\0' at the end of the text, which matches none of the characters the callers test for.
  char Peek() {
    Blanks();
    return FPos < FText.size() ? FText[FPos] : '\0';
  }

  TNode Comparison() {
    TNode L = Concatenation();
    for (;;) {
      std::string Op;
      // The two-character operators come first; otherwise "<" would match the start of "<=" and
      // leave the "=" behind.
      for (const char* O : {"<>", "<=", ">=", "=", "<", ">"})
        if (Take(O)) {
          Op = O;
          break;
        }
      if (Op.empty()) return L;
      // The tree so far becomes the left operand, so operators of one level group from the left:
      // 1<2<3 is (1<2)<3. The levels below do the same.
      L = Operation(TNode::nBinary, Op, std::move(L), Concatenation());
    }
  }
  TNode Concatenation() {
    TNode L = Additive();
    while (Take("&")) L = Operation(TNode::nBinary, "&", std::move(L), Additive());
    return L;
  }
  TNode Additive() {
    TNode L = Multiplicative();
    for (;;) {
      if (Take("+")) L = Operation(TNode::nBinary, "+", std::move(L), Multiplicative());
      else if (Take("-")) L = Operation(TNode::nBinary, "-", std::move(L), Multiplicative());
      else return L;
    }
  }
  TNode Multiplicative() {
    TNode L = Power();
    for (;;) {
      if (Take("*")) L = Operation(TNode::nBinary, "*", std::move(L), Power());
      else if (Take("/")) L = Operation(TNode::nBinary, "/", std::move(L), Power());
      else return L;
    }
  }
  // Groups from the left as in Excel: 2^3^2 is (2^3)^2 = 64, not 512. Signs are taken further
  // down, so they bind tighter: -2^2 is (-2)^2 = 4.
  TNode Power() {
    TNode L = Percent();
    while (Take("^")) L = Operation(TNode::nBinary, "^", std::move(L), Percent());
    return L;
  }
  TNode Percent() {
    TNode L = Unary();
    while (Take("%")) L = Operation(TNode::nPercent, "%", std::move(L));
    return L;
  }
  // Signs before a value, taken in a loop: a run of thousands of them descends no deeper.
  TNode Unary() {
    std::vector<TNode::TKind> Signs;
    for (;;) {
      if (Take("-")) Signs.push_back(TNode::nNeg);
      else if (Take("+")) Signs.push_back(TNode::nPlus);
      else break;
    }
    TNode N = Primary();
    // Applied from the innermost sign outwards, that is, from the last one read to the first.
    for (auto It = Signs.rbegin(); It != Signs.rend(); ++It) N = Signed(*It, std::move(N));
    return N;
  }

  // One more level of parentheses or of a function call for as long as it lives.
  class TNested {
   public:
    explicit TNested(int& ALevel) : FLevel(ALevel) {
      // Tested before the increment: when the constructor throws, the destructor does not run, and
      // the level has to be still as it was.
      if (FLevel >= kMaxNesting) TooDeep();
      ++FLevel;
    }
    ~TNested() { --FLevel; }
    TNested(const TNested&) = delete;
    TNested& operator=(const TNested&) = delete;

   private:
    int& FLevel;
  };

  // Bytes from 0x80 up belong to UTF-8 sequences, so a sheet name in Cyrillic needs no quotes to
  // be taken as one word. "!" and ":" are left out because they end a word.
  static bool IsWordChar(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' || C == '.' ||
           C == '$' || C == '\\' || static_cast<unsigned char>(C) >= 0x80;
  }

  TNode Primary() {
    const char C = Peek();
    if (C == '(') {
      ++FPos;
      // Parentheses leave no node in the tree, so ((((1)))) would escape the bounds of Operation.
      // This level is what limits the recursion of the parser itself.
      const TNested Level(FLevel);
      TNode N = Comparison();
      if (!Take(")")) Unsupported(u"запись формулы такого вида");
      return N;
    }
    if (C == '"') return TextConstant();
    if (C == '#') return ErrorConstant();
    if (C == '{') Unsupported(u"массив в формуле");
    if ((C >= '0' && C <= '9') || C == '.') return NumberConstant();
    if (C == '\'') {
      const std::u16string Sheet = Quoted();
      if (!Take("!")) Unsupported(u"запись формулы такого вида");
      return Reference(SheetIndex(Sheet));
    }
    if (C == '[') Unsupported(u"ссылка на другую книгу");
    const std::string_view Word = TakeWord();
    if (Word.empty()) Unsupported(u"запись формулы такого вида");
    if (FPos < FText.size() && FText[FPos] == '!') {
      ++FPos;
      return Reference(SheetIndex(Utf8ToUtf16(Word)));
    }
    // A word before "(" is a function name even where it also reads as a cell, as LOG10 does, so
    // this test comes ahead of references. It also makes TRUE() a call, not a constant.
    if (Peek() == '(') {
      ++FPos;
      const TNested Level(FLevel);
      return Call(Word);
    }
    std::string Upper(Word);
    for (char& Ch : Upper) Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
    if (Upper == "TRUE" || Upper == "FALSE") {
      TNode N = Leaf(TNode::nBool);
      N.Number = Upper == "TRUE";
      return N;
    }
    FPos -= Word.size();
    return Reference(FSheet);
  }

  std::string_view TakeWord() {
    Blanks();
    const size_t From = FPos;
    while (FPos < FText.size() && IsWordChar(FText[FPos])) ++FPos;
    return FText.substr(From, FPos - From);
  }

  // FPos stands on the opening quote, a single one for sheet names or a double one for text. A
  // doubled quote inside stands for one: 'It''s' gives It's. The bytes are gathered first and
  // converted together, so no UTF-8 character is split.
  std::u16string Quoted() {
    const char Quote = FText[FPos++];
    std::string S;
    while (FPos < FText.size()) {
      const char Ch = FText[FPos++];
      if (Ch == Quote) {
        if (FPos < FText.size() && FText[FPos] == Quote) {
          S += Quote;
          ++FPos;
          continue;
        }
        return Utf8ToUtf16(S);
      }
      S += Ch;
    }
    Unsupported(u"запись формулы такого вида");
  }

  TNode TextConstant() {
    TNode N = Leaf(TNode::nText);
    N.Text = Quoted();
    return N;
  }

  TNode ErrorConstant() {
    static const std::pair<const char*, uint8_t> kErrors[] = {{"#NULL!", errNull}, {"#DIV/0!", errDiv0},
                                                              {"#VALUE!", errValue}, {"#REF!", errRef},
                                                              {"#NAME?", errName}, {"#NUM!", errNum},
                                                              {"#N/A", errNA}};
    // No entry is the start of another, so their order does not matter.
    for (const auto& [Text, Code] : kErrors)
      if (Take(Text)) return ErrorNode(Code);
    Unsupported(u"запись формулы такого вида");
  }

  TNode NumberConstant() {
    const size_t From = FPos;
    while (FPos < FText.size() && ((FText[FPos] >= '0' && FText[FPos] <= '9') || FText[FPos] == '.')) ++FPos;
    if (FPos < FText.size() && (FText[FPos] == 'E' || FText[FPos] == 'e')) {
      ++FPos;
      if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
      while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
    }
    double D = 0;
    const auto R = std::from_chars(FText.data() + From, FText.data() + FPos, D);
    // The scan above is loose and takes in "1.2.3" or "1E"; from_chars stops early on these, and
    // the pointer test refuses them. A number too large for a double, such as 1E999, fails through
    // ec.
    if (R.ec != std::errc() || R.ptr != FText.data() + FPos) Unsupported(u"запись формулы такого вида");
    return NumberNode(D);
  }

  int SheetIndex(const std::u16string& AName) {
    // A bracket at the start of a quoted name is the workbook part, as in '[Book]Sheet'.
    if (!AName.empty() && AName[0] == u'[') Unsupported(u"ссылка на другую книгу");
    const TSheet* S = FBook.SheetByName(AName);
    return S ? S->Index() : -1;
  }

  // "$A$1", "A1:B2", "A:A" (whole columns); ASheet -1 for a sheet the workbook does not hold.
  TNode Reference(int ASheet) {
    const std::string_view First = TakeWord();
    int R1, C1, R2, C2;
    // Letters alone are tried as a column first. They are accepted only with a second column after
    // ":", so B:D gives columns 1 to 3 over all rows, while a lone B is treated as a name.
    const bool Column = ColumnOnly(First, C1);
    if (!Column && !CellRef(First, R1, C1)) Unsupported(u"имя \"" + Utf8ToUtf16(First) + u"\"");
    if (Column) R1 = 0;
    R2 = Column ? kMaxRow : R1;
    C2 = C1;
    const size_t Before = FPos;
    if (Take(":")) {
      const std::string_view Second = TakeWord();
      int R = 0, Cc = 0;
      if (Column && ColumnOnly(Second, Cc)) {
        C2 = Cc;
      } else if (!Column && CellRef(Second, R, Cc)) {
        R2 = R;
        C2 = Cc;
      } else {
        FPos = Before;
        Unsupported(u"запись формулы такого вида");
      }
    } else if (Column) {
      Unsupported(u"имя \"" + Utf8ToUtf16(First) + u"\"");
    }
    // Tested after the reference has been read in full, so that parsing goes on behind it and the
    // rest of the formula keeps its structure.
    if (ASheet < 0) return ErrorNode(errRef);
    TNode N = Leaf(TNode::nRef);
    // Corners may be written in any order: B3:A1 gives rows 0 to 2 and columns 0 to 1, counted
    // from 0.
    N.Area = {ASheet, std::min(R1, R2), std::min(C1, C2), std::max(R1, R2), std::max(C1, C2)};
    return N;
  }

  // Reads an optional "$" and up to three letters as a number in base 26 without a zero: AA is
  // 1*26+1 = 27, so column 26 counted from 0. On success it cuts them off AText, leaving the rest
  // to the caller.
  static bool Letters(std::string_view& AText, int& ACol) {
    size_t I = 0;
    if (I < AText.size() && AText[I] == '$') ++I;
    int C = 0;
    const size_t From = I;
    while (I < AText.size() && std::isalpha(static_cast<unsigned char>(AText[I])) && I - From < 3)
      C = C * 26 + (std::toupper(static_cast<unsigned char>(AText[I++])) - 'A' + 1);
    if (I == From) return false;
    ACol = C - 1;
    AText.remove_prefix(I);
    return true;
  }
  static bool ColumnOnly(std::string_view AText, int& ACol) {
    return Letters(AText, ACol) && AText.empty() && ACol <= kMaxColumn;
  }
  static bool CellRef(std::string_view AText, int& ARow, int& ACol) {
    if (!Letters(AText, ACol)) return false;
    if (!AText.empty() && AText[0] == '$') AText.remove_prefix(1);
    // At most seven characters, so the row number built below stays far within an int.
    if (AText.empty() || AText.size() > 7) return false;
    int R = 0;
    for (char Ch : AText) {
      if (Ch < '0' || Ch > '9') return false;
      R = R * 10 + (Ch - '0');
    }
    // Rows are written from 1, so A0 is no cell.
    if (R < 1) return false;
    // Beyond the rows and columns a sheet of the model holds: nothing is there.
    ARow = std::min(R - 1, kMaxRow + 1);
    ACol = std::min(ACol, kMaxColumn + 1);
    return true;
  }

  TNode Call(std::string_view AName) {
    std::string Name(AName);
    // Both prefixes are tried in this order, so a name carrying one after the other loses both.
    // The name is not compared with the known functions here.
    for (std::string_view Prefix : {"_xlfn.", "_xlws."})
      if (Name.substr(0, Prefix.size()) == Prefix) Name.erase(0, Prefix.size());
    for (char& Ch : Name) Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
    std::vector<TNode> Args;
    // An immediate ")" means no arguments at all, not one missing argument.
    if (!Take(")")) {
      for (;;) {
        const char C = Peek();
        // Nothing before a "," or ")" is an omitted argument that keeps its place: IF(A1,,2) has
        // three arguments, and SUM(1,) has two.
        Args.push_back(C == ',' || C == ')' ? Leaf(TNode::nMissing) : Comparison());
        if (Take(",")) continue;
        if (Take(")")) break;
        Unsupported(u"запись формулы такого вида");
      }
    }
    return Operation(TNode::nCall, Name, std::move(Args));
  }

  std::string_view FText;
  size_t FPos = 0;
  int FSheet;
  const TWorkbook& FBook;
  // Parentheses and calls open at the moment; changed through TNested, so that it falls again on
  // every way out.
  int FLevel = 0;
};

}  // namespace

// ALinks may be null; then a reference through the link table is refused, while other formulas are
// read as usual. The tree keeps its own copies of texts and names, so ABytes need not outlive the
// call.
TNode ParseTokens(std::string_view ABytes, int ASheet, int ARow, int ACol, const TXLSLinkTable* ALinks) {
  return TTokenReader(ABytes, ASheet, ARow, ACol, ALinks).Read();
}

TNode ParseText(std::string_view AText, int ASheet, const TWorkbook& ABook) { return TTextReader(AText, ASheet, ABook).Read(); }

}  // namespace upd::formula_tree
