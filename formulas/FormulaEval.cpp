#include "formulas/FormulaEval.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "formulas/FormulaText.h"
#include "formulas/PtgParser.h"
#include "formulas/XLSLinkTable.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/DecimalDigits.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "workbook/Variant.h"
#include "workbook/XLSCells.h"
#include "workbook/XLSSettings.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

namespace {

// The cell's calculation entry: 'W' waiting, then the source kind and the source (BIFF tokens as
// hexadecimal digits, so that no byte of them can be taken for the attribute separator). Once the
// calculation gave no value: 'F' (a formula not calculated) or 'E' (an error value), two
// hexadecimal digits of the error's code, the key of the cell where the fault arises (this one's
// own or the one it carries the fault of) in decimal digits, ';' and the fault's text (UTF-8).
constexpr char kWaiting = 'W';
constexpr char kFaulty = 'F';
constexpr char kErrorValue = 'E';

constexpr int kMaxRow = 65535;
constexpr int kMaxColumn = 255;
// How deep formulas may call on formulas before the calculation gives up on the chain; a chain
// that long in a form is a mistake of its own.
constexpr int kMaxDepth = 400;
// How deep one formula may nest. A spreadsheet allows 64 nested functions in 8,192 characters;
// these bounds lie far above anything it writes, and keep the reading and the calculation (both
// of which descend one call per level) well inside a thread's stack, however a file was made.
// Parentheses and function calls in the text of a formula:
constexpr int kMaxNesting = 256;
// Operations one inside another (each addition of a chain of them is one):
constexpr int kMaxTreeDepth = 1024;
// Evaluation steps one inside another, across the formulas a formula calls on:
constexpr int kMaxEvalDepth = 2048;

std::string Hex(std::string_view ABytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string S;
  S.reserve(ABytes.size() * 2);
  for (unsigned char C : ABytes) {
    S += kDigits[C >> 4];
    S += kDigits[C & 15];
  }
  return S;
}

std::string Unhex(std::string_view AHex) {
  auto Nibble = [](char C) { return C <= '9' ? C - '0' : C - 'A' + 10; };
  std::string S;
  S.reserve(AHex.size() / 2);
  for (size_t I = 0; I + 1 < AHex.size(); I += 2) S += static_cast<char>(Nibble(AHex[I]) << 4 | Nibble(AHex[I + 1]));
  return S;
}

// Why a formula has no value: not a spreadsheet error value, but something this calculation does
// not do (or a cell that refers to itself).
struct ECalcFailure {
  std::u16string Why;
  bool TellToResave = true;  // opening and saving the file in a spreadsheet mends it
  int64_t Circle = -1;       // a circular reference: the cell the formulas came back to
  int64_t Origin = -1;       // the cell whose fault this one only carries, or -1: it arises here
};

[[noreturn]] void Unsupported(const std::u16string& AWhat) { throw ECalcFailure{AWhat + u" не поддерживается", true}; }

// A formula nested beyond the bounds above: wrong in itself, and no saving mends it.
[[noreturn]] void TooDeep() {
  throw ECalcFailure{u"формула вложена слишком глубоко (больше " + IntToStr(kMaxNesting) +
                         u" уровней скобок и функций или " + IntToStr(kMaxTreeDepth) +
                         u" действий одно в другом; Excel допускает не больше 64 вложенных функций)",
                     false};
}

// A fault as the cell's calculation entry keeps it.
struct TStoredFault {
  bool ErrorValue = false;
  uint8_t Code = 0;
  int64_t Origin = -1;
  std::string_view Text;  // UTF-8
};
bool IsFault(std::string_view AEntry) { return !AEntry.empty() && (AEntry[0] == kFaulty || AEntry[0] == kErrorValue); }
TStoredFault ReadFault(std::string_view AEntry) {
  TStoredFault F;
  if (!IsFault(AEntry) || AEntry.size() < 3) return F;
  F.ErrorValue = AEntry[0] == kErrorValue;
  auto Nibble = [](char C) { return C <= '9' ? C - '0' : C - 'A' + 10; };
  F.Code = static_cast<uint8_t>(Nibble(AEntry[1]) << 4 | Nibble(AEntry[2]));
  const size_t Semicolon = AEntry.find(';', 3);
  if (Semicolon == std::string_view::npos) return F;
  std::from_chars(AEntry.data() + 3, AEntry.data() + Semicolon, F.Origin);
  F.Text = AEntry.substr(Semicolon + 1);
  return F;
}

// ---------------------------------------------------------------------------------------------
// Formula tree

enum : uint8_t { errNull = 0x00, errDiv0 = 0x07, errValue = 0x0F, errRef = 0x17, errName = 0x1D, errNum = 0x24, errNA = 0x2A };

const char16_t* ErrorText(uint8_t ACode) {
  switch (ACode) {
    case errNull: return u"#NULL!";
    case errDiv0: return u"#DIV/0!";
    case errValue: return u"#VALUE!";
    case errRef: return u"#REF!";
    case errName: return u"#NAME?";
    case errNum: return u"#NUM!";
    default: return u"#N/A";
  }
}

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
};

TNode Leaf(TNode::TKind AKind) { return TNode{AKind, 0, {}, 0, {}, {}, {}, 1}; }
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
  TNode N = Leaf(AKind);
  for (const TNode& A : AArgs) N.Depth = std::max(N.Depth, A.Depth + 1);
  if (N.Depth > kMaxTreeDepth) TooDeep();
  N.Op = std::move(AOp);
  N.Args = std::move(AArgs);
  return N;
}
TNode Operation(TNode::TKind AKind, std::string AOp, TNode A) {
  std::vector<TNode> Args;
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
  if (AArg.Kind != TNode::nNeg && AArg.Kind != TNode::nPlus)
    return Operation(AKind, AKind == TNode::nNeg ? "-" : "+", std::move(AArg));
  if (AKind == TNode::nPlus) return AArg;
  if (AArg.Kind == TNode::nPlus) {
    AArg.Kind = TNode::nNeg;
    AArg.Op = "-";
    return AArg;
  }
  return Operation(TNode::nPlus, "+", std::move(AArg.Args[0]));
}

