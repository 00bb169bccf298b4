#include "document/uXMLDeliveryNote.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <random>
#include <system_error>

#include "document/DecimalText.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {

using TNode = xmlNode*;

const xmlChar* X(const char* aText) { return reinterpret_cast<const xmlChar*>(aText); }
const xmlChar* X(const std::string& aText) { return X(aText.c_str()); }

// Characters XML 1.0 has no way to carry, not even as a character reference. One of them in a
// cell would make the whole file unreadable, so they are left out of the text.
bool IsXmlChar(char16_t C) {
  if (C < 0x20) return C == 0x09 || C == 0x0A || C == 0x0D;
  return C != 0xFFFE && C != 0xFFFF;
}

std::string ToUtf8(const std::u16string& aText) {
  for (char16_t C : aText) {
    if (!IsXmlChar(C)) {
      std::u16string Clean;
      Clean.reserve(aText.size());
      for (char16_t D : aText)
        if (IsXmlChar(D)) Clean += D;
      return Utf16ToUtf8(Clean);
    }
  }
  return Utf16ToUtf8(aText);
}

bool IsElement(TNode aNode, const char* aName) {
  return aNode->type == XML_ELEMENT_NODE && xmlStrEqual(aNode->name, X(aName));
}

TNode FindChild(TNode aParent, const char* aName) {
  for (TNode C = aParent->children; C; C = C->next)
    if (IsElement(C, aName)) return C;
  return nullptr;
}

TNode AppendChild(TNode aParent, const char* aName) {
  TNode N = xmlNewDocNode(aParent->doc, nullptr, X(aName), nullptr);
  if (!N) throw Exception("Недостаточно памяти для XML-документа");
  xmlAddChild(aParent, N);
  return N;
}

// The first child element of that name; a missing one is created at the end of the parent, so
// a block removed earlier comes back when a later call has data for it.
TNode Child(TNode aParent, const char* aName) {
  TNode N = FindChild(aParent, aName);
  return N ? N : AppendChild(aParent, aName);
}

TNode Path(TNode aFrom, std::initializer_list<const char*> aNames) {
  TNode N = aFrom;
  for (const char* Name : aNames) N = Child(N, Name);
  return N;
}

void RemoveChild(TNode aParent, const char* aName) {
  if (TNode N = FindChild(aParent, aName)) {
    xmlUnlinkNode(N);
    xmlFreeNode(N);
  }
}

void SetAttrUtf8(TNode aNode, const char* aName, const std::string& aValue) {
  if (!xmlSetProp(aNode, X(aName), X(aValue))) throw Exception("Недостаточно памяти для XML-документа");
}

void SetAttr(TNode aNode, const char* aName, const std::u16string& aValue) {
  SetAttrUtf8(aNode, aName, ToUtf8(aValue));
}

// Returns whether the attribute was written.
bool SetAttrIfNotBlank(TNode aNode, const char* aName, const std::u16string& aValue) {
  if (IsBlank(aValue)) return false;
  SetAttr(aNode, aName, aValue);
  return true;
}

void SetText(TNode aNode, const std::string& aUtf8) {
  while (TNode C = aNode->children) {
    xmlUnlinkNode(C);
    xmlFreeNode(C);
  }
  TNode T = xmlNewDocText(aNode->doc, X(aUtf8));
  if (!T) throw Exception("Недостаточно памяти для XML-документа");
  xmlAddChild(aNode, T);
}

std::string IntText(int32_t aValue) { return std::to_string(aValue); }

// The file identifier: the file name without the folders and without the extension. "\" and
// ":" part a Windows path, "/" ours.
std::u16string FileIdentifier(const std::u16string& aPath) {
  auto IsDelimiter = [](char16_t C) { return C == u'\\' || C == u'/' || C == u':'; };
  size_t NameStart = 0;
  for (size_t I = aPath.size(); I > 0; --I)
    if (IsDelimiter(aPath[I - 1])) {
      NameStart = I;
      break;
    }
  std::u16string Name = Trim(aPath.substr(NameStart));
  // The extension is taken from the untrimmed path, so trailing blanks count in its length.
  size_t ExtLen = 0;
  size_t Dot = aPath.rfind(u'.');
  if (Dot != std::u16string::npos && Dot >= NameStart) ExtLen = aPath.size() - Dot;
  if (ExtLen <= Name.size()) Name.erase(Name.size() - ExtLen);
  return Name;
}

