#include "workbook/XLSSettings.h"

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"

namespace upd {

namespace {
int GCodePage = kAnsiCodePage;
// Unset until first asked for or written: then the low byte of the user's list separator.
int GListSeparator = -1;
}  // namespace

int XLSCodePage() { return GCodePage; }
void SetXLSCodePage(int ACodePage) { GCodePage = ACodePage; }

char XLSListSeparator() {
  if (GListSeparator < 0) GListSeparator = static_cast<unsigned char>(FormatSettings().ListSeparator & 0xFF);
  return static_cast<char>(GListSeparator);
}
void SetXLSListSeparator(char ASeparator) { GListSeparator = static_cast<unsigned char>(ASeparator); }

}  // namespace upd
