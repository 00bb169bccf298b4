#include "document/RuleExpression.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace upd {

namespace {

constexpr const char* kExtensionNs = "http://www.unisoftware.ru/schematron-extensions";
// Deeper nesting or longer chains than any schema writes are left to libxml2 rather than to this
// stack (the evaluation recurses once per node).
constexpr int kMaxDepth = 64;
constexpr size_t kMaxNodes = 1024;

const xmlChar* X(const char* aText) { return reinterpret_cast<const xmlChar*>(aText); }
const xmlChar kEmpty[] = "";

bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsAsciiLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

// The length in bytes of a Russian letter (А to я, Ё, ё) in UTF-8 at aAt, or 0. Other letters
// beyond ASCII are left to libxml2: its idea of a name character is wider than anything needed.
size_t RussianLetter(std::string_view aText, size_t aAt) {
  if (aAt + 1 >= aText.size()) return 0;
  const auto Lead = static_cast<unsigned char>(aText[aAt]), Next = static_cast<unsigned char>(aText[aAt + 1]);
  if (Lead == 0xD0 && ((Next >= 0x90 && Next <= 0xBF) || Next == 0x81)) return 2;  // А..п, Ё
  if (Lead == 0xD1 && ((Next >= 0x80 && Next <= 0x8F) || Next == 0x91)) return 2;  // р..я, ё
  return 0;
}

// The length of an NCName at aAt (0 when none starts there).
size_t NameLength(std::string_view aText, size_t aAt) {
  size_t P = aAt;
  while (P < aText.size()) {
    const char C = aText[P];
    const bool Start = P == aAt;
    if (IsAsciiLetter(C) || C == '_' || (!Start && (IsDigit(C) || C == '-' || C == '.'))) {
      ++P;
    } else if (size_t L = RussianLetter(aText, P)) {
      P += L;
    } else {
      break;
    }
  }
  // A name that runs on into a character of no known class is not taken apart here.
  if (P < aText.size() && static_cast<unsigned char>(aText[P]) >= 0x80) return 0;
  return P - aAt;
}

// A node's parent as XPath's ".." gives it: the root element's is the document, the document's
// none.
const xmlNode* Parent(const xmlNode* aNode) {
  if (aNode->type == XML_DOCUMENT_NODE || aNode->type == XML_HTML_DOCUMENT_NODE) return nullptr;
  if (aNode->type == XML_ATTRIBUTE_NODE) return aNode->parent;
  if (aNode->parent) return aNode->parent;
  return reinterpret_cast<const xmlNode*>(aNode->doc);
}

// The string-value of a node, NUL-terminated. A text of one piece (an attribute's value, an
// element with one text) is given where it lies; anything else is put together by libxml2 itself
// into aScratch, so that entities and the like read as libxml2 reads them.
const xmlChar* StringValue(const xmlNode* aNode, std::string& aScratch) {
  const xmlChar* Found = nullptr;
  bool Simple = true;
  if (aNode->type == XML_ATTRIBUTE_NODE) {
    const xmlNode* C = aNode->children;
    if (!C) return kEmpty;
    if (C->type == XML_TEXT_NODE && !C->next) return C->content ? C->content : kEmpty;
    Simple = false;
  } else if (aNode->type == XML_ELEMENT_NODE) {
    for (const xmlNode* N = aNode->children; N && Simple;) {
      if (N->type == XML_TEXT_NODE || N->type == XML_CDATA_SECTION_NODE) {
        if (N->content && N->content[0]) {
          Simple = !Found;
          Found = N->content;
        }
      } else if (N->type == XML_ELEMENT_NODE) {
        if (N->children) {
          N = N->children;
          continue;
        }
      } else if (N->type != XML_COMMENT_NODE && N->type != XML_PI_NODE) {
        Simple = false;
      }
      while (N && N != aNode && !N->next) N = N->parent;
      N = N && N != aNode ? N->next : nullptr;
    }
  } else {
    Simple = false;
  }
  if (Simple) return Found ? Found : kEmpty;
  xmlChar* Content = xmlNodeGetContent(aNode);
  aScratch.assign(Content ? reinterpret_cast<const char*>(Content) : "");
  xmlFree(Content);
  return X(aScratch.c_str());
}

double ToNumber(const xmlChar* aText) { return xmlXPathStringEvalNumber(aText); }

// The length in characters of a UTF-8 text.
double Utf8Length(const xmlChar* aText) {
  double N = 0;
  for (const xmlChar* P = aText; *P; ++P) N += (*P & 0xC0) != 0x80;
  return N;
}

}  // namespace

