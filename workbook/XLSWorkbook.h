#pragma once
// The in-memory workbook: a TWorkbook owns its sheets and the tables all cells share; a TSheet owns
// its cells (and rows, columns, ranges, print settings and pictures); cells are kept in a hashed
// store and found by their coordinates.
//
// Lookups never fail for a valid coordinate: an absent cell comes back as the collection's one
// temporary, unstored item, which the next lookup miss in the same collection destroys. Setters
// store it. A caller must not keep a temporary item across another lookup in its collection, nor
// across an editing operation (insert, delete, copy or move of rows, columns or cell ranges),
// which destroys the temporary items of the collections it changes.
//
// The model by piece, each a header in workbook/ with its source: XLSCells.h (items, the store
// of their collections, and cells; the items' format properties are in XLSItemFormat.cpp),
// XLSRowsColumns.h, XLSRanges.h, XLSPageSetup.h, and this header: the sheet (XLSSheet.cpp; its
// editing operations, with those of the collections, in XLSSheetEdits.cpp) and the workbook with
// its list of sheets (XLSWorkbook.cpp). XLSFormatSetters.def lists the format setters. This
// header includes every piece.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/HList.h"
#include "workbook/Variant.h"
#include "workbook/XLSCells.h"
#include "workbook/XLSError.h"
#include "workbook/XLSFont.h"
#include "workbook/XLSFormat.h"
#include "workbook/XLSFormatStr.h"
#include "workbook/XLSFormatXF.h"
#include "workbook/XLSImages.h"
#include "workbook/XLSMeasure.h"
#include "workbook/XLSPageSetup.h"
#include "workbook/XLSRanges.h"
#include "workbook/XLSRects.h"
#include "workbook/XLSRowsColumns.h"

namespace upd {

// The 16-bit password verifier of the binary document formats, over the 8-bit characters of the
// password: the value a file's protection records hold ("password" gives 0x83AF). A password
// longer than 15 characters raises Exception "Sheet protection password must have 0-15
// characters.".
uint16_t PasswordVerifier(std::string_view APassword);

class TWorkbook;
class TSheets;

// Supplied by the formula and drawing libraries, which build on this one.
class TXLSLinkTable;
class TCellValidations;
class TCellComments;

// A part of the model that a library built on this one supplies (the link table, data
// validations, cell comments). The owner holds it through this base, so that it can clear and
// destroy the part without knowing its type; the supplying library attaches it.
class TModelPart {
 public:
  virtual ~TModelPart() = default;
  // Called by TWorkbook::Clear on the link table.
  virtual void Clear() {}
};

template <typename T>
class TModelPartSlot {
 public:
  T* Get() const { return FView; }
  // U derives from both T and TModelPart (usually U is T).
  template <typename U>
  void Attach(std::unique_ptr<U> APart) {
    FView = APart.get();
    FOwned = std::move(APart);
  }
  void Clear() {
    if (FOwned) FOwned->Clear();
  }

 private:
  std::unique_ptr<TModelPart> FOwned;
  T* FView = nullptr;
};

// How a sheet shows in its window.
struct TSheetWindowOptions {
  bool DisplayGrids = true;
  bool DisplayRightToLeft = false;
  bool DisplayRowColHeaders = true;
  bool DisplayZero = true;
  // The top-left cell of the lower-right pane; row 0, column 0 = no frozen panes.
  TCellCoord FreezePoint;
  uint8_t ZoomPercent = 100;
  bool PageBreakPreview = false;
};

class TSheet {
 public:
  TSheet(TWorkbook* AWorkbook, TCommonWorkbookCellData* ACommonWorkbookCellData);
  ~TSheet();
  TSheet(const TSheet&) = delete;
  TSheet& operator=(const TSheet&) = delete;

  TWorkbook* Workbook() const { return FWbk; }
  TCells* Cells() const { return FCells.get(); }
  TColumns* Columns() const { return FColumns.get(); }
  TRows* Rows() const { return FRows.get(); }
  TRanges* Ranges() const { return FRanges.get(); }
  TPageSetup* PageSetup() const { return FPageSetup.get(); }
  TCellCoords* PageBreaks() const { return FPageBreaks.get(); }
  TXLSImages* Images() const { return FImages.get(); }
  TCellValidations* CellValidations() const { return FCellValidations.Get(); }
  TCellComments* CellComments() const { return FCellComments.Get(); }
  TModelPartSlot<TCellValidations>& CellValidationsSlot() { return FCellValidations; }
  TModelPartSlot<TCellComments>& CellCommentsSlot() { return FCellComments; }
  TCommonWorkbookCellData* CommonWorkbookCellData() const { return FCommonWorkbookCellData; }

  // Position in the workbook's sheet list; -1 when the sheet is not in it.
  int Index() const { return FIndex; }
  void SetIndex(int AValue) { FIndex = AValue; }

