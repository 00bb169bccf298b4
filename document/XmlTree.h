#pragma once
// What both document builders do with a libxml2 tree: find and add elements by name, set
// attributes and texts from UTF-16 values, name the file, and write it out whole. Internal to
// document/; callers see the builders only.

#include <libxml/tree.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace upd::xmltree {

using TNode = xmlNode*;

inline const xmlChar* X(const char* aText) { return reinterpret_cast<const xmlChar*>(aText); }
inline const xmlChar* X(const std::string& aText) { return X(aText.c_str()); }

// UTF-8 for libxml2, without the characters XML 1.0 cannot carry at all (not even as a
// character reference): one of them in a cell would make the whole file unreadable.
std::string ToUtf8(const std::u16string& aText);

bool IsElement(TNode aNode, const char* aName);
// The first child element of that name, or null.
TNode FindChild(TNode aParent, const char* aName);
TNode AppendChild(TNode aParent, const char* aName);
// The first child element of that name; a missing one is created at the end of the parent.
TNode Child(TNode aParent, const char* aName);
TNode Path(TNode aFrom, std::initializer_list<const char*> aNames);
// A new element placed among its parent's children by aOrder (the names in the order the schema
// wants them): after every child whose name comes earlier or is the same, before the rest.
TNode InsertInOrder(TNode aParent, const char* aName, std::initializer_list<const char*> aOrder);
// Removes the first child element of that name with its subtree, when there is one.
void RemoveChild(TNode aParent, const char* aName);
void FreeNode(TNode aNode);

void SetAttrUtf8(TNode aNode, const char* aName, const std::string& aValue);
void SetAttr(TNode aNode, const char* aName, const std::u16string& aValue);
// Sets the attribute, unchanged, only when the value is not blank; returns whether it did.
bool SetAttrIfNotBlank(TNode aNode, const char* aName, const std::u16string& aValue);
// Replaces the element's content by one text.
void SetText(TNode aNode, const std::string& aUtf8);

// The attributes of "Документ" both formats write alike, in this order: "КНД", "Функция" (status 2,
// a document of transfer: "ДОП"; status 1, the transfer document that is also the invoice:
// "СЧФДОП"), "ПоФактХЖ", "НаимДокОпр" (the name the format gives each), and the date and time of
// now.
void SetDocumentHeading(TNode aDoc, int aStatus = 2);

// The parts of an address given in one line: where a consignor or consignee is.
// A consignor or consignee block (УчастникТип) from the form's four values: a taxpayer number of
// 12 characters gives an entrepreneur (surname, name and patronymic from the name, a leading "ИП"
// left out), any other a legal entity; the address in one line as "АдрИнф" in Russia (with the
// country's name where the format wants it).
void FillShipper(TNode aBlock, const std::u16string& aName, const std::u16string& aITN, const std::u16string& aKPP,
                 const std::u16string& aAddress, bool aCountryName);

// A new document with its root element; raises upd::Exception when memory runs out.
xmlDoc* NewDocument(const char* aRootName);

// The file identifier: the file name without the folders and without the extension.
std::u16string FileIdentifier(const std::u16string& aPath);

// The encoder every document is written with: UTF-8 to windows-1251 by a table, a character the
// code page lacks reported to libxml2, which writes a character reference in its place. It gives
// the bytes libxml2's own (iconv) encoder gives, without the per-call cost of iconv, which took a
// twentieth of a large note's conversion. Static: closing a buffer leaves it alone.
xmlCharEncodingHandlerPtr Windows1251Encoder();

// The goods rows of a document, written out one by one as each is finished instead of kept as
// nodes: a note of tens of thousands of rows would otherwise hold them all as libxml2 nodes, at
// kilobytes a row. A placeholder stands in the table where the rows go; each row is built in its
// place before it, with the document built so far around it (so that what checks a row needs a
// tree for can run on it), then serialized exactly as the whole document's serialization would
// write it there, and freed. SaveDocument puts the rows' text in the placeholder's place.
class TRowSpool {
 public:
  TRowSpool() = default;
  ~TRowSpool();
  TRowSpool(const TRowSpool&) = delete;
  TRowSpool& operator=(const TRowSpool&) = delete;

  // The rows go at the end of aTable's children as they stand now.
  void Open(TNode aTable);
  // A new, empty row element in its place after the rows before it.
  TNode NewRow(const char* aName);
  // The finished row, written out and freed; raises upd::Exception when memory runs out.
  void Close(TNode aRow);
  // How many rows were written out.
  int Count() const { return FCount; }
  // The placeholder: where the rows stand among the table's children.
  TNode Place() const { return FPlace; }
  // The rows' text, in windows-1251, each row indented and on lines of its own.
  const std::vector<std::string>& Text() const { return FText; }

 private:
  TNode FPlace = nullptr;
  int FCount = 0;
  int FLevel = 0;  // the rows' depth below the root
  // In chunks, so that growing never copies what is already written.
  std::vector<std::string> FText;
  std::string FRow;  // the row being written, in UTF-8
};

// Writes the document to aPath in windows-1251, indented two spaces per level, replacing an
// existing file only once the new one is complete; aRows, when given, are the document's rows
// kept outside the tree. A failure raises upd::Exception, leaves no temporary file behind and an
// existing file untouched.
void SaveDocument(xmlDoc* aDoc, const std::u16string& aPath, const TRowSpool* aRows = nullptr);

}  // namespace upd::xmltree
