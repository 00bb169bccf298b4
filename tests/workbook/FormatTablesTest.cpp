/*
 * Checks the tables behind cell formats on their own, without a workbook: number formats, colours,
 * raw records, fonts and XF records. The font and XF tables share one way of working: a record is
 * loaded into a buffer, changed there and saved, and saving returns the position of an equal
 * record or appends a new one. The number format tests keep a format's position apart from the
 * number it carries. The colour tests also cover a default table shared by the whole process,
 * which new palettes start from.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "workbook/VDataTable.h"
#include "workbook/XLSFont.h"
#include "workbook/XLSFormat.h"
#include "workbook/XLSFormatStr.h"
#include "workbook/XLSFormatXF.h"

using namespace upd;

namespace {
// Swaps the red and blue bytes of 0xRRGGBB to get a TColor: Rgb(0x000080) shifts 0x80 up by 16
// bits and gives 0x800000.
constexpr TColor Rgb(uint32_t ARgb) { return ((ARgb >> 16) & 0xFF) | (ARgb & 0xFF00) | ((ARgb & 0xFF) << 16); }

// The default colour table is process state: every test that touches it puts it back.
class ColorTableTest : public ::testing::Test {
 protected:
  // googletest calls this after a failed assertion as well, so a changed colour entry cannot leak
  // into the next test.
  void TearDown() override { ResetDefaultColorTable(); }
};
}  // namespace

// The 36 built-in formats have positions 0 to 35, but their numbers have gaps and are not in
// order: number 14 is at position 13 and number 4 at position 26. A number without an entry gives
// -1, while a bad position throws.
TEST(FormatStrings, BuiltInTable) {
  TFormatStrings F;
  EXPECT_EQ(F.FormatsCount(), 36);
  EXPECT_EQ(F.MaxIfmt(), 49);
  EXPECT_EQ(F.GetIndexByIfmt(14), 13);
  EXPECT_EQ(F.GetIndexByIfmt(4), 26);
  EXPECT_EQ(F.GetIndexByIfmt(164), -1);
  EXPECT_EQ(F.GetFormat(0).FormatString, u"General");
  EXPECT_EQ(F.GetFormat(13).FormatString, u"mm/dd/yy");
  EXPECT_EQ(F.GetFormat(22).ifmt, 42);
  EXPECT_EQ(F.GetFormat(22).FormatString, u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)");
  EXPECT_EQ(F.GetFormat(35).FormatString, u"@");
  EXPECT_EQ(F.GetFormatByIfmt(12), u"# ?/?");
  EXPECT_EQ(F.GetFormatByIfmt(13), u"# ?" u"?/??");
  EXPECT_EQ(F.GetFormatByIfmt(23), u"");
  try {
    F.GetFormat(36);
    FAIL();
  } catch (const EListError& E) {
    EXPECT_STREQ(E.what(), "List index (36) out of bounds");
  }
}

// Added formats get numbers from 164 upwards, although the highest built-in number is 49.
// AddOrFindFormat returns the position of an equal text, built-in ones included, and appends when
// there is none.
TEST(FormatStrings, NumbersOfAddedFormats) {
  TFormatStrings F;
  EXPECT_EQ(F.AddFormat(u"0.0"), 36);
  EXPECT_EQ(F.GetFormat(36).ifmt, 164);
  F.AddFormat(u"0.000");
  EXPECT_EQ(F.GetFormat(37).ifmt, 165);
  EXPECT_EQ(F.AddOrFindFormat(u"0.0"), 36);
  EXPECT_EQ(F.AddOrFindFormat(u"0.00"), 2);
  EXPECT_EQ(F.AddOrFindFormat(u"GENERAL"), 38);  // texts are compared exactly
  EXPECT_EQ(F.GetFormat(38).ifmt, 166);
}

// A format with a given number replaces the text of the entry that has that number, or is appended
// if there is none.
TEST(FormatStrings, FileFormatsReplaceOrAppend) {
  TFormatStrings F;
  // Number 2 is in use, so position 2 gets the new text and the count stays at 36.
  EXPECT_EQ(F.AddFormatAndIfmt(u"0.000", 2), 2);
  EXPECT_EQ(F.GetFormat(2).FormatString, u"0.000");
  EXPECT_EQ(F.FormatsCount(), 36);
  EXPECT_EQ(F.AddFormatAndIfmt(u"#,##0.0", 170), 36);
  EXPECT_EQ(F.MaxIfmt(), 170);
  // The next number is one above the highest in use: 170 + 1 = 171.
  EXPECT_EQ(F.GetFormat(F.AddFormat(u"x")).ifmt, 171);
  // A number at the very top does not make the next one wrap onto a number in use.
  F.AddFormatAndIfmt(u"top", 0xFFFF);
  // One above 0xFFFF does not fit in 16 bits. The search goes back to 164, which is free here, and
  // then to 165.
  int Pos = F.AddFormat(u"after top");
  EXPECT_EQ(F.GetFormat(Pos).ifmt, 164);
  EXPECT_EQ(F.GetFormat(F.AddFormat(u"next")).ifmt, 165);
}

// Two separate rules give the value class of a format. The first knows a fixed set of numbers and
// returns an empty class for others, such as 164, where only the text can tell. The second goes by
// the text: letter case does not matter, a prefix such as [$-419] does not hide what follows, and
// a point or comma turns "integer" into "double".
TEST(ValueClass, ByNumberAndByText) {
  struct NumCase {
    int Ifmt;
    const char* Class;
  } Nums[] = {{0, "general"}, {1, "double"}, {3, "double"},  {13, "double"}, {14, "date"}, {22, "date"},
              {23, ""},       {37, "double"}, {44, "double"}, {45, "date"},   {47, "date"}, {48, "double"},
              {49, "text"},   {50, ""},      {164, ""}};
  for (const auto& C : Nums) EXPECT_EQ(FormatNumberValueClass(C.Ifmt), C.Class) << C.Ifmt;
  struct TextCase {
    std::u16string Text;
    const char* Class;
  } Texts[] = {
      {u"General", "general"},     {u"general", "general"},       {u"GENERAL", "general"},
      {u"", "general"},            {u"@", "text"},                {u"mm:ss.0", "date"},
      {u"MM:SS.0", "date"},        {u"dd.mm.yyyy", "date"},       {u"[$-419]dd.mm.yyyy", "date"},
      {u"0.00", "double"},         {u"#,##0.00", "double"},       {u"0", "integer"},
      {u"#,##0", "double"},        {u"[$-419]General", "general"}, {u"# ?/?", "integer"},
      {u"[$€-2] #,##0", "double"}, {u"[$-F800]dddd", "date"},     {u"[$xyz", "date"},
  };
  // "#,##0" holds a comma, which makes it "double" by the text rule.
  for (const auto& C : Texts) EXPECT_EQ(FormatTextValueClass(C.Text), C.Class) << Utf16ToUtf8(C.Text);
}

TEST_F(ColorTableTest, NearestColour) {
  TXLPalette P;
  EXPECT_EQ(P.ColorCount(), 57);
  EXPECT_EQ(P.ColorToXLSColorIndex(Rgb(0xFF0000)), 3);
  // Off by one in each channel, so not a palette entry itself, but red is still the nearest.
  EXPECT_EQ(P.ColorToXLSColorIndex(Rgb(0xFE0101)), 3);
  EXPECT_EQ(P.ColorToXLSColorIndex(Rgb(0x000080)), 11);  // also entry 25: the lower wins
  EXPECT_EQ(P.ColorToXLSColorIndex(0xFF000008), 1);      // system window text resolves to black
  EXPECT_EQ(P.ColorToXLSColorIndex(0xFF000005), 2);      // system window background to white
  // Exactly between two entries: the lower position wins, a later one must be strictly nearer.
  EXPECT_EQ(NearestColorIndex({Rgb(0xFFFFFF), Rgb(0x00000A), Rgb(0x000000)}, Rgb(0x000005)), 2);
  // An empty list still gives a usable index, 1, instead of an error.
  EXPECT_EQ(NearestColorIndex({}, Rgb(0x123456)), 1);
  EXPECT_EQ(DefaultColorTableNearestIndex(Rgb(0x00FF00)), 4);
}

// Lookups by index never throw in the cases here: an index without a colour, such as 0 or 100,
// reads as black. GetColor is the strict one, with 57 colours at positions 0 to 56.
TEST_F(ColorTableTest, IndexToColour) {
  TXLPalette P;
  EXPECT_EQ(P.XLSColorIndexToColorRGB(3), Rgb(0xFF0000));
  EXPECT_EQ(P.XLSColorIndexToColorRGB(3 | 0x80), Rgb(0xFF0000));  // low 7 bits count
  EXPECT_EQ(P.XLSColorIndexToColorRGB(56), Rgb(0x333333));
  EXPECT_EQ(P.XLSColorIndexToColorRGB(57), 0u);                 // automatic text: black
  EXPECT_EQ(P.XLSColorIndexToColorRGB(58), Rgb(0xFFFFFF));      // automatic background: white
  EXPECT_EQ(P.XLSColorIndexToColorRGB(0), 0u);
  EXPECT_EQ(P.XLSColorIndexToColorRGB(100), 0u);
  EXPECT_EQ(DefaultColorTableColor(5), Rgb(0x0000FF));
  EXPECT_EQ(DefaultColorTableColor(0x85), Rgb(0x0000FF));
  // The default table does not treat 58 as the automatic background: it gives black here, where a
  // palette gives white.
  EXPECT_EQ(DefaultColorTableColor(58), 0u);
  EXPECT_EQ(DefaultColorTableColor(59), 0u);
  EXPECT_THROW(P.GetColor(57), EListError);
}

// A palette copies the default table when it is made. Before keeps the old red, and a palette made
// after the change sees the new entry.
TEST_F(ColorTableTest, FilePaletteChangesNewPalettesOnly) {
  TXLPalette Before;
  SetDefaultColorTableEntry(3, Rgb(0x123456));
  EXPECT_EQ(DefaultColorTableEntry(3), Rgb(0x123456));
  EXPECT_EQ(Before.XLSColorIndexToColorRGB(3), Rgb(0xFF0000));
  TXLPalette After;
  EXPECT_EQ(After.XLSColorIndexToColorRGB(3), Rgb(0x123456));
  SetDefaultColorTableEntry(0, 1);   // ignored
  SetDefaultColorTableEntry(59, 1);  // ignored
  ResetDefaultColorTable();
  EXPECT_EQ(DefaultColorTableEntry(3), Rgb(0xFF0000));
}

// Colour numbers in a file are 7 higher than those of the model: 8 becomes 1, 63 becomes 56, and
// the automatic colours 64 and 65 become 57 and 58. Numbers outside 8 to 65 fall back to 1.
TEST(ColorIndex, FileMapping) {
  struct Case {
    int File;
    int Model;
  } Cases[] = {{0, 1}, {7, 1}, {8, 1}, {10, 3}, {63, 56}, {64, 57}, {65, 58}, {66, 1}, {0x7FFF, 1}};
  for (const auto& C : Cases) EXPECT_EQ(FileColorIndexToXLColorIndex(C.File), C.Model) << C.File;
  EXPECT_EQ(XLColorIndexToFileColorIndex(57), 64);
}

// Items are found by their bytes. AddItem returns the position of an equal item if there is one;
// AddItemWithDuplicates appends regardless, and lookups then still find the first.
TEST(DataTable, ContentAddressing) {
  TVirtualDataTable T;
  EXPECT_EQ(T.AddItem("a"), 0);
  // The length is given because the item starts with a zero byte; without it the string would end
  // up empty.
  EXPECT_EQ(T.AddItem(std::string("\0b", 2)), 1);
  EXPECT_EQ(T.AddItem("a"), 0);
  EXPECT_EQ(T.AddItemWithDuplicates("a"), 2);
  EXPECT_EQ(T.FindItem("a"), 0);
  EXPECT_EQ(T.FindItem("zz"), -1);
  // The old item stays, since others may point to it; the changed content is appended at position
  // 3.
  EXPECT_EQ(T.ChangeItem("a", "c"), 3);
  EXPECT_EQ(T.ChangeItem("a", "a"), 0);
  EXPECT_EQ(T.ChangeItem("q", "q"), 4);  // unchanged but unknown: added rather than lost
  EXPECT_EQ(T.Count(), 5);
  EXPECT_THROW(T.GetItem(5), EListError);
  T.Clear();
  EXPECT_EQ(T.Count(), 0);
  EXPECT_EQ(T.FindItem("a"), -1);
}

// Goes through the order of calls the table expects: load a position into the buffer, change the
// buffer, save it and keep the position returned. Loading alone changes no record.
TEST(FontTable, WorkingRecordProtocol) {
  TVirtualFontTable T;
  ASSERT_EQ(T.Count(), 1);
  TFontData D = T.FontAt(0);
  EXPECT_EQ(D.GetName(), u"Arial");
  EXPECT_EQ(D.Height, 10);
  EXPECT_EQ(D.ColorIndex, 57);
  EXPECT_FALSE(D.Bold);
  TFontData* W = T.LoadFontToBuffer(0);
  W->Bold = true;
  int Bold = T.SaveChangedBuffer();
  EXPECT_EQ(Bold, 1);
  T.LoadFontToBuffer(0)->Bold = true;
  EXPECT_EQ(T.SaveChangedBuffer(), 1);  // equal records share a position
  T.LoadFontToBuffer(1)->Bold = false;
  EXPECT_EQ(T.SaveChangedBuffer(), 0);  // and setting it back finds the old one
  // An unchanged record saved with duplicates is appended at 2, even though position 0 is equal.
  T.LoadFontToBuffer(0);
  EXPECT_EQ(T.SaveChangedBufferWithDuplicates(), 2);
  EXPECT_EQ(T.Count(), 3);
  EXPECT_TRUE(T.ClearBuffer()->GetName() == u"Arial");
  T.Clear();
  EXPECT_EQ(T.Count(), 0);
  // Clear removed the default font as well, so the first font saved now takes position 0.
  T.Buffer()->SetName(u"Times New Roman");
  EXPECT_EQ(T.SaveChangedBuffer(), 0);
  EXPECT_EQ(T.FontAt(0).GetName(), u"Times New Roman");
  EXPECT_THROW(T.LoadFontToBuffer(1), EListError);
}

TEST(FontTable, NameKeepsNinetyNineUnits) {
  TFontData F;
  F.SetName(std::u16string(150, u'ш'));
  EXPECT_EQ(F.GetName().size(), 99u);
  EXPECT_EQ(UnpackFontData(PackFontData(F)).GetName(), F.GetName());
  // 300 does not fit in one byte, so the round trip shows that packing keeps the full height.
  F.Height = 300;
  F.SSStyle = xlFontSSSub;
  F.UnderlineStyle = xlFontUnderlineDoubleAccounting;
  TFontData R = UnpackFontData(PackFontData(F));
  EXPECT_TRUE(R == F);
  EXPECT_EQ(R.Height, 300);
}

TEST(FontTable, MeasuringIsMonotonic) {
  TFontData F;
  EXPECT_EQ(MeasureText(F, u"").Width, 0);
  EXPECT_EQ(MeasureText(F, u"").Height, 0);
  TTextSize Short = MeasureText(F, u"12");
  TTextSize Long = MeasureText(F, u"123456");
  EXPECT_GT(Long.Width, Short.Width);
  // 10 * 96 / 72 = 13.3, which gives 13 pixels.
  EXPECT_EQ(Short.Height, 13);  // 10 points at 96 dpi
  F.Bold = true;
  EXPECT_GT(MeasureText(F, u"123456").Width, Long.Width);
  // Bold is taken back first, so that the height is the one difference from Long.
  F.Bold = false;
  F.Height = 20;
  EXPECT_GT(MeasureText(F, u"123456").Width, Long.Width);
}

// A new table holds one record, the default. Changing the alignment adds a second, and changing it
// back finds the first again.
TEST(XFTable, DefaultAndSharing) {
  TVirtualXFTable T;
  ASSERT_EQ(T.Count(), 1);
  EXPECT_EQ(T.DefaultIndex(), 0);
  TXFData D = T.XFAt(0);
  EXPECT_EQ(D.VAlign, xlVAlignBottom);
  EXPECT_EQ(D.FgColor, 57);
  EXPECT_EQ(D.BgColor, 58);
  EXPECT_EQ(D.LeftBorderColor, 58);
  EXPECT_TRUE(D.Locked);
  EXPECT_TRUE(IsPlainXF(D));
  T.LoadXFToBuffer(0)->HAlign = xlHAlignCenter;
  int Centered = T.SaveChangedBuffer();
  EXPECT_EQ(Centered, 1);
  EXPECT_TRUE(IsPlainXF(T.XFAt(Centered)));  // alignment does not count
  T.LoadXFToBuffer(0)->HAlign = xlHAlignCenter;
  EXPECT_EQ(T.SaveChangedBuffer(), 1);
  T.LoadXFToBuffer(1)->HAlign = xlHAlignGeneral;
  EXPECT_EQ(T.SaveChangedBuffer(), 0);
}

// A table filled from a file may have its default record anywhere or nowhere. UpdateDefaultIndex
// looks for the first record equal to the default and appends one if there is none.
TEST(XFTable, UpdateDefaultIndexAfterReading) {
  TVirtualXFTable T;
  T.Clear();
  EXPECT_EQ(T.Count(), 0);
  // Neither this style record nor the next one with font 2 equals the default, so positions 0 and
  // 1 are both passed over.
  T.ClearBuffer()->StyleXF = true;
  T.SaveChangedBufferWithDuplicates();
  T.ClearBuffer()->FontIndex = 2;
  T.SaveChangedBufferWithDuplicates();
  T.UpdateDefaultIndex();
  EXPECT_EQ(T.DefaultIndex(), 2);  // none was equal: the default was appended
  EXPECT_EQ(T.Count(), 3);
  // This adds a second default record at position 3, but the one at 2 comes first and stays the
  // default.
  T.ClearBuffer();
  T.SaveChangedBufferWithDuplicates();
  T.UpdateDefaultIndex();
  EXPECT_EQ(T.DefaultIndex(), 2);  // the first equal one
}

// Changes one field of a default record at a time. Font, colours and rotation leave it plain;
// number format, wrap, fill, merge, indent, locking and border style do not.
TEST(XFTable, PlainRules) {
  struct Case {
    const char* Name;
    void (*Change)(TXFData&);
    bool Plain;
  } Cases[] = {
      {"font", [](TXFData& X) { X.FontIndex = 3; }, true},
      {"colours", [](TXFData& X) { X.BgColor = 5; X.LeftBorderColor = 3; }, true},
      {"rotation", [](TXFData& X) { X.Rotation = 90; }, true},
      {"number format", [](TXFData& X) { X.FormatIndex = 2; }, false},
      {"wrap", [](TXFData& X) { X.Wrap = true; }, false},
      {"fill", [](TXFData& X) { X.FillPattern = xlPatternSolid; }, false},
      {"merge", [](TXFData& X) { X.Merge = true; }, false},
      {"indent", [](TXFData& X) { X.Indent = 1; }, false},
      {"unlocked", [](TXFData& X) { X.Locked = false; }, false},
      {"border", [](TXFData& X) { X.BottomBorderStyle = bsThin; }, false},
  };
  for (const auto& C : Cases) {
    TXFData X;
    C.Change(X);
    EXPECT_EQ(IsPlainXF(X), C.Plain) << C.Name;
    // Each changed record must also survive packing, so a field left out of the packed form shows
    // up here.
    EXPECT_TRUE(UnpackXFData(PackXFData(X)) == X) << C.Name;
  }
}