// A value met while evaluating: a node set is the path with the node it starts from, walked when
// it is used, so that nothing is allocated for it.
struct TRuleExpression::TValue {
  TKind Kind = TKind::Boolean;
  bool Bool = false;
  double Number = 0;
  const xmlChar* Text = nullptr;  // NUL-terminated, owned by the expression or the caller
  const TPath* Path = nullptr;
  const xmlNode* From = nullptr;
};

namespace {

// Visits the nodes of a path from a node, in document order, until aVisit returns true; returns
// whether it did. No step goes up after one has gone down, so no node is met twice.
template <class TSteps, class TVisit>
bool Walk(const TSteps& aPath, size_t aStep, const xmlNode* aNode, const TVisit& aVisit) {
  if (aStep == aPath.Names.size()) {
    if (!aPath.HasAttribute) return aVisit(aNode);
    if (aNode->type != XML_ELEMENT_NODE) return false;
    for (const xmlAttr* A = aNode->properties; A; A = A->next)
      if (!A->ns && xmlStrEqual(A->name, X(aPath.Attribute.c_str())))
        return aVisit(reinterpret_cast<const xmlNode*>(A));
    return false;
  }
  const xmlChar* Name = X(aPath.Names[aStep].c_str());
  for (const xmlNode* C = aNode->children; C; C = C->next)
    if (C->type == XML_ELEMENT_NODE && !C->ns && xmlStrEqual(C->name, Name) && Walk(aPath, aStep + 1, C, aVisit))
      return true;
  return false;
}

template <class TSteps, class TVisit>
bool Walk(const TSteps& aPath, const xmlNode* aFrom, const TVisit& aVisit) {
  const xmlNode* N = aFrom;
  for (int I = 0; I < aPath.Up && N; ++I) N = Parent(N);
  return N && Walk(aPath, 0, N, aVisit);
}

}  // namespace

// Recursive descent over XPath 1.0's grammar, cut down to what the header lists; any other token
// where one is due ends the compilation with nothing.
class TRuleExpression::TParser {
 public:
  TParser(std::string_view aText, const TNamespaceLookup& aLookup, TRuleExpression& aOut)
      : FText(aText), FLookup(aLookup), FOut(aOut) {}

  bool Run() {
    FOut.FRoot = Or();
    SkipSpace();
    return FOut.FRoot >= 0 && FAt == FText.size() && FOut.FNodes.size() <= kMaxNodes;
  }

 private:
  void SkipSpace() {
    while (FAt < FText.size() && IsSpace(FText[FAt])) ++FAt;
  }
  bool Take(std::string_view aToken) {
    SkipSpace();
    if (FText.substr(FAt, aToken.size()) != aToken) return false;
    FAt += aToken.size();
    return true;
  }
  char Peek(size_t aAhead = 0) const { return FAt + aAhead < FText.size() ? FText[FAt + aAhead] : '\0'; }
  // An operator named by a word: the whole name must be it.
  bool TakeWord(std::string_view aWord) {
    SkipSpace();
    const size_t L = NameLength(FText, FAt);
    if (L != aWord.size() || FText.substr(FAt, L) != aWord) return false;
    FAt += L;
    return true;
  }

