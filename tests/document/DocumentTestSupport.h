#pragma once
// What the document tests share: a private folder per test, and a saved file read back with
// libxml2 so that every check looks at what a reader of the file sees.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/uXMLDeliveryNote.h"
#include "platform/CodePage.h"
#include "support/Files.h"

namespace doctest {

namespace fs = std::filesystem;

inline const xmlChar* X(const char* aText) { return reinterpret_cast<const xmlChar*>(aText); }

using upd::test::ReadBytes;
using upd::test::TTempFolder;

// The element children of a node, and its attributes, in document order.
inline std::vector<xmlNode*> Elements(const xmlNode* aParent) {
  std::vector<xmlNode*> Out;
  if (!aParent) return Out;
  for (xmlNode* C = aParent->children; C; C = C->next)
    if (C->type == XML_ELEMENT_NODE) Out.push_back(C);
  return Out;
}

inline std::vector<std::string> ChildNames(const xmlNode* aParent) {
  std::vector<std::string> Out;
  for (xmlNode* C : Elements(aParent)) Out.emplace_back(reinterpret_cast<const char*>(C->name));
  return Out;
}

inline std::vector<std::string> AttrNames(const xmlNode* aNode) {
  std::vector<std::string> Out;
  if (!aNode) return Out;
  for (xmlAttr* A = aNode->properties; A; A = A->next) Out.emplace_back(reinterpret_cast<const char*>(A->name));
  return Out;
}

inline std::optional<std::string> Attr(const xmlNode* aNode, const char* aName) {
  if (!aNode) return std::nullopt;
  xmlAttr* A = xmlHasProp(aNode, X(aName));
  if (!A) return std::nullopt;
  xmlChar* V = xmlNodeGetContent(reinterpret_cast<xmlNode*>(A));
  std::string S = V ? reinterpret_cast<const char*>(V) : "";
  xmlFree(V);
  return S;
}

inline std::string Text(const xmlNode* aNode) {
  if (!aNode) return "<missing>";
  xmlChar* V = xmlNodeGetContent(aNode);
  std::string S = V ? reinterpret_cast<const char*>(V) : "";
  xmlFree(V);
  return S;
}

// The first child element of that name, or null.
inline xmlNode* ChildOf(const xmlNode* aParent, const char* aName) {
  for (xmlNode* C : Elements(aParent))
    if (xmlStrEqual(C->name, X(aName))) return C;
  return nullptr;
}

inline std::vector<xmlNode*> ChildrenNamed(const xmlNode* aParent, const char* aName) {
  std::vector<xmlNode*> Out;
  for (xmlNode* C : Elements(aParent))
    if (xmlStrEqual(C->name, X(aName))) Out.push_back(C);
  return Out;
}

inline xmlNode* PathFrom(const xmlNode* aFrom, std::initializer_list<const char*> aNames) {
  const xmlNode* N = aFrom;
  for (const char* Name : aNames) {
    if (!N) return nullptr;
    N = ChildOf(N, Name);
  }
  return const_cast<xmlNode*>(N);
}

// A saved file parsed back by libxml2.
class TReadBack {
 public:
  explicit TReadBack(const std::string& aPath) : FDoc(xmlReadFile(aPath.c_str(), nullptr, XML_PARSE_NONET)) {}
  bool Ok() const { return FDoc != nullptr; }
  xmlDoc* Doc() const { return FDoc.get(); }
  xmlNode* Root() const { return FDoc ? xmlDocGetRootElement(FDoc.get()) : nullptr; }
  // A path of element names below the root "Файл".
  xmlNode* At(std::initializer_list<const char*> aNames) const { return PathFrom(Root(), aNames); }

 private:
  struct TFree {
    void operator()(xmlDoc* D) const { xmlFreeDoc(D); }
  };
  std::unique_ptr<xmlDoc, TFree> FDoc;
};

// Each test builds its document in a folder of its own and reads the saved file back.
class DocumentTest : public ::testing::Test {
 protected:
  static constexpr const char* kName = "ON_NSCHFDOPPR_2ZZ-2_2ZX-1_20200121_0A1B2C3D-0000-4000-8000-00000000ABCD.xml";

  std::unique_ptr<upd::TXMLDeliveryNote> NewNote(const std::string& aName = kName) {
    return std::make_unique<upd::TXMLDeliveryNote>(Folder.File16(aName));
  }
  TReadBack SaveAndRead(upd::TXMLDeliveryNote& aNote, const std::string& aName = kName) {
    aNote.Save();
    return TReadBack(Folder.File(aName));
  }

  TTempFolder Folder;
};

}  // namespace doctest