[[noreturn]] void RaiseSaveError(const std::string& aPath, int aError) {
  throw Exception("Не удалось записать XML-файл \"" + aPath + "\": " + std::generic_category().message(aError));
}

std::string RandomHex() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device Rd;
  std::string S;
  for (int I = 0; I < 4; ++I) {
    unsigned V = Rd();
    for (int J = 0; J < 4; ++J, V >>= 4) S += kHex[V & 15];
  }
  return S;
}

// Writes the bytes to a fresh file in the target's folder and only then gives it the target's
// name, so that the name never holds a half-written document: an interrupted or failed save
// leaves either the old file or none.
void WriteFileAtomically(const std::string& aPath, const char* aData, size_t aSize) {
  size_t Slash = aPath.rfind('/');
  std::string Folder = Slash == std::string::npos ? std::string() : aPath.substr(0, Slash + 1);
  std::string Temp;
  int Fd = -1;
  for (int Attempt = 0; Fd < 0; ++Attempt) {
    Temp = Folder + ".upd-" + RandomHex() + ".xml.tmp";
    Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd < 0 && (errno != EEXIST || Attempt >= 16)) RaiseSaveError(aPath, errno);
  }
  auto Fail = [&](int aError) {
    if (Fd >= 0) ::close(Fd);
    ::unlink(Temp.c_str());
    RaiseSaveError(aPath, aError);
  };
  size_t Done = 0;
  while (Done < aSize) {
    ssize_t N = ::write(Fd, aData + Done, aSize - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (N == 0) Fail(EIO);
    Done += static_cast<size_t>(N);
  }
  if (::fsync(Fd) != 0) Fail(errno);
  int Closed = ::close(Fd);
  Fd = -1;
  if (Closed != 0) Fail(errno);
  if (::rename(Temp.c_str(), aPath.c_str()) != 0) Fail(errno);
  // Make the new name itself durable; a folder that cannot be synced is no failure of the save.
  int Dir = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    (void)::fsync(Dir);
    ::close(Dir);
  }
}

struct TParty {
  const std::u16string& FirmName;
  const std::u16string& ITN;
  const std::u16string& StateRegistration;
  const std::u16string& RegistrationReasonCode;
  const std::u16string& OtherInfo;
  const std::u16string& Surname;
  const std::u16string& Name;
  const std::u16string& PatrName;
  const std::u16string& AddrIndex;
  const std::u16string& AddrRegionCode;
  const std::u16string& AddrDistrict;
  const std::u16string& AddrCity;
  const std::u16string& AddrLocality;
  const std::u16string& AddrStreet;
  const std::u16string& AddrHouse;
  const std::u16string& AddrBuilding;
  const std::u16string& AddrApartament;
  const std::u16string& ContactPhone;
  const std::u16string& ContactEMail;
  const std::u16string& BankAccount;
  const std::u16string& BankName;
  const std::u16string& BankIdCode;
  const std::u16string& BankCorrAcc;
};