  const std::u16string& Name() const { return FName; }
  // Checks the name against the workbook's sheets first (EXLSError with the check's code). The
  // sheet's own current name counts as taken.
  void SetName(const std::u16string& AValue);

  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue) { FVisible = AValue; }
  bool Selected() const { return FSelected; }
  void SetSelected(bool AValue) { FSelected = AValue; }

  // Sheet protection as read from a file: the password verifier (0 = not protected) and the
  // protection option word.
  uint16_t ProtectPasswordHash() const { return FProtectPasswordHash; }
  void SetProtectPasswordHash(uint16_t AValue) { FProtectPasswordHash = AValue; }
  uint16_t ProtectMode() const { return FProtectMode; }
  void SetProtectMode(uint16_t AValue) { FProtectMode = AValue; }
  // The password last given to Protect (empty for a sheet read from a file).
  const std::string& ProtectPassword() const { return FProtectPassword; }
  bool IsProtected() const { return FProtectPasswordHash != 0; }
  // Keeps the password and its verifier (PasswordVerifier, whose exception leaves everything as
  // it was); Protect uses the protection option word 0x4400. The model itself restricts nothing.
  void Protect(const std::string& APassword) { ProtectWithMode(APassword, 0x4400); }
  void ProtectWithMode(const std::string& APassword, uint16_t AProtectMode);
  // With the right password: clears password and verifier, puts the option word back to 0x4400
  // and returns true; otherwise returns false and changes nothing.
  bool UnProtect(const std::string& APassword);
  void UnProtectWithoutPassword();

  TSheetWindowOptions& WindowOptions() { return FWindowOptions; }
  const TSheetWindowOptions& WindowOptions() const { return FWindowOptions; }
  void SetWindowOptions(const TSheetWindowOptions& AValue) { FWindowOptions = AValue; }
  // Freezes the panes above ARow and left of AColumn.
  void Freeze(uint16_t ARow, uint8_t AColumn);
  void UnFreeze() { Freeze(0, 0); }

  // The smallest rectangle holding every stored cell (formatted blank cells too); false, with
  // ARect untouched, when the sheet stores no cell.
  bool GetUsedRect(TRangeRect& ARect) const;

  // Takes over the content of another sheet of the same workbook: cells (value, attributes,
  // format), rows, columns, ranges, page setup, page breaks, pictures (with their bytes), window
  // options, visibility and protection. Cell notes and data validations, which other libraries
  // attach, are not copied. For a sheet that is still empty.
  void CopyFrom(const TSheet& ASource);

  // Outline groups: one level up (Group) or down (UnGroup) for every row or column of the span,
  // looked up with GetRow/GetColumn, so absent ones become stored. Reversed bounds do nothing.
  void GroupRows(uint16_t ARowFrom, uint16_t ARowTo);
  void UnGroupRows(uint16_t ARowFrom, uint16_t ARowTo);
  void GroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo);
  void UnGroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo);

  // Walks the ranges in order: in the first merged range with a rectangle holding the cell, ARect
  // gets the last such rectangle of that range and the result is true; false (ARect untouched)
  // when no merged range holds the cell.
  bool FindMergedRectContainingCellCoord(uint16_t ARow, uint8_t AColumn, TRangeRect& ARect) const;
  bool FindMergedRectContainingCell(const TCell& ACell, TRangeRect& ARect) const;

 private:
  friend class TSheets;
  friend class TRows;
  friend class TColumns;
  friend class TCells;
  // Sets the name without the check: the list has checked it.
  void AssignName(const std::u16string& AValue) { FName = AValue; }

  // The editing operations behind TRows, TColumns and TCells; ARows picks rows or columns.
  // Drops the cells and the rows (or columns) whose row (or column) AMap gives -1 and moves the
  // others to what it gives.
  void RemapSpan(bool ARows, const std::function<int(int)>& AMap);
  void InsertSpan(bool ARows, int AFirst, int ACount);
  void DeleteSpan(bool ARows, int AFirst, int ALast);
  void CopyBlock(const TRangeRect& ASource, int ADestRow, int ADestColumn, bool AMove);
  void CopySpanSettings(bool ARows, int AFirst, int ALast, int ADest, bool AMove);

  TWorkbook* FWbk;
  TCommonWorkbookCellData* FCommonWorkbookCellData;
  std::unique_ptr<TCells> FCells;
  std::unique_ptr<TColumns> FColumns;
  std::unique_ptr<TRows> FRows;
  std::unique_ptr<TRanges> FRanges;
  int FIndex = -1;
  std::u16string FName;
  std::unique_ptr<TPageSetup> FPageSetup;
  std::unique_ptr<TCellCoords> FPageBreaks;
  std::unique_ptr<TXLSImages> FImages;
  std::string FProtectPassword;
  uint16_t FProtectPasswordHash = 0;
  uint16_t FProtectMode = 0x4400;
  TSheetWindowOptions FWindowOptions;
  TModelPartSlot<TCellValidations> FCellValidations;
  TModelPartSlot<TCellComments> FCellComments;
  bool FVisible = true;
  bool FSelected = false;
};

