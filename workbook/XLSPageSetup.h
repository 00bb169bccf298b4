/*
 * Holds the print settings of one sheet as plain values with defaults, plus a range object for the
 * print area. The setters only store what they are given: they check nothing and do not adjust
 * related settings, so a caller changing the scaling mode has to set the mode and its numbers
 * separately. Assign carries the settings from one sheet to another while each object stays with
 * its own sheet. When rows or columns are inserted or deleted, the matching shift method has to be
 * called so that the print area and titles keep pointing at the same cells.
 */
#pragma once
// Print settings of a sheet: paper, scaling, margins, headers and footers, print area and
// titles.

#include <cstdint>
#include <memory>
#include <string>

#include "workbook/XLSRanges.h"

namespace upd {

// Paper sizes in the order of the file's paper codes 0..41.
enum TXLPaperSize : uint8_t {
  // The values follow from position alone, from 0 here up to 41, with xlPaperA4 at 9 for instance.
  // Inserting or reordering an entry changes the code of those after it.
  xlPaperDefault,
  xlPaperLetter,
  xlPaperLetterSmall,
  xlPaperTabloid,
  xlPaperLedger,
  xlPaperLegal,
  xlPaperStatement,
  xlPaperExecutive,
  xlPaperA3,
  xlPaperA4,
  xlPaperA4Small,
  xlPaperA5,
  xlPaperB4,
  xlPaperB5,
  xlPaperFolio,
  xlPaperQuarto,
  xlPaper10x14,
  xlPaper11x17,
  xlPaperNote,
  xlPaperEnvelope9,
  xlPaperEnvelope10,
  xlPaperEnvelope11,
  xlPaperEnvelope12,
  xlPaperEnvelope14,
  xlPaperCsheet,
  xlPaperDsheet,
  xlPaperEsheet,
  xlPaperEnvelopeDL,
  xlPaperEnvelopeC3,
  xlPaperEnvelopeC4,
  xlPaperEnvelopeC5,
  xlPaperEnvelopeC6,
  xlPaperEnvelopeC65,
  xlPaperEnvelopeB4,
  xlPaperEnvelopeB5,
  xlPaperEnvelopeB6,
  xlPaperEnvelopeItaly,
  xlPaperEnvelopeMonarch,
  xlPaperEnvelopePersonal,
  xlPaperFanfoldUS,
  xlPaperFanfoldStdGerman,
  xlPaperFanfoldLegalGerman,
};

// xlDownOver is 0 and also the default order.
enum TXLSPrintOrder : uint8_t { xlDownOver, xlOverDown };
// Landscape is 0 but portrait is the default, so a zeroed value does not mean the default
// orientation.
enum TXLSPageOrientation : uint8_t { xlLandscape, xlPortrait };

// Print settings of a sheet. Margins are in inches.
class TPageSetup {
 public:
  explicit TPageSetup(TSheet* ASheet);
  ~TPageSetup();
  // Not copyable, since each object belongs to one sheet and owns its print area; Assign transfers
  // the settings instead.
  TPageSetup(const TPageSetup&) = delete;
  TPageSetup& operator=(const TPageSetup&) = delete;

  TSheet* Sheet() const { return FSheet; }
  // Empty until set: the whole used part of the sheet prints.
  TRange* PrintArea() const { return FPrintArea.get(); }
  // Rows and columns repeated on every printed page; -1 = none.
  int32_t PrintRowsOnEachPageFrom() const { return FPrintRowsOnEachPageFrom; }
  int32_t PrintRowsOnEachPageTo() const { return FPrintRowsOnEachPageTo; }
  int32_t PrintColumnsOnEachPageFrom() const { return FPrintColumnsOnEachPageFrom; }
  int32_t PrintColumnsOnEachPageTo() const { return FPrintColumnsOnEachPageTo; }
  // Both bounds are inclusive and count from 0, so PrintTitleRows(0, 1) repeats the first two
  // rows.
  void PrintTitleRows(int32_t ARowFrom, int32_t ARowTo);
  void PrintTitleColumns(int32_t AColumnFrom, int32_t AColumnTo);

  TXLPaperSize PaperSize() const { return FPaperSize; }
  void SetPaperSize(TXLPaperSize AValue) { FPaperSize = AValue; }
  // True: printed at Scale percent; false: fitted to FitPagesWidth x FitPagesHeight pages.
  bool Zoom() const { return FZoom; }
  // Switching the mode keeps both the scale and the page counts, so switching back restores the
  // earlier result.
  void SetZoom(bool AValue) { FZoom = AValue; }
  uint16_t Scale() const { return FScale; }
  // Does not turn Zoom on: while Zoom is false the value is only remembered.
  void SetScale(uint16_t AValue) { FScale = AValue; }
  // 0xFFFF: numbered automatically.
  uint16_t StartPageNum() const { return FStartPageNum; }
  void SetStartPageNum(uint16_t AValue) { FStartPageNum = AValue; }
  uint16_t FitPagesWidth() const { return FFitPagesWidth; }
  // Does not turn Zoom off; fitting also needs SetZoom(false).
  void SetFitPagesWidth(uint16_t AValue) { FFitPagesWidth = AValue; }
  uint16_t FitPagesHeight() const { return FFitPagesHeight; }
  void SetFitPagesHeight(uint16_t AValue) { FFitPagesHeight = AValue; }
  TXLSPrintOrder PrintPagesOrder() const { return FPrintPagesOrder; }
  void SetPrintPagesOrder(TXLSPrintOrder AValue) { FPrintPagesOrder = AValue; }
  TXLSPageOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TXLSPageOrientation AValue) { FOrientation = AValue; }

