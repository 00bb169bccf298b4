// The styles part: number formats, fonts, fills and borders, and the cell formats (cellXfs) that
// combine them. Cells name a cell format by its position, which becomes its position in the
// workbook's XF table, as the .xls reader keeps the file's XF indexes.

#include <cmath>
#include <cstring>
#include <vector>

#include "reader/XLSXParse.h"
#include "reader/XLSXReader.h"

namespace upd {

using namespace xlsx;

namespace {

// The colours of the default Office theme in the order a colour's theme attribute counts them
// (light 1, dark 1, light 2, dark 2, six accents, the two link colours), as 0x00BBGGRR. A
// workbook's own theme is not read: the model keeps palette colours, and these are near enough.
constexpr TColor kThemeColors[] = {0xFFFFFF, 0x000000, 0xE1ECEE, 0x7D491F, 0xBD814F, 0x4D50C0,
                                   0x59BB9B, 0xA26480, 0xC6AC4B, 0x4696F7, 0xFF0000, 0x800080};

// Pairs a patternType text with the model's pattern. PatternFill() searches the table from front
// to back; a text that is not in it leaves the fill's pattern as it was, which is xlPatternNone
// for a new item.
struct TPatternName {
  const char* Name;
  TXLPattern Pattern;
};
constexpr TPatternName kPatternNames[] = {
    {"none", xlPatternNone},
    {"solid", xlPatternSolid},
    {"mediumGray", xlPatternGray50},
    {"darkGray", xlPatternGray75},
    {"lightGray", xlPatternGray25},
    {"darkHorizontal", xlPatternHorizontal},
    {"darkVertical", xlPatternVertical},
    {"darkDown", xlPatternDown},
    {"darkUp", xlPatternUp},
    {"darkGrid", xlPatternChecker},
    {"darkTrellis", xlPatternSemiGray75},
    {"lightHorizontal", xlPatternLightHorizontal},
    {"lightVertical", xlPatternLightVertical},
    {"lightDown", xlPatternLightDown},
    {"lightUp", xlPatternLightUp},
    {"lightGrid", xlPatternGrid},
    {"lightTrellis", xlPatternCrissCross},
    {"gray125", xlPatternGray16},
    {"gray0625", xlPatternGray8},
};

// Pairs a border style text with the model's style. BorderSide() looks it up, and a text without
// an entry leaves that side at bsNone.
struct TBorderName {
  const char* Name;
  TXLBorderStyle Style;
};
constexpr TBorderName kBorderStyles[] = {
    {"none", bsNone},
    {"thin", bsThin},
    {"medium", bsMedium},
    {"dashed", bsDashed},
    {"dotted", bsDotted},
    {"thick", bsThick},
    {"double", bsDouble},
    {"hair", bsHair},
    {"mediumDashed", bsMediumDashed},
    {"dashDot", bsDashDot},
    {"mediumDashDot", bsMediumDashDot},
    {"dashDotDot", bsDashDotDot},
    {"mediumDashDotDot", bsMediumDashDotDot},
    {"slantDashDot", bsSlantedDashDot},
};

// "distributed" has no value of its own here and becomes justify; any unknown text falls back to
// general.
TCellHAlignment HAlignOf(std::string_view A) {
  if (A == "left") return xlHAlignLeft;
  if (A == "center") return xlHAlignCenter;
  if (A == "right") return xlHAlignRight;
  if (A == "fill") return xlHAlignFill;
  if (A == "justify" || A == "distributed") return xlHAlignJustify;
  if (A == "centerContinuous") return xlHAlignCenterAcrossSelection;
  return xlHAlignGeneral;
}

// Falls back to bottom, so "bottom" itself needs no test.
TCellVAlignment VAlignOf(std::string_view A) {
  if (A == "top") return xlVAlignTop;
  if (A == "center") return xlVAlignCenter;
  if (A == "justify" || A == "distributed") return xlVAlignJustify;
  return xlVAlignBottom;
}

// One <fill> as the file states it, with Fg and Bg not yet swapped for solid fills; Xf() does the
// swap when a cell format uses it.
struct TFill {
  TXLPattern Pattern = xlPatternNone;
  TXLColorIndex Fg = kXLColorAutoForeground;
  TXLColorIndex Bg = kXLColorAutoBackground;
};

// One <border>. The four entries run left, right, top, bottom, the order of kSides, and Xf() casts
// the same index to TCellBorderIndex, so all three orders must agree.
struct TBorder {
  TXLBorderStyle Style[4] = {bsNone, bsNone, bsNone, bsNone};
  TXLColorIndex Color[4] = {kXLColorAutoBackground, kXLColorAutoBackground, kXLColorAutoBackground,
                            kXLColorAutoBackground};
};

}  // namespace

// The styles part, one method per element. The lists of the part (numFmts, fonts, fills,
// borders, cellXfs) stand at depth 1, their items at depth 2, an item's properties below; an
// item goes into its table at its end tag.
class TXLSXReader::TStyles {
 public:
  TStyles(TXLSXReader& AReader, TXmlPart& APart);
  void Read();

