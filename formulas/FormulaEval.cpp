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

#include "formulas/A1Text.h"
#include "formulas/FormulaText.h"
#include "formulas/FormulaTree.h"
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

using namespace formula_tree;

namespace {

// The cell's calculation entry: 'W' waiting, then the source kind and the source (BIFF tokens as
// hexadecimal digits, so that no byte of them can be taken for the attribute separator). Once the
// calculation gave no value: 'F' (a formula not calculated) or 'E' (an error value), two
// hexadecimal digits of the error's code, the key of the cell where the fault arises (this one's
// own or the one it carries the fault of) in decimal digits, ';' and the fault's text (UTF-8).
constexpr char kWaiting = 'W';
constexpr char kFaulty = 'F';
constexpr char kErrorValue = 'E';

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
  F.Code = static_cast<uint8_t>(Unhex(AEntry.substr(1, 2))[0]);
  const size_t Semicolon = AEntry.find(';', 3);
  if (Semicolon == std::string_view::npos) return F;
  std::from_chars(AEntry.data() + 3, AEntry.data() + Semicolon, F.Origin);
  F.Text = AEntry.substr(Semicolon + 1);
  return F;
}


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

// Whether two numbers are equal as Excel compares them: at the 15 significant digits it keeps and
// shows, so that 0.1+0.2 equals 0.3.
bool EqualAt15Digits(double A, double B) {
  if (A == B) return true;
  if ((A < 0) != (B < 0) || !std::isfinite(A) || !std::isfinite(B)) return false;
  // Two numbers with the same 15 digits lie within one unit of the 15th digit of each other: most
  // comparisons are settled here, without the digits.
  if (std::fabs(A - B) > 1e-13 * std::max(std::fabs(A), std::fabs(B))) return false;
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

std::u16string A1(int ARow, int ACol) {
  const std::string Letters = ColumnLetters(static_cast<unsigned>(ACol));
  return std::u16string(Letters.begin(), Letters.end()) + IntToStr(ARow + 1);
}

std::u16string CellText(int ASheet, int ARow, int ACol) { return u"Лист " + IntToStr(ASheet + 1) + u", ячейка " + A1(ARow, ACol); }

std::u16string KeyText(int64_t AKey) {
  return CellText(static_cast<int>(AKey >> 32), static_cast<int>((AKey >> 8) & 0xFFFFFF), static_cast<int>(AKey & 0xFF));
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
    return ParseTokens(Unhex(Source), ASheet, ACell.Row(), ACell.Col(), FBook.LinkTable());
  return ParseText(Source, ASheet, FBook);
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
    struct TRootScope {
      const TNode*& Root;
      const TNode* Outer;
      ~TRootScope() { Root = Outer; }
    } Scope{FRoot, std::exchange(FRoot, &Root)};
    const TValue V = Scalar(Eval(Root));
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
    const std::u16string Cell = A1(ACell.Row(), ACell.Col());
    if (Error)
      Text = u"формула" + Shown + u" даёт ошибку " + ErrorText(Error->Code) + u": исправьте формулу в ячейке " + Cell +
             u" или значения, на которые она ссылается.";
    else if (Resave)
      // The file holds no value of its own for the formula: a spreadsheet that saves it stores one.
      Text = u"формулу" + Shown + u" не удалось вычислить: " + Why +
             u". Откройте файл в Excel или LibreOffice Calc, сохраните его и конвертируйте снова.";
    else
      Text = u"формулу" + Shown + u" не удалось вычислить: " + Why + u". Исправьте формулу в ячейке " + Cell + u".";
  }
  std::string Stored(1, Error ? kErrorValue : kFaulty);
  Stored += Hex(std::string(1, static_cast<char>(Error ? Error->Code : 0)));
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
    case TValue::vNumber: return GeneralNumberText(V.Number, FormatSettings().DecimalSeparator);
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
