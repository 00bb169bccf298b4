// The 5.03 document built from form data: every kind of form conforms to the tax service's 5.03
// schema (libxml2's validator) and to its Schematron rules; the sample gives the
// reviewed document byte for byte; the items 5.03 wants and the form lacks are derived; what
// 5.03 forbids comes back as problem records and nothing is written.

#include <cstdlib>
#include <functional>
#include <regex>

#include "DocumentTestSupport.h"
#include "SampleNote.h"
#include "document/uSchematron.h"
#include "document/uSchemaCheck.h"
#include "document/uXMLDeliveryNote503.h"

using namespace doctest;

namespace {

// Ends in a slash because schema file names are appended to it as plain text.
const std::string kSchemaFolder = std::string(UPD_SOURCE_DIR) + "/schema/";

// Gives one line per problem, or "(none)". Comparing this text with "(none)" instead of checking
// for an empty list makes a failing test print the path, attribute and message of each problem.
std::string Show(const std::vector<upd::TSchemaProblem>& aProblems) {
  std::string S;
  for (const auto& P : aProblems)
    S += "\n  " + upd::Utf16ToUtf8(P.ElementPath) + " @" + upd::Utf16ToUtf8(P.Attribute) + ": " +
         upd::Utf16ToUtf8(P.Message);
  return S.empty() ? "(none)" : S;
}

// A written file byte for byte against its reviewed copy in tests/document/fixtures.
void ExpectReviewedCopy(const std::string& aFile, const std::string& aCopy) {
  const std::string Bytes = ReadBytes(aFile);
  const std::filesystem::path Expected = std::filesystem::path(UPD_SOURCE_DIR) / "tests/document/fixtures" / aCopy;
  // With the variable set to anything, even an empty string, the copy is rewritten first and the
  // comparison below then matches what was just written, so only a run without it checks anything.
  // The stream is a temporary: it is closed at the end of this statement, before the file is read
  // again. Binary mode keeps the line ends as they are.
  if (std::getenv("UPD_UPDATE_EXPECTED")) std::ofstream(Expected, std::ios::binary) << Bytes;
  EXPECT_EQ(Bytes, ReadBytes(Expected.string()))
      << "set UPD_UPDATE_EXPECTED=1 to rewrite the reviewed copy after reviewing the change";
}

// Common ground for the 5.03 tests: a fixed clock, a folder for the written files, and helpers
// that go from form data to a file. Build stops at the filled builder, for tests that look at
// problems; Write also saves; WriteConforming takes either format and checks the result.
class Note503Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is replaced for the whole process, which is why TearDown has to undo it. Fixed to
    // the second, it keeps the bytes of the reviewed copies the same in every run.
    upd::SetClockForTesting([] { return upd::EncodeDate(2020, 1, 21) + upd::EncodeTime(20, 38, 14, 0); });
  }
  void TearDown() override { upd::SetClockForTesting(nullptr); }

  // Both schemas are loaded on the first call, whichever format is asked for, and then kept for
  // the rest of the run, so the many validations below do not parse them again. The returned
  // reference stays valid after the test ends.
  static const upd::TSchemaCheck& Schema(upd::TDocumentFormat aFormat) {
    static const upd::TSchemaCheck S501(kSchemaFolder + upd::SchemaFileName(upd::df501));
    static const upd::TSchemaCheck S503(kSchemaFolder + upd::SchemaFileName(upd::df503));
    return aFormat == upd::df503 ? S503 : S501;
  }

  // Leaves the problems unchecked and the file unwritten; a caller that expects a refusal needs
  // both. The path is in the test's folder, and the name comes from the form.
  std::unique_ptr<upd::TXMLDeliveryNote503> Build(const upd::TDeliveryNote& aForm) {
    auto Note = std::make_unique<upd::TXMLDeliveryNote503>(Folder.File16(SampleFileName(aForm)));
    Fill(*Note, aForm);
    return Note;
  }

  // Writes the note in either format with no problem found, checks the file against the format's
  // schema (5.03 against its rules too) and, when named, against its reviewed copy, and gives back
  // its path.
  std::string WriteConforming(upd::TDocumentFormat aFormat, const upd::TDeliveryNote& aForm,
                              const char* aReviewedCopy = nullptr) {
    auto Note = upd::NewDeliveryNoteBuilder(aFormat, Folder.File16(SampleFileName(aForm)));
    Fill(*Note, aForm);
    // A non-fatal check, as GoogleTest's fatal ones cannot be used in a function that returns a
    // value. The test goes on to Save, which for 5.03 throws when there are problems.
    EXPECT_EQ(Show(Note->Problems()), "(none)");
    Note->Save();
    const std::string File = Folder.File(SampleFileName(aForm));
    // The bytes are compared before the schema is applied, so a wrong document reports both its
    // difference and the rule it breaks.
    if (aReviewedCopy) ExpectReviewedCopy(File, aReviewedCopy);
    EXPECT_EQ(Show(Schema(aFormat).Validate(File)), "(none)");
    // The Schematron rules are run for 5.03 only; a 5.01 file is checked against its schema alone.
    if (aFormat == upd::df503) {
      EXPECT_EQ(Show(upd::SharedSchematron(kSchemaFolder + upd::SchemaFileName(aFormat))->Check(File)), "(none)");
    }
    return File;
  }

  // Builds, saves and gives back the written file's path.
  std::string Write(const upd::TDeliveryNote& aForm) {
    // Does not validate the file: tests that need that call the schema and the rules on the
    // returned path themselves.
    auto Note = Build(aForm);
    EXPECT_EQ(Show(Note->Problems()), "(none)");
    Note->Save();
    return Folder.File(SampleFileName(aForm));
  }

  TTempFolder Folder;
};


// A company that differs from the sample seller where it matters. Its name holds quotes, an
// ampersand and angle brackets, which must be escaped in the XML and still validate. The phone and
// all the bank details are empty, so the optional parts of a party are tried without values, while
// the e-mail stays to give a contact with one entry.
upd::TParty LegalBuyer() {
  upd::TParty P = SampleSeller();
  P.FirmName = u"АО \"Лютик\" & сыновья <опт>";
  P.ITN = u"5024002119";
  P.RegistrationReasonCode = u"502401001";
  P.AddrIndex = u"143402";
  P.AddrRegionCode = u"50";
  P.AddrCity = u"Красногорск";
  P.AddrStreet = u"Международная";
  P.AddrHouse = u"20";
  P.AddrApartament = u"";
  P.ContactPhone = u"";
  P.ContactEMail = u"zakaz@lyutik.example";
  P.BankAccount = u"";
  P.BankName = u"";
  P.BankIdCode = u"";
  P.BankCorrAcc = u"";
  return P;
}

