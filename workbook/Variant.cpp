/*
 * Holds a value as a kind plus an eight-byte payload and converts it to text, a real or a 32-bit
 * integer. String kinds point at a counted heap block: a copy takes a reference, a move hands its
 * reference over, and Release gives one back, so the kind and the payload must change together.
 * The conversions switch on the kind; text becomes a number through TryTextToFloat, and floating
 * values become text through FloatToStrGeneral. Kinds that have no case in a conversion end in
 * ConversionError.
 */
#include "workbook/Variant.h"

#include <charconv>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {
// AnsiValue and WideValue return references, so a value without text needs an empty string that
// outlives the call.
const std::string kEmptyAnsi;
const std::u16string kEmptyWide;
}  // namespace

Variant::TWideText* Variant::NewWide(std::u16string AText) {
  // The value owns the text through its count; the last Release hands it back to a unique_ptr.
  return std::make_unique<TWideText>(std::move(AText)).release();
}

Variant::TAnsiText* Variant::NewAnsi(std::string AText) {
  return std::make_unique<TAnsiText>(std::move(AText)).release();
}

void Variant::AddRef() const {
  // Relaxed order is enough for the increment: the caller already holds a reference, so the block
  // cannot be freed meanwhile.
  if (HoldsAnsi()) FPayload.Ansi->Refs.fetch_add(1, std::memory_order_relaxed);
  else if (HoldsWide()) FPayload.Wide->Refs.fetch_add(1, std::memory_order_relaxed);
}

void Variant::Release() noexcept {
  if (HoldsAnsi()) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The unnamed unique_ptr then deletes the block at the end of the statement.
    if (FPayload.Ansi->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) std::unique_ptr<TAnsiText>(FPayload.Ansi);
  } else if (HoldsWide()) {
    if (FPayload.Wide->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) std::unique_ptr<TWideText>(FPayload.Wide);
  }
  // Turning Empty keeps a later Release, such as the destructor's, from giving up the same
  // reference twice.
  FType = varEmpty;
  FPayload.Int = 0;
}

Variant::Variant(std::u16string AValue) : FType(varOleStr) { FPayload.Wide = NewWide(std::move(AValue)); }

// The payload is copied as it is, and AddRef then finds the shared block through the kind just
// copied.
Variant::Variant(const Variant& AOther) : FType(AOther.FType), FPayload(AOther.FPayload) { AddRef(); }

Variant& Variant::operator=(const Variant& AOther) {
  if (this != &AOther) {
    // The new reference is taken before the old one is dropped. When both values already share a
    // block, a count of 2 goes to 3 and back to 2.
    AOther.AddRef();
    Release();
    FType = AOther.FType;
    FPayload = AOther.FPayload;
  }
  return *this;
}

// The reference moves with the pointer, so the count does not change. The source must become
// Empty, or its destructor would release text it no longer owns.
Variant::Variant(Variant&& AOther) noexcept : FType(AOther.FType), FPayload(AOther.FPayload) {
  AOther.FType = varEmpty;
  AOther.FPayload.Int = 0;
}

Variant& Variant::operator=(Variant&& AOther) noexcept {
  // Without this test a self-move would release the text and leave the value Empty.
  if (this != &AOther) {
    Release();
    FType = AOther.FType;
    FPayload = AOther.FPayload;
    AOther.FType = varEmpty;
    AOther.FPayload.Int = 0;
  }
  return *this;
}

// The int64_t selects the integer constructor; a plain 0 would convert equally well to int64_t and
// to double and be ambiguous.
Variant Variant::Null() { return Variant(varNull, int64_t{0}); }
Variant Variant::FromDate(double ADateTime) { return Variant(varDate, ADateTime); }
Variant Variant::FromSingle(float AValue) { return Variant(varSingle, static_cast<double>(AValue)); }
Variant Variant::FromCurrency(int64_t AScaled) { return Variant(varCurrency, AScaled); }

