/*
 * Ties each cell of the delivery-note form to a member of the note, a conversion and its places in
 * the two document formats, and answers questions about those ties. Filling and reading a note go
 * forwards: FormField picks the table row by id, and FieldMember, FieldText or FieldNumber reach
 * the member it points to. Naming the origin of a document value goes backwards: FindFormSource
 * looks the path up in maps built from the same tables, and FormSourceText turns the result into
 * cell names. The tables are constant, so pointers and spans into them stay valid for the whole
 * run. The probe note and the path maps are built on first use and then only read.
 */
#include "app/uFormLayout.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <variant>
#include <stdexcept>

#include "platform/CodePage.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {

// A note with a goods row and a signer, for questions about the members themselves.
TDeliveryNote& ProbeNote() {
  // The row and the signer must exist because the table's accessors index Goods and take the front
  // of Signers without a check; on an empty note even asking for an address would be undefined.
  // Being one static object, it also gives the same addresses on each call, which the sorting in
  // SourcesByPath depends on.
  static TDeliveryNote Probe = [] {
    TDeliveryNote N;
    N.Goods.resize(1);
    N.Signers.resize(1);
    return N;
  }();
  // The reference is not const because the accessors take a changeable note. Callers here use it
  // for addresses and member types and must leave its contents alone.
  return Probe;
}

using C = TFieldConversion;
using F = TFormFieldId;

// A field's name and the member of the note it feeds: the name is the member's path.
#define UPD_NOTE(M) #M, +[](TDeliveryNote& N, size_t) -> TMemberRef { return &N.M; }
#define UPD_GOODS(M) "Goods." #M, +[](TDeliveryNote& N, size_t I) -> TMemberRef { return &N.Goods[I].M; }
// The index is ignored, as the form has one signer, but the signer list must not be empty. The
// "Signer." prefix is what VisitMember tests before it lets this accessor run.
#define UPD_SIGNER(M) "Signer." #M, +[](TDeliveryNote& N, size_t) -> TMemberRef { return &N.Signers.front().M; }
// Used by the derived values, not by the fields: totals are calculated and have no cell of their
// own on the form.
#define UPD_TOTAL(M) "Totals." #M, +[](TDeliveryNote& N, size_t) -> TMemberRef { return &N.Totals.M; }
// Fills a name and accessor pair with "no member". The null accessor is what WriteFormLayout tests
// before it prints a second member or a total.
#define UPD_NONE "", nullptr

// Common beginnings of the paths; both formats share them.
#define UPD_DOC u"Файл/Документ"
// These pieces join with the literals next to them at compile time, so a table entry may be one
// long string. A "|" at the end of a literal therefore separates two whole paths, as in
// "…/@ИННЮЛ|" followed by the next piece; dropping it would fuse two paths into one that matches
// nothing.
#define UPD_INV UPD_DOC u"/СвСчФакт"
#define UPD_SAL UPD_INV u"/СвПрод"
#define UPD_BUY UPD_INV u"/СвПокуп"
#define UPD_ROW UPD_DOC u"/ТаблСчФакт/СведТов"
#define UPD_SIG UPD_DOC u"/Подписант"
#define UPD_PER UPD_DOC u"/СвПродПер/СвПер"
#define UPD_CNR UPD_INV u"/ГрузОт/ГрузОтпр"
#define UPD_CNE UPD_INV u"/ГрузПолуч"

