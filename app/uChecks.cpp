#include "app/uChecks.h"

#include <cmath>
#include <map>
#include <regex>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

namespace {

bool AllDigits(const std::u16string& S, size_t ALen) {
  if (S.size() != ALen) return false;
  for (char16_t C : S)
    if (C < u'0' || C > u'9') return false;
  return true;
}

int Digit(char16_t C) { return C - u'0'; }

int WeightedMod11(const std::u16string& S, const std::vector<int>& W) {
  int Sum = 0;
  for (size_t I = 0; I < W.size(); ++I) Sum += Digit(S[I]) * W[I];
  return Sum % 11 % 10;
}

// The key of an account: weights 7, 1, 3 over the 23 digits of (three digits from the bank code)
// + account; the sum of the last digits of the products must end in 0.
bool AccountKeyOk(const std::u16string& APrefix3, const std::u16string& AAccount) {
  std::u16string S = APrefix3 + AAccount;
  static const int W[3] = {7, 1, 3};
  int Sum = 0;
  for (size_t I = 0; I < S.size(); ++I) Sum += (Digit(S[I]) * W[I % 3]) % 10;
  return Sum % 10 == 0;
}

std::u16string A1(int ARow, int ACol) { return std::u16string(1, static_cast<char16_t>(u'A' + ACol)) + IntToStr(ARow + 1); }
std::u16string Where(int ASheet, int ARow, int ACol) {
  return u"Лист " + IntToStr(ASheet) + u", ячейка " + A1(ARow, ACol);
}

}  // namespace