void FillParty(TNode aBlock, const TParty& A) {
  TNode Id = Child(aBlock, "ИдСв");
  // The branch follows the length exactly as given: stray blanks make it neither.
  const size_t L = A.ITN.size();
  if (L == 12) {
    TNode Ip = Child(Id, "СвИП");
    SetAttr(Ip, "ИННФЛ", A.ITN);
    SetAttrIfNotBlank(Ip, "СвГосРегИП", A.StateRegistration);
    SetAttrIfNotBlank(Ip, "ИныеСвед", A.OtherInfo);
    TNode Fio = Child(Ip, "ФИО");
    SetAttr(Fio, "Фамилия", A.Surname);
    SetAttr(Fio, "Имя", A.Name);
    SetAttrIfNotBlank(Fio, "Отчество", A.PatrName);
  } else {
    RemoveChild(Id, "СвИП");
  }
  if (L == 10) {
    TNode Ul = Child(Id, "СвЮЛУч");
    SetAttr(Ul, "НаимОрг", A.FirmName);
    SetAttr(Ul, "ИННЮЛ", A.ITN);
    SetAttrIfNotBlank(Ul, "КПП", A.RegistrationReasonCode);
  } else {
    RemoveChild(Id, "СвЮЛУч");
  }

  TNode Adr = Path(aBlock, {"Адрес", "АдрРФ"});
  bool AnyAddress = false;
  AnyAddress |= SetAttrIfNotBlank(Adr, "Индекс", A.AddrIndex);
  AnyAddress |= SetAttrIfNotBlank(Adr, "КодРегион", A.AddrRegionCode);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Район", A.AddrDistrict);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Город", A.AddrCity);
  AnyAddress |= SetAttrIfNotBlank(Adr, "НаселПункт", A.AddrLocality);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Улица", A.AddrStreet);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Дом", A.AddrHouse);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Корпус", A.AddrBuilding);
  AnyAddress |= SetAttrIfNotBlank(Adr, "Кварт", A.AddrApartament);
  if (!AnyAddress) RemoveChild(aBlock, "Адрес");

  TNode Contact = Child(aBlock, "Контакт");
  bool AnyContact = false;
  AnyContact |= SetAttrIfNotBlank(Contact, "Тлф", A.ContactPhone);
  AnyContact |= SetAttrIfNotBlank(Contact, "ЭлПочта", A.ContactEMail);
  if (!AnyContact) RemoveChild(aBlock, "Контакт");

  TNode BankDetails = Child(aBlock, "БанкРекв");
  TNode Bank = Child(BankDetails, "СвБанк");
  bool AnyBank = false;
  AnyBank |= SetAttrIfNotBlank(Bank, "НаимБанк", A.BankName);
  AnyBank |= SetAttrIfNotBlank(Bank, "БИК", A.BankIdCode);
  AnyBank |= SetAttrIfNotBlank(Bank, "КорСчет", A.BankCorrAcc);
  if (!AnyBank) RemoveChild(BankDetails, "СвБанк");
  bool AnyAccount = SetAttrIfNotBlank(BankDetails, "НомерСчета", A.BankAccount);
  if (!AnyBank && !AnyAccount) RemoveChild(aBlock, "БанкРекв");
}

// The party's pre-created subtree: identification (entrepreneur, then legal entity), address,
// contacts, bank details.
void AppendPartySkeleton(TNode aBlock) {
  TNode Id = AppendChild(aBlock, "ИдСв");
  AppendChild(AppendChild(Id, "СвИП"), "ФИО");
  AppendChild(Id, "СвЮЛУч");
  AppendChild(AppendChild(aBlock, "Адрес"), "АдрРФ");
  AppendChild(aBlock, "Контакт");
  AppendChild(AppendChild(aBlock, "БанкРекв"), "СвБанк");
}

}  // namespace

void TXMLDeliveryNote::TDocFree::operator()(_xmlDoc* aDoc) const { xmlFreeDoc(aDoc); }

TXMLDeliveryNote::TXMLDeliveryNote(const std::u16string& aFileName) : FileName(aFileName) {
  xmlInitParser();
  Document.reset(xmlNewDoc(X("1.0")));
  if (!Document) throw Exception("Недостаточно памяти для XML-документа");
  FActive = true;

  TNode Root = xmlNewDocNode(Document.get(), nullptr, X("Файл"), nullptr);
  if (!Root) throw Exception("Недостаточно памяти для XML-документа");
  xmlDocSetRootElement(Document.get(), Root);
  // Real namespace declarations, so that the file reads back with them as such.
  xmlNewNs(Root, X("http://www.w3.org/2001/XMLSchema"), X("xsd"));
  xmlNewNs(Root, X("http://www.w3.org/2001/XMLSchema-instance"), X("xsi"));
  SetAttr(Root, "ИдФайл", FileIdentifier(FileName));
  SetAttrUtf8(Root, "ВерсПрог", "1.0");
  SetAttrUtf8(Root, "ВерсФорм", "5.01");

  TNode Flow = AppendChild(Root, "СвУчДокОбор");
  AppendChild(Flow, "СвОЭДОтпр");

  TNode Doc = AppendChild(Root, "Документ");
  TNode Invoice = AppendChild(Doc, "СвСчФакт");
  AppendPartySkeleton(AppendChild(Invoice, "СвПрод"));
  AppendPartySkeleton(AppendChild(Invoice, "ГрузПолуч"));
  AppendPartySkeleton(AppendChild(Invoice, "СвПокуп"));
  AppendChild(Invoice, "ДопСвФХЖ1");
  AppendChild(Doc, "ТаблСчФакт");
  TNode Transfer = AppendChild(Doc, "СвПродПер");
  TNode Per = AppendChild(Transfer, "СвПер");
  SetAttrUtf8(Per, "СодОпер", "Товары переданы");
  TNode Basis = AppendChild(Per, "ОснПер");
  SetAttrUtf8(Basis, "НаимОсн", "Без документа-основания");
  AppendChild(Per, "СвПерВещи");
  AppendChild(Transfer, "ИнфПолФХЖ3");
}