// The party blocks share their shape: the same 23 members, the buyer's cells 54 rows below the
// seller's. Both are written out all the same, so that the table shows every cell as it is.
// Each field ends with its places: in 5.01, then in 5.03 (nullptr: none).
constexpr TFormField kFields[] = {
    // Document-flow members: header column D. 5.03 carries the identifiers only in the file name
    // (a blank one is named as in 5.01) and has no place for the operator.
    {F::SenderId, UPD_NOTE(DocFlow.SenderId), 0, 2, 3, C::Text, UPD_NONE,
     u"Идентификатор отправителя",
     {u"Файл/СвУчДокОбор/@ИдОтпр",
      u"Файл/СвУчДокОбор/@ИдОтпр"}},
    {F::ReciverId, UPD_NOTE(DocFlow.ReciverId), 0, 4, 3, C::Text, UPD_NONE,
     u"Идентификатор получателя",
     {u"Файл/СвУчДокОбор/@ИдПол",
      u"Файл/СвУчДокОбор/@ИдПол"}},
    {F::OperatorName, UPD_NOTE(DocFlow.OperatorName), 0, 8, 3, C::Text, UPD_NONE,
     u"Наименование оператора",
     {u"Файл/СвУчДокОбор/СвОЭДОтпр/@НаимОрг",
      nullptr},
     "5.03 has no element for the sender's operator"},
    {F::OperatorITN, UPD_NOTE(DocFlow.OperatorITN), 0, 10, 3, C::Text, UPD_NONE,
     u"ИНН оператора",
     {u"Файл/СвУчДокОбор/СвОЭДОтпр/@ИННЮЛ",
      nullptr},
     "5.03 has no element for the sender's operator"},
    {F::OperatorId, UPD_NOTE(DocFlow.OperatorId), 0, 12, 3, C::Text, UPD_NONE,
     u"Идентификатор оператора",
     {u"Файл/СвУчДокОбор/СвОЭДОтпр/@ИдЭДО",
      nullptr},
     "5.03 has no element for the sender's operator"},

    // Invoice details.
    {F::SenderName, UPD_NOTE(Invoice.SenderName), 0, 15, 3, C::Text, UPD_NONE,
     u"Наименование экономического субъекта",
     {UPD_DOC u"/@НаимЭконСубСост",
      UPD_DOC u"/@НаимЭконСубСост"}},
    {F::CurrencyName, UPD_NOTE(Invoice.CurrencyName), 0, 17, 3, C::Text, UPD_NONE,
     u"Наименование валюты",
     {UPD_INV u"/ДопСвФХЖ1/@НаимОКВ",
      UPD_INV u"/ДенИзм/@НаимОКВ"}},
    {F::CurrencyCode, UPD_NOTE(Invoice.CurrencyCode), 0, 19, 3, C::Text, UPD_NONE, u"Код валюты",
     {UPD_INV u"/@КодОКВ",
      UPD_INV u"/ДенИзм/@КодОКВ"}},
    {F::DeliveryNoteNumber, UPD_NOTE(Invoice.Number), 0, 21, 3, C::Text, UPD_NONE, u"Номер документа",
     {UPD_INV u"/@НомерСчФ",
      UPD_INV u"/@НомерДок"}},
    {F::DeliveryNoteDate, UPD_NOTE(Invoice.Date), 0, 23, 3, C::DocumentDate, UPD_NONE, u"Дата документа",
     {UPD_INV u"/@ДатаСчФ",
      UPD_INV u"/@ДатаДок|" UPD_DOC u"/СвПродПер/СвПер/@ДатаПер"}},

    // Seller.
    {F::SalerFirmName, UPD_NOTE(Saler.FirmName), 0, 26, 3, C::Text, UPD_NONE,
     u"Наименование организации",
     {UPD_SAL u"/ИдСв/СвЮЛУч/@НаимОрг",
      UPD_SAL u"/ИдСв/СвЮЛУч/@НаимОрг"}},
    {F::SalerITN, UPD_NOTE(Saler.ITN), 0, 28, 3, C::Text, UPD_NONE, u"ИНН",
     {UPD_SAL u"/ИдСв/СвЮЛУч/@ИННЮЛ|" UPD_SAL u"/ИдСв/СвИП/@ИННФЛ|" UPD_SAL u"/ИдСв",
      UPD_SAL u"/ИдСв/СвЮЛУч/@ИННЮЛ|" UPD_SAL u"/ИдСв/СвИП/@ИННФЛ|" UPD_SAL u"/ИдСв"}},
    {F::SalerStateRegistration, UPD_NOTE(Saler.StateRegistration), 0, 30, 3, C::Text, UPD_NONE, u"Свидетельство о регистрации ИП",
     {UPD_SAL u"/ИдСв/СвИП/@СвГосРегИП",
      UPD_SAL u"/ИдСв/СвИП/@СвГосРегИП"}},
    {F::SalerRegistrationReasonCode, UPD_NOTE(Saler.RegistrationReasonCode), 0, 32, 3, C::Text, UPD_NONE, u"КПП",
     {UPD_SAL u"/ИдСв/СвЮЛУч/@КПП",
      UPD_SAL u"/ИдСв/СвЮЛУч/@КПП"}},
    {F::SalerOtherInfo, UPD_NOTE(Saler.OtherInfo), 0, 34, 3, C::Text, UPD_NONE,
     u"Иные сведения",
     {UPD_SAL u"/ИдСв/СвИП/@ИныеСвед",
      UPD_SAL u"/ИдСв/СвИП/@ИныеСвед"}},
    {F::SalerSurname, UPD_NOTE(Saler.Surname), 0, 36, 3, C::Text, UPD_NONE,
     u"Фамилия (для ИП)",
     {UPD_SAL u"/ИдСв/СвИП/ФИО/@Фамилия",
      UPD_SAL u"/ИдСв/СвИП/ФИО/@Фамилия"}},
    {F::SalerName, UPD_NOTE(Saler.Name), 0, 38, 3, C::Text, UPD_NONE, u"Имя (для ИП)",
     {UPD_SAL u"/ИдСв/СвИП/ФИО/@Имя",
      UPD_SAL u"/ИдСв/СвИП/ФИО/@Имя"}},
    {F::SalerPatrName, UPD_NOTE(Saler.PatrName), 0, 40, 3, C::Text, UPD_NONE,
     u"Отчество (для ИП)",
     {UPD_SAL u"/ИдСв/СвИП/ФИО/@Отчество",
      UPD_SAL u"/ИдСв/СвИП/ФИО/@Отчество"}},
    {F::SalerAddrIndex, UPD_NOTE(Saler.AddrIndex), 0, 44, 3, C::Text, UPD_NONE,
     u"Индекс",
     {UPD_SAL u"/Адрес/АдрРФ/@Индекс|" UPD_SAL u"/Адрес/АдрРФ",
      UPD_SAL u"/Адрес/АдрРФ/@Индекс|" UPD_SAL u"/Адрес/АдрРФ"}},
    {F::SalerAddrRegionCode, UPD_NOTE(Saler.AddrRegionCode), 0, 46, 3, C::Text, UPD_NONE, u"Код региона",
     {UPD_SAL u"/Адрес/АдрРФ/@КодРегион",
      UPD_SAL u"/Адрес/АдрРФ/@КодРегион|" UPD_SAL u"/Адрес/АдрРФ/@НаимРегион"}},
    {F::SalerAddrDistrict, UPD_NOTE(Saler.AddrDistrict), 0, 48, 3, C::Text, UPD_NONE,
     u"Район",
     {UPD_SAL u"/Адрес/АдрРФ/@Район",
      UPD_SAL u"/Адрес/АдрРФ/@Район"}},
    {F::SalerAddrCity, UPD_NOTE(Saler.AddrCity), 0, 50, 3, C::Text, UPD_NONE,
     u"Город",
     {UPD_SAL u"/Адрес/АдрРФ/@Город",
      UPD_SAL u"/Адрес/АдрРФ/@Город"}},
    {F::SalerAddrLocality, UPD_NOTE(Saler.AddrLocality), 0, 52, 3, C::Text, UPD_NONE,
     u"Населённый пункт",
     {UPD_SAL u"/Адрес/АдрРФ/@НаселПункт",
      UPD_SAL u"/Адрес/АдрРФ/@НаселПункт"}},
    {F::SalerAddrStreet, UPD_NOTE(Saler.AddrStreet), 0, 54, 3, C::Text, UPD_NONE,
     u"Улица",
     {UPD_SAL u"/Адрес/АдрРФ/@Улица",
      UPD_SAL u"/Адрес/АдрРФ/@Улица"}},
    {F::SalerAddrHouse, UPD_NOTE(Saler.AddrHouse), 0, 56, 3, C::Text, UPD_NONE,
     u"Дом",
     {UPD_SAL u"/Адрес/АдрРФ/@Дом",
      UPD_SAL u"/Адрес/АдрРФ/@Дом"}},
    {F::SalerAddrBuilding, UPD_NOTE(Saler.AddrBuilding), 0, 58, 3, C::Text, UPD_NONE,
     u"Корпус",
     {UPD_SAL u"/Адрес/АдрРФ/@Корпус",
      UPD_SAL u"/Адрес/АдрРФ/@Корпус"}},
    {F::SalerAddrApartament, UPD_NOTE(Saler.AddrApartament), 0, 60, 3, C::Text, UPD_NONE, u"Квартира / офис",
     {UPD_SAL u"/Адрес/АдрРФ/@Кварт",
      UPD_SAL u"/Адрес/АдрРФ/@Кварт"}},
    {F::SalerContactPhone, UPD_NOTE(Saler.ContactPhone), 0, 64, 3, C::Text, UPD_NONE,
     u"Телефон",
     {UPD_SAL u"/Контакт/@Тлф",
      UPD_SAL u"/Контакт/Тлф"}},
    {F::SalerContactEMail, UPD_NOTE(Saler.ContactEMail), 0, 66, 3, C::Text, UPD_NONE,
     u"Электронная почта",
     {UPD_SAL u"/Контакт/@ЭлПочта",
      UPD_SAL u"/Контакт/ЭлПочта"}},
    {F::SalerBankAccount, UPD_NOTE(Saler.BankAccount), 0, 70, 3, C::Text, UPD_NONE,
     u"Расчётный счёт",
     {UPD_SAL u"/БанкРекв/@НомерСчета",
      UPD_SAL u"/БанкРекв/@НомерСчета"}},
    {F::SalerBankName, UPD_NOTE(Saler.BankName), 0, 72, 3, C::Text, UPD_NONE,
     u"Наименование банка",
     {UPD_SAL u"/БанкРекв/СвБанк/@НаимБанк",
      UPD_SAL u"/БанкРекв/СвБанк/@НаимБанк"}},
    {F::SalerBankIdCode, UPD_NOTE(Saler.BankIdCode), 0, 74, 3, C::Text, UPD_NONE,
     u"БИК",
     {UPD_SAL u"/БанкРекв/СвБанк/@БИК",
      UPD_SAL u"/БанкРекв/СвБанк/@БИК"}},
    {F::SalerBankCorrAcc, UPD_NOTE(Saler.BankCorrAcc), 0, 76, 3, C::Text, UPD_NONE,
     u"Корреспондентский счёт",
     {UPD_SAL u"/БанкРекв/СвБанк/@КорСчет",
      UPD_SAL u"/БанкРекв/СвБанк/@КорСчет"}},

    // Buyer, also the consignee.
    {F::BuyerFirmName, UPD_NOTE(Buyer.FirmName), 0, 80, 3, C::Text, UPD_NONE,
     u"Наименование организации",
     {UPD_BUY u"/ИдСв/СвЮЛУч/@НаимОрг",
      UPD_BUY u"/ИдСв/СвЮЛУч/@НаимОрг"}},
    {F::BuyerITN, UPD_NOTE(Buyer.ITN), 0, 82, 3, C::Text, UPD_NONE, u"ИНН",
     {UPD_BUY u"/ИдСв/СвЮЛУч/@ИННЮЛ|" UPD_BUY u"/ИдСв/СвИП/@ИННФЛ|" UPD_BUY u"/ИдСв",
      UPD_BUY u"/ИдСв/СвЮЛУч/@ИННЮЛ|" UPD_BUY u"/ИдСв/СвИП/@ИННФЛ|" UPD_BUY u"/ИдСв"}},
    {F::BuyerStateRegistration, UPD_NOTE(Buyer.StateRegistration), 0, 84, 3, C::Text, UPD_NONE, u"Свидетельство о регистрации ИП",
     {UPD_BUY u"/ИдСв/СвИП/@СвГосРегИП",
      UPD_BUY u"/ИдСв/СвИП/@СвГосРегИП"}},
    {F::BuyerRegistrationReasonCode, UPD_NOTE(Buyer.RegistrationReasonCode), 0, 86, 3, C::Text, UPD_NONE, u"КПП",
     {UPD_BUY u"/ИдСв/СвЮЛУч/@КПП",
      UPD_BUY u"/ИдСв/СвЮЛУч/@КПП"}},
    {F::BuyerOtherInfo, UPD_NOTE(Buyer.OtherInfo), 0, 88, 3, C::Text, UPD_NONE,
     u"Иные сведения",
     {UPD_BUY u"/ИдСв/СвИП/@ИныеСвед",
      UPD_BUY u"/ИдСв/СвИП/@ИныеСвед"}},
    {F::BuyerSurname, UPD_NOTE(Buyer.Surname), 0, 90, 3, C::Text, UPD_NONE,
     u"Фамилия (для ИП)",
     {UPD_BUY u"/ИдСв/СвИП/ФИО/@Фамилия",
      UPD_BUY u"/ИдСв/СвИП/ФИО/@Фамилия"}},
    {F::BuyerName, UPD_NOTE(Buyer.Name), 0, 92, 3, C::Text, UPD_NONE, u"Имя (для ИП)",
     {UPD_BUY u"/ИдСв/СвИП/ФИО/@Имя",
      UPD_BUY u"/ИдСв/СвИП/ФИО/@Имя"}},
    {F::BuyerPatrName, UPD_NOTE(Buyer.PatrName), 0, 94, 3, C::Text, UPD_NONE,
     u"Отчество (для ИП)",
     {UPD_BUY u"/ИдСв/СвИП/ФИО/@Отчество",
      UPD_BUY u"/ИдСв/СвИП/ФИО/@Отчество"}},
    {F::BuyerAddrIndex, UPD_NOTE(Buyer.AddrIndex), 0, 98, 3, C::Text, UPD_NONE,
     u"Индекс",
     {UPD_BUY u"/Адрес/АдрРФ/@Индекс|" UPD_BUY u"/Адрес/АдрРФ",
      UPD_BUY u"/Адрес/АдрРФ/@Индекс|" UPD_BUY u"/Адрес/АдрРФ"}},
    {F::BuyerAddrRegionCode, UPD_NOTE(Buyer.AddrRegionCode), 0, 100, 3, C::Text, UPD_NONE, u"Код региона",
     {UPD_BUY u"/Адрес/АдрРФ/@КодРегион",
      UPD_BUY u"/Адрес/АдрРФ/@КодРегион|" UPD_BUY u"/Адрес/АдрРФ/@НаимРегион"}},
    {F::BuyerAddrDistrict, UPD_NOTE(Buyer.AddrDistrict), 0, 102, 3, C::Text, UPD_NONE,
     u"Район",
     {UPD_BUY u"/Адрес/АдрРФ/@Район",
      UPD_BUY u"/Адрес/АдрРФ/@Район"}},
    {F::BuyerAddrCity, UPD_NOTE(Buyer.AddrCity), 0, 104, 3, C::Text, UPD_NONE,
     u"Город",
     {UPD_BUY u"/Адрес/АдрРФ/@Город",
      UPD_BUY u"/Адрес/АдрРФ/@Город"}},
    {F::BuyerAddrLocality, UPD_NOTE(Buyer.AddrLocality), 0, 106, 3, C::Text, UPD_NONE,
     u"Населённый пункт",
     {UPD_BUY u"/Адрес/АдрРФ/@НаселПункт",
      UPD_BUY u"/Адрес/АдрРФ/@НаселПункт"}},
    {F::BuyerAddrStreet, UPD_NOTE(Buyer.AddrStreet), 0, 108, 3, C::Text, UPD_NONE,
     u"Улица",
     {UPD_BUY u"/Адрес/АдрРФ/@Улица",
      UPD_BUY u"/Адрес/АдрРФ/@Улица"}},
    {F::BuyerAddrHouse, UPD_NOTE(Buyer.AddrHouse), 0, 110, 3, C::Text, UPD_NONE,
     u"Дом",
     {UPD_BUY u"/Адрес/АдрРФ/@Дом",
      UPD_BUY u"/Адрес/АдрРФ/@Дом"}},
    {F::BuyerAddrBuilding, UPD_NOTE(Buyer.AddrBuilding), 0, 112, 3, C::Text, UPD_NONE,
     u"Корпус",
     {UPD_BUY u"/Адрес/АдрРФ/@Корпус",
      UPD_BUY u"/Адрес/АдрРФ/@Корпус"}},
    {F::BuyerAddrApartament, UPD_NOTE(Buyer.AddrApartament), 0, 114, 3, C::Text, UPD_NONE, u"Квартира / офис",
     {UPD_BUY u"/Адрес/АдрРФ/@Кварт",
      UPD_BUY u"/Адрес/АдрРФ/@Кварт"}},
    {F::BuyerContactPhone, UPD_NOTE(Buyer.ContactPhone), 0, 118, 3, C::Text, UPD_NONE,
     u"Телефон",
     {UPD_BUY u"/Контакт/@Тлф",
      UPD_BUY u"/Контакт/Тлф"}},
    {F::BuyerContactEMail, UPD_NOTE(Buyer.ContactEMail), 0, 120, 3, C::Text, UPD_NONE,
     u"Электронная почта",
     {UPD_BUY u"/Контакт/@ЭлПочта",
      UPD_BUY u"/Контакт/ЭлПочта"}},
    {F::BuyerBankAccount, UPD_NOTE(Buyer.BankAccount), 0, 124, 3, C::Text, UPD_NONE,
     u"Расчётный счёт",
     {UPD_BUY u"/БанкРекв/@НомерСчета",
      UPD_BUY u"/БанкРекв/@НомерСчета"}},
    {F::BuyerBankName, UPD_NOTE(Buyer.BankName), 0, 126, 3, C::Text, UPD_NONE,
     u"Наименование банка",
     {UPD_BUY u"/БанкРекв/СвБанк/@НаимБанк",
      UPD_BUY u"/БанкРекв/СвБанк/@НаимБанк"}},
    {F::BuyerBankIdCode, UPD_NOTE(Buyer.BankIdCode), 0, 128, 3, C::Text, UPD_NONE,
     u"БИК",
     {UPD_BUY u"/БанкРекв/СвБанк/@БИК",
      UPD_BUY u"/БанкРекв/СвБанк/@БИК"}},
    {F::BuyerBankCorrAcc, UPD_NOTE(Buyer.BankCorrAcc), 0, 130, 3, C::Text, UPD_NONE,
     u"Корреспондентский счёт",
     {UPD_BUY u"/БанкРекв/СвБанк/@КорСчет",
      UPD_BUY u"/БанкРекв/СвБанк/@КорСчет"}},

    // Signer. In 5.01 the kind chooses the shape "ЮЛ", "ИП" or "ФЛ". In 5.03 there is one shape: the
    // signature's own data stand for the kind, the organisation, the taxpayer number, the area of
    // authority and the status, and the bases of authority join the other details in
    // "ДопСведПодп".
    {F::SignerKind, UPD_SIGNER(Kind), 0, 134, 3, C::SignerKind, UPD_NONE,
     u"Тип подписанта (1 - физ. лицо, 2 - ИП, 3 - юр. лицо)",
     {UPD_SIG u"/{ЮЛ|ИП|ФЛ}",
      nullptr},
     "5.03 has one shape of signer: the signature stands for the kind"},
    {F::SignerFirmName, UPD_SIGNER(FirmName), 0, 136, 3, C::Text, UPD_NONE,
     u"Наименование организации",
     {UPD_SIG u"/ЮЛ/@НаимОрг",
      nullptr},
     "5.03 takes the signer's organisation from the signature"},
    {F::SignerITN, UPD_SIGNER(ITN), 0, 138, 3, C::Text, UPD_NONE, u"ИНН",
     {UPD_SIG u"/ЮЛ/@ИННЮЛ|" UPD_SIG u"/{ИП|ФЛ}/@ИННФЛ|" UPD_SIG u"/ИП/@ДефИННФЛ",
      nullptr},
     "5.03 takes the signer's taxpayer number from the signature"},
    {F::SignerStateRegistration, UPD_SIGNER(StateRegistration), 0, 140, 3, C::Text, UPD_NONE, u"Свидетельство о регистрации ИП",
     {UPD_SIG u"/{ЮЛ|ФЛ}/@ГосРегИПВыдДов|" UPD_SIG u"/ИП/@СвГосРегИП",
      nullptr},
     "5.03 has no place for it on the signer"},
    {F::SignerOtherInfo, UPD_SIGNER(OtherInfo), 0, 142, 3, C::Text, UPD_NONE,
     u"Иные сведения",
     {UPD_SIG u"/{ЮЛ|ИП|ФЛ}/@ИныеСвед",
      UPD_SIG u"/@ДопСведПодп"}},
    {F::SignerJob, UPD_SIGNER(Job), 0, 144, 3, C::Text, UPD_NONE, u"Должность",
     {UPD_SIG u"/ЮЛ/@Должн",
      UPD_SIG u"/@Должн"}},
    {F::SignerAuthority, UPD_SIGNER(Authority), 0, 146, 3, C::Text, UPD_NONE,
     u"Область полномочий",
     {UPD_SIG u"/@ОблПолн",
      nullptr},
     "5.03 takes the area of authority from the signature"},
    {F::SignerStatus, UPD_SIGNER(Status), 0, 148, 3, C::Text, UPD_NONE, u"Статус",
     {UPD_SIG u"/@Статус",
      nullptr},
     "5.03 takes the signer's status from the signature"},
    {F::SignerAuthorityBasis, UPD_SIGNER(AuthorityBasis), 0, 150, 3, C::Text, UPD_NONE, u"Основание полномочий",
     {UPD_SIG u"/@ОснПолн",
      UPD_SIG u"/@ДопСведПодп"}},
    {F::SignerAuthorityBasisOfCompany, UPD_SIGNER(AuthorityBasisOfCompany), 0, 152, 3, C::Text, UPD_NONE, u"Основание полномочий организации",
     {UPD_SIG u"/@ОснПолнОрг",
      UPD_SIG u"/@ДопСведПодп"}},
    {F::SignerSurname, UPD_SIGNER(Surname), 0, 154, 3, C::Text, UPD_NONE,
     u"Фамилия",
     {UPD_SIG u"/{ЮЛ|ИП|ФЛ}/ФИО/@Фамилия",
      UPD_SIG u"/ФИО/@Фамилия"}},
    {F::SignerName, UPD_SIGNER(Name), 0, 156, 3, C::Text, UPD_NONE, u"Имя",
     {UPD_SIG u"/{ЮЛ|ИП|ФЛ}/ФИО/@Имя",
      UPD_SIG u"/ФИО/@Имя"}},
    {F::SignerPatrName, UPD_SIGNER(PatrName), 0, 158, 3, C::Text, UPD_NONE,
     u"Отчество",
     {UPD_SIG u"/{ЮЛ|ИП|ФЛ}/ФИО/@Отчество",
      UPD_SIG u"/ФИО/@Отчество"}},

    // Goods: one row per item, from row 4 of the goods sheet.
    {F::GoodsNumber, UPD_GOODS(Number), 1, kFirstGoodsRow, 0, C::GoodsNumber, UPD_NONE,
     u"№",
     {UPD_ROW u"/@НомСтр",
      UPD_ROW u"/@НомСтр|" UPD_DOC u"/ТаблСчФакт"}},
    {F::GoodsCode, UPD_GOODS(Code), 1, kFirstGoodsRow, 1, C::Text, UPD_NONE,
     u"Код товара",
     {UPD_ROW u"/ДопСведТов/@КодТов",
      UPD_ROW u"/ДопСведТов/@КодТов"}},
    {F::GoodsName, UPD_GOODS(Name), 1, kFirstGoodsRow, 2, C::Text, UPD_NONE,
     u"Наименование",
     {UPD_ROW u"/@НаимТов",
      UPD_ROW u"/@НаимТов"}},
    {F::GoodsUnit, UPD_GOODS(Unit), 1, kFirstGoodsRow, 3, C::Text, UPD_NONE, u"Ед. изм.",
     {UPD_ROW u"/ДопСведТов/@НаимЕдИзм",
      UPD_ROW u"/@НаимЕдИзм"}},
    {F::GoodsUnitCode, UPD_GOODS(UnitCode), 1, kFirstGoodsRow, 4, C::Text, UPD_NONE,
     u"Код ед.",
     {UPD_ROW u"/@ОКЕИ_Тов|" UPD_ROW u"/@ДефОКЕИ_Тов",
      UPD_ROW u"/@ОКЕИ_Тов"}},
    {F::GoodsAmount, UPD_GOODS(Amount), 1, kFirstGoodsRow, 5, C::Number, UPD_NONE,
     u"Количество",
     {UPD_ROW u"/@КолТов",
      UPD_ROW u"/@КолТов"}},
    {F::GoodsPrice, UPD_GOODS(Price), 1, kFirstGoodsRow, 6, C::Number, UPD_NONE,
     u"Цена",
     {UPD_ROW u"/@ЦенаТов",
      UPD_ROW u"/@ЦенаТов"}},
    {F::GoodsCountry, UPD_GOODS(Country), 1, kFirstGoodsRow, 7, C::Country, UPD_GOODS(CountryCode), u"Страна происхождения",
     {UPD_ROW u"/ДопСведТов/@КрНаимСтрПр|" UPD_ROW u"/СвТД/@КодПроисх",
      UPD_ROW u"/ДопСведТов/КрНаимСтрПр|" UPD_ROW u"/СвДТ/@КодПроисх"}},
    {F::GoodsDeclaration, UPD_GOODS(Declaration), 1, kFirstGoodsRow, 8, C::Declaration, UPD_NONE, u"Номер декларации",
     {UPD_ROW u"/СвТД/@НомерТД",
      UPD_ROW u"/СвДТ/@НомерДТ"}},
    {F::GoodsPriceWithoutTax, UPD_GOODS(PriceWithoutTax), 1, kFirstGoodsRow, 9, C::Number, UPD_NONE, u"Стоимость без НДС",
     {UPD_ROW u"/@СтТовБезНДС",
      UPD_ROW u"/@СтТовБезНДС"}},
    {F::GoodsTaxValue, UPD_GOODS(TaxValue), 1, kFirstGoodsRow, 10, C::Text, UPD_NONE,
     u"Ставка НДС",
     {UPD_ROW u"/@НалСт",
      UPD_ROW u"/@НалСт"}},
    {F::GoodsPriceWithTax, UPD_GOODS(PriceWithTax), 1, kFirstGoodsRow, 12, C::Number, UPD_NONE,
     u"Стоимость с НДС",
     {UPD_ROW u"/@СтТовУчНал",
      UPD_ROW u"/@СтТовУчНал"}},
    // The row's tax: read for a document of status 1 (the invoice), which writes it in both formats
    // and stops unless it is M − J; empty, the invoice writes M − J. A document of status 2 does not
    // read it: 5.01 writes "без НДС", 5.03 the difference of the costs.
    {F::GoodsTaxAmount, UPD_GOODS(TaxAmount), 1, kFirstGoodsRow, 11, C::TaxAmount, UPD_NONE, u"Сумма НДС",
     {UPD_ROW u"/СумНал/СумНал",
      UPD_ROW u"/СумНал/СумНал"}},

    // The status and the transfer's details: below the signer, all optional; a form without them
    // gives the document of status 2 as before.
    {F::TransferStatus, UPD_NOTE(Transfer.Status), 0, 163, 3, C::Status, UPD_NONE,
     u"Статус УПД (1 — счёт-фактура и передаточный документ, 2 — передаточный документ)",
     {nullptr,
      nullptr},
     "it chooses the function and the document's name (fixed texts) and what the rows carry"},
    {F::BasisName, UPD_NOTE(Transfer.BasisName), 0, 165, 3, C::Text, UPD_NONE,
     u"Основание передачи: наименование документа",
     {nullptr,
      UPD_PER u"/ОснПер/@РеквНаимДок"},
     "5.01's НаимОсн holds a fixed text when the cell is empty, so the place names no cell"},
    {F::BasisNumber, UPD_NOTE(Transfer.BasisNumber), 0, 167, 3, C::Text, UPD_NONE,
     u"Основание передачи: номер документа",
     {UPD_PER u"/ОснПер/@НомОсн",
      UPD_PER u"/ОснПер/@РеквНомерДок"}},
    {F::BasisDate, UPD_NOTE(Transfer.BasisDate), 0, 169, 3, C::Date, UPD_NONE,
     u"Основание передачи: дата документа",
     {UPD_PER u"/ОснПер/@ДатаОсн",
      UPD_PER u"/ОснПер/@РеквДатаДок"}},
    {F::ShippingDate, UPD_NOTE(Transfer.ShippingDate), 0, 171, 3, C::Date, UPD_NONE,
     u"Дата отгрузки (пусто — дата документа)",
     {UPD_PER u"/@ДатаПер",
      nullptr},
     "5.03 writes ДатаПер always, the document's date when this cell is empty: the place is the document date's"},
    {F::ConsignorName, UPD_NOTE(Transfer.Consignor.Name), 0, 174, 3, C::Text, UPD_NONE,
     u"Наименование (пусто — «он же»)",
     {UPD_CNR u"/ИдСв/СвЮЛУч/@НаимОрг|" UPD_CNR u"/ИдСв/СвИП/ФИО",
      UPD_CNR u"/ИдСв/СвЮЛУч/@НаимОрг|" UPD_CNR u"/ИдСв/СвИП/ФИО"}},
    {F::ConsignorITN, UPD_NOTE(Transfer.Consignor.ITN), 0, 176, 3, C::Text, UPD_NONE, u"ИНН",
     {UPD_CNR u"/ИдСв/СвЮЛУч/@ИННЮЛ|" UPD_CNR u"/ИдСв/СвИП/@ИННФЛ",
      UPD_CNR u"/ИдСв/СвЮЛУч/@ИННЮЛ|" UPD_CNR u"/ИдСв/СвИП/@ИННФЛ"}},
    {F::ConsignorKPP, UPD_NOTE(Transfer.Consignor.KPP), 0, 178, 3, C::Text, UPD_NONE, u"КПП",
     {UPD_CNR u"/ИдСв/СвЮЛУч/@КПП",
      UPD_CNR u"/ИдСв/СвЮЛУч/@КПП"}},
    {F::ConsignorAddress, UPD_NOTE(Transfer.Consignor.Address), 0, 180, 3, C::Text, UPD_NONE, u"Адрес",
     {UPD_CNR u"/Адрес/АдрИнф/@АдрТекст|" UPD_CNR u"/Адрес",
      UPD_CNR u"/Адрес/АдрИнф/@АдрТекст|" UPD_CNR u"/Адрес"}},
    {F::ConsigneeName, UPD_NOTE(Transfer.Consignee.Name), 0, 183, 3, C::Text, UPD_NONE,
     u"Наименование (пусто — покупатель)",
     {UPD_CNE u"/ИдСв/СвЮЛУч/@НаимОрг|" UPD_CNE u"/ИдСв/СвИП/ФИО",
      UPD_CNE u"/ИдСв/СвЮЛУч/@НаимОрг|" UPD_CNE u"/ИдСв/СвИП/ФИО"}},
    {F::ConsigneeITN, UPD_NOTE(Transfer.Consignee.ITN), 0, 185, 3, C::Text, UPD_NONE, u"ИНН",
     {UPD_CNE u"/ИдСв/СвЮЛУч/@ИННЮЛ|" UPD_CNE u"/ИдСв/СвИП/@ИННФЛ",
      UPD_CNE u"/ИдСв/СвЮЛУч/@ИННЮЛ|" UPD_CNE u"/ИдСв/СвИП/@ИННФЛ"}},
    {F::ConsigneeKPP, UPD_NOTE(Transfer.Consignee.KPP), 0, 187, 3, C::Text, UPD_NONE, u"КПП",
     {UPD_CNE u"/ИдСв/СвЮЛУч/@КПП",
      UPD_CNE u"/ИдСв/СвЮЛУч/@КПП"}},
    {F::ConsigneeAddress, UPD_NOTE(Transfer.Consignee.Address), 0, 189, 3, C::Text, UPD_NONE, u"Адрес",
     {UPD_CNE u"/Адрес/АдрИнф/@АдрТекст|" UPD_CNE u"/Адрес",
      UPD_CNE u"/Адрес/АдрИнф/@АдрТекст|" UPD_CNE u"/Адрес"}},
    {F::PaymentNumber, UPD_NOTE(Transfer.PaymentNumber), 0, 192, 3, C::Text, UPD_NONE, u"Номер",
     {UPD_INV u"/СвПРД/@НомерПРД",
      UPD_INV u"/СвПРД/@НомерПРД"}},
    {F::PaymentDate, UPD_NOTE(Transfer.PaymentDate), 0, 194, 3, C::Date, UPD_NONE, u"Дата",
     {UPD_INV u"/СвПРД/@ДатаПРД",
      UPD_INV u"/СвПРД/@ДатаПРД"}},
};

