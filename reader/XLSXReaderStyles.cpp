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

TCellHAlignment HAlignOf(std::string_view A) {
  if (A == "left") return xlHAlignLeft;
  if (A == "center") return xlHAlignCenter;
  if (A == "right") return xlHAlignRight;
  if (A == "fill") return xlHAlignFill;
  if (A == "justify" || A == "distributed") return xlHAlignJustify;
  if (A == "centerContinuous") return xlHAlignCenterAcrossSelection;
  return xlHAlignGeneral;
}

TCellVAlignment VAlignOf(std::string_view A) {
  if (A == "top") return xlVAlignTop;
  if (A == "center") return xlVAlignCenter;
  if (A == "justify" || A == "distributed") return xlVAlignJustify;
  return xlVAlignBottom;
}

struct TFill {
  TXLPattern Pattern = xlPatternNone;
  TXLColorIndex Fg = kXLColorAutoForeground;
  TXLColorIndex Bg = kXLColorAutoBackground;
};

struct TBorder {
  TXLBorderStyle Style[4] = {bsNone, bsNone, bsNone, bsNone};
  TXLColorIndex Color[4] = {kXLColorAutoBackground, kXLColorAutoBackground, kXLColorAutoBackground,
                            kXLColorAutoBackground};
};

}  // namespace

