// Complete documents built through the public operations, checked by libxml2 against the tax
// service's schema of format 5.01 (kept outside the repository, beside it).

#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <functional>

#include "DocumentTestSupport.h"
#include "document/uSchemaCheck.h"
#include "support/EnvGuard.h"

using namespace doctest;

namespace {

// The path is put together from the UPD_SHARED_DIR macro. Both SetUpTestSuite and SetUp look for
// this file, so a machine without it skips the SchemaTest cases and does not fail them.
const std::string kSchemaPath = std::string(UPD_SHARED_DIR) + "/schema/ON_NSCHFDOPPR_1_997_01_05_01_03.xsd";

// A libxml2 structured error callback, used for parsing the schema and for validating documents.
// libxml2 hands back the pointer given at registration, which must point to a
// std::vector<std::string>, since the cast below cannot check it.
void Collect(void* aErrors, xmlErrorPtr aError) {
  // An error may come without text, and a std::string cannot be built from a null pointer.
  if (!aError || !aError->message) return;
  // libxml2 ends its messages with a newline, which would spoil the printed lists, so trailing
  // ones are cut off.
  std::string Message = aError->message;
  while (!Message.empty() && Message.back() == '\n') Message.pop_back();
  static_cast<std::vector<std::string>*>(aErrors)->push_back("line " + std::to_string(aError->line) + ": " + Message);
}

// The schema, parsed once for all the tests of this file.
class SchemaTest : public DocumentTest {
 protected:
  // gtest calls this once, before the first test of the suite. When the file is absent Schema
  // stays null, and SetUp turns that into a skip.
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(kSchemaPath)) return;
    xmlSchemaParserCtxtPtr Parser = xmlSchemaNewParserCtxt(kSchemaPath.c_str());
    // The handler has to be registered before xmlSchemaParse runs, or the parse errors would not
    // reach ParseErrors and SetUp would have nothing to print.
    xmlSchemaSetParserStructuredErrors(Parser, Collect, &ParseErrors);
    Schema = xmlSchemaParse(Parser);
    // The parser context is needed just for parsing. The schema it produced lives on until
    // TearDownTestSuite frees it.
    xmlSchemaFreeParserCtxt(Parser);
  }
  static void TearDownTestSuite() {
    // Schema is still null here if the file was absent or did not parse.
    if (Schema) xmlSchemaFree(Schema);
    Schema = nullptr;
  }
  void SetUp() override {
    // The order of the two checks matters: an absent file is a skip, while a file that is there
    // but gave no schema is a failure. Either way gtest does not run the test body.
    if (!std::filesystem::exists(kSchemaPath))
      GTEST_SKIP() << "the tax service's schema is not available at " << kSchemaPath
                   << " (the shared folder beside the repository is absent)";
    ASSERT_NE(Schema, nullptr) << "the schema did not parse: " << ::testing::PrintToString(ParseErrors);
  }

  // Errors of the saved file against the schema; empty when it conforms.
  std::vector<std::string> Validate(upd::TXMLDeliveryNote& aNote) {
    // Saving comes first because xmlSchemaValidateFile opens the document by name from the disk
    // and knows nothing of the note in memory.
    aNote.Save();
    std::vector<std::string> Errors;
    xmlSchemaValidCtxtPtr Ctxt = xmlSchemaNewValidCtxt(Schema);
    // The context keeps a pointer to the local Errors, so it must be freed before this method
    // returns.
    xmlSchemaSetValidStructuredErrors(Ctxt, Collect, &Errors);
    int Rc = xmlSchemaValidateFile(Ctxt, Folder.File(kName).c_str(), 0);
    xmlSchemaFreeValidCtxt(Ctxt);
    // libxml2 returns 0 for a valid document, a positive code for an invalid one and -1 for an
    // internal failure. If a failure came without a call to Collect, this entry keeps the empty
    // list from being taken for conformity.
    if (Rc != 0 && Errors.empty()) Errors.push_back("validation failed with code " + std::to_string(Rc));
    return Errors;
  }

  // Static because gtest makes a new fixture object for each test, while the parsed schema is
  // shared between them.
  static inline xmlSchemaPtr Schema = nullptr;
  // Filled before a fixture object exists, hence static too.
  static inline std::vector<std::string> ParseErrors;
};

enum TPartyKind { LegalEntity, Entrepreneur };

// The last two flags default to false, so a variant can leave them out. One that needs
// SeparateConsignee must also write SignerWithoutITN, as the initializers go by position.
struct TVariant {
  const char* Title;
  TPartyKind Seller;
  TPartyKind Buyer;
  upd::TSignerType Signer;
  bool SignerWithoutITN = false;
  bool SeparateConsignee = false;
};

