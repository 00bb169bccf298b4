#pragma once
// TRecordCursor: the one way the reader, the formula decoder and the drawing collection take
// fields out of record data. Every read is bounds-checked and little-endian, and says whether it
// got its bytes:
//
//   TRecordCursor C(Data);
//   uint16_t Row = 0, Col = 0;
//   if (!C.ReadWord(Row) || !C.ReadWord(Col)) return Short();     // a field that must be there
//   const uint16_t Height = C.ReadOr<uint16_t>(255);              // a field that may be absent
//   TRecordCursor Anchor;
//   if (!C.Split(18, Anchor)) return Short();                     // a sub-range of 18 bytes
//
// The failure policy is the same everywhere: a read that does not fit leaves its target as it
// was and fails the cursor, so that every later read fails too and nothing after a short field is
// read from the wrong place; ReadOr gives its default there instead. What a failure means is
// the caller's: a record passed over with a diagnostic, or an error that ends the file.
//
// Record data may run on into CONTINUE records. A cursor made with a TContinuationSource goes on
// into them where a field may span records: the characters of a string (each continuation
// starts with a new option byte saying whether the rest is 8- or 16-bit), and byte runs such as
// formatting runs (no option byte). NextPiece moves on explicitly.
//
// Text: one decoder for the whole reader (DecodeChars). 16-bit characters are UTF-16LE taken as
// they stand; 8-bit characters are U+0000..U+00FF with the high byte dropped (BIFF8 keeps such
// strings "compressed"), so they are widened, never decoded through a code page. Where a field
// has a rule of its own (text up to its first zero character, an odd byte count refused), the
// caller applies it to what the decoder gives.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace upd {

// The little-endian unsigned integer in the first sizeof(T) bytes at AP.
template <typename T>
T LoadLE(const uint8_t* AP) {
  static_assert(std::is_unsigned_v<T>);
  T V = 0;
  for (size_t I = 0; I < sizeof(T); ++I) V = static_cast<T>(V | static_cast<T>(static_cast<T>(AP[I]) << (8 * I)));
  return V;
}

// ACount characters from ABytes (2 bytes each when AWide, else 1; ABytes holds at least that).
std::u16string DecodeChars(std::span<const uint8_t> ABytes, size_t ACount, bool AWide);
// The text up to its first zero character.
std::u16string CutAtZero(std::u16string AText);

// Where the data of a record goes on: the CONTINUE records after it.
class TContinuationSource {
 public:
  virtual ~TContinuationSource() = default;
  // The data of the next CONTINUE record; false when the record after is none (it then stays for
  // whoever reads on).
  virtual bool NextContinuation(std::span<const uint8_t>& AData) = 0;
};

class TRecordCursor {
 public:
  TRecordCursor() = default;
  explicit TRecordCursor(std::span<const uint8_t> AData, TContinuationSource* AMore = nullptr)
      : FData(AData), FMore(AMore) {}
  explicit TRecordCursor(std::string_view AData)
      : FData(reinterpret_cast<const uint8_t*>(AData.data()), AData.size()) {}

  // In the piece being read (the record, or the continuation reached last).
  size_t Position() const { return FPos; }
  size_t Size() const { return FData.size(); }
  // Unread bytes of the piece; none once the cursor has failed.
  size_t Remaining() const { return FFailed ? 0 : FData.size() - FPos; }
  bool AtEnd() const { return Remaining() == 0; }
  std::span<const uint8_t> Rest() const { return FData.subspan(FFailed ? FData.size() : FPos); }
  std::string_view RestView() const {
    const std::span<const uint8_t> R = Rest();
    return {reinterpret_cast<const char*>(R.data()), R.size()};
  }
  // A read did not fit; every later one fails too.
  bool Failed() const { return FFailed; }
  // A ReadOr gave its default.
  bool Defaulted() const { return FDefaulted; }

