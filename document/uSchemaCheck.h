#pragma once
// Checking a written exchange file against the tax service's XSD with libxml2's validator.
// Each violation comes back as data: libxml2's error code and the values it reported, the
// element's path and the attribute it concerns, the line, and where the problem came from, so
// that the caller can word it in Russian and point the user at the spreadsheet cell the value
// came from.
//
// A compiled schema (TSchemaCheck) is read-only once loaded: one instance may serve any number of
// threads at once, each Validate call making its own validation context. SharedSchema keeps one
// instance per schema file for the whole process, so that a batch loads and compiles it once.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct _xmlSchema;
struct _xmlNode;
struct _xmlDoc;

namespace upd {

// Who found a problem.
enum class TProblemOrigin {
  Builder,      // the document builder, while it was filled: the format cannot carry a value
  Schema,       // libxml2's validator, by the XSD's types
  FormatRules,  // the rules the format's schema states beside its types (Schematron)
  FormCheck,    // a check of the form's cells
};

struct TSchemaProblem {
  int Line = 0;
  std::u16string ElementPath;  // element names from the root, joined by "/"
  std::u16string Attribute;    // the attribute the problem concerns, empty when it is about the element
  // The Russian text of a problem the program found itself (the builder, the format's rules, a
  // form check). For a schema problem, libxml2's own English text: kept for the record only, never
  // shown; the words the user reads are chosen from Code and Fields.
  std::u16string Message;
  TProblemOrigin Origin = TProblemOrigin::Builder;
  // For a schema problem: libxml2's error code (xmlParserErrors, XML_SCHEMAV_*) and what it
  // reported with it: the value, the length found, the bound, the pattern, the enumeration's set,
  // as libxml2 passes them for the code (its str1, str2, str3).
  int Code = 0;
  std::vector<std::u16string> Fields;
  // What libxml2 names only in its account of the place: the expected elements of a content
  // problem, and the type a value failed.
  std::vector<std::u16string> Expected;
  std::u16string TypeName;
  // A content problem found at the end of the element's children (required children missing),
  // rather than at an element that stands where it may not.
  bool ContentEnded = false;
};

// The path of an element as problem records name it: the element names from the root, joined by
// "/", a repeated element with its position among its namesakes ("Файл/Документ/ТаблСчФакт/
// СведТов[2]"); an element without namesakes carries no position.
std::u16string ElementPathOf(const _xmlNode* aNode);

// Goods rows are checked one at a time, each alone in its table (TDeliveryNoteBuilder::SetRowHook),
// before it is known how many there will be. A problem found there keeps the path it had then
// (the row's step without a position), the length of the row's own path within it, and the row's
// position; once the count is known, the row's step gets its position as ElementPathOf would
// give it: "СведТов[2]", none when the row is the only one.
struct TRowProblem {
  int Row = 0;
  size_t RowStepEnd = 0;
  TSchemaProblem Problem;
};
std::u16string PlacedRowPath(const std::u16string& aAlonePath, size_t aRowStepEnd, int aRow, int aRowCount);
TSchemaProblem Placed(const TRowProblem& aProblem, int aRowCount);

// The same paths for many elements of one unchanging tree, each sibling list counted once: what a
// report of thousands of rows needs, where ElementPathOf would count the siblings for every row.
class TElementPaths {
 public:
  std::u16string Of(const _xmlNode* aNode);

 private:
  struct TPlace {
    int Position = 0;  // among the namesakes under the same parent
    int Namesakes = 0;
  };
  const TPlace& PlaceOf(const _xmlNode* aNode);
  std::unordered_map<const _xmlNode*, TPlace> FPlaces;
  std::unordered_map<const _xmlNode*, int> FCounts;  // per first namesake: how many there are
};

struct TXmlDocFree {
  void operator()(_xmlDoc* aDoc) const;
};
using TXmlDoc = std::unique_ptr<_xmlDoc, TXmlDocFree>;

// An XML file read for checking (no network, no messages of the parser's own); null when it
// cannot be read or is no XML.
TXmlDoc ReadXmlFile(const std::string& aPath);

// The problem of a file that is no XML, as a check gives it.
TSchemaProblem NotXmlProblem(TProblemOrigin aOrigin);
// Whether a check's problems are that one alone.
bool IsNotXml(const std::vector<TSchemaProblem>& aProblems);

class TSchemaCheck {
 public:
  // Loads the schema; raises upd::Exception when it cannot be read or parsed.
  explicit TSchemaCheck(const std::string& ASchemaPath);
  ~TSchemaCheck();
  TSchemaCheck(const TSchemaCheck&) = delete;
  TSchemaCheck& operator=(const TSchemaCheck&) = delete;

  // All violations of the file; empty when it conforms. A file that cannot be read or parsed as
  // XML gives one problem saying so. The file is checked as it is read, without a tree of it;
  // AProgress, when given, hears how much of it has been read (0 to 1). Safe to call from several
  // threads at once.
  std::vector<TSchemaProblem> Validate(const std::string& AXmlPath, const std::function<void(double)>& AProgress = {}) const;
  // The same for a document read already (it is not changed).
  std::vector<TSchemaProblem> Validate(_xmlDoc* ADoc) const;

  // Where a schema (by default that of format 5.01) is looked for when no path is given:
  // "schema/" beside the program, then the system data folders of an installed program. Empty
  // when none holds it.
  static std::string FindDefaultSchema(const std::string& aFileName = kSchemaFileName);
  static constexpr const char* kSchemaFileName = "ON_NSCHFDOPPR_1_997_01_05_01_03.xsd";
  static constexpr const char* kSchema503FileName = "ON_NSCHFDOPPR_1_997_01_05_03_05.xsd";

 private:
  struct TSchemaFree {
    void operator()(_xmlSchema* S) const;
  };
  std::unique_ptr<_xmlSchema, TSchemaFree> FSchema;
};

// One instance of T per file path for the whole process, made from the path on first use and
// shared from then on, from any thread; a failed load leaves nothing behind and is tried again.
template <typename T>
std::shared_ptr<const T> LoadedOncePerPath(const std::string& APath) {
  static std::mutex Guard;
  static std::map<std::string, std::shared_ptr<const T>> Loaded;
  std::lock_guard<std::mutex> Lock(Guard);
  std::shared_ptr<const T>& Slot = Loaded[APath];
  if (!Slot) Slot = std::make_shared<const T>(APath);
  return Slot;
}

// The compiled schema of a file, loaded on first use and kept for the rest of the process; every
// later call for the same path (as given) returns the same instance, from any thread. Raises
// upd::Exception, as TSchemaCheck does, when the schema cannot be loaded; a failed load is tried
// again on the next call.
std::shared_ptr<const TSchemaCheck> SharedSchema(const std::string& ASchemaPath);

// Prepares libxml2 for use from several threads; called by everything here before it parses. A
// program that runs conversions in parallel may call it first, on its main thread.
void InitXmlLibrary();

}  // namespace upd