// Sheet, row, column and text, counted from 0, so {0, 133, 0} is cell A134 of the first sheet.
// Captions feed no member and have no document path; they are listed so that the exported layout
// describes the headings as well as the fields.
constexpr TFormCaption kCaptions[] = {
    {0, 0, 0, u"Универсальный передаточный документ (УПД)"},
    {0, 6, 0, u"Сведения об операторе ЭДО"},
    {0, 14, 0, u"Сведения о счёте-фактуре"},
    {0, 25, 0, u"Продавец"},
    {0, 42, 0, u"Адрес"},
    {0, 62, 0, u"Контакты"},
    {0, 68, 0, u"Банковские реквизиты"},
    {0, 79, 0, u"Покупатель"},
    {0, 96, 0, u"Адрес"},
    {0, 116, 0, u"Контакты"},
    {0, 122, 0, u"Банковские реквизиты"},
    {0, 133, 0, u"Подписант"},
    {0, 161, 0, u"Статус и сведения о передаче (можно не заполнять)"},
    {0, 172, 0, u"Грузоотправитель"},
    {0, 181, 0, u"Грузополучатель"},
    {0, 190, 0, u"К платёжно-расчётному документу"},
    {1, 0, 0, u"Сведения о товарах"},
};

// The order of the two fields matters: a difference is the first less the second, and the texts of
// DerivedSource name them in that order. A sum uses one column, so it names the same field twice.
// A place has room for one derived value; if two entries shared a path, the later would replace
// the earlier in SourcesByPath.
constexpr TDerivedValue kDerived[] = {
    {TDerivedKind::FileName, F::ReciverId, F::SenderId, UPD_NONE, {u"Файл/@ИдФайл", u"Файл/@ИдФайл"}},
    {TDerivedKind::Sum, F::GoodsPriceWithoutTax, F::GoodsPriceWithoutTax, UPD_TOTAL(PriceWithoutTax),
     {UPD_DOC u"/ТаблСчФакт/ВсегоОпл/@СтТовБезНДСВсего",
      UPD_DOC u"/ТаблСчФакт/ВсегоОпл/@СтТовБезНДСВсего"}},
    {TDerivedKind::Sum, F::GoodsPriceWithTax, F::GoodsPriceWithTax, UPD_TOTAL(PriceWithTax),
     {UPD_DOC u"/ТаблСчФакт/ВсегоОпл/@СтТовУчНалВсего",
      UPD_DOC u"/ТаблСчФакт/ВсегоОпл/@СтТовУчНалВсего"}},
    {TDerivedKind::Difference, F::GoodsPriceWithTax, F::GoodsPriceWithoutTax, UPD_TOTAL(TaxSum),
     {UPD_DOC u"/ТаблСчФакт/ВсегоОпл/СумНалВсего/СумНал",
      UPD_DOC u"/ТаблСчФакт/ВсегоОпл/СумНалВсего/СумНал"}},
    // The tax of one item where column L gives none (an empty L of status 1, every row of status
    // 2 in 5.03; 5.01 of status 2 writes "без НДС"): the difference of the item's costs. It shares
    // its place with column L and names it (FindFormSource).
    {TDerivedKind::RowDifference, F::GoodsPriceWithTax, F::GoodsPriceWithoutTax, UPD_NONE,
     {UPD_ROW u"/СумНал/СумНал", UPD_ROW u"/СумНал/СумНал"}},
};