TXMLDeliveryNote::~TXMLDeliveryNote() = default;

void TXMLDeliveryNote::SetInfoDocFlowMembers(const std::u16string& aSenderId, const std::u16string& aReciverId,
                                             const std::u16string& aOperatorName,
                                             const std::u16string& aOperatorITN, const std::u16string& aOperatorId) {
  if (!FActive) return;
  TNode Flow = Path(xmlDocGetRootElement(Document.get()), {"СвУчДокОбор"});
  SetAttr(Flow, "ИдОтпр", aSenderId);
  SetAttr(Flow, "ИдПол", aReciverId);
  TNode Operator = Child(Flow, "СвОЭДОтпр");
  SetAttr(Operator, "НаимОрг", aOperatorName);
  SetAttr(Operator, "ИННЮЛ", aOperatorITN);
  SetAttr(Operator, "ИдЭДО", aOperatorId);
}

void TXMLDeliveryNote::SetInfoDocDeliveryNote(const std::u16string& aSenderName, const std::u16string& aCurrencyName,
                                              const std::u16string& aDeliveryNoteNumber,
                                              const std::u16string& aCurrenceClassificationCode,
                                              TDateTime aDeliveryNoteDate) {
  if (!FActive) return;
  TNode Doc = Path(xmlDocGetRootElement(Document.get()), {"Документ"});
  SetAttrUtf8(Doc, "КНД", "1115131");
  SetAttrUtf8(Doc, "Функция", "ДОП");
  SetAttrUtf8(Doc, "ПоФактХЖ",
              "Документ об отгрузке товаров (выполнении работ), передаче имущественных прав "
              "(документ об оказании услуг)");
  SetAttrUtf8(Doc, "НаимДокОпр",
              "Документ об отгрузке товаров (выполнении работ), передаче имущественных прав "
              "(Документ об оказании услуг)");
  // The full stops are literal in these formats, so the regional separators play no part.
  SetAttr(Doc, "ДатаИнфПр", FormatDateTime(u"dd.mm.yyyy", Now()));
  SetAttr(Doc, "ВремИнфПр", FormatDateTime(u"hh.nn.ss", Now()));
  SetAttr(Doc, "НаимЭконСубСост", aSenderName);

  TNode Invoice = Child(Doc, "СвСчФакт");
  SetAttr(Invoice, "НомерСчФ", aDeliveryNoteNumber);
  SetAttr(Invoice, "ДатаСчФ", FormatDateTime(u"dd.mm.yyyy", std::trunc(aDeliveryNoteDate)));
  SetAttr(Invoice, "КодОКВ", aCurrenceClassificationCode);
  SetAttr(Child(Invoice, "ДопСвФХЖ1"), "НаимОКВ", aCurrencyName);
}

void TXMLDeliveryNote::SetInfoSaler(
    const std::u16string& aSalerFirmName, const std::u16string& aSalerITN,
    const std::u16string& aSalerStateRegistration, const std::u16string& aSalerRegistrationReasonCode,
    const std::u16string& aSalerOtherInfo, const std::u16string& aSalerSurname, const std::u16string& aSalerName,
    const std::u16string& aSalerPatrName, const std::u16string& aSalerAddrIndex,
    const std::u16string& aSalerAddrRegionCode, const std::u16string& aSalerAddrDistrict,
    const std::u16string& aSalerAddrCity, const std::u16string& aSalerAddrLocality,
    const std::u16string& aSalerAddrStreet, const std::u16string& aSalerAddrHouse,
    const std::u16string& aSalerAddrBuilding, const std::u16string& aSalerAddrApartament,
    const std::u16string& aSalerContactPhone, const std::u16string& aSalerContactEMail,
    const std::u16string& aSalerBankAccount, const std::u16string& aSalerBankName,
    const std::u16string& aSalerBankIdCode, const std::u16string& aSalerBankCorrAcc) {
  if (!FActive) return;
  FillParty(Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвСчФакт", "СвПрод"}),
            TParty{aSalerFirmName, aSalerITN, aSalerStateRegistration, aSalerRegistrationReasonCode,
                   aSalerOtherInfo, aSalerSurname, aSalerName, aSalerPatrName, aSalerAddrIndex,
                   aSalerAddrRegionCode, aSalerAddrDistrict, aSalerAddrCity, aSalerAddrLocality, aSalerAddrStreet,
                   aSalerAddrHouse, aSalerAddrBuilding, aSalerAddrApartament, aSalerContactPhone,
                   aSalerContactEMail, aSalerBankAccount, aSalerBankName, aSalerBankIdCode, aSalerBankCorrAcc});
}

