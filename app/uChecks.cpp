/*
 * Tests the codes and sums of a form and words the findings as lines of text. The validators share
 * small helpers, and the digit test has to come before them, because the weighted sums read the
 * text by index and take each character for a digit. CheckRequisites goes over seller and buyer,
 * then the taxpayer numbers of signer and operator, then the goods, and gathers its warnings in
 * that order. The remaining functions turn a schema problem into a line that names a cell, or the
 * element when no cell gave the value.
 */
#include "app/uChecks.h"

#include <cmath>
#include <regex>

#include "app/uFieldMap.h"
#include "app/uFormLayout.h"
#include "app/uMain.h"
#include "app/uSchemaReport.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

namespace {

// Only the characters 0 to 9 pass, not the digits of other scripts. Callers rely on this before
// they use Digit or a fixed index.
bool AllDigits(const std::u16string& S, size_t ALen) {
  if (S.size() != ALen) return false;
  for (char16_t C : S)
    if (C < u'0' || C > u'9') return false;
  return true;
}

int Digit(char16_t C) { return C - u'0'; }

// S needs at least as many digits as W has weights; the control digit after them is not summed. A
// remainder of 10 becomes 0, since the key is a single digit.
int WeightedMod11(const std::u16string& S, const std::vector<int>& W) {
  int Sum = 0;
  for (size_t I = 0; I < W.size(); ++I) Sum += Digit(S[I]) * W[I];
  return Sum % 11 % 10;
}

// The key of an account: weights 7, 1, 3 over the 23 digits of (three digits from the bank code)
// + account; the sum of the last digits of the products must end in 0.
bool AccountKeyOk(const std::u16string& APrefix3, const std::u16string& AAccount) {
  // The weights run on over the joined text: after the three digits of the prefix the account's
  // first digit gets weight 7 again. A digit 8 under weight 7 gives 56 and adds 6.
  std::u16string S = APrefix3 + AAccount;
  static const int W[3] = {7, 1, 3};
  int Sum = 0;
  for (size_t I = 0; I < S.size(); ++I) Sum += (Digit(S[I]) * W[I % 3]) % 10;
  return Sum % 10 == 0;
}

}  // namespace