 private:
  void NumFmt();
  // <font>, <fill>, <border> or <xf>: an item of the list, with the defaults.
  void Item();
  // The attributes of <xf>: the number format, font, fill and border it combines.
  void Xf();
  void EndItem();
  // <b>, <i>, <strike>, <u>, <vertAlign>, <sz>, <color>, <name> of a font.
  void FontProperty(const char* AName);
  void PatternFill();
  // <left>, <right>, <top>, <bottom> (or <start>, <end>) of a border.
  void BorderSide(const char* AName);
  void Alignment();
  void Protection();
  // The colour that the attributes of the element at hand name (indexed, rgb or theme).
  TXLColorIndex Color(TXLColorIndex ADefault);
  // The val attribute of the element at hand: a boolean that is true when absent, or a text.
  bool BoolVal();
  std::string StringVal();

  TXLSXReader& FReader;
  // Must stay declared before the names below: members are initialised in declaration order, and
  // the names are obtained through X.Intern().
  TXmlPart& X;
  // Element names are interned in this part so that Read() can compare them with X.Name() by
  // address instead of by text.
  const char* kNumFmts;
  const char* kNumFmt;
  const char* kFonts;
  const char* kFont;
  const char* kFills;
  const char* kFill;
  const char* kPatternFill;
  const char* kBorders;
  const char* kBorder;
  const char* kCellXfs;
  const char* kXf;
  const char* kAlignment;
  const char* kProtection;
  const char* kVal;
  const char* kColor;
  const char* kFgColor;
  const char* kBgColor;
  const char* kStyle;
  const char* kSides[4];
  const char* kStart;
  const char* kEnd;

