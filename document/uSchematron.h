#pragma once
// The rules a tax service's schema states in Schematron beside its XSD types, run as the schema
// writes them. libxml2's validator reads past them, operators do not: a file that passes the XSD
// check can still be refused on upload.
//
// The rules are read from the XSD itself ("sch:pattern" / "sch:rule" / "sch:assert" in its
// annotations), so a new revision of a schema needs no code:
//   - a rule's context is an element name (or names joined by "|") and matches elements of that
//     name anywhere in the document; of a pattern's rules, the first whose context matches an
//     element applies to it;
//   - an assert's test is XPath 1.0, evaluated with the element as the context node; the schema's
//     two extension functions are usch:iif(condition, a, b) (a when the condition holds, else b)
//     and usch:getFileName() (the checked file's name without its folders and extension);
//   - a failed assert is a problem whose text is the assert's own "usch:error" message (its
//     "usch:value-of" parts evaluated), placed at the context element, at the element or
//     attribute its "path" names below it. Its Origin is FormatRules; Fields holds the rule's own
//     code ("0400300003").
//
// A loaded instance is read-only: one may serve several threads at once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/uSchemaCheck.h"

struct _xmlDoc;
struct _xmlNode;

namespace upd {

// Goods rows checked one at a time while the builder wrote them out (TSchematron::TRowCheck), to
// be reported where they stand when the rest of the document is checked.
struct TCheckedRows {
  const _xmlNode* Place = nullptr;  // the placeholder of the rows in the document (RowsPlace)
  int Count = 0;
  std::vector<TRowProblem> Problems;
};

class TSchematron {
 public:
  // Reads the rules of the schema; raises upd::Exception when the schema cannot be read, or when
  // a rule's context is not a name or an XPath expression of it does not compile (naming it).
  explicit TSchematron(const std::string& aSchemaPath);
  ~TSchematron();
  TSchematron(const TSchematron&) = delete;
  TSchematron& operator=(const TSchematron&) = delete;

  // How many asserts the schema holds.
  size_t AssertCount() const;

  // Every failed assert of the file, in document order (for one element, in the schema's
  // order). A file that cannot be read as XML gives one problem saying so. An assert that cannot
  // be evaluated (an unknown function) is a fault of the program: raises upd::Exception.
  std::vector<TSchemaProblem> Check(const std::string& aXmlPath) const;
  // The same for a document read already; aFileName is the file usch:getFileName() names.
  // aProgress, when given, hears how much of the document has been gone through (0 to 1).
  // aRows, when given, are the problems of rows checked before, reported where the walk meets
  // their placeholder.
  std::vector<TSchemaProblem> Check(const _xmlDoc* aDoc, const std::string& aFileName,
                                    const std::function<void(double)>& aProgress = {},
                                    const TCheckedRows* aRows = nullptr) const;

  // The rules run on goods rows one at a time, each in its place in the document being built
  // (TDeliveryNoteBuilder::SetRowHook): the rows' rules look at the row and at what stands above
  // it (the document's function, the invoice's details), which Build fills before the rows. One
  // per document; not for several threads at once.
  class TRowCheck {
   public:
    TRowCheck(const TSchematron& aRules, const _xmlDoc* aDoc, const std::string& aFileName);
    ~TRowCheck();
    TRowCheck(const TRowCheck&) = delete;
    TRowCheck& operator=(const TRowCheck&) = delete;

    // Every failed assert of aRow and the elements below it, in document order.
    void Check(const _xmlNode* aRow, int aPosition);
    std::vector<TRowProblem>& Found() { return FFound; }

   private:
    struct TState;
    std::unique_ptr<TState> F;
    std::vector<TRowProblem> FFound;
  };

  // Evaluates every assert once, on an element of its context's name in a document made for the
  // purpose, and gives back what failed to evaluate, one text per assert; empty when all ran.
  std::vector<std::string> EvaluateEveryAssert() const;

  // Most tests are evaluated by the rules' own evaluator (document/RuleExpression.h), the rest by
  // libxml2's XPath. The asserts left to libxml2, one "context: test" each.
  std::vector<std::string> AssertsLeftToXPath() const;
  // Every assert the own evaluator takes, on every element of the document it applies to,
  // evaluated both ways: one text for each place where the two disagree, empty when none does.
  std::vector<std::string> CompareEvaluators(const _xmlDoc* aDoc, const std::string& aFileName) const;

 private:
  struct TRules;
  std::unique_ptr<TRules> FRules;
};

// The parts of a check of a written file, in the order they run, for a progress display.
enum class TCheckStep { Schema, FormatRules };

// The file checked against the schema's types and then its rules: the schema's problems first,
// then the rules'. A file that is no XML gives one problem saying so. The types are checked as
// the file is read; the rules need a tree, and take aWrittenFrom, the document the file was just
// written from, when there is one, rather than read the file back; that document's goods rows were
// checked while it was built (aRows). aProgress, when given, hears each step begin (at 0) and how
// far it has come.
std::vector<TSchemaProblem> CheckDocumentFile(const TSchemaCheck& aSchema, const TSchematron& aRules,
                                              const std::string& aXmlPath, const _xmlDoc* aWrittenFrom = nullptr,
                                              const std::function<void(TCheckStep, double)>& aProgress = {},
                                              const TCheckedRows* aRows = nullptr);

// The rules of a schema file, read on first use and kept for the rest of the process (as
// SharedSchema keeps the compiled XSD); safe to call from any thread.
std::shared_ptr<const TSchematron> SharedSchematron(const std::string& aSchemaPath);

}  // namespace upd
