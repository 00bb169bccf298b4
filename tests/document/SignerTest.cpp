// The signer in its three shapes and the person who handed the goods over.

#include <functional>

#include "DocumentTestSupport.h"
#include "platform/SysUtils.h"

using namespace doctest;
using Names = std::vector<std::string>;
using upd::TSignerType;

namespace {

// Arguments for one AddInfoSigner call. A fresh instance describes a legal entity's representative
// with every field filled, so a test changes only the fields it is about and each expected absence
// can be traced to that change.
struct TSigner {
  TSignerType Kind = upd::stLegalEntity;
  std::u16string FirmName = u"ООО \"Ромашка\"";
  std::u16string StateRegistration = u"ОГРН 1207789123453";
  std::u16string Authority = u"1";
  std::u16string Status = u"1";
  std::u16string AuthorityBasis = u"Должностные обязанности";
  std::u16string AuthorityBasisOfCompany = u"Доверенность № 5 от 10.01.2020";
  std::u16string ITN = u"7789056785";
  std::u16string OtherInfo = u"Прочее";
  std::u16string SignerJob = u"Директор";
  std::u16string Surname = u"Петров";
  std::u16string Name = u"Пётр";
  std::u16string PatrName = u"Петрович";
};

// Arguments go in by position and all but the kind are strings, so two swapped ones would still
// compile. The fields of TSigner stand in the same order as the parameters to keep this easy to
// compare.
void Add(upd::TXMLDeliveryNote& N, const TSigner& S) {
  N.AddInfoSigner(S.Kind, S.FirmName, S.StateRegistration, S.Authority, S.Status, S.AuthorityBasis,
                  S.AuthorityBasisOfCompany, S.ITN, S.OtherInfo, S.SignerJob, S.Surname, S.Name, S.PatrName);
}

}  // namespace

