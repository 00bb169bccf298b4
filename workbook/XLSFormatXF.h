#pragma once
// The workbook's table of cell formats (XF records).

namespace upd {

// Filled in with the format tables; until then every item sits on the default format, position 0.
class TVirtualXFTable {
 public:
  int DefaultIndex() const { return 0; }
};

}  // namespace upd
