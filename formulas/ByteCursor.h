#pragma once
// A bounds-checked cursor over the bytes of a record body. Every read checks that its bytes are
// present; a read that does not fit returns false, leaves its target as it was, and makes every
// later read fail too, so that nothing after a short field is read from the wrong place.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace upd {

class TByteCursor {
 public:
  explicit TByteCursor(std::string_view AData) : FData(AData) {}

  size_t Position() const { return FPos; }
  size_t Remaining() const { return FFailed ? 0 : FData.size() - FPos; }
  bool Failed() const { return FFailed; }
  bool AtEnd() const { return Remaining() == 0; }

  bool ReadByte(uint8_t& AValue) { return ReadLE(AValue); }
  bool ReadWord(uint16_t& AValue) { return ReadLE(AValue); }
  bool ReadDWord(uint32_t& AValue) { return ReadLE(AValue); }
  bool ReadDouble(double& AValue) {
    uint64_t Bits = 0;
    if (!ReadLE(Bits)) return false;
    std::memcpy(&AValue, &Bits, sizeof AValue);
    return true;
  }
  // A view of the next ACount bytes.
  bool ReadBytes(size_t ACount, std::string_view& AValue) {
    if (!Fits(ACount)) return false;
    AValue = FData.substr(FPos, ACount);
    FPos += ACount;
    return true;
  }
  bool Skip(size_t ACount) {
    if (!Fits(ACount)) return false;
    FPos += ACount;
    return true;
  }

 private:
  bool Fits(size_t ACount) {
    if (FFailed || ACount > FData.size() - FPos) {
      FFailed = true;
      return false;
    }
    return true;
  }
  template <typename T>
  bool ReadLE(T& AValue) {
    if (!Fits(sizeof(T))) return false;
    T V = 0;
    for (size_t I = 0; I < sizeof(T); ++I)
      V |= static_cast<T>(static_cast<T>(static_cast<uint8_t>(FData[FPos + I])) << (8 * I));
    AValue = V;
    FPos += sizeof(T);
    return true;
  }

  std::string_view FData;
  size_t FPos = 0;
  bool FFailed = false;
};

// UTF-16LE bytes to text.
inline std::u16string Utf16LEBytesToText(std::string_view ABytes) {
  std::u16string Out(ABytes.size() / 2, u'\0');
  for (size_t I = 0; I < Out.size(); ++I)
    Out[I] = static_cast<char16_t>(static_cast<uint8_t>(ABytes[2 * I]) | (static_cast<uint8_t>(ABytes[2 * I + 1]) << 8));
  return Out;
}

}  // namespace upd