void TXLSXReader::ReadStyles(const std::string& APartName) {
  std::unique_ptr<TXmlPart> X = OpenXml(APartName);
  if (!X) FPackage->Fail("нет части " + APartName);
  const char* kNumFmts = X->Intern("numFmts");
  const char* kNumFmt = X->Intern("numFmt");
  const char* kFonts = X->Intern("fonts");
  const char* kFont = X->Intern("font");
  const char* kFills = X->Intern("fills");
  const char* kFill = X->Intern("fill");
  const char* kPatternFill = X->Intern("patternFill");
  const char* kBorders = X->Intern("borders");
  const char* kBorder = X->Intern("border");
  const char* kCellXfs = X->Intern("cellXfs");
  const char* kXf = X->Intern("xf");
  const char* kAlignment = X->Intern("alignment");
  const char* kProtection = X->Intern("protection");
  const char* kVal = X->Intern("val");
  const char* kColor = X->Intern("color");
  const char* kFgColor = X->Intern("fgColor");
  const char* kBgColor = X->Intern("bgColor");
  const char* kStyle = X->Intern("style");
  const char* kNames[] = {X->Intern("left"), X->Intern("right"), X->Intern("top"), X->Intern("bottom")};
  const char* kStart = X->Intern("start");
  const char* kEnd = X->Intern("end");

  TXLPalette* Palette = FWorkbook->Palette();
  auto ColorOf = [&](TXLColorIndex ADefault) -> TXLColorIndex {
    TXLColorIndex Out = ADefault;
    while (X->NextAttribute()) {
      const std::string_view N = X->AttributeName(), V = X->AttributeValue();
      uint64_t I = 0;
      if (N == "indexed" && ParseUInt(V, I)) {
        // Indexes 0 to 7 repeat the first eight colours of the palette (8 to 15).
        Out = FileColorIndexToXLColorIndex(static_cast<int>(I < 8 ? I + 8 : std::min<uint64_t>(I, 0xFF)));
      } else if (N == "rgb" && V.size() >= 6) {
        uint64_t Argb = 0;
        const std::string_view Hex = V.substr(V.size() - 6);
        bool Ok = true;
        for (char C : Hex) {
          const int D = HexDigit(C);
          if (D < 0) Ok = false;
          Argb = Argb << 4 | static_cast<uint64_t>(D < 0 ? 0 : D);
        }
        if (Ok) {
          const TColor Bgr = static_cast<TColor>((Argb >> 16 & 0xFF) | (Argb & 0xFF00) | (Argb & 0xFF) << 16);
          Out = static_cast<TXLColorIndex>(Palette->ColorToXLSColorIndex(Bgr));
        }
      } else if (N == "theme" && ParseUInt(V, I) && I < std::size(kThemeColors)) {
        Out = static_cast<TXLColorIndex>(Palette->ColorToXLSColorIndex(kThemeColors[I]));
      }
    }
    return Out;
  };
  auto BoolVal = [&]() {
    bool On = true;
    while (X->NextAttribute())
      if (X->AttributeName() == kVal) On = ParseBool(X->AttributeValue());
    return On;
  };
  auto StringVal = [&]() {
    std::string Out;
    while (X->NextAttribute())
      if (X->AttributeName() == kVal) Out = X->AttributeValue();
    return Out;
  };

  TFormatStrings* Formats = FWorkbook->FormatStrings();
  TVirtualFontTable* Fonts = FWorkbook->FontTable();
  TVirtualXFTable* XFs = FWorkbook->XFTable();
  std::vector<TFill> Fills;
  std::vector<TBorder> Borders;
  // Which list of the part the reader is in (depth 1), and the item of it (depth 2).
  const char* List = nullptr;
  bool FontsCleared = false, XFsCleared = false;
  TFontData Font;
  TFill Fill;
  TBorder Border;
  TXFData XF;
  int BorderSide = -1;
  auto SaveItem = [&]() {
    if (List == kFonts) {
      if (!FontsCleared) {
        Fonts->Clear();
        FontsCleared = true;
      }
      *Fonts->ClearBuffer() = Font;
      Fonts->SaveChangedBufferWithDuplicates();
    } else if (List == kFills) {
      Fills.push_back(Fill);
    } else if (List == kBorders) {
      Borders.push_back(Border);
    } else if (List == kCellXfs) {
      if (!XFsCleared) {
        XFs->Clear();
        XFsCleared = true;
      }
      *XFs->ClearBuffer() = XF;
      XFs->SaveChangedBufferWithDuplicates();
    }
  };

  while (X->Next()) {
    const int Depth = X->Depth();
    if (X->Node() == TXmlPart::ndEnd) {
      if (Depth == 2) SaveItem();
      if (Depth == 3 && List == kBorders) BorderSide = -1;
      continue;
    }
    if (X->Node() != TXmlPart::ndElement) continue;
    const char* N = X->Name();
    if (Depth == 1) {
      List = (N == kNumFmts || N == kFonts || N == kFills || N == kBorders || N == kCellXfs) ? N : nullptr;
      continue;
    }
    if (!List) continue;
    if (Depth == 2) {
      if (List == kNumFmts && N == kNumFmt) {
        uint64_t Id = 0;
        bool HaveId = false;
        std::u16string Code;
        while (X->NextAttribute()) {
          const std::string_view A = X->AttributeName();
          if (A == "numFmtId") HaveId = ParseUInt(X->AttributeValue(), Id);
          else if (A == "formatCode") Code = XString(X->AttributeValue());
        }
        if (HaveId && Id <= 0xFFFF) Formats->AddFormatAndIfmt(Code, static_cast<uint16_t>(Id));
        FSink.FormatsChanged();
        continue;
      }
      if ((List == kFonts && N != kFont) || (List == kFills && N != kFill) || (List == kBorders && N != kBorder) ||
          (List == kCellXfs && N != kXf)) {
        X->Skip();
        continue;
      }
      Font = DefaultFontData();
      Fill = TFill();
      Border = TBorder();
      XF = DefaultXFData();
      if (List == kCellXfs) {
        while (X->NextAttribute()) {
          const std::string_view A = X->AttributeName();
          uint64_t V = 0;
          if (!ParseUInt(X->AttributeValue(), V)) continue;
          if (A == "numFmtId") {
            const int Pos = V <= 0xFFFF ? Formats->GetIndexByIfmt(static_cast<uint16_t>(V)) : -1;
            XF.FormatIndex = static_cast<uint16_t>(Pos >= 0 ? Pos : 0);
          } else if (A == "fontId") {
            XF.FontIndex = static_cast<uint16_t>(V < static_cast<uint64_t>(Fonts->Count()) ? V : 0);
          } else if (A == "fillId" && V < Fills.size()) {
            const TFill& F = Fills[V];
            XF.FillPattern = F.Pattern;
            // As the .xls reader keeps them: a solid fill's colour is the background.
            XF.FgColor = F.Pattern == xlPatternSolid ? F.Bg : F.Fg;
            XF.BgColor = F.Pattern == xlPatternSolid ? F.Fg : F.Bg;
          } else if (A == "borderId" && V < Borders.size()) {
            const TBorder& B = Borders[V];
            for (int S = 0; S < 4; ++S) {
              XF.SetBorderStyle(static_cast<TCellBorderIndex>(S), B.Style[S]);
              XF.SetBorderColor(static_cast<TCellBorderIndex>(S), B.Color[S]);
            }
          }
        }
      }
      if (X->IsEmptyElement()) SaveItem();
      continue;
    }
    if (List == kFonts && Depth == 3) {
      const std::string_view E = N;
      if (E == "b") Font.Bold = BoolVal();
      else if (E == "i") Font.Italic = BoolVal();
      else if (E == "strike") Font.StrikeOut = BoolVal();
      else if (E == "u") {
        const std::string V = StringVal();
        Font.UnderlineStyle = V == "none" ? xlFontUnderlineNone
                              : V == "double" ? xlFontUnderlineDouble
                              : V == "singleAccounting" ? xlFontUnderlineSingleAccounting
                              : V == "doubleAccounting" ? xlFontUnderlineDoubleAccounting
                                                        : xlFontUnderlineSingle;
        Font.Underline = Font.UnderlineStyle != xlFontUnderlineNone;
      } else if (E == "vertAlign") {
        const std::string V = StringVal();
        Font.SSStyle = V == "superscript" ? xlFontSSSuper : V == "subscript" ? xlFontSSSub : xlFontSSNone;
      } else if (E == "sz") {
        double Size = 0;
        if (ParseDouble(StringVal(), Size) && Size > 0 && Size < 1000) Font.Height = static_cast<uint16_t>(std::nearbyint(Size));
      } else if (N == kColor) {
        Font.ColorIndex = ColorOf(kXLColorAutoForeground);
      } else if (E == "name") {
        Font.SetName(XString(StringVal()));
      }
    } else if (List == kFills) {
      if (Depth == 3 && N == kPatternFill) {
        while (X->NextAttribute())
          if (std::string_view(X->AttributeName()) == "patternType")
            for (const TPatternName& P : kPatternNames)
              if (X->AttributeValue() == P.Name) Fill.Pattern = P.Pattern;
      } else if (Depth == 4 && N == kFgColor) {
        Fill.Fg = ColorOf(kXLColorAutoForeground);
      } else if (Depth == 4 && N == kBgColor) {
        Fill.Bg = ColorOf(kXLColorAutoBackground);
      }
    } else if (List == kBorders) {
      if (Depth == 3) {
        BorderSide = -1;
        for (int S = 0; S < 4; ++S)
          if (N == kNames[S]) BorderSide = S;
        // Right-to-left aware names of the same sides.
        if (N == kStart) BorderSide = 0;
        if (N == kEnd) BorderSide = 1;
        if (BorderSide >= 0) {
          while (X->NextAttribute())
            if (X->AttributeName() == kStyle)
              for (const TBorderName& B : kBorderStyles)
                if (X->AttributeValue() == B.Name) Border.Style[BorderSide] = B.Style;
        }
        if (X->IsEmptyElement()) BorderSide = -1;
      } else if (Depth == 4 && N == kColor && BorderSide >= 0) {
        Border.Color[BorderSide] = ColorOf(kXLColorAutoBackground);
      }
    } else if (List == kCellXfs && Depth == 3) {
      if (N == kAlignment) {
        while (X->NextAttribute()) {
          const std::string_view A = X->AttributeName(), V = X->AttributeValue();
          uint64_t I = 0;
          if (A == "horizontal") XF.HAlign = HAlignOf(V);
          else if (A == "vertical") XF.VAlign = VAlignOf(V);
          else if (A == "wrapText") XF.Wrap = ParseBool(V);
          else if (A == "textRotation" && ParseUInt(V, I) && I <= 255) XF.Rotation = static_cast<uint8_t>(I);
          else if (A == "indent" && ParseUInt(V, I)) XF.Indent = static_cast<uint8_t>(std::min<uint64_t>(I, 15));
        }
      } else if (N == kProtection) {
        while (X->NextAttribute())
          if (std::string_view(X->AttributeName()) == "locked") XF.Locked = ParseBool(X->AttributeValue());
      }
    }
  }
  FSink.FormatsChanged();
}

}  // namespace upd