  int Add(TOp aOp, TKind aKind, int aA = -1, int aB = -1, int aC = -1) {
    TNode N{aOp, aKind, {aA, aB, aC}, 0, {}, -1};
    FOut.FNodes.push_back(std::move(N));
    return static_cast<int>(FOut.FNodes.size()) - 1;
  }
  TKind KindOf(int aNode) const { return FOut.FNodes[static_cast<size_t>(aNode)].Kind; }

  int Or() {
    if (++FDepth > kMaxDepth) return -1;
    int L = And();
    while (L >= 0 && TakeWord("or")) {
      const int R = And();
      L = R < 0 ? -1 : Add(TOp::Or, TKind::Boolean, L, R);
    }
    --FDepth;
    return L;
  }
  int And() {
    int L = Equality();
    while (L >= 0 && TakeWord("and")) {
      const int R = Equality();
      L = R < 0 ? -1 : Add(TOp::And, TKind::Boolean, L, R);
    }
    return L;
  }
  // Operands joined left to right by any of the operators, a longer one tried before its start.
  using TOperators = std::initializer_list<std::pair<std::string_view, TOp>>;
  int Chain(int (TParser::*aOperand)(), TOperators aOperators) {
    int L = (this->*aOperand)();
    while (L >= 0) {
      const auto* Found = std::find_if(aOperators.begin(), aOperators.end(), [this](const auto& O) { return Take(O.first); });
      if (Found == aOperators.end()) break;
      const int R = (this->*aOperand)();
      L = R < 0 ? -1 : Add(Found->second, TKind::Boolean, L, R);
    }
    return L;
  }
  int Equality() { return Chain(&TParser::Relational, {{"!=", TOp::NotEqual}, {"=", TOp::Equal}}); }
  int Relational() {
    return Chain(&TParser::Primary, {{"<=", TOp::LessOrEqual}, {"<", TOp::Less}, {">=", TOp::GreaterOrEqual},
                                     {">", TOp::Greater}});
  }

  int Primary() {
    SkipSpace();
    const char C = Peek();
    if (C == '(') {
      ++FAt;
      const int E = Or();
      return E >= 0 && Take(")") ? E : -1;
    }
    if (C == '\'' || C == '"') {
      const size_t End = FText.find(C, FAt + 1);
      if (End == std::string_view::npos) return -1;
      const int N = Add(TOp::Literal, TKind::String);
      FOut.FNodes.back().Text = std::string(FText.substr(FAt + 1, End - FAt - 1));
      FAt = End + 1;
      return N;
    }
    if (IsDigit(C) || (C == '.' && IsDigit(Peek(1)))) return Number();
    if (C == '.' || C == '@') return Path();
    const size_t L = NameLength(FText, FAt);
    if (L == 0) return -1;
    // A name followed by "(" is a function, by ":" a prefix (of a function: prefixed names and
    // axes are not taken), otherwise the first step of a path.
    size_t After = FAt + L;
    std::string Prefix, Local(FText.substr(FAt, L));
    if (After < FText.size() && FText[After] == ':') {
      const size_t M = NameLength(FText, After + 1);
      if (M == 0) return -1;
      Prefix = Local;
      Local = std::string(FText.substr(After + 1, M));
      After += 1 + M;
    }
    size_t Open = After;
    while (Open < FText.size() && IsSpace(FText[Open])) ++Open;
    if (Open < FText.size() && FText[Open] == '(') {
      FAt = Open + 1;
      return Function(Prefix, Local);
    }
    if (!Prefix.empty()) return -1;
    return Path();
  }

  int Number() {
    const size_t Start = FAt;
    while (IsDigit(Peek())) ++FAt;
    if (Peek() == '.') {
      ++FAt;
      while (IsDigit(Peek())) ++FAt;
    }
    // "1e3" and the like are no XPath 1.0 numbers (libxml2 reads them all the same).
    if (NameLength(FText, FAt) > 0 || Peek() == '.' || IsDigit(Peek())) return -1;
    const int N = Add(TOp::Number, TKind::Number);
    FOut.FNodes.back().Number = ToNumber(X(std::string(FText.substr(Start, FAt - Start)).c_str()));
    return N;
  }