// Passes one fixed set of details to the operation that aBlock selects. A name other than the two
// compared below goes to the buyer, and IsReciverAlso has an effect in that branch alone.
void FillParty(upd::TXMLDeliveryNote& N, const char* aBlock, TPartyKind aKind, bool IsReciverAlso = true) {
  // The kind decides four values: a legal entity gets a 10-digit ITN, a firm name and a Kpp, an
  // entrepreneur a 12-digit ITN and a registration text. The personal names are passed for both
  // kinds.
  const bool Legal = aKind == LegalEntity;
  const std::u16string ITN = Legal ? u"7789056785" : u"788901234506";
  const std::u16string Firm = Legal ? u"ООО \"Ромашка\"" : u"";
  const std::u16string Reg = Legal ? u"" : u"ОГРНИП 304500116000157 от 16.01.2004";
  const std::u16string Kpp = Legal ? u"770101001" : u"";
  const std::u16string Block = upd::Utf8ToUtf16(aBlock);
  // The details include leading spaces, a patronymic of two spaces and many empty strings, so the
  // conforming documents cover such input as well.
  if (Block == u"СвПрод")
    N.SetInfoSaler(Firm, ITN, Reg, Kpp, u"Работаем без выходных", u"Иванов", u"Иван", u"Иванович", u"101000", u"77",
                   u"", u"Москва", u"", u"  Ленина", u"1", u"2", u"3", u"+7 495 000-00-00", u"info@example.ru",
                   u"40702810000000000001", u"ПАО \"Банк\"", u"044599987", u"30101810600000000987");
  else if (Block == u"ГрузПолуч")
    N.SetInfoReciver(Firm, ITN, Reg, Kpp, u"", u"Сидоров", u"Семён", u"", u"190000", u"78", u"", u"Санкт-Петербург",
                     u"", u"Образцовый пр.", u"10", u"", u"", u"", u"", u"", u"", u"044099876", u"");
  else
    N.SetInfoBuyer(Firm, ITN, Reg, Kpp, u"", u"Петров", u"Пётр", u"  ", u"", u"50", u"Одинцовский", u"",
                   u"Заречье", u"", u"", u"", u"", u"", u"buyer@example.ru", u"40702810000000000002", u"", u"", u"",
                   IsReciverAlso);
}

void BuildComplete(upd::TXMLDeliveryNote& N, const TVariant& V) {
  N.SetInfoDocFlowMembers(u"2ZX-0A1B2C3D", u"2ZZ-4E5F6A7B", u"ООО \"Оператор ЭДО\"", u"7689005177", u"2ZX");
  N.SetInfoDocDeliveryNote(u"ООО \"Ромашка\"", u"Российский рубль", u"17", u"643", 43851.75);
  FillParty(N, "СвПрод", V.Seller);
  if (V.SeparateConsignee) FillParty(N, "ГрузПолуч", LegalEntity);
  // The buyer's flag is the opposite of SeparateConsignee: it is true exactly when no
  // SetInfoReciver call was made above.
  FillParty(N, "СвПокуп", V.Buyer, !V.SeparateConsignee);
  // Made in Russia: no customs declaration. From abroad: country code and declaration number.
  N.AddInfoGood(1, u"Чай чёрный «Краснодарский»", u"796", 10, 100, 1000, u"20%", 1200, u"643", u"", u"1",
                u"0902", u"шт", u"РОССИЯ", u"ART-1");
  N.AddInfoGood(2, u"Чай зелёный", u"166", 2, 12.5L, 25, u"без НДС", 25, u"156", u"10702070/010120/0001234", u"1",
                u"0902", u"кг", u"КИТАЙ", u"");
  // A row with no unit, unit code or country and with a single space as its last value, to cover
  // cells left blank.
  N.AddInfoGood(3, u"Доставка", u"", 1, 0.25L, 0.25L, u"0%", 0.25L, u"", u"", u"3", u"-", u"", u"", u" ");
  // The totals agree with the rows: 1000 + 25 + 0.25 = 1025.25 without tax, 1200 + 25 + 0.25 =
  // 1225.25 with it, and the difference is the tax of 200.
  N.FinInfoGoods(1025.25L, 1225.25L, 200, 12.5L);
  // The length follows the signer's type: 10 digits for a legal entity, 12 for the other two, or
  // nothing when the variant asks for that.
  const std::u16string SignerITN = V.SignerWithoutITN ? u""
                                   : V.Signer == upd::stLegalEntity ? u"7789056785"
                                                                    : u"788901234506";
  N.AddInfoSigner(V.Signer, u"ООО \"Ромашка\"", u"ОГРН 1207789123453", u"1", u"1", u"Должностные обязанности",
                  u"Доверенность № 5 от 10.01.2020", SignerITN, u"", u"Генеральный директор", u"Петров", u"Пётр",
                  u"Петрович");
}

