/*
 * Rewrites stored formula text, and numbers, into the text a Russian spreadsheet shows.
 * RussianFormulaText walks its input from left to right and picks a branch by the first character
 * of each piece: quoted or bracketed text is copied, numbers get the decimal comma, words go
 * through Upper to RussianName, and other characters pass one at a time. GeneralNumberText stands
 * apart: it takes the digits and exponent from SignificantDigits and only decides where the
 * separator, zeros and exponent go.
 */
#include "formulas/FormulaText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/DecimalDigits.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {

// The names of the Russian editions of Excel and LibreOffice Calc for the functions a form may
// hold.
const char16_t* RussianName(std::u16string_view AName) {
  // The comparison is exact, so the name must arrive in upper case and without a storage prefix.
  // An unlisted name gives null, and the caller then writes the original word.
  static const std::pair<std::u16string_view, const char16_t*> kNames[] = {
      {u"ABS", u"ABS"},           {u"AND", u"И"},              {u"AVERAGE", u"СРЗНАЧ"},
      {u"CEILING", u"ОКРВВЕРХ"},  {u"CHOOSE", u"ВЫБОР"},       {u"COLUMN", u"СТОЛБЕЦ"},
      {u"CONCATENATE", u"СЦЕПИТЬ"}, {u"COUNT", u"СЧЁТ"},       {u"COUNTA", u"СЧЁТЗ"},
      {u"COUNTBLANK", u"СЧИТАТЬПУСТОТЫ"}, {u"COUNTIF", u"СЧЁТЕСЛИ"}, {u"DATE", u"ДАТА"},
      {u"DAY", u"ДЕНЬ"},          {u"FLOOR", u"ОКРВНИЗ"},      {u"HLOOKUP", u"ГПР"},
      {u"IF", u"ЕСЛИ"},           {u"IFERROR", u"ЕСЛИОШИБКА"}, {u"INDEX", u"ИНДЕКС"},
      {u"INT", u"ЦЕЛОЕ"},         {u"ISBLANK", u"ЕПУСТО"},     {u"ISERR", u"ЕОШ"},
      {u"ISERROR", u"ЕОШИБКА"},   {u"ISNUMBER", u"ЕЧИСЛО"},    {u"ISTEXT", u"ЕТЕКСТ"},
      {u"LEFT", u"ЛЕВСИМВ"},      {u"LEN", u"ДЛСТР"},          {u"LOOKUP", u"ПРОСМОТР"},
      {u"LOWER", u"СТРОЧН"},      {u"MATCH", u"ПОИСКПОЗ"},     {u"MAX", u"МАКС"},
      {u"MID", u"ПСТР"},          {u"MIN", u"МИН"},            {u"MOD", u"ОСТАТ"},
      {u"MONTH", u"МЕСЯЦ"},       {u"NOT", u"НЕ"},             {u"NOW", u"ТДАТА"},
      {u"OR", u"ИЛИ"},            {u"PRODUCT", u"ПРОИЗВЕД"},   {u"PROPER", u"ПРОПНАЧ"},
      {u"REPLACE", u"ЗАМЕНИТЬ"},  {u"REPT", u"ПОВТОР"},        {u"RIGHT", u"ПРАВСИМВ"},
      {u"ROUND", u"ОКРУГЛ"},      {u"ROUNDDOWN", u"ОКРУГЛВНИЗ"}, {u"ROUNDUP", u"ОКРУГЛВВЕРХ"},
      {u"ROW", u"СТРОКА"},        {u"SIGN", u"ЗНАК"},          {u"SQRT", u"КОРЕНЬ"},
      {u"SUBSTITUTE", u"ПОДСТАВИТЬ"}, {u"SUBTOTAL", u"ПРОМЕЖУТОЧНЫЕ.ИТОГИ"}, {u"SUM", u"СУММ"},
      {u"SUMIF", u"СУММЕСЛИ"},    {u"SUMPRODUCT", u"СУММПРОИЗВ"}, {u"TEXT", u"ТЕКСТ"},
      {u"TODAY", u"СЕГОДНЯ"},     {u"TRIM", u"СЖПРОБЕЛЫ"},     {u"TRUNC", u"ОТБР"},
      {u"UPPER", u"ПРОПИСН"},     {u"VALUE", u"ЗНАЧЕН"},       {u"VLOOKUP", u"ВПР"},
      {u"YEAR", u"ГОД"},
  };
  for (const auto& [English, Russian] : kNames)
    if (English == AName) return Russian;
  return nullptr;
}

bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }
bool IsWordChar(char16_t C) {
  // The dollar sign and the dot belong to words, so $B$2 stays one piece. Accepting everything
  // from 0x80 up keeps Cyrillic names whole.
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || IsDigit(C) || C == u'_' || C == u'.' || C == u'$' ||
         C >= 0x80;
}

std::u16string Upper(std::u16string_view AText) {
  std::u16string U(AText);
  for (char16_t& C : U)
    if (C >= u'a' && C <= u'z') C = static_cast<char16_t>(C - 32);
  return U;
}

}  // namespace

