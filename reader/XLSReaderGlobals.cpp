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
  uint16_t Version = 0, Kind = 0;
  Data().ReadWord(Version);
  Data().ReadWord(Kind);
  FSubstreamKinds.push_back(Kind);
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
  if (!FOptions.ReadDrawings || FDrawingRecordType == 0) return;
  if (AGroup)
    Drawing(FDrawingRecordType, FDrawingRecordOffset, u"рисунки книги", [&] { FMSOData->EndDrawingGroupData(); });
  else
    Drawing(FDrawingRecordType, FDrawingRecordOffset, u"рисунки и примечания листа",
            [&] { FMSOData->EndSheetDrawingData(); });
  FDrawingRecordType = 0;
}

void TXLSReader::RecSST() {
  TEasyStream& D = Data();
  uint32_t Total = 0, Unique = 0;
  D.ReadDWord(Total);
  D.ReadDWord(Unique);
  // The counts are the file's word: room is made for no more strings than the stream could
  // hold (each takes at least 3 bytes).
  const size_t Room = static_cast<size_t>(std::max<int64_t>(FWorkbookStream->Size(), 0)) / 3;
  FSST.reserve(FSST.size() + std::min<size_t>(Unique, Room));
  while (true) {
    if (Data().ReadableSize() < 2) {
      if (!ReadContinue()) return;
      continue;
    }
    // A string the data ends inside is a damaged table: the cells showing it would show less.
    const uint32_t RecNum = FBIFFRecord->RecNum;
    const uint64_t Offset = FBIFFRecord->Offset;
    uint16_t Count = 0;
    Data().ReadWord(Count);
    uint8_t Options = 0;
    if (!Data().ReadByte(Options)) {
      if (!ReadContinue() || !Data().ReadByte(Options)) ShortRecord(RecNum, Offset);
    }
    uint16_t RunCount = 0;
    uint32_t ExtSize = 0;
    if (Options & 0x08) Data().ReadWord(RunCount);
    if (Options & 0x04) Data().ReadDWord(ExtSize);
    TSSTEntry Entry;
    std::u16string Text;
    bool Whole = ReadContinuedChars(Count, (Options & 0x01) != 0, Text);
    if (!Whole) ShortRecord(RecNum, Offset);
    Entry.Text = Variant(std::move(Text));
    if (Whole && RunCount) {
      Entry.Rich = std::make_unique<TSSTEntry::TRich>();
      Whole = ReadContinuedBytes(static_cast<size_t>(RunCount) * 4, &Entry.Rich->Runs);
    }
    if (Whole && ExtSize) Whole = ReadContinuedBytes(ExtSize, nullptr);
    FSST.push_back(std::move(Entry));
    // Out of continuations: the record read ahead is the next record of the stream.
    if (!Whole) return;
  }
}

void TXLSReader::RecFont() {
  TEasyStream& D = Data();
  uint16_t Height = 200, Options = 0, Color = 0x7FFF, Weight = 400, Script = 0;
  uint8_t Underline = 0;
  D.ReadWord(Height);
  D.ReadWord(Options);
  D.ReadWord(Color);
  D.ReadWord(Weight);
  D.ReadWord(Script);
  D.ReadByte(Underline);
  D.SkipBytes(3);  // family, character set, reserved
  std::u16string Name = ReadXLString(D, false);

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
  TEasyStream& D = Data();
  uint16_t Number = 0;
  if (!D.ReadWord(Number)) return;
  std::u16string Text = ReadXLString(D, true);
  FWorkbook->FormatStrings()->AddFormatAndIfmt(Text, Number);
  FXFDateClass.clear();
}

void TXLSReader::RecXF() {
  TXFData X = DefaultXFData();
  uint16_t FormatNumber = 0;
  // A record too short for the fixed part still takes its place, so that later XF indexes stay
  // those of the file; it reads as the default format.
  if (!ReadXFRecordData(DataView(), X, FormatNumber)) {
    X = DefaultXFData();
    FormatNumber = 0;
  }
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
  FXFDateClass.clear();
}

void TXLSReader::RecPalette() {
  TEasyStream& D = Data();
  uint16_t Count = 0;
  if (!D.ReadWord(Count)) return;
  for (int I = 1; I <= Count && I <= kDefaultColorTableSize; ++I) {
    uint8_t Rgb[4];
    if (!D.ReadBytes(Rgb, 4)) break;
    SetDefaultColorTableEntry(I, static_cast<TColor>(Rgb[0] | (Rgb[1] << 8) | (Rgb[2] << 16)));
  }
}

void TXLSReader::RecBoundSheet() {
  TEasyStream& D = Data();
  // The stream offset is not used (substreams are matched to sheets by order), and in an
  // encrypted workbook it is not even decrypted.
  D.SkipBytes(4);
  uint8_t State = 0, Kind = 0;
  D.ReadByte(State);
  D.ReadByte(Kind);
  std::u16string Name = ReadXLString(D, false);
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
  if (!Data().ReadWord(Hash)) return;
  if (!FGlobalSubstreamRead)
    FWorkbook->SetProtectPasswordHash(Hash);
  else
    CurrentSheet()->SetProtectPasswordHash(Hash);
}

void TXLSReader::RecFilePass() {
  TMD5Digest Digest = CheckFilePassword(Data(), FPassword);
  FWorkbookStream->SetBIFF8Encryption(Digest);
}

void TXLSReader::RecDateMode() {
  uint16_t Mode = 0;
  if (Data().ReadWord(Mode)) F1904 = (Mode & 0x0001) != 0;
}

void TXLSReader::RecMSODrawingGroup() {
  if (!FOptions.ReadDrawings) return;
  // The picture store runs on through CONTINUE records (and further MSODRAWINGGROUP records),
  // its entries straddling them; the collection takes it piece by piece.
  do {
    FDrawingRecordType = static_cast<uint16_t>(FBIFFRecord->RecNum);
    FDrawingRecordOffset = FBIFFRecord->Offset;
    Drawing(u"рисунки книги", [&] { FMSOData->AddMSODrawingGroupData(DataSpan()); });
  } while (ReadContinue());
}

}  // namespace upd