// Two references joined by ":" into the rectangle that holds both.
TNode JoinRange(const TNode& A, const TNode& B) {
  if (A.Kind == TNode::nError) return A;
  if (B.Kind == TNode::nError) return B;
  if (A.Kind != TNode::nRef || B.Kind != TNode::nRef || A.Area.Sheet != B.Area.Sheet)
    Unsupported(u"оператор диапазона \":\" не между двумя ссылками одного листа");
  TNode N = Leaf(TNode::nRef);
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
    if (FStack.size() != 1) Unsupported(u"запись формулы такого вида");
    return std::move(FStack.back());
  }

 private:
  void Need(size_t ACount) {
    if (FBytes.size() - FPos < ACount) Unsupported(u"обрезанная запись формулы");
  }
  uint8_t Byte() {
    Need(1);
    return static_cast<uint8_t>(FBytes[FPos++]);
  }
  uint16_t Word() {
    const uint16_t Lo = Byte();
    return static_cast<uint16_t>(Lo | Byte() << 8);
  }
  TNode Pop() {
    if (FStack.empty()) Unsupported(u"запись формулы такого вида");
    TNode N = std::move(FStack.back());
    FStack.pop_back();
    return N;
  }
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
    const uint16_t Row = Word();
    const uint16_t ColWord = Word();
    int R = Row, C = ColWord & 0xFF;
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
    const uint16_t R1 = Word(), R2 = Word(), C1 = Word(), C2 = Word();
    auto Row = [&](uint16_t R, uint16_t C) {
      return ARelative && (C & 0x8000) ? (FRow + static_cast<int16_t>(R)) & 0xFFFF : int{R};
    };
    auto Col = [&](uint16_t C) {
      return ARelative && (C & 0x4000) ? (FCol + static_cast<int8_t>(C & 0xFF)) & 0xFF : C & 0xFF;
    };
    const int A = Row(R1, C1), B = Row(R2, C2), X = Col(C1), Y = Col(C2);
    N.Area = {ASheet, std::min(A, B), std::min(X, Y), std::max(A, B), std::max(X, Y)};
    return N;
  }
  // The sheet of an EXTERNSHEET entry: one sheet of this workbook, or none (-1).
  int ExternSheet(uint16_t AIndex) {
    if (FLinks == nullptr || AIndex >= FLinks->ItemsCount()) Unsupported(u"ссылка на другой лист без таблицы ссылок");
    const TLinkTableItem* Item = FLinks->GetItem(AIndex);
    if (Item->Document != FLinks->LocalDocumentIndex()) Unsupported(u"ссылка на другую книгу");
    if (Item->SheetFrom != Item->SheetTo) Unsupported(u"ссылка сразу на несколько листов");
    if (Item->SheetFrom >= 0xFFFE) return -1;
    return Item->SheetFrom;
  }
  void Call(int AArgs, uint16_t ACode) {
    const TXLSFunctionRec* F = FindXLSFunction(ACode);
    if (F == nullptr || ACode == 255) Unsupported(u"функция с номером " + IntToStr(ACode));
    FStack.push_back(Operation(TNode::nCall, F->Name, PopArgs(static_cast<size_t>(AArgs))));
  }

  void Token() {
    const uint8_t Code = Byte();
    const uint8_t Base = Code < 0x20 ? Code : static_cast<uint8_t>((Code & 0x1F) | 0x20);
    static const char* const kBinary[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};
    switch (Base) {
      case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
      case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: {
        std::vector<TNode> Args = PopArgs(2);
        FStack.push_back(Operation(TNode::nBinary, kBinary[Base - 0x03], std::move(Args)));
        break;
      }
      case 0x11: {  // range
        TNode B = Pop(), A = Pop();
        FStack.push_back(JoinRange(A, B));
        break;
      }
      case 0x12: FStack.push_back(Signed(TNode::nPlus, Pop())); break;
      case 0x13: FStack.push_back(Signed(TNode::nNeg, Pop())); break;
      case 0x14: FStack.push_back(Operation(TNode::nPercent, "%", PopArgs(1))); break;
      case 0x15: break;  // parentheses: the order is in the tokens already
      case 0x16: FStack.push_back(Leaf(TNode::nMissing)); break;
      case 0x17: {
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
        if (Options & 0x04) Unsupported(u"функция CHOOSE");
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
        std::memcpy(&D, FBytes.data() + FPos, 8);
        FPos += 8;
        FStack.push_back(NumberNode(D));
        break;
      }
      case 0x21: {
        const uint16_t Func = Word();
        const TXLSFunctionRec* F = FindXLSFunction(Func);
        if (F == nullptr || F->ArgsCount < 0) Unsupported(u"функция с номером " + IntToStr(Func));
        Call(F->ArgsCount, Func);
        break;
      }
      case 0x22: {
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
      case 0x29: case 0x2E: case 0x2F:
        Need(2);
        FPos += 2;
        break;
      case 0x2A: Need(4); FPos += 4; FStack.push_back(ErrorNode(errRef)); break;
      case 0x2B: Need(8); FPos += 8; FStack.push_back(ErrorNode(errRef)); break;
      case 0x2C: FStack.push_back(Ref(FSheet, true)); break;
      case 0x2D: FStack.push_back(Area(FSheet, true)); break;
      case 0x3A: case 0x3B: {
        const int Sheet = ExternSheet(Word());
        TNode N = Base == 0x3A ? Ref(Sheet, false) : Area(Sheet, false);
        FStack.push_back(Sheet < 0 ? ErrorNode(errRef) : std::move(N));
        break;
      }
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
    if (FPos != FText.size()) Unsupported(u"запись формулы такого вида");
    return N;
  }

 private:
  void Blanks() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\n' || FText[FPos] == '\r' || FText[FPos] == '\t'))
      ++FPos;
  }
  bool Take(std::string_view AOp) {
    Blanks();
    if (FText.substr(FPos, AOp.size()) != AOp) return false;
    FPos += AOp.size();
    return true;
  }
  char Peek() {
    Blanks();
    return FPos < FText.size() ? FText[FPos] : '\0';
  }

  TNode Comparison() {
    TNode L = Concatenation();
    for (;;) {
      std::string Op;
      for (const char* O : {"<>", "<=", ">=", "=", "<", ">"})
        if (Take(O)) {
          Op = O;
          break;
        }
      if (Op.empty()) return L;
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
    for (auto It = Signs.rbegin(); It != Signs.rend(); ++It) N = Signed(*It, std::move(N));
    return N;
  }

  // One more level of parentheses or of a function call for as long as it lives.
  class TNested {
   public:
    explicit TNested(int& ALevel) : FLevel(ALevel) {
      if (FLevel >= kMaxNesting) TooDeep();
      ++FLevel;
    }
    ~TNested() { --FLevel; }
    TNested(const TNested&) = delete;
    TNested& operator=(const TNested&) = delete;

   private:
    int& FLevel;
  };

  static bool IsWordChar(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' || C == '.' ||
           C == '$' || C == '\\' || static_cast<unsigned char>(C) >= 0x80;
  }

  TNode Primary() {
    const char C = Peek();
    if (C == '(') {
      ++FPos;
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
    if (R.ec != std::errc() || R.ptr != FText.data() + FPos) Unsupported(u"запись формулы такого вида");
    return NumberNode(D);
  }

  int SheetIndex(const std::u16string& AName) {
    if (!AName.empty() && AName[0] == u'[') Unsupported(u"ссылка на другую книгу");
    const TSheet* S = FBook.SheetByName(AName);
    return S ? S->Index() : -1;
  }

  // "$A$1", "A1:B2", "A:A" (whole columns); ASheet -1 for a sheet the workbook does not hold.
  TNode Reference(int ASheet) {
    const std::string_view First = TakeWord();
    int R1, C1, R2, C2;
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
    if (ASheet < 0) return ErrorNode(errRef);
    TNode N = Leaf(TNode::nRef);
    N.Area = {ASheet, std::min(R1, R2), std::min(C1, C2), std::max(R1, R2), std::max(C1, C2)};
    return N;
  }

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
    if (AText.empty() || AText.size() > 7) return false;
    int R = 0;
    for (char Ch : AText) {
      if (Ch < '0' || Ch > '9') return false;
      R = R * 10 + (Ch - '0');
    }
    if (R < 1) return false;
    // Beyond the rows and columns a sheet of the model holds: nothing is there.
    ARow = std::min(R - 1, kMaxRow + 1);
    ACol = std::min(ACol, kMaxColumn + 1);
    return true;
  }

  TNode Call(std::string_view AName) {
    std::string Name(AName);
    for (std::string_view Prefix : {"_xlfn.", "_xlws."})
      if (Name.substr(0, Prefix.size()) == Prefix) Name.erase(0, Prefix.size());
    for (char& Ch : Name) Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
    std::vector<TNode> Args;
    if (!Take(")")) {
      for (;;) {
        const char C = Peek();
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
  int FLevel = 0;
};

// ---------------------------------------------------------------------------------------------
// Values

struct TValue {
  enum TKind : uint8_t { vEmpty, vNumber, vText, vBool, vError, vRange } Kind = vEmpty;
  double Number = 0;
  std::u16string Text;
  uint8_t Code = 0;
  TArea Area;
  int64_t Origin = -1;  // an error value that came from a cell: the cell where it arose
};

TValue Num(double D) {
  TValue V;
  V.Kind = TValue::vNumber;
  V.Number = D;
  return V;
}
TValue Err(uint8_t ACode) {
  TValue V;
  V.Kind = TValue::vError;
  V.Code = ACode;
  return V;
}
TValue Bool(bool B) {
  TValue V;
  V.Kind = TValue::vBool;
  V.Number = B ? 1 : 0;
  return V;
}
TValue Text(std::u16string S) {
  TValue V;
  V.Kind = TValue::vText;
  V.Text = std::move(S);
  return V;
}
TValue Checked(double D) { return std::isfinite(D) ? Num(D) : Err(errNum); }

std::u16string Upper(const std::u16string& S) {
  std::u16string U = S;
  for (char16_t& C : U) {
    if (C >= u'a' && C <= u'z') C = static_cast<char16_t>(C - 32);
    else if (C >= u'а' && C <= u'я') C = static_cast<char16_t>(C - 32);
    else if (C == u'ё') C = u'Ё';
  }
  return U;
}

// Rounds at ADigits places after the decimal point (before it when negative) on the number's 15
// significant digits, as a spreadsheet does: 2.675 rounds to 2.68 although its binary value lies
// just below.
double RoundDecimal(double AValue, int ADigits, TRounding AMode) {
  if (AValue == 0 || !std::isfinite(AValue)) return AValue;
  return DigitsValue(RoundDigits(SignificantDigits(AValue), ADigits, AMode), AValue < 0);
}

// A number as text, as Excel's General format writes it where a formula turns a number into text
// (concatenation, LEN): at most 15 significant digits, the user's decimal separator (the comma of
// a Russian spreadsheet), fixed notation while the number is below 10^15 and needs no more than
// 15 places after the separator, else scientific with a signed exponent of two digits at least:
// "0,000012345", "1E+20", "3,33333333333333E-06". LibreOffice writes small numbers with an
// exponent sooner ("1,2345E-05"); this follows Excel.
std::u16string GeneralText(double AValue) {
  if (AValue == 0 || !std::isfinite(AValue)) return u"0";
  const TDecimalDigits D = SignificantDigits(AValue);
  const std::u16string Digits(D.Digits.begin(), D.Digits.end());
  const std::u16string Separator(1, FormatSettings().DecimalSeparator);
  const int Count = static_cast<int>(Digits.size());
  const int Places = std::max(0, Count - 1 - D.Exp);
  std::u16string Out = AValue < 0 ? u"-" : u"";
  if (D.Exp < 15 && Places <= 15) {
    if (D.Exp < 0) {
      Out += u"0" + Separator + std::u16string(static_cast<size_t>(-D.Exp - 1), u'0') + Digits;
    } else if (Count <= D.Exp + 1) {
      Out += Digits + std::u16string(static_cast<size_t>(D.Exp + 1 - Count), u'0');
    } else {
      Out += Digits.substr(0, static_cast<size_t>(D.Exp + 1)) + Separator + Digits.substr(static_cast<size_t>(D.Exp + 1));
    }
    return Out;
  }
  Out += Digits.substr(0, 1);
  if (Count > 1) Out += Separator + Digits.substr(1);
  const int Exp = std::abs(D.Exp);
  return Out + (D.Exp < 0 ? u"E-" : u"E+") + (Exp < 10 ? u"0" : u"") + IntToStr(Exp);
}

// Whether two numbers are equal as Excel compares them: at the 15 significant digits it keeps and
// shows, so that 0.1+0.2 equals 0.3.
bool EqualAt15Digits(double A, double B) {
  if (A == B) return true;
  if ((A < 0) != (B < 0) || !std::isfinite(A) || !std::isfinite(B)) return false;
  const TDecimalDigits X = SignificantDigits(A), Y = SignificantDigits(B);
  return X.Digits == Y.Digits && X.Exp == Y.Exp;
}

// ---------------------------------------------------------------------------------------------
// The calculation

class TCalculator {
 public:
  explicit TCalculator(TWorkbook& ABook) : FBook(ABook) {}

  // The value of a cell as the formulas see it, calculating it first when it waits.
  TValue CellValue(int ASheet, int ARow, int ACol);

  // Calculates a waiting cell, stores the value or the fault; false for a fault.
  bool Calculate(int ASheet, TCell& ACell);

 private:
  // The value of a node, one level deeper in the evaluation.
  TValue Eval(const TNode& N);
  TValue EvalNode(const TNode& N);
  TValue Scalar(const TValue& V);
  TValue Number(const TValue& V);  // vNumber or vError
  TValue Logical(const TValue& V);  // vBool or vError
  std::u16string TextOf(const TValue& V);
  TValue Compare(const std::string& AOp, const TValue& A, const TValue& B);
  TValue Function(const TNode& N);
  // Every value a function's arguments give: a reference gives its cells' values (AFromRange
  // true), anything else its own value.
  template <class TFn>
  void EachValue(const std::vector<TNode>& AArgs, size_t AFrom, TFn&& AFn);
  TNode Parse(int ASheet, const TCell& ACell, const std::string& AEntry);

  TWorkbook& FBook;
  // Cells being calculated (a formula that reaches one of them again refers to itself).
  std::unordered_map<int64_t, bool> FBusy;
  // Cells left without a value by a circle, with the cell the circle came back to.
  std::unordered_map<int64_t, int64_t> FCircles;
  int FDepth = 0;
  int FEvalDepth = 0;
  // The top of the formula being calculated, whose last operation Excel treats apart.
  const TNode* FRoot = nullptr;
};

int64_t Key(int ASheet, int ARow, int ACol) { return (int64_t{ASheet} << 32) | (int64_t{ARow} << 8) | ACol; }

std::u16string CellText(int ASheet, int ARow, int ACol) {
  std::u16string Letters;
  for (int C = ACol + 1; C > 0; C = (C - 1) / 26) Letters.insert(Letters.begin(), static_cast<char16_t>(u'A' + (C - 1) % 26));
  return u"Лист " + IntToStr(ASheet + 1) + u", ячейка " + Letters + IntToStr(ARow + 1);
}

std::u16string KeyText(int64_t AKey) {
  return CellText(static_cast<int>(AKey >> 32), static_cast<int>((AKey >> 8) & 0xFFFFFF), static_cast<int>(AKey & 0xFF));
}

std::u16string Capitalized(std::u16string AText) {
  if (!AText.empty() && AText[0] >= u'а' && AText[0] <= u'я') AText[0] = static_cast<char16_t>(AText[0] - 32);
  return AText;
}

TValue FromVariant(const Variant& V) {
  if (V.IsEmpty() || V.IsNull()) return TValue{};
  if (V.VarType() == varBoolean) return Bool(V.AsInt64() != 0);
  if (V.IsString()) return Text(ValueToText(V));
  try {
    return Num(static_cast<double>(ValueToReal(V)));
  } catch (const std::exception&) {
    return Err(errValue);
  }
}

TValue TCalculator::CellValue(int ASheet, int ARow, int ACol) {
  if (ASheet < 0 || ASheet >= FBook.Sheets()->Count() || ARow > kMaxRow || ACol > kMaxColumn) return TValue{};
  TSheet* Sheet = FBook.Sheets()->GetSheet(ASheet);
  TCell* Cell = Sheet->Cells()->FindCell(static_cast<uint16_t>(ARow), static_cast<uint16_t>(ACol));
  if (Cell == nullptr) return TValue{};
  const std::string Entry = Cell->Calculation();
  if (!Entry.empty()) {
    const int64_t K = Key(ASheet, ARow, ACol);
    auto Circle = [&](int64_t AThrough) {
      return ECalcFailure{u"она ссылается сама на себя (циклическая ссылка через ячейку " +
                              CellText(static_cast<int>(AThrough >> 32), static_cast<int>((AThrough >> 8) & 0xFFFFFF),
                                       static_cast<int>(AThrough & 0xFF)) +
                              u"); исправьте формулы",
                          false, AThrough};
    };
    if (FBusy.count(K)) throw Circle(K);
    if (Entry[0] == kWaiting) Calculate(ASheet, *Cell);
    const std::string After = Cell->Calculation();
    // A cell of the same circle as the one being calculated fails for the circle too.
    if (auto It = FCircles.find(K); !After.empty() && It != FCircles.end() && FBusy.count(It->second)) throw Circle(It->second);
    if (!After.empty()) {
      const TStoredFault F = ReadFault(After);
      // An error value goes on as a value (ISERROR sees it), with the cell where it arose; a
      // formula not calculated leaves every formula on it without a value, for the same reason.
      if (F.ErrorValue) {
        TValue V = Err(F.Code);
        V.Origin = F.Origin;
        return V;
      }
      ECalcFailure E{u"не вычислена ячейка " + CellText(ASheet, ARow, ACol) + u", на которую она ссылается", true};
      E.Origin = F.Origin;
      throw E;
    }
  }
  return FromVariant(Cell->Value());
}

TNode TCalculator::Parse(int ASheet, const TCell& ACell, const std::string& AEntry) {
  const std::string_view Source = std::string_view(AEntry).substr(2);
  if (AEntry[1] == static_cast<char>(TFormulaSourceKind::Tokens))
    return TTokenReader(Unhex(Source), ASheet, ACell.Row(), ACell.Col(), FBook.LinkTable()).Read();
  return TTextReader(Source, ASheet, FBook).Read();
}

bool TCalculator::Calculate(int ASheet, TCell& ACell) {
  const std::string Entry = ACell.Calculation();
  if (Entry.size() < 2 || Entry[0] != kWaiting) return Entry.empty();
  const int64_t K = Key(ASheet, ACell.Row(), ACell.Col());
  std::u16string Why;
  std::optional<TValue> Error;
  bool Resave = true;
  int64_t Origin = -1;
  FBusy[K] = true;
  ++FDepth;
  try {
    if (FDepth > kMaxDepth) throw ECalcFailure{u"цепочка формул, ссылающихся друг на друга, слишком длинная", false};
    const TNode Root = Parse(ASheet, ACell, Entry);
    const TNode* const Outer = std::exchange(FRoot, &Root);
    TValue V;
    try {
      V = Scalar(Eval(Root));
    } catch (...) {
      FRoot = Outer;
      throw;
    }
    FRoot = Outer;
    switch (V.Kind) {
      case TValue::vError: Error = V; break;
      case TValue::vNumber: ACell.SetValue(Variant(V.Number)); break;
      case TValue::vBool: ACell.SetValue(Variant(V.Number != 0)); break;
      case TValue::vText: ACell.SetValue(V.Text.empty() ? Variant() : Variant(V.Text)); break;
      default: ACell.SetValue(Variant(0.0)); break;  // a formula showing an empty cell shows 0
    }
  } catch (const ECalcFailure& E) {
    Why = E.Why;
    Resave = E.TellToResave;
    Origin = E.Origin;
    if (E.Circle >= 0) FCircles[K] = E.Circle;
  } catch (const std::exception&) {
    Why = u"запись формулы не разобрать";
  }
  --FDepth;
  FBusy.erase(K);
  if (Why.empty() && !Error) {
    ACell.SetCalculation("");
    return true;
  }
  if (Error) Origin = Error->Origin;
  std::u16string Text;
  const std::u16string Here = CellText(ASheet, ACell.Row(), ACell.Col());
  if (Origin >= 0 && Origin != K) {
    // The fault arose in another cell: this one only carries it, and says where it comes from.
    Text = u"значение не вычислено из-за ошибки в ячейке " + KeyText(Origin);
  } else {
    Origin = K;
    // The formula as the user's spreadsheet shows it, where the reader kept its text.
    const bool FromText = Entry[1] == static_cast<char>(TFormulaSourceKind::A1Text);
    const std::u16string Formula =
        FromText ? RussianFormulaText(Utf8ToUtf16(std::string_view(Entry).substr(2)), u',', u'.')
                 : RussianFormulaText(AnsiToUnicode(ACell.Formula(), XLSCodePage()),
                                      static_cast<char16_t>(static_cast<unsigned char>(XLSListSeparator())),
                                      FormatSettings().DecimalSeparator);
    const std::u16string Shown = Formula.empty() ? u"" : u" =" + Formula;
    const std::u16string Fix = u"исправьте формулу в ячейке " + Here.substr(Here.find(u"ячейка ") + 7);
    if (Error)
      Text = u"формула" + Shown + u" даёт ошибку " + ErrorText(Error->Code) + u": " + Fix +
             u" или значения, на которые она ссылается.";
    else if (Resave)
      // The file holds no value of its own for the formula: a spreadsheet that saves it stores one.
      Text = u"формулу" + Shown + u" не удалось вычислить: " + Why +
             u". Откройте файл в Excel или LibreOffice Calc, сохраните его и конвертируйте снова.";
    else
      Text = u"формулу" + Shown + u" не удалось вычислить: " + Why + u". " + Capitalized(Fix) + u".";
  }
  std::string Stored(1, Error ? kErrorValue : kFaulty);
  static const char kHex[] = "0123456789ABCDEF";
  const uint8_t Code = Error ? Error->Code : 0;
  Stored += kHex[Code >> 4];
  Stored += kHex[Code & 15];
  Stored += std::to_string(Origin) + ";" + Utf16ToUtf8(Text);
  ACell.SetValue(Variant());
  ACell.SetCalculation(Stored);
  return false;
}

TValue TCalculator::Scalar(const TValue& V) {
  if (V.Kind != TValue::vRange) return V;
  if (V.Area.Row1 != V.Area.Row2 || V.Area.Col1 != V.Area.Col2) return Err(errValue);
  return CellValue(V.Area.Sheet, V.Area.Row1, V.Area.Col1);
}

TValue TCalculator::Number(const TValue& AValue) {
  const TValue V = Scalar(AValue);
  switch (V.Kind) {
    case TValue::vEmpty: return Num(0);
    case TValue::vNumber: return V;
    case TValue::vBool: return Num(V.Number);
    case TValue::vError: return V;
    case TValue::vText: {
      // As Excel reads typed text: a number, a percentage ("20%"). LibreOffice, by its default
      // settings, takes only text without doubt as a number; this follows Excel.
      std::u16string T = Trim(V.Text);
      const bool Percent = !T.empty() && T.back() == u'%';
      if (Percent) T = Trim(T.substr(0, T.size() - 1));
      long double D = 0;
      if (!IsBlank(T) && TryTextToFloat(T, D) && std::isfinite(D)) return Num(static_cast<double>(Percent ? D / 100 : D));
      return Err(errValue);
    }
    default: return Err(errValue);
  }
}

TValue TCalculator::Logical(const TValue& AValue) {
  const TValue V = Scalar(AValue);
  switch (V.Kind) {
    case TValue::vEmpty: return Bool(false);
    case TValue::vNumber: case TValue::vBool: return Bool(V.Number != 0);
    case TValue::vText: {
      const std::u16string U = Upper(Trim(V.Text));
      if (U == u"TRUE" || U == u"ИСТИНА") return Bool(true);
      if (U == u"FALSE" || U == u"ЛОЖЬ") return Bool(false);
      return Err(errValue);
    }
    default: return V.Kind == TValue::vError ? V : Err(errValue);
  }
}

std::u16string TCalculator::TextOf(const TValue& V) {
  switch (V.Kind) {
    case TValue::vNumber: return GeneralText(V.Number);
    // As a Russian spreadsheet writes them.
    case TValue::vBool: return V.Number != 0 ? u"ИСТИНА" : u"ЛОЖЬ";
    case TValue::vText: return V.Text;
    default: return {};
  }
}

TValue TCalculator::Compare(const std::string& AOp, const TValue& AA, const TValue& AB) {
  TValue A = Scalar(AA), B = Scalar(AB);
  if (A.Kind == TValue::vError) return A;
  if (B.Kind == TValue::vError) return B;
  // An empty cell takes the other side's kind: 0, "" or FALSE.
  if (A.Kind == TValue::vEmpty) A = B.Kind == TValue::vText ? Text(u"") : B.Kind == TValue::vBool ? Bool(false) : Num(0);
  if (B.Kind == TValue::vEmpty) B = A.Kind == TValue::vText ? Text(u"") : A.Kind == TValue::vBool ? Bool(false) : Num(0);
  // Numbers stand below texts, texts below logical values.
  auto Rank = [](const TValue& V) { return V.Kind == TValue::vNumber ? 0 : V.Kind == TValue::vText ? 1 : 2; };
  int Order;
  if (Rank(A) != Rank(B)) {
    Order = Rank(A) < Rank(B) ? -1 : 1;
  } else if (A.Kind == TValue::vText) {
    const std::u16string X = Upper(A.Text), Y = Upper(B.Text);
    Order = X < Y ? -1 : X == Y ? 0 : 1;
  } else {
    Order = EqualAt15Digits(A.Number, B.Number) ? 0 : A.Number < B.Number ? -1 : 1;
  }
  if (AOp == "=") return Bool(Order == 0);
  if (AOp == "<>") return Bool(Order != 0);
  if (AOp == "<") return Bool(Order < 0);
  if (AOp == "<=") return Bool(Order <= 0);
  if (AOp == ">") return Bool(Order > 0);
  return Bool(Order >= 0);
}

TValue TCalculator::Eval(const TNode& N) {
  struct TLevel {
    int& Depth;
    ~TLevel() { --Depth; }
  } Level{++FEvalDepth};
  if (FEvalDepth > kMaxEvalDepth)
    throw ECalcFailure{u"формулы, ссылающиеся друг на друга, вложены друг в друга слишком глубоко (больше " +
                           IntToStr(kMaxEvalDepth) + u" действий одно в другом)",
                       false};
  return EvalNode(N);
}

TValue TCalculator::EvalNode(const TNode& N) {
  switch (N.Kind) {
    case TNode::nNumber: return Num(N.Number);
    case TNode::nText: return Text(N.Text);
    case TNode::nBool: return Bool(N.Number != 0);
    case TNode::nError: return Err(N.Code);
    case TNode::nMissing: return TValue{};
    case TNode::nRef: {
      TValue V;
      V.Kind = TValue::vRange;
      V.Area = N.Area;
      return V;
    }
    case TNode::nNeg: case TNode::nPlus: case TNode::nPercent: {
      const TValue V = Number(Eval(N.Args[0]));
      if (V.Kind == TValue::vError) return V;
      return N.Kind == TNode::nNeg ? Num(-V.Number) : N.Kind == TNode::nPercent ? Num(V.Number / 100) : V;
    }
    case TNode::nBinary: {
      const TValue A = Eval(N.Args[0]), B = Eval(N.Args[1]);
      const std::string& Op = N.Op;
      if (Op == "&") {
        const TValue X = Scalar(A), Y = Scalar(B);
        if (X.Kind == TValue::vError) return X;
        if (Y.Kind == TValue::vError) return Y;
        return Text(TextOf(X) + TextOf(Y));
      }
      if (Op == "=" || Op == "<>" || Op == "<" || Op == "<=" || Op == ">" || Op == ">=") return Compare(Op, A, B);
      const TValue X = Number(A), Y = Number(B);
      if (X.Kind == TValue::vError) return X;
      if (Y.Kind == TValue::vError) return Y;
      if (Op == "+" || Op == "-") {
        const double R = Op == "+" ? X.Number + Y.Number : X.Number - Y.Number;
        // Excel gives 0 where the formula's last operation adds or subtracts numbers equal but for
        // the binary noise beyond their 15 digits (0.1*3-0.3 is 0, not 5.55E-17). LibreOffice does
        // so for every addition, also inside a formula; this follows Excel.
        if (&N == FRoot && R != 0 && std::fabs(R) < std::max(std::fabs(X.Number), std::fabs(Y.Number)) * 0x1p-49)
          return Num(0);
        return Checked(R);
      }
      if (Op == "*") return Checked(X.Number * Y.Number);
      if (Op == "/") return Y.Number == 0 ? Err(errDiv0) : Checked(X.Number / Y.Number);
      if (X.Number == 0 && Y.Number == 0) return Err(errNum);
      if (X.Number == 0 && Y.Number < 0) return Err(errDiv0);
      return Checked(std::pow(X.Number, Y.Number));
    }
    case TNode::nCall: return Function(N);
  }
  return Err(errValue);
}

template <class TFn>
void TCalculator::EachValue(const std::vector<TNode>& AArgs, size_t AFrom, TFn&& AFn) {
  for (size_t I = AFrom; I < AArgs.size(); ++I) {
    const TValue V = Eval(AArgs[I]);
    if (V.Kind != TValue::vRange) {
      AFn(V, false);
      continue;
    }
    const TArea& A = V.Area;
    if (A.Sheet < 0 || A.Sheet >= FBook.Sheets()->Count()) continue;
    TCells* Cells = FBook.Sheets()->GetSheet(A.Sheet)->Cells();
    for (int R = A.Row1; R <= std::min(A.Row2, kMaxRow); ++R)
      for (int C = A.Col1; C <= std::min(A.Col2, kMaxColumn); ++C)
        if (Cells->FindCell(static_cast<uint16_t>(R), static_cast<uint16_t>(C)) != nullptr) AFn(CellValue(A.Sheet, R, C), true);
  }
}

TValue TCalculator::Function(const TNode& N) {
  const std::string& F = N.Op;
  const std::vector<TNode>& Args = N.Args;
  const size_t Count = Args.size();
  auto Arity = [&](size_t AMin, size_t AMax) {
    if (Count < AMin || Count > AMax) Unsupported(u"функция " + Utf8ToUtf16(F) + u" с таким числом аргументов");
  };
  auto Arg = [&](size_t I) { return I < Count ? Eval(Args[I]) : TValue{}; };

  if (F == "SUM" || F == "PRODUCT" || F == "MIN" || F == "MAX" || F == "AVERAGE" || F == "COUNT" || F == "COUNTA") {
    double Acc = F == "PRODUCT" ? 1 : 0;
    bool Any = false;
    int Counted = 0;
    std::optional<TValue> Error;
    EachValue(Args, 0, [&](const TValue& V, bool AFromRange) {
      if (F == "COUNTA") {
        if (V.Kind != TValue::vEmpty || !AFromRange) ++Counted;
        return;
      }
      TValue X;
      if (V.Kind == TValue::vError) {
        if (F != "COUNT" && !Error) Error = V;
        return;
      }
      if (V.Kind == TValue::vNumber) X = V;
      else if (AFromRange) return;  // text, logical values and empty cells of a range do not count
      else X = Number(V);
      if (X.Kind == TValue::vError) {
        if (F != "COUNT" && !Error) Error = X;
        return;
      }
      ++Counted;
      if (F == "SUM" || F == "AVERAGE") Acc += X.Number;
      else if (F == "PRODUCT") Acc *= X.Number;
      else if (F == "MIN") Acc = Any ? std::min(Acc, X.Number) : X.Number;
      else if (F == "MAX") Acc = Any ? std::max(Acc, X.Number) : X.Number;
      Any = true;
    });
    if (Error) return *Error;
    if (F == "COUNT" || F == "COUNTA") return Num(Counted);
    if (F == "AVERAGE") return Counted == 0 ? Err(errDiv0) : Checked(Acc / Counted);
    if (F == "PRODUCT" && !Any) return Num(0);
    return Checked(Acc);
  }
  if (F == "AND" || F == "OR") {
    bool Any = false, Result = F == "AND";
    std::optional<TValue> Error;
    EachValue(Args, 0, [&](const TValue& V, bool AFromRange) {
      if (Error) return;
      if (V.Kind == TValue::vError) {
        Error = V;
        return;
      }
      if (AFromRange && (V.Kind == TValue::vText || V.Kind == TValue::vEmpty)) return;
      const TValue B = Logical(V);
      if (B.Kind == TValue::vError) {
        Error = B;
        return;
      }
      Any = true;
      Result = F == "AND" ? Result && B.Number != 0 : Result || B.Number != 0;
    });
    if (Error) return *Error;
    return Any ? Bool(Result) : Err(errValue);
  }
  if (F == "IF") {
    Arity(1, 3);
    const TValue C = Logical(Arg(0));
    if (C.Kind == TValue::vError) return C;
    if (C.Number != 0) return Count > 1 ? Scalar(Eval(Args[1])) : Bool(true);
    if (Count < 3) return Bool(false);
    return Scalar(Eval(Args[2]));
  }
  if (F == "NOT") {
    Arity(1, 1);
    const TValue B = Logical(Arg(0));
    return B.Kind == TValue::vError ? B : Bool(B.Number == 0);
  }
  if (F == "ROUND" || F == "ROUNDUP" || F == "ROUNDDOWN" || F == "TRUNC") {
    Arity(F == "TRUNC" ? 1 : 2, 2);
    const TValue X = Number(Arg(0));
    if (X.Kind == TValue::vError) return X;
    const TValue D = Number(Arg(1));
    if (D.Kind == TValue::vError) return D;
    const double Digits = std::trunc(D.Number);
    if (std::fabs(Digits) > 400) return Err(errNum);
    const TRounding Mode = F == "ROUND" ? TRounding::HalfAway : F == "ROUNDUP" ? TRounding::Up : TRounding::Down;
    return Checked(RoundDecimal(X.Number, static_cast<int>(Digits), Mode));
  }
  if (F == "ABS" || F == "INT") {
    Arity(1, 1);
    const TValue X = Number(Arg(0));
    if (X.Kind == TValue::vError) return X;
    return Num(F == "ABS" ? std::fabs(X.Number) : std::floor(X.Number));
  }
  if (F == "MOD") {
    Arity(2, 2);
    const TValue X = Number(Arg(0)), Y = Number(Arg(1));
    if (X.Kind == TValue::vError) return X;
    if (Y.Kind == TValue::vError) return Y;
    if (Y.Number == 0) return Err(errDiv0);
    return Checked(X.Number - Y.Number * std::floor(X.Number / Y.Number));
  }
  if (F == "CONCATENATE") {
    std::u16string S;
    for (size_t I = 0; I < Count; ++I) {
      const TValue V = Scalar(Eval(Args[I]));
      if (V.Kind == TValue::vError) return V;
      S += TextOf(V);
    }
    return Text(S);
  }
  if (F == "LEN") {
    Arity(1, 1);
    const TValue V = Scalar(Arg(0));
    return V.Kind == TValue::vError ? V : Num(static_cast<double>(TextOf(V).size()));
  }
  if (F == "VALUE") {
    Arity(1, 1);
    return Number(Arg(0));
  }
  if (F == "TODAY" || F == "NOW") {
    Arity(0, 0);
    // Day counts from 30 December 1899, as the sheet's serial dates from March 1900 on.
    const double N = Now();
    return Num(F == "TODAY" ? std::floor(N) : N);
  }
  if (F == "ISERROR") {
    Arity(1, 1);
    return Bool(Scalar(Arg(0)).Kind == TValue::vError);
  }
  if (F == "ISBLANK" || F == "ISNUMBER" || F == "ISTEXT") {
    Arity(1, 1);
    const TValue V = Scalar(Arg(0));
    if (F == "ISBLANK") return Bool(V.Kind == TValue::vEmpty);
    if (F == "ISNUMBER") return Bool(V.Kind == TValue::vNumber);
    return Bool(V.Kind == TValue::vText);
  }
  Unsupported(u"функция " + Utf8ToUtf16(F));
}

}  // namespace

void KeepFormulaForCalculation(TCell& ACell, TFormulaSourceKind AKind, std::string_view ASource) {
  std::string Entry{kWaiting, static_cast<char>(AKind)};
  Entry += AKind == TFormulaSourceKind::Tokens ? Hex(ASource) : std::string(ASource);
  ACell.SetCalculation(Entry);
}

bool NeedsCalculation(const TCell& ACell) {
  const std::string Entry = ACell.Calculation();
  return !Entry.empty() && Entry[0] == kWaiting;
}

std::u16string FormulaFault(const TCell& ACell) {
  const std::string Entry = ACell.Calculation();
  if (!IsFault(Entry)) return {};
  return Utf8ToUtf16(ReadFault(Entry).Text);
}

std::optional<TFormulaFaultSource> FormulaFaultSource(const TCell& ACell) {
  const std::string Entry = ACell.Calculation();
  if (!IsFault(Entry)) return std::nullopt;
  const TStoredFault F = ReadFault(Entry);
  TFormulaFaultSource S;
  S.Sheet = static_cast<int>(F.Origin >> 32);
  S.Row = static_cast<int>((F.Origin >> 8) & 0xFFFFFF);
  S.Col = static_cast<int>(F.Origin & 0xFF);
  S.Carried = S.Row != ACell.Row() || S.Col != ACell.Col() || ACell.Owner() == nullptr ||
              ACell.Owner()->Owner() == nullptr || ACell.Owner()->Owner()->Index() != S.Sheet;
  S.Text = Utf8ToUtf16(F.Text);
  if (S.Carried) {
    // The text of the cell where it arose.
    const TSheet* Own = ACell.Owner() ? ACell.Owner()->Owner() : nullptr;
    const TWorkbook* Book = Own ? Own->Workbook() : nullptr;
    if (Book && S.Sheet >= 0 && S.Sheet < Book->Sheets()->Count()) {
      const TCell* Source = Book->Sheets()->GetSheet(S.Sheet)->Cells()->FindCell(static_cast<uint16_t>(S.Row),
                                                                                  static_cast<uint16_t>(S.Col));
      if (Source) S.Text = FormulaFault(*Source);
    }
  }
  return S;
}

std::vector<TFormulaFault> CalculateFormulas(TWorkbook& AWorkbook, std::span<const int> ASheets) {
  std::vector<TFormulaFault> Faults;
  TCalculator Calc(AWorkbook);
  for (int SheetIndex : ASheets) {
    if (SheetIndex < 0 || SheetIndex >= AWorkbook.Sheets()->Count()) continue;
    TCells* Cells = AWorkbook.Sheets()->GetSheet(SheetIndex)->Cells();
    // Waiting cells in row order: a formula mostly refers to the rows above it, which are then
    // done already, so the calls on one another stay shallow.
    std::vector<std::pair<int64_t, TCell*>> Waiting;
    for (int I = 0; I < Cells->Count(); ++I) {
      TCell* C = Cells->GetItem(I);
      if (!C->Calculation().empty()) Waiting.push_back({int64_t{C->Row()} << 8 | C->Col(), C});
    }
    std::sort(Waiting.begin(), Waiting.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (const auto& [Order, Cell] : Waiting) {
      if (NeedsCalculation(*Cell)) Calc.Calculate(SheetIndex, *Cell);
      const std::u16string Fault = FormulaFault(*Cell);
      if (!Fault.empty()) Faults.push_back({SheetIndex, Cell->Row(), Cell->Col(), Fault});
    }
  }
  return Faults;
}

}  // namespace upd
