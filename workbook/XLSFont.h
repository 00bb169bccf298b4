#pragma once
// The workbook's font table.

namespace upd {

// Filled in with the format tables.
class TVirtualFontTable {};

}  // namespace upd