TEST_F(Note503Test, FormsOfEveryKindConformToTheSchemaAndItsRules) {
  // Each variant is a change made to a fresh sample, so a new kind of form needs only a title and
  // a lambda. Fields not named in the goods rows keep the defaults of the row's type.
  struct TVariant {
    const char* Title;
    std::function<void(upd::TDeliveryNote&)> Change;
  } Variants[] = {
      {"the sample: legal-entity seller, entrepreneur buyer, legal-entity signer", [](upd::TDeliveryNote&) {}},
      {"entrepreneur seller, legal-entity buyer, entrepreneur signer",
       [](upd::TDeliveryNote& F) {
         // Swaps the kinds of the two parties, so that each block is written once for a company
         // and once for an entrepreneur.
         F.Saler = SampleEntrepreneur();
         F.Buyer = LegalBuyer();
         F.Signers = {{upd::stIndividualEmployer, u"", u"77 №012345678 от 01.02.2015", u"1", u"1", u"", u"",
                       u"788901234506", u"", u"", u"Иванов", u"Пётр", u"Сергеевич"}};
       }},
      {"private-person signer under a power of attorney, a consignee of its own",
       [](upd::TDeliveryNote& F) {
         // A consignee of its own is set next to the buyer with the same data; the document then
         // has both blocks.
         F.Reciver = LegalBuyer();
         F.Buyer = LegalBuyer();
         F.Signers = {{upd::stPhysicalEntity, u"", u"", u"2", u"3", u"Доверенность № 5 от 10.01.2020", u"Устав",
                       u"", u"паспорт 4510 123456", u"Кладовщик", u"Сидоров", u"Семён", u""}};
       }},
      {"goods of every kind: no unit code, no country, no tax, the 2026 rates, fractions",
       [](upd::TDeliveryNote& F) {
         // A row with no unit at all, no country and a rate that means no tax: the costs with and
         // without tax are equal.
         F.Goods.push_back({.Name = u"Доставка", .Amount = 1, .Price = 1500, .Declaration = u"-", .PriceWithoutTax = 1500,
                          .TaxValue = u"без НДС", .PriceWithTax = 1500, .GoodsType = u"3"});
         // Has the unit's name but no code for it, which 5.03 must accept; the opposite, a code
         // without a name, is refused in a later test.
         F.Goods.push_back({.Name = u"Монтаж", .Unit = u"услуга", .Amount = 1, .Price = 1000, .Declaration = u"-",
                            .PriceWithoutTax = 1000, .TaxValue = u"22%", .PriceWithTax = 1220, .GoodsType = u"3"});
         // A fractional quantity and a calculated rate. The cost is 12.5 × 99.99 = 1249.875
         // rounded to 1249.88, and since both costs are the same the row's tax comes to 0.
         F.Goods.push_back({.Code = u"К-1", .Name = u"Кабель", .Unit = u"м", .UnitCode = u"006", .Amount = 12.5L,
                            .Price = 99.99L, .Country = u"Россия", .CountryCode = u"643", .Declaration = u"-",
                            .PriceWithoutTax = 1249.88L, .TaxValue = u"22/122", .PriceWithTax = 1249.88L,
                            .Artikul = u"АРТ-17"});
         // The price is far below a kopeck, so three pieces cost 0.00015, which is 0 as money. A
         // zero cost with a positive quantity is valid, and the price must not turn into an
         // exponent.
         F.Goods.push_back({.Name = u"Винт", .Unit = u"шт", .UnitCode = u"796", .Amount = 3, .Price = 0.00005L,
                            .Declaration = u"-", .PriceWithoutTax = 0, .TaxValue = u"0%", .PriceWithTax = 0});
         F.Totals.NetWeight = 12.345L;
       }},
      {"two signers, one without a patronymic",
       [](upd::TDeliveryNote& F) {
         // The second signer has no patronymic, basis or taxpayer number, so a sparse signer is
         // validated beside a full one.
         F.Signers.push_back({upd::stLegalEntity, u"", u"", u"1", u"1", u"", u"", u"", u"", u"Главный бухгалтер",
                              u"Петрова", u"Ольга", u""});
       }},
  };
  for (const auto& V : Variants) {
    SCOPED_TRACE(V.Title);
    upd::TDeliveryNote F = SampleNote();
    V.Change(F);
    const std::string File = Write(F);
    EXPECT_EQ(Show(Schema(upd::df503).Validate(File)), "(none)");
    EXPECT_EQ(Show(upd::SharedSchematron(kSchemaFolder + upd::SchemaFileName(upd::df503))->Check(File)), "(none)");
    // All variants share one file name, as none changes the identifiers it is made of. Removing
    // the file makes sure the next variant is judged by its own output and not by one left behind.
    std::filesystem::remove(File);
  }
}

// The form layout feeds either format through the same calls; each document conforms to its
// own schema.
TEST_F(Note503Test, BothBuildersTakeTheSameCalls) {
  for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
    SCOPED_TRACE(upd::SchemaFileName(Format));
    const upd::TDeliveryNote F = SampleNote();
    // Held through the common interface: Fill, Problems and Save are all the test needs, whichever
    // class the factory returns.
    std::unique_ptr<upd::TDeliveryNoteBuilder> Note =
        upd::NewDeliveryNoteBuilder(Format, Folder.File16(SampleFileName(F)));
    Fill(*Note, F);
    EXPECT_TRUE(Note->Problems().empty());
    Note->Save();
    const std::string File = Folder.File(SampleFileName(F));
    EXPECT_EQ(Show(Schema(Format).Validate(File)), "(none)");
    // The document is parsed into memory here, so the file can be removed while Doc is still in
    // use.
    TReadBack Doc(File);
    EXPECT_EQ(Attr(Doc.Root(), "ВерсФорм"), Format == upd::df503 ? "5.03" : "5.01");
    std::filesystem::remove(File);
  }
}

// The whole document of the sample, byte for byte against a reviewed copy
// (tests/document/fixtures/expected-note-503.xml, windows-1251). The clock is fixed and the
// file name is the test's own, so nothing differs from run to run.
TEST_F(Note503Test, SampleGivesTheReviewedDocument) {
  ExpectReviewedCopy(Write(SampleNote()), "expected-note-503.xml");
}

