/*
 * Turns a filled form held as plain values into the sequence of builder calls that writes it.
 * SampleForm assembles the base from a company seller, an entrepreneur buyer and three priced
 * rows; a test edits its own copy, and Fill replays it into a builder, sending the parties through
 * FillParty. The functions return fresh values and share no state. The samples are
 * brace-initialised by position, so the order of the fields in the structs is part of how the data
 * gets to the right argument.
 */
#pragma once
// A filled form as values, and the calls the form layout makes with them, so that one set of
// data can feed either document builder. The sample form (samples/make_sample.py) is the base;
// each test changes what it is about.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "document/uDeliveryNoteBuilder.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"

namespace doctest {

// All fields are strings, so swapping two of them still compiles and silently shifts the samples'
// values. The company sample leaves the three personal names empty; the entrepreneur sample leaves
// Firm and Kpp empty instead.
struct TPartyData {
  std::u16string Firm, ITN, Registration, Kpp, Other, Surname, Name, Patronymic;
  std::u16string Index, Region, District, City, Locality, Street, House, Building, Apartment;
  std::u16string Phone, EMail, Account, Bank, BIC, CorrAccount;
};

// The numbers have no default value: a row declared without braces holds indeterminate amounts, so
// build it whole, as SampleGood does.
struct TGoodData {
  std::u16string Name, UnitCode;
  long double Quantity, Price, WithoutTax;
  std::u16string Rate;
  long double WithTax;
  // The country's code as the lookup gives it, and the declaration as the form layout passes
  // it: "-" where the cell is empty.
  std::u16string CountryCode, Declaration, Kind, Code, Unit, Country, Article;
};

struct TSignerData {
  upd::TSignerType Kind;
  std::u16string Firm, Registration, Authority, Status, Basis, BasisOfCompany, ITN, Other, Job, Surname, Name,
      Patronymic;
};

struct TFormData {
  std::u16string SenderId, ReciverId, OperatorName, OperatorITN, OperatorId;
  std::u16string SenderName, CurrencyName, Number, CurrencyCode;
  upd::TDateTime Date;
  TPartyData Saler;
  std::optional<TPartyData> Reciver;  // a consignee of its own; none: the buyer receives
  TPartyData Buyer;
  std::vector<TGoodData> Goods;
  // Zero stands for no weight given; Fill hands it on unchanged with the totals.
  long double NetWeight = 0;
  std::vector<TSignerData> Signers;
};

inline TPartyData SampleSeller() {
  return {u"ООО \"Ромашка\"", u"7789012347", u"", u"778901001", u"", u"", u"", u"",
          u"101000", u"77", u"", u"Москва", u"", u"Примерная", u"19", u"", u"5",
          u"+7 495 000-00-01", u"info@romashka.example", u"40702810600000004321", u"АО Банк Пример", u"044599987",
          u"30101810600000000987"};
}

inline TPartyData SampleEntrepreneur() {
  return {u"", u"788901234506", u"77 №012345678 от 01.02.2015", u"", u"", u"Иванов", u"Пётр", u"Сергеевич",
          u"190000", u"78", u"", u"Санкт-Петербург", u"", u"Образцовый проспект", u"28", u"А", u"",
          u"+7 812 000-00-02", u"", u"40802810000000007654", u"АО Банк Пример", u"044099876",
          u"30101810300000000876"};
}

// A row as the sample computes it: cost = quantity × price, tax 20 %.
inline TGoodData SampleGood(const std::u16string& aCode, const std::u16string& aName, const std::u16string& aUnit,
                            const std::u16string& aUnitCode, long double aQuantity, long double aPrice,
                            const std::u16string& aCountry, const std::u16string& aCountryCode,
                            const std::u16string& aDeclaration) {
  // The cost is rounded to two digits before the tax is taken from it, so cost plus tax has no
  // hidden fraction: 2 × 3550.5 gives 7101, its tax is 1420.2 and the cost with tax 8521.2.
  const long double Without = std::round(aQuantity * aPrice * 100) / 100;
  const long double Tax = std::round(Without * 0.2L * 100) / 100;
  return {aName, aUnitCode, aQuantity, aPrice, Without, u"20%", Without + Tax,
          aCountryCode, aDeclaration.empty() ? u"-" : aDeclaration, u"1", aCode, aUnit, aCountry, u""};
}

// Reciver is left unset, which makes the buyer the receiver when Fill runs.
inline TFormData SampleForm() {
  TFormData F;
  F.SenderId = u"2ZX-4D7F3A1C2B0E4A5C9F1B0D3E2C1A7B6F";
  F.ReciverId = u"2ZZ-9C1E2D3F4A5B6C7D8E9F0A1B2C3D4E5F";
  F.OperatorName = u"ООО \"Оператор Пример\"";
  F.OperatorITN = u"7689005177";
  F.OperatorId = u"2ZZ";
  F.SenderName = u"ООО \"Ромашка\"";
  F.CurrencyName = u"Российский рубль";
  F.Number = u"125";
  F.CurrencyCode = u"643";
  F.Date = upd::EncodeDate(2020, 1, 21);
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
inline std::string SampleFileName(const TFormData& F) {
  // The date part is fixed text that matches the sample's date; changing F.Date in a test does not
  // change the name, while changing either identifier does.
  return "ON_NSCHFDOPPR_" + upd::Utf16ToUtf8(F.ReciverId) + "_" + upd::Utf16ToUtf8(F.SenderId) +
         "_20200121_6F9619FF-8B86-4011-B42D-00C04FC964FF.xml";
}

// 0 is the seller, 1 the consignee, and any other value falls through to the buyer. IsReciverAlso
// reaches the builder only in the buyer's call.
inline void FillParty(upd::TDeliveryNoteBuilder& N, const TPartyData& P, int aWhich, bool IsReciverAlso = true) {
  if (aWhich == 0)
    N.SetInfoSaler(P.Firm, P.ITN, P.Registration, P.Kpp, P.Other, P.Surname, P.Name, P.Patronymic, P.Index,
                   P.Region, P.District, P.City, P.Locality, P.Street, P.House, P.Building, P.Apartment, P.Phone,
                   P.EMail, P.Account, P.Bank, P.BIC, P.CorrAccount);
  else if (aWhich == 1)
    N.SetInfoReciver(P.Firm, P.ITN, P.Registration, P.Kpp, P.Other, P.Surname, P.Name, P.Patronymic, P.Index,
                     P.Region, P.District, P.City, P.Locality, P.Street, P.House, P.Building, P.Apartment, P.Phone,
                     P.EMail, P.Account, P.Bank, P.BIC, P.CorrAccount);
  else
    N.SetInfoBuyer(P.Firm, P.ITN, P.Registration, P.Kpp, P.Other, P.Surname, P.Name, P.Patronymic, P.Index,
                   P.Region, P.District, P.City, P.Locality, P.Street, P.House, P.Building, P.Apartment, P.Phone,
                   P.EMail, P.Account, P.Bank, P.BIC, P.CorrAccount, IsReciverAlso);
}

// The calls in the order the form layout makes them; the totals are the sums over the rows.
inline void Fill(upd::TDeliveryNoteBuilder& N, const TFormData& F) {
  N.SetInfoDocFlowMembers(F.SenderId, F.ReciverId, F.OperatorName, F.OperatorITN, F.OperatorId);
  N.SetInfoDocDeliveryNote(F.SenderName, F.CurrencyName, F.Number, F.CurrencyCode, F.Date);
  FillParty(N, F.Saler, 0);
  if (F.Reciver) FillParty(N, *F.Reciver, 1);
  // The buyer counts as the receiver exactly when no consignee was passed just before.
  FillParty(N, F.Buyer, 2, !F.Reciver);
  long double Without = 0, With = 0;
  int32_t Row = 1;
  for (const TGoodData& G : F.Goods) {
    N.AddInfoGood(Row++, G.Name, G.UnitCode, G.Quantity, G.Price, G.WithoutTax, G.Rate, G.WithTax, G.CountryCode,
                  G.Declaration, G.Kind, G.Code, G.Unit, G.Country, G.Article);
    Without += G.WithoutTax;
    With += G.WithTax;
  }
  // The total tax is the difference of the two sums, not a sum of row taxes: for the sample
  // 13995.6 − 11663 = 2332.6.
  N.FinInfoGoods(Without, With, With - Without, F.NetWeight);
  for (const TSignerData& S : F.Signers)
    N.AddInfoSigner(S.Kind, S.Firm, S.Registration, S.Authority, S.Status, S.Basis, S.BasisOfCompany, S.ITN, S.Other,
                    S.Job, S.Surname, S.Name, S.Patronymic);
}

}  // namespace doctest
