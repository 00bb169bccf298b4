#pragma once
// The link table of a workbook: the documents that 3-D references and names point into (this
// workbook, add-in functions, other workbooks), the external-sheet entries that formulas refer
// to by position, and the names. It is filled from the SUPBOOK, EXTERNSHEET, EXTERNNAME and NAME
// records of the workbook globals, turns sheet and name references of formulas into text, and
// hands the defined names to the reader's after-stream step.
//
// Record bodies come straight from the file: every read is bounds-checked, and malformed data
// raises EXLSError EXLS_INVALIDLINKTABLE.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Lists.h"
#include "workbook/XLSRects.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

enum TXLSBuiltInName {
  binNoName,
  binConsolidateArea,
  binAutoOpen,
  binAutoClose,
  binExtract,
  binDatabase,
  binCriteria,
  binPrintArea,
  binPrintTitles,
  binRecorder,
  binDataForm,
  binAutoActivate,
  binAutoDeactivate,
  binSheetTitle,
  binFilterDatabase,
};

// The name text that stands for a built-in name (empty for binNoName).
std::u16string BuiltInNameText(TXLSBuiltInName ABuiltInName);
// The built-in name of a NAME record's code 0..13; binNoName for any other code.
TXLSBuiltInName BuiltInNameFromCode(int ACode);

enum TXLSLinkType {
  tlUnknown,
  tlLocalRef,
  tlLocalRect,
  tl3dRef,
  tl3dRefMsheet,
  tl3dRect,
  tlSheet,
  tlName,
  tlExternalName,
  tlExternal3dRef,
  tlExternal3dRect,
};

// Argument and result of TXLSLinkTable::CompileLinkText.
struct TXLSLinkParameters {
  std::u16string LinkText;
  TXLSLinkType LinkType = tlUnknown;
  uint16_t ExternSheetIndex = 0;
  uint16_t RowFrom = 0;
  uint16_t RowTo = 0;
  uint8_t ColumnFrom = 0;
  uint8_t ColumnTo = 0;
  bool RowFromIsAbsolute = false;
  bool RowToIsAbsolute = false;
  bool ColumnFromIsAbsolute = false;
  bool ColumnToIsAbsolute = false;
  uint16_t NameIndex = 0;
};

// One EXTERNSHEET entry: a document of the link table and a span of its sheets.
struct TLinkTableItem {
  uint16_t Document = 0;
  uint16_t SheetFrom = 0;
  uint16_t SheetTo = 0;
};
using PLinkTableItem = TLinkTableItem*;

// A defined name of this workbook or a name of another document.
class TXLSLinkName {
 public:
  TXLSLinkName();

  const std::u16string& Name() const { return FName; }
  void SetName(std::u16string AValue) { FName = std::move(AValue); }
  // The sheet the name belongs to (a position in its document's sheet list); 0xFFFF = none.
  uint16_t SheetIndex() const { return FSheetIndex; }
  void SetSheetIndex(uint16_t AValue) { FSheetIndex = AValue; }
  TRangeRects* Area() const { return FArea.get(); }
  TXLSBuiltInName BuiltInName() const { return FBuiltInName; }
  void SetBuiltInName(TXLSBuiltInName AValue) { FBuiltInName = AValue; }
  // The record body the name was read from.
  const std::string& RawData() const { return FRawData; }
  void SetRawData(std::string AValue) { FRawData = std::move(AValue); }

 private:
  std::u16string FName;
  uint16_t FSheetIndex = 0xFFFF;
  std::unique_ptr<TRangeRects> FArea;
  TXLSBuiltInName FBuiltInName = binNoName;
  std::string FRawData;
};

// One document of the link table.
class TXLSLinkDocument {
 public:
  TXLSLinkDocument() = default;
  TXLSLinkDocument(const TXLSLinkDocument&) = delete;
  TXLSLinkDocument& operator=(const TXLSLinkDocument&) = delete;

  // The path of another workbook; empty for this workbook and for add-ins.
  const std::u16string& DocumentName() const { return FDocumentName; }
  void SetDocumentName(std::u16string AValue) { FDocumentName = std::move(AValue); }
  bool IsLocal() const { return FIsLocal; }
  void SetIsLocal(bool AValue) { FIsLocal = AValue; }
  bool IsAddin() const { return FIsAddin; }
  void SetIsAddin(bool AValue) { FIsAddin = AValue; }
  bool IsExternal() const { return !FIsLocal && !FIsAddin; }
  // The SUPBOOK record body the document was read from.
  const std::string& RawData() const { return FRawData; }
  void SetRawData(std::string AValue) { FRawData = std::move(AValue); }

