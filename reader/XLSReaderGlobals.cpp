// Handlers of the workbook globals: substreams, shared strings, fonts, number formats, cell
// formats, colours, sheets, names and links, protection and encryption.

#include <algorithm>
#include <cmath>

#include "formulas/XLSLinkTable.h"
#include "reader/XLSFile.h"
#include "reader/XLSReader.h"

namespace upd {


void TXLSReader::RecBOF() {
  ++FBOFEOFCounter;
  TRecordCursor& C = Cursor();
  C.SkipUnused(2);  // version
  FSubstreamKinds.push_back(C.ReadOr<uint16_t>(0));
}

void TXLSReader::RecEOF() {
  // A stray EOF outside any substream changes nothing.
  if (FBOFEOFCounter <= 0) return;
  if (!FSubstreamKinds.empty()) FSubstreamKinds.pop_back();
  if (--FBOFEOFCounter != 0) return;
  // The drawing data of the substream that ends here is whole or cut short now.
  EndDrawingData(!FGlobalSubstreamRead);
  // Substreams after the globals belong to the sheets in order, whatever their kind; nested
  // substreams (charts inside a worksheet) never bring the depth back to 0.
  if (!FGlobalSubstreamRead)
    FGlobalSubstreamRead = true;
  else
    ++FCurrentSheetIndex;
}

void TXLSReader::EndDrawingData(bool AGroup) {
  if (!FOptions.ReadDrawings || FDrawingRecordType == rtNone) return;
  if (AGroup)
    Drawing(FDrawingRecordType, FDrawingRecordOffset, u"рисунки книги", [&] { FMSOData->EndDrawingGroupData(); });
  else
    Drawing(FDrawingRecordType, FDrawingRecordOffset, u"рисунки и примечания листа",
            [&] { FMSOData->EndSheetDrawingData(); });
  FDrawingRecordType = rtNone;
}

void TXLSReader::RecSST() {
  // The strings run on through the CONTINUE records after the SST, cut anywhere in their
  // characters, formatting runs and phonetic data.
  TRecordCursor C = ContinuedCursor();
  const TBIFFRecordType SSTRecNum = RecordType();
  const uint64_t SSTOffset = FBIFFRecord->Offset;
  C.SkipUnused(4);  // total count
  const uint32_t Unique = C.ReadOr<uint32_t>(0);
  // The counts are the file's word: room is made for no more strings than the stream could
  // hold (each takes at least 3 bytes).
  const size_t Room = static_cast<size_t>(std::max<int64_t>(FWorkbookStream->Size(), 0)) / 3;
  FSST.reserve(FSST.size() + std::min<size_t>(Unique, Room));
  while (true) {
    // Strings are read until the data runs out and no CONTINUE follows.
    if (C.Remaining() < 2) {
      if (!C.NextPiece()) {
        // Not even the counts were there.
        if (C.Defaulted()) ShortFields(SSTRecNum, SSTOffset);
        return;
      }
      continue;
    }
    // A string the data ends inside is a damaged table: the cells showing it would show less.
    const TBIFFRecordType RecNum = RecordType();
    const uint64_t Offset = FBIFFRecord->Offset;
    uint16_t Count = 0;
    uint8_t Options = 0;
    if (!C.ReadWord(Count)) ShortRecord(RecNum, Offset);
    // The option byte may open the next CONTINUE.
    if (C.AtEnd() && !C.NextPiece()) ShortRecord(RecNum, Offset);
    if (!C.ReadByte(Options)) ShortRecord(RecNum, Offset);
    const uint16_t RunCount = (Options & 0x08) ? C.ReadOr<uint16_t>(0) : 0;
    const uint32_t ExtSize = (Options & 0x04) ? C.ReadOr<uint32_t>(0) : 0;
    TSSTEntry Entry;
    std::u16string Text;
    bool Whole = C.ReadChars(Count, (Options & 0x01) != 0, Text);
    if (!Whole) ShortRecord(RecNum, Offset);
    Entry.Text = Variant(std::move(Text));
    if (Whole && RunCount) {
      Entry.Rich = std::make_unique<TSSTEntry::TRich>();
      Whole = C.ReadContinuedBytes(static_cast<size_t>(RunCount) * 4, &Entry.Rich->Runs);
    }
    if (Whole && ExtSize) Whole = C.ReadContinuedBytes(ExtSize, nullptr);
    FSST.push_back(std::move(Entry));
    // Out of continuations inside the string's runs or phonetic data: the record read ahead is
    // the next record of the stream.
    if (!Whole) {
      ShortFields(RecNum, Offset);
      return;
    }
  }
}

void TXLSReader::RecFont() {
  // A record too short for its fields still takes its place in the font table, so that later
  // font indexes stay the file's: the missing fields take the defaults of a plain font.
  TRecordCursor& C = Cursor();
  const uint16_t Height = C.ReadOr<uint16_t>(200);
  const uint16_t Options = C.ReadOr<uint16_t>(0);
  const uint16_t Color = C.ReadOr<uint16_t>(0x7FFF);
  const uint16_t Weight = C.ReadOr<uint16_t>(400);
  const uint16_t Script = C.ReadOr<uint16_t>(0);
  const uint8_t Underline = C.ReadOr<uint8_t>(0);
  C.SkipUnused(3);  // family, character set, reserved
  std::u16string Name;
  static_cast<void>(C.ReadString(1, Name));

  TVirtualFontTable* Fonts = FWorkbook->FontTable();
  if (!FFontRecordsExist) {
    Fonts->Clear();
    FFontRecordsExist = true;
  }
  TFontData* F = Fonts->ClearBuffer();
  // Twips to points, halves to even.
  F->Height = static_cast<uint16_t>(std::nearbyint(Height / 20.0));
  F->Italic = (Options & 0x0002) != 0;
  F->StrikeOut = (Options & 0x0008) != 0;
  F->ColorIndex = FileColorIndexToXLColorIndex(Color);
  F->Bold = Weight == 700;
  F->SSStyle = Script == 1 ? xlFontSSSuper : Script == 2 ? xlFontSSSub : xlFontSSNone;
  F->UnderlineStyle = Underline;
  F->Underline = Underline != 0;
  F->SetName(Name);
  Fonts->SaveChangedBufferWithDuplicates();
}

void TXLSReader::RecFormat() {
  TRecordCursor& C = Cursor();
  uint16_t Number = 0;
  if (!C.ReadWord(Number)) return;
  // A text that is not all there leaves the format empty (General).
  std::u16string Text;
  static_cast<void>(C.ReadString(2, Text));
  FWorkbook->FormatStrings()->AddFormatAndIfmt(Text, Number);
  FSink.FormatsChanged();
}

bool ReadXFRecord(TRecordCursor& AData, TXFData& AXF, uint16_t& AFormatNumber) {
  uint16_t Font = 0, Number = 0, Prot = 0, Align = 0, Ind = 0, Styles = 0, SideColors = 0, Fill = 0;
  uint32_t TopBottom = 0;
  if (!AData.ReadWord(Font) || !AData.ReadWord(Number) || !AData.ReadWord(Prot) || !AData.ReadWord(Align) ||
      !AData.ReadWord(Ind) || !AData.ReadWord(Styles) || !AData.ReadWord(SideColors) || !AData.ReadDWord(TopBottom) ||
      !AData.ReadWord(Fill))
    return false;
  auto Border = [](uint32_t V) { return V <= bsSlantedDashDot ? static_cast<TXLBorderStyle>(V) : bsNone; };
  auto Color = [](uint32_t V) { return FileColorIndexToXLColorIndex(static_cast<int>(V & 0x7F)); };
  TXFData X = DefaultXFData();
  X.FontIndex = Font;
  X.Locked = (Prot & 0x0001) != 0;
  X.StyleXF = (Prot & 0x0004) != 0;
  const uint32_t H = Align & 0x7;
  X.HAlign = H <= xlHAlignCenterAcrossSelection ? static_cast<TCellHAlignment>(H) : xlHAlignGeneral;
  X.Wrap = (Align & 0x8) != 0;
  const uint32_t V = (Align >> 4) & 0x7;
  X.VAlign = V <= xlVAlignJustify ? static_cast<TCellVAlignment>(V) : xlVAlignBottom;
  X.Rotation = static_cast<uint8_t>(Align >> 8);
  X.Indent = static_cast<uint8_t>(Ind & 0xF);
  X.LeftBorderStyle = Border(Styles & 0xF);
  X.RightBorderStyle = Border((Styles >> 4) & 0xF);
  X.TopBorderStyle = Border((Styles >> 8) & 0xF);
  X.BottomBorderStyle = Border((Styles >> 12) & 0xF);
  X.LeftBorderColor = Color(SideColors);
  X.RightBorderColor = Color(SideColors >> 7);
  X.TopBorderColor = Color(TopBottom);
  X.BottomBorderColor = Color(TopBottom >> 7);
  const uint32_t Pattern = (TopBottom >> 26) & 0x3F;
  X.FillPattern = Pattern <= xlPatternGray8 ? static_cast<TXLPattern>(Pattern) : xlPatternNone;
  const TXLColorIndex PatternFg = Color(Fill);
  const TXLColorIndex PatternBg = Color(Fill >> 7);
  // A solid fill shows its pattern's foreground colour: the model keeps that as the background.
  X.BgColor = X.FillPattern == xlPatternSolid ? PatternFg : PatternBg;
  X.FgColor = X.FillPattern == xlPatternSolid ? PatternBg : PatternFg;
  AXF = X;
  AFormatNumber = Number;
  return true;
}

void TXLSReader::RecXF() {
  TXFData X = DefaultXFData();
  uint16_t FormatNumber = 0;
  // A record too short for the fixed part still takes its place, so that later XF indexes stay
  // those of the file; it reads as the default format.
  static_cast<void>(ReadXFRecord(Cursor(), X, FormatNumber));
  TVirtualXFTable* XFs = FWorkbook->XFTable();
  if (!FXFRecordsExist) {
    XFs->Clear();
    FXFRecordsExist = true;
  }
  if (X.FontIndex > 3) --X.FontIndex;
  int Pos = FWorkbook->FormatStrings()->GetIndexByIfmt(FormatNumber);
  X.FormatIndex = static_cast<uint16_t>(Pos >= 0 ? Pos : 0);
  *XFs->ClearBuffer() = X;
  XFs->SaveChangedBufferWithDuplicates();
  FSink.FormatsChanged();
}

void TXLSReader::RecPalette() {
  TRecordCursor& C = Cursor();
  uint16_t Count = 0;
  if (!C.ReadWord(Count)) return;
  for (int I = 1; I <= Count && I <= kDefaultColorTableSize; ++I) {
    // Red, green, blue and a byte not used: the Windows colour value in its low three bytes.
    uint32_t Rgb = 0;
    if (!C.ReadDWord(Rgb)) break;
    SetDefaultColorTableEntry(I, static_cast<TColor>(Rgb & 0xFFFFFF));
  }
}

void TXLSReader::RecBoundSheet() {
  TRecordCursor& C = Cursor();
  // The stream offset is not used (substreams are matched to sheets by order), and in an
  // encrypted workbook it is not even decrypted; nor is the kind.
  C.SkipUnused(4);
  const uint8_t State = C.ReadOr<uint8_t>(0);
  C.SkipUnused(1);
  // A name that is not all there is an empty one, which the model refuses.
  std::u16string Name;
  static_cast<void>(C.ReadString(1, Name));
  TSheet* Sheet = FWorkbook->Sheets()->Add(Name);
  FLinkTable->LocalDocument()->AddSheetName(Name);
  const uint8_t Visibility = State & 0x03;
  if (Visibility == 1 || Visibility == 2) Sheet->SetVisible(false);
}

// The link table decodes these from their whole data.
void TXLSReader::RecExternSheet() { FLinkTable->AddExternsheet(DataView()); }

void TXLSReader::RecName() { FLinkTable->AddName(DataView()); }

void TXLSReader::RecExternName() { FLinkTable->AddExternname(DataView()); }

void TXLSReader::RecSupBook() { FLinkTable->AddSupbook(DataView()); }

void TXLSReader::RecPassword() {
  uint16_t Hash = 0;
  if (!Cursor().ReadWord(Hash)) return;
  if (!FGlobalSubstreamRead)
    FWorkbook->SetProtectPasswordHash(Hash);
  else
    CurrentSheet()->SetProtectPasswordHash(Hash);
}

void TXLSReader::RecFilePass() {
  TMD5Digest Digest = CheckFilePassword(DataSpan(), FPassword);
  FWorkbookStream->SetBIFF8Encryption(Digest);
}

void TXLSReader::RecDateMode() {
  uint16_t Mode = 0;
  if (Cursor().ReadWord(Mode)) FSink.Set1904((Mode & 0x0001) != 0);
}

void TXLSReader::RecMSODrawingGroup() {
  if (!FOptions.ReadDrawings) return;
  // The picture store runs on through CONTINUE records (and further MSODRAWINGGROUP records),
  // its entries straddling them; the collection takes it piece by piece.
  do {
    FDrawingRecordType = RecordType();
    FDrawingRecordOffset = FBIFFRecord->Offset;
    Drawing(u"рисунки книги", [&] { FMSOData->AddMSODrawingGroupData(DataSpan()); });
  } while (ReadContinue());
}

}  // namespace upd
