// Goods rows and the totals: conditional attributes and children, the fixed excise and tax
// texts, and the decimal text of amounts.

#include <functional>

#include "DocumentTestSupport.h"
#include "document/DecimalText.h"
#include "platform/FormatSettings.h"

using namespace doctest;
using Names = std::vector<std::string>;

namespace {

// A row with every conditional value filled in, so a test blanks one field and sees only that
// field's effect. The amounts agree with each other: 3 × 10.5 = 31.5, and 20 % on top gives 37.8.
struct TGood {
  int32_t OrdNumber = 1;
  std::u16string GoodName = u"Чай зелёный";
  std::u16string UnitCode = u"796";
  // A whole number here, unlike the prices; fractional quantities are covered by the QuantityText
  // test below.
  int32_t GoodAmount = 3;
  long double GoodPrice = 10.5L;
  long double PriceWithoutTax = 31.5L;
  std::u16string TaxValue = u"20%";
  long double PriceWithTax = 37.8L;
  std::u16string OriginCountryCode = u"156";
  std::u16string ChDeclaration = u"10702070/010120/0001234";
  std::u16string GoodsType = u"1";
  std::u16string GoodCode = u"0902";
  std::u16string Unit = u"шт";
  std::u16string OriginCountry = u"КИТАЙ";
  std::u16string GoodArtikul = u"ART-1";
};

// Adds the row and nothing else. A note saved after this call alone has no totals, and the row
// tests rely on Save accepting that.
void Add(upd::TXMLDeliveryNote& N, const TGood& G) {
  N.AddInfoGood(G.OrdNumber, G.GoodName, G.UnitCode, G.GoodAmount, G.GoodPrice, G.PriceWithoutTax, G.TaxValue,
                G.PriceWithTax, G.OriginCountryCode, G.ChDeclaration, G.GoodsType, G.GoodCode, G.Unit, G.OriginCountry,
                G.GoodArtikul);
}

// Keeps a copy of the process-wide format settings and puts it back on leaving the scope, also
// when an assertion ends the test early. Without it a changed decimal separator would leak into
// the tests that run later.
struct TGlobalsGuard {
  upd::TFormatSettings Saved = upd::FormatSettings();
  ~TGlobalsGuard() { upd::FormatSettings() = Saved; }
};

}  // namespace

TEST_F(DocumentTest, GoodsRowHasItsAttributesAndChildrenInOrder) {
  auto Note = NewNote();
  TGood G;
  // Not 1 on purpose of the check: the first row still comes out as "7", so the number is the
  // caller's and is not counted by the builder.
  G.OrdNumber = 7;
  G.GoodAmount = -2;  // nothing checks the values; integers go out plain
  Add(*Note, G);
  TReadBack Back = SaveAndRead(*Note);
  xmlNode* Row = Back.At({"Документ", "ТаблСчФакт", "СведТов"});
  // The checks below would still run on a null row, since the helpers accept one, but they would
  // report a long list of misleading differences.
  ASSERT_NE(Row, nullptr);
  // AttrNames gives the attributes in document order, so one comparison covers their presence,
  // their order and the absence of others.
  EXPECT_EQ(AttrNames(Row), (Names{"НомСтр", "НаимТов", "ОКЕИ_Тов", "КолТов", "ЦенаТов", "СтТовБезНДС", "НалСт",
                                   "СтТовУчНал"}));
  EXPECT_EQ(Attr(Row, "НомСтр"), "7");
  EXPECT_EQ(Attr(Row, "НаимТов"), "Чай зелёный");
  EXPECT_EQ(Attr(Row, "ОКЕИ_Тов"), "796");
  EXPECT_EQ(Attr(Row, "КолТов"), "-2");
  EXPECT_EQ(Attr(Row, "ЦенаТов"), "10.5");
  EXPECT_EQ(Attr(Row, "СтТовБезНДС"), "31.5");
  EXPECT_EQ(Attr(Row, "НалСт"), "20%");
  EXPECT_EQ(Attr(Row, "СтТовУчНал"), "37.8");

  EXPECT_EQ(ChildNames(Row), (Names{"Акциз", "СумНал", "СвТД", "ДопСведТов"}));
  // Whatever the rate, a row carries no excise and no tax amount of its own.
  EXPECT_EQ(ChildNames(ChildOf(Row, "Акциз")), Names{"БезАкциз"});
  EXPECT_EQ(Text(PathFrom(Row, {"Акциз", "БезАкциз"})), "без акциза");
  EXPECT_EQ(ChildNames(ChildOf(Row, "СумНал")), Names{"БезНДС"});
  EXPECT_EQ(Text(PathFrom(Row, {"СумНал", "БезНДС"})), "без НДС");
  xmlNode* Customs = ChildOf(Row, "СвТД");
  EXPECT_EQ(AttrNames(Customs), (Names{"КодПроисх", "НомерТД"}));
  EXPECT_EQ(Attr(Customs, "НомерТД"), "10702070/010120/0001234");
  xmlNode* More = ChildOf(Row, "ДопСведТов");
  EXPECT_EQ(AttrNames(More), (Names{"ПрТовРаб", "КодТов", "НаимЕдИзм", "КрНаимСтрПр", "АртикулТов"}));
  EXPECT_EQ(Attr(More, "КрНаимСтрПр"), "КИТАЙ");
  EXPECT_TRUE(ChildNames(More).empty());
}

