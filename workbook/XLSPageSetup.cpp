// Print settings of a sheet.

#include "workbook/XLSPageSetup.h"

namespace upd {

// The print area is bound to the same sheet as the setup and starts without rectangles.
TPageSetup::TPageSetup(TSheet* ASheet) : FSheet(ASheet), FPrintArea(std::make_unique<TRange>(ASheet)) {}

TPageSetup::~TPageSetup() = default;

// The bounds are stored as given. Passing -1 for both removes the titles.
void TPageSetup::PrintTitleRows(int32_t ARowFrom, int32_t ARowTo) {
  FPrintRowsOnEachPageFrom = ARowFrom;
  FPrintRowsOnEachPageTo = ARowTo;
}

void TPageSetup::PrintTitleColumns(int32_t AColumnFrom, int32_t AColumnTo) {
  FPrintColumnsOnEachPageFrom = AColumnFrom;
  FPrintColumnsOnEachPageTo = AColumnTo;
}

// Copies field by field, so a setting added to the class has to be added here too. FSheet is left
// alone: the target stays with its own sheet.
void TPageSetup::Assign(const TPageSetup& ASource) {
  if (&ASource == this) return;
  FPrintRowsOnEachPageFrom = ASource.FPrintRowsOnEachPageFrom;
  FPrintRowsOnEachPageTo = ASource.FPrintRowsOnEachPageTo;
  FPrintColumnsOnEachPageFrom = ASource.FPrintColumnsOnEachPageFrom;
  FPrintColumnsOnEachPageTo = ASource.FPrintColumnsOnEachPageTo;
  FHeaderMargin = ASource.FHeaderMargin;
  FFooterMargin = ASource.FFooterMargin;
  FTopMargin = ASource.FTopMargin;
  FBottomMargin = ASource.FBottomMargin;
  FLeftMargin = ASource.FLeftMargin;
  FRightMargin = ASource.FRightMargin;
  FScale = ASource.FScale;
  FStartPageNum = ASource.FStartPageNum;
  FFitPagesWidth = ASource.FFitPagesWidth;
  FFitPagesHeight = ASource.FFitPagesHeight;
  FPaperSize = ASource.FPaperSize;
  FPrintPagesOrder = ASource.FPrintPagesOrder;
  FOrientation = ASource.FOrientation;
  FZoom = ASource.FZoom;
  FBlackAndWhite = ASource.FBlackAndWhite;
  FDraft = ASource.FDraft;
  FPrintGrid = ASource.FPrintGrid;
  FPrintRowColLabels = ASource.FPrintRowColLabels;
  FCenterHorizontally = ASource.FCenterHorizontally;
  FCenterVertically = ASource.FCenterVertically;
  FRowGroupAtTop = ASource.FRowGroupAtTop;
  FColumnGroupAtLeft = ASource.FColumnGroupAtLeft;
  FHeaderText = ASource.FHeaderText;
  FHeaderTextRight = ASource.FHeaderTextRight;
  FHeaderTextLeft = ASource.FHeaderTextLeft;
  FFooterText = ASource.FFooterText;
  FFooterTextRight = ASource.FFooterTextRight;
  FFooterTextLeft = ASource.FFooterTextLeft;
  // Copies into the existing range object instead of replacing it, so a pointer obtained from
  // PrintArea() stays valid.
  FPrintArea->Assign(*ASource.FPrintArea);
}

namespace {

// Print titles as a span; -1 marks none, and a span that is left with nothing becomes none.
template <typename F>
void ShiftTitles(int32_t& AFrom, int32_t& ATo, F AShift) {
  // One negative bound is enough to mean no titles; without this test a half-set span such as
  // -1..3 could be shifted as if it were real.
  if (AFrom < 0 || ATo < 0) return;
  // The shift works on int copies because it takes int references and may already have changed a
  // bound when it rejects the span.
  int From = AFrom, To = ATo;
  if (AShift(From, To)) {
    AFrom = From;
    ATo = To;
  } else {
    AFrom = ATo = -1;
  }
}

}  // namespace

void TPageSetup::InsertRows(int AFirst, int ACount) {
  FPrintArea->InsertRows(AFirst, ACount);
  // With titles on rows 0..1, inserting two rows at 1 widens them to 0..3, and inserting them at 0
  // moves them to 2..3.
  ShiftTitles(FPrintRowsOnEachPageFrom, FPrintRowsOnEachPageTo,
              [&](int& F, int& T) { return ShiftSpanForInsert(F, T, AFirst, ACount, kXLSMaxRow); });
}

void TPageSetup::InsertColumns(int AFirst, int ACount) {
  FPrintArea->InsertColumns(AFirst, ACount);
  ShiftTitles(FPrintColumnsOnEachPageFrom, FPrintColumnsOnEachPageTo,
              [&](int& F, int& T) { return ShiftSpanForInsert(F, T, AFirst, ACount, kXLSMaxColumn); });
}

void TPageSetup::DeleteRows(int AFirst, int ALast) {
  // A print area that loses its last rectangle here is empty again, which stands for the whole
  // used part of the sheet.
  FPrintArea->DeleteRows(AFirst, ALast);
  // Titles on rows 2..5 become 2..3 when rows 4..6 go; titles on 2..3 become -1 when rows 1..4 go.
  ShiftTitles(FPrintRowsOnEachPageFrom, FPrintRowsOnEachPageTo,
              [&](int& F, int& T) { return ShiftSpanForDelete(F, T, AFirst, ALast); });
}

void TPageSetup::DeleteColumns(int AFirst, int ALast) {
  FPrintArea->DeleteColumns(AFirst, ALast);
  ShiftTitles(FPrintColumnsOnEachPageFrom, FPrintColumnsOnEachPageTo,
              [&](int& F, int& T) { return ShiftSpanForDelete(F, T, AFirst, ALast); });
}

}  // namespace upd
