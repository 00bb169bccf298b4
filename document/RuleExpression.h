#pragma once
// A schema rule's test, compiled once into a small tree and evaluated straight on the document's
// nodes: a large note runs some fifty tests per goods row, and libxml2's XPath machine spends
// most of each one building and freeing node sets. Internal to document/.
//
// Only the XPath the tax service's schemas write is taken:
//   - numbers ("12", "1.5", ".5") and string literals;
//   - parentheses, "or", "and", "=", "!=", "<", "<=", ">", ">=";
//   - count(), not(), true(), false(), boolean(), number(), string-length() (of a text, a
//     node-set or a truth value), and the schema's extension functions iif(condition, a, b) and
//     getFileName(), their prefix bound to the extension namespace;
//   - relative paths of ".", "..", element names and a last "@name", without predicates, with no
//     ".." after an element name (it would need node sets made unique), the names of ASCII and
//     Russian letters, digits and "_-.".
// Compile gives nothing for any other text: the caller then keeps libxml2's own evaluation, so a
// new revision of a schema with richer XPath still works, only slower.
//
// Within that part the values are XPath 1.0's, as libxml2 computes them: existential comparisons
// of node sets, the string-value of an element the text below it, the first node of a set in
// document order, an unprefixed name matching only an element or attribute in no namespace.
// Text becomes a number as libxml2 reads it, which takes a little more than XPath 1.0 does
// ("1e3" is 1000, "-" is zero), so that the two evaluations never disagree.
//
// A compiled expression is read-only: one may serve several threads at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace upd {

class TRuleExpression {
 public:
  // The namespace URI a prefix is bound to where the expression stands; null when unbound.
  using TNamespaceLookup = std::function<const char*(const std::string& aPrefix)>;

  static std::optional<TRuleExpression> Compile(std::string_view aText, const TNamespaceLookup& aLookup);

  // The expression's value as a truth value, aContext its context node (an element, or any node
  // of a libxml2 tree); aFileName is what getFileName() gives.
  bool Holds(const _xmlNode* aContext, const std::string& aFileName) const;

 private:
  // What an expression's value may be; Any when it depends on the document (an iif whose
  // branches differ).
  enum class TKind : uint8_t { Boolean, Number, String, Nodes, Any };
  enum class TOp : uint8_t {
    Or, And, Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual,
    Number, Literal, Path, Count, Not, True, False, Boolean, ToNumber, StringLength, Iif, FileName
  };
  // A location path: so many steps up, then element names down, then perhaps an attribute.
  struct TPath {
    int Up = 0;
    std::vector<std::string> Names;
    std::string Attribute;
    bool HasAttribute = false;
  };
  struct TNode {
    TOp Op;
    TKind Kind;
    int Arg[3] = {-1, -1, -1};  // operands, indexes into FNodes; -1 where there is none
    double Number = 0;
    std::string Text;  // a literal's text
    int Path = -1;     // into FPaths
  };
  struct TValue;
  class TParser;

  // A value as a truth value, XPath's boolean().
  static bool Truth(const TValue& aValue);
  TValue Evaluate(int aNode, const _xmlNode* aContext, const std::string& aFileName) const;

  std::vector<TNode> FNodes;
  std::vector<TPath> FPaths;
  int FRoot = -1;
};

}  // namespace upd