TEST_F(Note503Test, ItemsTheFormLacksAreDerived) {
  TReadBack Doc(Write(SampleNote()));
  ASSERT_TRUE(Doc.Ok());
  // The file's identifier is its name without the extension, so the name given to the builder
  // decides it.
  EXPECT_EQ(Attr(Doc.Root(), "ИдФайл"), std::filesystem::path(SampleFileName(SampleNote())).stem().string());
  EXPECT_EQ(ChildNames(Doc.Root()), std::vector<std::string>{"Документ"});  // no "СвУчДокОбор"
  // The form carries only the region's code; its name is looked up from that code, here for the
  // seller and the buyer.
  EXPECT_EQ(Attr(Doc.At({"Документ", "СвСчФакт", "СвПрод", "Адрес", "АдрРФ"}), "НаимРегион"), "г. Москва");
  EXPECT_EQ(Attr(Doc.At({"Документ", "СвСчФакт", "СвПокуп", "Адрес", "АдрРФ"}), "НаимРегион"), "г. Санкт-Петербург");
  xmlNode* Money = Doc.At({"Документ", "СвСчФакт", "ДенИзм"});
  // The currency is an element of its own with code and name, where 5.01 puts it in "ДопСвФХЖ1".
  EXPECT_EQ(AttrNames(Money), (std::vector<std::string>{"КодОКВ", "НаимОКВ"}));
  EXPECT_EQ(Attr(Money, "КодОКВ"), "643");
  EXPECT_EQ(Attr(Money, "НаимОКВ"), "Российский рубль");
  EXPECT_EQ(ChildNames(Doc.At({"Документ", "СвСчФакт"})),
            (std::vector<std::string>{"СвПрод", "СвПокуп", "ДенИзм"}));  // the currency left "ДопСвФХЖ1" empty
  xmlNode* Transfer = Doc.At({"Документ", "СвПродПер", "СвПер"});
  // The sample names no basis document for the transfer, and this element says so; the transfer's
  // date, also not given, is taken from the document's date.
  EXPECT_EQ(Text(ChildOf(Transfer, "БезДокОснПер")), "1");
  EXPECT_EQ(Attr(Transfer, "ДатаПер"), "21.01.2020");
  EXPECT_EQ(Attr(Doc.At({"Документ", "СвСчФакт"}), "ДатаДок"), "21.01.2020");
  xmlNode* Signer = Doc.At({"Документ", "Подписант"});
  // The way the authority is confirmed is not on the form and is written as "1". The details
  // attribute is there because the sample's signer states a basis.
  EXPECT_EQ(AttrNames(Signer), (std::vector<std::string>{"Должн", "СпосПодтПолном", "ДопСведПодп"}));
  EXPECT_EQ(Attr(Signer, "СпосПодтПолном"), "1");
  EXPECT_EQ(Attr(Signer, "Должн"), "Генеральный директор");
  EXPECT_EQ(Attr(ChildOf(Signer, "ФИО"), "Фамилия"), "Смирнова");
  // Contacts are elements now, after the bank details.
  xmlNode* Seller = Doc.At({"Документ", "СвСчФакт", "СвПрод"});
  EXPECT_EQ(ChildNames(Seller), (std::vector<std::string>{"ИдСв", "Адрес", "БанкРекв", "Контакт"}));
  EXPECT_EQ(ChildNames(ChildOf(Seller, "Контакт")), (std::vector<std::string>{"Тлф", "ЭлПочта"}));
  EXPECT_EQ(Text(PathFrom(Seller, {"Контакт", "Тлф"})), "+7 495 000-00-01");
}

TEST_F(Note503Test, GoodsRowsCarryTheFiveThreeShape) {
  upd::TDeliveryNote F = SampleNote();
  // Added as the fourth row to set a service beside the three goods of the sample. It leaves out
  // code, unit and country so that their attributes and elements must disappear, not turn up
  // empty.
  F.Goods.push_back({.Name = u"Доставка", .Amount = 1, .Price = 1500, .Declaration = u"-", .PriceWithoutTax = 1500,
                          .TaxValue = u"без НДС", .PriceWithTax = 1500, .GoodsType = u"3"});
  TReadBack Doc(Write(F));
  std::vector<xmlNode*> Rows = ChildrenNamed(Doc.At({"Документ", "ТаблСчФакт"}), "СведТов");
  // Fatal, because the checks below index the rows directly.
  ASSERT_EQ(Rows.size(), 4u);
  // Made in Russia: the country's code without a declaration ("-" is no number of 5.03).
  EXPECT_EQ(ChildNames(Rows[0]), (std::vector<std::string>{"СвДТ", "ДопСведТов", "Акциз", "СумНал"}));
  EXPECT_EQ(AttrNames(ChildOf(Rows[0], "СвДТ")), std::vector<std::string>{"КодПроисх"});
  EXPECT_EQ(Attr(ChildOf(Rows[0], "СвДТ"), "КодПроисх"), "643");
  EXPECT_EQ(Text(PathFrom(Rows[0], {"ДопСведТов", "КрНаимСтрПр"})), "Россия");
  EXPECT_EQ(AttrNames(Rows[0]), (std::vector<std::string>{"НомСтр", "НаимТов", "ОКЕИ_Тов", "НаимЕдИзм", "КолТов",
                                                          "ЦенаТов", "СтТовБезНДС", "НалСт", "СтТовУчНал"}));
  EXPECT_EQ(Attr(Rows[0], "НаимЕдИзм"), "упак");
  // The row's tax is the difference of its costs.
  EXPECT_EQ(Text(PathFrom(Rows[0], {"СумНал", "СумНал"})), "500");
  EXPECT_EQ(Text(PathFrom(Rows[1], {"СумНал", "СумНал"})), "1420.2");
  // From abroad: code and declaration.
  EXPECT_EQ(Attr(ChildOf(Rows[1], "СвДТ"), "НомерДТ"), "10130010/150120/0001234");
  EXPECT_EQ(Text(PathFrom(Rows[1], {"ДопСведТов", "КрНаимСтрПр"})), "Китай");
  // A service: no unit, no country, no tax.
  EXPECT_EQ(ChildNames(Rows[3]), (std::vector<std::string>{"ДопСведТов", "Акциз", "СумНал"}));
  EXPECT_EQ(Attr(Rows[3], "ОКЕИ_Тов"), std::nullopt);
  EXPECT_EQ(Text(PathFrom(Rows[3], {"СумНал", "БезНДС"})), "без НДС");
  // With code, unit and country empty, the kind of goods is all that is left to write.
  EXPECT_EQ(AttrNames(ChildOf(Rows[3], "ДопСведТов")), std::vector<std::string>{"ПрТовРаб"});
  xmlNode* Totals = Doc.At({"Документ", "ТаблСчФакт", "ВсегоОпл"});
  // The service adds nothing to the tax, so the sum is that of the first three rows.
  EXPECT_EQ(Text(PathFrom(Totals, {"СумНалВсего", "СумНал"})), "2332.6");  // 500 + 1420.2 + 412.4
}

