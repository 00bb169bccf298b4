// The seller, consignee and buyer blocks: the branch chosen by the taxpayer number's length,
// blank-versus-empty values, and the removal of sub-blocks that got nothing.

#include <functional>

#include "DocumentTestSupport.h"

using namespace doctest;
using Names = std::vector<std::string>;

namespace {

// The 23 values of a party, in the order the operations take them.
struct TParty {
  std::u16string FirmName = u"ООО \"Ромашка\"";
  // Ten characters, so an unchanged party takes the legal-entity branch. Cases about the
  // entrepreneur replace this with a value of 12 characters.
  std::u16string ITN = u"7789056785";
  std::u16string StateRegistration = u"ОГРНИП 304500116000157";
  std::u16string RegistrationReasonCode = u"770101001";
  std::u16string OtherInfo = u"Прочее";
  std::u16string Surname = u"Иванов";
  std::u16string Name = u"Иван";
  std::u16string PatrName = u"Иванович";
  std::u16string AddrIndex = u"101000";
  std::u16string AddrRegionCode = u"77";
  std::u16string AddrDistrict = u"Центральный";
  std::u16string AddrCity = u"Москва";
  std::u16string AddrLocality = u"Посёлок";
  std::u16string AddrStreet = u"Ленина";
  std::u16string AddrHouse = u"1";
  std::u16string AddrBuilding = u"2";
  std::u16string AddrApartament = u"3";
  std::u16string ContactPhone = u"+7 495 000-00-00";
  std::u16string ContactEMail = u"info@example.ru";
  std::u16string BankAccount = u"40702810000000000001";
  std::u16string BankName = u"ПАО Банк";
  std::u16string BankIdCode = u"044599987";
  std::u16string BankCorrAcc = u"30101810600000000987";

