// The record cursor: every read short, exact and over-long; the failure policy; sub-ranges; and
// strings and byte runs that go on into continuation records.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "records/RecordCursor.h"

using namespace upd;

namespace {

// The span only borrows the string's bytes, so the string has to outlive each cursor made from it.
// A temporary would leave the cursor pointing at freed memory.
std::span<const uint8_t> Span(const std::string& A) { return {reinterpret_cast<const uint8_t*>(A.data()), A.size()}; }

// The CONTINUE records after a record, as the reader hands them on.
class TPieces : public TContinuationSource {
 public:
  // The pieces are owned here, because NextContinuation hands out spans into FPieces. Those spans
  // hold as long as this object lives, since the vector does not change after construction.
  explicit TPieces(std::vector<std::string> APieces) : FPieces(std::move(APieces)) {}
  bool NextContinuation(std::span<const uint8_t>& AData) override {
    // When the pieces run out AData stays as it was and FNext stops, so Taken() counts only pieces
    // really handed over.
    if (FNext >= FPieces.size()) return false;
    AData = Span(FPieces[FNext++]);
    return true;
  }
  size_t Taken() const { return FNext; }

 private:
  std::vector<std::string> FPieces;
  size_t FNext = 0;
};

// The bytes count up from 1, so a value read shows which bytes it came from and in what order: the
// first two give 0x0201, and a word starting at offset 2 would give 0x0403.
const std::string kData("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);

}  // namespace

TEST(RecordCursor, EachReadIsShortExactOrOverLong) {
  // A read of each kind over 0 to 9 bytes: it takes all its bytes or fails, leaving its target,
  // and the position, as they were.
  struct Kind {
    const char* Name;
    size_t Width;
    // Reads from C; gives the value read as text, or "-" for the target left as it was.
    std::function<std::pair<bool, std::string>(TRecordCursor&)> Read;
  };
  // The order matters: kUntouched and kWhole below are matched to these entries by index, so a new
  // kind needs a row at the same place in all three. Each lambda fills its target with a marker
  // first, so that a failed read which still wrote something would show.
  const std::vector<Kind> Kinds = {
      {"byte", 1, [](TRecordCursor& C) { uint8_t V = 0xEE; bool R = C.ReadByte(V); return std::pair{R, std::to_string(V)}; }},
      {"word", 2, [](TRecordCursor& C) { uint16_t V = 0xEEEE; bool R = C.ReadWord(V); return std::pair{R, std::to_string(V)}; }},
      {"dword", 4, [](TRecordCursor& C) { uint32_t V = 0xEEEEEEEE; bool R = C.ReadDWord(V); return std::pair{R, std::to_string(V)}; }},
      {"int", 4, [](TRecordCursor& C) { int32_t V = -7; bool R = C.ReadInt(V); return std::pair{R, std::to_string(V)}; }},
      {"double", 8, [](TRecordCursor& C) { double V = -1.5; bool R = C.ReadDouble(V); return std::pair{R, std::to_string(V)}; }},
      {"bytes", 3,
       [](TRecordCursor& C) {
         std::string_view V = "-";
         bool R = C.ReadBytes(3, V);
         return std::pair{R, std::string(V)};
       }},
      {"skip", 3, [](TRecordCursor& C) { return std::pair{C.Skip(3), std::string()}; }},
      {"split", 3,
       [](TRecordCursor& C) {
         // A default cursor has size 0, so a failed split that leaves Part alone reads as "0" and
         // a good one as "3".
         TRecordCursor Part;
         bool R = C.Split(3, Part);
         return std::pair{R, std::to_string(Part.Size())};
       }},
  };
  // The markers above as decimal text: 0xEE is 238, 0xEEEE is 61166 and 0xEEEEEEEE is 4008636142.
  // Skip has no target, so its text is empty in both tables.
  const std::pair<bool, std::string> kUntouched[] = {{false, "238"},        {false, "61166"}, {false, "4008636142"},
                                                     {false, "-7"},         {false, "-1.500000"}, {false, "-"},
                                                     {false, ""},           {false, "0"}};
  // Little-endian values of the leading bytes: 01 02 is 0x0201 = 513, and 01 02 03 04 is
  // 0x04030201 = 67305985. The eight bytes of the double make a tiny positive number that prints
  // as 0.000000, still distinct from the marker -1.5.
  const std::pair<bool, std::string> kWhole[] = {{true, "1"},          {true, "513"}, {true, "67305985"},
                                                 {true, "67305985"},   {true, "0.000000"},
                                                 {true, std::string("\x01\x02\x03", 3)},
                                                 {true, ""},           {true, "3"}};
  for (size_t K = 0; K < Kinds.size(); ++K) {
    // Running to 9 gives even the widest read, the 8-byte double, one over-long case.
    for (size_t Length = 0; Length <= kData.size(); ++Length) {
      SCOPED_TRACE(std::string(Kinds[K].Name) + " over " + std::to_string(Length) + " bytes");
      TRecordCursor C(std::string_view(kData).substr(0, Length));
      const bool Fits = Length >= Kinds[K].Width;
      EXPECT_EQ(Kinds[K].Read(C), Fits ? kWhole[K] : kUntouched[K]);
      EXPECT_EQ(C.Failed(), !Fits);
      EXPECT_EQ(C.Position(), Fits ? Kinds[K].Width : 0u);
      // Exact reads leave nothing, over-long data the rest; a failed cursor has nothing left.
      EXPECT_EQ(C.Remaining(), Fits ? Length - Kinds[K].Width : 0u);
      // Once failed, even a read that would fit fails.
      uint8_t B = 0;
      // A dword shows the three outcomes: over 5 bytes one byte is left and this read succeeds,
      // over 4 there is none left, and over 3 the cursor has already failed although three bytes
      // are there.
      EXPECT_EQ(C.ReadByte(B), Fits && Length > Kinds[K].Width);
    }
  }
}

TEST(RecordCursor, ReadOrGivesTheDefaultWhereTheFieldIsMissing) {
  // Three bytes hold one whole word and half of another, so the second word read below is the one
  // that comes up short.
  TRecordCursor C(std::string_view(kData).substr(0, 3));
  EXPECT_EQ(C.ReadOr<uint16_t>(7), 0x0201);
  EXPECT_FALSE(C.Defaulted());
  EXPECT_EQ(C.ReadOr<uint16_t>(7), 7) << "one byte left";
  EXPECT_TRUE(C.Defaulted());
  // The byte 03 was never consumed and would fit this read; the default comes back because the
  // earlier failure sticks.
  EXPECT_EQ(C.ReadOr<uint8_t>(9), 9) << "and the reads after it take their defaults too";
  TRecordCursor D(std::string_view(kData).substr(0, 3));
  // Four bytes of a three-byte range: the failure is then seen through Failed() and through the
  // default taken by the next read.
  D.SkipUnused(4);
  EXPECT_TRUE(D.Failed());
  EXPECT_EQ(D.ReadOr<uint8_t>(5), 5);
}

TEST(RecordCursor, SeekAndSubRanges) {
  TRecordCursor C(kData);
  // The end itself, offset 9 of 9 bytes, is a valid position; offset 10 below is the first that is
  // not.
  EXPECT_TRUE(C.Seek(9)) << "to the end";
  EXPECT_TRUE(C.AtEnd());
  EXPECT_TRUE(C.Seek(2));
  TRecordCursor Part;
  // From position 2 the part gets bytes 03 04 05 06 and the parent moves past them to 6, which is
  // why the dword below is 0x06050403.
  ASSERT_TRUE(C.Split(4, Part));
  EXPECT_EQ(C.Position(), 6u);
  uint32_t V = 0;
  ASSERT_TRUE(Part.ReadDWord(V));
  EXPECT_EQ(V, 0x06050403u);
  uint8_t B = 0;
  EXPECT_FALSE(Part.ReadByte(B)) << "a sub-range ends where it was cut";
  EXPECT_FALSE(C.Seek(10)) << "past the end";
  EXPECT_TRUE(C.Failed());
}

TEST(RecordCursor, TextHasOneDecoder) {
  const std::string Latin1("Caf\xE9 \xBD", 6);
  EXPECT_EQ(DecodeChars(Span(Latin1), 6, false), u"Caf\u00E9 \u00BD") << "8-bit characters are widened";
  // Four little-endian units: 1F 04 is U+041F, 00 00 is a zero character, and 3D D8 with 00 DE are
  // the two halves of a surrogate pair. The count passed to DecodeChars is in units, 4 here, not
  // in the 8 bytes.
  const std::string Utf16("\x1F\x04\x00\x00\x3D\xD8\x00\xDE", 8);
  EXPECT_EQ(DecodeChars(Span(Utf16), 4, true), std::u16string(u"\u041F\0\xD83D\xDE00", 4))
      << "16-bit characters as they stand, zeros and surrogates included";
  EXPECT_EQ(CutAtZero(std::u16string(u"ab\0cd", 5)), u"ab");
  EXPECT_EQ(LoadLE<uint32_t>(Span(Utf16).data()), 0x0000041Fu);
}

TEST(RecordCursor, StringsAndRunsGoOnIntoContinuations) {
  // A string in Record is a count of CountBytes bytes, an option byte whose lowest bit means
  // 16-bit characters, and then the characters. Each continuation of a string opens with an option
  // byte of its own, so the width may change midway; continuations of a byte run have none.
  struct Case {
    const char* Name;
    std::string Record;
    std::vector<std::string> Continuations;
    int CountBytes;  // 0: ReadContinuedBytes of 6 bytes instead of a string
    bool Whole;
    // A string that fails gives no text at all, while a byte run that fails keeps what it had
    // gathered, as "abcd" in the last case.
    std::u16string Text;
    size_t Taken;  // continuations used
  };
  // The widened case, traced: the count is 4 and option 0 gives "ab" from the record; two
  // characters are still due, so the continuation is fetched, its option 1 makes 16 04 and 17 04
  // two 16-bit characters, and one continuation is used. A count without its option byte fails
  // unless the count is zero.
  const Case Cases[] = {
      {"8-bit string in the record", std::string("\x03\x00\x00" "abc", 6), {}, 2, true, u"abc", 0},
      {"over-long record: the rest stays", std::string("\x02\x00\x00" "abc", 6), {}, 2, true, u"ab", 0},
      {"16-bit string split after its first character", std::string("\x02\x00\x01\x16\x04", 5), {std::string("\x01\x17\x04", 3)},
       2, true, u"\u0416\u0417", 1},
      {"8-bit part, then a 16-bit part: widened", std::string("\x04\x00\x00" "ab", 5), {std::string("\x01\x16\x04\x17\x04", 5)},
       2, true, u"ab\u0416\u0417", 1},
      {"16-bit part, then an 8-bit part", std::string("\x03\x00\x01\x16\x04", 5), {std::string("\x00" "xy", 3)}, 2, true,
       u"\u0416xy", 1},
      {"odd byte at the end of a 16-bit part is no character", std::string("\x02\x00\x01\x16\x04\x99", 6),
       {std::string("\x01\x17\x04", 3)}, 2, true, u"\u0416\u0417", 1},
      {"over three records", std::string("\x03\x00\x00" "a", 4), {std::string("\x00" "b", 2), std::string("\x00" "c", 2)}, 2,
       true, u"abc", 2},
      {"an empty continuation is passed over", std::string("\x02\x00\x01\x16\x04", 5), {"", std::string("\x01\x17\x04", 3)},
       2, true, u"\u0416\u0417", 2},
      {"header split right after the count", std::string("\x02\x00", 2), {std::string("\x00" "ab", 3)}, 2, false, u"", 0},
      {"no continuation where one is needed", std::string("\x05\x00\x00" "ab", 5), {}, 2, false, u"", 0},
      {"empty string without its option byte", std::string("\x00\x00", 2), {}, 2, true, u"", 0},
      {"8-bit count", std::string("\x02\x01\x41\x00\x42\x00", 6), {}, 1, true, u"AB", 0},
      {"32-bit count", std::string("\x01\x00\x00\x00\x00" "z", 6), {}, 4, true, u"z", 0},
      {"bytes over three records, no option bytes", "ab", {"cd", "efg"}, 0, true, u"abcdef", 2},
      {"bytes with a continuation missing", "ab", {"cd"}, 0, false, u"abcd", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPieces More(C.Continuations);
    // The cursor gets the address of More, so More is declared first and outlives it.
    TRecordCursor Cursor(Span(C.Record), &More);
    std::u16string Text;
    bool Whole;
    if (C.CountBytes == 0) {
      std::string Bytes;
      Whole = Cursor.ReadContinuedBytes(6, &Bytes);
      Text = std::u16string(Bytes.begin(), Bytes.end());
    } else {
      Whole = Cursor.ReadString(C.CountBytes, Text);
    }
    EXPECT_EQ(Whole, C.Whole);
    EXPECT_EQ(Text, C.Text);
    // This catches a continuation fetched too early as well as one missed, for instance when the
    // record alone already satisfies the count.
    EXPECT_EQ(More.Taken(), C.Taken);
    EXPECT_EQ(Cursor.Failed(), !C.Whole) << "nothing is read from a record left behind";
  }
}

TEST(RecordCursor, TheOptionByteMayOpenTheNextContinuation) {
  // A shared string's header split right after its character count: the count in the record,
  // the option byte and the characters in the continuation.
  TPieces More({std::string("\x01\x16\x04\x17\x04", 5)});
  // A named string, because the cursor reads from its bytes until NextPiece moves on.
  const std::string Record("\x02\x00", 2);
  TRecordCursor C(Span(Record), &More);
  uint16_t Count = 0;
  uint8_t Options = 0;
  ASSERT_TRUE(C.ReadWord(Count));
  ASSERT_TRUE(C.AtEnd());
  // The move has to come before the option byte is read: at the end of the record ReadByte would
  // fail, and a failed cursor does not recover.
  ASSERT_TRUE(C.NextPiece());
  ASSERT_TRUE(C.ReadByte(Options));
  std::u16string Text;
  // ReadChars starts straight at the characters, so the caller passes on the count and the width
  // bit it has read itself.
  ASSERT_TRUE(C.ReadChars(Count, Options & 1, Text));
  EXPECT_EQ(Text, u"\u0416\u0417");
  EXPECT_FALSE(C.NextPiece()) << "no more continuations";
  EXPECT_TRUE(C.Failed());
}