TEST_F(Note503Test, SignerDetailsGatherWhat503HasNoPlaceFor) {
  // The details attribute joins up to three texts in a fixed order: the basis, the company's basis
  // with its Russian label in front, and the other information, separated by "; ". Texts are
  // trimmed, and blank ones are skipped together with their separator. In the third case the empty
  // basis leaves no leading "; ", and " Устав " loses its blanks. With nothing left the attribute
  // is absent, not empty.
  struct TCase {
    upd::TSignerType Kind;
    std::u16string Basis, BasisOfCompany, Other;
    std::optional<std::string> Details;
  } Cases[] = {
      {upd::stLegalEntity, u"Должностные обязанности", u"", u"", "Должностные обязанности"},
      {upd::stPhysicalEntity, u"Доверенность № 5 от 10.01.2020", u"Устав", u"",
       "Доверенность № 5 от 10.01.2020; Основание полномочий организации: Устав"},
      {upd::stIndividualEmployer, u"", u" Устав ", u"паспорт 4510 123456",
       "Основание полномочий организации: Устав; паспорт 4510 123456"},
      {upd::stLegalEntity, u"  ", u"", u"", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Details.value_or("(none)"));
    upd::TDeliveryNote F = SampleNote();
    // Refers into F, so the assignments below change the form that Write is given.
    upd::TSigner& S = F.Signers.front();
    S.Kind = C.Kind;
    S.AuthorityBasis = C.Basis;
    S.AuthorityBasisOfCompany = C.BasisOfCompany;
    S.OtherInfo = C.Other;
    TReadBack Doc(Write(F));
    xmlNode* Signer = Doc.At({"Документ", "Подписант"});
    EXPECT_EQ(Attr(Signer, "ДопСведПодп"), C.Details);
    // The kind changes nothing; the signer's taxpayer number, organisation, area and status
    // have no place.
    EXPECT_EQ(ChildNames(Signer), std::vector<std::string>{"ФИО"});
    EXPECT_EQ(Attr(Signer, "СпосПодтПолном"), "1");
    EXPECT_EQ(Attr(Signer, "ОблПолн"), std::nullopt);
    EXPECT_EQ(Attr(Signer, "Статус"), std::nullopt);
  }
}

// 5.03 takes the document dates its schema has, 01.01.1900 to 31.12.2099: a date inside is written
// as its whole day, also in the last second of its last day, and the document conforms; a day
// beyond either end is a problem naming ДатаДок, and nothing is written.
TEST_F(Note503Test, TheDocumentDateRunsFrom1900To2099) {
  // An empty Written marks a refused date. The two inside cases are the first and the last day
  // allowed, and the two refused ones are the days right next to them, so an error of one day at
  // either end is caught. The time of 23:59:59.999 must not round the last day up to 01.01.2100,
  // which would be refused.
  struct TCase {
    upd::TDateTime Date;
    std::optional<std::string> Written;
  } const Cases[] = {
      {upd::EncodeDate(1899, 12, 31), std::nullopt},
      {upd::EncodeDate(1900, 1, 1), "01.01.1900"},
      {upd::EncodeDate(2099, 12, 31) + upd::EncodeTime(23, 59, 59, 999), "31.12.2099"},
      {upd::EncodeDate(2100, 1, 1), std::nullopt},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Written.value_or("refused"));
    upd::TDeliveryNote F = SampleNote();
    F.Invoice.Date = C.Date;
    auto Note = Build(F);
    const std::vector<upd::TSchemaProblem> Problems = Note->Problems();
    if (!C.Written) {
      // One problem, although the same date would also serve as the transfer's date: the fault is
      // reported once, at the field the user filled in.
      ASSERT_EQ(Problems.size(), 1u) << Show(Problems);
      EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].ElementPath), "Файл/Документ/СвСчФакт");
      EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].Attribute), "ДатаДок");
      EXPECT_NE(upd::Utf16ToUtf8(Problems[0].Message).find("вне 1900–2099 годов"), std::string::npos)
          << upd::Utf16ToUtf8(Problems[0].Message);
      EXPECT_THROW(Note->Save(), upd::EDocumentProblems);
      // The folder must be empty after the refusal, so not even a partial or temporary file stays
      // behind.
      EXPECT_TRUE(Folder.Entries().empty());
      continue;
    }
    EXPECT_EQ(Show(Problems), "(none)");
    Note->Save();
    const std::string File = Folder.File(SampleFileName(F));
    {
      TReadBack Doc(File);
      EXPECT_EQ(Attr(Doc.At({"Документ", "СвСчФакт"}), "ДатаДок"), C.Written);
      // The form has no shipping date, so the transfer takes the document's day and has to drop
      // the time in the same way.
      EXPECT_EQ(Attr(Doc.At({"Документ", "СвПродПер", "СвПер"}), "ДатаПер"), C.Written);
    }
    EXPECT_EQ(Show(Schema(upd::df503).Validate(File)), "(none)");
    std::filesystem::remove(File);
  }
}

TEST_F(Note503Test, BlocksLandInSchemaOrderWhateverTheCallOrder) {
  const upd::TDeliveryNote F = SampleNote();
  // Created directly and not through Build, because Fill would make the calls in the usual order.
  upd::TXMLDeliveryNote503 Note(Folder.File16(SampleFileName(F)));
  const upd::TSigner& S = F.Signers.front();
  // The calls run backwards, from the signer to the document flow, so a builder that appended
  // blocks as they came would put them in the wrong order and fail the schema.
  Note.AddInfoSigner(S.Kind, S.FirmName, S.StateRegistration, S.Authority, S.Status, S.AuthorityBasis, S.AuthorityBasisOfCompany, S.ITN, S.OtherInfo,
                     S.Job, S.Surname, S.Name, S.PatrName);
  // The totals come before any row and are not the sums of the rows; what counts here is that
  // "ВсегоОпл" still ends up after the last "СведТов".
  Note.FinInfoGoods(10, 12, 2, 0);
  for (const upd::TGoodsRow& G : F.Goods)
    Note.AddInfoGood(1, G.Name, G.UnitCode, G.Amount, G.Price, G.PriceWithoutTax, G.TaxValue, G.PriceWithTax, G.CountryCode,
                     G.Declaration, G.GoodsType, G.Code, G.Unit, G.Country, G.Artikul);
  // False says that the buyer is not the consignee. With true the buyer's block would stand for
  // the receiver, whereas this document is expected to have a "ГрузПолуч" of its own, filled by
  // the next call.
  FillParty(Note, F.Buyer, 2, false);
  FillParty(Note, F.Saler, 1);
  FillParty(Note, F.Saler, 0);
  Note.SetInfoDocDeliveryNote(F.Invoice.SenderName, F.Invoice.CurrencyName, F.Invoice.Number, F.Invoice.CurrencyCode, F.Invoice.Date);
  Note.SetInfoDocFlowMembers(F.DocFlow.SenderId, F.DocFlow.ReciverId, F.DocFlow.OperatorName, F.DocFlow.OperatorITN, F.DocFlow.OperatorId);
  Note.Save();
  TReadBack Doc(Folder.File(SampleFileName(F)));
  EXPECT_EQ(ChildNames(Doc.At({"Документ"})),
            (std::vector<std::string>{"СвСчФакт", "ТаблСчФакт", "СвПродПер", "Подписант"}));
  EXPECT_EQ(ChildNames(Doc.At({"Документ", "СвСчФакт"})),
            (std::vector<std::string>{"СвПрод", "ГрузПолуч", "СвПокуп", "ДенИзм"}));
  EXPECT_EQ(ChildNames(Doc.At({"Документ", "ТаблСчФакт"})),
            (std::vector<std::string>{"СведТов", "СведТов", "СведТов", "ВсегоОпл"}));
  EXPECT_EQ(Show(Schema(upd::df503).Validate(Folder.File(SampleFileName(F)))), "(none)");
}