  // Empties the nine address fields and returns the same object, so that it chains with NoBank. A
  // case that wants only some parts calls this first and sets them afterwards, since the reverse
  // order would wipe them.
  TParty& NoAddress() {
    AddrIndex = AddrRegionCode = AddrDistrict = AddrCity = AddrLocality = AddrStreet = AddrHouse = AddrBuilding =
        AddrApartament = u"";
    return *this;
  }
  // The account is cleared together with the bank's name, BIC and correspondent account, so a case
  // that needs the account alone has to set it again.
  TParty& NoBank() {
    BankAccount = BankName = BankIdCode = BankCorrAcc = u"";
    return *this;
  }
};

enum TWhich { Saler, Reciver, Buyer };
// Gives the element name used to find the block in the saved document. Whatever is neither Saler
// nor Reciver gets the buyer's name, so a new enumerator needs a branch of its own here.
const char* BlockName(TWhich W) { return W == Saler ? "СвПрод" : W == Reciver ? "ГрузПолуч" : "СвПокуп"; }

// Passes the values by position. They are all of one string type, so two swapped arguments would
// still compile and only show up as a value under the wrong attribute. IsReciverAlso reaches
// SetInfoBuyer alone and is ignored for the other two parties.
void Fill(upd::TXMLDeliveryNote& N, TWhich W, const TParty& P, bool IsReciverAlso = false) {
  switch (W) {
    case Saler:
      N.SetInfoSaler(P.FirmName, P.ITN, P.StateRegistration, P.RegistrationReasonCode, P.OtherInfo, P.Surname, P.Name,
                     P.PatrName, P.AddrIndex, P.AddrRegionCode, P.AddrDistrict, P.AddrCity, P.AddrLocality,
                     P.AddrStreet, P.AddrHouse, P.AddrBuilding, P.AddrApartament, P.ContactPhone, P.ContactEMail,
                     P.BankAccount, P.BankName, P.BankIdCode, P.BankCorrAcc);
      break;
    case Reciver:
      N.SetInfoReciver(P.FirmName, P.ITN, P.StateRegistration, P.RegistrationReasonCode, P.OtherInfo, P.Surname,
                       P.Name, P.PatrName, P.AddrIndex, P.AddrRegionCode, P.AddrDistrict, P.AddrCity, P.AddrLocality,
                       P.AddrStreet, P.AddrHouse, P.AddrBuilding, P.AddrApartament, P.ContactPhone, P.ContactEMail,
                       P.BankAccount, P.BankName, P.BankIdCode, P.BankCorrAcc);
      break;
    case Buyer:
      N.SetInfoBuyer(P.FirmName, P.ITN, P.StateRegistration, P.RegistrationReasonCode, P.OtherInfo, P.Surname, P.Name,
                     P.PatrName, P.AddrIndex, P.AddrRegionCode, P.AddrDistrict, P.AddrCity, P.AddrLocality,
                     P.AddrStreet, P.AddrHouse, P.AddrBuilding, P.AddrApartament, P.ContactPhone, P.ContactEMail,
                     P.BankAccount, P.BankName, P.BankIdCode, P.BankCorrAcc, IsReciverAlso);
      break;
  }
}

// One row of the table: Change edits a fresh default party before it is written, and Check gets
// that party's block as read back from the saved file. The same row runs for seller, consignee and
// buyer, so Check must not depend on which block it was given.
struct TCase {
  const char* Title;
  std::function<void(TParty&)> Change;
  std::function<void(xmlNode* Block)> Check;
};

// Shared by the lengths 0, 9, 11 and 13, which match neither branch. ИдСв then stays in place
// without a child, whereas an address, contact or bank block that got nothing is removed.
void ExpectEmptyIdWithTheRestKept(xmlNode* B) {
  EXPECT_TRUE(ChildNames(ChildOf(B, "ИдСв")).empty());
  EXPECT_EQ(ChildNames(B), (Names{"ИдСв", "Адрес", "Контакт", "БанкРекв"}));
}

// The table is built on the first call and the same one is returned afterwards. Its functions
// capture nothing and touch only their arguments, so a row behaves the same for each party.
const std::vector<TCase>& Cases() {
  static const std::vector<TCase> K = {
      {"ITN of 12 characters: entrepreneur",
       [](TParty& P) { P.ITN = u"788901234506"; },
       [](xmlNode* B) {
         xmlNode* Id = ChildOf(B, "ИдСв");
         // The whole list of names is compared, so this also proves that СвЮЛУч is absent.
         EXPECT_EQ(ChildNames(Id), Names{"СвИП"});
         xmlNode* Ip = ChildOf(Id, "СвИП");
         // The default party also has a firm name and a reason code; the exact list shows that
         // neither is written for an entrepreneur.
         EXPECT_EQ(AttrNames(Ip), (Names{"ИННФЛ", "СвГосРегИП", "ИныеСвед"}));
         EXPECT_EQ(Attr(Ip, "ИННФЛ"), "788901234506");
         EXPECT_EQ(Attr(Ip, "СвГосРегИП"), "ОГРНИП 304500116000157");
         EXPECT_EQ(Attr(Ip, "ИныеСвед"), "Прочее");
         xmlNode* Fio = ChildOf(Ip, "ФИО");
         EXPECT_EQ(AttrNames(Fio), (Names{"Фамилия", "Имя", "Отчество"}));
         EXPECT_EQ(Attr(Fio, "Отчество"), "Иванович");
         EXPECT_EQ(ChildNames(B), (Names{"ИдСв", "Адрес", "Контакт", "БанкРекв"}));
       }},
      {"ITN of 10 characters: legal entity",
       [](TParty&) {},
       [](xmlNode* B) {
         xmlNode* Id = ChildOf(B, "ИдСв");
         EXPECT_EQ(ChildNames(Id), Names{"СвЮЛУч"});
         xmlNode* Ul = ChildOf(Id, "СвЮЛУч");
         // Registration, other information and the person's names are filled in here too, but
         // belong to the entrepreneur's branch and must not appear.
         EXPECT_EQ(AttrNames(Ul), (Names{"НаимОрг", "ИННЮЛ", "КПП"}));
         EXPECT_EQ(Attr(Ul, "НаимОрг"), "ООО \"Ромашка\"");
         EXPECT_EQ(Attr(Ul, "ИННЮЛ"), "7789056785");
         EXPECT_EQ(Attr(Ul, "КПП"), "770101001");
         EXPECT_TRUE(ChildNames(Ul).empty());
       }},
      {"empty ITN", [](TParty& P) { P.ITN = u""; }, ExpectEmptyIdWithTheRestKept},
      {"ITN of 9 characters", [](TParty& P) { P.ITN = u"770123456"; }, ExpectEmptyIdWithTheRestKept},
      {"ITN of 11 characters: a stray blank", [](TParty& P) { P.ITN = u"7789056785 "; }, ExpectEmptyIdWithTheRestKept},
      {"ITN of 13 characters", [](TParty& P) { P.ITN = u" 788901234506"; }, ExpectEmptyIdWithTheRestKept},
      {"entrepreneur with empty names and a blank patronymic",
       [](TParty& P) {
         P.ITN = u"788901234506";
         P.Surname = P.Name = u"";
         P.PatrName = u"  ";
         // A lone tab counts as blank just as spaces do, so the registration attribute is left
         // out.
         P.StateRegistration = u"\t";
         P.OtherInfo = u"";
       },
       [](xmlNode* B) {
         xmlNode* Ip = PathFrom(B, {"ИдСв", "СвИП"});
         EXPECT_EQ(AttrNames(Ip), Names{"ИННФЛ"});
         xmlNode* Fio = ChildOf(Ip, "ФИО");
         // Surname and name are written even when empty, while a blank patronymic is dropped.
         EXPECT_EQ(AttrNames(Fio), (Names{"Фамилия", "Имя"}));
         EXPECT_EQ(Attr(Fio, "Фамилия"), "");
         EXPECT_EQ(Attr(Fio, "Имя"), "");
       }},
      {"legal entity with an empty firm name and a blank reason code",
       [](TParty& P) {
         P.FirmName = u"";
         P.RegistrationReasonCode = u" ";
       },
       [](xmlNode* B) {
         xmlNode* Ul = PathFrom(B, {"ИдСв", "СвЮЛУч"});
         // The same split for a legal entity: the empty firm name stays as an empty attribute, the
         // reason code of one space disappears.
         EXPECT_EQ(AttrNames(Ul), (Names{"НаимОрг", "ИННЮЛ"}));
         EXPECT_EQ(Attr(Ul, "НаимОрг"), "");
       }},
      {"full address in order, the street with its leading blanks",
       [](TParty& P) { P.AddrStreet = u"  Ленина"; },
       [](xmlNode* B) {
         xmlNode* Adr = PathFrom(B, {"Адрес", "АдрРФ"});
         EXPECT_EQ(AttrNames(Adr), (Names{"Индекс", "КодРегион", "Район", "Город", "НаселПункт", "Улица", "Дом",
                                          "Корпус", "Кварт"}));
         // Blankness only decides whether a value is written; a value with other characters keeps
         // its blanks untrimmed.
         EXPECT_EQ(Attr(Adr, "Улица"), "  Ленина");
         EXPECT_EQ(Attr(Adr, "Кварт"), "3");
       }},
      {"only some address parts",
       [](TParty& P) {
         P.NoAddress();
         P.AddrRegionCode = u"77";
         P.AddrHouse = u" 5 ";
       },
       [](xmlNode* B) {
         xmlNode* Adr = PathFrom(B, {"Адрес", "АдрРФ"});
         EXPECT_EQ(AttrNames(Adr), (Names{"КодРегион", "Дом"}));
         EXPECT_EQ(Attr(Adr, "Дом"), " 5 ");
       }},
      {"all address parts blank",
       [](TParty& P) {
         P.NoAddress();
         // Three spaces count as nothing, so the whole Адрес goes, not just the attribute for the
         // city.
         P.AddrCity = u"   ";
       },
       [](xmlNode* B) { EXPECT_EQ(ChildNames(B), (Names{"ИдСв", "Контакт", "БанкРекв"})); }},
      {"only the e-mail",
       [](TParty& P) { P.ContactPhone = u" "; },
       [](xmlNode* B) { EXPECT_EQ(AttrNames(ChildOf(B, "Контакт")), Names{"ЭлПочта"}); }},
      {"no contacts",
       [](TParty& P) { P.ContactPhone = P.ContactEMail = u""; },
       [](xmlNode* B) { EXPECT_EQ(ChildNames(B), (Names{"ИдСв", "Адрес", "БанкРекв"})); }},
      {"full bank details",
       [](TParty&) {},
       [](xmlNode* B) {
         xmlNode* Bank = ChildOf(B, "БанкРекв");
         // The account is an attribute of БанкРекв itself, while the other three values sit on its
         // child СвБанк. Either can therefore exist without the other, as the next two cases
         // check.
         EXPECT_EQ(AttrNames(Bank), Names{"НомерСчета"});
         EXPECT_EQ(ChildNames(Bank), Names{"СвБанк"});
         EXPECT_EQ(AttrNames(ChildOf(Bank, "СвБанк")), (Names{"НаимБанк", "БИК", "КорСчет"}));
       }},
      {"only the bank account",
       [](TParty& P) {
         P.NoBank();
         P.BankAccount = u"40702810000000000001";
       },
       [](xmlNode* B) {
         xmlNode* Bank = ChildOf(B, "БанкРекв");
         EXPECT_EQ(AttrNames(Bank), Names{"НомерСчета"});
         // With its three values empty СвБанк is removed, but the account keeps БанкРекв alive.
         EXPECT_TRUE(ChildNames(Bank).empty());
       }},
      {"only the BIC",
       [](TParty& P) {
         P.NoBank();
         P.BankIdCode = u"044599987";
       },
       [](xmlNode* B) {
         xmlNode* Bank = ChildOf(B, "БанкРекв");
         // The opposite case: no account, yet the block stays because its child holds the BIC.
         EXPECT_TRUE(AttrNames(Bank).empty());
         EXPECT_EQ(ChildNames(Bank), Names{"СвБанк"});
         EXPECT_EQ(AttrNames(ChildOf(Bank, "СвБанк")), Names{"БИК"});
       }},
      {"no bank details, nothing but blanks",
       [](TParty& P) {
         P.NoBank();
         P.BankName = u"  ";
       },
       [](xmlNode* B) { EXPECT_EQ(ChildNames(B), (Names{"ИдСв", "Адрес", "Контакт"})); }},
      {"nothing at all",
       [](TParty& P) {
         P = TParty{};
         // Firm and personal names stay filled in, but without a taxpayer number no branch writes
         // them.
         P.ITN = P.ContactPhone = P.ContactEMail = u"";
         P.NoAddress().NoBank();
       },
       [](xmlNode* B) {
         EXPECT_EQ(ChildNames(B), Names{"ИдСв"});
         EXPECT_TRUE(ChildNames(ChildOf(B, "ИдСв")).empty());
       }},
  };
  return K;
}

}  // namespace