Variant Variant::FromInteger(TVarType AKind, int64_t AValue) {
  // The inner cast cuts the value to its kind's width, and widening back to 64 bits keeps the
  // sign: 40000 is held as -25536 for SmallInt but stays 40000 for Word.
  switch (AKind) {
    case varSmallint: return Variant(AKind, int64_t{static_cast<int16_t>(AValue)});
    case varInteger: return Variant(AKind, int64_t{static_cast<int32_t>(AValue)});
    case varShortInt: return Variant(AKind, int64_t{static_cast<int8_t>(AValue)});
    case varByte: return Variant(AKind, int64_t{static_cast<uint8_t>(AValue)});
    case varWord: return Variant(AKind, int64_t{static_cast<uint16_t>(AValue)});
    case varLongWord: return Variant(AKind, int64_t{static_cast<uint32_t>(AValue)});
    case varInt64: return Variant(AKind, AValue);
    default: throw Exception("Not an integer variant kind: " + VarTypeName(AKind));
  }
}

Variant Variant::FromOleStr(std::u16string AValue) { return Variant(std::move(AValue)); }

Variant Variant::FromUString(std::u16string AValue) {
  Variant V(std::move(AValue));
  // OleStr and UString use the same payload member, so changing the kind leaves the text valid.
  V.FType = varUString;
  return V;
}

Variant Variant::FromAnsi(std::string ABytes) {
  Variant V;
  V.FPayload.Ansi = NewAnsi(std::move(ABytes));
  // The kind is set after the allocation: if NewAnsi throws, V is still Empty and its destructor
  // has no text to release.
  V.FType = varString;
  return V;
}

Variant Variant::FromOther(TVarType AKind, int64_t APayload) {
  switch (AKind) {
    // A raw number under a string kind would later be followed as a pointer to counted text.
    case varOleStr: case varUString: case varString:
      throw Exception("String variants are made from text");
    case varDouble: case varSingle: case varDate:
      // The payload is converted as a number, not taken as a bit pattern: 3 becomes 3.0.
      return Variant(AKind, static_cast<double>(APayload));
    default:
      return Variant(AKind, APayload);
  }
}