TEST_F(Note503Test, ARepeatedCallReplacesItsBlockAndItsProblems) {
  upd::TDeliveryNote F = SampleNote();
  upd::TXMLDeliveryNote503 Note(Folder.File16(SampleFileName(F)));
  Fill(Note, F);
  // A copy of the seller with one fault, an empty taxpayer number, so each block filled from it
  // brings exactly one problem.
  upd::TParty Bad = F.Saler;
  Bad.ITN = u"";
  FillParty(Note, Bad, 0);
  FillParty(Note, Bad, 1);  // a consignee with a fault...
  // Two problems: one from the seller's block, which replaced the good one written by Fill, and
  // one from the consignee's.
  ASSERT_EQ(Note.Problems().size(), 2u) << Show(Note.Problems());
  // The good seller goes in again, and its problem must leave with the block it belonged to.
  FillParty(Note, F.Saler, 0);
  FillParty(Note, F.Buyer, 2, true);  // ...that the buyer's block takes away
  EXPECT_EQ(Show(Note.Problems()), "(none)");
  // The header follows the same rule: an empty number raises one problem, and the next call with
  // "126" removes it. Save then works, which it would not with any problem left from an earlier
  // call.
  Note.SetInfoDocDeliveryNote(F.Invoice.SenderName, F.Invoice.CurrencyName, u"", F.Invoice.CurrencyCode, F.Invoice.Date);
  EXPECT_EQ(Note.Problems().size(), 1u);
  Note.SetInfoDocDeliveryNote(F.Invoice.SenderName, F.Invoice.CurrencyName, u"126", F.Invoice.CurrencyCode, F.Invoice.Date);
  EXPECT_EQ(Show(Note.Problems()), "(none)");
  Note.Save();
  TReadBack Doc(Folder.File(SampleFileName(F)));
  // No "ГрузПолуч" is left: the buyer's call removed the whole block, not just its problem.
  EXPECT_EQ(ChildNames(Doc.At({"Документ", "СвСчФакт"})), (std::vector<std::string>{"СвПрод", "СвПокуп", "ДенИзм"}));
  EXPECT_EQ(Attr(Doc.At({"Документ", "СвСчФакт"}), "НомерДок"), "126");
}

// Each item 5.03 forbids, one at a time on the sample: the record names the element (where it
// would stand) and the attribute the form cell fills, in Russian; Save writes nothing.
TEST_F(Note503Test, WhatFiveThreeForbidsIsAProblemNotAFile) {
  const std::u16string Invoice = u"Файл/Документ/СвСчФакт";
  // The path counts rows from 1, so this is Goods[1]. The index is written only where there are
  // several rows; the case with a single row expects the path without it.
  const std::u16string Row2 = u"Файл/Документ/ТаблСчФакт/СведТов[2]";
  // Path and Attribute are compared whole; an empty Attribute means the problem concerns the
  // element itself. Says is only a part of the message, so the wording around it may change.
  struct TCase {
    const char* Title;
    std::function<void(upd::TDeliveryNote&)> Change;
    std::u16string Path, Attribute, Says;
  } Cases[] = {
      {"empty seller's taxpayer number", [](upd::TDeliveryNote& F) { F.Saler.ITN = u""; }, Invoice + u"/СвПрод/ИдСв", u"",
       u"не указан ИНН"},
      {"buyer's taxpayer number of 11 characters", [](upd::TDeliveryNote& F) { F.Buyer.ITN = u" 7789012347"; },
       Invoice + u"/СвПокуп/ИдСв", u"", u"ИНН « 7789012347» должен состоять из 10 цифр"},
      {"legal entity without a name", [](upd::TDeliveryNote& F) { F.Saler.FirmName = u" "; }, Invoice + u"/СвПрод/ИдСв/СвЮЛУч",
       u"НаимОрг", u"не указано наименование организации"},
      {"entrepreneur without a surname", [](upd::TDeliveryNote& F) { F.Buyer.Surname = u""; },
       Invoice + u"/СвПокуп/ИдСв/СвИП/ФИО", u"Фамилия", u"не указана фамилия"},
      {"entrepreneur without a name", [](upd::TDeliveryNote& F) { F.Buyer.Name = u""; }, Invoice + u"/СвПокуп/ИдСв/СвИП/ФИО",
       u"Имя", u"не указано имя"},
      {"a region code no longer in force", [](upd::TDeliveryNote& F) { F.Saler.AddrRegionCode = u"80"; },
       Invoice + u"/СвПрод/Адрес/АдрРФ", u"КодРегион", u"код региона «80» не найден"},
      {"an address without a region code", [](upd::TDeliveryNote& F) { F.Buyer.AddrRegionCode = u""; },
       Invoice + u"/СвПокуп/Адрес/АдрРФ", u"КодРегион", u"не указан код региона"},
      {"a blank document number", [](upd::TDeliveryNote& F) { F.Invoice.Number = u""; }, Invoice, u"НомерДок",
       u"не указан номер документа"},
      {"an empty date cell", [](upd::TDeliveryNote& F) { F.Invoice.Date = 0; }, Invoice, u"ДатаДок", u"дата документа не указана"},
      {"no currency name", [](upd::TDeliveryNote& F) { F.Invoice.CurrencyName = u""; }, Invoice + u"/ДенИзм", u"НаимОКВ",
       u"не указано наименование валюты"},
      {"no currency code", [](upd::TDeliveryNote& F) { F.Invoice.CurrencyCode = u""; }, Invoice + u"/ДенИзм", u"КодОКВ",
       u"не указан код валюты"},
      {"no sender's identifier", [](upd::TDeliveryNote& F) { F.DocFlow.SenderId = u""; }, u"Файл/СвУчДокОбор", u"ИдОтпр",
       u"не указан идентификатор отправителя"},
      {"a quantity of 0", [](upd::TDeliveryNote& F) { F.Goods[1].Amount = 0; }, Row2, u"КолТов",
       u"количество должно быть больше нуля (указано: 0)"},
      {"a negative quantity", [](upd::TDeliveryNote& F) { F.Goods[1].Amount = -2; }, Row2, u"КолТов",
       u"количество должно быть больше нуля (указано: -2)"},
      {"a negative price", [](upd::TDeliveryNote& F) { F.Goods[1].Price = -3550.5L; }, Row2, u"ЦенаТов",
       u"цена не может быть отрицательной"},
      {"a negative cost", [](upd::TDeliveryNote& F) { F.Goods[1].PriceWithoutTax = -1; }, Row2,
       u"СтТовБезНДС", u"стоимость без налога не может быть отрицательной"},
      {"a unit code without the unit's name", [](upd::TDeliveryNote& F) { F.Goods[1].Unit = u""; }, Row2, u"НаимЕдИзм",
       u"при коде единицы измерения «796» не указано её наименование"},
      {"a rate typed with a blank", [](upd::TDeliveryNote& F) { F.Goods[1].TaxValue = u"18 %"; }, Row2, u"НалСт",
       u"ставка НДС «18 %» не входит в список формата 5.03"},
      {"no rate", [](upd::TDeliveryNote& F) { F.Goods[1].TaxValue = u""; }, Row2, u"НалСт", u"не указана ставка НДС"},
      {"a country code without the country's name", [](upd::TDeliveryNote& F) { F.Goods[1].Country = u""; },
       Row2 + u"/ДопСведТов/КрНаимСтрПр", u"", u"при коде страны происхождения «156» не указано"},
      {"a cost with tax below the cost without", [](upd::TDeliveryNote& F) { F.Goods[1].PriceWithTax = 7000; },
       Row2 + u"/СумНал/СумНал", u"", u"меньше стоимости без налога"},
      {"goods with neither name nor code", [](upd::TDeliveryNote& F) { F.Goods[1].Name = u""; F.Goods[1].Code = u""; }, Row2,
       u"НаимТов", u"не указано наименование товара"},
      {"the only row, with no quantity",
       [](upd::TDeliveryNote& F) {
         // Cut down to one row to show the path without an index. The same fault in a form with
         // three rows would be reported at "СведТов[1]" or its like.
         F.Goods.resize(1);
         F.Goods[0].Amount = 0;
       },
       u"Файл/Документ/ТаблСчФакт/СведТов", u"КолТов", u"количество должно быть больше нуля"},
      {"no goods at all", [](upd::TDeliveryNote& F) { F.Goods.clear(); }, u"Файл/Документ/ТаблСчФакт", u"",
       u"нет ни одной строки с товарами"},
      {"a signer without a surname", [](upd::TDeliveryNote& F) { F.Signers[0].Surname = u"  "; }, u"Файл/Документ/Подписант/ФИО",
       u"Фамилия", u"не указана фамилия подписанта"},
      {"the second signer without a name",
       [](upd::TDeliveryNote& F) {
         // Copies the first signer and breaks only the copy, so the index [2] must point at the
         // right one of two.
         F.Signers.push_back(F.Signers[0]);
         F.Signers[1].Name = u"";
       },
       u"Файл/Документ/Подписант[2]/ФИО", u"Имя", u"не указано имя подписанта"},
      {"signer's details beyond 255 characters",
       [](upd::TDeliveryNote& F) { F.Signers[0].AuthorityBasisOfCompany = std::u16string(240, u'я'); }, u"Файл/Документ/Подписант",
       u"ДопСведПодп", u"длиннее 255 знаков"},
  };
  // Messages are shown to Russian users, so a Latin letter in one is an untranslated word or a
  // look-alike letter typed by mistake. In UTF-8 Cyrillic letters consist of bytes outside the
  // ASCII range, so they cannot match.
  const std::regex Latin("[A-Za-z]");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    upd::TDeliveryNote F = SampleNote();
    C.Change(F);
    auto Note = Build(F);
    const std::vector<upd::TSchemaProblem> Problems = Note->Problems();
    // Exactly one record per fault: a missing value must not set off further problems in places
    // that depend on it. The check is fatal because the lines below read the first record.
    ASSERT_EQ(Problems.size(), 1u) << Show(Problems);
    EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].ElementPath), upd::Utf16ToUtf8(C.Path));
    EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].Attribute), upd::Utf16ToUtf8(C.Attribute));
    const std::string Message = upd::Utf16ToUtf8(Problems[0].Message);
    EXPECT_NE(Message.find(upd::Utf16ToUtf8(C.Says)), std::string::npos) << Message;
    EXPECT_FALSE(std::regex_search(Message, Latin)) << Message;
    try {
      Note->Save();
      // Reached only when Save returns normally. The catch below then checks that the exception
      // carries the same problem as a record and its message as text.
      ADD_FAILURE() << "Save wrote a document with a problem";
    } catch (const upd::EDocumentProblems& E) {
      EXPECT_EQ(E.Problems().size(), 1u);
      EXPECT_NE(std::string(E.what()).find(Message), std::string::npos) << E.what();
    }
    // The refusal comes before anything is created on disk.
    EXPECT_TRUE(Folder.Entries().empty());
  }
}

}  // namespace

