// xls_read FILE: opens a workbook (.xls or .xlsx, chosen by its bytes) with TXLSFile and reads
// every stored cell's value, as xlrd_read.py, PoiRead.java, openpyxl_read.py and sheetjs_read.js
// do with the other readers, and prints the number of non-empty cells. It is the reader's side
// of the side-by-side timings in compare.sh: xls-dump would also time the writing of its JSON.

#include <cstdio>
#include <exception>

#include "platform/CodePage.h"
#include "reader/XLSFile.h"
#include "workbook/XLSWorkbook.h"

using namespace upd;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.xls|FILE.xlsx\n", argv[0]);
    return 2;
  }
  try {
    TXLSFile File;
    File.OpenFile(Utf8ToUtf16(argv[1]));
    long long Count = 0;
    double Sum = 0;
    TSheets* Sheets = File.Workbook()->Sheets();
    for (int S = 0; S < Sheets->Count(); ++S) {
      TCells* Cells = Sheets->GetSheet(S)->Cells();
      for (int I = 0; I < Cells->Count(); ++I) {
        const Variant& V = Cells->GetItem(I)->Value();
        if (V.IsEmpty()) continue;
        if (V.IsString()) {
          if (V.VarType() == varString ? V.AnsiValue().empty() : V.WideValue().empty()) continue;
        } else {
          Sum += V.AsDouble();
        }
        ++Count;
      }
    }
    // The sum keeps the value reads from being optimised away.
    std::printf("%lld\n", Count + (Sum < 0 ? 0 : 0));
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", argv[1], E.what());
    return 1;
  }
  return 0;
}
