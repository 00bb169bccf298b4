// A sheet: what it owns, its name, protection, outline groups, merged areas and the copy of
// another sheet's content.

#include "workbook/XLSWorkbook.h"

#include <algorithm>

namespace upd {

// Builds a sheet around collections it owns alone, while the format tables come from outside
// through one shared pointer. Grouping and copying go through lookups that make a missing row,
// column or cell on demand, so they can enlarge the sheet. The merge and used-area queries only
// read. Password, verifier and option word form one protection state that is set, cleared and
// copied together. A copy is meant to fill an empty sheet and leaves its name, list position and
// selection alone.
TSheet::TSheet(TWorkbook* AWorkbook, TCommonWorkbookCellData* ACommonWorkbookCellData)
    : FWbk(AWorkbook),
      FCommonWorkbookCellData(ACommonWorkbookCellData),
      FCells(std::make_unique<TCells>(this, ACommonWorkbookCellData)),
      FColumns(std::make_unique<TColumns>(this, ACommonWorkbookCellData)),
      FRows(std::make_unique<TRows>(this, ACommonWorkbookCellData)),
      FRanges(std::make_unique<TRanges>(this)),
      FPageSetup(std::make_unique<TPageSetup>(this)),
      FPageBreaks(std::make_unique<TCellCoords>()),
      FImages(std::make_unique<TXLSImages>()) {}

TSheet::~TSheet() = default;

void TSheet::GroupRows(uint16_t ARowFrom, uint16_t ARowTo) {
  // The counter is an int because ARowTo may be 65535: a uint16_t counter would wrap to 0 there
  // and the loop would never end.
  for (int R = ARowFrom; R <= ARowTo; ++R) FRows->GetRow(static_cast<uint16_t>(R))->IncOutlineLevel();
}

void TSheet::UnGroupRows(uint16_t ARowFrom, uint16_t ARowTo) {
  for (int R = ARowFrom; R <= ARowTo; ++R) FRows->GetRow(static_cast<uint16_t>(R))->DecOutlineLevel();
}

void TSheet::GroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo) {
  // As with rows, an int counter lets the loop end when AColumnTo is 255, the highest value of its
  // type.
  for (int C = AColumnFrom; C <= AColumnTo; ++C) FColumns->GetColumn(static_cast<uint16_t>(C))->IncOutlineLevel();
}

void TSheet::UnGroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo) {
  for (int C = AColumnFrom; C <= AColumnTo; ++C) FColumns->GetColumn(static_cast<uint16_t>(C))->DecOutlineLevel();
}

bool TSheet::FindMergedRectContainingCellCoord(uint16_t ARow, uint8_t AColumn, TRangeRect& ARect) const {
  for (int I = 0; I < FRanges->RangesCount(); ++I) {
    const TRange* R = FRanges->GetRange(I);
    if (R->Merged() && R->FindRectContainingCellCoord(ARow, AColumn, ARect)) return true;
  }
  return false;
}

bool TSheet::FindMergedRectContainingCell(const TCell& ACell, TRangeRect& ARect) const {
  // Tested before the cast below: narrowed to 8 bits, column 256 would become 0 and match a merged
  // area at the left edge.
  if (ACell.Col() > kXLSMaxColumn) return false;
  return FindMergedRectContainingCellCoord(ACell.Row(), static_cast<uint8_t>(ACell.Col()), ARect);
}

void TSheet::ProtectWithMode(const std::string& APassword, uint16_t AProtectMode) {
  // Computed before any field is written, since a password over 15 characters throws here and the
  // old protection must survive that.
  const uint16_t Verifier = PasswordVerifier(APassword);
  FProtectPassword = APassword;
  FProtectPasswordHash = Verifier;
  FProtectMode = AProtectMode;
}

bool TSheet::UnProtect(const std::string& APassword) {
  // Only verifiers are compared, so this also works for a sheet read from a file, which has no
  // password text. An unprotected sheet holds 0, which PasswordVerifier never returns, so the
  // answer is then false. A password over 15 characters throws instead of returning false.
  if (PasswordVerifier(APassword) != FProtectPasswordHash) return false;
  UnProtectWithoutPassword();
  return true;
}

void TSheet::UnProtectWithoutPassword() {
  FProtectPassword.clear();
  FProtectPasswordHash = 0;
  FProtectMode = 0x4400;
}

