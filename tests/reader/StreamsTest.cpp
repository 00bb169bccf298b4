#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "reader/Streams.h"

using namespace upd;

namespace {
const std::string kBytes("\x01\x02\x03\x04\x05", 5);
}

TEST(EasyStream, TypedReadsAreLittleEndianAndLeaveTheTargetWhenShort) {
  // For every amount of bytes left, each read either takes all it needs or nothing at all.
  for (int Left = 0; Left <= 5; ++Left) {
    SCOPED_TRACE("bytes left: " + std::to_string(Left));
    TEasyStream S(kBytes);
    S.SetPosition(5 - Left);
    const uint8_t* P = S.Memory() + (5 - Left);

    uint8_t B = 0xEE;
    EXPECT_EQ(S.ReadByte(B), Left >= 1);
    EXPECT_EQ(B, Left >= 1 ? P[0] : 0xEE);
    S.SetPosition(5 - Left);

    uint16_t W = 0xEEEE;
    EXPECT_EQ(S.ReadWord(W), Left >= 2);
    EXPECT_EQ(W, Left >= 2 ? P[0] | P[1] << 8 : 0xEEEE);
    S.SetPosition(5 - Left);

    uint32_t D = 0xEEEEEEEE;
    EXPECT_EQ(S.ReadDWord(D), Left >= 4);
    EXPECT_EQ(D, Left >= 4 ? P[0] | P[1] << 8 | P[2] << 16 | static_cast<uint32_t>(P[3]) << 24 : 0xEEEEEEEEu);
    EXPECT_EQ(S.Position(), Left >= 4 ? 5 - Left + 4 : 5 - Left) << "a failed read does not move";
  }
}

TEST(EasyStream, ReadIntIsSigned) {
  TEasyStream S(std::string("\xFE\xFF\xFF\xFF", 4));
  int32_t I = 0;
  ASSERT_TRUE(S.ReadInt(I));
  EXPECT_EQ(I, -2);
}

TEST(EasyStream, ReadStringAndReadBytesWantAllTheirBytes) {
  TEasyStream S(std::string("abcdef"));
  std::string Str = "old";
  EXPECT_FALSE(S.ReadString(Str, 7));
  EXPECT_EQ(Str, "old");
  EXPECT_EQ(S.Position(), 0);
  EXPECT_TRUE(S.ReadString(Str, 2));
  EXPECT_EQ(Str, "ab");
  char Buf[8] = "-------";
  EXPECT_FALSE(S.ReadBytes(Buf, 5));
  EXPECT_STREQ(Buf, "-------");
  EXPECT_FALSE(S.ReadBytes(nullptr, 1));
  EXPECT_TRUE(S.ReadBytes(Buf, 4));
  EXPECT_EQ(std::string(Buf, 4), "cdef");
  EXPECT_TRUE(S.ReadString(Str, 0));
  EXPECT_EQ(Str, "");
  EXPECT_FALSE(S.ReadString(Str, -1));
}

TEST(EasyStream, SkippingPastTheEndLeavesNothingReadable) {
  for (int64_t Skip : {int64_t{6}, int64_t{1000}, std::numeric_limits<int64_t>::max()}) {
    TEasyStream S(kBytes);
    uint8_t First;
    S.ReadByte(First);
    S.SkipBytes(Skip);
    EXPECT_EQ(S.ReadableSize(), 0) << Skip;
    uint8_t B = 7;
    EXPECT_FALSE(S.ReadByte(B));
    EXPECT_EQ(B, 7);
    std::string Str = "kept";
    EXPECT_FALSE(S.ReadString(Str, 1));
    EXPECT_EQ(Str, "kept");
  }
}

TEST(EasyStream, WritesAppendLittleEndianAndGrowTheStream) {
  TEasyStream S;
  EXPECT_EQ(S.WriteByte(0x01), 1);
  EXPECT_EQ(S.WriteWord(0x0302), 2);
  EXPECT_EQ(S.WriteDWord(0x07060504), 4);
  EXPECT_EQ(S.WriteBytes("\x08\x09", 2), 2);
  EXPECT_EQ(S.WriteBytes(nullptr, 2), 0);
  ASSERT_EQ(S.Size(), 9);
  for (int I = 0; I < 9; ++I) EXPECT_EQ(S.Memory()[I], I + 1);
  S.SetPosition(2);
  EXPECT_EQ(S.WriteWord(0xAAAA), 2);
  EXPECT_EQ(S.Size(), 9) << "writing inside overwrites";
  EXPECT_EQ(S.Seek(-1, soBeginning), 4) << "a seek before the start is refused";
  EXPECT_EQ(S.Seek(3, soEnd), 12);
  EXPECT_EQ(S.WriteByte(0xFF), 1);
  EXPECT_EQ(S.Size(), 13);
  EXPECT_EQ(S.Memory()[10], 0) << "the gap is zero-filled";
  S.SetSize(2);
  EXPECT_EQ(S.Size(), 2);
  EXPECT_EQ(S.ReadableSize(), 0);
}