void TXMLDeliveryNote::SetInfoReciver(
    const std::u16string& aReciverFirmName, const std::u16string& aReciverITN,
    const std::u16string& aReciverStateRegistration, const std::u16string& aReciverRegistrationReasonCode,
    const std::u16string& aReciverOterInfo, const std::u16string& aReciverSurname,
    const std::u16string& aReciverName, const std::u16string& aReciverPatrName,
    const std::u16string& aReciverAddrIndex, const std::u16string& aReciverAddrRegionCode,
    const std::u16string& aReciverAddrDistrict, const std::u16string& aReciverAddrCity,
    const std::u16string& aReciverAddrLocality, const std::u16string& aReciverAddrStreet,
    const std::u16string& aReciverAddrHouse, const std::u16string& aReciverAddrBuilding,
    const std::u16string& aReciverAddrApartament, const std::u16string& aReciverContactPhone,
    const std::u16string& aReciverContactEMail, const std::u16string& aReciverBankAccount,
    const std::u16string& aReciverBankName, const std::u16string& aReciverBankIdCode,
    const std::u16string& aReciverBankCorrAcc) {
  if (!FActive) return;
  FillParty(Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвСчФакт", "ГрузПолуч"}),
            TParty{aReciverFirmName, aReciverITN, aReciverStateRegistration, aReciverRegistrationReasonCode,
                   aReciverOterInfo, aReciverSurname, aReciverName, aReciverPatrName, aReciverAddrIndex,
                   aReciverAddrRegionCode, aReciverAddrDistrict, aReciverAddrCity, aReciverAddrLocality,
                   aReciverAddrStreet, aReciverAddrHouse, aReciverAddrBuilding, aReciverAddrApartament,
                   aReciverContactPhone, aReciverContactEMail, aReciverBankAccount, aReciverBankName,
                   aReciverBankIdCode, aReciverBankCorrAcc});
}

void TXMLDeliveryNote::SetInfoBuyer(
    const std::u16string& aBuyerFirmName, const std::u16string& aBuyerITN,
    const std::u16string& aBuyerStateRegistration, const std::u16string& aBuyerRegistrationReasonCode,
    const std::u16string& aBuyerOtherInfo, const std::u16string& aBuyerSurname, const std::u16string& aBuyerName,
    const std::u16string& aBuyerPatrName, const std::u16string& aBuyerAddrIndex,
    const std::u16string& aBuyerAddrRegionCode, const std::u16string& aBuyerAddrDistrict,
    const std::u16string& aBuyerAddrCity, const std::u16string& aBuyerAddrLocality,
    const std::u16string& aBuyerAddrStreet, const std::u16string& aBuyerAddrHouse,
    const std::u16string& aBuyerAddrBuilding, const std::u16string& aBuyerAddrApartament,
    const std::u16string& aBuyerContactPhone, const std::u16string& aBuyerContactEMail,
    const std::u16string& aBuyerBankAccount, const std::u16string& aBuyerBankName,
    const std::u16string& aBuyerBankIdCode, const std::u16string& aBuyerBankCorrAcc, bool IsReciverAlso) {
  if (!FActive) return;
  TNode Invoice = Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвСчФакт"});
  FillParty(Child(Invoice, "СвПокуп"),
            TParty{aBuyerFirmName, aBuyerITN, aBuyerStateRegistration, aBuyerRegistrationReasonCode,
                   aBuyerOtherInfo, aBuyerSurname, aBuyerName, aBuyerPatrName, aBuyerAddrIndex,
                   aBuyerAddrRegionCode, aBuyerAddrDistrict, aBuyerAddrCity, aBuyerAddrLocality, aBuyerAddrStreet,
                   aBuyerAddrHouse, aBuyerAddrBuilding, aBuyerAddrApartament, aBuyerContactPhone,
                   aBuyerContactEMail, aBuyerBankAccount, aBuyerBankName, aBuyerBankIdCode, aBuyerBankCorrAcc});
  if (IsReciverAlso) RemoveChild(Invoice, "ГрузПолуч");
}