TEST_F(DocumentTest, EachPartyOperationFillsItsOwnBlockAlike) {
  for (TWhich W : {Saler, Reciver, Buyer}) {
    for (const TCase& C : Cases()) {
      SCOPED_TRACE(std::string(BlockName(W)) + ": " + C.Title);
      TParty P;
      C.Change(P);
      // Each case needs a new note: a second call on the same one would meet sub-blocks already
      // removed and put them back in another order.
      auto Note = NewNote();
      Fill(*Note, W, P);
      TReadBack Back = SaveAndRead(*Note);
      // Ends the whole test, remaining cases included, as the checks below need a document that
      // was read.
      ASSERT_TRUE(Back.Ok());
      C.Check(Back.At({"Документ", "СвСчФакт", BlockName(W)}));
      // The other two blocks keep their pre-created, empty subtrees.
      for (TWhich Other : {Saler, Reciver, Buyer}) {
        if (Other == W) continue;
        // Shows that removing empty sub-blocks is confined to the party being filled: the others
        // still have all four.
        EXPECT_EQ(ChildNames(Back.At({"Документ", "СвСчФакт", BlockName(Other)})),
                  (Names{"ИдСв", "Адрес", "Контакт", "БанкРекв"}));
      }
    }
  }
}

TEST_F(DocumentTest, BuyerWhoIsAlsoTheConsigneeRemovesTheConsigneeBlock) {
  for (bool IsReciverAlso : {true, false}) {
    SCOPED_TRACE(IsReciverAlso);
    auto Note = NewNote();
    Fill(*Note, Reciver, TParty{});  // even a filled consignee block goes
    // The buyer comes second so that the flag has a filled consignee block to remove.
    Fill(*Note, Buyer, TParty{}, IsReciverAlso);
    TReadBack Back = SaveAndRead(*Note);
    xmlNode* Invoice = Back.At({"Документ", "СвСчФакт"});
    if (IsReciverAlso) {
      EXPECT_EQ(ChildNames(Invoice), (Names{"СвПрод", "СвПокуп", "ДопСвФХЖ1"}));
    } else {
      EXPECT_EQ(ChildNames(Invoice), (Names{"СвПрод", "ГрузПолуч", "СвПокуп", "ДопСвФХЖ1"}));
      // Without the flag the consignee's own data must survive the buyer's call, not merely its
      // element.
      EXPECT_EQ(Attr(PathFrom(Invoice, {"ГрузПолуч", "ИдСв", "СвЮЛУч"}), "ИННЮЛ"), "7789056785");
    }
  }
}

