#pragma once
// The value of a cell: a tagged value numbered like OLE Automation's VARTYPE, plus two codes for
// 8-bit and UTF-16 strings. Numbers live inline; only the string kinds hold heap text, so a cell
// holding a number costs no allocation. Text is immutable and shared between copies (a counted
// reference), so the thousands of cells showing one shared string of a workbook hold one copy of
// it, and copying a text value allocates nothing. A Variant is 16 bytes.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FormatSettings.h"

namespace upd {

enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varError = 0x000A,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varUnknown = 0x000D,
  varDecimal = 0x000E,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varUInt64 = 0x0015,
  varString = 0x0100,   // 8-bit text in the system ANSI code page
  varUString = 0x0102,  // UTF-16 text
  varArray = 0x2000,
  varByRef = 0x4000,
};

class Variant {
 public:
  // Empty.
  Variant() = default;
  // Double.
  Variant(double AValue) : FType(varDouble) { FPayload.Dbl = AValue; }
  // Integer (32-bit signed).
  Variant(int32_t AValue) : FType(varInteger) { FPayload.Int = AValue; }
  // Boolean.
  Variant(bool AValue) : FType(varBoolean) { FPayload.Int = AValue ? -1 : 0; }
  // OleStr.
  Variant(std::u16string AValue);
  Variant(const char16_t* AValue) : Variant(std::u16string(AValue)) {}
  // 8-bit text must say its kind (FromAnsi); a plain pointer would otherwise turn into a Boolean.
  Variant(const char*) = delete;

  Variant(const Variant& AOther);
  Variant& operator=(const Variant& AOther);
  Variant(Variant&& AOther) noexcept;
  Variant& operator=(Variant&& AOther) noexcept;
  ~Variant() { Release(); }

  static Variant Null();
  static Variant FromDate(double ADateTime);
  static Variant FromSingle(float AValue);
  // Currency as held: the amount times 10000.
  static Variant FromCurrency(int64_t AScaled);
  // One of the integer kinds (SmallInt, Integer, ShortInt, Byte, Word, LongWord, Int64); the value
  // is cut to the kind's width as a cast would.
  static Variant FromInteger(TVarType AKind, int64_t AValue);
  static Variant FromBoolean(bool AValue) { return Variant(AValue); }
  static Variant FromOleStr(std::u16string AValue);
  static Variant FromUString(std::u16string AValue);
  // String: bytes in the system ANSI code page.
  static Variant FromAnsi(std::string ABytes);
  // Any other tag with a raw 64-bit payload (error codes, references...). Cells refuse these; they
  // exist so that callers and tests can hand such values in.
  static Variant FromOther(TVarType AKind, int64_t APayload);

  TVarType VarType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  // OleStr, String or UString.
  bool IsString() const { return FType == varOleStr || FType == varString || FType == varUString; }
  // SmallInt, Integer, ShortInt, Byte, Word, LongWord, Int64.
  bool IsInteger() const;
  // Single or Double.
  bool IsFloat() const { return FType == varSingle || FType == varDouble; }

  // Payload of the integer kinds, Boolean (-1/0) and Currency (times 10000); 0 otherwise.
  int64_t AsInt64() const;
  // Payload of Single, Double and Date; 0 otherwise.
  double AsDouble() const;
  // Payload of String; empty otherwise.
  const std::string& AnsiValue() const;
  // Payload of OleStr and UString; empty otherwise.
  const std::u16string& WideValue() const;

  // Same kind and same payload.
  bool operator==(const Variant& AOther) const;
  bool operator!=(const Variant& AOther) const { return !(*this == AOther); }

 private:
  Variant(TVarType AType, int64_t AInt) : FType(AType) { FPayload.Int = AInt; }
  Variant(TVarType AType, double ADbl) : FType(AType) { FPayload.Dbl = ADbl; }

  // Text shared by the copies of a value; freed by the last of them.
  template <typename S>
  struct TSharedText {
    explicit TSharedText(S AText) : Text(std::move(AText)) {}
    std::atomic<uint32_t> Refs{1};
    const S Text;
  };
  using TAnsiText = TSharedText<std::string>;
  using TWideText = TSharedText<std::u16string>;

  // Which member of FPayload the kind uses.
  bool HoldsAnsi() const { return FType == varString; }
  bool HoldsWide() const { return FType == varOleStr || FType == varUString; }
  bool HoldsDouble() const { return FType == varSingle || FType == varDouble || FType == varDate; }
  static TWideText* NewWide(std::u16string AText);
  static TAnsiText* NewAnsi(std::string AText);
  // Takes one more reference to the text of a string kind.
  void AddRef() const;
  // Gives up the reference to the text of a string kind; the value is Empty afterwards.
  void Release() noexcept;

  TVarType FType = varEmpty;
  union {
    int64_t Int;
    double Dbl;
    TAnsiText* Ansi;
    TWideText* Wide;
  } FPayload{0};
};

// The name of a kind as conversion errors show it ("Double", "OleStr", "String", "$0015").
std::string VarTypeName(TVarType AKind);
// True for the kinds a cell accepts (Empty..Int64 without the object, error and decimal kinds,
// plus String and UString).
bool IsCellValueKind(TVarType AKind);

// Conversions the document stage applies to cell values. A conversion error raises EVariantError
// "Could not convert variant of type (%s) into type (%s)"; a number outside the 32-bit range in
// ValueToInteger raises ERangeError.
std::u16string ValueToText(const Variant& AValue, const TFormatSettings& ASettings = FormatSettings());
long double ValueToReal(const Variant& AValue, const TFormatSettings& ASettings = FormatSettings());
int32_t ValueToInteger(const Variant& AValue, const TFormatSettings& ASettings = FormatSettings());

// The general number form: up to APrecision significant digits, trailing zeros dropped, the
// locale's decimal separator, no grouping; scientific (1E20, 5E-5) outside the fixed range.
std::u16string FloatToStrGeneral(long double AValue, const TFormatSettings& ASettings = FormatSettings(),
                                 int APrecision = 15);
// Parses a number as the locale writes it: blanks around, a sign, digits with the locale's digit
// grouping, the locale's decimal separator and an optional exponent. False for anything else.
bool TryTextToFloat(std::u16string_view AText, long double& AResult,
                    const TFormatSettings& ASettings = FormatSettings());

}  // namespace upd
