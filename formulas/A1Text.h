#pragma once
// A1 text of cell references as the formula text and the defined names show them.

#include <cstdint>
#include <string>

namespace upd {

// Bijective base-26 letters of column + 1: 0 -> A, 25 -> Z, 26 -> AA, 255 -> IV.
inline std::string ColumnLetters(unsigned AColumn) {
  std::string Out;
  unsigned N = AColumn + 1;
  while (N > 0) {
    --N;
    Out.insert(Out.begin(), static_cast<char>('A' + N % 26));
    N /= 26;
  }
  return Out;
}

// "$" before the letters when the column is absolute, before the row number when the row is.
inline std::string CellRefText(uint16_t ARow, uint8_t AColumn, bool ARowAbsolute, bool AColumnAbsolute) {
  std::string Out;
  if (AColumnAbsolute) Out += '$';
  Out += ColumnLetters(AColumn);
  if (ARowAbsolute) Out += '$';
  Out += std::to_string(static_cast<unsigned>(ARow) + 1);
  return Out;
}

}  // namespace upd
