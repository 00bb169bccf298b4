#pragma once
// The types of the BIFF8 records this program reads, writes or has to recognise, named as the
// record list of the BIFF8 documentation names them ([MS-XLS] spells a few differently: Lbl for
// NAME, BoundSheet8 for BOUNDSHEET). A record's type is a 16-bit number in its header; a file may carry any
// number there, so a value of this type need not be one of the names below.
//
//   switch (static_cast<TBIFFRecordType>(R.RecNum)) {
//     case rtNumber: ...
//   }
//   BIFFRecordName(rtMSODrawing)  -> "MSODRAWING"; BIFFRecordName(0x1234) -> "" (no name)

#include <cstdint>
#include <string_view>

namespace upd {

enum TBIFFRecordType : uint16_t {
  // A record type of 0 is no record: the stream's records end there.
  rtNone = 0x0000,
  rtFormula = 0x0006,
  rtEOF = 0x000A,
  rtPassword = 0x0013,
  rtHeader = 0x0014,
  rtFooter = 0x0015,
  rtExternSheet = 0x0017,
  rtName = 0x0018,
  rtNote = 0x001C,
  rtSelection = 0x001D,
  rtDateMode = 0x0022,
  rtExternName = 0x0023,
  rtLeftMargin = 0x0026,
  rtRightMargin = 0x0027,
  rtTopMargin = 0x0028,
  rtBottomMargin = 0x0029,
  rtPrintHeaders = 0x002A,
  rtPrintGridlines = 0x002B,
  rtFilePass = 0x002F,
  rtFont = 0x0031,
  rtContinue = 0x003C,
  rtPane = 0x0041,
  rtDCon = 0x0050,
  rtDConRef = 0x0051,
  rtDConName = 0x0052,
  rtObj = 0x005D,
  rtColInfo = 0x007D,
  rtImData = 0x007F,
  rtWSBool = 0x0081,
  rtHCenter = 0x0083,
  rtVCenter = 0x0084,
  rtBoundSheet = 0x0085,
  rtSort = 0x0090,
  rtPalette = 0x0092,
  rtScl = 0x00A0,
  rtSetup = 0x00A1,
  rtSXView = 0x00B0,
  rtMulRK = 0x00BD,
  rtMulBlank = 0x00BE,
  rtRString = 0x00D6,
  rtDBCell = 0x00D7,
  rtXF = 0x00E0,
  rtInterfaceHdr = 0x00E1,
  rtMergedCells = 0x00E5,
  rtBitmap = 0x00E9,
  rtMSODrawingGroup = 0x00EB,
  rtMSODrawing = 0x00EC,
  rtPhonetic = 0x00EF,
  rtSST = 0x00FC,
  rtLabelSST = 0x00FD,
  rtRRDHead = 0x0138,
  rtLabelRanges = 0x015F,
  rtUsrExcl = 0x0194,
  rtFileLock = 0x0195,
  rtRRDInfo = 0x0196,
  rtUserSViewBegin = 0x01AA,
  rtUserSViewEnd = 0x01AB,
  rtQsi = 0x01AD,
  rtSupBook = 0x01AE,
  rtCondFmt = 0x01B0,
  rtCF = 0x01B1,
  rtDVal = 0x01B2,
  rtDConBin = 0x01B5,
  rtTxo = 0x01B6,
  rtHLink = 0x01B8,
  rtCodeName = 0x01BA,
  rtDV = 0x01BE,
  rtEntExU2 = 0x01C2,
  rtDimensions = 0x0200,
  rtBlank = 0x0201,
  rtNumber = 0x0203,
  rtLabel = 0x0204,
  rtBoolErr = 0x0205,
  rtString = 0x0207,
  rtRow = 0x0208,
  rtArray = 0x0221,
  rtTable = 0x0236,
  rtWindow2 = 0x023E,
  rtRK = 0x027E,
  rtFormat = 0x041E,
  rtShrFmla = 0x04BC,
  rtBOF = 0x0809,
  rtFeatHeadr = 0x0867,
};

// The record's name in capitals ("MSODRAWING"); empty for a type not named above.
std::string_view BIFFRecordName(uint16_t ARecordType);

}  // namespace upd