  TFormatStrings* FFormats;
  TVirtualFontTable* FFonts;
  TVirtualXFTable* FXFs;
  TXLPalette* FPalette;
  // Fills and borders have no table in the workbook: they are kept here by position only until the
  // cell formats have copied them, and go away with this object.
  std::vector<TFill> FFills;
  std::vector<TBorder> FBorders;
  // Which list of the part the reader is in (depth 1), and the item of it (depth 2).
  const char* FList = nullptr;
  // Each workbook table is emptied when its first item arrives, not at the start, so a part
  // without fonts or without cell formats leaves the existing table alone.
  bool FFontsCleared = false, FXFsCleared = false;
  // The item being built. Item() resets all four whatever the list is, and EndItem() stores the
  // one that belongs to the current list.
  TFontData FFont;
  TFill FFill;
  TBorder FBorder;
  TXFData FXF;
  // Side that a <color> at depth 4 belongs to, 0 to 3, or -1 when no known side is open.
  int FBorderSide = -1;
};

TXLSXReader::TStyles::TStyles(TXLSXReader& AReader, TXmlPart& APart)
    : FReader(AReader),
      X(APart),
      kNumFmts(X.Intern("numFmts")),
      kNumFmt(X.Intern("numFmt")),
      kFonts(X.Intern("fonts")),
      kFont(X.Intern("font")),
      kFills(X.Intern("fills")),
      kFill(X.Intern("fill")),
      kPatternFill(X.Intern("patternFill")),
      kBorders(X.Intern("borders")),
      kBorder(X.Intern("border")),
      kCellXfs(X.Intern("cellXfs")),
      kXf(X.Intern("xf")),
      kAlignment(X.Intern("alignment")),
      kProtection(X.Intern("protection")),
      kVal(X.Intern("val")),
      kColor(X.Intern("color")),
      kFgColor(X.Intern("fgColor")),
      kBgColor(X.Intern("bgColor")),
      kStyle(X.Intern("style")),
      kSides{X.Intern("left"), X.Intern("right"), X.Intern("top"), X.Intern("bottom")},
      kStart(X.Intern("start")),
      kEnd(X.Intern("end")),
      FFormats(AReader.FWorkbook->FormatStrings()),
      FFonts(AReader.FWorkbook->FontTable()),
      FXFs(AReader.FWorkbook->XFTable()),
      FPalette(AReader.FWorkbook->Palette()) {}

// Makes one forward pass. Cell formats are resolved against the lists read so far, so numFmts,
// fonts, fills and borders have to come before cellXfs in the part; there is no second pass to fix
// up references.
void TXLSXReader::TStyles::Read() {
  while (X.Next()) {
    const int Depth = X.Depth();
    if (X.Node() == TXmlPart::ndEnd) {
      if (Depth == 2) EndItem();
      // The side is closed, so a colour further on can't be credited to it.
      if (Depth == 3 && FList == kBorders) FBorderSide = -1;
      continue;
    }
    if (X.Node() != TXmlPart::ndElement) continue;
    const char* N = X.Name();
    if (Depth == 1) {
      // Other lists set this to null, which matters for cellStyleXfs: its items are also called
      // <xf>, and storing them would shift the positions that cells refer to.
      FList = (N == kNumFmts || N == kFonts || N == kFills || N == kBorders || N == kCellXfs) ? N : nullptr;
      continue;
    }
    if (!FList) continue;
    if (Depth == 2) {
      // A number format is complete in its attributes and is handled at once. A foreign element
      // inside the other lists is skipped rather than passed to Item(), since a stored extra item
      // would move every later index by one.
      if (FList == kNumFmts && N == kNumFmt) NumFmt();
      else if ((FList == kFonts && N != kFont) || (FList == kFills && N != kFill) || (FList == kBorders && N != kBorder) ||
               (FList == kCellXfs && N != kXf))
        X.Skip();
      else
        Item();
      continue;
    }
    if (FList == kFonts && Depth == 3) {
      FontProperty(N);
    } else if (FList == kFills) {
      // Only patternFill is looked into. A fill of another kind, such as gradientFill, keeps the
      // defaults of TFill but is still stored, so later fillId values stay right.
      if (Depth == 3 && N == kPatternFill) PatternFill();
      else if (Depth == 4 && N == kFgColor) FFill.Fg = Color(kXLColorAutoForeground);
      else if (Depth == 4 && N == kBgColor) FFill.Bg = Color(kXLColorAutoBackground);
    } else if (FList == kBorders) {
      // A side such as <diagonal> gives FBorderSide -1, and its colour is then ignored by the test
      // below.
      if (Depth == 3) BorderSide(N);
      else if (Depth == 4 && N == kColor && FBorderSide >= 0) FBorder.Color[FBorderSide] = Color(kXLColorAutoBackground);
    } else if (FList == kCellXfs && Depth == 3) {
      if (N == kAlignment) Alignment();
      else if (N == kProtection) Protection();
    }
  }
}

// Reads the attributes of the current element, which can be done once only. ADefault is returned
// when none of them gives a usable colour, as with auto="1"; if several do, the last one wins.
TXLColorIndex TXLSXReader::TStyles::Color(TXLColorIndex ADefault) {
  TXLColorIndex Out = ADefault;
  while (X.NextAttribute()) {
    const std::string_view N = X.AttributeName(), V = X.AttributeValue();
    uint64_t I = 0;
    if (N == "indexed" && ParseUInt(V, I)) {
      // Indexes 0 to 7 repeat the first eight colours of the palette (8 to 15).
      Out = FileColorIndexToXLColorIndex(static_cast<int>(I < 8 ? I + 8 : std::min<uint64_t>(I, 0xFF)));
    } else if (N == "rgb" && V.size() >= 6) {
      uint64_t Argb = 0;
      // The last six digits are taken, so both AARRGGBB and RRGGBB work and alpha is dropped.
      const std::string_view Hex = V.substr(V.size() - 6);
      bool Ok = true;
      for (char C : Hex) {
        const int D = HexDigit(C);
        if (D < 0) Ok = false;
        Argb = Argb << 4 | static_cast<uint64_t>(D < 0 ? 0 : D);
      }
      if (Ok) {
        // Red and blue change places, as TColor is 0x00BBGGRR: "FFFF8000" gives Argb 0xFF8000 and
        // Bgr 0x0080FF. The palette then supplies an index for it, since the model stores indexes
        // and not RGB values.
        const TColor Bgr = static_cast<TColor>((Argb >> 16 & 0xFF) | (Argb & 0xFF00) | (Argb & 0xFF) << 16);
        Out = static_cast<TXLColorIndex>(FPalette->ColorToXLSColorIndex(Bgr));
      }
    } else if (N == "theme" && ParseUInt(V, I) && I < std::size(kThemeColors)) {
      Out = static_cast<TXLColorIndex>(FPalette->ColorToXLSColorIndex(kThemeColors[I]));
    }
  }
  return Out;
}

// Starts as true because a bare <b/> means bold; only an explicit val can turn the property off.
bool TXLSXReader::TStyles::BoolVal() {
  bool On = true;
  while (X.NextAttribute())
    if (X.AttributeName() == kVal) On = ParseBool(X.AttributeValue());
  return On;
}

std::string TXLSXReader::TStyles::StringVal() {
  std::string Out;
  while (X.NextAttribute())
    if (X.AttributeName() == kVal) Out = X.AttributeValue();
  return Out;
}

void TXLSXReader::TStyles::NumFmt() {
  uint64_t Id = 0;
  bool HaveId = false;
  std::u16string Code;
  // The attributes may come in either order, so both are collected before the format is added.
  while (X.NextAttribute()) {
    const std::string_view A = X.AttributeName();
    if (A == "numFmtId") HaveId = ParseUInt(X.AttributeValue(), Id);
    else if (A == "formatCode") Code = XString(X.AttributeValue());
  }
  // The id is stored as 16 bits; a larger one is dropped instead of being cut down to the number
  // of another format.
  if (HaveId && Id <= 0xFFFF) FFormats->AddFormatAndIfmt(Code, static_cast<uint16_t>(Id));
  FReader.FSink.FormatsChanged();
}

// Starts an item from defaults so that nothing of the previous one carries over. For <xf> the
// attributes are read here, before Read() moves on to its alignment and protection children.
void TXLSXReader::TStyles::Item() {
  FFont = DefaultFontData();
  FFill = TFill();
  FBorder = TBorder();
  FXF = DefaultXFData();
  if (FList == kCellXfs) Xf();
  // An item like <border/> is stored right away, because the end tag branch of Read() won't do it.
  if (X.IsEmptyElement()) EndItem();
}

// Turns the ids into table positions or copied values. Attributes that aren't unsigned numbers are
// passed over, and a fillId or borderId beyond its list leaves the defaults of DefaultXFData().
void TXLSXReader::TStyles::Xf() {
  while (X.NextAttribute()) {
    const std::string_view A = X.AttributeName();
    uint64_t V = 0;
    if (!ParseUInt(X.AttributeValue(), V)) continue;
    if (A == "numFmtId") {
      // numFmtId is an identifier, not a position: if id 164 stands at position 30 of the format
      // list, FormatIndex becomes 30. An id that isn't found gives position 0.
      const int Pos = V <= 0xFFFF ? FFormats->GetIndexByIfmt(static_cast<uint16_t>(V)) : -1;
      FXF.FormatIndex = static_cast<uint16_t>(Pos >= 0 ? Pos : 0);
    } else if (A == "fontId") {
      // fontId is already a position in the font table, which EndItem() filled in file order; one
      // past the end falls back to font 0.
      FXF.FontIndex = static_cast<uint16_t>(V < static_cast<uint64_t>(FFonts->Count()) ? V : 0);
    } else if (A == "fillId" && V < FFills.size()) {
      // For example, a solid fill with a red fgColor and no bgColor has F.Fg red and F.Bg
      // automatic, and the cell format gets BgColor red and FgColor automatic.
      const TFill& F = FFills[V];
      FXF.FillPattern = F.Pattern;
      // As the .xls reader keeps them: a solid fill's colour is the background.
      FXF.FgColor = F.Pattern == xlPatternSolid ? F.Bg : F.Fg;
      FXF.BgColor = F.Pattern == xlPatternSolid ? F.Fg : F.Bg;
    } else if (A == "borderId" && V < FBorders.size()) {
      const TBorder& B = FBorders[V];
      for (int S = 0; S < 4; ++S) {
        FXF.SetBorderStyle(static_cast<TCellBorderIndex>(S), B.Style[S]);
        FXF.SetBorderColor(static_cast<TCellBorderIndex>(S), B.Color[S]);
      }
    }
  }
}

// Appends the finished item to the table of its list. Number formats match no branch, as NumFmt()
// has already added them.
void TXLSXReader::TStyles::EndItem() {
  if (FList == kFonts) {
    if (!FFontsCleared) {
      FFonts->Clear();
      FFontsCleared = true;
    }
    *FFonts->ClearBuffer() = FFont;
    // Equal fonts must each keep an entry of their own: if the second of two equal fonts were
    // merged away, fontId 2 would point at the wrong font.
    FFonts->SaveChangedBufferWithDuplicates();
  } else if (FList == kFills) {
    FFills.push_back(FFill);
  } else if (FList == kBorders) {
    FBorders.push_back(FBorder);
  } else if (FList == kCellXfs) {
    if (!FXFsCleared) {
      FXFs->Clear();
      FXFsCleared = true;
    }
    *FXFs->ClearBuffer() = FXF;
    // Duplicates are kept here for the same reason, as a cell names its format by position in this
    // list.
    FXFs->SaveChangedBufferWithDuplicates();
  }
}

void TXLSXReader::TStyles::FontProperty(const char* AName) {
  const std::string_view E = AName;
  if (E == "b") FFont.Bold = BoolVal();
  else if (E == "i") FFont.Italic = BoolVal();
  else if (E == "strike") FFont.StrikeOut = BoolVal();
  else if (E == "u") {
    // A <u/> without val, or with a text not listed, means a single underline; only "none"
    // switches it off.
    const std::string V = StringVal();
    FFont.UnderlineStyle = V == "none" ? xlFontUnderlineNone
                           : V == "double" ? xlFontUnderlineDouble
                           : V == "singleAccounting" ? xlFontUnderlineSingleAccounting
                           : V == "doubleAccounting" ? xlFontUnderlineDoubleAccounting
                                                     : xlFontUnderlineSingle;
    FFont.Underline = FFont.UnderlineStyle != xlFontUnderlineNone;
  } else if (E == "vertAlign") {
    const std::string V = StringVal();
    FFont.SSStyle = V == "superscript" ? xlFontSSSuper : V == "subscript" ? xlFontSSSub : xlFontSSNone;
  } else if (E == "sz") {
    double Size = 0;
    // Sizes are rounded to a whole number, with halves going to the even one in the default
    // rounding mode: 10.5 becomes 10 and 11.5 becomes 12. Text that isn't a number, or a size
    // outside 0 to 1000, keeps the default height.
    if (ParseDouble(StringVal(), Size) && Size > 0 && Size < 1000) FFont.Height = static_cast<uint16_t>(std::nearbyint(Size));
  } else if (AName == kColor) {
    FFont.ColorIndex = Color(kXLColorAutoForeground);
  } else if (E == "name") {
    FFont.SetName(XString(StringVal()));
  }
}

void TXLSXReader::TStyles::PatternFill() {
  while (X.NextAttribute())
    if (std::string_view(X.AttributeName()) == "patternType")
      for (const TPatternName& P : kPatternNames)
        if (X.AttributeValue() == P.Name) FFill.Pattern = P.Pattern;
}

// Selects the side for the colour that may follow as a child, then reads its line style. A side
// without a style attribute stays bsNone.
void TXLSXReader::TStyles::BorderSide(const char* AName) {
  FBorderSide = -1;
  for (int S = 0; S < 4; ++S)
    if (AName == kSides[S]) FBorderSide = S;
  // Right-to-left aware names of the same sides.
  if (AName == kStart) FBorderSide = 0;
  if (AName == kEnd) FBorderSide = 1;
  if (FBorderSide >= 0) {
    while (X.NextAttribute())
      if (X.AttributeName() == kStyle)
        for (const TBorderName& B : kBorderStyles)
          if (X.AttributeValue() == B.Name) FBorder.Style[FBorderSide] = B.Style;
  }
  // A side closed in its own tag has no <color> child, so it is deselected here and not at an end
  // tag.
  if (X.IsEmptyElement()) FBorderSide = -1;
}

// Changes only what the attributes name; the rest of FXF keeps what Item() and Xf() have set.
void TXLSXReader::TStyles::Alignment() {
  while (X.NextAttribute()) {
    const std::string_view A = X.AttributeName(), V = X.AttributeValue();
    uint64_t I = 0;
    if (A == "horizontal") FXF.HAlign = HAlignOf(V);
    else if (A == "vertical") FXF.VAlign = VAlignOf(V);
    else if (A == "wrapText") FXF.Wrap = ParseBool(V);
    else if (A == "textRotation" && ParseUInt(V, I) && I <= 255) FXF.Rotation = static_cast<uint8_t>(I);
    else if (A == "indent" && ParseUInt(V, I)) FXF.Indent = static_cast<uint8_t>(std::min<uint64_t>(I, 15));
  }
}

void TXLSXReader::TStyles::Protection() {
  while (X.NextAttribute())
    if (std::string_view(X.AttributeName()) == "locked") FXF.Locked = ParseBool(X.AttributeValue());
}

void TXLSXReader::ReadStyles(const std::string& APartName) {
  std::unique_ptr<TXmlPart> X = OpenXml(APartName);
  // Fail() must not return, as the next line dereferences X.
  if (!X) FPackage->Fail("нет части " + APartName);
  // The temporary object lives for this one pass; what remains afterwards is in the workbook's
  // format, font and XF tables.
  TStyles(*this, *X).Read();
  FSink.FormatsChanged();
}

}  // namespace upd