bool Variant::IsInteger() const {
  switch (FType) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

// The kind decides which union member may be read, so text and floating kinds give 0 rather than
// their raw bits.
int64_t Variant::AsInt64() const { return HoldsAnsi() || HoldsWide() || HoldsDouble() ? 0 : FPayload.Int; }

double Variant::AsDouble() const { return HoldsDouble() ? FPayload.Dbl : 0.0; }

const std::string& Variant::AnsiValue() const { return HoldsAnsi() ? FPayload.Ansi->Text : kEmptyAnsi; }

const std::u16string& Variant::WideValue() const { return HoldsWide() ? FPayload.Wide->Text : kEmptyWide; }

// The kind counts, so Integer 1 and Double 1.0 are different values. For text, equal pointers
// settle the common case of shared copies without comparing characters. A floating value that is
// NaN is unequal even to itself.
bool Variant::operator==(const Variant& AOther) const {
  if (FType != AOther.FType) return false;
  if (HoldsAnsi()) return FPayload.Ansi == AOther.FPayload.Ansi || FPayload.Ansi->Text == AOther.FPayload.Ansi->Text;
  if (HoldsWide()) return FPayload.Wide == AOther.FPayload.Wide || FPayload.Wide->Text == AOther.FPayload.Wide->Text;
  if (HoldsDouble()) return FPayload.Dbl == AOther.FPayload.Dbl;
  return FPayload.Int == AOther.FPayload.Int;
}

std::string VarTypeName(TVarType AKind) {
  static const char* const kNames[] = {"Empty",   "Null",     "SmallInt", "Integer", "Single",  "Double",
                                       "Currency", "Date",    "OleStr",   "Dispatch", "Error",  "Boolean",
                                       "Variant", "Unknown",  "Decimal",  "$000F",   "ShortInt", "Byte",
                                       "Word",    "LongWord", "Int64",    "UInt64"};
  // Codes up to 0x15 index the table directly, so the gap at 0x0F needs an entry of its own;
  // without it the names from ShortInt on would be off by one.
  if (AKind <= varUInt64) return kNames[AKind];
  if (AKind == varString) return "String";
  if (AKind == varUString) return "UString";
  // A code has 16 bits, so a dollar sign, four hex digits and the terminator take six of the eight
  // bytes.
  char Buf[8];
  std::snprintf(Buf, sizeof Buf, "$%04X", static_cast<unsigned>(AKind));
  return Buf;
}

bool IsCellValueKind(TVarType AKind) {
  switch (AKind) {
    case varEmpty: case varNull: case varSmallint: case varInteger: case varSingle: case varDouble:
    case varCurrency: case varDate: case varOleStr: case varBoolean: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64: case varString: case varUString:
      return true;
    default:
      return false;
  }
}

namespace {

[[noreturn]] void ConversionError(TVarType AFrom, TVarType ATo) {
  throw EVariantError("Could not convert variant of type (" + VarTypeName(AFrom) + ") into type (" +
                      VarTypeName(ATo) + ")");
}

// Widens char by char without decoding, so the input must be plain ASCII, as number texts are.
std::u16string Ascii(std::string_view S) { return std::u16string(S.begin(), S.end()); }

// The text of a string kind as UTF-16: 8-bit text is decoded through the system ANSI code page.
std::u16string StringPayload(const Variant& V) {
  if (V.VarType() == varString) return AnsiToUnicode(V.AnsiValue(), GetACP());
  return V.WideValue();
}

// Splits the scaled amount into whole units and four decimals, without going through floating
// point: -12500 gives "-", "1" and "2500", shown as -1.25 with a point as separator.
std::u16string CurrencyText(int64_t AScaled, const TFormatSettings& S) {
  bool Neg = AScaled < 0;
  // Magnitude through unsigned arithmetic so that INT64_MIN does not overflow.
  uint64_t Mag = Neg ? 0 - static_cast<uint64_t>(AScaled) : static_cast<uint64_t>(AScaled);
  std::u16string Out = Neg ? u"-" : u"";
  Out += Ascii(std::to_string(Mag / 10000));
  std::string Frac = std::to_string(Mag % 10000);
  // The leading zeros that to_string leaves out are put back before trailing ones go: 10050 leaves
  // 50, padded to "0050" and trimmed to "005", so the text is 1.005. A whole amount trims to
  // nothing and gets no separator.
  Frac.insert(Frac.begin(), 4 - Frac.size(), '0');
  while (!Frac.empty() && Frac.back() == '0') Frac.pop_back();
  if (!Frac.empty()) {
    Out += S.DecimalSeparator;
    Out += Ascii(Frac);
  }
  return Out;
}

// Rounds to the nearest integer, halves to the even neighbour, and checks the 32-bit range.
int32_t RoundToInt32(long double AValue) {
  // NaN must be caught first, because both range comparisons below are false for it and it would
  // reach the cast.
  if (std::isnan(AValue)) throw ERangeError("Range check error");
  long double R;
  {
    // The rounding mode is process state; make sure it is the one banker's rounding needs.
    const int Saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // Halves go to the even side: 2.5 gives 2 and 3.5 gives 4.
    R = std::nearbyint(AValue);
    std::fesetround(Saved);
  }
  if (R < static_cast<long double>(INT32_MIN) || R > static_cast<long double>(INT32_MAX))
    throw ERangeError("Range check error");
  // The range was tested on the rounded value, so 2147483647.4 gets here as 2147483647, while
  // 2147483647.5 rounds up to 2147483648 and is refused. Infinities are refused too.
  return static_cast<int32_t>(R);
}

}  // namespace

// Lets snprintf do the rounding, then takes its scientific text apart into sign, digits and
// exponent and lays the digits out again with the locale's separator.
std::u16string FloatToStrGeneral(long double AValue, const TFormatSettings& ASettings, int APrecision) {
  if (std::isnan(AValue)) return u"NAN";
  if (std::isinf(AValue)) return AValue < 0 ? u"-INF" : u"INF";
  // Clamping to 1..18 keeps the precision passed to snprintf from going negative and its text well
  // within Buf.
  if (APrecision < 1) APrecision = 1;
  if (APrecision > 18) APrecision = 18;
  // Negative zero compares equal to 0, so it is shown without a minus.
  if (AValue == 0) return u"0";
  // %Le rounds correctly to the asked number of significant digits and tells the exponent.
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.*Le", APrecision - 1, AValue);
  std::string S = Buf;
  bool Neg = S[0] == '-';
  if (Neg) S.erase(0, 1);
  size_t EPos = S.find('e');
  // At precision 15, 1234.5 is printed as 1.23450000000000e+03, which gives Exp 3 and, once
  // trailing zeros are dropped, Digits "12345".
  int Exp = std::stoi(S.substr(EPos + 1));
  std::string Digits;
  // Picking out the digits skips the decimal mark, whichever character the C locale uses for it.
  for (size_t I = 0; I < EPos; ++I)
    if (S[I] >= '0' && S[I] <= '9') Digits += S[I];
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();

  std::u16string Out = Neg ? u"-" : u"";
  // Fixed notation while the integer part fits the precision and the value is at least 0.0001.
  if (Exp >= APrecision || Exp < -4) {
    // One digit goes before the separator, and the exponent has neither a plus nor padding:
    // 0.000015 has digits "15" and Exp -5 and becomes 1.5E-5.
    Out += static_cast<char16_t>(Digits[0]);
    if (Digits.size() > 1) {
      Out += ASettings.DecimalSeparator;
      Out += Ascii(Digits.substr(1));
    }
    Out += u'E';
    Out += Ascii(std::to_string(Exp));
    return Out;
  }
  if (Exp < 0) {
    Out += u'0';
    Out += ASettings.DecimalSeparator;
    // For 0.00125 Exp is -3, so two zeros go between the separator and the digits "125".
    Out += std::u16string(static_cast<size_t>(-Exp - 1), u'0');
    Out += Ascii(Digits);
    return Out;
  }
  size_t IntDigits = static_cast<size_t>(Exp) + 1;
  // Zeros trimmed from the integer part are put back here: 1200 has Digits "12" and IntDigits 4,
  // so two zeros follow.
  if (Digits.size() <= IntDigits) {
    Out += Ascii(Digits);
    Out += std::u16string(IntDigits - Digits.size(), u'0');
  } else {
    Out += Ascii(Digits.substr(0, IntDigits));
    Out += ASettings.DecimalSeparator;
    Out += Ascii(Digits.substr(IntDigits));
  }
  return Out;
}

// Rewrites the text in Num as a plain number with "." as decimal mark and no grouping, which
// from_chars can read whatever the locale. AResult is written on success alone.
bool TryTextToFloat(std::u16string_view AText, long double& AResult, const TFormatSettings& ASettings) {
  size_t B = 0, E = AText.size();
  auto IsBlankChar = [](char16_t C) { return C <= 32 || C == u'\u00A0'; };
  while (B < E && IsBlankChar(AText[B])) ++B;
  while (E > B && IsBlankChar(AText[E - 1])) --E;
  if (B == E) return false;
  // Digit grouping: the locale's separator; a no-break space separator also admits a plain blank,
  // since people type that.
  auto IsGroup = [&](char16_t C) {
    if (C == ASettings.ThousandSeparator) return true;
    return ASettings.ThousandSeparator == u'\u00A0' && C == u' ';
  };
  auto IsDigit = [](char16_t C) { return C >= u'0' && C <= u'9'; };
  std::string Num;
  size_t I = B;
  if (AText[I] == u'+' || AText[I] == u'-') {
    // from_chars does not accept a leading plus, so just the minus is passed on.
    if (AText[I] == u'-') Num += '-';
    ++I;
  }
  size_t Mantissa = 0;
  while (I < E) {
    char16_t C = AText[I];
    if (IsDigit(C)) {
      Num += static_cast<char>(C);
      ++Mantissa;
      ++I;
    } else if (Mantissa > 0 && IsGroup(C) && C != ASettings.DecimalSeparator && I + 1 < E && IsDigit(AText[I + 1])) {
      // A group mark is skipped when it stands between digits, but group sizes are not checked:
      // with a comma, "1,234" and "12,34" both read as 1234. A trailing mark stops the scan and
      // fails the whole text. If both separators are the same character, it counts as the decimal
      // one.
      ++I;
    } else {
      break;
    }
  }
  if (I < E && AText[I] == ASettings.DecimalSeparator) {
    Num += '.';
    ++I;
    while (I < E && IsDigit(AText[I])) {
      Num += static_cast<char>(AText[I++]);
      ++Mantissa;
    }
  }
  // Digits on either side of the separator are enough, so ".5" and "5." pass this test, while a
  // lone sign or separator is refused.
  if (Mantissa == 0) return false;
  if (I < E && (AText[I] == u'e' || AText[I] == u'E')) {
    Num += 'e';
    ++I;
    if (I < E && (AText[I] == u'+' || AText[I] == u'-')) {
      if (AText[I] == u'-') Num += '-';
      ++I;
    }
    size_t ExpDigits = 0;
    while (I < E && IsDigit(AText[I])) {
      Num += static_cast<char>(AText[I++]);
      ++ExpDigits;
    }
    // An exponent mark must be followed by digits, so "1E" and "1E+" are not numbers.
    if (ExpDigits == 0) return false;
  }
  // Anything left over, as in "12abc", makes the whole text fail.
  if (I != E) return false;
  double D = 0;
  auto [Ptr, Ec] = std::from_chars(Num.data(), Num.data() + Num.size(), D);
  // A number beyond the range of double, such as 1E999, comes back as an error here. The result
  // has double precision although it is returned as long double.
  if (Ec != std::errc() || Ptr != Num.data() + Num.size()) return false;
  AResult = D;
  return true;
}

std::u16string ValueToText(const Variant& AValue, const TFormatSettings& ASettings) {
  switch (AValue.VarType()) {
    case varEmpty: return {};
    case varSingle: case varDouble: return FloatToStrGeneral(AValue.AsDouble(), ASettings);
    case varDate: return DateTimeToStr(AValue.AsDouble(), ASettings);
    case varBoolean: return AValue.AsInt64() ? u"True" : u"False";
    case varOleStr: case varUString: case varString: return StringPayload(AValue);
    case varCurrency: return CurrencyText(AValue.AsInt64(), ASettings);
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      return Ascii(std::to_string(AValue.AsInt64()));
    // Null has no text form and ends here as a conversion error, unlike Empty, which gives an
    // empty text.
    default: ConversionError(AValue.VarType(), varUString);
  }
}

long double ValueToReal(const Variant& AValue, const TFormatSettings& ASettings) {
  switch (AValue.VarType()) {
    case varEmpty: return 0;
    case varSingle: case varDouble: case varDate: return AValue.AsDouble();
    // True counts as -1, the payload a Boolean holds, not as 1.
    case varBoolean: return AValue.AsInt64() ? -1 : 0;
    case varCurrency: return static_cast<long double>(AValue.AsInt64()) / 10000;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      return static_cast<long double>(AValue.AsInt64());
    case varOleStr: case varUString: case varString: {
      long double R = 0;
      if (!TryTextToFloat(StringPayload(AValue), R, ASettings)) ConversionError(AValue.VarType(), varDouble);
      return R;
    }
    default: ConversionError(AValue.VarType(), varDouble);
  }
}

int32_t ValueToInteger(const Variant& AValue, const TFormatSettings& ASettings) {
  switch (AValue.VarType()) {
    case varEmpty: return 0;
    case varSingle: case varDouble: case varDate: return RoundToInt32(AValue.AsDouble());
    case varBoolean: return AValue.AsInt64() ? -1 : 0;
    case varCurrency: return RoundToInt32(static_cast<long double>(AValue.AsInt64()) / 10000);
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64: {
      int64_t V = AValue.AsInt64();
      // Of the integer kinds, LongWord and Int64 can exceed 32 signed bits; they raise an error
      // instead of being cut.
      if (V < INT32_MIN || V > INT32_MAX) throw ERangeError("Range check error");
      return static_cast<int32_t>(V);
    }
    case varOleStr: case varUString: case varString: {
      long double R = 0;
      if (!TryTextToFloat(StringPayload(AValue), R, ASettings)) ConversionError(AValue.VarType(), varInteger);
      // Text follows the same rounding as floating values: "2.5" gives 2, with a point as the
      // locale's separator.
      return RoundToInt32(R);
    }
    default: ConversionError(AValue.VarType(), varInteger);
  }
}

}  // namespace upd

namespace upd {
// Cells hold one Variant each: its size is part of the memory a stored cell costs.
static_assert(sizeof(Variant) == 16);
}  // namespace upd
