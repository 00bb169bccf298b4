// Editing operations of a sheet: insertion, deletion, copy and move of rows, columns and cell
// rectangles. The collections' entry points check their arguments and hand over to the sheet,
// which renumbers cells, rows and columns and shifts ranges, print settings, page breaks and
// pictures with them.

#include "workbook/XLSWorkbook.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace upd {

// ---------------------------------------------------------------------------------------------
// The collections' entry points

namespace {

// Rows ARowFrom..ARowTo by columns AColumnFrom..AColumnTo, all on the sheet.
TRangeRect Block(int ARowFrom, int ARowTo, int AColumnFrom, int AColumnTo) {
  // The casts cut silently, so callers must have limited the columns to the sheet first: column
  // 300 would turn into 44.
  TRangeRect R;
  R.RowFrom = static_cast<uint16_t>(ARowFrom);
  R.RowTo = static_cast<uint16_t>(ARowTo);
  R.ColumnFrom = static_cast<uint8_t>(AColumnFrom);
  R.ColumnTo = static_cast<uint8_t>(AColumnTo);
  return R;
}

}  // namespace

// Reversed bounds or a right column past the sheet make the call do nothing; the block is not cut
// to fit. The target position is left to CopyBlock, which refuses one outside the sheet and drops
// what would land beyond the last row or column.
void TCells::CopyCellsRange(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ALeftColumn, uint16_t ARightColumn,
                            uint16_t ADestTopRow, uint16_t ADestLeftColumn) {
  if (!FOwner || ATopRow > ABottomRow || ALeftColumn > ARightColumn || ARightColumn > kXLSMaxColumn) return;
  FOwner->CopyBlock(Block(ATopRow, ABottomRow, ALeftColumn, ARightColumn), ADestTopRow, ADestLeftColumn, false);
}

// The same path as the copy, with the flag that makes CopyBlock take the source cells away once it
// has their contents.
void TCells::MoveCellsRange(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ALeftColumn, uint16_t ARightColumn,
                            uint16_t ADestTopRow, uint16_t ADestLeftColumn) {
  if (!FOwner || ATopRow > ABottomRow || ALeftColumn > ARightColumn || ARightColumn > kXLSMaxColumn) return;
  FOwner->CopyBlock(Block(ATopRow, ABottomRow, ALeftColumn, ARightColumn), ADestTopRow, ADestLeftColumn, true);
}

void TRows::InsertRows(int ARowAfter, int RowCountToInsert) {
  // ARowAfter names the row above the new ones: -1 inserts before row 0, and 4 makes row 5 the
  // first new row. The last row is refused because nothing can follow it. InsertSpan ignores a
  // count of zero or less.
  if (!FOwner || ARowAfter < -1 || ARowAfter >= kXLSMaxRow) return;
  FOwner->InsertSpan(true, ARowAfter + 1, RowCountToInsert);
}

void TRows::DeleteRows(uint16_t ATopRow, uint16_t ABottomRow) {
  if (FOwner && ATopRow <= ABottomRow) FOwner->DeleteSpan(true, ATopRow, ABottomRow);
}

void TRows::CopyRows(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ADestTopRow) {
  if (!FOwner || ATopRow > ABottomRow) return;
  // A row copy has two halves: the full-width block brings cells and merged areas, then
  // CopySpanSettings brings the settings of the rows themselves. Both do nothing when the target
  // is the source.
  FOwner->CopyBlock(Block(ATopRow, ABottomRow, 0, kXLSMaxColumn), ADestTopRow, 0, false);
  FOwner->CopySpanSettings(true, ATopRow, ABottomRow, ADestTopRow, false);
}

void TRows::MoveRows(uint16_t ATopRow, uint16_t ABottomRow, uint16_t ADestTopRow) {
  if (!FOwner || ATopRow > ABottomRow) return;
  FOwner->CopyBlock(Block(ATopRow, ABottomRow, 0, kXLSMaxColumn), ADestTopRow, 0, true);
  FOwner->CopySpanSettings(true, ATopRow, ABottomRow, ADestTopRow, true);
}

void TColumns::InsertColumns(int AColumnAfter, int ColumnCountToInsert) {
  // The rule of InsertRows applied to columns: -1 inserts before column 0, and the last column is
  // refused.
  if (!FOwner || AColumnAfter < -1 || AColumnAfter >= kXLSMaxColumn) return;
  FOwner->InsertSpan(false, AColumnAfter + 1, ColumnCountToInsert);
}