// The cells that hold codes and identifiers, with the lengths of the fixed-length ones.
struct TCodeField {
  // FieldCellSpec searches by this id, so the entries need not follow the order of TFormFieldId;
  // with a duplicate id the first entry would win.
  TFormFieldId Id;
  // Zero means no length given. {10, 12} accepts two lengths, {9, 0} one, and {0, 0} marks a code
  // whose length is not fixed. The first length is to be filled before the second, because
  // WriteFormLayout picks its separator by comparing with the first.
  int Length1, Length2;
};
// An entry here overrides the cell kind that the field's conversion would give. A new code or
// identifier left out of the list would be described as ordinary text, since the fields listed all
// have the plain text conversion.
constexpr TCodeField kCodes[] = {
    {F::SenderId, 0, 0},          {F::ReciverId, 0, 0},
    {F::OperatorITN, 10, 12},     {F::OperatorId, 0, 0},
    {F::CurrencyCode, 3, 0},
    {F::SalerITN, 10, 12},        {F::SalerStateRegistration, 15, 0},
    {F::SalerRegistrationReasonCode, 9, 0},
    {F::SalerAddrIndex, 6, 0},    {F::SalerAddrRegionCode, 2, 0},
    {F::SalerContactPhone, 0, 0}, {F::SalerBankAccount, 20, 0},
    {F::SalerBankIdCode, 9, 0},   {F::SalerBankCorrAcc, 20, 0},
    {F::BuyerITN, 10, 12},        {F::BuyerStateRegistration, 15, 0},
    {F::BuyerRegistrationReasonCode, 9, 0},
    {F::BuyerAddrIndex, 6, 0},    {F::BuyerAddrRegionCode, 2, 0},
    {F::BuyerContactPhone, 0, 0}, {F::BuyerBankAccount, 20, 0},
    {F::BuyerBankIdCode, 9, 0},   {F::BuyerBankCorrAcc, 20, 0},
    {F::SignerITN, 10, 12},       {F::SignerStateRegistration, 15, 0},
    {F::GoodsCode, 0, 0},         {F::GoodsUnitCode, 3, 0},
    {F::ConsignorITN, 10, 12},    {F::ConsignorKPP, 9, 0},
    {F::ConsigneeITN, 10, 12},    {F::ConsigneeKPP, 9, 0},
};