  // Steps joined by "/" with nothing between; the attribute step, when there is one, last.
  int Path() {
    TPath P;
    for (;;) {
      if (Peek() == '.' && Peek(1) == '.') {
        if (!P.Names.empty()) return -1;
        ++P.Up;
        FAt += 2;
      } else if (Peek() == '.') {
        ++FAt;
      } else {
        const bool Attribute = Peek() == '@';
        FAt += Attribute;
        const size_t L = NameLength(FText, FAt);
        if (L == 0) return -1;
        std::string Name(FText.substr(FAt, L));
        FAt += L;
        // A prefix, an axis or a node test such as text() ends the fast form.
        const char Next = Peek();
        if (Next == ':' || Next == '(') return -1;
        if (Attribute) {
          P.Attribute = std::move(Name);
          P.HasAttribute = true;
        } else {
          P.Names.push_back(std::move(Name));
        }
      }
      if (Peek() != '/') break;
      if (P.HasAttribute) return -1;
      ++FAt;
      if (Peek() == '/') return -1;
    }
    const char Next = Peek();
    if (Next == '[' || Next == '.' || Next == '@') return -1;
    FOut.FPaths.push_back(std::move(P));
    const int N = Add(TOp::Path, TKind::Nodes);
    FOut.FNodes.back().Path = static_cast<int>(FOut.FPaths.size()) - 1;
    return N;
  }

  // After the opening parenthesis; the arguments and the closing one.
  int Function(const std::string& aPrefix, const std::string& aName) {
    std::vector<int> Args;
    if (!Take(")")) {
      for (;;) {
        const int A = Or();
        if (A < 0) return -1;
        Args.push_back(A);
        if (Take(")")) break;
        if (!Take(",")) return -1;
      }
    }
    const size_t N = Args.size();
    auto Arg = [&Args](size_t I) { return I < Args.size() ? Args[I] : -1; };
    if (!aPrefix.empty()) {
      const char* Uri = FLookup ? FLookup(aPrefix) : nullptr;
      if (!Uri || std::string_view(Uri) != kExtensionNs) return -1;
      if (aName == "iif" && N == 3) {
        const TKind A = KindOf(Args[1]), B = KindOf(Args[2]);
        return Add(TOp::Iif, A == B ? A : TKind::Any, Args[0], Args[1], Args[2]);
      }
      if (aName == "getFileName" && N == 0) return Add(TOp::FileName, TKind::String);
      return -1;
    }
    if (aName == "count" && N == 1 && KindOf(Args[0]) == TKind::Nodes) return Add(TOp::Count, TKind::Number, Args[0]);
    if (aName == "not" && N == 1) return Add(TOp::Not, TKind::Boolean, Args[0]);
    if (aName == "boolean" && N == 1) return Add(TOp::Boolean, TKind::Boolean, Args[0]);
    if (aName == "true" && N == 0) return Add(TOp::True, TKind::Boolean);
    if (aName == "false" && N == 0) return Add(TOp::False, TKind::Boolean);
    if (aName == "number" && N <= 1) return Add(TOp::ToNumber, TKind::Number, Arg(0));
    // A number's text is libxml2's own formatting: not repeated here.
    if (aName == "string-length" && (N == 0 || (N == 1 && KindOf(Args[0]) != TKind::Number &&
                                                 KindOf(Args[0]) != TKind::Any)))
      return Add(TOp::StringLength, TKind::Number, Arg(0));
    return -1;
  }

  std::string_view FText;
  const TNamespaceLookup& FLookup;
  TRuleExpression& FOut;
  size_t FAt = 0;
  int FDepth = 0;
};