// The cases pin down which test each value gets. Unit code and article count as missing only when
// empty, so one blank is still written. The unit's name is dropped only when it and the unit code
// are both blank. The customs element needs a non-blank country code and a non-blank declaration,
// and the country's name needs the declaration as well as itself.
TEST_F(DocumentTest, GoodsRowConditionsFollowBlankAndEmptyValues) {
  struct TCase {
    const char* Title;
    std::function<void(TGood&)> Change;
    Names RowAttrs;
    Names RowChildren;
    Names MoreAttrs;
    // Looks at values the name lists cannot show; it runs after the three list comparisons on the
    // same row.
    std::function<void(xmlNode* Row)> Check;
  };
  const Names AllRow{"НомСтр", "НаимТов", "ОКЕИ_Тов", "КолТов", "ЦенаТов", "СтТовБезНДС", "НалСт", "СтТовУчНал"};
  // Differs from AllRow in the third name alone: with an empty unit code, an attribute holding "-"
  // takes the code's place.
  const Names DefRow{"НомСтр", "НаимТов", "ДефОКЕИ_Тов", "КолТов", "ЦенаТов", "СтТовБезНДС", "НалСт", "СтТовУчНал"};
  const Names WithCustoms{"Акциз", "СумНал", "СвТД", "ДопСведТов"};
  const Names NoCustoms{"Акциз", "СумНал", "ДопСведТов"};
  const Names AllMore{"ПрТовРаб", "КодТов", "НаимЕдИзм", "КрНаимСтрПр", "АртикулТов"};
  // Cases with no extra check pass this, because calling an empty std::function throws.
  auto Nothing = [](xmlNode*) {};
  const TCase Cases[] = {
      {"empty unit code", [](TGood& G) { G.UnitCode = u""; }, DefRow, WithCustoms, AllMore,
       [](xmlNode* Row) { EXPECT_EQ(Attr(Row, "ДефОКЕИ_Тов"), "-"); }},
      {"unit code of one blank", [](TGood& G) { G.UnitCode = u" "; }, AllRow, WithCustoms, AllMore,
       [](xmlNode* Row) { EXPECT_EQ(Attr(Row, "ОКЕИ_Тов"), " "); }},
      {"blank unit name with a unit code", [](TGood& G) { G.Unit = u"  "; }, AllRow, WithCustoms, AllMore,
       [](xmlNode* Row) { EXPECT_EQ(Attr(ChildOf(Row, "ДопСведТов"), "НаимЕдИзм"), "  "); }},
      {"unit name and unit code both blank",
       [](TGood& G) {
         // Blanking the name alone keeps the attribute, as the case before shows, so both have to
         // change here. The row still has its unit code attribute, since a blank is not empty.
         G.Unit = u" ";
         G.UnitCode = u" ";
       },
       AllRow, WithCustoms, Names{"ПрТовРаб", "КодТов", "КрНаимСтрПр", "АртикулТов"}, Nothing},
      {"unit name without a unit code", [](TGood& G) { G.UnitCode = u""; }, DefRow, WithCustoms, AllMore,
       [](xmlNode* Row) { EXPECT_EQ(Attr(ChildOf(Row, "ДопСведТов"), "НаимЕдИзм"), "шт"); }},
      {"declaration \"-\" with a country code", [](TGood& G) { G.ChDeclaration = u"-"; }, AllRow, WithCustoms,
       AllMore,
       [](xmlNode* Row) {
         // "-" is an ordinary non-blank declaration in this format and is written as it stands,
         // together with the country code.
         EXPECT_EQ(Attr(ChildOf(Row, "СвТД"), "КодПроисх"), "156");
         EXPECT_EQ(Attr(ChildOf(Row, "СвТД"), "НомерТД"), "-");
       }},
      {"blank country code, declaration and country name given",
       [](TGood& G) { G.OriginCountryCode = u" "; }, AllRow, NoCustoms, AllMore,
       [](xmlNode* Row) { EXPECT_EQ(Attr(ChildOf(Row, "ДопСведТов"), "КрНаимСтрПр"), "КИТАЙ"); }},
      {"blank declaration", [](TGood& G) { G.ChDeclaration = u"\t"; }, AllRow, NoCustoms,
       Names{"ПрТовРаб", "КодТов", "НаимЕдИзм", "АртикулТов"}, Nothing},
      {"blank country name", [](TGood& G) { G.OriginCountry = u""; }, AllRow, WithCustoms,
       Names{"ПрТовРаб", "КодТов", "НаимЕдИзм", "АртикулТов"}, Nothing},
      {"empty article", [](TGood& G) { G.GoodArtikul = u""; }, AllRow, WithCustoms,
       Names{"ПрТовРаб", "КодТов", "НаимЕдИзм", "КрНаимСтрПр"}, Nothing},
      {"article of one blank", [](TGood& G) { G.GoodArtikul = u" "; }, AllRow, WithCustoms, AllMore,
       [](xmlNode* Row) { EXPECT_EQ(Attr(ChildOf(Row, "ДопСведТов"), "АртикулТов"), " "); }},
      {"empty name, rate, kind and code are still written",
       [](TGood& G) { G.GoodName = G.TaxValue = G.GoodsType = G.GoodCode = u""; }, AllRow, WithCustoms, AllMore,
       [](xmlNode* Row) {
         EXPECT_EQ(Attr(Row, "НаимТов"), "");
         EXPECT_EQ(Attr(Row, "НалСт"), "");
         EXPECT_EQ(Attr(ChildOf(Row, "ДопСведТов"), "ПрТовРаб"), "");
         EXPECT_EQ(Attr(ChildOf(Row, "ДопСведТов"), "КодТов"), "");
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    // Each case starts from the full defaults and a new note, so no change carries over to the
    // next. All of them save under the same file name, so the file is read back before the next
    // turn.
    TGood G;
    C.Change(G);
    auto Note = NewNote();
    Add(*Note, G);
    TReadBack Back = SaveAndRead(*Note);
    xmlNode* Row = Back.At({"Документ", "ТаблСчФакт", "СведТов"});
    EXPECT_EQ(AttrNames(Row), C.RowAttrs);
    EXPECT_EQ(ChildNames(Row), C.RowChildren);
    EXPECT_EQ(AttrNames(ChildOf(Row, "ДопСведТов")), C.MoreAttrs);
    C.Check(Row);
  }
}

// Never with an exponent, which no xs:decimal of the schema takes.
TEST_F(DocumentTest, AmountsAreWrittenAsDecimalTextWithAFullStop) {
  TGlobalsGuard Guard;
  // Computed as a double so that its binary noise enters the long double parameter; rounding to 15
  // digits must turn it back into 0.3.
  const double Sum = 0.1 + 0.2;  // 0.30000000000000004 in binary floating point
  // The texts come from rounding to 15 significant digits and then placing the point.
  // 123456789.123456789 has nine whole digits, which leaves six for the fraction: .123457. Sixteen
  // nines do not fit, so the carry makes them 10000000000000000. Negative zero loses its sign.
  struct TCase {
    long double Value;
    const char* Text;
  } Cases[] = {
      {1234.5L, "1234.5"},
      {100, "100"},
      {Sum, "0.3"},
      {0.00005L, "0.00005"},
      {0.0001L, "0.0001"},
      {1E15L, "1000000000000000"},
      {999999999999999.0L, "999999999999999"},
      {-12.75L, "-12.75"},
      {0, "0"},
      {-0.0L, "0"},
      {1.0L / 3, "0.333333333333333"},
      {123456789.123456789L, "123456789.123457"},
      {0.000099999999999999999L, "0.0001"},  // rounded to 15 digits first, then placed
      {9999999999999999.0L, "10000000000000000"},
      {-0.00005L, "-0.00005"},
      {1.5E-7L, "0.00000015"},
      {1.23456789E20L, "123456789000000000000"},
      {12.3E-4L, "0.00123"},
  };
  // The comma, the full stop and the Arabic decimal separator are set in turn as the global
  // separator; the expected text is the same for all three, so the document must not follow the
  // user's settings.
  for (char16_t Separator : {u',', u'.', u'\u066B'}) {
    upd::FormatSettings().DecimalSeparator = Separator;
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Text) + " with separator U+" + std::to_string(static_cast<int>(Separator)));
      auto Note = NewNote();
      TGood G;
      // One value goes through three row attributes here and three totals below, so no place can
      // use a formatting of its own unnoticed.
      G.GoodPrice = G.PriceWithoutTax = G.PriceWithTax = C.Value;
      Add(*Note, G);
      Note->FinInfoGoods(C.Value, C.Value, C.Value, 1);
      TReadBack Back = SaveAndRead(*Note);
      xmlNode* Row = Back.At({"Документ", "ТаблСчФакт", "СведТов"});
      EXPECT_EQ(Attr(Row, "ЦенаТов"), C.Text);
      EXPECT_EQ(Attr(Row, "СтТовБезНДС"), C.Text);
      EXPECT_EQ(Attr(Row, "СтТовУчНал"), C.Text);
      xmlNode* Total = Back.At({"Документ", "ТаблСчФакт", "ВсегоОпл"});
      EXPECT_EQ(Attr(Total, "СтТовБезНДСВсего"), C.Text);
      EXPECT_EQ(Attr(Total, "СтТовУчНалВсего"), C.Text);
      EXPECT_EQ(Text(PathFrom(Total, {"СумНалВсего", "СумНал"})), C.Text);
    }
  }
}

