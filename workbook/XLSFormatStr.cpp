#include "workbook/XLSFormatStr.h"

#include "platform/SysUtils.h"

namespace upd {

namespace {

struct TBuiltIn {
  uint16_t Ifmt;
  const char16_t* Text;
};

// In table order: the positions of a new table.
constexpr TBuiltIn kBuiltIns[TFormatStrings::kBuiltInCount] = {
    {0, u"General"},
    {1, u"0"},
    {2, u"0.00"},
    {3, u"#,##0"},
    {5, u"($#,##0_);($#,##0)"},
    {6, u"($#,##0_);[Red]($#,##0)"},
    {7, u"($#,##0.00_);($#,##0.00)"},
    {8, u"($#,##0.00_);[Red]($#,##0.00)"},
    {9, u"0%"},
    {10, u"0.00%"},
    {11, u"0.00E+00"},
    {12, u"# ?/?"},
    {13, u"# ?" u"?/??"},  // split: "??/" would read as a trigraph
    {14, u"mm/dd/yy"},
    {15, u"dd-mmm-yy"},
    {16, u"dd-mmm"},
    {17, u"mmm-yy"},
    {18, u"h:mm AM/PM"},
    {19, u"h:mm:ss AM/PM"},
    {20, u"h:mm"},
    {21, u"h:mm:ss"},
    {22, u"mm/dd/yy h:mm"},
    {42, u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
    {41, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {44, u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
    {43, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
    {4, u"#,##0.00"},
    {37, u"(#,##0_);(#,##0)"},
    {38, u"(#,##0_);[Red](#,##0)"},
    {39, u"(#,##0.00_);(#,##0.00)"},
    {40, u"(#,##0.00_);[Red](#,##0.00)"},
    {45, u"mm:ss"},
    {46, u"[h]:mm:ss"},
    {47, u"mm:ss.0"},
    {48, u"##0.0E+0"},
    {49, u"@"},
};

bool EqualsAsciiNoCase(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char16_t X = A[I], Y = B[I];
    if (X >= u'A' && X <= u'Z') X = static_cast<char16_t>(X + 32);
    if (Y >= u'A' && Y <= u'Z') Y = static_cast<char16_t>(Y + 32);
    if (X != Y) return false;
  }
  return true;
}

}  // namespace

TFormatStrings::TFormatStrings() {
  FFormats.reserve(kBuiltInCount);
  for (const auto& B : kBuiltIns) FFormats.push_back({B.Ifmt, B.Text});
}

int TFormatStrings::AddFormat(const std::u16string& AFmt) {
  uint32_t Next = static_cast<uint32_t>(FMaxIfmt) + 1;
  if (Next < kFirstCustomIfmt) Next = kFirstCustomIfmt;
  if (Next > 0xFFFF) {
    // The numbers are used up to the top (a file defined 65535): take the lowest free custom one
    // rather than wrap around onto a number in use.
    Next = kFirstCustomIfmt;
    while (Next <= 0xFFFF && GetIndexByIfmt(static_cast<uint16_t>(Next)) >= 0) ++Next;
    if (Next > 0xFFFF) throw Exception("No free number format number");
  } else {
    FMaxIfmt = static_cast<uint16_t>(Next);
  }
  FFormats.push_back({static_cast<uint16_t>(Next), AFmt});
  return FormatsCount() - 1;
}

int TFormatStrings::AddOrFindFormat(const std::u16string& AFmt) {
  for (int I = 0; I < FormatsCount(); ++I)
    if (FFormats[static_cast<size_t>(I)].FormatString == AFmt) return I;
  return AddFormat(AFmt);
}

int TFormatStrings::AddFormatAndIfmt(const std::u16string& AFmt, uint16_t AIfmt) {
  int Pos = GetIndexByIfmt(AIfmt);
  if (Pos >= 0) {
    FFormats[static_cast<size_t>(Pos)].FormatString = AFmt;
    return Pos;
  }
  FFormats.push_back({AIfmt, AFmt});
  if (AIfmt > FMaxIfmt) FMaxIfmt = AIfmt;
  return FormatsCount() - 1;
}

TNumberFormat TFormatStrings::GetFormat(int I) const {
  if (I < 0 || I >= FormatsCount()) throw EListError::OutOfBounds(I);
  return FFormats[static_cast<size_t>(I)];
}

std::u16string TFormatStrings::GetFormatByIfmt(uint16_t AIfmt) const {
  int Pos = GetIndexByIfmt(AIfmt);
  return Pos >= 0 ? FFormats[static_cast<size_t>(Pos)].FormatString : std::u16string();
}

int TFormatStrings::GetIndexByIfmt(uint16_t AIfmt) const {
  for (int I = 0; I < FormatsCount(); ++I)
    if (FFormats[static_cast<size_t>(I)].ifmt == AIfmt) return I;
  return -1;
}

std::u16string BuiltInFormatString(uint16_t AIfmt) {
  for (const auto& B : kBuiltIns)
    if (B.Ifmt == AIfmt) return B.Text;
  return {};
}

std::string FormatNumberValueClass(int AIfmt) {
  if (AIfmt == 0) return kValueClassGeneral;
  if ((AIfmt >= 1 && AIfmt <= 13) || (AIfmt >= 37 && AIfmt <= 44) || AIfmt == 48) return kValueClassDouble;
  if ((AIfmt >= 14 && AIfmt <= 22) || (AIfmt >= 45 && AIfmt <= 47)) return kValueClassDate;
  if (AIfmt == 49) return kValueClassText;
  return {};
}

std::u16string_view StripLocalePrefix(std::u16string_view AText) {
  if (AText.substr(0, 2) != u"[$") return AText;
  size_t Close = AText.find(u']');
  return Close == std::u16string_view::npos ? AText : AText.substr(Close + 1);
}

std::string FormatTextValueClass(std::u16string_view AText) {
  std::u16string_view T = StripLocalePrefix(AText);
  if (T.empty()) return kValueClassGeneral;
  // Only ASCII letters can lower-case into "general" or "mm:ss.0", so ASCII casing decides.
  if (EqualsAsciiNoCase(T, u"general")) return kValueClassGeneral;
  if (T == u"@") return kValueClassText;
  if (EqualsAsciiNoCase(T, u"mm:ss.0")) return kValueClassDate;
  if (T.find(u'#') == std::u16string_view::npos && T.find(u'0') == std::u16string_view::npos) return kValueClassDate;
  if (T.find(u',') != std::u16string_view::npos || T.find(u'.') != std::u16string_view::npos) return kValueClassDouble;
  return kValueClassInteger;
}

}  // namespace upd
