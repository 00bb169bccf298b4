#pragma once
// The reader's process-wide settings: the code page of 8-bit text and the list separator of
// range and formula texts. Every file object shares them; the last value written wins. They are
// kept once, with the format tables (XLSFormat.cpp): a second copy would be a second setting.

namespace upd {

int XLSCodePage();
void SetXLSCodePage(int ACodePage);

// An 8-bit character, as the binary formats store it.
char XLSListSeparator();
void SetXLSListSeparator(char ASeparator);

}  // namespace upd