std::optional<TRuleExpression> TRuleExpression::Compile(std::string_view aText, const TNamespaceLookup& aLookup) {
  // Text is read as a number by libxml2's own reader, which wants its NaN set up.
  xmlInitParser();
  TRuleExpression E;
  TParser Parser(aText, aLookup, E);
  if (!Parser.Run()) return std::nullopt;
  return E;
}

TRuleExpression::TValue TRuleExpression::Evaluate(int aNode, const xmlNode* aContext,
                                                  const std::string& aFileName) const {
  const TNode& N = FNodes[static_cast<size_t>(aNode)];
  TValue V;
  auto Sub = [&](int aArg) { return Evaluate(N.Arg[aArg], aContext, aFileName); };
  // The first node's text of a set, "" for an empty one; any other value as XPath writes it,
  // numbers excepted (never asked for).
  auto Text = [](const TValue& aValue, std::string& aScratch) -> const xmlChar* {
    switch (aValue.Kind) {
      case TKind::Boolean:
        return X(aValue.Bool ? "true" : "false");
      case TKind::String:
        return aValue.Text;
      default: {
        const xmlChar* First = kEmpty;
        Walk(*aValue.Path, aValue.From, [&](const xmlNode* aFound) {
          First = StringValue(aFound, aScratch);
          return true;
        });
        return First;
      }
    }
  };
  auto Number = [&](const TValue& aValue) {
    switch (aValue.Kind) {
      case TKind::Boolean:
        return aValue.Bool ? 1.0 : 0.0;
      case TKind::Number:
        return aValue.Number;
      default: {
        std::string Scratch;
        return ToNumber(Text(aValue, Scratch));
      }
    }
  };
  auto Compare = [](TOp aOp, double aLeft, double aRight) {
    switch (aOp) {
      case TOp::Less:
        return aLeft < aRight;
      case TOp::LessOrEqual:
        return aLeft <= aRight;
      case TOp::Greater:
        return aLeft > aRight;
      default:
        return aLeft >= aRight;
    }
  };
  auto Mirrored = [](TOp aOp) {
    switch (aOp) {
      case TOp::Less:
        return TOp::Greater;
      case TOp::LessOrEqual:
        return TOp::GreaterOrEqual;
      case TOp::Greater:
        return TOp::Less;
      default:
        return TOp::LessOrEqual;
    }
  };
  // Some node of the set whose text satisfies aTest.
  auto Some = [](const TValue& aSet, std::string& aScratch, const auto& aTest) {
    return Walk(*aSet.Path, aSet.From, [&](const xmlNode* aFound) { return aTest(StringValue(aFound, aScratch)); });
  };

  V.Kind = N.Kind;
  switch (N.Op) {
    case TOp::Or:
      V.Bool = Truth(Sub(0)) || Truth(Sub(1));
      return V;
    case TOp::And:
      V.Bool = Truth(Sub(0)) && Truth(Sub(1));
      return V;
    case TOp::Equal:
    case TOp::NotEqual: {
      const bool Differ = N.Op == TOp::NotEqual;
      TValue A = Sub(0), B = Sub(1);
      if (B.Kind == TKind::Nodes && A.Kind != TKind::Nodes) std::swap(A, B);
      std::string S1, S2;
      if (A.Kind == TKind::Nodes && B.Kind == TKind::Nodes) {
        V.Bool = Some(A, S1, [&](const xmlChar* aLeft) {
          return Some(B, S2, [&](const xmlChar* aRight) { return (xmlStrEqual(aLeft, aRight) != 0) != Differ; });
        });
      } else if (A.Kind == TKind::Nodes) {
        switch (B.Kind) {
          case TKind::Boolean:
            V.Bool = (Truth(A) == B.Bool) != Differ;
            break;
          case TKind::Number:
            V.Bool = Some(A, S1, [&](const xmlChar* aText) {
              const double D = ToNumber(aText);
              return Differ ? D != B.Number : D == B.Number;
            });
            break;
          default:
            V.Bool = Some(A, S1, [&](const xmlChar* aText) { return (xmlStrEqual(aText, B.Text) != 0) != Differ; });
            break;
        }
      } else if (A.Kind == TKind::Boolean || B.Kind == TKind::Boolean) {
        V.Bool = (Truth(A) == Truth(B)) != Differ;
      } else if (A.Kind == TKind::Number || B.Kind == TKind::Number) {
        V.Bool = (Number(A) == Number(B)) != Differ;
      } else {
        V.Bool = (xmlStrEqual(A.Text, B.Text) != 0) != Differ;
      }
      return V;
    }
    case TOp::Less:
    case TOp::LessOrEqual:
    case TOp::Greater:
    case TOp::GreaterOrEqual: {
      TOp Op = N.Op;
      TValue A = Sub(0), B = Sub(1);
      if (B.Kind == TKind::Nodes && A.Kind != TKind::Nodes) {
        std::swap(A, B);
        Op = Mirrored(Op);
      }
      std::string S1, S2;
      if (A.Kind == TKind::Nodes && B.Kind == TKind::Nodes) {
        V.Bool = Some(A, S1, [&](const xmlChar* aLeft) {
          const double L = ToNumber(aLeft);
          return Some(B, S2, [&](const xmlChar* aRight) { return Compare(Op, L, ToNumber(aRight)); });
        });
      } else if (A.Kind == TKind::Nodes && B.Kind == TKind::Boolean) {
        V.Bool = Compare(Op, Truth(A) ? 1 : 0, B.Bool ? 1 : 0);
      } else if (A.Kind == TKind::Nodes) {
        const double R = Number(B);
        V.Bool = Some(A, S1, [&](const xmlChar* aText) { return Compare(Op, ToNumber(aText), R); });
      } else {
        V.Bool = Compare(Op, Number(A), Number(B));
      }
      return V;
    }
    case TOp::Number:
      V.Number = N.Number;
      return V;
    case TOp::Literal:
      V.Text = X(N.Text.c_str());
      return V;
    case TOp::FileName:
      V.Text = X(aFileName.c_str());
      return V;
    case TOp::Path:
      V.Path = &FPaths[static_cast<size_t>(N.Path)];
      V.From = aContext;
      return V;
    case TOp::Count: {
      const TValue Set = Sub(0);
      Walk(*Set.Path, Set.From, [&V](const xmlNode*) {
        ++V.Number;
        return false;
      });
      return V;
    }
    case TOp::Not:
      V.Bool = !Truth(Sub(0));
      return V;
    case TOp::True:
      V.Bool = true;
      return V;
    case TOp::False:
      V.Bool = false;
      return V;
    case TOp::Boolean:
      V.Bool = Truth(Sub(0));
      return V;
    case TOp::ToNumber:
    case TOp::StringLength: {
      std::string Scratch;
      const xmlChar* S = N.Arg[0] < 0 ? StringValue(aContext, Scratch) : nullptr;
      if (N.Op == TOp::ToNumber)
        V.Number = S ? ToNumber(S) : Number(Sub(0));
      else
        V.Number = Utf8Length(S ? S : Text(Sub(0), Scratch));
      return V;
    }
    case TOp::Iif:
      return Truth(Sub(0)) ? Sub(1) : Sub(2);
  }
  return V;
}

bool TRuleExpression::Truth(const TValue& aValue) {
  switch (aValue.Kind) {
    case TKind::Boolean:
      return aValue.Bool;
    case TKind::Number:
      return !std::isnan(aValue.Number) && aValue.Number != 0;
    case TKind::String:
      return aValue.Text[0] != 0;
    default:
      return Walk(*aValue.Path, aValue.From, [](const xmlNode*) { return true; });
  }
}

bool TRuleExpression::Holds(const xmlNode* aContext, const std::string& aFileName) const {
  return Truth(Evaluate(FRoot, aContext, aFileName));
}

}  // namespace upd
