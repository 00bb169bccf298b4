// The two tables the 5.03 document needs beside the form: the tax rates each format accepts
// (the lists of their schemas, read here from the schema files themselves) and the federal
// subjects by region code.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <set>

#include "DocumentTestSupport.h"
#include "document/uRegions.h"
#include "document/uTaxRates.h"

using namespace doctest;

namespace {

// The enumeration of the attribute "НалСт" in a schema file.
std::vector<std::u16string> SchemaRates(upd::TDocumentFormat aFormat) {
  const std::string Path = std::string(UPD_SOURCE_DIR) + "/schema/" + upd::SchemaFileName(aFormat);
  TReadBack Schema(Path);
  std::vector<std::u16string> Rates;
  std::function<void(xmlNode*, bool)> Walk = [&](xmlNode* aNode, bool aInRate) {
    for (xmlNode* C : Elements(aNode)) {
      const bool Rate = aInRate || (xmlStrEqual(C->name, X("attribute")) && Attr(C, "name") == "НалСт");
      if (Rate && xmlStrEqual(C->name, X("enumeration"))) Rates.push_back(upd::Utf8ToUtf16(*Attr(C, "value")));
      Walk(C, Rate);
    }
  };
  Walk(Schema.Root(), false);
  return Rates;
}

TEST(TaxRates, EachFormatKnowsExactlyItsSchemasList) {
  for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
    SCOPED_TRACE(upd::SchemaFileName(Format));
    const std::vector<std::u16string> FromSchema = SchemaRates(Format);
    ASSERT_FALSE(FromSchema.empty());
    EXPECT_EQ(upd::TaxRates(Format), FromSchema);
  }
}

TEST(TaxRates, RatesOfEachFormat) {
  struct TCase {
    std::u16string Rate;
    bool In501, In503;
  } Cases[] = {
      {u"20%", true, true},      {u"0%", true, true},         {u"10/110", true, true},
      {u"18%", true, true},      {u"без НДС", true, true},   {u"НДС исчисляется налоговым агентом", true, true},
      {u"22%", false, true},     {u"22/122", false, true},    {u"5%", false, true},
      {u"7/107", false, true},   {u"9,09%", false, true},     {u"16,67%", false, true},
      {u"18 %", false, false},   {u"9.09%", false, false},    {u"20", false, false},
      {u"Без НДС", false, false}, {u" 20%", false, false},    {u"", false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(upd::Utf16ToUtf8(C.Rate));
    EXPECT_EQ(upd::IsTaxRateOf(upd::df501, C.Rate), C.In501);
    EXPECT_EQ(upd::IsTaxRateOf(upd::df503, C.Rate), C.In503);
  }
}

TEST(Regions, KnownCodesGiveTheSubjectsName) {
  struct TCase {
    std::u16string Code, Name;
  } Cases[] = {
      {u"77", u"г. Москва"},
      {u"78", u"г. Санкт-Петербург"},
      {u"92", u"г. Севастополь"},
      {u"01", u"Республика Адыгея (Адыгея)"},
      {u"50", u"Московская область"},
      {u"86", u"Ханты-Мансийский автономный округ - Югра"},
      {u"99", u"Иные территории, включая город и космодром Байконур"},
  };
  for (const auto& C : Cases) EXPECT_EQ(upd::Utf16ToUtf8(upd::RegionName(C.Code)), upd::Utf16ToUtf8(C.Name));
}

TEST(Regions, UnknownCodesGiveNothing) {
  // Merged subjects, codes never given, other spellings of a known code.
  for (const char16_t* Code : {u"80", u"84", u"00", u"96", u"98", u"7", u"077", u" 77", u"77 ", u"", u"ab"})
    EXPECT_EQ(upd::RegionName(Code), u"") << upd::Utf16ToUtf8(Code);
}

// Every name fits the 51 characters of "НаимРегион" and the file's code page, once each.
TEST(Regions, EveryNameFitsTheDocument) {
  std::set<std::u16string> Names;
  for (int Code = 0; Code < 100; ++Code) {
    const std::u16string Text = {static_cast<char16_t>(u'0' + Code / 10), static_cast<char16_t>(u'0' + Code % 10)};
    const std::u16string Name = upd::RegionName(Text);
    if (Name.empty()) continue;
    EXPECT_LE(Name.size(), 51u) << Code;
    bool Lossy = false;
    upd::UnicodeToAnsi(Name, 1251, &Lossy);
    EXPECT_FALSE(Lossy) << Code;
    EXPECT_TRUE(Names.insert(Name).second) << Code;
  }
  // The 89 subjects of the federation and 99 for the territories outside them.
  EXPECT_EQ(Names.size(), 90u);
}

}  // namespace