  // Any unsigned integer, little-endian.
  template <typename T>
  [[nodiscard]] bool Read(T& AValue) {
    return ReadLE(AValue);
  }
  [[nodiscard]] bool ReadByte(uint8_t& AValue) { return ReadLE(AValue); }
  [[nodiscard]] bool ReadWord(uint16_t& AValue) { return ReadLE(AValue); }
  [[nodiscard]] bool ReadDWord(uint32_t& AValue) { return ReadLE(AValue); }
  [[nodiscard]] bool ReadInt(int32_t& AValue) {
    uint32_t V = 0;
    if (!ReadLE(V)) return false;
    AValue = static_cast<int32_t>(V);
    return true;
  }
  // An IEEE 754 double, little-endian.
  [[nodiscard]] bool ReadDouble(double& AValue) {
    uint64_t Bits = 0;
    if (!ReadLE(Bits)) return false;
    std::memcpy(&AValue, &Bits, sizeof AValue);
    return true;
  }
  [[nodiscard]] bool ReadBytes(size_t ACount, std::span<const uint8_t>& AValue) {
    if (!Fits(ACount)) return false;
    AValue = FData.subspan(FPos, ACount);
    FPos += ACount;
    return true;
  }
  [[nodiscard]] bool ReadBytes(size_t ACount, std::string_view& AValue) {
    std::span<const uint8_t> B;
    if (!ReadBytes(ACount, B)) return false;
    AValue = {reinterpret_cast<const char*>(B.data()), B.size()};
    return true;
  }
  [[nodiscard]] bool Skip(size_t ACount) {
    if (!Fits(ACount)) return false;
    FPos += ACount;
    return true;
  }
  // Passes over fields that are not used; when they are not all there, the cursor fails as a
  // read would (ReadOr then gives defaults).
  void SkipUnused(size_t ACount) {
    if (Fits(ACount)) FPos += ACount;
  }
  // To APosition of the piece (at most its end).
  [[nodiscard]] bool Seek(size_t APosition) {
    if (FFailed || APosition > FData.size()) return Fail();
    FPos = APosition;
    return true;
  }
  // The next ACount bytes as a cursor of their own (without continuations); this one moves past them.
  [[nodiscard]] bool Split(size_t ACount, TRecordCursor& APart) {
    std::span<const uint8_t> B;
    if (!ReadBytes(ACount, B)) return false;
    APart = TRecordCursor(B);
    return true;
  }
  // A field that may be absent: its value, or ADefault when its bytes are not there.
  template <typename T>
  T ReadOr(T ADefault) {
    T V = ADefault;
    if (!ReadLE(V)) {
      FDefaulted = true;
      return ADefault;
    }
    return V;
  }

  // ---- data continued in CONTINUE records

  // Goes on into the next continuation: false when there is none (or no source).
  [[nodiscard]] bool NextPiece();
  // ACount characters, 16-bit when AWide, going on into continuations when the piece ends before
  // them; each continuation starts with an option byte whose bit 0 says whether the rest is 16-bit.
  // False (AText holding the characters read) when they end first.
  [[nodiscard]] bool ReadChars(size_t ACount, bool AWide, std::u16string& AText);
  // ACount bytes going on into continuations (no option bytes), appended to AOut when given.
  [[nodiscard]] bool ReadContinuedBytes(size_t ACount, std::string* AOut);

  // A string as BIFF8 stores most of them: a character count of ACountBytes (1, 2 or 4) bytes,
  // an option byte (bit 0: 16-bit characters), the characters. An empty string may come without
  // its option byte. False (AText empty) when the string is not all there.
  [[nodiscard]] bool ReadString(int ACountBytes, std::u16string& AText);

 private:
  bool Fail() {
    FFailed = true;
    return false;
  }
  bool Fits(size_t ACount) {
    if (FFailed || ACount > FData.size() - FPos) return Fail();
    return true;
  }
  template <typename T>
  bool ReadLE(T& AValue) {
    if (!Fits(sizeof(T))) return false;
    AValue = LoadLE<T>(FData.data() + FPos);
    FPos += sizeof(T);
    return true;
  }

  std::span<const uint8_t> FData;
  size_t FPos = 0;
  TContinuationSource* FMore = nullptr;
  bool FFailed = false;
  bool FDefaulted = false;
};

}  // namespace upd