std::u16string RussianFormulaText(std::u16string_view AText, char16_t AListSeparator, char16_t ADecimalSeparator,
                                  size_t AMaxLength) {
  std::u16string Out;
  const bool Separators = AListSeparator != ADecimalSeparator;
  size_t I = 0;
  const size_t N = AText.size();
  // The length is tested between pieces, so one long word or text may overshoot the limit; the cut
  // after the loop trims it.
  while (I < N && Out.size() <= AMaxLength) {
    const char16_t C = AText[I];
    if (C == u'"' || C == u'\'' || C == u'[') {
      // A text, a quoted sheet name or a book: as it is, up to its end (a doubled quote inside).
      const char16_t Close = C == u'[' ? u']' : C;
      size_t J = I + 1;
      for (; J < N; ++J) {
        if (AText[J] != Close) continue;
        // In "a""b" the quote after a is followed by another, so both are stepped over and the
        // piece ends at the last quote. A bracket has no such doubling and ends at the first
        // closing one.
        if (Close != u']' && J + 1 < N && AText[J + 1] == Close) {
          ++J;
          continue;
        }
        break;
      }
      // Steps past the closing character; when none was found, J is already N and the piece runs
      // to the end of the text.
      J = std::min(N, J + 1);
      Out += AText.substr(I, J - I);
      I = J;
    } else if (IsDigit(C) || (C == ADecimalSeparator && I + 1 < N && IsDigit(AText[I + 1]))) {
      // A number (or the row numbers of a range of rows): the decimal comma.
      while (I < N && (IsDigit(AText[I]) || (AText[I] == ADecimalSeparator && Separators))) {
        Out += AText[I] == ADecimalSeparator ? u',' : AText[I];
        ++I;
      }
      // An E counts as an exponent only before a digit or a sign: 1.5e-3 becomes 1,5E-3.
      if (I < N && (AText[I] == u'E' || AText[I] == u'e') && I + 1 < N &&
          (IsDigit(AText[I + 1]) || AText[I + 1] == u'+' || AText[I + 1] == u'-')) {
        Out += u'E';
        ++I;
        if (AText[I] == u'+' || AText[I] == u'-') Out += AText[I++];
        while (I < N && IsDigit(AText[I])) Out += AText[I++];
      }
    } else if (IsWordChar(C)) {
      size_t J = I;
      while (J < N && IsWordChar(AText[J])) ++J;
      std::u16string_view Word = AText.substr(I, J - I);
      size_t K = J;
      while (K < N && AText[K] == u' ') ++K;
      if (K < N && AText[K] == u'(') {
        // The order matters: a name carrying both prefixes has _xlfn. first, and removing it
        // exposes _xlws. to the second pass.
        for (std::u16string_view Prefix : {u"_xlfn.", u"_xlws."})
          if (Word.substr(0, Prefix.size()) == Prefix) Word.remove_prefix(Prefix.size());
        const char16_t* Russian = RussianName(Upper(Word));
        Out += Russian ? std::u16string(Russian) : std::u16string(Word);
      } else if (K < N && AText[K] == u'!') {
        // Tested before the constants, so a sheet called TRUE keeps its name.
        Out += Word;  // a sheet's name
      } else {
        const std::u16string U = Upper(Word);
        Out += U == u"TRUE" ? std::u16string(u"ИСТИНА") : U == u"FALSE" ? std::u16string(u"ЛОЖЬ") : std::u16string(Word);
      }
      I = J;
    } else {
      Out += C == AListSeparator && Separators ? u';' : C;
      ++I;
    }
  }
  // With a limit of 80, 79 characters stay and the ellipsis is the eightieth.
  if (Out.size() > AMaxLength || I < N) {
    Out.resize(std::min(Out.size(), AMaxLength - 1));
    Out += u'…';
  }
  return Out;
}

std::u16string GeneralNumberText(double AValue, char16_t ADecimalSeparator) {
  // Zero has no leading digit to place, so it is answered here; negative zero also loses its sign
  // this way.
  if (AValue == 0 || !std::isfinite(AValue)) return u"0";
  const TDecimalDigits D = SignificantDigits(AValue);
  const std::u16string Digits(D.Digits.begin(), D.Digits.end());
  const std::u16string Separator(1, ADecimalSeparator);
  const int Count = static_cast<int>(Digits.size());
  // Exp is the power of ten of the first digit. Digits 125 with Exp 1 mean 12.5, and 3 - 1 - 1
  // gives one place.
  const int Places = std::max(0, Count - 1 - D.Exp);
  std::u16string Out = AValue < 0 ? u"-" : u"";
  if (D.Exp < 15 && Places <= 15) {
    if (D.Exp < 0) {
      // Digits 12345 with Exp -5 get four zeros after the separator: 0,000012345.
      Out += u"0" + Separator + std::u16string(static_cast<size_t>(-D.Exp - 1), u'0') + Digits;
    } else if (Count <= D.Exp + 1) {
      // Digits 15 with Exp 3 are padded with two zeros to 1500.
      Out += Digits + std::u16string(static_cast<size_t>(D.Exp + 1 - Count), u'0');
    } else {
      Out += Digits.substr(0, static_cast<size_t>(D.Exp + 1)) + Separator + Digits.substr(static_cast<size_t>(D.Exp + 1));
    }
    return Out;
  }
  Out += Digits.substr(0, 1);
  if (Count > 1) Out += Separator + Digits.substr(1);
  const int Exp = std::abs(D.Exp);
  // The sign is written separately, so the exponent is taken as an absolute value; 6 is padded to
  // 06, while 100 keeps its three digits.
  return Out + (D.Exp < 0 ? u"E-" : u"E+") + (Exp < 10 ? u"0" : u"") + IntToStr(Exp);
}

}  // namespace upd
