// The names of record types: the first and last of the table, the ones between whose numbers lie
// close together, and numbers that name no record.

#include <gtest/gtest.h>

#include <string>

#include "records/RecordTypes.h"

using namespace upd;

TEST(RecordTypes, NamesOfTypes) {
  struct TCase {
    uint16_t Type;
    const char* Name;
  };
  const TCase kCases[] = {
      {rtFormula, "FORMULA"},  {0x0006, "FORMULA"},          {rtDCon, "DCON"},
      {rtDConRef, "DCONREF"},  {rtDConName, "DCONNAME"},     {rtMSODrawingGroup, "MSODRAWINGGROUP"},
      {rtMSODrawing, "MSODRAWING"}, {rtXF, "XF"},            {rtInterfaceHdr, "INTERFACEHDR"},
      {rtBOF, "BOF"},          {rtFeatHeadr, "FEATHEADR"},   {rtNone, ""},
      {0x0001, ""},            {0x0868, ""},                 {0xFFFF, ""},
  };
  for (const TCase& C : kCases) EXPECT_EQ(std::string(BIFFRecordName(C.Type)), C.Name) << C.Type;
}

TEST(RecordTypes, NumbersAreTheFilesOwn) {
  // The reader compares a header's number with these: they are the file format's, not ours.
  struct TCase {
    TBIFFRecordType Type;
    uint16_t Number;
  };
  const TCase kCases[] = {{rtContinue, 0x003C}, {rtFilePass, 0x002F}, {rtBoundSheet, 0x0085},
                          {rtSST, 0x00FC},      {rtLabelSST, 0x00FD}, {rtBOF, 0x0809}};
  for (const TCase& C : kCases) EXPECT_EQ(static_cast<uint16_t>(C.Type), C.Number) << BIFFRecordName(C.Type);
}
