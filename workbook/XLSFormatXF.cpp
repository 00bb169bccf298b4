/*
 * Packs cell format records into fixed-size byte strings, which serve both for comparing records
 * and as keys of the format table. The table is edited through one working record: load or clear
 * it, change its fields through the returned pointer, then save, which packs it and passes the
 * bytes to the data table. The packed default format is kept apart from the table, so it can be
 * added again after the table has been emptied. Border access by side is a plain mapping onto the
 * four separate fields.
 */
#include "workbook/XLSFormatXF.h"

namespace upd {

// The four sides may differ, so xlBorderAll has no single answer and gets the default: the
// automatic background here, no line in BorderStyle.
TXLColorIndex TXFData::BorderColor(TCellBorderIndex ASide) const {
  switch (ASide) {
    case xlBorderLeft: return LeftBorderColor;
    case xlBorderRight: return RightBorderColor;
    case xlBorderTop: return TopBorderColor;
    case xlBorderBottom: return BottomBorderColor;
    default: return kXLColorAutoBackground;
  }
}

TXLBorderStyle TXFData::BorderStyle(TCellBorderIndex ASide) const {
  switch (ASide) {
    case xlBorderLeft: return LeftBorderStyle;
    case xlBorderRight: return RightBorderStyle;
    case xlBorderTop: return TopBorderStyle;
    case xlBorderBottom: return BottomBorderStyle;
    default: return bsNone;
  }
}

// Independent tests rather than a switch, so that xlBorderAll passes through all four assignments.
void TXFData::SetBorderColor(TCellBorderIndex ASide, TXLColorIndex AColor) {
  if (ASide == xlBorderLeft || ASide == xlBorderAll) LeftBorderColor = AColor;
  if (ASide == xlBorderRight || ASide == xlBorderAll) RightBorderColor = AColor;
  if (ASide == xlBorderTop || ASide == xlBorderAll) TopBorderColor = AColor;
  if (ASide == xlBorderBottom || ASide == xlBorderAll) BottomBorderColor = AColor;
}

void TXFData::SetBorderStyle(TCellBorderIndex ASide, TXLBorderStyle AStyle) {
  if (ASide == xlBorderLeft || ASide == xlBorderAll) LeftBorderStyle = AStyle;
  if (ASide == xlBorderRight || ASide == xlBorderAll) RightBorderStyle = AStyle;
  if (ASide == xlBorderTop || ASide == xlBorderAll) TopBorderStyle = AStyle;
  if (ASide == xlBorderBottom || ASide == xlBorderAll) BottomBorderStyle = AStyle;
}

bool TXFData::operator==(const TXFData& AOther) const { return PackXFData(*this) == PackXFData(AOther); }

TXFData DefaultXFData() { return TXFData(); }

// Font, alignment, rotation, colours and StyleXF are not looked at: a record that differs from the
// default only in these still counts as plain. Locked must be true, as an unlocked cell carries
// information of its own.
bool IsPlainXF(const TXFData& AXF) {
  return AXF.FormatIndex == 0 && !AXF.Wrap && AXF.FillPattern == xlPatternNone && !AXF.Merge && AXF.Indent == 0 &&
         AXF.Locked && AXF.LeftBorderStyle == bsNone && AXF.RightBorderStyle == bsNone &&
         AXF.TopBorderStyle == bsNone && AXF.BottomBorderStyle == bsNone;
}

namespace {
// Two 2-byte indexes and 19 single bytes. A new field must raise this and be added to both
// functions below.
constexpr size_t kPackedXFSize = 23;
}

std::string PackXFData(const TXFData& X) {
  std::string S;
  S.reserve(kPackedXFSize);
  S += static_cast<char>(X.FontIndex & 0xFF);
  S += static_cast<char>(X.FontIndex >> 8);
  S += static_cast<char>(X.FormatIndex & 0xFF);
  S += static_cast<char>(X.FormatIndex >> 8);
  // The order fixes the offsets UnpackXFData reads: HAlign is byte 4, Locked byte 22. Changing it
  // in one function alone would mix up fields without any error.
  for (uint8_t B : {static_cast<uint8_t>(X.HAlign), static_cast<uint8_t>(X.VAlign), X.Rotation,
                    static_cast<uint8_t>(X.Wrap), static_cast<uint8_t>(X.FillPattern), X.FgColor, X.BgColor,
                    static_cast<uint8_t>(X.Merge), X.Indent, X.LeftBorderColor, X.RightBorderColor, X.TopBorderColor,
                    X.BottomBorderColor, static_cast<uint8_t>(X.LeftBorderStyle),
                    static_cast<uint8_t>(X.RightBorderStyle), static_cast<uint8_t>(X.TopBorderStyle),
                    static_cast<uint8_t>(X.BottomBorderStyle), static_cast<uint8_t>(X.StyleXF),
                    static_cast<uint8_t>(X.Locked)})
    S += static_cast<char>(B);
  return S;
}

TXFData UnpackXFData(std::string_view P) {
  TXFData X;
  // A short string gives the default record; bytes beyond the 23rd are ignored.
  if (P.size() < kPackedXFSize) return X;
  auto B = [&](size_t I) { return static_cast<uint8_t>(P[I]); };
  // Low byte first: bytes 0x2C 0x01 give 300.
  X.FontIndex = static_cast<uint16_t>(B(0) | (B(1) << 8));
  X.FormatIndex = static_cast<uint16_t>(B(2) | (B(3) << 8));
  X.HAlign = static_cast<TCellHAlignment>(B(4));
  X.VAlign = static_cast<TCellVAlignment>(B(5));
  X.Rotation = B(6);
  X.Wrap = B(7) != 0;
  X.FillPattern = static_cast<TXLPattern>(B(8));
  X.FgColor = B(9);
  X.BgColor = B(10);
  X.Merge = B(11) != 0;
  X.Indent = B(12);
  X.LeftBorderColor = B(13);
  X.RightBorderColor = B(14);
  X.TopBorderColor = B(15);
  X.BottomBorderColor = B(16);
  X.LeftBorderStyle = static_cast<TXLBorderStyle>(B(17));
  X.RightBorderStyle = static_cast<TXLBorderStyle>(B(18));
  X.TopBorderStyle = static_cast<TXLBorderStyle>(B(19));
  X.BottomBorderStyle = static_cast<TXLBorderStyle>(B(20));
  X.StyleXF = B(21) != 0;
  X.Locked = B(22) != 0;
  return X;
}

TVirtualXFTable::TVirtualXFTable() : FDefaultBuffer(PackXFData(DefaultXFData())) {
  FDataTable.AddItem(FDefaultBuffer);
  FDefaultIndex = 0;
}

TXFData* TVirtualXFTable::LoadXFToBuffer(int AIndex) {
  const std::string& Packed = FDataTable.GetItem(AIndex);
  FXFData = UnpackXFData(Packed);
  // The bytes before editing, which SaveChangedBuffer passes on with the edited ones.
  FBuffer = Packed;
  return &FXFData;
}

// With the buffer empty, the next SaveChangedBuffer names no earlier item to ChangeItem.
TXFData* TVirtualXFTable::ClearBuffer() {
  FXFData = DefaultXFData();
  FBuffer.clear();
  return &FXFData;
}

int TVirtualXFTable::SaveChangedBuffer() { return FDataTable.ChangeItem(FBuffer, PackXFData(FXFData)); }

int TVirtualXFTable::SaveChangedBufferWithDuplicates() { return FDataTable.AddItemWithDuplicates(PackXFData(FXFData)); }

// The default format goes too, and FDefaultIndex keeps its old value; UpdateDefaultIndex must run
// before that index is used again.
void TVirtualXFTable::Clear() {
  FDataTable.Clear();
  ClearBuffer();
}

// Adds the saved default bytes and takes the position AddItem returns, which need not be 0 if
// other formats were added first.
void TVirtualXFTable::UpdateDefaultIndex() { FDefaultIndex = FDataTable.AddItem(FDefaultBuffer); }

}  // namespace upd
