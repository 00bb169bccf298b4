#pragma once
// The sample form (samples/make_sample.py) as a delivery note, so that one set of data can feed
// either document builder; each test changes what it is about.

#include <cmath>
#include <string>
#include <vector>

#include "document/uDeliveryNote.h"
#include "document/uDeliveryNoteBuilder.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"

namespace doctest {

inline upd::TParty SampleSeller() {
  return {u"ООО \"Ромашка\"", u"7789012347", u"", u"778901001", u"", u"", u"", u"",
          u"101000", u"77", u"", u"Москва", u"", u"Примерная", u"19", u"", u"5",
          u"+7 495 000-00-01", u"info@romashka.example", u"40702810600000004321", u"АО Банк Пример", u"044599987",
          u"30101810600000000987"};
}

inline upd::TParty SampleEntrepreneur() {
  return {u"", u"788901234506", u"77 №012345678 от 01.02.2015", u"", u"", u"Иванов", u"Пётр", u"Сергеевич",
          u"190000", u"78", u"", u"Санкт-Петербург", u"", u"Образцовый проспект", u"28", u"А", u"",
          u"+7 812 000-00-02", u"", u"40802810000000007654", u"АО Банк Пример", u"044099876",
          u"30101810300000000876"};
}

// A row as the sample computes it: cost = quantity × price, tax 20 %; the declaration as the form
// reader gives it ("-" where the cell is empty).
inline upd::TGoodsRow SampleGood(const std::u16string& aCode, const std::u16string& aName, const std::u16string& aUnit,
                                 const std::u16string& aUnitCode, long double aQuantity, long double aPrice,
                                 const std::u16string& aCountry, const std::u16string& aCountryCode,
                                 const std::u16string& aDeclaration) {
  const long double Without = std::round(aQuantity * aPrice * 100) / 100;
  const long double Tax = std::round(Without * 0.2L * 100) / 100;
  return {.Code = aCode, .Name = aName, .Unit = aUnit, .UnitCode = aUnitCode, .Amount = aQuantity, .Price = aPrice,
          .Country = aCountry, .CountryCode = aCountryCode,
          .Declaration = aDeclaration.empty() ? u"-" : aDeclaration, .PriceWithoutTax = Without,
          .TaxValue = u"20%", .PriceWithTax = Without + Tax};
}

inline upd::TDeliveryNote SampleNote() {
  upd::TDeliveryNote F;
  F.DocFlow = {u"2ZX-4D7F3A1C2B0E4A5C9F1B0D3E2C1A7B6F", u"2ZZ-9C1E2D3F4A5B6C7D8E9F0A1B2C3D4E5F",
               u"ООО \"Оператор Пример\"", u"7689005177", u"2ZZ"};
  F.Invoice = {u"ООО \"Ромашка\"", u"Российский рубль", u"125", u"643", upd::EncodeDate(2020, 1, 21)};
  F.Saler = SampleSeller();
  F.Buyer = SampleEntrepreneur();
  F.Goods = {
      SampleGood(u"00-001", u"Бумага офисная А4, 500 листов", u"упак", u"778", 10, 250.0L, u"Россия", u"643", u""),
      SampleGood(u"00-002", u"Картридж лазерный", u"шт", u"796", 2, 3550.5L, u"Китай", u"156",
                 u"10130010/150120/0001234"),
      SampleGood(u"00-003", u"Степлер металлический", u"шт", u"796", 5, 412.4L, u"Германия", u"276",
                 u"10702070/200120/0004567"),
  };
  F.Signers = {{upd::stLegalEntity, u"ООО \"Ромашка\"", u"", u"1", u"1", u"Должностные обязанности", u"",
                u"7789012347", u"", u"Генеральный директор", u"Смирнова", u"Анна", u"Викторовна"}};
  return F;
}

// The name the form layout gives the file: receiver, sender, date, GUID.
inline std::string SampleFileName(const upd::TDeliveryNote& F) {
  return "ON_NSCHFDOPPR_" + upd::Utf16ToUtf8(F.DocFlow.ReciverId) + "_" + upd::Utf16ToUtf8(F.DocFlow.SenderId) +
         "_20200121_6F9619FF-8B86-4011-B42D-00C04FC964FF.xml";
}

// A party through its designed operation: 0 the seller, 1 the consignee, 2 the buyer.
inline void FillParty(upd::TDeliveryNoteBuilder& N, const upd::TParty& P, int aWhich, bool IsReciverAlso = true) {
  if (aWhich == 0)
    N.SetInfoSaler(P.FirmName, P.ITN, P.StateRegistration, P.RegistrationReasonCode, P.OtherInfo, P.Surname, P.Name,
                   P.PatrName, P.AddrIndex, P.AddrRegionCode, P.AddrDistrict, P.AddrCity, P.AddrLocality,
                   P.AddrStreet, P.AddrHouse, P.AddrBuilding, P.AddrApartament, P.ContactPhone, P.ContactEMail,
                   P.BankAccount, P.BankName, P.BankIdCode, P.BankCorrAcc);
  else if (aWhich == 1)
    N.SetInfoReciver(P.FirmName, P.ITN, P.StateRegistration, P.RegistrationReasonCode, P.OtherInfo, P.Surname,
                     P.Name, P.PatrName, P.AddrIndex, P.AddrRegionCode, P.AddrDistrict, P.AddrCity, P.AddrLocality,
                     P.AddrStreet, P.AddrHouse, P.AddrBuilding, P.AddrApartament, P.ContactPhone, P.ContactEMail,
                     P.BankAccount, P.BankName, P.BankIdCode, P.BankCorrAcc);
  else
    N.SetInfoBuyer(P.FirmName, P.ITN, P.StateRegistration, P.RegistrationReasonCode, P.OtherInfo, P.Surname, P.Name,
                   P.PatrName, P.AddrIndex, P.AddrRegionCode, P.AddrDistrict, P.AddrCity, P.AddrLocality,
                   P.AddrStreet, P.AddrHouse, P.AddrBuilding, P.AddrApartament, P.ContactPhone, P.ContactEMail,
                   P.BankAccount, P.BankName, P.BankIdCode, P.BankCorrAcc, IsReciverAlso);
}

// Builds the note as the form reader would have given it: rows numbered in order, the totals the
// sums over them.
inline void Fill(upd::TDeliveryNoteBuilder& N, upd::TDeliveryNote F) {
  int32_t Row = 1;
  for (upd::TGoodsRow& G : F.Goods) G.Number = Row++;
  const long double NetWeight = F.Totals.NetWeight;  // the form has none; a test may give one
  F.Totals = upd::GoodsTotals(F.Goods, F.Transfer.Status);
  F.Totals.NetWeight = NetWeight;
  N.Build(F);
}

}  // namespace doctest