void TColumns::DeleteColumns(uint16_t ALeftColumn, uint16_t ARightColumn) {
  if (!FOwner || ALeftColumn > ARightColumn || ALeftColumn > kXLSMaxColumn) return;
  // A right bound past the sheet is cut here, because DeleteSpan does not compare its bounds with
  // the sheet's limit. A left bound past the sheet leaves nothing to delete and has returned
  // already.
  FOwner->DeleteSpan(false, ALeftColumn, std::min<int>(ARightColumn, kXLSMaxColumn));
}

void TColumns::CopyColumns(uint16_t ALeftColumn, uint16_t ARightColumn, uint16_t ADestLeftColumn) {
  if (!FOwner || ALeftColumn > ARightColumn || ALeftColumn > kXLSMaxColumn || ADestLeftColumn > kXLSMaxColumn) return;
  // Unlike the cell range calls, column spans are cut at the last column rather than refused. The
  // cut must come before Block, which narrows to 8 bits.
  const int Right = std::min<int>(ARightColumn, kXLSMaxColumn);
  FOwner->CopyBlock(Block(0, kXLSMaxRow, ALeftColumn, Right), 0, ADestLeftColumn, false);
  FOwner->CopySpanSettings(false, ALeftColumn, Right, ADestLeftColumn, false);
}

void TColumns::MoveColumns(uint16_t ALeftColumn, uint16_t ARightColumn, uint16_t ADestLeftColumn) {
  if (!FOwner || ALeftColumn > ARightColumn || ALeftColumn > kXLSMaxColumn || ADestLeftColumn > kXLSMaxColumn) return;
  const int Right = std::min<int>(ARightColumn, kXLSMaxColumn);
  FOwner->CopyBlock(Block(0, kXLSMaxRow, ALeftColumn, Right), 0, ADestLeftColumn, true);
  FOwner->CopySpanSettings(false, ALeftColumn, Right, ADestLeftColumn, true);
}

// ---------------------------------------------------------------------------------------------
// The sheet's side

namespace {

bool Inside(const TRangeRect& AInner, const TRangeRect& AOuter) {
  // Bounds are inclusive, so a rectangle lies inside itself.
  return AInner.RowFrom >= AOuter.RowFrom && AInner.RowTo <= AOuter.RowTo && AInner.ColumnFrom >= AOuter.ColumnFrom &&
         AInner.ColumnTo <= AOuter.ColumnTo;
}

bool Intersect(const TRangeRect& A, const TRangeRect& B) {
  // Touching counts, as both ends belong to the rectangle: rows 2 to 4 and 4 to 6 share row 4.
  return A.RowFrom <= B.RowTo && B.RowFrom <= A.RowTo && A.ColumnFrom <= B.ColumnTo && B.ColumnFrom <= A.ColumnTo;
}

// A rectangle moved by (ADRow, ADCol) and cut at the sheet's edges; false when nothing is left.
bool Offset(TRangeRect& ARect, int ADRow, int ADCol) {
  // Only the far ends are cut. A rectangle that would start above row 0 or left of column 0 is
  // refused whole, with ARect unchanged. CopyBlock never meets that case: its rectangles lie
  // inside the source, so they start at or after a target that is on the sheet.
  const int RowFrom = ARect.RowFrom + ADRow, RowTo = std::min(ARect.RowTo + ADRow, kXLSMaxRow);
  const int ColFrom = ARect.ColumnFrom + ADCol, ColTo = std::min(ARect.ColumnTo + ADCol, kXLSMaxColumn);
  if (RowFrom > RowTo || ColFrom > ColTo || RowFrom < 0 || ColFrom < 0) return false;
  ARect.RowFrom = static_cast<uint16_t>(RowFrom);
  ARect.RowTo = static_cast<uint16_t>(RowTo);
  ARect.ColumnFrom = static_cast<uint8_t>(ColFrom);
  ARect.ColumnTo = static_cast<uint8_t>(ColTo);
  return true;
}

}  // namespace