TEST(QuantityText, KeepsTheFractionInFixedNotation) {
  // Quantities are cut to 11 fraction digits by rounding, after the noise beyond 15 digits is
  // gone. 0.999999999996 has twelve, and rounding the last one carries through all the nines to 1,
  // while 1.000000000004 drops to 1 and 4E-12 to 0.
  struct TCase {
    long double Value;
    const char* Text;
  } Cases[] = {
      {2.5L, "2.5"},
      {0.4L, "0.4"},
      {3, "3"},
      {0, "0"},
      {-0.0L, "0"},
      {-1.25L, "-1.25"},
      {0.1 + 0.2, "0.3"},                       // binary noise beyond 15 digits is no quantity
      {1234567.891, "1234567.891"},
      {0.00005L, "0.00005"},                    // never "5E-5": no xs:decimal
      {1.5E-7L, "0.00000015"},
      {0.123456789012345L, "0.12345678901"},    // 11 fraction digits at most
      {0.999999999996L, "1"},                   // the carry runs into the whole part
      {9.999999999995L, "10"},
      {1.000000000004L, "1"},
      {4E-12L, "0"},
      {1E15L, "1000000000000000"},
      {1.23456789E20L, "123456789000000000000"},
  };
  for (const auto& C : Cases) EXPECT_EQ(upd::QuantityText(C.Value), C.Text) << static_cast<double>(C.Value);
}