#undef UPD_DOC
#undef UPD_INV
#undef UPD_CNR
#undef UPD_CNE
#undef UPD_SAL
#undef UPD_BUY
#undef UPD_ROW
#undef UPD_SIG
#undef UPD_PER
#undef UPD_NOTE
#undef UPD_GOODS
#undef UPD_SIGNER
#undef UPD_TOTAL
#undef UPD_NONE

// FormField uses the id as an index, so one row out of place would silently give every caller the
// wrong cell.
constexpr bool FieldsInIdOrder() {
  // A table shorter than kFormFieldCount would be read past its end here, which a constant
  // expression may not do, so it also stops the build.
  for (int I = 0; I < kFormFieldCount; ++I)
    if (static_cast<int>(kFields[I].Id) != I) return false;
  // Catches the opposite case, a table with extra rows after the last id, which the loop does not
  // reach.
  return sizeof(kFields) / sizeof(kFields[0]) == static_cast<size_t>(kFormFieldCount);
}
// Makes the order a condition of compiling: adding an id means adding its row at the same
// position.
static_assert(FieldsInIdOrder(), "the form fields must stand in the order of TFormFieldId");

// Where a place of the document takes its value from: fields (several when the document joins
// their values, in the order their members stand in the note, which is the order it joins them)
// or a derived value.
struct TSource {
  // The pointers lead into kFields and own nothing. More than one arises when several fields list
  // the same path, as the signer's other details and both bases of authority do for "@ДопСведПодп"
  // in 5.03.
  std::vector<const TFormField*> Fields;
  // Null when no derived value claims the place. It can be set together with Fields, as for the
  // row's tax, and FindFormSource then lets it win.
  const TDerivedValue* Derived = nullptr;
};