// Works in three passes: drop, renumber, rekey. AMap is asked more than once about the same index,
// so it must answer the same each time, and it must not send two kept indexes to one place.
void TSheet::RemapSpan(bool ARows, const std::function<int(int)>& AMap) {
  TCustomXLSItems* Items = ARows ? static_cast<TCustomXLSItems*>(FRows.get()) : FColumns.get();
  // The temporary items carry numbers from before the edit, so they go before anything is
  // renumbered.
  FCells->ReplaceTmpItem(nullptr);
  Items->ReplaceTmpItem(nullptr);
  // Dropped items must be gone before the renumbering, where the cast would turn their -1 into a
  // real-looking row or column.
  FCells->RemoveItemsIf([&](const TCustomXLSItem& I) {
    const auto& C = static_cast<const TCell&>(I);
    return AMap(ARows ? C.Row() : C.Col()) < 0;
  });
  Items->RemoveItemsIf([&](const TCustomXLSItem& I) { return AMap(static_cast<const TCustomRowCol&>(I).Index()) < 0; });
  for (int I = 0; I < FCells->Count(); ++I) {
    TCell* C = FCells->GetItem(I);
    // The coordinates are written straight into the cell while the store still files it under the
    // old ones. Until RekeyItems has run, no cell may be looked up by its position.
    if (ARows)
      C->FRow = static_cast<uint16_t>(AMap(C->FRow));
    else
      C->FCol = static_cast<uint8_t>(AMap(C->FCol));
  }
  for (int I = 0; I < Items->Count(); ++I) {
    auto* R = static_cast<TCustomRowCol*>(Items->StoredItem(I));
    R->FIndex = static_cast<uint16_t>(AMap(R->FIndex));
  }
  FCells->RekeyItems();
  Items->RekeyItems();
}

void TSheet::InsertSpan(bool ARows, int AFirst, int ACount) {
  const int Limit = ARows ? kXLSMaxRow : kXLSMaxColumn;
  if (ACount <= 0 || AFirst < 0 || AFirst > Limit) return;
  // Limit + 1 already pushes everything from AFirst on off the sheet, so a larger count changes
  // nothing, and the cap keeps V + ACount from overflowing an int.
  ACount = std::min(ACount, Limit + 1);
  // With AFirst 5 and ACount 2, index 4 stays, 5 becomes 7, and Limit - 1 would land past the
  // edge, so it gives -1 and is dropped.
  auto Map = [&](int V) { return V < AFirst ? V : (V + ACount <= Limit ? V + ACount : -1); };

  RemapSpan(ARows, Map);

  if (ARows) {
    FRanges->InsertRows(AFirst, ACount);
    FPageSetup->InsertRows(AFirst, ACount);
    FPageBreaks->InsertRows(AFirst, ACount);
  } else {
    FRanges->InsertColumns(AFirst, ACount);
    FPageSetup->InsertColumns(AFirst, ACount);
    FPageBreaks->InsertColumns(AFirst, ACount);
  }
  // A picture stays on the sheet: pushed beyond it, it sits on the last row or column.
  auto Pic = [&](int V) { return V < AFirst ? V : std::min(V + ACount, Limit); };
  // Top and bottom move separately, so a picture across the insertion point grows: with 3 rows
  // inserted at row 5, one from row 4 to row 6 then reaches from 4 to 9.
  for (int I = 0; I < FImages->Count(); ++I) {
    TXLSImage* P = FImages->GetItem(I);
    if (ARows) {
      P->SetTopRow(Pic(P->TopRow()));
      if (P->BottomRow() >= 0) P->SetBottomRow(Pic(P->BottomRow()));
    } else {
      P->SetLeftColumn(Pic(P->LeftColumn()));
      if (P->RightColumn() >= 0) P->SetRightColumn(Pic(P->RightColumn()));
    }
  }
}

void TSheet::DeleteSpan(bool ARows, int AFirst, int ALast) {
  if (AFirst < 0 || ALast < AFirst) return;
  const int Count = ALast - AFirst + 1;
  // Deleting 3 to 5 makes Count 3: index 2 stays, 4 gives -1 and is dropped, and 6 closes the gap
  // by becoming 3.
  auto Map = [&](int V) { return V < AFirst ? V : (V <= ALast ? -1 : V - Count); };

  RemapSpan(ARows, Map);

  if (ARows) {
    FRanges->DeleteRows(AFirst, ALast);
    FPageSetup->DeleteRows(AFirst, ALast);
    FPageBreaks->DeleteRows(AFirst, ALast);
  } else {
    FRanges->DeleteColumns(AFirst, ALast);
    FPageSetup->DeleteColumns(AFirst, ALast);
    FPageBreaks->DeleteColumns(AFirst, ALast);
  }
  // A picture on deleted rows or columns moves to the first one after them.
  auto Pic = [&](int V) { return V < AFirst ? V : (V <= ALast ? AFirst : V - Count); };
  for (int I = 0; I < FImages->Count(); ++I) {
    TXLSImage* P = FImages->GetItem(I);
    if (ARows) {
      P->SetTopRow(Pic(P->TopRow()));
      // The test keeps a negative bottom row as it is; without it, std::max would raise it to the
      // top row. Pic keeps the order of its inputs, so std::max only acts when the bottom was
      // above the top beforehand. With rows 3 to 5 deleted, a picture on rows 4 to 5 ends with
      // both on row 3.
      if (P->BottomRow() >= 0) P->SetBottomRow(std::max(Pic(P->BottomRow()), P->TopRow()));
    } else {
      P->SetLeftColumn(Pic(P->LeftColumn()));
      if (P->RightColumn() >= 0) P->SetRightColumn(std::max(Pic(P->RightColumn()), P->LeftColumn()));
    }
  }
}