// A weight of 0 or −1 leaves the element out, while one as small as 0.00001 is written, in fixed
// notation.
TEST_F(DocumentTest, TotalsFollowTheRowsAndCarryTheWeightOnlyWhenPositive) {
  struct TCase {
    long double TaxSum;
    long double NetWeight;
    const char* TaxText;
    const char* WeightText;  // null: no weight element
  } Cases[] = {
      {0, 0, "0", nullptr},
      {15.25L, -1, "15.25", nullptr},
      {6.3L, 2.5L, "6.3", "2.5"},
      {1, 0.00001L, "1", "0.00001"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.TaxText);
    auto Note = NewNote();
    for (int32_t N = 1; N <= 3; ++N) {
      TGood G;
      G.OrdNumber = N;
      Add(*Note, G);
    }
    // The costs are the three default rows added up, 3 × 31.5 and 3 × 37.8. The tax sum
    // deliberately differs from their difference, 18.9, and is expected in the file as passed: the
    // builder does not work it out again.
    Note->FinInfoGoods(94.5L, 113.4L, C.TaxSum, C.NetWeight);
    TReadBack Back = SaveAndRead(*Note);
    xmlNode* Table = Back.At({"Документ", "ТаблСчФакт"});
    EXPECT_EQ(ChildNames(Table), (Names{"СведТов", "СведТов", "СведТов", "ВсегоОпл"}));
    std::vector<std::string> Numbers;
    // A row without a number shows up as "?" in the comparison, where reading an absent value
    // directly would throw.
    for (xmlNode* Row : ChildrenNamed(Table, "СведТов")) Numbers.push_back(Attr(Row, "НомСтр").value_or("?"));
    EXPECT_EQ(Numbers, (Names{"1", "2", "3"}));

    xmlNode* Total = ChildOf(Table, "ВсегоОпл");
    EXPECT_EQ(AttrNames(Total), (Names{"СтТовБезНДСВсего", "СтТовУчНалВсего"}));
    EXPECT_EQ(Attr(Total, "СтТовБезНДСВсего"), "94.5");
    EXPECT_EQ(Attr(Total, "СтТовУчНалВсего"), "113.4");
    EXPECT_EQ(ChildNames(ChildOf(Total, "СумНалВсего")), Names{"СумНал"});
    EXPECT_EQ(Text(PathFrom(Total, {"СумНалВсего", "СумНал"})), C.TaxText);
    if (C.WeightText) {
      EXPECT_EQ(ChildNames(Total), (Names{"СумНалВсего", "КолНеттоВс"}));
      EXPECT_EQ(Text(ChildOf(Total, "КолНеттоВс")), C.WeightText);
    } else {
      EXPECT_EQ(ChildNames(Total), Names{"СумНалВсего"});
    }
  }
}