void TXMLDeliveryNote::AddInfoGood(int32_t aOrdNumber, const std::u16string& aGoodName,
                                   const std::u16string& aUnitCode, long double aGoodAmount, long double aGoodPrice,
                                   long double aGoodsPriceWithoutTax, const std::u16string& aTaxValue,
                                   long double aGoodsPriceWithTax, const std::u16string& aOriginCountryCode,
                                   const std::u16string& aChDeclaration, const std::u16string& aGoodsType,
                                   const std::u16string& aGoodCode, const std::u16string& aUnit,
                                   const std::u16string& aOriginCountry, const std::u16string& aGoodArtikul) {
  if (!FActive) return;
  TNode Table = Path(xmlDocGetRootElement(Document.get()), {"Документ", "ТаблСчФакт"});
  TNode Row = AppendChild(Table, "СведТов");
  SetAttrUtf8(Row, "НомСтр", IntText(aOrdNumber));
  SetAttr(Row, "НаимТов", aGoodName);
  if (!aUnitCode.empty())
    SetAttr(Row, "ОКЕИ_Тов", aUnitCode);
  else
    SetAttrUtf8(Row, "ДефОКЕИ_Тов", "-");
  SetAttrUtf8(Row, "КолТов", QuantityText(aGoodAmount));
  SetAttrUtf8(Row, "ЦенаТов", DecimalText(aGoodPrice));
  SetAttrUtf8(Row, "СтТовБезНДС", DecimalText(aGoodsPriceWithoutTax));
  SetAttr(Row, "НалСт", aTaxValue);
  SetAttrUtf8(Row, "СтТовУчНал", DecimalText(aGoodsPriceWithTax));

  SetText(AppendChild(AppendChild(Row, "Акциз"), "БезАкциз"), "без акциза");
  SetText(AppendChild(AppendChild(Row, "СумНал"), "БезНДС"), "без НДС");

  const bool HasDeclaration = !IsBlank(aChDeclaration);
  if (HasDeclaration && !IsBlank(aOriginCountryCode)) {
    TNode Customs = AppendChild(Row, "СвТД");
    SetAttr(Customs, "КодПроисх", aOriginCountryCode);
    SetAttr(Customs, "НомерТД", aChDeclaration);
  }

  TNode More = AppendChild(Row, "ДопСведТов");
  SetAttr(More, "ПрТовРаб", aGoodsType);
  SetAttr(More, "КодТов", aGoodCode);
  if (!IsBlank(aUnit) || !IsBlank(aUnitCode)) SetAttr(More, "НаимЕдИзм", aUnit);
  if (HasDeclaration && !IsBlank(aOriginCountry)) SetAttr(More, "КрНаимСтрПр", aOriginCountry);
  if (!aGoodArtikul.empty()) SetAttr(More, "АртикулТов", aGoodArtikul);
}

void TXMLDeliveryNote::FinInfoGoods(long double aGoodsPriceWithoutTax, long double aGoodsPriceWithTax,
                                    long double aGoodsTaxSum, long double aGoodsNetWeight) {
  if (!FActive) return;
  TNode Table = Path(xmlDocGetRootElement(Document.get()), {"Документ", "ТаблСчФакт"});
  TNode Total = AppendChild(Table, "ВсегоОпл");
  SetAttrUtf8(Total, "СтТовБезНДСВсего", DecimalText(aGoodsPriceWithoutTax));
  SetAttrUtf8(Total, "СтТовУчНалВсего", DecimalText(aGoodsPriceWithTax));
  SetText(AppendChild(AppendChild(Total, "СумНалВсего"), "СумНал"), DecimalText(aGoodsTaxSum));
  if (aGoodsNetWeight > 0) SetText(AppendChild(Total, "КолНеттоВс"), DecimalText(aGoodsNetWeight));
}

