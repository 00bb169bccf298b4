/*
 * Pins down how the memory stream treats its edges: short reads, null buffers, positions beyond
 * the end, refused seeks and shrinking. Each test carries one stream through a sequence of calls,
 * so every expectation depends on the position the calls before it left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "reader/Streams.h"

using namespace upd;

TEST(MemoryStream, ReadsGiveWhatIsThereAndStopAtTheEnd) {
  TMemoryStream S(std::string("abcdef"));
  char Buf[8] = "-------";
  EXPECT_EQ(S.Read(Buf, 4), 4);
  EXPECT_EQ(std::string(Buf, 4), "abcd");
  EXPECT_EQ(S.Read(Buf, 4), 2) << "only the bytes left";
  EXPECT_EQ(std::string(Buf, 2), "ef");
  EXPECT_EQ(S.Read(Buf, 4), 0);
  EXPECT_EQ(S.Read(nullptr, 1), 0);
  // A position moved past the end reads nothing, however far.
  for (int64_t Past : {int64_t{7}, int64_t{1000}, std::numeric_limits<int64_t>::max()}) {
    // At the largest int64_t, adding the count to the position would overflow, so the bounds check
    // has to work without that sum.
    S.SetPosition(Past);
    EXPECT_EQ(S.Read(Buf, 1), 0) << Past;
  }
}

TEST(MemoryStream, WritesGrowTheStreamAndFillGapsWithZeros) {
  TMemoryStream S;
  EXPECT_EQ(S.Write("\x01\x02\x03\x04", 4), 4);
  EXPECT_EQ(S.Write(nullptr, 2), 0);
  ASSERT_EQ(S.Size(), 4);
  S.SetPosition(1);
  EXPECT_EQ(S.Write("\xAA", 1), 1);
  EXPECT_EQ(S.Size(), 4) << "writing inside overwrites";
  EXPECT_EQ(S.Memory()[1], 0xAA);
  EXPECT_EQ(S.Seek(-1, soBeginning), 2) << "a seek before the start is refused";
  // Size 4 plus 3 gives position 7; the seek alone does not grow the stream. The one-byte write
  // then makes the size 8 and leaves bytes 4 to 6 as the gap.
  EXPECT_EQ(S.Seek(3, soEnd), 7);
  EXPECT_EQ(S.Write("\xFF", 1), 1);
  EXPECT_EQ(S.Size(), 8);
  EXPECT_EQ(S.Memory()[5], 0) << "the gap is zero-filled";
  S.SetSize(2);
  EXPECT_EQ(S.Size(), 2);
  EXPECT_EQ(S.Position(), 8) << "cutting keeps the position";
}
