#pragma once
// The workbook's number formats.

namespace upd {

// Filled in with the format tables.
class TFormatStrings {};

}  // namespace upd