class TSheets {
 public:
  explicit TSheets(TWorkbook* AWorkbook);
  ~TSheets();
  TSheets(const TSheets&) = delete;
  TSheets& operator=(const TSheets&) = delete;

  int Count() const { return static_cast<int>(FSheets.size()); }
  // 0-based; EListError "List index (N) out of bounds !" outside 0..Count-1.
  TSheet* GetSheet(int Ind) const;
  // First sheet whose name equals ASheetName exactly (case-sensitive), or nullptr.
  TSheet* GetSheetByName(const std::u16string& ASheetName) const;
  // Checks the name, appends a new sheet with it and gives it its position. EXLSError on a bad name.
  TSheet* Add(const std::u16string& ASheetName);
  // EXLS_NOERROR, EXLS_BADSHEETNAMELENGTH (empty or longer than 255 UTF-16 units) or
  // EXLS_BADSHEETNAME (blank, or the exact name of a sheet already in the list).
  TXLSErrorCode CheckSheetName(const std::u16string& ASheetName) const;
  // Gives every sheet its list position.
  void UpdateIndex();

  // The list edits; each leaves every sheet's Index equal to its position. A position outside the
  // list raises EListError "List index (N) out of bounds !" before anything changes.
  //
  // Add, then Move from the end to ADestInd (0..Count).
  TSheet* AddTo(int ADestInd, const std::u16string& ASheetName);
  // Takes the sheet out at ASourceInd and puts it in at ADestInd (both 0..Count-1).
  void Move(int ASourceInd, int ADestInd);
  // Destroys the sheet.
  void Delete(int Ind);
  // Does nothing when no sheet has the name.
  void DeleteByName(const std::u16string& ASheetName);
  void Clear();
  // A new sheet named ANewSheetName (checked as Add checks it) with the content of the sheet at
  // ASourceInd (TSheet::CopyFrom), put in at ADestInd (0..Count). Not selected.
  TSheet* Copy(int ASourceInd, int ADestInd, const std::u16string& ANewSheetName);
  TWorkbook* Workbook() const { return FWbk; }

 private:
  std::vector<std::unique_ptr<TSheet>> FSheets;
  TWorkbook* FWbk;
};

class TWorkbook {
 public:
  // Makes the tables, the palette and ASheetCount sheets "Sheet1", "Sheet2"...; sheet 0 is selected.
  explicit TWorkbook(int ASheetCount = 1);
  ~TWorkbook();
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  TSheets* Sheets() const { return FSheets.get(); }
  TFormatStrings* FormatStrings() const { return FFormatStrings.get(); }
  TVirtualFontTable* FontTable() const { return FFontTable.get(); }
  TVirtualXFTable* XFTable() const { return FXFTable.get(); }
  TXLPalette* Palette() const { return FPalette.get(); }
  // The link table, once the formula library has attached it (nullptr before).
  TXLSLinkTable* LinkTable() const { return FLinkTable.Get(); }
  TModelPartSlot<TXLSLinkTable>& LinkTableSlot() { return FLinkTable; }
  TCommonWorkbookCellData* CommonWorkbookCellData() { return &FCommonWorkbookCellData; }

  TSheet* SheetByName(const std::u16string& ASheetName) const { return FSheets->GetSheetByName(ASheetName); }
  TXLSErrorCode CheckSheetName(const std::u16string& ASheetName) const { return FSheets->CheckSheetName(ASheetName); }

  // Drops every sheet and makes the format strings, font and XF tables anew; clears the link
  // table and the protection. The palette and the processing state stay.
  void Clear();
  void SetProcessingState(TXLSProcessingState AState) { FCommonWorkbookCellData.ProcessingState = AState; }
  TXLSProcessingState ProcessingState() const { return FCommonWorkbookCellData.ProcessingState; }

  // Workbook protection as read from a file: the password verifier, 0 = not protected.
  uint16_t ProtectPasswordHash() const { return FProtectPasswordHash; }
  void SetProtectPasswordHash(uint16_t AValue) { FProtectPasswordHash = AValue; }
  const std::string& ProtectPassword() const { return FProtectPassword; }
  bool IsProtected() const { return FProtectPasswordHash != 0; }
  // As the sheet's protection, without an option word.
  void Protect(const std::string& APassword);
  bool UnProtect(const std::string& APassword);
  void UnProtectWithoutPassword();

 private:
  void MakeTables();

  // The tables come first so that they outlive the sheets whose items point at them.
  std::unique_ptr<TXLPalette> FPalette;
  std::unique_ptr<TFormatStrings> FFormatStrings;
  std::unique_ptr<TVirtualFontTable> FFontTable;
  std::unique_ptr<TVirtualXFTable> FXFTable;
  TCommonWorkbookCellData FCommonWorkbookCellData;
  std::string FProtectPassword;
  uint16_t FProtectPasswordHash = 0;
  TModelPartSlot<TXLSLinkTable> FLinkTable;
  std::unique_ptr<TSheets> FSheets;
};

}  // namespace upd
