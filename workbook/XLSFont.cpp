/*
 * Turns font records into byte strings and back, so that a font's content is its key in a shared
 * data table, and estimates the pixel size of a text. Editing goes through one working record: a
 * load unpacks an item into it and keeps the packed bytes beside it, the caller changes fields
 * through the returned pointer, and a save packs the record again and hands the bytes to the
 * table. Equality uses the same packing, so a field left out of it would count neither in
 * comparisons nor in the table.
 */
#include "workbook/XLSFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace upd {

std::u16string TFontData::GetName() const {
  size_t N = 0;
  while (N < kFontNameSize && Name[N]) ++N;
  return std::u16string(Name, N);
}

// Zeroing the whole field first removes the tail of a longer earlier name. AName must not point
// into this record's Name, which is gone before the copy.
void TFontData::SetName(std::u16string_view AName) {
  std::fill(std::begin(Name), std::end(Name), u'\0');
  size_t N = std::min(AName.size(), static_cast<size_t>(kFontNameSize - 1));
  std::copy_n(AName.begin(), N, Name);
}

bool TFontData::operator==(const TFontData& AOther) const { return PackFontData(*this) == PackFontData(AOther); }

TFontData DefaultFontData() { return TFontData(); }

namespace {
// Seven one-byte fields and the two bytes of Height; the name's units follow.
constexpr size_t kFixedPart = 9;
}  // namespace

std::string PackFontData(const TFontData& AFont) {
  std::string S;
  S.reserve(kFixedPart + 2 * 32);
  S += static_cast<char>(AFont.Bold);
  S += static_cast<char>(AFont.Italic);
  S += static_cast<char>(AFont.Underline);
  S += static_cast<char>(AFont.StrikeOut);
  S += static_cast<char>(AFont.UnderlineStyle);
  S += static_cast<char>(AFont.SSStyle);
  S += static_cast<char>(AFont.ColorIndex);
  S += static_cast<char>(AFont.Height & 0xFF);
  S += static_cast<char>(AFont.Height >> 8);
  // The name up to its terminating zero: the rest of the field is zeros by rule, so equal records
  // still pack equal.
  for (char16_t C : AFont.GetName()) {
    S += static_cast<char>(C & 0xFF);
    S += static_cast<char>(C >> 8);
  }
  return S;
}

TFontData UnpackFontData(std::string_view APacked) {
  TFontData F;
  // Too short for the fixed part: the result is the default font, not an error.
  if (APacked.size() < kFixedPart) return F;
  auto B = [&](size_t I) { return static_cast<uint8_t>(APacked[I]); };
  F.Bold = B(0) != 0;
  F.Italic = B(1) != 0;
  F.Underline = B(2) != 0;
  F.StrikeOut = B(3) != 0;
  F.UnderlineStyle = B(4);
  F.SSStyle = static_cast<TXLFontSSStyle>(B(5));
  F.ColorIndex = B(6);
  F.Height = static_cast<uint16_t>(B(7) | (B(8) << 8));
  std::u16string Name;
  // An odd byte at the end is dropped, since a unit needs two.
  for (size_t I = kFixedPart; I + 1 < APacked.size(); I += 2) Name += static_cast<char16_t>(B(I) | (B(I + 1) << 8));
  F.SetName(Name);
  return F;
}

TVirtualFontTable::TVirtualFontTable() { FDataTable.AddItem(PackFontData(DefaultFontData())); }

TFontData* TVirtualFontTable::LoadFontToBuffer(int AIndex) {
  const std::string& Packed = FDataTable.GetItem(AIndex);
  FFontData = UnpackFontData(Packed);
  // Kept as loaded, so that SaveChangedBuffer can give ChangeItem both the old and the new bytes.
  FBuffer = Packed;
  return &FFontData;
}

TFontData* TVirtualFontTable::ClearBuffer() {
  FFontData = DefaultFontData();
  FBuffer.clear();
  return &FFontData;
}

int TVirtualFontTable::SaveChangedBuffer() { return FDataTable.ChangeItem(FBuffer, PackFontData(FFontData)); }

int TVirtualFontTable::SaveChangedBufferWithDuplicates() {
  return FDataTable.AddItemWithDuplicates(PackFontData(FFontData));
}

void TVirtualFontTable::Clear() {
  FDataTable.Clear();
  ClearBuffer();
}

TTextSize MeasureText(const TFontData& AFont, std::u16string_view AText, int AScreenDpi) {
  if (AText.empty()) return {};
  // Points to whole pixels: height 10 at 96 dpi is 13.33, so 13. "abc" is then 3 * 0.55 * 13 =
  // 21.45, giving width 21, or 24 in bold.
  const double PixelHeight = std::round(AScreenDpi * static_cast<double>(AFont.Height) / 72.0);
  double Width = 0;
  for (char16_t C : AText) {
    double Advance = 0.55;
    if (C == u' ' || C == u'.' || C == u',' || C == u':' || C == u';' || C == u'i' || C == u'l' || C == u'I' ||
        C == u'!' || C == u'\'' || C == u'|')
      Advance = 0.3;
    else if (C == u'm' || C == u'w' || C == u'M' || C == u'W' || C == u'ш' || C == u'щ' || C == u'ж' || C == u'ю' ||
             C == u'Ш' || C == u'Щ' || C == u'Ж' || C == u'Ю' || C == u'Ы' || C == u'ы' || C == u'М' || C == u'м')
      Advance = 0.85;
    else if (C >= 0x2E80)
      Advance = 1.0;  // CJK and the like are square
    Width += Advance * PixelHeight;
  }
  if (AFont.Bold) Width *= 1.1;
  return {static_cast<int>(std::lround(Width)), static_cast<int>(PixelHeight)};
}

}  // namespace upd
