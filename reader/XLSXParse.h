#pragma once
// The small texts of spreadsheet XML parsed by hand, without allocations: cell references,
// numbers, booleans, and the escaped strings of the format (ECMA-376 ST_Xstring: "_xHHHH_"
// stands for the UTF-16 unit HHHH, which lets a part carry characters XML cannot).

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace upd::xlsx {

// The format's own bounds of a sheet: 1,048,576 rows and 16,384 columns (XFD).
constexpr uint32_t kMaxFileRow = 1048575;
constexpr uint32_t kMaxFileColumn = 16383;

// "B12" or "$B$12" -> row 11, column 1. False for anything else, or beyond the format's bounds.
inline bool ParseCellRef(std::string_view AText, uint32_t& ARow, uint32_t& AColumn) {
  size_t I = 0, N = AText.size();
  if (I < N && AText[I] == '$') ++I;
  uint32_t Col = 0;
  const size_t LettersFrom = I;
  while (I < N) {
    char C = AText[I];
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    if (C < 'A' || C > 'Z') break;
    Col = Col * 26 + static_cast<uint32_t>(C - 'A' + 1);
    if (Col > kMaxFileColumn + 1) return false;
    ++I;
  }
  if (I == LettersFrom) return false;
  if (I < N && AText[I] == '$') ++I;
  uint32_t Row = 0;
  const size_t DigitsFrom = I;
  while (I < N && AText[I] >= '0' && AText[I] <= '9') {
    Row = Row * 10 + static_cast<uint32_t>(AText[I] - '0');
    if (Row > kMaxFileRow + 1) return false;
    ++I;
  }
  if (I != N || I == DigitsFrom || Row == 0) return false;
  ARow = Row - 1;
  AColumn = Col - 1;
  return true;
}

// "A1:C3", or one cell "B2" (a rectangle of one). The corners may come in any order.
inline bool ParseRangeRef(std::string_view AText, uint32_t& ARowFrom, uint32_t& AColumnFrom, uint32_t& ARowTo,
                          uint32_t& AColumnTo) {
  const size_t Colon = AText.find(':');
  if (Colon == std::string_view::npos) {
    if (!ParseCellRef(AText, ARowFrom, AColumnFrom)) return false;
    ARowTo = ARowFrom;
    AColumnTo = AColumnFrom;
    return true;
  }
  uint32_t R1, C1, R2, C2;
  if (!ParseCellRef(AText.substr(0, Colon), R1, C1) || !ParseCellRef(AText.substr(Colon + 1), R2, C2)) return false;
  ARowFrom = R1 < R2 ? R1 : R2;
  ARowTo = R1 < R2 ? R2 : R1;
  AColumnFrom = C1 < C2 ? C1 : C2;
  AColumnTo = C1 < C2 ? C2 : C1;
  return true;
}

inline std::string_view TrimBlanks(std::string_view AText) {
  while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t' || AText.front() == '\n' || AText.front() == '\r'))
    AText.remove_prefix(1);
  while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t' || AText.back() == '\n' || AText.back() == '\r'))
    AText.remove_suffix(1);
  return AText;
}

inline bool ParseUInt(std::string_view AText, uint64_t& AValue) {
  AText = TrimBlanks(AText);
  if (AText.empty()) return false;
  auto [End, Err] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return Err == std::errc() && End == AText.data() + AText.size();
}

// A number as XML Schema writes a double ("1", "-2.5", "1E-3", "INF", "NaN"); locale-free.
inline bool ParseDouble(std::string_view AText, double& AValue) {
  AText = TrimBlanks(AText);
  if (!AText.empty() && AText.front() == '+') AText.remove_prefix(1);
  if (AText.empty()) return false;
  auto [End, Err] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  if (Err == std::errc::result_out_of_range) return false;
  return Err == std::errc() && End == AText.data() + AText.size();
}

// XML Schema's boolean: "1" or "true" (and "0", "false", anything else, false).
inline bool ParseBool(std::string_view AText) {
  AText = TrimBlanks(AText);
  return AText == "1" || AText == "true";
}

inline int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Appends the UTF-8 text (valid, as the XML parser hands it out) as UTF-16, with "_xHHHH_"
// escapes decoded.
inline void AppendXString(std::u16string& AOut, std::string_view AText) {
  const size_t N = AText.size();
  for (size_t I = 0; I < N;) {
    const unsigned char C = static_cast<unsigned char>(AText[I]);
    if (C == '_' && I + 6 < N && AText[I + 1] == 'x' && AText[I + 6] == '_') {
      const int H0 = HexDigit(AText[I + 2]), H1 = HexDigit(AText[I + 3]), H2 = HexDigit(AText[I + 4]),
                H3 = HexDigit(AText[I + 5]);
      if (H0 >= 0 && H1 >= 0 && H2 >= 0 && H3 >= 0) {
        AOut += static_cast<char16_t>(H0 << 12 | H1 << 8 | H2 << 4 | H3);
        I += 7;
        continue;
      }
    }
    if (C < 0x80) {
      AOut += static_cast<char16_t>(C);
      ++I;
      continue;
    }
    uint32_t Code;
    size_t Len;
    if ((C & 0xE0) == 0xC0) {
      Code = C & 0x1F;
      Len = 2;
    } else if ((C & 0xF0) == 0xE0) {
      Code = C & 0x0F;
      Len = 3;
    } else if ((C & 0xF8) == 0xF0) {
      Code = C & 0x07;
      Len = 4;
    } else {
      AOut += u'\uFFFD';
      ++I;
      continue;
    }
    if (I + Len > N) {
      AOut += u'\uFFFD';
      break;
    }
    for (size_t K = 1; K < Len; ++K) Code = Code << 6 | (static_cast<unsigned char>(AText[I + K]) & 0x3F);
    I += Len;
    if (Code >= 0x10000) {
      Code -= 0x10000;
      AOut += static_cast<char16_t>(0xD800 + (Code >> 10));
      AOut += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
    } else {
      AOut += static_cast<char16_t>(Code);
    }
  }
}

// The text as UTF-16, holding no more memory than its characters need: values live as long as
// the workbook, and non-Latin text is shorter in UTF-16 units than in UTF-8 bytes.
inline std::u16string XString(std::string_view AText) {
  std::u16string Out;
  Out.reserve(AText.size());
  AppendXString(Out, AText);
  if (Out.capacity() > Out.size() + 8) Out.shrink_to_fit();
  return Out;
}

}  // namespace upd::xlsx