bool IsValidITN(const std::u16string& S) {
  // 1234567894 passes: the first nine digits give the sum 279, 279 % 11 is 4, and the last digit
  // is 4.
  if (AllDigits(S, 10)) return WeightedMod11(S, {2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(S[9]);
  // Twelve digits carry two keys: the eleventh covers the first ten digits, the twelfth covers the
  // first eleven, the other key included.
  if (AllDigits(S, 12))
    return WeightedMod11(S, {7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(S[10]) &&
           WeightedMod11(S, {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == Digit(S[11]);
  return false;
}

bool IsValidKPP(const std::u16string& S) {
  static const std::regex Pattern("[0-9]{4}[0-9A-Z]{2}[0-9]{3}");
  // Text of another length is turned away before it is converted and matched.
  return S.size() == 9 && std::regex_match(Utf16ToUtf8(S), Pattern);
}

bool IsValidBIC(const std::u16string& S) { return AllDigits(S, 9); }

bool IsValidAccount(const std::u16string& AAccount, const std::u16string& ABIC) {
  // For the code 012345678 the prefix is its last three digits, "678". The code is tested before
  // substr, which throws when the text ends before the start position.
  return AllDigits(AAccount, 20) && IsValidBIC(ABIC) && AccountKeyOk(ABIC.substr(6, 3), AAccount);
}

bool IsValidCorrAccount(const std::u16string& AAccount, const std::u16string& ABIC) {
  // Here the prefix is a zero with the fifth and sixth digits of the code: 012345678 gives "045".
  return AllDigits(AAccount, 20) && AAccount.compare(0, 3, u"301") == 0 && IsValidBIC(ABIC) &&
         AccountKeyOk(u"0" + ABIC.substr(4, 2), AAccount);
}

std::vector<std::u16string> CheckRequisites(const TFormData& AData) {
  using F = TFormFieldId;
  std::vector<std::u16string> Out;
  auto Text = [&](F AId) { return Trim(AData.Text(AId)); };
  // AItem is the number of the goods item, counted from 1; the fields outside the goods table pass
  // 1.
  auto Warn = [&](F AId, int AItem, const std::u16string& AWhat) {
    Out.push_back(u"Предупреждение: " + FieldCellName(FormField(AId), AItem) + u": " + AWhat);
  };

  struct TParty {
    F ITN, KPP, BIC, Account, Corr;
    const char16_t* Who;
  };
  for (const TParty& P : {TParty{F::SalerITN, F::SalerRegistrationReasonCode, F::SalerBankIdCode, F::SalerBankAccount,
                                 F::SalerBankCorrAcc, u"продавца"},
                          TParty{F::BuyerITN, F::BuyerRegistrationReasonCode, F::BuyerBankIdCode, F::BuyerBankAccount,
                                 F::BuyerBankCorrAcc, u"покупателя"}}) {
    const std::u16string Who = P.Who;
    const std::u16string ITN = Text(P.ITN);
    // Of a party's codes only the taxpayer number is reported when empty; the others are checked
    // only when filled.
    if (ITN.empty())
      Warn(P.ITN, 1, u"не заполнен ИНН " + Who + u".");
    else if (!IsValidITN(ITN))
      Warn(P.ITN, 1, u"ИНН " + Who + u" " + QuotedValue(ITN) + u" неверен: нужны 10 или 12 цифр с верными контрольными разрядами.");
    const std::u16string KPP = Text(P.KPP);
    if (!KPP.empty() && !IsValidKPP(KPP))
      Warn(P.KPP, 1, u"КПП " + Who + u" " + QuotedValue(KPP) + u" не соответствует образцу (9 знаков: 4 цифры, 2 цифры или заглавные латинские буквы, 3 цифры).");
    const std::u16string BIC = Text(P.BIC);
    if (!BIC.empty() && !IsValidBIC(BIC))
      Warn(P.BIC, 1, u"БИК банка " + Who + u" " + QuotedValue(BIC) + u" должен состоять из 9 цифр.");
    const std::u16string Account = Text(P.Account);
    // The key can be tested only against a well-formed bank code. Without one, the next branch
    // still checks that the account has 20 digits.
    if (!Account.empty() && IsValidBIC(BIC) && !IsValidAccount(Account, BIC))
      Warn(P.Account, 1, u"расчётный счёт " + Who + u" " + QuotedValue(Account) + u" неверен: нужны 20 цифр с ключом, верным для БИК " + BIC + u".");
    else if (!Account.empty() && !AllDigits(Account, 20))
      Warn(P.Account, 1, u"расчётный счёт " + Who + u" " + QuotedValue(Account) + u" должен состоять из 20 цифр.");
    const std::u16string Corr = Text(P.Corr);
    if (!Corr.empty() && IsValidBIC(BIC) && !IsValidCorrAccount(Corr, BIC))
      Warn(P.Corr, 1, u"корреспондентский счёт " + Who + u" " + QuotedValue(Corr) + u" неверен: нужны 20 цифр с ключом, верным для БИК " + BIC + u".");
    else if (!Corr.empty() && !AllDigits(Corr, 20))
      Warn(P.Corr, 1, u"корреспондентский счёт " + Who + u" " + QuotedValue(Corr) + u" должен состоять из 20 цифр.");
  }
  if (std::u16string ITN = Text(F::SignerITN); !ITN.empty() && !IsValidITN(ITN))
    Warn(F::SignerITN, 1, u"ИНН подписанта " + QuotedValue(ITN) + u" неверен: нужны 10 или 12 цифр с верными контрольными разрядами.");
  if (std::u16string ITN = Text(F::OperatorITN); !ITN.empty() && !IsValidITN(ITN))
    Warn(F::OperatorITN, 1, u"ИНН оператора ЭДО " + QuotedValue(ITN) + u" неверен.");

  // Each goods item's cost against price × quantity, with the very values the document gets.
  for (size_t I = 0; I < AData.Note.Goods.size(); ++I) {
    if (AData.FaultyGoods[I]) continue;  // a value that is no number is reported already
    const int N = static_cast<int>(I + 1);
    const long double Qty = AData.Number(F::GoodsAmount, N), Price = AData.Number(F::GoodsPrice, N),
                      Amount = AData.Number(F::GoodsPriceWithoutTax, N);
    // A difference of 0.01 passes, and 1e-9 absorbs the error of binary fractions: 33.33 × 3 =
    // 99.99 is accepted for 100.00 but not for 100.01.
    if (std::fabs(static_cast<double>(Price * Qty - Amount)) > 0.01 + 1e-9)
      Warn(F::GoodsPriceWithoutTax, N,
           u"позиция №" + IntToStr(N) + u": стоимость без НДС " + FloatToStrGeneral(Amount) +
               u" не равна цене × количество (" + FloatToStrGeneral(Price) + u" × " + FloatToStrGeneral(Qty) + u" = " +
               FloatToStrGeneral(Price * Qty) + u").");
  }
  return Out;
}

std::vector<std::u16string> CheckRequisites(TSheet& AHeader, TSheet& AGoods) {
  return CheckRequisites(ReadForm(AHeader, AGoods));
}

std::u16string CellOfSchemaProblem(const TSchemaProblem& AProblem, TDocumentFormat AFormat) {
  return FormSourceOf(AFormat, AProblem.ElementPath, AProblem.Attribute);
}

std::u16string DescribeDocumentProblem(const TSchemaProblem& AProblem, TDocumentFormat AFormat) {
  std::u16string Where = CellOfSchemaProblem(AProblem, AFormat);
  if (Where.empty()) {
    Where = u"элемент " + QuotedValue(AProblem.ElementPath);
    if (!AProblem.Attribute.empty()) Where += u", атрибут " + QuotedValue(AProblem.Attribute);
  }
  return Where + u": " + EscapeControls(AProblem.Message) + u".";
}

std::u16string DescribeSchemaProblem(const TSchemaProblem& AProblem, TDocumentFormat AFormat) {
  // The grouping function gets a list of one problem; if it returns no line, the result is empty.
  const std::vector<std::u16string> Lines = SchemaProblemLines(AFormat, {AProblem});
  return Lines.empty() ? std::u16string() : Lines.front();
}

}  // namespace upd
