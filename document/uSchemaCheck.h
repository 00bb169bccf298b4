#pragma once
// Checking a written exchange file against the tax service's XSD with libxml2's validator.
// Each violation comes back with the element's path and the attribute it concerns, so that the
// caller can point the user at the spreadsheet cell the value came from.

#include <memory>
#include <string>
#include <vector>

struct _xmlSchema;
struct _xmlNode;

namespace upd {

struct TSchemaProblem {
  int Line = 0;
  std::u16string ElementPath;  // element names from the root, joined by "/"
  std::u16string Attribute;    // the attribute the message names, empty when it is about the element
  std::u16string Message;      // libxml2's text, trimmed
};

// The path of an element as problem records name it: the element names from the root, joined by
// "/", a repeated element with its position among its namesakes ("Файл/Документ/ТаблСчФакт/
// СведТов[2]"); an element without namesakes carries no position.
std::u16string ElementPathOf(const _xmlNode* aNode);

class TSchemaCheck {
 public:
  // Loads the schema; raises upd::Exception when it cannot be read or parsed.
  explicit TSchemaCheck(const std::string& ASchemaPath);
  ~TSchemaCheck();
  TSchemaCheck(const TSchemaCheck&) = delete;
  TSchemaCheck& operator=(const TSchemaCheck&) = delete;

  // All violations of the file; empty when it conforms. A file that cannot be read or parsed as
  // XML gives one problem saying so.
  std::vector<TSchemaProblem> Validate(const std::string& AXmlPath) const;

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

}  // namespace upd