bool IsValidITN(const std::u16string& S) {
  if (AllDigits(S, 10)) return WeightedMod11(S, {2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(S[9]);
  if (AllDigits(S, 12))
    return WeightedMod11(S, {7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(S[10]) &&
           WeightedMod11(S, {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(S[11]);
  return false;
}

bool IsValidKPP(const std::u16string& S) {
  static const std::regex Pattern("[0-9]{4}[0-9A-Z]{2}[0-9]{3}");
  return S.size() == 9 && std::regex_match(Utf16ToUtf8(S), Pattern);
}

bool IsValidBIC(const std::u16string& S) { return AllDigits(S, 9); }

bool IsValidAccount(const std::u16string& AAccount, const std::u16string& ABIC) {
  return AllDigits(AAccount, 20) && IsValidBIC(ABIC) && AccountKeyOk(ABIC.substr(6, 3), AAccount);
}

bool IsValidCorrAccount(const std::u16string& AAccount, const std::u16string& ABIC) {
  return AllDigits(AAccount, 20) && AAccount.compare(0, 3, u"301") == 0 && IsValidBIC(ABIC) &&
         AccountKeyOk(u"0" + ABIC.substr(4, 2), AAccount);
}

std::vector<std::u16string> CheckRequisites(TSheet& H, TSheet& G) {
  std::vector<std::u16string> Out;
  auto Val = [](TSheet& S, int R, int C) -> const Variant& {
    return S.Cells()->GetCell(static_cast<uint16_t>(R), static_cast<uint16_t>(C))->Value();
  };
  auto Text = [&](int R) {
    try {
      return Trim(ValueToText(Val(H, R, 3)));
    } catch (const std::exception&) {
      return std::u16string();
    }
  };
  auto Warn = [&](int ASheet, int R, int C, const std::u16string& AWhat) {
    Out.push_back(u"Предупреждение: " + Where(ASheet, R, C) + u": " + AWhat);
  };

  struct Party { int Base; const char16_t* Who; };
  for (const Party& P : {Party{26, u"продавца"}, Party{80, u"покупателя"}}) {
    const std::u16string ITN = Text(P.Base + 2);
    if (ITN.empty()) Warn(1, P.Base + 2, 3, std::u16string(u"не заполнен ИНН ") + P.Who + u".");
    else if (!IsValidITN(ITN))
      Warn(1, P.Base + 2, 3, std::u16string(u"ИНН ") + P.Who + u" «" + ITN + u"» неверен: нужны 10 или 12 цифр с верными контрольными разрядами.");
    const std::u16string KPP = Text(P.Base + 6);
    if (!KPP.empty() && !IsValidKPP(KPP))
      Warn(1, P.Base + 6, 3, std::u16string(u"КПП ") + P.Who + u" «" + KPP + u"» не соответствует образцу (9 знаков: 4 цифры, 2 цифры или заглавные латинские буквы, 3 цифры).");
    const std::u16string BIC = Text(P.Base + 48);
    if (!BIC.empty() && !IsValidBIC(BIC))
      Warn(1, P.Base + 48, 3, std::u16string(u"БИК банка ") + P.Who + u" «" + BIC + u"» должен состоять из 9 цифр.");
    const std::u16string Account = Text(P.Base + 44);
    if (!Account.empty() && IsValidBIC(BIC) && !IsValidAccount(Account, BIC))
      Warn(1, P.Base + 44, 3, std::u16string(u"расчётный счёт ") + P.Who + u" «" + Account + u"» неверен: нужны 20 цифр с ключом, верным для БИК " + BIC + u".");
    else if (!Account.empty() && !AllDigits(Account, 20))
      Warn(1, P.Base + 44, 3, std::u16string(u"расчётный счёт ") + P.Who + u" «" + Account + u"» должен состоять из 20 цифр.");
    const std::u16string Corr = Text(P.Base + 50);
    if (!Corr.empty() && IsValidBIC(BIC) && !IsValidCorrAccount(Corr, BIC))
      Warn(1, P.Base + 50, 3, std::u16string(u"корреспондентский счёт ") + P.Who + u" «" + Corr + u"» неверен: нужны 20 цифр с ключом, верным для БИК " + BIC + u".");
    else if (!Corr.empty() && !AllDigits(Corr, 20))
      Warn(1, P.Base + 50, 3, std::u16string(u"корреспондентский счёт ") + P.Who + u" «" + Corr + u"» должен состоять из 20 цифр.");
  }
  if (std::u16string ITN = Text(138); !ITN.empty() && !IsValidITN(ITN))
    Warn(1, 138, 3, u"ИНН подписанта «" + ITN + u"» неверен: нужны 10 или 12 цифр с верными контрольными разрядами.");
  if (std::u16string ITN = Text(10); !ITN.empty() && !IsValidITN(ITN))
    Warn(1, 10, 3, u"ИНН оператора ЭДО «" + ITN + u"» неверен.");

  // The document date must be there and be a real date.
  const Variant& Date = Val(H, 23, 3);
  if (Date.IsEmpty() || (Date.IsString() && Trim(ValueToText(Date)).empty())) {
    Warn(1, 23, 3, u"не заполнена дата документа.");
  } else {
    bool Ok = false;
    try {
      long double D = ValueToReal(Date);
      TDateParts P = DecodeDateTime(static_cast<double>(D));
      Ok = D >= 1 && D < 2958466 && P.Year >= 1900;
    } catch (const std::exception&) {
    }
    if (!Ok) Warn(1, 23, 3, u"дата документа «" + ValueToText(Date) + u"» не является датой.");
  }

  // Goods rows, numbered as the conversion numbers them.
  auto Number = [&](int R, int C, long double& AOut) {
    try {
      AOut = ValueToReal(Val(G, R, C));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  for (int N = 1; N < 65536; ++N) {
    const int R = N + 2;
    long double A = 0;
    if (!Number(R, 0, A) || A != N) break;
    long double Qty = 0, Price = 0, Amount = 0;
    bool Q = Number(R, 5, Qty), P = Number(R, 6, Price), S = Number(R, 9, Amount);
    const std::u16string Pos = u"позиция №" + IntToStr(N) + u": ";
    if (!Q) Warn(2, R, 5, Pos + u"количество «" + ValueToText(Val(G, R, 5)) + u"» не является числом.");
    if (!P) Warn(2, R, 6, Pos + u"цена «" + ValueToText(Val(G, R, 6)) + u"» не является числом.");
    if (!S) Warn(2, R, 9, Pos + u"стоимость без НДС «" + ValueToText(Val(G, R, 9)) + u"» не является числом.");
    if (Q && P && S && std::fabs(static_cast<double>(Price * Qty - Amount)) > 0.01 + 1e-9)
      Warn(2, R, 9, Pos + u"стоимость без НДС " + FloatToStrGeneral(Amount) + u" не равна цене × количество (" +
                        FloatToStrGeneral(Price) + u" × " + FloatToStrGeneral(Qty) + u" = " +
                        FloatToStrGeneral(Price * Qty) + u").");
  }
  return Out;
}

namespace {

// Attribute of an element → the form cell it comes from: (sheet, row, column). Party blocks and
// goods rows are handled by rule below.
struct TCellRef { int Sheet, Row, Col; };

const std::map<std::u16string, int>& PartyOffsets() {
  static const std::map<std::u16string, int> M = {
      {u"СвЮЛУч@НаимОрг", 0},   {u"СвЮЛУч@ИННЮЛ", 2},  {u"СвИП@ИННФЛ", 2},       {u"СвИП@СвГосРегИП", 4},
      {u"СвЮЛУч@КПП", 6},       {u"СвИП@ИныеСвед", 8}, {u"ФИО@Фамилия", 10},     {u"ФИО@Имя", 12},
      {u"ФИО@Отчество", 14},    {u"АдрРФ@Индекс", 18}, {u"АдрРФ@КодРегион", 20}, {u"АдрРФ@Район", 22},
      {u"АдрРФ@Город", 24},     {u"АдрРФ@НаселПункт", 26}, {u"АдрРФ@Улица", 28}, {u"АдрРФ@Дом", 30},
      {u"АдрРФ@Корпус", 32},    {u"АдрРФ@Кварт", 34},  {u"Контакт@Тлф", 38},     {u"Контакт@ЭлПочта", 40},
      {u"БанкРекв@НомерСчета", 44}, {u"СвБанк@НаимБанк", 46}, {u"СвБанк@БИК", 48}, {u"СвБанк@КорСчет", 50},
      {u"АдрРФ@", 18},
  };
  return M;
}

const std::map<std::u16string, TCellRef>& FixedCells() {
  static const std::map<std::u16string, TCellRef> M = {
      {u"СвУчДокОбор@ИдОтпр", {1, 2, 3}},   {u"СвУчДокОбор@ИдПол", {1, 4, 3}},
      {u"СвОЭДОтпр@НаимОрг", {1, 8, 3}},    {u"СвОЭДОтпр@ИННЮЛ", {1, 10, 3}},
      {u"СвОЭДОтпр@ИдЭДО", {1, 12, 3}},     {u"Документ@НаимЭконСубСост", {1, 15, 3}},
      {u"ДопСвФХЖ1@НаимОКВ", {1, 17, 3}},   {u"СвСчФакт@КодОКВ", {1, 19, 3}},
      {u"СвСчФакт@НомерСчФ", {1, 21, 3}},   {u"СвСчФакт@ДатаСчФ", {1, 23, 3}},
      {u"Подписант@ОблПолн", {1, 146, 3}},  {u"Подписант@Статус", {1, 148, 3}},
      {u"Подписант@ОснПолн", {1, 150, 3}},  {u"Подписант@ОснПолнОрг", {1, 152, 3}},
      {u"ЮЛ@НаимОрг", {1, 136, 3}},         {u"ЮЛ@ИННЮЛ", {1, 138, 3}},
      {u"ЮЛ@Должн", {1, 144, 3}},           {u"ЮЛ@ИныеСвед", {1, 142, 3}},
      {u"ЮЛ@ГосРегИПВыдДов", {1, 140, 3}},  {u"ИП@ИННФЛ", {1, 138, 3}},
      {u"ИП@СвГосРегИП", {1, 140, 3}},      {u"ИП@ИныеСвед", {1, 142, 3}},
      {u"ФЛ@ИННФЛ", {1, 138, 3}},           {u"ФЛ@ГосРегИПВыдДов", {1, 140, 3}},
      {u"ФЛ@ИныеСвед", {1, 142, 3}},        {u"Подписант/ФИО@Фамилия", {1, 154, 3}},
      {u"Подписант/ФИО@Имя", {1, 156, 3}},  {u"Подписант/ФИО@Отчество", {1, 158, 3}},
  };
  return M;
}

const std::map<std::u16string, int>& GoodsColumns() {
  static const std::map<std::u16string, int> M = {
      {u"СведТов@НомСтр", 0},   {u"СведТов@НаимТов", 2},   {u"СведТов@ОКЕИ_Тов", 4},
      {u"СведТов@КолТов", 5},   {u"СведТов@ЦенаТов", 6},   {u"СведТов@СтТовБезНДС", 9},
      {u"СведТов@НалСт", 10},   {u"СведТов@СтТовУчНал", 12}, {u"СвТД@КодПроисх", 7},
      {u"СвТД@НомерТД", 8},     {u"ДопСведТов@КодТов", 1}, {u"ДопСведТов@НаимЕдИзм", 3},
      {u"ДопСведТов@КрНаимСтрПр", 7},
  };
  return M;
}

std::vector<std::u16string> Split(const std::u16string& APath) {
  std::vector<std::u16string> Parts;
  size_t P = 0;
  while (P <= APath.size()) {
    size_t Q = APath.find(u'/', P);
    if (Q == std::u16string::npos) Q = APath.size();
    Parts.push_back(APath.substr(P, Q - P));
    P = Q + 1;
  }
  return Parts;
}

// "СведТов[3]" → name and position (1 when there is no index).
std::u16string StepName(const std::u16string& AStep, int* AIndex = nullptr) {
  size_t B = AStep.find(u'[');
  if (AIndex) *AIndex = 1;
  if (B == std::u16string::npos) return AStep;
  if (AIndex) *AIndex = std::stoi(Utf16ToUtf8(AStep.substr(B + 1)));
  return AStep.substr(0, B);
}

}  // namespace

std::u16string CellOfSchemaProblem(const TSchemaProblem& AProblem) {
  std::vector<std::u16string> Steps = Split(AProblem.ElementPath);
  if (Steps.empty()) return {};
  const std::u16string& Attr = AProblem.Attribute;
  const std::u16string Last = StepName(Steps.back());
  const std::u16string Key = Last + u"@" + Attr;
  bool InSigner = false, InTotals = false;
  int PartyBase = -1, GoodsIndex = 0;
  for (const auto& S : Steps) {
    int Index = 1;
    std::u16string Name = StepName(S, &Index);
    if (Name == u"Подписант") InSigner = true;
    if (Name == u"ВсегоОпл") InTotals = true;
    if (Name == u"СвПрод") PartyBase = 26;
    if (Name == u"СвПокуп") PartyBase = 80;
    if (Name == u"СведТов") GoodsIndex = Index;
  }
  if (InSigner && Last == u"ФИО") {
    auto It = FixedCells().find(u"Подписант/ФИО@" + Attr);
    return It == FixedCells().end() ? u"" : Where(1, It->second.Row, It->second.Col);
  }
  if (PartyBase >= 0) {
    // An empty "ИдСв" comes from a taxpayer number of the wrong length.
    if (Last == u"ИдСв") return Where(1, PartyBase + 2, 3);
    auto It = PartyOffsets().find(Attr.empty() && Last == u"АдрРФ" ? u"АдрРФ@" : Key);
    if (It != PartyOffsets().end()) return Where(1, PartyBase + It->second, 3);
    return {};
  }
  if (GoodsIndex > 0) {
    auto It = GoodsColumns().find(Key);
    if (It != GoodsColumns().end()) return Where(2, GoodsIndex + 2, It->second);
    return {};
  }
  if (InTotals) {
    if (Attr == u"СтТовБезНДСВсего") return u"Лист 2, сумма столбца J";
    if (Attr == u"СтТовУчНалВсего") return u"Лист 2, сумма столбца M";
    if (Last == u"СумНал") return u"Лист 2, разность сумм столбцов M и J";
    return {};
  }
  auto It = FixedCells().find(Key);
  if (It != FixedCells().end()) return Where(It->second.Sheet, It->second.Row, It->second.Col);
  return {};
}

namespace {

// libxml2 explains in English; the user reads Russian. The common kinds of violation get a
// Russian sentence, with libxml2's own detail kept for the rest.
std::u16string RussianRule(const std::u16string& AMessage) {
  const std::string M = Utf16ToUtf8(AMessage);
  auto Quoted = [&](const std::string& AAfter) -> std::string {
    size_t P = M.find(AAfter);
    if (P == std::string::npos) return {};
    P = M.find('\'', P + AAfter.size());
    if (P == std::string::npos) return {};
    size_t Q = M.find('\'', P + 1);
    return Q == std::string::npos ? std::string() : M.substr(P + 1, Q - P - 1);
  };
  std::string Value = Quoted("The value");
  if (M.find("is required but missing") != std::string::npos) return u"обязательный атрибут не заполнен";
  if (M.find("[facet 'pattern']") != std::string::npos)
    return u"значение «" + Utf8ToUtf16(Value) + u"» не соответствует образцу " + Utf8ToUtf16(Quoted("pattern"));
  if (M.find("[facet 'minLength']") != std::string::npos || M.find("[facet 'length']") != std::string::npos ||
      M.find("[facet 'maxLength']") != std::string::npos)
    return u"недопустимая длина значения «" + Utf8ToUtf16(Value) + u"» (" + AMessage + u")";
  if (M.find("[facet 'enumeration']") != std::string::npos)
    return u"значение «" + Utf8ToUtf16(Value) + u"» не входит в список допустимых";
  if (M.find("[facet 'totalDigits']") != std::string::npos || M.find("[facet 'fractionDigits']") != std::string::npos)
    return u"слишком много цифр в числе «" + Utf8ToUtf16(Value) + u"»";
  if (M.find("is not a valid value of the") != std::string::npos) {
    size_t P = M.find(": '");
    size_t Q = P == std::string::npos ? P : M.find('\'', P + 3);
    std::string V = Q == std::string::npos ? std::string() : M.substr(P + 3, Q - P - 3);
    return u"значение «" + Utf8ToUtf16(V) + u"» имеет недопустимый вид";
  }
  if (M.find("This element is not expected") != std::string::npos) return u"элемент стоит не на своём месте";
  if (M.find("Missing child element") != std::string::npos) return u"не хватает обязательного вложенного элемента (" + AMessage + u")";
  return AMessage;
}

}  // namespace

std::u16string DescribeSchemaProblem(const TSchemaProblem& AProblem) {
  std::u16string S = u"Несоответствие схеме: элемент «" + AProblem.ElementPath + u"»";
  if (!AProblem.Attribute.empty()) S += u", атрибут «" + AProblem.Attribute + u"»";
  S += u": " + RussianRule(AProblem.Message);
  std::u16string Cell = CellOfSchemaProblem(AProblem);
  if (!Cell.empty()) S += u" (" + Cell + u")";
  return S + u".";
}

}  // namespace upd
