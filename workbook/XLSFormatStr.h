#pragma once
// The workbook's number formats: the built-in ones and those a file defines, each with the format
// number the file uses. Items refer to a format by its position in the table (its format index).
// Also the classification of a format into the kind of value it shows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace upd {

struct TNumberFormat {
  uint16_t ifmt = 0;  // format number as in the file
  std::u16string FormatString;
};

class TFormatStrings {
 public:
  static constexpr int kBuiltInCount = 36;
  static constexpr uint16_t kFirstCustomIfmt = 164;

  // The 36 built-in formats; the highest number is 49.
  TFormatStrings();

  // Appends AFmt with the number after the highest one (at least 164); returns its position.
  int AddFormat(const std::u16string& AFmt);
  // The position of the first format whose text equals AFmt exactly, else AddFormat(AFmt).
  int AddOrFindFormat(const std::u16string& AFmt);
  // A format with number AIfmt gets the text AFmt (its position is returned); else (AIfmt, AFmt)
  // is appended and its position returned.
  int AddFormatAndIfmt(const std::u16string& AFmt, uint16_t AIfmt);
  // A copy of the format at position I; EListError "List index (N) out of bounds" outside.
  TNumberFormat GetFormat(int I) const;
  // The text of the first format with that number, else empty.
  std::u16string GetFormatByIfmt(uint16_t AIfmt) const;
  // Its position, else -1.
  int GetIndexByIfmt(uint16_t AIfmt) const;
  int FormatsCount() const { return static_cast<int>(FFormats.size()); }
  uint16_t MaxIfmt() const { return FMaxIfmt; }

 private:
  uint16_t FMaxIfmt = 49;
  std::vector<TNumberFormat> FFormats;
};

// The built-in text of format number AIfmt as the built-in table holds it; empty for numbers it
// does not hold.
std::u16string BuiltInFormatString(uint16_t AIfmt);

// Value classes: what kind of value a number format shows.
inline constexpr const char* kValueClassGeneral = "general";
inline constexpr const char* kValueClassDouble = "double";
inline constexpr const char* kValueClassInteger = "integer";
inline constexpr const char* kValueClassDate = "date";
inline constexpr const char* kValueClassText = "text";

// By format number: "general", "double", "date", "text", or empty for numbers without a class.
std::string FormatNumberValueClass(int AIfmt);
// By format text: "general", "text", "date", "double" or "integer".
std::string FormatTextValueClass(std::u16string_view AText);
// Drops a leading locale or currency prefix "[$...]" (up to and with the first "]").
std::u16string_view StripLocalePrefix(std::u16string_view AText);

}  // namespace upd