// Each case starts from the default signer, applies Change, saves the document and reads it back.
// The loop checks what the shapes have in common, and Check looks at the values peculiar to one
// case.
TEST_F(DocumentTest, SignerTakesTheShapeOfItsKind) {
  struct TCase {
    const char* Title;
    std::function<void(TSigner&)> Change;
    // Name of the one element expected under "Подписант".
    const char* Shape;
    // The full attribute list in written order. It is compared exactly, so an attribute that
    // should have been dropped fails the case just as an absent one does.
    Names ShapeAttrs;
    std::function<void(xmlNode* Person)> Check;
  };
  const TCase Cases[] = {
      {"private person", [](TSigner& S) { S.Kind = upd::stPhysicalEntity; S.ITN = u"788901234506"; }, "ФЛ",
       Names{"ГосРегИПВыдДов", "ИННФЛ", "ИныеСвед"},
       [](xmlNode* P) {
         EXPECT_EQ(Attr(P, "ГосРегИПВыдДов"), "ОГРН 1207789123453");
         EXPECT_EQ(Attr(P, "ИННФЛ"), "788901234506");
       }},
      {"private person with blank values and an empty patronymic",
       [](TSigner& S) {
         S.Kind = upd::stPhysicalEntity;
         // For a private person a number made of blanks counts as not given: "ИННФЛ" is left out,
         // and nothing takes its place.
         S.ITN = u"  ";
         S.StateRegistration = u"";
         // A tab is blank too, so "ИныеСвед" disappears as it would for spaces.
         S.OtherInfo = u"\t";
         // Names follow another rule than the optional values: an empty patronymic is still
         // written, as an empty attribute.
         S.PatrName = u"";
       },
       "ФЛ", Names{},
       [](xmlNode* P) { EXPECT_EQ(Attr(ChildOf(P, "ФИО"), "Отчество"), ""); }},
      {"entrepreneur", [](TSigner& S) { S.Kind = upd::stIndividualEmployer; S.ITN = u"788901234506"; }, "ИП",
       Names{"ИННФЛ", "СвГосРегИП", "ИныеСвед"},
       [](xmlNode* P) { EXPECT_EQ(Attr(P, "СвГосРегИП"), "ОГРН 1207789123453"); }},
      {"entrepreneur without a taxpayer number",
       [](TSigner& S) {
         S.Kind = upd::stIndividualEmployer;
         // Only a truly empty number makes an entrepreneur's signer carry "ДефИННФЛ" with a dash
         // instead of "ИННФЛ".
         S.ITN = u"";
         S.StateRegistration = S.OtherInfo = u" ";
       },
       "ИП", Names{"ДефИННФЛ"}, [](xmlNode* P) { EXPECT_EQ(Attr(P, "ДефИННФЛ"), "-"); }},
      {"entrepreneur whose taxpayer number is one blank",
       [](TSigner& S) {
         S.Kind = upd::stIndividualEmployer;
         // One blank is not empty here: it is written as it stands and no dash appears. The same
         // kind of value is dropped for a private person, so the two shapes must not share one
         // test for blankness.
         S.ITN = u" ";
       },
       "ИП", Names{"ИННФЛ", "СвГосРегИП", "ИныеСвед"}, [](xmlNode* P) { EXPECT_EQ(Attr(P, "ИННФЛ"), " "); }},
      {"legal entity's representative", [](TSigner&) {}, "ЮЛ",
       Names{"ГосРегИПВыдДов", "ИННЮЛ", "НаимОрг", "Должн", "ИныеСвед"},
       [](xmlNode* P) {
         EXPECT_EQ(Attr(P, "ИННЮЛ"), "7789056785");
         EXPECT_EQ(Attr(P, "НаимОрг"), "ООО \"Ромашка\"");
         EXPECT_EQ(Attr(P, "Должн"), "Директор");
       }},
      {"legal entity with empty number and job, blank firm name",
       [](TSigner& S) {
         // The number and the job are mandatory for this shape and stay as empty attributes, while
         // the empty registration is dropped.
         S.ITN = S.SignerJob = S.StateRegistration = u"";
         // A firm name of blanks only is dropped like the other optional values, which leaves just
         // "ИННЮЛ" and "Должн".
         S.FirmName = S.OtherInfo = u"  ";
       },
       "ЮЛ", Names{"ИННЮЛ", "Должн"},
       [](xmlNode* P) {
         EXPECT_EQ(Attr(P, "ИННЮЛ"), "");
         EXPECT_EQ(Attr(P, "Должн"), "");
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    TSigner S;
    C.Change(S);
    auto Note = NewNote();
    Add(*Note, S);
    TReadBack Back = SaveAndRead(*Note);
    xmlNode* Signer = Back.At({"Документ", "Подписант"});
    // A fatal check, since the lines below use the node; a failure here ends the whole test, not
    // just the current case.
    ASSERT_NE(Signer, nullptr);
    // No case touches the authority fields, so this list holds for all shapes. The extra
    // parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(AttrNames(Signer), (Names{"ОблПолн", "Статус", "ОснПолн", "ОснПолнОрг"}));
    EXPECT_EQ(Attr(Signer, "ОснПолн"), "Должностные обязанности");
    EXPECT_EQ(Attr(Signer, "ОснПолнОрг"), "Доверенность № 5 от 10.01.2020");
    // Comparing the whole list also proves that no element of another shape was added beside the
    // expected one.
    EXPECT_EQ(ChildNames(Signer), Names{C.Shape});
    xmlNode* Person = ChildOf(Signer, C.Shape);
    EXPECT_EQ(AttrNames(Person), C.ShapeAttrs);
    EXPECT_EQ(ChildNames(Person), Names{"ФИО"});
    xmlNode* Fio = ChildOf(Person, "ФИО");
    EXPECT_EQ(AttrNames(Fio), (Names{"Фамилия", "Имя", "Отчество"}));
    EXPECT_EQ(Attr(Fio, "Фамилия"), "Петров");
    C.Check(Person);
  }
}

TEST_F(DocumentTest, SignerAuthorityValuesAreAlwaysWrittenAndTheCompanyBasisOnlyWhenGiven) {
  for (TSignerType Kind : {upd::stPhysicalEntity, upd::stIndividualEmployer, upd::stLegalEntity}) {
    SCOPED_TRACE(static_cast<int>(Kind));
    TSigner S;
    S.Kind = Kind;
    S.Authority = S.Status = S.AuthorityBasis = u"";
    // Blanks alone do not count as a company basis, so "ОснПолнОрг" must be absent below, while
    // the three empty values set above must still appear.
    S.AuthorityBasisOfCompany = u"   ";
    S.Surname = S.Name = S.PatrName = u"";
    auto Note = NewNote();
    Add(*Note, S);
    TReadBack Back = SaveAndRead(*Note);
    xmlNode* Signer = Back.At({"Документ", "Подписант"});
    EXPECT_EQ(AttrNames(Signer), (Names{"ОблПолн", "Статус", "ОснПолн"}));
    EXPECT_EQ(Attr(Signer, "ОблПолн"), "");
    // Takes the shape element by position because its name differs with the kind; "ФИО" lies
    // directly inside it in all three.
    xmlNode* Fio = PathFrom(Elements(Signer).at(0), {"ФИО"});
    EXPECT_EQ(AttrNames(Fio), (Names{"Фамилия", "Имя", "Отчество"}));
  }
}

// Two signers of different kinds, so that both the order and the shape show which call produced
// which element.
TEST_F(DocumentTest, SignersAreAppendedAfterTheTransferBlockInCallOrder) {
  auto Note = NewNote();
  TSigner First;
  First.Surname = u"Первый";
  TSigner Second;
  Second.Kind = upd::stPhysicalEntity;
  Second.Surname = u"Второй";
  Add(*Note, First);
  Add(*Note, Second);
  TReadBack Back = SaveAndRead(*Note);
  xmlNode* Doc = Back.At({"Документ"});
  EXPECT_EQ(ChildNames(Doc), (Names{"СвСчФакт", "ТаблСчФакт", "СвПродПер", "Подписант", "Подписант"}));
  auto Signers = ChildrenNamed(Doc, "Подписант");
  EXPECT_EQ(Attr(PathFrom(Signers.at(0), {"ЮЛ", "ФИО"}), "Фамилия"), "Первый");
  EXPECT_EQ(Attr(PathFrom(Signers.at(1), {"ФЛ", "ФИО"}), "Фамилия"), "Второй");
}

TEST_F(DocumentTest, UnknownSignerKindIsRefusedWithoutTouchingTheDocument) {
  auto Note = NewNote();
  TSigner S;
  // A value that matches none of the three kinds used in these tests.
  S.Kind = static_cast<TSignerType>(3);
  // The refusal has to come before "Подписант" is attached. The same document is saved afterwards
  // to show that no half-built signer stayed in it.
  EXPECT_THROW(Add(*Note, S), upd::Exception);
  TReadBack Back = SaveAndRead(*Note);
  EXPECT_EQ(ChildNames(Back.At({"Документ"})), (Names{"СвСчФакт", "ТаблСчФакт", "СвПродПер"}));
}

TEST_F(DocumentTest, PersonWhoPassedTheGoodsFollowsThePreCreatedTransferElements) {
  auto Note = NewNote();
  Note->SetPersonPassedGoods(u"Кладовщик", u"Сидоров", u"Семён", u"");
  TReadBack Back = SaveAndRead(*Note);
  xmlNode* Per = Back.At({"Документ", "СвПродПер", "СвПер"});
  // "ОснПер" and "СвПерВещи" already exist in a fresh document, so the person's element has to be
  // appended behind them.
  EXPECT_EQ(ChildNames(Per), (Names{"ОснПер", "СвПерВещи", "СвЛицПер"}));
  EXPECT_EQ(ChildNames(ChildOf(Per, "СвЛицПер")), Names{"РабОргПрод"});
  xmlNode* Employee = PathFrom(Per, {"СвЛицПер", "РабОргПрод"});
  // The name parts belong to the nested "ФИО"; only the job sits on the employee element itself.
  EXPECT_EQ(AttrNames(Employee), Names{"Должность"});
  EXPECT_EQ(Attr(Employee, "Должность"), "Кладовщик");
  xmlNode* Fio = ChildOf(Employee, "ФИО");
  EXPECT_EQ(AttrNames(Fio), (Names{"Фамилия", "Имя", "Отчество"}));
  EXPECT_EQ(Attr(Fio, "Имя"), "Семён");
  EXPECT_EQ(Attr(Fio, "Отчество"), "");
}