// The order carries the result: contents are saved, moved cells removed, merged areas sorted out,
// the target emptied, the contents written, and the carried areas merged again. Everything is
// shifted by the same DRow and DCol, which may be negative.
void TSheet::CopyBlock(const TRangeRect& ASource, int ADestRow, int ADestColumn, bool AMove) {
  const TRangeRect S = ASource;
  if (S.RowFrom > S.RowTo || S.ColumnFrom > S.ColumnTo) return;
  if (ADestRow < 0 || ADestRow > kXLSMaxRow || ADestColumn < 0 || ADestColumn > kXLSMaxColumn) return;
  const int DRow = ADestRow - S.RowFrom, DCol = ADestColumn - S.ColumnFrom;
  if (DRow == 0 && DCol == 0) return;
  TRangeRect Dest = S;
  Offset(Dest, DRow, DCol);  // the target's top-left cell is on the sheet, so something is left
  auto In = [](const TRangeRect& R, const TCell& C) { return RectHoldsCell(R, C.Row(), C.Col()); };

  // What goes, taken first: source and target may overlap.
  struct TSnap {
    uint16_t Row, Col;
    Variant Value;
    std::string StringData;
    int32_t XF;
  };
  std::vector<TSnap> Snap;
  // The snapshot holds values rather than cell pointers, because the removals below destroy cells
  // of the source. The format can travel as a bare table index, since the cells stay in one sheet
  // with one XF table. Positions with no stored cell leave no entry.
  for (int I = 0; I < FCells->Count(); ++I) {
    const TCell* C = FCells->GetItem(I);
    if (In(S, *C)) Snap.push_back({C->Row(), C->Col(), C->Value(), C->StringData(), C->XFTableIndex()});
  }
  FCells->ReplaceTmpItem(nullptr);
  if (AMove) FCells->RemoveItemsIf([&](const TCustomXLSItem& I) { return In(S, static_cast<const TCell&>(I)); });

  // Merged areas inside the source go with it; those the target overlaps come apart.
  std::vector<TRangeRect> Carried;
  for (int I = 0; I < FRanges->RangesCount(); ++I) {
    TRange* R = FRanges->GetRange(I);
    // Ranges that are not merged stay where they are, even when their cells are moved or
    // overwritten.
    if (!R->Merged()) continue;
    std::vector<TRangeRect> Kept;
    for (int J = 0; J < R->RectsCount(); ++J) {
      TRangeRect X;
      R->GetRect(J, X);
      // On a move the area leaves its old place, and its cells are already gone, so no merged flag
      // needs clearing. On a copy it falls through to the overlap test, as the original may lie
      // under the target: copying rows 0 to 3 to row 2 carries an area on rows 1 to 2 to rows 3 to
      // 4, and the original comes apart because it touches row 2.
      if (Inside(X, S)) {
        TRangeRect Y = X;
        if (Offset(Y, DRow, DCol)) Carried.push_back(Y);
        if (AMove) continue;
      }
      if (Intersect(X, Dest)) {
        // The cells under the target are removed later anyway; this clears the flag on those of
        // the broken area that lie outside it and remain.
        for (int K = 0; K < FCells->Count(); ++K) {
          TCell* C = FCells->GetItem(K);
          if (In(X, *C)) C->SetMerged(false);
        }
        continue;
      }
      Kept.push_back(X);
    }
    R->ClearRects();
    for (const TRangeRect& X : Kept) R->AddRectRec(X);
  }
  // Runs from the end because a deletion shifts the ranges behind it. Only merged ranges left
  // without a rectangle go.
  for (int I = FRanges->RangesCount() - 1; I >= 0; --I)
    if (FRanges->GetRange(I)->Merged() && FRanges->GetRange(I)->Empty()) FRanges->Delete(I);

  // Emptying the whole target first means that blank source positions overwrite too: a target cell
  // with no counterpart in the snapshot disappears.
  FCells->RemoveItemsIf([&](const TCustomXLSItem& I) { return In(Dest, static_cast<const TCell&>(I)); });
  for (TSnap& P : Snap) {
    const int Row = P.Row + DRow, Col = P.Col + DCol;
    // Contents that would land past the last row or column are dropped, matching the cut Offset
    // makes to merged areas.
    if (Row > kXLSMaxRow || Col > kXLSMaxColumn) continue;
    TCell* C = FCells->GetCell(static_cast<uint16_t>(Row), static_cast<uint16_t>(Col));
    C->FData.Value = std::move(P.Value);
    C->SetStringData(std::move(P.StringData));
    C->FXFTableIndex = P.XF;
    // The value and format index are written directly to the fields, so the cell has to be stored
    // explicitly. This must happen before the next GetCell, since a lookup miss destroys the
    // collection's temporary item.
    C->StoreSelf();
  }
  // Merged only after the cells are in place. Each carried rectangle gets a range of its own, even
  // if several came from one range.
  for (const TRangeRect& Y : Carried) {
    TRange* R = FRanges->Add();
    R->AddRectRec(Y);
    R->MergeCells();
  }
}