void TSheet::Freeze(uint16_t ARow, uint8_t AColumn) {
  FWindowOptions.FreezePoint.Row = ARow;
  FWindowOptions.FreezePoint.Column = AColumn;
}

bool TSheet::GetUsedRect(TRangeRect& ARect) const {
  if (FCells->Count() == 0) return false;
  // The bounds start reversed so that the first cell replaces all four. Cells at row 3, column 2
  // and row 10, column 1 give rows 3 to 10 and columns 1 to 2. The empty sheet has to leave
  // earlier, or these reversed bounds would be the result.
  int RowFrom = kXLSMaxRow, RowTo = 0, ColFrom = kXLSMaxColumn, ColTo = 0;
  for (int I = 0; I < FCells->Count(); ++I) {
    const TCell* C = FCells->GetItem(I);
    RowFrom = std::min<int>(RowFrom, C->Row());
    RowTo = std::max<int>(RowTo, C->Row());
    ColFrom = std::min<int>(ColFrom, C->Col());
    ColTo = std::max<int>(ColTo, C->Col());
  }
  TRangeRect R;
  R.RowFrom = static_cast<uint16_t>(RowFrom);
  R.RowTo = static_cast<uint16_t>(RowTo);
  R.ColumnFrom = static_cast<uint8_t>(ColFrom);
  R.ColumnTo = static_cast<uint8_t>(ColTo);
  ARect = R;
  return true;
}

void TSheet::CopyFrom(const TSheet& ASource) {
  // The loops below add to this sheet's collections while they read the source's, so the two must
  // be different sheets.
  if (&ASource == this) return;
  // Cells first: with no rows or columns yet, a new cell takes no format of its own before
  // CopyFrom gives it the source's.
  for (int I = 0; I < ASource.FCells->Count(); ++I) {
    const TCell* Src = ASource.FCells->GetItem(I);
    FCells->GetCell(Src->Row(), Src->Col())->CopyFrom(*Src);
  }
  for (int I = 0; I < ASource.FRows->Count(); ++I) {
    const TRow* Src = ASource.FRows->GetItem(I);
    FRows->GetRow(Src->Index())->AssignSettings(*Src);
  }
  for (int I = 0; I < ASource.FColumns->Count(); ++I) {
    const TColumn* Src = ASource.FColumns->GetItem(I);
    FColumns->GetColumn(Src->Index())->AssignSettings(*Src);
  }
  FRanges->AddCopies(*ASource.FRanges);
  FPageSetup->Assign(*ASource.FPageSetup);
  FPageBreaks->AddCellCoords(*ASource.FPageBreaks);
  for (int I = 0; I < ASource.FImages->Count(); ++I) {
    const TXLSImage* Src = ASource.FImages->GetItem(I);
    // The list takes ownership of what it is given, so each picture gets a new object and the
    // source keeps its own.
    auto Img = std::make_unique<TXLSImage>();
    Img->SetFileName(Src->FileName());
    Img->SetLeftColumn(Src->LeftColumn());
    Img->SetTopRow(Src->TopRow());
    Img->SetRightColumn(Src->RightColumn());
    Img->SetBottomRow(Src->BottomRow());
    Img->SetStretchToWidthPx(Src->StretchToWidthPx());
    Img->SetStretchToHeightPx(Src->StretchToHeightPx());
    Img->SetLeftColumnOffsetPx(Src->LeftColumnOffsetPx());
    Img->SetTopRowOffsetPx(Src->TopRowOffsetPx());
    // A picture read from a file has no file name: without its bytes the copy would show nothing.
    if (Src->ImageData()) Img->SetImageData(*Src->ImageData());
    FImages->AddItem(std::move(Img));
  }
  // These settings replace the target's own. FSelected is not among them, so a copy of a selected
  // sheet does not become selected too.
  FWindowOptions = ASource.FWindowOptions;
  FVisible = ASource.FVisible;
  FProtectPassword = ASource.FProtectPassword;
  FProtectPasswordHash = ASource.FProtectPasswordHash;
  FProtectMode = ASource.FProtectMode;
}

void TSheet::SetName(const std::u16string& AValue) {
  // A sheet built without a workbook has no list to check against and takes any name, even an
  // empty one. A refused name throws before FName changes.
  TXLSErrorCode Code = FWbk ? FWbk->CheckSheetName(AValue) : EXLS_NOERROR;
  if (Code != EXLS_NOERROR) throw EXLSError(Code);
  FName = AValue;
}

}  // namespace upd
