#pragma once
// One XML part of a package read as a stream of nodes with libxml2's xmlTextReader: no tree of
// the part is ever built, so a sheet of a million cells costs no more memory than one of ten.
//
// The part is untrusted: no DTD is loaded, no entity is substituted, nothing is fetched from the
// network, and a part that declares a document type at all is refused (package parts never
// have one; it is how entity expansion attacks start). Malformed XML, a refused part and the
// package's own failures raise EXLSError EXLS_XLSXDAMAGED naming the file and the part.
//
// Names are compared as pointers: element and attribute names come interned from the parser's
// dictionary, and Intern gives the same pointer for the same name.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "reader/ZipPackage.h"

extern "C" {
typedef struct _xmlTextReader xmlTextReader;
}

namespace upd {

class TXmlPart {
 public:
  enum TNode { ndOther, ndElement, ndEnd, ndText };

  // AOnBytes, when given, hears of every block of bytes the part delivers (for progress).
  TXmlPart(TZipPackage& APackage, std::unique_ptr<TZipPart> APart, std::function<void(uint64_t)> AOnBytes = {});
  ~TXmlPart();
  TXmlPart(const TXmlPart&) = delete;
  TXmlPart& operator=(const TXmlPart&) = delete;

  // The next node; false at the end of the part.
  bool Next();
  TNode Node() const { return FNode; }
  // Element depth: the root element is at 0.
  int Depth() const;
  // Of an element (start or end): its local name, interned.
  const char* Name() const;
  // Of an element start: whether it is written <x/>, which gives no end node.
  bool IsEmptyElement() const;
  // Of a text node (also white space and CDATA).
  std::string_view Text() const;
  // Moves past the current element's content: the next Next() gives the node after its end.
  void Skip();
  // The text of the current element start up to its end (text of child elements included),
  // leaving the part at its end node.
  std::string ElementText();

  // Attributes of the current element start, one after the other; back on the element at the
  // end (false). Names are local names, interned; the namespace is the attribute's own.
  bool NextAttribute();
  const char* AttributeName() const;
  const char* AttributeNamespace() const;
  std::string_view AttributeValue() const;

  const char* Intern(const char* AName);
  const std::string& PartName() const { return FPartName; }
  // Bytes of the part unpacked so far.
  uint64_t BytesRead() const { return FPart->BytesRead(); }
  [[noreturn]] void Fail(const std::string& AReason) const;

 private:
  static int ReadCallback(void* AContext, char* ABuffer, int ALength);
  static int CloseCallback(void* AContext);

  TZipPackage& FPackage;
  std::unique_ptr<TZipPart> FPart;
  std::function<void(uint64_t)> FOnBytes;
  std::string FPartName;
  xmlTextReader* FReader = nullptr;
  TNode FNode = ndOther;
  // A failure of the package inside the read callback, which libxml2's C frames cannot carry.
  std::exception_ptr FPending;
  std::string FXmlError;
  bool FSkipped = false;
  int FSkipResult = 0;
};

}  // namespace upd