  double HeaderMargin() const { return FHeaderMargin; }
  void SetHeaderMargin(double AValue) { FHeaderMargin = AValue; }
  double FooterMargin() const { return FFooterMargin; }
  void SetFooterMargin(double AValue) { FFooterMargin = AValue; }
  double TopMargin() const { return FTopMargin; }
  void SetTopMargin(double AValue) { FTopMargin = AValue; }
  double BottomMargin() const { return FBottomMargin; }
  void SetBottomMargin(double AValue) { FBottomMargin = AValue; }
  double LeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(double AValue) { FLeftMargin = AValue; }
  double RightMargin() const { return FRightMargin; }
  void SetRightMargin(double AValue) { FRightMargin = AValue; }

  bool BlackAndWhite() const { return FBlackAndWhite; }
  void SetBlackAndWhite(bool AValue) { FBlackAndWhite = AValue; }
  bool Draft() const { return FDraft; }
  void SetDraft(bool AValue) { FDraft = AValue; }
  bool PrintGrid() const { return FPrintGrid; }
  void SetPrintGrid(bool AValue) { FPrintGrid = AValue; }
  bool PrintRowColLabels() const { return FPrintRowColLabels; }
  void SetPrintRowColLabels(bool AValue) { FPrintRowColLabels = AValue; }
  bool CenterHorizontally() const { return FCenterHorizontally; }
  void SetCenterHorizontally(bool AValue) { FCenterHorizontally = AValue; }
  bool CenterVertically() const { return FCenterVertically; }
  void SetCenterVertically(bool AValue) { FCenterVertically = AValue; }

  // The text getters return references into this object, so a later setter call or Assign changes
  // what the caller sees through them.
  const std::u16string& HeaderText() const { return FHeaderText; }
  void SetHeaderText(const std::u16string& AValue) { FHeaderText = AValue; }
  const std::u16string& HeaderTextRight() const { return FHeaderTextRight; }
  void SetHeaderTextRight(const std::u16string& AValue) { FHeaderTextRight = AValue; }
  const std::u16string& HeaderTextLeft() const { return FHeaderTextLeft; }
  void SetHeaderTextLeft(const std::u16string& AValue) { FHeaderTextLeft = AValue; }
  const std::u16string& FooterText() const { return FFooterText; }
  void SetFooterText(const std::u16string& AValue) { FFooterText = AValue; }
  const std::u16string& FooterTextRight() const { return FFooterTextRight; }
  void SetFooterTextRight(const std::u16string& AValue) { FFooterTextRight = AValue; }
  const std::u16string& FooterTextLeft() const { return FFooterTextLeft; }
  void SetFooterTextLeft(const std::u16string& AValue) { FFooterTextLeft = AValue; }

  bool RowGroupAtTop() const { return FRowGroupAtTop; }
  void SetRowGroupAtTop(bool AValue) { FRowGroupAtTop = AValue; }
  bool ColumnGroupAtLeft() const { return FColumnGroupAtLeft; }
  void SetColumnGroupAtLeft(bool AValue) { FColumnGroupAtLeft = AValue; }

  // Takes over every setting and the print area of another sheet's page setup.
  void Assign(const TPageSetup& ASource);
  // Shifting for the editing operations: the print area and the print titles move with the rows
  // (columns); titles left without a row (column) become -1.
  void InsertRows(int AFirst, int ACount);
  // As for rows, but with the column limit: titles whose first column is pushed past the last
  // column become -1, and those only partly pushed out are cut at it.
  void InsertColumns(int AFirst, int ACount);
  // ALast is inclusive; a call with ALast below AFirst changes nothing.
  void DeleteRows(int AFirst, int ALast);
  void DeleteColumns(int AFirst, int ALast);

 private:
  // Not owned, and fixed at construction.
  TSheet* FSheet;
  // Created in the constructor and never replaced, so PrintArea() does not return null during the
  // object's life.
  std::unique_ptr<TRange> FPrintArea;
  // The two bounds of a span belong together: if either is negative, the shift methods treat the
  // titles as absent.
  int32_t FPrintRowsOnEachPageFrom = -1;
  int32_t FPrintRowsOnEachPageTo = -1;
  int32_t FPrintColumnsOnEachPageFrom = -1;
  int32_t FPrintColumnsOnEachPageTo = -1;
  // The defaults leave half an inch between the header and footer margins and the top and bottom
  // margins. No setter enforces such a gap.
  double FHeaderMargin = 0.5;
  double FFooterMargin = 0.5;
  double FTopMargin = 1.0;
  double FBottomMargin = 1.0;
  double FLeftMargin = 0.8;
  double FRightMargin = 0.8;
  uint16_t FScale = 100;
  uint16_t FStartPageNum = 0xFFFF;
  uint16_t FFitPagesWidth = 1;
  uint16_t FFitPagesHeight = 1;
  TXLPaperSize FPaperSize = xlPaperDefault;
  TXLSPrintOrder FPrintPagesOrder = xlDownOver;
  TXLSPageOrientation FOrientation = xlPortrait;
  // Starts in percent mode at 100, so the 1 x 1 page fit above has no effect until Zoom is
  // switched off.
  bool FZoom = true;
  bool FBlackAndWhite = false;
  bool FDraft = false;
  bool FPrintGrid = false;
  bool FPrintRowColLabels = false;
  bool FCenterHorizontally = false;
  bool FCenterVertically = false;
  bool FRowGroupAtTop = false;
  bool FColumnGroupAtLeft = false;
  std::u16string FHeaderText;
  std::u16string FHeaderTextRight;
  std::u16string FHeaderTextLeft;
  std::u16string FFooterText;
  std::u16string FFooterTextRight;
  std::u16string FFooterTextLeft;
};

}  // namespace upd