// Where a field's member lies in one note that has a goods row and a signer (which no one
// changes): members of one part lie in the order the part declares them.
const void* MemberAddress(const TFormField& AField) {
  // Index 0 is the probe's single goods row. The visit reduces pointers of different member types
  // to one comparable type; nothing is read through them.
  return std::visit([](auto* P) -> const void* { return P; }, AField.Member(ProbeNote(), 0));
}

// Paths without indices → sources, per format.
const std::map<std::u16string, TSource>& SourcesByPath(TDocumentFormat AFormat) {
  // Built on the first call and kept, since expanding and sorting the paths for each lookup would
  // be wasted work. The language makes this initialisation run once even if several threads arrive
  // together. An exception from a malformed path leaves it undone, and the next call tries again.
  static const auto Maps = [] {
    std::array<std::map<std::u16string, TSource>, kDocumentFormatCount> M;
    for (int Fmt = 0; Fmt < kDocumentFormatCount; ++Fmt) {
      // A field is entered under each path its text expands to, so several keys may lead to one
      // field and one key to several fields. A null path gives no entries, which is how a field
      // without a place in a format stays out of that format's map.
      for (const TFormField& Fld : kFields)
        for (const auto& P : ExpandPaths(Fld.Paths[Fmt])) M[Fmt][P].Fields.push_back(&Fld);
      // Derived values go into the same entries as the fields, so a shared place ends up holding
      // both and the choice between them is left to the lookup.
      for (const TDerivedValue& D : kDerived)
        for (const auto& P : ExpandPaths(D.Paths[Fmt])) M[Fmt][P].Derived = &D;
      // Fields were added in table order, which follows the ids and need not be the order in which
      // the document joins the values. Without this step a joined value could have its cells named
      // in the wrong order.
      for (auto& [Path, Source] : M[Fmt])
        std::stable_sort(Source.Fields.begin(), Source.Fields.end(), [](const TFormField* A, const TFormField* B) {
          // std::less gives a total order over any pointers, while a bare "<" does not promise one
          // for members of separately allocated objects, such as a goods row and the note itself.
          return std::less<const void*>()(MemberAddress(*A), MemberAddress(*B));
        });
    }
    // The maps hold pointers to the static tables, not to anything local, so they stay valid when
    // the array is returned.
    return M;
  }();
  // The format serves as the index both here and in the Paths of the tables, so its values must
  // run from 0 in the order of the path columns: 5.01, then 5.03.
  return Maps[AFormat];
}

// Tabs and line breaks become spaces because they would start a new column or row in the export.
// Working byte by byte is sound in UTF-8: the bytes of a multi-byte character are all above the
// ASCII range, so none can be mistaken for these three.
std::string Tsv(const std::u16string& AText) {
  std::string S = Utf16ToUtf8(AText);
  for (char& Ch : S)
    if (Ch == '\t' || Ch == '\n' || Ch == '\r') Ch = ' ';
  return S;
}

// A member as the note reaches it: "Saler.ITN", "Goods[].Price", "Signers[].Surname".
std::string MemberPath(const std::string& AName) {
  // The part is copied without its dot, the brackets are added, and the rest is taken from the dot
  // on. "Goods.Price" gives "Goods" + "[]" + ".Price"; "Signer.Surname" gives "Signer" + "s[]" +
  // ".Surname", the plural being the real name of the list in the note.
  for (const char* Part : {"Goods.", "Signer."})
    if (AName.rfind(Part, 0) == 0)
      return std::string(Part, std::strlen(Part) - 1) + (Part[0] == 'G' ? "[]" : "s[]") + AName.substr(std::strlen(Part) - 1);
  // Names of the other members are already their paths in the note.
  return AName;
}

// A path column: "-" where the format has no place.
std::string TsvPath(const char16_t* APaths) { return APaths ? Tsv(APaths) : std::string("-"); }

}  // namespace

// These words go into the exported layout, so changing one changes the export. A new conversion
// needs its own case, or its column comes out empty.
const char* ConversionName(TFieldConversion AConversion) {
  switch (AConversion) {
    case C::Text: return "text";
    case C::Number: return "number";
    case C::DocumentDate: return "document date";
    case C::GoodsNumber: return "goods number";
    case C::Country: return "country";
    case C::Declaration: return "declaration";
    case C::SignerKind: return "signer kind";
    case C::Status: return "status";
    case C::Date: return "date";
    case C::TaxAmount: return "tax amount";
  }
  return "";
}

// Supplies the first word of the export's last column; as with the conversions, a kind without a
// case gives an empty text.
const char* CellKindName(TCellKind AKind) {
  switch (AKind) {
    case TCellKind::Text: return "text";
    case TCellKind::Code: return "code";
    case TCellKind::Date: return "date";
    case TCellKind::Money: return "money";
    case TCellKind::Quantity: return "quantity";
    case TCellKind::Rate: return "rate";
    case TCellKind::SignerKind: return "signer kind";
    case TCellKind::ItemNumber: return "item number";
  }
  return "";
}

// Decides in two steps: the list of codes first, then the field's conversion. The first step is
// needed because codes are read as plain text, so the conversion alone cannot tell a taxpayer
// number from a name.
TCellSpec FieldCellSpec(TFormFieldId AId) {
  TCellSpec S;
  for (const TCodeField& K : kCodes)
    if (K.Id == AId) {
      // The buyer's ITN, for example, becomes a code with lengths 10 and 12, and the conversion is
      // not looked at.
      S.Kind = TCellKind::Code;
      S.Lengths[0] = K.Length1;
      S.Lengths[1] = K.Length2;
      return S;
    }
  // From here on the lengths keep the defaults of TCellSpec, as only codes set them.
  switch (FormField(AId).Conversion) {
    case C::DocumentDate:
    case C::Date: S.Kind = TCellKind::Date; break;
    case C::TaxAmount: S.Kind = TCellKind::Money; break;
    // Amount, price and both costs share one conversion; the amount is singled out by its id
    // because it is a count of units and not a sum of money.
    case C::Number: S.Kind = AId == F::GoodsAmount ? TCellKind::Quantity : TCellKind::Money; break;
    case C::SignerKind: S.Kind = TCellKind::SignerKind; break;
    case C::GoodsNumber: S.Kind = TCellKind::ItemNumber; break;
    // Takes in text, country, declaration and status. The tax rate is read as text too, so it also
    // has to be recognised by its id.
    default: S.Kind = AId == F::GoodsTaxValue ? TCellKind::Rate : TCellKind::Text; break;
  }
  return S;
}

std::span<const TFormField> FormFields() { return kFields; }
// The index is not checked: the id must be a real one below kFormFieldCount. That the row found
// belongs to the id is assured by the static_assert above.
const TFormField& FormField(TFormFieldId AId) { return kFields[static_cast<int>(AId)]; }
// Compares the whole name, case included, with the member path and not with the id's name: the
// number of the document is found as "Invoice.Number", a signer's field as "Signer.ITN" without
// brackets. An unknown name gives nullptr, which the caller has to test.
const TFormField* FindFormField(std::string_view AName) {
  for (const TFormField& Fld : kFields)
    if (AName == Fld.Name) return &Fld;
  return nullptr;
}
std::span<const TFormCaption> FormCaptions() { return kCaptions; }
std::span<const TDerivedValue> DerivedValues() { return kDerived; }

TMemberRef FieldMember(TDeliveryNote& ANote, const TFormField& AField, int AItem) {
  // Items count from 1 and the accessors from 0. Nothing is checked here: for a goods field, item
  // 0 would wrap to a huge index and a missing row would be read out of bounds. The caller makes
  // the row or signer first; VisitMember does the checking for the readers below.
  return AField.Member(ANote, static_cast<size_t>(AItem - 1));
}