TEST_F(DocumentTest, SecondCallForAPartyRecreatesRemovedSubBlocksAtTheEnd) {
  auto Note = NewNote();
  TParty First;
  First.NoAddress();
  Fill(*Note, Saler, First);  // legal entity, no address
  TParty Second;
  // Changes the branch from legal entity to entrepreneur on a block that already holds СвЮЛУч.
  Second.ITN = u"788901234506";
  Second.ContactPhone = Second.ContactEMail = u"";
  Fill(*Note, Saler, Second);  // now an entrepreneur with an address, no contacts
  TReadBack Back = SaveAndRead(*Note);
  xmlNode* Block = Back.At({"Документ", "СвСчФакт", "СвПрод"});
  // The order traced: ИдСв, Адрес, Контакт, БанкРекв at first; the first call removes Адрес; the
  // second removes Контакт and appends a new Адрес after БанкРекв.
  EXPECT_EQ(ChildNames(Block), (Names{"ИдСв", "БанкРекв", "Адрес"}));
  // The legal entity's element from the first call must be gone, not left beside the new one.
  EXPECT_EQ(ChildNames(ChildOf(Block, "ИдСв")), Names{"СвИП"});
  EXPECT_EQ(ChildNames(PathFrom(Block, {"ИдСв", "СвИП"})), Names{"ФИО"});
}