namespace {

// Each builder names the row whose tax rate its format does not take, and the attribute; the
// 5.01 builder still writes the file, the 5.03 builder refuses to.
TEST(TaxRateRefusal, EachBuilderNamesTheRowItRefused) {
  // The first case of 5.01 spells out the whole list of rates it takes, while the one of 5.03
  // stops at the colon. A rate of one blank counts as not given, just like an empty one, and gets
  // a different message from an unknown rate.
  struct TCase {
    upd::TDocumentFormat Format;
    const char16_t* Rate;
    const char* Message;
  } Cases[] = {
      {upd::df501, u"22%", "ставка НДС «22%» не входит в список формата 5.01: 0%, 10%, 18%, 20%, 10/110, 18/118, "
                           "20/120, без НДС, НДС исчисляется налоговым агентом"},
      {upd::df501, u" ", "не указана ставка НДС"},
      {upd::df503, u"21%", "ставка НДС «21%» не входит в список формата 5.03: "},
      {upd::df503, u"", "не указана ставка НДС"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(upd::Utf16ToUtf8(C.Rate));
    TTempFolder Folder;
    upd::TDeliveryNote F = SampleNote();
    // The second row is changed, so a builder that always named the first row, or none, would
    // fail.
    F.Goods.at(1).TaxValue = C.Rate;
    std::unique_ptr<upd::TDeliveryNoteBuilder> Note =
        upd::NewDeliveryNoteBuilder(C.Format, Folder.File16(SampleFileName(F)));
    Fill(*Note, F);
    const std::vector<upd::TSchemaProblem> Problems = Note->Problems();
    ASSERT_EQ(Problems.size(), 1u) << Show(Problems);
    EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].ElementPath), "Файл/Документ/ТаблСчФакт/СведТов[2]");
    EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].Attribute), "НалСт");
    // Marks the record as found by the builder itself while it was being filled, before any file
    // exists.
    EXPECT_EQ(Problems[0].Origin, upd::TProblemOrigin::Builder);
    // Tests that the message begins with the expected text: rfind from position 0 can match only
    // at the very start.
    EXPECT_EQ(upd::Utf16ToUtf8(Problems[0].Message).rfind(C.Message, 0), 0u) << upd::Utf16ToUtf8(Problems[0].Message);
  }
}

}  // namespace

