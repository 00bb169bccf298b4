/*
 * Turns the 16-bit type of a BIFF record into its name, for code that has to show a record to a
 * person. The names sit in one constant table ordered by type, and the lookup is a binary search
 * over it, so a new entry must go in at its numeric place. That order is checked at compile time.
 * A number without an entry, rtNone included, gives an empty name rather than an error.
 */
#include "records/RecordTypes.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace upd {

namespace {

struct TRecordName {
  uint16_t Type;
  // Views a string literal, so a name handed out stays valid for the whole run and nobody frees
  // it.
  std::string_view Name;
};

// In the order of their types, for the binary search.
constexpr TRecordName kNames[] = {
    {rtFormula, "FORMULA"},
    {rtEOF, "EOF"},
    {rtPassword, "PASSWORD"},
    {rtHeader, "HEADER"},
    {rtFooter, "FOOTER"},
    {rtExternSheet, "EXTERNSHEET"},
    {rtName, "NAME"},
    {rtNote, "NOTE"},
    {rtSelection, "SELECTION"},
    {rtDateMode, "DATEMODE"},
    {rtExternName, "EXTERNNAME"},
    {rtLeftMargin, "LEFTMARGIN"},
    {rtRightMargin, "RIGHTMARGIN"},
    {rtTopMargin, "TOPMARGIN"},
    {rtBottomMargin, "BOTTOMMARGIN"},
    {rtPrintHeaders, "PRINTHEADERS"},
    {rtPrintGridlines, "PRINTGRIDLINES"},
    {rtFilePass, "FILEPASS"},
    {rtFont, "FONT"},
    {rtContinue, "CONTINUE"},
    {rtPane, "PANE"},
    {rtDCon, "DCON"},
    {rtDConRef, "DCONREF"},
    {rtDConName, "DCONNAME"},
    {rtObj, "OBJ"},
    {rtColInfo, "COLINFO"},
    {rtImData, "IMDATA"},
    {rtWSBool, "WSBOOL"},
    {rtHCenter, "HCENTER"},
    {rtVCenter, "VCENTER"},
    {rtBoundSheet, "BOUNDSHEET"},
    {rtSort, "SORT"},
    {rtPalette, "PALETTE"},
    {rtScl, "SCL"},
    {rtSetup, "SETUP"},
    {rtSXView, "SXVIEW"},
    {rtMulRK, "MULRK"},
    {rtMulBlank, "MULBLANK"},
    {rtRString, "RSTRING"},
    {rtDBCell, "DBCELL"},
    {rtXF, "XF"},
    {rtInterfaceHdr, "INTERFACEHDR"},
    {rtMergedCells, "MERGEDCELLS"},
    {rtBitmap, "BITMAP"},
    {rtMSODrawingGroup, "MSODRAWINGGROUP"},
    {rtMSODrawing, "MSODRAWING"},
    {rtPhonetic, "PHONETIC"},
    {rtSST, "SST"},
    {rtLabelSST, "LABELSST"},
    {rtRRDHead, "RRDHEAD"},
    {rtLabelRanges, "LABELRANGES"},
    {rtUsrExcl, "USREXCL"},
    {rtFileLock, "FILELOCK"},
    {rtRRDInfo, "RRDINFO"},
    {rtUserSViewBegin, "USERSVIEWBEGIN"},
    {rtUserSViewEnd, "USERSVIEWEND"},
    {rtQsi, "QSI"},
    {rtSupBook, "SUPBOOK"},
    {rtCondFmt, "CONDFMT"},
    {rtCF, "CF"},
    {rtDVal, "DVAL"},
    {rtDConBin, "DCONBIN"},
    {rtTxo, "TXO"},
    {rtHLink, "HLINK"},
    {rtCodeName, "CODENAME"},
    {rtDV, "DV"},
    {rtEntExU2, "ENTEXU2"},
    {rtDimensions, "DIMENSIONS"},
    {rtBlank, "BLANK"},
    {rtNumber, "NUMBER"},
    {rtLabel, "LABEL"},
    {rtBoolErr, "BOOLERR"},
    {rtString, "STRING"},
    {rtRow, "ROW"},
    {rtArray, "ARRAY"},
    {rtTable, "TABLE"},
    {rtWindow2, "WINDOW2"},
    {rtRK, "RK"},
    {rtFormat, "FORMAT"},
    {rtShrFmla, "SHRFMLA"},
    {rtBOF, "BOF"},
    {rtFeatHeadr, "FEATHEADR"},
};

}  // namespace

std::string_view BIFFRecordName(uint16_t ARecordType) {
  // An entry out of order stops the build here instead of making some lookups miss. Two entries of
  // equal type would pass, and the search would then find the first.
  static_assert(std::is_sorted(std::begin(kNames), std::end(kNames),
                               [](const TRecordName& A, const TRecordName& B) { return A.Type < B.Type; }));
  // Finds the first entry whose type is not below the one asked for: 0x00EC stops at MSODRAWING,
  // 0x0007 at EOF (0x000A), and 0x1234 runs past the last entry, 0x0867.
  const auto* It = std::lower_bound(std::begin(kNames), std::end(kNames), ARecordType,
                                    [](const TRecordName& A, uint16_t B) { return A.Type < B; });
  // The end test comes first because the end must not be dereferenced. The equality test then
  // turns down a mere neighbour, as EOF is for 0x0007.
  return It != std::end(kNames) && It->Type == ARecordType ? It->Name : std::string_view();
}

}  // namespace upd