namespace {

// The member in a note that may lack the row or the signer: nullptr then.
template <class TFn>
auto VisitMember(const TDeliveryNote& ANote, const TFormField& AField, int AItem, TFn&& AFn) {
  // The name's prefix tells which list the accessor will reach into, and so which list must be
  // tested.
  const bool Goods = std::string_view(AField.Name).rfind("Goods.", 0) == 0;
  const bool Signer = std::string_view(AField.Name).rfind("Signer.", 0) == 0;
  // The test for at least 1 comes before the cast, since a negative item would turn into a very
  // large unsigned number. With two goods rows, items 1 and 2 are present and 0 and 3 are not.
  // Fields outside both lists are part of the note itself and always present.
  const bool Present = Goods ? AItem >= 1 && static_cast<size_t>(AItem) <= ANote.Goods.size()
                       : Signer ? !ANote.Signers.empty()
                                : true;
  std::optional<TMemberRef> Ref;
  // The accessor runs only after the test. It needs a changeable note, hence the cast; the
  // functions passed in by FieldText and FieldNumber only read, which keeps the promise of the
  // const parameter. A new caller must do the same.
  if (Present) Ref = FieldMember(const_cast<TDeliveryNote&>(ANote), AField, AItem);
  return AFn(Ref);
}

}  // namespace

// Gives an empty text for a missing row or signer and for a member that is not text, so an empty
// result does not show which of these it was, or whether the cell was simply blank.
std::u16string FieldText(const TDeliveryNote& ANote, const TFormField& AField, int AItem) {
  return VisitMember(ANote, AField, AItem, [](const std::optional<TMemberRef>& R) -> std::u16string {
    if (!R) return {};
    if (auto* const* Text = std::get_if<std::u16string*>(&*R)) return **Text;
    return {};
  });
}

// The counterpart of FieldText, with 0 for a missing row, a missing signer and a text member.
long double FieldNumber(const TDeliveryNote& ANote, const TFormField& AField, int AItem) {
  return VisitMember(ANote, AField, AItem, [](const std::optional<TMemberRef>& R) -> long double {
    if (!R) return 0;
    return std::visit(
        [](auto* P) -> long double {
          using T = std::remove_cv_t<std::remove_pointer_t<decltype(P)>>;
          // The branches are chosen at compile time for each type the member reference can hold.
          // An optional decimal without a value counts as 0, so an empty tax amount looks the same
          // as a tax of zero here; code that must tell them apart has to look at the member. A
          // type added later falls to the final cast and must convert to long double.
          if constexpr (std::is_same_v<T, std::u16string>) return 0;
          else if constexpr (std::is_same_v<T, TDecimal>) return P->ToLongDouble();
          else if constexpr (std::is_same_v<T, std::optional<TDecimal>>) return *P ? (*P)->ToLongDouble() : 0;
          else return static_cast<long double>(*P);
        },
        *R);
  });
}

bool FieldIsNumber(const TFormField& AField) {
  // The answer depends on the member's type alone, which is why the probe note is enough. Anything
  // not held as text counts as a number, whatever its conversion is called.
  return !std::holds_alternative<std::u16string*>(AField.Member(ProbeNote(), 0));
}

std::u16string ColumnLetters(int ACol) {
  std::u16string S;
  // Letters form a base-26 count without a zero, so 1 is taken off before each division. Column 3
  // starts as 4 and gives D; column 25 starts as 26, gives Z and stops; column 26 starts as 27,
  // gives A, leaves 1 and gives A again, so AA. Letters come out last first and are therefore put
  // in front.
  for (int C = ACol + 1; C > 0; C = (C - 1) / 26) S.insert(S.begin(), static_cast<char16_t>(u'A' + (C - 1) % 26));
  return S;
}

// The row is widened before 1 is added, so the largest int cannot overflow. Row 28 and column 3
// give "D29".
std::u16string A1Name(int ARow, int ACol) { return ColumnLetters(ACol) + IntToStr(static_cast<long long>(ARow) + 1); }
std::u16string SheetName(int ASheet) { return u"Лист " + IntToStr(ASheet + 1); }
std::u16string CellName(int ASheet, int ARow, int ACol) { return SheetName(ASheet) + u", ячейка " + A1Name(ARow, ACol); }

// A single field has its label in column A of its own row, a goods field in the heading row just
// above the first item. The seller's ITN in D29 is thus labelled by A29.
int LabelRow(const TFormField& AField) { return AField.Repeated() ? AField.Row - 1 : AField.Row; }
int LabelCol(const TFormField& AField) { return AField.Repeated() ? AField.Col : 0; }

// Item 1 is on the field's own row and item 3 two rows below it. For a field that does not repeat
// the item is ignored, so callers may pass any item along.
int FieldRow(const TFormField& AField, int AItem) { return AField.Repeated() ? AField.Row + AItem - 1 : AField.Row; }
std::u16string FieldCellName(const TFormField& AField, int AItem) {
  return CellName(AField.Sheet, FieldRow(AField, AItem), AField.Col);
}

// Tells a reader which cells to check when a calculated value is questioned. The item matters only
// to a row difference; the other kinds speak of whole columns or of fixed cells.
std::u16string DerivedSource(const TDerivedValue& AValue, int AItem) {
  const TFormField& A = FormField(AValue.First);
  const TFormField& B = FormField(AValue.Second);
  switch (AValue.Kind) {
    case TDerivedKind::RowDifference:
      // Both cells are moved to the row of the same item: the cost with tax in column M, then the
      // cost without tax in column J.
      return SheetName(A.Sheet) + u", разность ячеек " + A1Name(FieldRow(A, AItem), A.Col) + u" и " +
             A1Name(FieldRow(B, AItem), B.Col);
    case TDerivedKind::FileName:
      // With the receiver first and the sender second in the table, this gives "Лист 1, ячейки D5
      // и D3 (имя файла)".
      return SheetName(A.Sheet) + u", ячейки " + A1Name(A.Row, A.Col) + u" и " + A1Name(B.Row, B.Col) + u" (имя файла)";
    case TDerivedKind::Sum:
      return SheetName(A.Sheet) + u", сумма столбца " + ColumnLetters(A.Col);
    case TDerivedKind::Difference:
      // Names the sheet once, from the first field, so both fields of a difference must be on the
      // same sheet.
      return SheetName(A.Sheet) + u", разность сумм столбцов " + ColumnLetters(A.Col) + u" и " + ColumnLetters(B.Col);
  }
  return {};
}

namespace {

// One path with its first "{a|b}" group expanded, and so on for the groups after it.
void ExpandChoices(const std::u16string& APath, std::vector<std::u16string>& AOut) {
  // A path without a group is finished and goes to the output, which is what ends the recursion.
  // Results are appended, so one list can collect the paths of several calls.
  const size_t Open = APath.find(u'{');
  if (Open == std::u16string::npos) {
    AOut.push_back(APath);
    return;
  }
  // The first closing brace ends the group, so groups may follow one another but not nest.
  const size_t Close = APath.find(u'}', Open);
  // The paths are constants of the program and do not come from the form, so an unclosed group is
  // a programming error and is raised as one.
  if (Close == std::u16string::npos) throw std::logic_error("unbalanced braces in a form layout path");
  for (size_t B = Open + 1;;) {
    // The search may find nothing, or a bar that belongs to a later part of the path; the smaller
    // position keeps the option inside its group.
    size_t E = std::min(APath.find(u'|', B), Close);
    // The chosen option replaces the group and the recursion handles the groups that remain, so
    // the results vary fastest at the right: "a{b|c}d{e|f}" gives abde, abdf, acde, acdf.
    ExpandChoices(APath.substr(0, Open) + APath.substr(B, E - B) + APath.substr(Close + 1), AOut);
    if (E == Close) break;
    B = E + 1;
  }
}

}  // namespace

// A bar has two meanings, an alternative of the whole path or, inside braces, of one step. This
// function splits at the first kind and leaves the second to ExpandChoices. The signer's ITN in
// 5.01 has three alternatives, one with the group "{ИП|ФЛ}", and so yields four paths.
std::vector<std::u16string> ExpandPaths(const char16_t* APaths) {
  std::vector<std::u16string> Out;
  // A null path means that the format has no place for the value; the result is then empty and not
  // an error.
  if (APaths == nullptr) return Out;
  const std::u16string S(APaths);
  // Alternatives of the whole path: "|" outside braces.
  int Depth = 0;
  size_t Start = 0;
  // Runs one position past the last character so that the end of the text closes the last
  // alternative just as a bar does.
  for (size_t I = 0; I <= S.size(); ++I) {
    if (I == S.size() || (S[I] == u'|' && Depth == 0)) {
      // Empty pieces are dropped, so an empty text or a doubled bar does not create an empty key
      // in the maps.
      if (I > Start) ExpandChoices(S.substr(Start, I - Start), Out);
      Start = I + 1;
    } else if (S[I] == u'{') {
      // While the depth is above 0 a bar does not split. With a brace left open the rest of the
      // text stays one piece, and ExpandChoices then raises the error.
      ++Depth;
    } else if (S[I] == u'}') {
      --Depth;
    }
  }
  return Out;
}