// Looks for a part of a message, so the line number and the rest of the wording do not matter. An
// empty list gives false.
bool Mentions(const std::vector<std::string>& aErrors, const std::string& aWhat) {
  for (const auto& E : aErrors)
    if (E.find(aWhat) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_F(SchemaTest, CompleteDocumentsConform) {
  const TVariant Variants[] = {
      {"legal-entity seller and buyer, legal-entity signer", LegalEntity, LegalEntity, upd::stLegalEntity},
      {"entrepreneur seller, entrepreneur signer", Entrepreneur, LegalEntity, upd::stIndividualEmployer},
      {"entrepreneur buyer, private-person signer", LegalEntity, Entrepreneur, upd::stPhysicalEntity},
      {"entrepreneur signer without a taxpayer number", LegalEntity, LegalEntity, upd::stIndividualEmployer, true},
      {"private-person signer without a taxpayer number", Entrepreneur, Entrepreneur, upd::stPhysicalEntity, true},
      {"a consignee of its own", LegalEntity, LegalEntity, upd::stLegalEntity, false, true},
  };
  for (const TVariant& V : Variants) {
    SCOPED_TRACE(V.Title);
    auto Note = NewNote();
    BuildComplete(*Note, V);
    // Comparing with an empty list, rather than testing for emptiness, makes gtest print the
    // errors of a failing variant.
    EXPECT_EQ(Validate(*Note), std::vector<std::string>{});
  }
}

// What the builder writes that the schema forbids, kept visible: each case starts from a
// conforming document and shows the one rule it breaks.
TEST_F(SchemaTest, KnownDepartures) {
  struct TCase {
    const char* Title;
    std::function<void(upd::TXMLDeliveryNote&)> Build;
    const char* Mentioned;
  } Cases[] = {
      {"the person who passed the goods lands after \"СвПерВещи\", where the schema wants it before",
       [](upd::TXMLDeliveryNote& N) {
         BuildComplete(N, {"", LegalEntity, LegalEntity, upd::stLegalEntity});
         N.SetPersonPassedGoods(u"Кладовщик", u"Сидоров", u"Семён", u"Семёнович");
       },
       "Element 'СвЛицПер': This element is not expected"},
      {"a cost with more than two decimals is written as it is",
       [](upd::TXMLDeliveryNote& N) {
         // 3 × 0.125 = 0.375 has three decimals. The row is added ahead of BuildComplete because
         // that call goes on to give the totals.
         N.AddInfoGood(4, u"Винт", u"796", 3, 0.125L, 0.375L, u"0%", 0.375L, u"", u"", u"1", u"1", u"шт", u"", u"");
         BuildComplete(N, {"", LegalEntity, LegalEntity, upd::stLegalEntity});
       },
       "attribute 'СтТовБезНДС': [facet 'fractionDigits']"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    auto Note = NewNote();
    C.Build(*Note);
    std::vector<std::string> Errors = Validate(*Note);
    // The case passes only while the departure is there: once the builder conforms, nothing is
    // mentioned and the case has to be taken out.
    EXPECT_TRUE(Mentions(Errors, C.Mentioned)) << ::testing::PrintToString(Errors);
  }
}

// A price below 0.0001 is written in fixed notation, which the schema takes (an exponent it would
// not).
TEST_F(SchemaTest, TinyPricesConform) {
  auto Note = NewNote();
  // 0.00005 is 5e-05 in the usual shortest notation, which turns to an exponent below 0.0001, so
  // this price shows whether fixed notation is kept.
  Note->AddInfoGood(4, u"Винт", u"796", 1, 0.00005L, 0, u"0%", 0, u"", u"", u"1", u"1", u"шт", u"", u"");
  BuildComplete(*Note, {"", LegalEntity, LegalEntity, upd::stLegalEntity});
  EXPECT_EQ(Validate(*Note), std::vector<std::string>{});
}

namespace {

// A schema the user keeps in the data folder is found there: $XDG_DATA_HOME when it holds an
// absolute path, else ~/.local/share (an empty or relative value counts for nothing).
TEST(SchemaLocation, TheUsersDataFolderFollowsTheXdgRule) {
  namespace fs = std::filesystem;
  upd::test::TTempFolder Folder;
  const fs::path Root = Folder.Path();
  const std::string Name = "upd-location-test.xsd";
  // The same file is put in both places, so the path found tells which folder was chosen and not
  // merely which one had the file.
  for (const fs::path& Data : {Root / "data", Root / "home" / ".local" / "share"}) {
    fs::create_directories(Data / "upd-converter" / "schema");
    std::ofstream(Data / "upd-converter" / "schema" / Name) << "<xs:schema/>";
  }
  upd::test::TEnvGuard Home("HOME"), DataHome("XDG_DATA_HOME");
  Home.Set((Root / "home").string());
  struct TCase {
    const char* Value;  // nullptr: unset
    fs::path Found;
  } const Cases[] = {
      {nullptr, Root / "home" / ".local" / "share" / "upd-converter" / "schema" / Name},
      {"", Root / "home" / ".local" / "share" / "upd-converter" / "schema" / Name},
      {"data", Root / "home" / ".local" / "share" / "upd-converter" / "schema" / Name},
      {"absolute", Root / "data" / "upd-converter" / "schema" / Name},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Value ? C.Value : "(unset)");
    // The null check must come first, as the next branch builds a std::string from the value.
    // "absolute" is a marker replaced by a real path, since the temporary root is known only at
    // run time; "data" is passed on as it is, a relative path.
    if (!C.Value) DataHome.Unset();
    else if (std::string(C.Value) == "absolute") DataHome.Set((Root / "data").string());
    else DataHome.Set(C.Value);
    EXPECT_EQ(upd::TSchemaCheck::FindDefaultSchema(Name), C.Found.string());
  }
}

}  // namespace
