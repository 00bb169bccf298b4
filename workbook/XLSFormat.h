#pragma once
// Colours of the workbook: the process-wide default colour table and the workbook's palette.

namespace upd {

// The workbook's colour palette; filled in with the format tables.
class TXLPalette {};

}  // namespace upd