void TXMLDeliveryNote::AddInfoSigner(TSignerType aSignerType, const std::u16string& aFirmName,
                                     const std::u16string& aStateRegistration, const std::u16string& aAuthority,
                                     const std::u16string& aStatus, const std::u16string& aAuthorityBasis,
                                     const std::u16string& aAuthorityBasisOfCompany, const std::u16string& aITN,
                                     const std::u16string& aOtherInfo, const std::u16string& aSignerJob,
                                     const std::u16string& aSignerSurname, const std::u16string& aSignerName,
                                     const std::u16string& aSignerPatrName) {
  if (!FActive) return;
  // A kind outside the enumeration would leave a signer without a person: refuse it up front.
  if (aSignerType != stPhysicalEntity && aSignerType != stIndividualEmployer && aSignerType != stLegalEntity)
    throw Exception("Неизвестный вид подписанта: " + std::to_string(static_cast<int>(aSignerType)));

  TNode Signer = AppendChild(Path(xmlDocGetRootElement(Document.get()), {"Документ"}), "Подписант");
  SetAttr(Signer, "ОблПолн", aAuthority);
  SetAttr(Signer, "Статус", aStatus);
  SetAttr(Signer, "ОснПолн", aAuthorityBasis);
  // The exchange format keeps the organisation's authority basis on the signer itself, next to
  // the signer's own basis, whichever kind the signer is.
  SetAttrIfNotBlank(Signer, "ОснПолнОрг", aAuthorityBasisOfCompany);

  TNode Person = nullptr;
  switch (aSignerType) {
    case stPhysicalEntity:
      Person = AppendChild(Signer, "ФЛ");
      SetAttrIfNotBlank(Person, "ГосРегИПВыдДов", aStateRegistration);
      SetAttrIfNotBlank(Person, "ИННФЛ", aITN);
      SetAttrIfNotBlank(Person, "ИныеСвед", aOtherInfo);
      break;
    case stIndividualEmployer:
      Person = AppendChild(Signer, "ИП");
      if (!aITN.empty())
        SetAttr(Person, "ИННФЛ", aITN);
      else
        SetAttrUtf8(Person, "ДефИННФЛ", "-");
      SetAttrIfNotBlank(Person, "СвГосРегИП", aStateRegistration);
      SetAttrIfNotBlank(Person, "ИныеСвед", aOtherInfo);
      break;
    case stLegalEntity:
      Person = AppendChild(Signer, "ЮЛ");
      SetAttrIfNotBlank(Person, "ГосРегИПВыдДов", aStateRegistration);
      SetAttr(Person, "ИННЮЛ", aITN);
      SetAttrIfNotBlank(Person, "НаимОрг", aFirmName);
      SetAttr(Person, "Должн", aSignerJob);
      SetAttrIfNotBlank(Person, "ИныеСвед", aOtherInfo);
      break;
  }
  TNode Fio = AppendChild(Person, "ФИО");
  SetAttr(Fio, "Фамилия", aSignerSurname);
  SetAttr(Fio, "Имя", aSignerName);
  SetAttr(Fio, "Отчество", aSignerPatrName);
}

void TXMLDeliveryNote::SetPersonPassedGoods(const std::u16string& aPosition, const std::u16string& aSurname,
                                            const std::u16string& aName, const std::u16string& aPatronymic) {
  if (!FActive) return;
  TNode Per = Path(xmlDocGetRootElement(Document.get()), {"Документ", "СвПродПер", "СвПер"});
  TNode Employee = AppendChild(AppendChild(Per, "СвЛицПер"), "РабОргПрод");
  SetAttr(Employee, "Должность", aPosition);
  TNode Fio = AppendChild(Employee, "ФИО");
  SetAttr(Fio, "Фамилия", aSurname);
  SetAttr(Fio, "Имя", aName);
  SetAttr(Fio, "Отчество", aPatronymic);
}

void TXMLDeliveryNote::Save() {
  FActive = true;
  // libxml2's own serializer, as its file saving uses it (declaration, two-space indentation,
  // character references for what windows-1251 lacks); the file itself is written here so that
  // it can be written atomically.
  xmlChar* Text = nullptr;
  int Size = 0;
  xmlDocDumpFormatMemoryEnc(Document.get(), &Text, &Size, "windows-1251", 1);
  std::unique_ptr<xmlChar, void (*)(void*)> Guard(Text, [](void* P) { xmlFree(P); });
  std::string Path = Utf16ToUtf8(FileName);
  if (!Text || Size <= 0)
    throw Exception("Не удалось записать XML-файл \"" + Path + "\": документ не переводится в кодировку windows-1251");
  WriteFileAtomically(Path, reinterpret_cast<const char*>(Text), static_cast<size_t>(Size));
}

}  // namespace upd