// The sample turned into a document of status 1 with every transfer detail filled in. The dates
// all differ (basis 10, payment 15, shipping 22 January, with the document's own on the 21st), so
// one written in another's place shows up.
static upd::TDeliveryNote StatusOneNote() {
  upd::TDeliveryNote F = SampleNote();
  upd::TTransferDetails& T = F.Transfer;
  T.Status = 1;
  T.BasisName = u"Договор поставки";
  T.BasisNumber = u"15";
  T.BasisDate = upd::EncodeDate(2020, 1, 10);
  T.ShippingDate = upd::EncodeDate(2020, 1, 22);
  // Consignor and consignee are given as a name, numbers and an address in one line of text. The
  // builder has to tell a company from an entrepreneur and write the address as free text; the
  // consignor here is a company, the consignee an entrepreneur.
  T.Consignor = {u"ООО \"Склад Пример\"", u"7707083893", u"770701001", u"101000, г. Москва, ул. Складская, д. 1"};
  T.Consignee = {u"ИП Иванов Пётр Сергеевич", u"788901234506", u"", u"190000, г. Санкт-Петербург, пр. Образцовый, 28"};
  T.PaymentNumber = u"42";
  T.PaymentDate = upd::EncodeDate(2020, 1, 15);
  // The rows cover the ways a tax can arise: this one states its amount, the next has the rate 0%
  // and no amount, and the last is without tax altogether.
  F.Goods.push_back({.Code = u"00-004", .Name = u"Книга", .Unit = u"шт", .UnitCode = u"796", .Amount = 2, .Price = 500,
                     .Declaration = u"-", .PriceWithoutTax = 1000, .TaxValue = u"10%", .PriceWithTax = 1100,
                     .TaxAmount = upd::TDecimal(100)});
  F.Goods.push_back({.Code = u"00-005", .Name = u"Экспорт", .Unit = u"шт", .UnitCode = u"796", .Amount = 1, .Price = 300,
                     .Declaration = u"-", .PriceWithoutTax = 300, .TaxValue = u"0%", .PriceWithTax = 300});
  F.Goods.push_back({.Code = u"00-006", .Name = u"Доставка", .Amount = 1, .Price = 1500, .Declaration = u"-",
                     .PriceWithoutTax = 1500, .TaxValue = u"без НДС", .PriceWithTax = 1500, .GoodsType = u"3"});
  return F;
}

// The sample as a document of status 1: the invoice's function and name, each row's tax (20 %,
// 10 %, 0 % and a row without tax in one document), the consignor, the consignee, the payment
// document and the transfer's basis; both formats conform to their schema, 5.03 to its rules, and
// each gives its copy reviewed against the format's documents (expected-status1-501.xml, -503.xml).
TEST_F(Note503Test, StatusOneConformsInBothFormats) {
  const upd::TDeliveryNote F = StatusOneNote();
  for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
    SCOPED_TRACE(upd::DocumentFormatName(Format));
    const std::string File =
        WriteConforming(Format, F, Format == upd::df503 ? "expected-status1-503.xml" : "expected-status1-501.xml");
    TReadBack Doc(File);
    xmlNode* Document = Doc.At({"Документ"});
    EXPECT_EQ(Attr(Document, "Функция"), "СЧФДОП");
    EXPECT_EQ(Attr(Document, "НаимДокОпр"),
              "Счет-фактура и документ об отгрузке товаров (выполнении работ), передаче имущественных прав "
              "(документ об оказании услуг)");
    std::vector<xmlNode*> Rows = ChildrenNamed(Doc.At({"Документ", "ТаблСчФакт"}), "СведТов");
    ASSERT_EQ(Rows.size(), 6u);
    // Indexes count from 0, the added rows being 3 to 5. The amounts come from the difference of
    // the costs, except in row 3, where the form gives 100. A rate of 0% still yields a tax of
    // "0", unlike the row without tax checked below.
    for (auto [Row, Tax] : {std::pair<int, const char*>{0, "500"}, {1, "1420.2"}, {3, "100"}, {4, "0"}})
      EXPECT_EQ(Text(PathFrom(Rows[static_cast<size_t>(Row)], {"СумНал", "СумНал"})), Tax) << Row;
    EXPECT_EQ(Text(PathFrom(Rows[5], {"СумНал", "БезНДС"})), "без НДС");
    xmlNode* Invoice = Doc.At({"Документ", "СвСчФакт"});
    const bool V503 = Format == upd::df503;
    // The order is that of the schema. The two formats agree except at the end, where 5.03 has an
    // element for the currency and 5.01 keeps it among the additional details.
    EXPECT_EQ(ChildNames(Invoice),
              V503 ? (std::vector<std::string>{"СвПрод", "ГрузОт", "ГрузПолуч", "СвПРД", "СвПокуп", "ДенИзм"})
                   : (std::vector<std::string>{"СвПрод", "ГрузОт", "ГрузПолуч", "СвПРД", "СвПокуп", "ДопСвФХЖ1"}));
    EXPECT_EQ(Attr(PathFrom(Invoice, {"ГрузОт", "ГрузОтпр", "ИдСв", "СвЮЛУч"}), "ИННЮЛ"), "7707083893");
    // The form has one string, "ИП Иванов Пётр Сергеевич"; the surname is found by splitting it
    // after the leading "ИП".
    EXPECT_EQ(Attr(PathFrom(Invoice, {"ГрузПолуч", "ИдСв", "СвИП", "ФИО"}), "Фамилия"), "Иванов");
    // The address was given without a country, and the code 643 is added to it.
    EXPECT_EQ(Attr(PathFrom(Invoice, {"ГрузПолуч", "Адрес", "АдрИнф"}), "КодСтр"), "643");
    EXPECT_EQ(Attr(ChildOf(Invoice, "СвПРД"), "ДатаПРД"), "15.01.2020");
    xmlNode* Per = Doc.At({"Документ", "СвПродПер", "СвПер"});
    // The shipping date goes before the document's date when the form has one.
    EXPECT_EQ(Attr(Per, "ДатаПер"), "22.01.2020");
    // The basis carries the same name and date in both formats, but under other attribute names.
    EXPECT_EQ(Attr(ChildOf(Per, "ОснПер"), V503 ? "РеквНаимДок" : "НаимОсн"), "Договор поставки");
    EXPECT_EQ(Attr(ChildOf(Per, "ОснПер"), V503 ? "РеквДатаДок" : "ДатаОсн"), "10.01.2020");
    std::filesystem::remove(File);
  }
}

