#pragma once
// Builds record bodies and token strings byte by byte, little-endian, as the file stores them.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace upd::test {

class Bytes {
 public:
  Bytes() = default;
  Bytes(std::initializer_list<int> AValues) {
    for (int V : AValues) B(V);
  }
  Bytes& B(int AValue) {
    FData += static_cast<char>(AValue & 0xFF);
    return *this;
  }
  Bytes& W(int AValue) { return B(AValue).B(AValue >> 8); }
  Bytes& D(uint32_t AValue) { return W(static_cast<int>(AValue & 0xFFFF)).W(static_cast<int>(AValue >> 16)); }
  Bytes& F(double AValue) {
    uint64_t Bits;
    std::memcpy(&Bits, &AValue, sizeof Bits);
    return D(static_cast<uint32_t>(Bits)).D(static_cast<uint32_t>(Bits >> 32));
  }
  Bytes& Raw(const std::string& AData) {
    FData += AData;
    return *this;
  }
  Bytes& Add(const Bytes& AOther) { return Raw(AOther.FData); }
  // 8-bit characters (the low bytes of U+0000..U+00FF).
  Bytes& Chars8(const std::u16string& AText) {
    for (char16_t C : AText) B(C);
    return *this;
  }
  Bytes& Chars16(const std::u16string& AText) {
    for (char16_t C : AText) W(C);
    return *this;
  }
  // A string with a 16-bit count and an option byte.
  Bytes& Str16(const std::u16string& AText, bool AWide = false) {
    W(static_cast<int>(AText.size())).B(AWide ? 1 : 0);
    return AWide ? Chars16(AText) : Chars8(AText);
  }
  size_t Size() const { return FData.size(); }
  const std::string& Data() const { return FData; }
  operator const std::string&() const { return FData; }
  operator std::string_view() const { return FData; }

 private:
  std::string FData;
};

}  // namespace upd::test