TFormSource FindFormSource(TDocumentFormat AFormat, const std::u16string& AElementPath,
                           const std::u16string& AAttribute) {
  // Positions of repeated elements ("СведТов[3]") go; the last one is the goods item.
  std::u16string Path;
  // Paths without a position mean the first item.
  int Item = 1;
  for (size_t I = 0; I < AElementPath.size(); ++I) {
    if (AElementPath[I] != u'[') {
      Path += AElementPath[I];
      continue;
    }
    size_t Close = AElementPath.find(u']', I);
    // An unclosed bracket gives the empty source, the same answer as for a path nobody listed: the
    // path comes from outside the tables, so it is not treated as a programming error.
    if (Close == std::u16string::npos) return {};
    int N = 0;
    for (size_t K = I + 1; K < Close; ++K) {
      // The size is tested before the multiplication. N is at most 100000000 there, so the next
      // value is at most 1000000009 and fits an int; a longer number is refused at its next digit.
      // Signs and letters are refused too.
      if (AElementPath[K] < u'0' || AElementPath[K] > u'9' || N > 100000000) return {};
      N = N * 10 + (AElementPath[K] - u'0');
    }
    Item = N;
    // Continues after the bracket, so the position leaves no trace in the path. "СведТов[3]"
    // becomes "СведТов" with item 3.
    I = Close;
  }
  // Must match the spelling of the tables: attributes follow "/@", and the text of an element is
  // found under the element's own path, as with "СумНал/СумНал".
  const std::u16string Key = AAttribute.empty() ? Path : Path + u"/@" + AAttribute;
  const auto& Map = SourcesByPath(AFormat);
  auto It = Map.find(Key);
  // No entry is an ordinary result, since the document also holds fixed texts that come from no
  // cell, such as the 5.01 place "НаимОсн".
  if (It == Map.end()) return {};
  const std::vector<const TFormField*>& Fields = It->second.Fields;
  // A place a derived value shares with a field is named by the derived value: column L, which
  // an invoice holds to M − J, shares the row tax's place with that difference, which gives it
  // wherever L is empty or not read.
  if (Fields.empty() || It->second.Derived) return {nullptr, {}, Item, It->second.Derived};
  // A goods item's number stays with a goods field and with a value derived row by row.
  return {Fields[0], Fields, Fields[0]->Repeated() ? Item : 1, nullptr};
}

std::u16string FormSourceText(const TFormSource& ASource) {
  // Has to come first: for a derived value FindFormSource leaves the field list empty, and the
  // next test would return an empty text for it.
  if (ASource.Derived) return DerivedSource(*ASource.Derived, ASource.Item);
  const std::vector<const TFormField*>& Fields = ASource.Fields;
  if (Fields.empty()) return {};
  const int Item = ASource.Item;
  // The common case. Price of item 1, for instance, is named by its sheet and its cell in column
  // G.
  if (Fields.size() == 1) return FieldCellName(*Fields[0], Item);
  // A value joined from several cells: all of them, on one sheet as one name.
  std::u16string Cells;
  bool OneSheet = true;
  // Decided before any name is written, because it changes how each cell is written: short when
  // the sheet can be named once in front, in full when the cells lie on different sheets.
  for (const TFormField* Fld : Fields) OneSheet = OneSheet && Fld->Sheet == Fields[0]->Sheet;
  for (size_t I = 0; I < Fields.size(); ++I) {
    const std::u16string Cell =
        OneSheet ? A1Name(FieldRow(*Fields[I], Item), Fields[I]->Col) : FieldCellName(*Fields[I], Item);
    // Nothing stands before the first cell, " и " before the last and a comma before those
    // between. The three fields behind "@ДопСведПодп" give D143, D151 and D153, joined as "X, Y и
    // Z" in the order the sort in SourcesByPath set.
    Cells += (I == 0 ? u"" : I + 1 == Fields.size() ? u" и " : u", ") + Cell;
  }
  return OneSheet ? SheetName(Fields[0]->Sheet) + u", ячейки " + Cells : Cells;
}

std::u16string FormSourceOf(TDocumentFormat AFormat, const std::u16string& AElementPath,
                            const std::u16string& AAttribute) {
  // Shortcut for callers that want the wording alone; an unknown path comes back as an empty text.
  return FormSourceText(FindFormSource(AFormat, AElementPath, AAttribute));
}

std::span<const TFormFieldId> IdentifyingFields() {
  // Static, because the span returned below only points at the array and would dangle if the array
  // ended with the call.
  static constexpr TFormFieldId kIdentifying[] = {
      F::SenderId,      F::ReciverId,     F::SenderName,    F::DeliveryNoteDate,
      F::SalerFirmName, F::SalerSurname,  F::BuyerFirmName, F::BuyerSurname,
  };
  return kIdentifying;
}

// Writes the tables as tab-separated text, with a row for each field, caption and derived value.
// The content follows from the tables alone, so a changed cell, path or label shows up as a
// changed line in the export.
void WriteFormLayout(std::ostream& AOut) {
  AOut << "# The delivery-note form as the program reads it, exported from app/uFormLayout.cpp.\n"
          "# Rows and columns count from 0; \"repeated\" fields take one row per goods item from the\n"
          "# given row on. Regenerate with UPD_UPDATE_EXPECTED=1 and the app tests.\n";
  AOut << "kind\tname\tsheet\trow\tcol\tcell\trepeated\tconversion\tmember\tlabel\tlabel cell";
  // The number of path columns follows the number of formats. The three loops below must each
  // write as many, or the last column would shift for that kind of row.
  for (int Fmt = 0; Fmt < kDocumentFormatCount; ++Fmt) AOut << "\tpath " << DocumentFormatName(TDocumentFormat(Fmt));
  AOut << "\tcell kind\n";
  for (const TFormField& Fld : kFields) {
    std::string Member = MemberPath(Fld.Name);
    // A field may fill two members from one cell. The country does, and its row reads
    // "Goods[].Country, Goods[].CountryCode".
    if (Fld.DerivedMember) Member += ", " + MemberPath(Fld.DerivedName);
    AOut << "field\t" << Fld.Name << '\t' << Fld.Sheet << '\t' << Fld.Row << '\t' << Fld.Col << '\t'
         << Tsv(A1Name(Fld.Row, Fld.Col)) << '\t' << (Fld.Repeated() ? "yes" : "no") << '\t'
         << ConversionName(Fld.Conversion) << '\t' << Member << '\t'
         << Tsv(Fld.Label) << '\t' << Tsv(A1Name(LabelRow(Fld), LabelCol(Fld)));
    for (int Fmt = 0; Fmt < kDocumentFormatCount; ++Fmt) AOut << '\t' << TsvPath(Fld.Paths[Fmt]);
    const TCellSpec Spec = FieldCellSpec(Fld.Id);
    AOut << '\t' << CellKindName(Spec.Kind);
    // Zero lengths are skipped; a space goes before the first length and a slash before a
    // different second one, so lengths 10 and 12 print as "code 10/12" and 9 and 0 as "code 9".
    for (int L : Spec.Lengths)
      if (L > 0) AOut << (L == Spec.Lengths[0] ? " " : "/") << L;
    AOut << "\n";
  }
  for (const TFormCaption& Cap : kCaptions) {
    // Dashes fill the columns that mean nothing for a caption, and its text stands in the label
    // column, so that a reader can split every row of the export at the same positions.
    AOut << "caption\t-\t" << Cap.Sheet << '\t' << Cap.Row << '\t' << Cap.Col << '\t' << Tsv(A1Name(Cap.Row, Cap.Col))
         << "\tno\t-\t-\t" << Tsv(Cap.Text) << "\t-";
    for (int Fmt = 0; Fmt < kDocumentFormatCount; ++Fmt) AOut << "\t-";
    AOut << "\t-\n";
  }
  for (const TDerivedValue& D : kDerived) {
    // A derived value has no cell, so sheet, row, column and cell are dashes, and the label column
    // carries the wording of DerivedSource. The member column names the total it belongs to, or a
    // dash for the file name and the row difference, which feed none.
    AOut << "derived\t-\t-\t-\t-\t-\tno\t-\t" << (D.Total ? D.TotalName : "-") << '\t' << Tsv(DerivedSource(D))
         << "\t-";
    for (int Fmt = 0; Fmt < kDocumentFormatCount; ++Fmt) AOut << '\t' << TsvPath(D.Paths[Fmt]);
    AOut << "\t-\n";
  }
}

}  // namespace upd
