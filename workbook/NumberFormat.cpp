/*
 * Turns a cell value into the text a spreadsheet number format gives it. FormatValueAsText returns
 * strings and booleans directly; for numbers it settles on a format text and hands it to
 * FormatDateTimeByFormat or FormatNumberByFormat. The number path picks one section, strips the
 * layout marks and works out percentages and fractions, then FormatFloatText parses what is left
 * into tokens and Emit fills them with rounded decimal digits. Parts already computed travel
 * inside the format as quoted literals, so that later steps copy them unchanged.
 */
#include "workbook/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "workbook/XLSFormat.h"
#include "workbook/XLSFormatStr.h"

namespace upd {

namespace {

constexpr size_t npos = std::u16string::npos;

void ReplaceAll(std::u16string& S, std::u16string_view AFrom, std::u16string_view ATo) {
  // An empty pattern matches at every position, so the loop below would not end.
  if (AFrom.empty()) return;
  size_t P = 0;
  while ((P = S.find(AFrom, P)) != npos) {
    S.replace(P, AFrom.size(), ATo);
    // Continues behind the inserted text. Replacing % by a quoted % would otherwise find its own
    // result again and again.
    P += ATo.size();
  }
}

void RemoveAll(std::u16string& S, char16_t C) {
  std::u16string Out;
  Out.reserve(S.size());
  for (char16_t X : S)
    if (X != C) Out += X;
  S = std::move(Out);
}

// A quote is closed only by the character that opened it, and an unclosed one hides the rest of
// the text.
bool ContainsUnquoted(std::u16string_view S, char16_t C) {
  char16_t Quote = 0;
  for (char16_t X : S) {
    if (Quote) {
      if (X == Quote) Quote = 0;
    } else if (X == u'"' || X == u'\'') {
      Quote = X;
    } else if (X == C) {
      return true;
    }
  }
  return false;
}

// Widens char by char, which suits 7-bit text only; the callers pass decimal digits.
std::u16string Ascii(const std::string& S) { return std::u16string(S.begin(), S.end()); }

// Sections split at ";" outside quotes.
std::vector<std::u16string> SplitSections(std::u16string_view F) {
  // Starts with one section, so even an empty format yields an element and FormatFloatText can
  // index the first. The quotes stay in the sections because ParseSection needs them.
  std::vector<std::u16string> Out(1);
  char16_t Quote = 0;
  for (char16_t X : F) {
    if (Quote) {
      if (X == Quote) Quote = 0;
    } else if (X == u'"' || X == u'\'') {
      Quote = X;
    } else if (X == u';') {
      Out.emplace_back();
      continue;
    }
    Out.back() += X;
  }
  return Out;
}

// The decimal digits of |v| at 15 significant digits: digit string and the number of digits
// before the decimal point (may be 0 or negative for small values).
struct TDecimal {
  // The value is 0.Digits times ten to the power Point: 1234.5 has digits 12345 followed by zeros
  // and Point 4, while 0.05 has a leading 5 and Point -1.
  std::string Digits;  // empty for zero
  int Point = 0;
};

TDecimal ToDecimal(long double AValue) {
  TDecimal D;
  long double V = std::fabs(AValue);
  if (V == 0 || !std::isfinite(V)) return D;
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.14Le", V);
  std::string S = Buf;
  size_t E = S.find('e');
  // Keeps digits only, which skips the decimal separator whatever character the C locale uses for
  // it.
  for (size_t I = 0; I < E; ++I)
    if (S[I] >= '0' && S[I] <= '9') D.Digits += S[I];
  D.Point = std::stoi(S.substr(E + 1)) + 1;
  return D;
}

// Keeps AKeep leading digits, rounding half away from zero.
void RoundDigits(TDecimal& D, int AKeep) {
  if (D.Digits.empty()) return;
  // The first dropped place lies before the first digit, so the value is under half a unit and
  // becomes zero: 0.05 without decimals asks for -1 digits. With AKeep 0 the first digit still
  // decides, and 0.6 becomes 1.
  if (AKeep < 0) {
    D.Digits.clear();
    return;
  }
  if (AKeep >= static_cast<int>(D.Digits.size())) return;
  bool Up = D.Digits[static_cast<size_t>(AKeep)] >= '5';
  D.Digits.resize(static_cast<size_t>(AKeep));
  if (Up) {
    // Carries through the nines. 9.996 kept to three digits goes from 999 to 000, gets a 1 in
    // front and Point rises from 1 to 2, which reads as 10.
    int I = AKeep - 1;
    while (I >= 0 && D.Digits[static_cast<size_t>(I)] == '9') D.Digits[static_cast<size_t>(I--)] = '0';
    if (I >= 0) {
      ++D.Digits[static_cast<size_t>(I)];
    } else {
      D.Digits.insert(D.Digits.begin(), '1');
      ++D.Point;
    }
  }
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
}

// Positions outside the digits read as 0. This supplies the zeros after the point in 0.05 as well
// as the trailing ones that RoundDigits removed.
char DigitAt(const TDecimal& D, int AIndex) {
  return (AIndex >= 0 && AIndex < static_cast<int>(D.Digits.size())) ? D.Digits[static_cast<size_t>(AIndex)] : '0';
}

enum class TTok { Literal, Digit, Point, Exponent };
struct TToken {
  TTok Kind;
  std::u16string Text;  // literal text; for Exponent: "E+" / "e-" and the like
  bool Zero = false;    // digit placeholder "0" (else "#")
  int ExpDigits = 0;
};

struct TSection {
  std::vector<TToken> Tokens;
  // IntPH and FracPH count the placeholders on each side of the point; MinInt and MinFrac are the
  // digits shown even when they are zero. "#,##0.0#" gives 4, 2, 1 and 1.
  int IntPH = 0, FracPH = 0, MinInt = 0, MinFrac = 0;
  bool Thousands = false;
  bool Scientific = false;
};

TSection ParseSection(std::u16string_view F) {
  TSection S;
  bool AfterPoint = false, AfterExp = false;
  int FirstIntZero = -1;
  auto Literal = [&](std::u16string_view T) {
    // Neighbouring literal characters are merged into one token.
    if (!S.Tokens.empty() && S.Tokens.back().Kind == TTok::Literal)
      S.Tokens.back().Text += T;
    else
      S.Tokens.push_back({TTok::Literal, std::u16string(T)});
  };
  for (size_t I = 0; I < F.size(); ++I) {
    char16_t C = F[I];
    if (C == u'"' || C == u'\'') {
      size_t J = F.find(C, I + 1);
      // An unclosed quote takes the rest of the section as literal text.
      if (J == npos) J = F.size();
      Literal(F.substr(I + 1, J - I - 1));
      I = J;
    } else if ((C == u'0' || C == u'#') && !AfterExp) {
      S.Tokens.push_back({TTok::Digit, {}, C == u'0', 0});
      if (AfterPoint) {
        ++S.FracPH;
        // The last 0 decides: "0.#0" needs two decimals, since a digit after a gap would stand in
        // the wrong place.
        if (C == u'0') S.MinFrac = S.FracPH;
      } else {
        // The first 0 decides here, as all placeholders to its right must show a digit: "0##"
        // gives MinInt 3.
        if (C == u'0' && FirstIntZero < 0) FirstIntZero = S.IntPH;
        ++S.IntPH;
      }
    } else if (C == u'.' && !AfterPoint && !AfterExp) {
      AfterPoint = true;
      S.Tokens.push_back({TTok::Point, {}});
    } else if (C == u',' && !AfterExp) {
      // A comma leaves no token; wherever it stands before an exponent, it switches on grouping
      // for the whole integer part.
      S.Thousands = true;
    } else if ((C == u'E' || C == u'e') && !AfterExp && I + 1 < F.size() && (F[I + 1] == u'+' || F[I + 1] == u'-')) {
      TToken T{TTok::Exponent, std::u16string(F.substr(I, 2)), false, 0};
      I += 2;
      while (I < F.size() && F[I] == u'0') {
        ++T.ExpDigits;
        ++I;
      }
      // Steps back onto the last character used, because the loop header advances again.
      --I;
      if (T.ExpDigits > 4) T.ExpDigits = 4;
      S.Tokens.push_back(T);
      S.Scientific = true;
      AfterExp = true;
    } else {
      Literal(std::u16string_view(&F[I], 1));
    }
  }
  if (FirstIntZero >= 0) S.MinInt = S.IntPH - FirstIntZero;
  return S;
}

std::u16string Emit(const TSection& S, long double AAbs, const TFormatSettings& ASet, bool& AIsZero) {
  std::string IntStr, FracStr;
  int Exponent = 0;
  if (S.Scientific) {
    // The mantissa takes as many integer digits as there are integer placeholders, at least one.
    // 12345 under "0.00E+00" keeps the three digits 123 and gives 1.23E+04.
    int IntDigits = S.IntPH > 0 ? S.IntPH : 1;
    int Total = std::max(IntDigits + S.FracPH, 1);
    TDecimal D = ToDecimal(AAbs);
    RoundDigits(D, Total);
    // Taken after rounding, which may have moved Point: 9.996 under "0.00E+00" becomes 1.00E+01.
    // Zero has no digits and keeps exponent 0.
    if (!D.Digits.empty()) Exponent = D.Point - IntDigits;
    for (int I = 0; I < IntDigits; ++I) IntStr += DigitAt(D, I);
    for (int I = 0; I < S.FracPH; ++I) FracStr += DigitAt(D, IntDigits + I);
    size_t First = IntStr.find_first_not_of('0');
    IntStr = First == std::string::npos ? std::string() : IntStr.substr(First);
  } else {
    TDecimal D = ToDecimal(AAbs);
    // Rounds at the last decimal the format shows: 1234.567 with two decimals keeps 4 + 2 digits.
    // The loops below read Point again, since a carry may have raised it.
    RoundDigits(D, D.Point + S.FracPH);
    for (int I = 0; I < D.Point; ++I) IntStr += DigitAt(D, I);
    for (int I = 0; I < S.FracPH; ++I) FracStr += DigitAt(D, D.Point + I);
  }
  // Judged on the rounded digits, so -0.001 under "0.00" counts as zero. FormatFloatText uses this
  // for the zero section and for the minus.
  AIsZero = IntStr.find_first_not_of('0') == std::string::npos && FracStr.find_first_not_of('0') == std::string::npos;
  while (static_cast<int>(FracStr.size()) > S.MinFrac && FracStr.back() == '0') FracStr.pop_back();
  // A value below 1 has no integer digits here, so "0.00" pads one zero and "#.00" shows nothing
  // before the separator.
  if (static_cast<int>(IntStr.size()) < S.MinInt) IntStr.insert(IntStr.begin(), S.MinInt - IntStr.size(), '0');

  std::u16string Out;
  const int L = static_cast<int>(IntStr.size());
  // Surplus of digits over integer placeholders, negative when there are too few digits.
  const int Extra = L - S.IntPH;
  auto PutIntDigit = [&](int P) {
    Out += static_cast<char16_t>(IntStr[static_cast<size_t>(P)]);
    // Groups are counted from the right end, so a separator follows each digit that has a multiple
    // of three digits after it.
    if (S.Thousands && P < L - 1 && (L - 1 - P) % 3 == 0) Out += ASet.ThousandSeparator;
  };
  int IntK = 0, FracK = 0;
  for (const TToken& T : S.Tokens) {
    switch (T.Kind) {
      case TTok::Literal:
        Out += T.Text;
        break;
      case TTok::Digit:
        if (IntK < S.IntPH) {
          // The first placeholder prints the whole surplus and each later one a single digit.
          // 12345 under "#,##0" has Extra 1, so the first prints "12,". With 5, Extra is -3 and
          // the first three placeholders get negative positions and print nothing.
          int From = IntK == 0 ? 0 : IntK + Extra, To = IntK + Extra;
          for (int P = std::max(From, 0); P <= To; ++P) PutIntDigit(P);
          ++IntK;
        } else {
          // Trailing zeros beyond MinFrac were trimmed, so their placeholders print nothing.
          if (FracK < static_cast<int>(FracStr.size())) Out += static_cast<char16_t>(FracStr[static_cast<size_t>(FracK)]);
          ++FracK;
        }
        break;
      case TTok::Point:
        // Without integer placeholders the integer digits stand before the separator.
        if (S.IntPH == 0)
          for (int P = 0; P < L; ++P) PutIntDigit(P);
        // The separator goes when no decimals are left: 5 under "0.##" shows as 5.
        if (!FracStr.empty()) Out += ASet.DecimalSeparator;
        break;
      case TTok::Exponent: {
        Out += T.Text[0];
        // A negative exponent shows its minus under either sign in the format; a plus appears only
        // for "E+".
        if (Exponent < 0)
          Out += u'-';
        else if (T.Text[1] == u'+')
          Out += u'+';
        std::string E = std::to_string(std::abs(Exponent));
        if (static_cast<int>(E.size()) < T.ExpDigits) E.insert(E.begin(), T.ExpDigits - E.size(), '0');
        Out += Ascii(E);
        break;
      }
    }
  }
  return Out;
}

}  // namespace

std::u16string FormatFloatText(std::u16string_view AFormat, long double AValue, const TFormatSettings& ASettings) {
  if (std::isnan(AValue) || std::isinf(AValue)) return FloatToStrGeneral(AValue, ASettings);
  std::vector<std::u16string> Sections = SplitSections(AFormat);
  // Sections stand for positive, negative and zero; a fourth is ignored.
  if (Sections.size() > 3) Sections.resize(3);
  const bool Negative = AValue < 0;
  size_t Use = 0;
  // An empty negative section falls back to the first one, which then gets a minus below.
  if (Negative && Sections.size() >= 2 && !Sections[1].empty()) Use = 1;
  bool IsZero = false;
  std::u16string Body = Emit(ParseSection(Sections[Use]), std::fabs(AValue), ASettings, IsZero);
  // Zero is decided by the digits shown, so a small value that rounds to nothing uses this section
  // too.
  if (IsZero && Sections.size() >= 3 && !Sections[2].empty()) return Emit(ParseSection(Sections[2]), 0, ASettings, IsZero);
  // A number shown by its own negative section carries no minus; one that rounds to zero neither.
  if (Negative && Use == 0 && !IsZero) Body.insert(Body.begin(), u'-');
  return Body;
}

namespace {

// Builds a "positive;negative" pair from the locale settings, with the number, its symbol and the
// sign placed as the two currency settings ask.
std::u16string CurrencyFormatText(int AIfmt, const TFormatSettings& S) {
  int Dec = (AIfmt == 5 || AIfmt == 6 || AIfmt == 41 || AIfmt == 42) ? 0 : S.CurrencyDecimals;
  std::u16string Num = u"#,##0";
  if (Dec > 0) Num += u"." + std::u16string(static_cast<size_t>(Dec), u'0');
  // Quoted so that characters of the symbol are not read as format codes; a dot in it would pass
  // for the decimal point.
  std::u16string Sym = u"\"" + S.CurrencyString + u"\"";
  std::u16string Pos;
  switch (S.CurrencyFormat) {
    case 0: Pos = Sym + Num; break;
    case 1: Pos = Num + Sym; break;
    case 2: Pos = Sym + u" " + Num; break;
    default: Pos = Num + u" " + Sym; break;
  }
  Pos += u"_";
  // These are the settings whose negative pattern below uses parentheses.
  const bool Bracketed = S.NegCurrFormat == 0 || S.NegCurrFormat == 4 || S.NegCurrFormat == 14 || S.NegCurrFormat == 15;
  // The "_" added above joins the ")" to form "_)", a mark that FormatNumberByFormat removes
  // whole. Left alone, the "_" becomes blanks there.
  if (AIfmt >= 41 && AIfmt <= 44 && Bracketed) Pos = u"_(" + Pos + u")";
  std::u16string Neg;
  // The sign or parentheses are written out here. FormatNumberByFormat sees them and passes on the
  // magnitude, so -5 under setting 1 shows one minus.
  switch (S.NegCurrFormat) {
    case 0: Neg = u"(" + Sym + Num + u")"; break;
    case 1: Neg = u"-" + Sym + Num; break;
    case 2: Neg = Sym + u"-" + Num; break;
    case 3: Neg = Sym + Num + u"-"; break;
    case 4: Neg = u"(" + Num + Sym + u")"; break;
    case 5: Neg = u"-" + Num + Sym; break;
    case 6: Neg = Num + u"-" + Sym; break;
    case 7: Neg = Num + Sym + u"-"; break;
    case 8: Neg = u"-" + Num + u" " + Sym; break;
    case 9: Neg = u"-" + Sym + u" " + Num; break;
    case 10: Neg = Num + u" " + Sym + u"-"; break;
    case 11: Neg = Sym + u" " + Num + u"-"; break;
    case 12: Neg = Sym + u" -" + Num; break;
    case 13: Neg = Num + u"- " + Sym; break;
    case 14: Neg = u"(" + Sym + u" " + Num + u")"; break;
    default: Neg = u"(" + Num + u" " + Sym + u")"; break;
  }
  return Pos + u";" + Neg;
}

std::u16string AccountingFormatText(int AIfmt, const TFormatSettings& S) {
  int Dec = (AIfmt == 37 || AIfmt == 38) ? 0 : S.CurrencyDecimals;
  std::u16string Num = u"#,##0";
  if (Dec > 0) Num += u"." + std::u16string(static_cast<size_t>(Dec), u'0');
  const bool Bracketed = S.NegCurrFormat == 0 || S.NegCurrFormat == 4 || S.NegCurrFormat == 14 || S.NegCurrFormat == 15;
  // The positive section opens a parenthesis that only "_)" closes; FormatNumberByFormat removes
  // that mark and then the unpaired "(". The plain negative section has no minus of its own, so
  // FormatFloatText adds it.
  return Bracketed ? u"(" + Num + u"_);(" + Num + u")" : Num + u"_;" + Num;
}

}  // namespace

std::u16string LocaleBuiltInFormatText(int AIfmt, const TFormatSettings& S) {
  if ((AIfmt >= 0 && AIfmt <= 4) || (AIfmt >= 9 && AIfmt <= 13) || (AIfmt >= 15 && AIfmt <= 21) ||
      (AIfmt >= 45 && AIfmt <= 49)) {
    std::u16string T = BuiltInFormatString(static_cast<uint16_t>(AIfmt));
    // These built-in date formats are written with "-", which gives way to the date separator of
    // the settings.
    if (AIfmt >= 15 && AIfmt <= 17) ReplaceAll(T, u"-", std::u16string(1, S.DateSeparator));
    return T;
  }
  if (AIfmt == 14) return S.ShortDateFormat;
  if (AIfmt == 22) return S.ShortDateFormat + u" " + S.ShortTimeFormat;
  if ((AIfmt >= 5 && AIfmt <= 8) || (AIfmt >= 41 && AIfmt <= 44)) return CurrencyFormatText(AIfmt, S);
  if (AIfmt >= 37 && AIfmt <= 40) return AccountingFormatText(AIfmt, S);
  // An unlisted id gives an empty text, which FormatNumberByFormat shows in general form.
  return {};
}

std::u16string FormatNumberByFormat(long double AValue, std::u16string_view AFormat, const TFormatSettings& S) {
  long double V = AValue;
  std::u16string F(AFormat);
  if (F.empty()) return FloatToStrGeneral(V, S);
  // Only a % at the very end scales the value: 0.256 under "0%" becomes 25.6 and shows as 26%.
  if (F.back() == u'%') {
    ReplaceAll(F, u"%", u"\"%\"");
    V *= 100;
  }
  bool NegativeSection = false;
  size_t Semi = F.find(u';');
  if (V < 0) {
    if (Semi != npos) {
      size_t Next = F.find(u';', Semi + 1);
      // Cuts out the second section alone, so FormatFloatText later receives a single section.
      F = F.substr(Semi + 1, Next == npos ? npos : Next - Semi - 1);
      NegativeSection = true;
    }
    // Parentheses already express the negative: -5 under "(0)" shows as (5).
    if (F.find(u'(') != npos && F.find(u')') != npos) V = -V;
  } else if (Semi != npos) {
    F.resize(Semi);
  }

  // Padding and fill marks have no width to fill here: they become blanks or go.
  if (!S.CurrencyString.empty()) {
    std::u16string Padded;
    // Builds the padding mark of a whole symbol: "kr" is padded as "_k_r" and becomes one blank.
    // This must run before the general "_" replacement, which would break the sequence up.
    for (char16_t C : S.CurrencyString) {
      Padded += u'_';
      Padded += C;
    }
    ReplaceAll(F, Padded, u" ");
  }
  // The two-character marks go before the bare "_". Otherwise "_)" would leave a ")" behind, to be
  // taken for a real parenthesis below.
  ReplaceAll(F, u"_-", u"");
  ReplaceAll(F, u"_(", u"");
  ReplaceAll(F, u"_)", u"");
  ReplaceAll(F, u"_", u"   ");
  ReplaceAll(F, u"\\", u"");
  // The minus goes with the fill mark, so this runs before the bare "*". For -5, "-* 0" leaves "
  // 0" and FormatFloatText puts the minus back in front.
  ReplaceAll(F, u"-*", u"");
  ReplaceAll(F, u"*", u"");
  ReplaceAll(F, u"( (", u"(");
  const bool Open = F.find(u'(') != npos, Close = F.find(u')') != npos;
  // Removing the marks can leave one parenthesis without its partner, as in "(#,##0" from an
  // accounting format.
  if (Open && !Close) RemoveAll(F, u'(');
  if (Close && !Open) RemoveAll(F, u')');
  // Leading bracketed parts are dropped without being evaluated: "[Red]0" becomes "0". An unclosed
  // bracket ends the loop and stays.
  while (!F.empty() && F[0] == u'[') {
    size_t End = F.find(u']');
    if (End == npos) break;
    F.erase(0, End + 1);
  }
  // A negative section that writes its own minus shows the magnitude; otherwise "0;-0" would
  // show two minus signs.
  if (NegativeSection && V < 0 && ContainsUnquoted(F, u'-')) V = -V;

  size_t Q = F.find(u"?/");
  if (Q != npos) {
    size_t SpecEnd = F.find(u' ', Q + 2);
    if (SpecEnd == npos) SpecEnd = F.size();
    std::u16string Spec = F.substr(Q + 2, SpecEnd - Q - 2);
    long double Whole = std::trunc(V);
    long double Frac = std::fabs(V - Whole);
    long long N = 0, D = 1;
    if (Spec.find(u'?') != npos) {
      // One, two or three marks allow denominators up to 9, 99 or 999; other patterns fall back to
      // 9.
      long long MaxD = Spec == u"?" ? 9 : Spec == u"??" ? 99 : Spec == u"???" ? 999 : 9;
      long double BestErr = 2;
      for (long long Den = MaxD; Den >= 1; --Den) {
        long long Num = std::llround(Frac * Den);
        long double Err = std::fabs(static_cast<long double>(Num) / Den - Frac);
        if (Err <= BestErr) {  // a later, smaller denominator wins a tie
          BestErr = Err;
          N = Num;
          D = Den;
        }
      }
    } else {
      long long Den = 0;
      for (char16_t C : Spec) {
        // A character other than a digit, or too large a number, gives up the denominator; then no
        // fraction is written.
        if (C < u'0' || C > u'9' || Den > 100000000) {
          Den = 0;
          break;
        }
        Den = Den * 10 + (C - u'0');
      }
      D = Den > 0 ? Den : 1;
      // A fixed denominator is not reduced: 1.5 under "# ?/8" shows as 1 4/8.
      N = Den > 0 ? std::llround(Frac * D) : 0;
    }
    std::u16string Written;
    // 1.99 under "# ?/?" comes nearest at 1/1, so the whole part becomes 2 and no fraction is
    // written.
    if (N == D && N > 0) {
      // Rounded up to a whole: it belongs to the integer part.
      Whole += V < 0 ? -1 : 1;
    } else if (Frac != 0 && N != 0) {
      Written = Ascii(std::to_string(N)) + u"/" + Ascii(std::to_string(D));
    }
    // The quotes keep digits of the fraction from being read as placeholders, such as the 0 in
    // 1/10.
    F.replace(Q, SpecEnd - Q, u"\"" + Written + u"\"");
    // Only the quoted fraction may keep its characters; the other "?" go.
    std::u16string Cleaned;
    char16_t Quote = 0;
    for (char16_t C : F) {
      if (Quote) {
        if (C == Quote) Quote = 0;
      } else if (C == u'"') {
        Quote = C;
      } else if (C == u'?') {
        continue;
      }
      Cleaned += C;
    }
    F = std::move(Cleaned);
    // The integer part is shown whole, not rounded up by the fraction.
    V = Whole;
  }
  return FormatFloatText(F, V, S);
}

std::u16string FormatDateTimeByFormat(double AValue, std::u16string_view AFormat, const TFormatSettings& S) {
  std::u16string F(AFormat);
  size_t Semi = F.find(u';');
  // Dates use the first section only, whatever the sign of the value.
  if (Semi != npos) F.resize(Semi);
  ReplaceAll(F, u"_-", u" ");
  ReplaceAll(F, u"_", u" ");
  ReplaceAll(F, u"\\", u"");
  ReplaceAll(F, u"-*", u"");
  ReplaceAll(F, u"*", u"");
  // FormatDateTime reads n as minutes and m as the month, so minutes after a colon are renamed.
  ReplaceAll(F, u":mm", u":nn");
  ReplaceAll(F, u".0", u".z");
  // Minutes standing before seconds ("mm:ss") are minutes, not the month.
  ReplaceAll(F, u"mm:s", u"nn:s");
  ReplaceAll(F, u"MM:S", u"nn:S");

  TDateParts P = DecodeDateTime(AValue);
  if (P.Month >= 1 && P.Month <= 12) {
    const std::u16string& Month = S.LongMonthNames[static_cast<size_t>(P.Month - 1)];
    // The initial is quoted, or FormatDateTime could read the letter as a format code.
    std::u16string Letter = u"\"" + Month.substr(0, Month.empty() ? 0 : 1) + u"\"";
    ReplaceAll(F, u"mmmmm", Letter);
    ReplaceAll(F, u"MMMMM", Letter);
  }
  // Elapsed time: [h], [mm], [ss] count from day 0.
  const double Abs = std::fabs(AValue);
  // Rounds to milliseconds before the units are divided out, so an hour stored slightly short in a
  // double still counts as a full one.
  const long long TotalMs = std::isfinite(Abs) && Abs < 1e12 ? std::llround(Abs * 86400000.0) : 0;
  std::u16string Out;
  for (size_t I = 0; I < F.size(); ++I) {
    if (F[I] == u'"') {
      size_t J = F.find(u'"', I + 1);
      // An unclosed quote copies the rest of the text as it stands.
      if (J == npos) J = F.size() - 1;
      Out.append(F, I, J - I + 1);
      I = J;
      continue;
    }
    if (F[I] != u'[') {
      Out += F[I];
      continue;
    }
    size_t End = F.find(u']', I);
    if (End == npos) {
      Out += F[I];
      continue;
    }
    std::u16string Inner = F.substr(I + 1, End - I - 1);
    for (char16_t& C : Inner)
      if (C >= u'A' && C <= u'Z') C = static_cast<char16_t>(C + 32);
    long long Count = -1;
    // Accepts a single letter or the same letter twice, so "[h]" and "[hh]" pass while "[red]"
    // does not.
    if (!Inner.empty() && Inner.find_first_not_of(Inner[0]) == npos && Inner.size() <= 2) {
      // The count does not wrap at a day: 1.5 days give 36 for "[h]" and 2160 for "[mm]".
      if (Inner[0] == u'h') Count = TotalMs / 3600000;
      if (Inner[0] == u'm' || Inner[0] == u'n') Count = TotalMs / 60000;
      if (Inner[0] == u's') Count = TotalMs / 1000;
    }
    if (Count >= 0) {
      std::string N = std::to_string(Count);
      if (N.size() < Inner.size()) N.insert(N.begin(), Inner.size() - N.size(), '0');
      // Quoted so that FormatDateTime copies the finished number. The minus is written here
      // because the count comes from the absolute value.
      Out += u"\"" + std::u16string(AValue < 0 ? u"-" : u"") + Ascii(N) + u"\"";
    }
    // Any other bracketed part (colour, condition, locale) shows nothing in a date.
    I = End;
  }
  return FormatDateTime(Out, AValue, S);
}

std::u16string FormatValueAsText(const Variant& AValue, int AIfmt, std::u16string_view AFormatText,
                                 const TFormatSettings& S, int ACodePage) {
  switch (AValue.VarType()) {
    case varEmpty: case varNull: return {};
    case varOleStr: case varUString: return AValue.WideValue();
    case varString: return AnsiToUnicode(AValue.AnsiValue(), ACodePage);
    case varBoolean: return AValue.AsInt64() ? u"TRUE" : u"FALSE";
    // Numeric types and dates go on to formatting; types not listed give an empty text.
    case varSingle: case varDouble: case varDate: case varCurrency: case varSmallint: case varInteger:
    case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      break;
    default: return {};
  }
  std::u16string F(AFormatText);
  // A format text from the caller takes precedence over the built-in id.
  if (F.empty()) F = LocaleBuiltInFormatText(AIfmt, S);
  F = std::u16string(StripLocalePrefix(F));
  std::string Class = FormatTextValueClass(F);
  // With an empty format FormatNumberByFormat gives the general form.
  if (Class == kValueClassGeneral || Class == kValueClassText) F.clear();
  const bool IsDateTime = AValue.VarType() == varDate;
  // A date value under a format that is not a date format gets the short date, so it does not
  // appear as a bare day count. Changing Class as well sends it down the date path.
  if (IsDateTime && Class != kValueClassDate) {
    F = S.ShortDateFormat;
    Class = kValueClassDate;
  }
  const long double V = ValueToReal(AValue, S);
  // The class of the format decides here, so a plain number under a date format is shown as a
  // date.
  if (Class == kValueClassDate) return FormatDateTimeByFormat(static_cast<double>(V), F, S);
  return FormatNumberByFormat(V, F, S);
}

std::u16string FormatValueAsText(const Variant& AValue, int AIfmt, std::u16string_view AFormatText) {
  return FormatValueAsText(AValue, AIfmt, AFormatText, FormatSettings(), XLSCodePage());
}

}  // namespace upd