void TSheet::CopySpanSettings(bool ARows, int AFirst, int ALast, int ADest, bool AMove) {
  const int Limit = ARows ? kXLSMaxRow : kXLSMaxColumn;
  if (AFirst > ALast || AFirst < 0 || ADest < 0 || ADest > Limit || ADest == AFirst) return;
  TCustomXLSItems* Items = ARows ? static_cast<TCustomXLSItems*>(FRows.get()) : FColumns.get();
  // Find and Get differ for absent rows or columns: Find gives nullptr and creates nothing, Get
  // supplies one to write to. Defaults are applied through Find, so a row that was never stored is
  // not created just to be reset.
  auto Find = [&](int AIndex) -> TCustomRowCol* {
    return ARows ? static_cast<TCustomRowCol*>(FRows->FindRow(static_cast<uint16_t>(AIndex)))
                 : FColumns->FindColumn(static_cast<uint16_t>(AIndex));
  };
  auto Get = [&](int AIndex) -> TCustomRowCol* {
    return ARows ? static_cast<TCustomRowCol*>(FRows->GetRow(static_cast<uint16_t>(AIndex)))
                 : FColumns->GetColumn(static_cast<uint16_t>(AIndex));
  };
  auto Reset = [&](TCustomRowCol& R) {
    if (ARows)
      R.ResetSettings(DefaultRowHeight(), MeasuringConstants().DefaultRowHeightPx);
    else
      R.ResetSettings(DefaultColumnWidth(), MeasuringConstants().DefaultColumnWidthPx);
    R.FOutlineLevel = 0;
  };
  // Detached copies of the source settings: source and target may overlap.
  const int Count = ALast - AFirst + 1;
  // One slot for each index of the span, by its distance from AFirst. For rows 3 to 5 with row 4
  // not stored, slots 0 and 2 are filled and slot 1 stays null, which later means default
  // settings.
  std::vector<std::unique_ptr<TCustomRowCol>> Snap(static_cast<size_t>(Count));
  for (int I = 0; I < Items->Count(); ++I) {
    const auto* R = static_cast<const TCustomRowCol*>(Items->StoredItem(I));
    if (R->Index() < AFirst || R->Index() > ALast) continue;
    std::unique_ptr<TCustomRowCol> Copy;
    // The null owner keeps the copy outside the sheet's collection, so it holds the settings while
    // the stored rows or columns are changed.
    if (ARows)
      Copy = std::make_unique<TRow>(nullptr, R->Index(), FCommonWorkbookCellData);
    else
      Copy = std::make_unique<TColumn>(nullptr, R->Index(), FCommonWorkbookCellData);
    Copy->AssignSettings(*R);
    Snap[static_cast<size_t>(R->Index() - AFirst)] = std::move(Copy);
  }
  Items->ReplaceTmpItem(nullptr);
  // A move resets only the source indexes the target does not cover; the loop below overwrites the
  // others. Moving 3 to 5 onto 4 fills 4 to 6, so only 3 is reset.
  if (AMove)
    for (int I = AFirst; I <= ALast; ++I)
      if (I < ADest || I >= ADest + Count)
        if (TCustomRowCol* R = Find(I)) Reset(*R);
  for (int I = 0; I < Count && ADest + I <= Limit; ++I) {
    // A null slot resets an existing target row or column to the defaults, so old settings do not
    // survive under a source that had none. The loop has already stopped at the sheet's edge.
    if (Snap[static_cast<size_t>(I)])
      Get(ADest + I)->AssignSettings(*Snap[static_cast<size_t>(I)]);
    else if (TCustomRowCol* R = Find(ADest + I))
      Reset(*R);
  }
}

}  // namespace upd