// A row whose tax the buyer pays as a tax agent: the invoice (status 1) carries its tax as every
// row with a rate does, the form's amount or the difference of the costs; a document of status 2
// writes "без НДС" in its place. Both conform to the schema and its rules.
TEST_F(Note503Test, ATaxAgentsRowCarriesItsTaxInTheInvoiceOnly) {
  struct TCase {
    int Status;
    std::optional<upd::TDecimal> Amount;  // the form's tax amount of the row
    const char* Tax;                      // the row's СумНал; nullptr: "без НДС"
  } const Cases[] = {{1, std::nullopt, "20"}, {1, upd::TDecimal(18), "18"}, {2, std::nullopt, nullptr}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Status) + (C.Amount ? " with an amount" : ""));
    // The number of rows differs between the two bases, which is why the row under test is taken
    // from the end and the count is compared with F.Goods.
    upd::TDeliveryNote F = C.Status == 1 ? StatusOneNote() : SampleNote();
    F.Goods.push_back({.Code = u"00-009", .Name = u"Лом", .Unit = u"кг", .UnitCode = u"166", .Amount = 10, .Price = 10,
                       .Declaration = u"-", .PriceWithoutTax = 100, .TaxValue = u"НДС исчисляется налоговым агентом",
                       .PriceWithTax = 120, .TaxAmount = C.Amount});
    const std::string File = Write(F);
    EXPECT_EQ(Show(Schema(upd::df503).Validate(File)), "(none)");
    EXPECT_EQ(Show(upd::SharedSchematron(kSchemaFolder + upd::SchemaFileName(upd::df503))->Check(File)), "(none)");
    TReadBack Doc(File);
    std::vector<xmlNode*> Rows = ChildrenNamed(Doc.At({"Документ", "ТаблСчФакт"}), "СведТов");
    ASSERT_EQ(Rows.size(), F.Goods.size());
    xmlNode* Tax = ChildOf(Rows.back(), "СумНал");
    ASSERT_NE(Tax, nullptr);
    // The two children exclude each other, so each branch also checks that the other one is
    // absent.
    if (C.Tax) {
      EXPECT_EQ(Text(ChildOf(Tax, "СумНал")), C.Tax);
      EXPECT_EQ(ChildOf(Tax, "БезНДС"), nullptr);
    } else {
      EXPECT_EQ(Text(ChildOf(Tax, "БезНДС")), "без НДС");
      EXPECT_EQ(ChildOf(Tax, "СумНал"), nullptr);
    }
    std::filesystem::remove(File);
  }
}

// Status 1 without a consignor of its own says "он же"; status 2 with the new details writes them
// and keeps "ДОП".
TEST_F(Note503Test, TheNewDetailsByStatus) {
  for (int Status : {1, 2}) {
    for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
      SCOPED_TRACE(std::to_string(Status) + " " + upd::DocumentFormatName(Format));
      upd::TDeliveryNote F = SampleNote();
      F.Transfer.Status = Status;
      // The basis has a name and a date but no number, which the check at the end of the loop
      // depends on.
      F.Transfer.BasisName = u"Договор поставки";
      F.Transfer.BasisDate = upd::EncodeDate(2020, 1, 10);
      auto Note = upd::NewDeliveryNoteBuilder(Format, Folder.File16(SampleFileName(F)));
      Fill(*Note, F);
      ASSERT_EQ(Show(Note->Problems()), "(none)");
      Note->Save();
      const std::string File = Folder.File(SampleFileName(F));
      EXPECT_EQ(Show(Schema(Format).Validate(File)), "(none)");
      TReadBack Doc(File);
      EXPECT_EQ(Attr(Doc.At({"Документ"}), "Функция"), Status == 1 ? "СЧФДОП" : "ДОП");
      xmlNode* From = Doc.At({"Документ", "СвСчФакт", "ГрузОт"});
      // Status 1 must have a consignor, so without one on the form it refers to the seller by "он
      // же". For status 2 the block is left out entirely.
      if (Status == 1) {
        EXPECT_EQ(Text(ChildOf(From, "ОнЖе")), "он же");
      } else {
        EXPECT_EQ(From, nullptr);
      }
      xmlNode* Basis = Doc.At({"Документ", "СвПродПер", "СвПер", "ОснПер"});
      // 5.03 fills in "б/н" for a missing number; 5.01 leaves the attribute out.
      EXPECT_EQ(Attr(Basis, Format == upd::df503 ? "РеквНомерДок" : "НомОсн"),
                Format == upd::df503 ? std::optional<std::string>("б/н") : std::nullopt);
      std::filesystem::remove(File);
    }
  }
}

// An invoice for goods whose form gives neither a consignee nor a shipping date: the buyer is the
// consignee (its identification and address, no bank or contacts) and the goods pass on the
// document's date, in both formats; each conforms to its schema (5.03 to its rules too) and gives
// its copy reviewed against the format's documents (expected-status1-buyer-501.xml, -503.xml).
// An invoice for works and services alone has no consignee: its line 4 is a dash.
TEST_F(Note503Test, StatusOneWithoutConsigneeNamesTheBuyer) {
  upd::TDeliveryNote F = StatusOneNote();
  // An empty value and a date of 0 both mean that the form does not give the detail; the rest of
  // the status 1 note, consignor and payment included, stays.
  F.Transfer.Consignee = {};
  F.Transfer.ShippingDate = 0;
  for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
    SCOPED_TRACE(upd::DocumentFormatName(Format));
    const std::string File = WriteConforming(
        Format, F, Format == upd::df503 ? "expected-status1-buyer-503.xml" : "expected-status1-buyer-501.xml");
    TReadBack Doc(File);
    xmlNode* Invoice = Doc.At({"Документ", "СвСчФакт"});
    xmlNode* To = ChildOf(Invoice, "ГрузПолуч");
    ASSERT_NE(To, nullptr);
    EXPECT_EQ(Attr(PathFrom(To, {"ИдСв", "СвИП"}), "ИННФЛ"), "788901234506");
    // The consignee is not a plain copy of the buyer's block: the state registration is left out,
    // as are the contacts and the bank details checked below.
    EXPECT_EQ(Attr(PathFrom(To, {"ИдСв", "СвИП"}), "СвГосРегИП"), std::nullopt);
    EXPECT_EQ(Attr(PathFrom(To, {"ИдСв", "СвИП", "ФИО"}), "Фамилия"), "Иванов");
    // The address is the buyer's own, divided into region and city, where a consignee typed on the
    // form has only a line of text.
    EXPECT_EQ(Attr(PathFrom(To, {"Адрес", "АдрРФ"}), "КодРегион"), "78");
    EXPECT_EQ(Attr(PathFrom(To, {"Адрес", "АдрРФ"}), "Город"), "Санкт-Петербург");
    EXPECT_EQ(ChildOf(To, "Контакт"), nullptr);
    EXPECT_EQ(ChildOf(To, "БанкРекв"), nullptr);
    EXPECT_EQ(Attr(Doc.At({"Документ", "СвПродПер", "СвПер"}), "ДатаПер"), "21.01.2020");
    std::filesystem::remove(File);
  }
  // Only now are all rows services. In the first loop one service stood among goods and the
  // consignee was still written, so it takes a document without any goods to lose it.
  for (upd::TGoodsRow& G : F.Goods) G.GoodsType = u"3";
  for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
    SCOPED_TRACE(std::string("services, ") + upd::DocumentFormatName(Format));
    // No reviewed copy is named for the services, so the schema, and for 5.03 the rules, are what
    // the file is held to.
    const std::string File = WriteConforming(Format, F);
    TReadBack Doc(File);
    EXPECT_EQ(ChildOf(Doc.At({"Документ", "СвСчФакт"}), "ГрузПолуч"), nullptr);
    std::filesystem::remove(File);
  }
}