  // Appends the sheet unless a sheet of exactly that name is listed already.
  void AddSheetName(const std::u16string& ASheetName);
  // Position of the sheet, or 0xFFFF.
  uint16_t GetSheetIndex(const std::u16string& ASheetName) const;
  // EListError "List index (N) out of bounds" outside 0..SheetsCount-1.
  std::u16string GetSheetName(int Index) const;
  int SheetsCount() const { return FSheetNames.Count(); }

  // Appends a name; a built-in name takes its text from the built-in table instead of AName.
  // AArea (may be nullptr) is copied.
  TXLSLinkName* AddName(const std::u16string& AName, const TRangeRects* AArea, TXLSBuiltInName ABuiltInName,
                        uint16_t ASheetIndex);
  TXLSLinkName* AddNameObject(std::unique_ptr<TXLSLinkName> ANewName);
  // EListError outside 0..NamesCount-1.
  TXLSLinkName* GetName(int Index) const;
  // Position of the first name equal to AName, or 0xFFFF.
  uint16_t GetNameIndex(const std::u16string& AName) const;
  int NamesCount() const { return static_cast<int>(FNames.size()); }
  // The name's rectangles as A1 text, each prefixed with 'Sheet'! when the name's sheet is one of
  // this document's sheets, joined by ",".
  std::u16string GetNameArea(int Index) const;

  // Drops the sheet names, the names and the document name.
  void ClearData();

 private:
  std::u16string FDocumentName;
  // Each sheet name held as its UTF-16LE bytes.
  TAnsiStringList FSheetNames;
  std::vector<std::unique_ptr<TXLSLinkName>> FNames;
  bool FIsLocal = false;
  bool FIsAddin = false;
  std::string FRawData;
};

class TXLSLinkTable : public TModelPart {
 public:
  // Starts with this workbook's document as the only one.
  TXLSLinkTable();
  ~TXLSLinkTable() override;
  TXLSLinkTable(const TXLSLinkTable&) = delete;
  TXLSLinkTable& operator=(const TXLSLinkTable&) = delete;

  // One call per record, in file order, with the whole record body.
  void AddSupbook(std::string_view SupbookRawData);
  void AddExternsheet(std::string_view ExternsheetRawData);
  void AddExternname(std::string_view ExternnameRawData);
  void AddName(std::string_view NameRawData);
  // Decodes a NAME record body kept in AName: its text, built-in kind, sheet and area. Options
  // other than plain or built-in (hidden, function and macro names) leave the name unparsed.
  // True when the name got a sheet.
  bool ParseNameData(TXLSLinkName& AName);

  // The text of a sheet reference (tlSheet: 'Sheet', 'A:C', 'C:\dir\[book.xls]Data'), a name of
  // this workbook (tlName) or a name of another document (tlExternalName) into Link.LinkText.
  // False for the other link kinds; EXLS_INVALIDLINKTABLE for positions outside the table.
  bool CompileLinkText(TXLSLinkParameters& Link) const;

  TXLSLinkDocument* LocalDocument() const { return FLocalDocument; }
  // Position of this workbook's document in the document list; 0xFFFF when absent.
  uint16_t LocalDocumentIndex() const;
  int DocumentsCount() const { return static_cast<int>(FXLSLinkDocuments.size()); }
  // EListError outside 0..DocumentsCount-1.
  TXLSLinkDocument* GetDocument(int Index) const;
  int ItemsCount() const { return static_cast<int>(FLinkTableItems.size()); }
  // EListError outside 0..ItemsCount-1.
  PLinkTableItem GetItem(int Index) const;

  // Empties this workbook's document (sheet names, names, document name); it stays local.
  void ClearLocalDocumentData();
  // Drops every document and entry and starts again with a new local document.
  void Clear() override;

 private:
  void MakeLocalDocument();

  std::vector<std::unique_ptr<TXLSLinkDocument>> FXLSLinkDocuments;
  std::vector<std::unique_ptr<TLinkTableItem>> FLinkTableItems;
  TXLSLinkDocument* FLocalDocument = nullptr;
};

// The workbook's link table, attached to the workbook on first use. The reader calls this before
// it hands over the first record of the globals.
TXLSLinkTable& EnsureLinkTable(TWorkbook& AWorkbook);

// Decodes the encoded path form of a SUPBOOK document name (0x01 volume, 0x01 "@" UNC, 0x02
// root, 0x03 directory separator); other names come back unchanged, except that in an 8-bit
// name 0x03 becomes "|".
std::u16string DecodeSupbookPath(const std::u16string& AName, bool AIs8Bit);

}  // namespace upd
