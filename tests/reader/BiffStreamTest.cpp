#include <gtest/gtest.h>
#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <algorithm>
#include <cstring>

#include "CFileTestKit.h"
#include "reader/BiffStream.h"

using namespace upd;
using namespace upd::test;

namespace {

using TRecords = std::vector<std::pair<uint32_t, std::string>>;

TRecords Flat(const std::vector<TReadRecord>& ARecords) {
  TRecords Out;
  for (const auto& R : ARecords) Out.emplace_back(R.RecNum, R.Data);
  return Out;
}

// The records of a "Workbook" stream holding exactly ARaw.
TRecords ReadRaw(const std::string& ARaw) { return Flat(ReadAllRecords(MakeWorkbookFile(ARaw))); }

std::string Pattern(size_t ALength, int ASeed) {
  std::string S(ALength, '\0');
  for (size_t I = 0; I < ALength; ++I) S[I] = static_cast<char>((I * 31 + ASeed) % 256);
  return S;
}

const std::string kBofData = Pattern(16, 1);
const std::string kBof = Rec(0x0809, kBofData);
const std::string kEof = Rec(0x000A, "");

// A record that brings the stream from AAt to ATo bytes.
std::string FillTo(size_t AAt, size_t ATo) { return Rec(0x00FF, ATo - AAt - 4, 'f'); }

// Bytes of the key stream of block ABlock at offsets [AFrom, ATo), as the encryption of
// workbooks defines it: RC4 keyed with MD5(first 5 bytes of the key, block number).
std::string KeyStream(const TMD5Digest& ADigest, uint32_t ABlock) {
  uint8_t Seed[9];
  std::memcpy(Seed, ADigest.data(), 5);
  for (int I = 0; I < 4; ++I) Seed[5 + I] = static_cast<uint8_t>(ABlock >> (8 * I));
  md5_ctx M;
  md5_init(&M);
  md5_update(&M, sizeof Seed, Seed);
  uint8_t Key[16];
  md5_digest(&M, sizeof Key, Key);
  arcfour_ctx R;
  arcfour_set_key(&R, sizeof Key, Key);
  std::string Out(1024, '\0');
  arcfour_crypt(&R, Out.size(), reinterpret_cast<uint8_t*>(Out.data()), reinterpret_cast<uint8_t*>(Out.data()));
  return Out;
}

}  // namespace

// ---------------------------------------------------------------- cutting records

TEST(BIFFStream, ARecordHeaderStraddlingTwoBlocksIsReadWhole) {
  // The record starts so that its header ends exactly at the block end, or its length, its
  // type, or the type's two bytes are split by the block boundary.
  for (size_t Start : {1019u, 1020u, 1021u, 1022u, 1023u, 1024u, 2046u, 2047u}) {
    SCOPED_TRACE("record at " + std::to_string(Start));
    std::string Raw = kBof + FillTo(kBof.size(), Start) + Rec(0x1234, "straddling") + kEof;
    TRecords Expected{{0x0809, kBofData}, {0x00FF, std::string(Start - kBof.size() - 4, 'f')}, {0x1234, "straddling"}, {0x000A, ""}};
    EXPECT_EQ(ReadRaw(Raw), Expected);
  }
}

TEST(BIFFStream, ARecordOverSeveralBlocksIsReadWhole) {
  std::string Long = Pattern(3000, 7);
  for (size_t Start : {24u, 1000u, 1022u}) {
    std::string Raw = kBof + FillTo(kBof.size(), Start) + Rec(0x00FC, Long) + kEof;
    TRecords Got = ReadRaw(Raw);
    ASSERT_EQ(Got.size(), 4u);
    EXPECT_EQ(Got[2], std::make_pair(0x00FCu, Long)) << Start;
    EXPECT_EQ(Got[3].first, 0x000Au);
  }
}

TEST(BIFFStream, ARecordOfLengthZeroGivesEmptyData) {
  std::string File = MakeWorkbookFile(kBof + Rec(0x00E2, "") + Rec(0x1234, "x") + kEof);
  TMemoryStream In(File);
  auto F = TCFile::CreateFromStream(In);
  TBIFFStream B(*F->Root()->FindStream("Workbook"));
  B.Reset();
  ASSERT_TRUE(B.ReadBIFFRecord());
  ASSERT_TRUE(B.ReadBIFFRecord());
  EXPECT_EQ(B.BIFFRecord().RecNum, 0x00E2u);
  EXPECT_EQ(B.BIFFRecord().Size, 0u);
  EXPECT_EQ(B.BIFFRecord().Data().size(), 0u);
  ASSERT_TRUE(B.ReadBIFFRecord());
  EXPECT_EQ(B.BIFFRecord().RecNum, 0x1234u);
  EXPECT_EQ(B.BIFFRecord().Data().size(), 1u);
}

TEST(BIFFStream, TheRecordsEndWhereTheStreamOrAZeroTypeEnds) {
  // How the records end: cleanly (the stream or a zero type ends them) or inside a record, which
  // is then not handed out; CutType is that record's type, End where the records ended.
  struct Case {
    const char* What;
    std::string Raw;
    TRecords Expected;
    bool Cut;
    uint16_t CutType;
    uint64_t End;
  } Cases[] = {
      {"stream ends at a block boundary", kBof + FillTo(20, 1020) + kEof,
       {{0x0809, kBofData}, {0x00FF, std::string(996, 'f')}, {0x000A, ""}}, false, 0, 1024},
      {"stream ends at the second block boundary", kBof + FillTo(20, 2044) + kEof,
       {{0x0809, kBofData}, {0x00FF, std::string(2020, 'f')}, {0x000A, ""}}, false, 0, 2048},
      {"stream ends inside a block", kBof + FillTo(20, 696) + kEof,
       {{0x0809, kBofData}, {0x00FF, std::string(672, 'f')}, {0x000A, ""}}, false, 0, 700},
      {"zero type before the end", kBof + std::string(4, '\0') + kEof, {{0x0809, kBofData}}, false, 0, 20},
      {"record cut off inside the last block", kBof + Word(0x1234) + Word(200) + "abc", {{0x0809, kBofData}}, true,
       0x1234, 20},
      {"record cut off beyond the last block", kBof + FillTo(20, 1000) + Word(0x1234) + Word(100) + std::string(20, 'x'),
       {{0x0809, kBofData}, {0x00FF, std::string(976, 'f')}}, true, 0x1234, 1000},
      {"record cut off at a block boundary", kBof + FillTo(20, 1020) + Word(0x1234) + Word(100),
       {{0x0809, kBofData}, {0x00FF, std::string(996, 'f')}}, true, 0x1234, 1020},
      {"length cut off", kBof + Word(0x0034) + std::string("\x01", 1), {{0x0809, kBofData}}, true, 0x0034, 20},
      {"type cut off", kBof + std::string("\x34", 1), {{0x0809, kBofData}}, true, 0, 20},
      {"empty stream", "", {}, false, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TMemoryStream In(MakeWorkbookFile(C.Raw));
    auto F = TCFile::CreateFromStream(In);
    TBIFFStream B(*F->Root()->FindStream("Workbook"));
    B.Reset();
    TRecords Read;
    while (B.ReadBIFFRecord()) {
      const auto Bytes = B.BIFFRecord().Data();
      Read.emplace_back(B.BIFFRecord().RecNum, std::string(Bytes.begin(), Bytes.end()));
    }
    EXPECT_EQ(Read, C.Expected);
    EXPECT_EQ(B.EndedInsideRecord(), C.Cut);
    EXPECT_EQ(B.CutRecordType(), C.CutType);
    EXPECT_EQ(B.EndOffset(), C.End);
  }
}

TEST(BIFFStream, EachRecordKnowsWhereItStarts) {
  const std::string Raw = kBof + FillTo(20, 1022) + Rec(0x0203, 14, 'n') + kEof;
  TMemoryStream In(MakeWorkbookFile(Raw));
  auto F = TCFile::CreateFromStream(In);
  TBIFFStream B(*F->Root()->FindStream("Workbook"));
  B.Reset();
  std::vector<uint64_t> Offsets;
  while (B.ReadBIFFRecord()) Offsets.push_back(B.BIFFRecord().Offset);
  // The third record's header straddles the first two blocks.
  EXPECT_EQ(Offsets, (std::vector<uint64_t>{0, 20, 1022, 1040}));
}

TEST(BIFFStream, OnceEndedItStaysEndedWithAnEmptyRecord) {
  std::string File = MakeWorkbookFile(kBof + std::string(4, '\0') + kEof + kEof);
  TMemoryStream In(File);
  auto F = TCFile::CreateFromStream(In);
  TBIFFStream B(*F->Root()->FindStream("Workbook"));
  B.Reset();
  ASSERT_TRUE(B.ReadBIFFRecord());
  for (int I = 0; I < 3; ++I) {
    EXPECT_FALSE(B.ReadBIFFRecord());
    EXPECT_EQ(B.BIFFRecord().RecNum, 0u);
    EXPECT_EQ(B.BIFFRecord().Size, 0u);
    EXPECT_EQ(B.BIFFRecord().Data().size(), 0u);
  }
}

TEST(BIFFStream, PositionAndSizeAreTheCompoundFileStreamsInWholeBlocks) {
  std::string File = MakeWorkbookFile(kBof + FillTo(20, 1500) + kEof + std::string(600, '\0'));
  TMemoryStream In(File);
  auto F = TCFile::CreateFromStream(In);
  TBIFFStream B(*F->Root()->FindStream("Workbook"));
  B.Reset();
  EXPECT_EQ(B.Size(), 2104);
  EXPECT_EQ(B.Position(), 0);
  ASSERT_TRUE(B.ReadBIFFRecord());
  EXPECT_EQ(B.Position(), 1024);
  ASSERT_TRUE(B.ReadBIFFRecord());
  EXPECT_EQ(B.Position(), 2048);
  ASSERT_TRUE(B.ReadBIFFRecord());
  EXPECT_FALSE(B.ReadBIFFRecord());
  EXPECT_EQ(B.Position(), 2048);
}

// ---------------------------------------------------------------- decryption

TEST(BIFFStream, EncryptionSwitchedOnMidBlockDecryptsTheRestOfThatBlock) {
  // FILEPASS follows the first record; the length of that record moves the switch about in
  // the block, up to the block boundary and across it.
  for (size_t BofLength : {16u, 961u, 962u, 963u, 1000u}) {
    SCOPED_TRACE("first record of " + std::to_string(BofLength) + " bytes");
    std::string BofData = Pattern(BofLength, 3);
    std::string File = MakeEncryptedWorkbookFile({{0x0809, BofData}, {0x0042, "\xB0\x04"}, {0x1234, "after"}, {0x000A, ""}}, u"pw");
    TRecords Expected{{0x0809, BofData}, {0x002F, ""}, {0x0042, "\xB0\x04"}, {0x1234, "after"}, {0x000A, ""}};
    TRecords Got = Flat(ReadAllRecords(File, u"pw"));
    ASSERT_EQ(Got.size(), Expected.size());
    Got[1].second.clear();
    EXPECT_EQ(Got, Expected);

    // Without the switch the same records come out as stored: encrypted.
    TMemoryStream In(File);
    auto F = TCFile::CreateFromStream(In);
    TBIFFStream B(*F->Root()->FindStream("Workbook"));
    B.Reset();
    for (int I = 0; I < 3; ++I) ASSERT_TRUE(B.ReadBIFFRecord());
    EXPECT_EQ(B.BIFFRecord().RecNum, 0x0042u) << "record headers are never encrypted";
    EXPECT_NE(std::string(reinterpret_cast<const char*>(B.BIFFRecord().Data().data()), 2), "\xB0\x04");
  }
}

TEST(BIFFStream, ASheetRecordsPlainBytesMayStraddleADecryptionBlock) {
  // BOUNDSHEET keeps its first 4 data bytes (the stream offset) unencrypted. Its data starts at
  // 66 + the first record's length: in the middle of block 0, with its plain bytes wholly before
  // the block boundary, straddling it by 1 to 3 bytes, or starting block 1.
  for (size_t BofLength : {16u, 954u, 955u, 956u, 957u, 958u}) {
    const size_t DataStart = 66 + BofLength;
    SCOPED_TRACE("sheet record data at " + std::to_string(DataStart));
    const std::string Sheet = "\x11\x22\x33\x44" + Pattern(30, 9);
    const std::string File =
        MakeEncryptedWorkbookFile({{0x0809, Pattern(BofLength, 2)}, {0x0085, Sheet}, {0x1234, "after"}}, u"pw");
    const TRecords Got = Flat(ReadAllRecords(File, u"pw"));
    ASSERT_EQ(Got.size(), 4u);
    EXPECT_EQ(Got[2], std::make_pair(0x0085u, Sheet));
    EXPECT_EQ(Got[3], std::make_pair(0x1234u, std::string("after")));
    // Stored: the 4 plain bytes as they are, the rest under the key stream of its own block.
    const std::string Raw = StreamBytes(File);
    EXPECT_EQ(Raw.substr(DataStart, 4), Sheet.substr(0, 4));
    const TMD5Digest Digest = TestDigest(u"pw");
    for (size_t Off = DataStart + 4; Off < DataStart + Sheet.size(); ++Off)
      ASSERT_EQ(static_cast<char>(Raw[Off] ^ KeyStream(Digest, static_cast<uint32_t>(Off / 1024))[Off % 1024]),
                Sheet[Off - DataStart])
          << "offset " << Off;
  }
}

TEST(BIFFStream, ARecordOverSeveralBlocksIsDecryptedWithEachBlocksOwnKey) {
  std::string Long = Pattern(3000, 11);
  std::string File = MakeEncryptedWorkbookFile({{0x0809, kBofData}, {0x00FC, Long}, {0x000A, ""}}, u"secret");
  TRecords Got = Flat(ReadAllRecords(File, u"secret"));
  ASSERT_EQ(Got.size(), 4u);
  EXPECT_EQ(Got[2], std::make_pair(0x00FCu, Long));

  // What is stored: each byte is the plain byte under the key stream of its own block.
  std::string Raw = StreamBytes(File);
  const size_t DataStart = kBof.size() + 4 + 54 + 4;
  TMD5Digest Digest = TestDigest(u"secret");
  for (uint32_t Block = 0; Block < 4; ++Block) {
    std::string Key = KeyStream(Digest, Block);
    for (size_t Off = std::max<size_t>(Block * 1024, DataStart); Off < std::min<size_t>((Block + 1) * 1024, DataStart + Long.size()); ++Off)
      ASSERT_EQ(static_cast<char>(Raw[Off] ^ Key[Off % 1024]), Long[Off - DataStart]) << "offset " << Off;
  }
}

TEST(BIFFStream, WrittenEncryptedRecordsReadBackDecrypted) {
  std::vector<TRecordSpec> Records{{0x0809, kBofData}, {0x0085, "\x11\x22\x33\x44" + Pattern(20, 5)}, {0x00E1, "\xB0\x04"}};
  for (size_t Length : {0u, 1u, 1020u, 3000u, 8224u, 65535u}) Records.push_back({0x1000, Pattern(Length, static_cast<int>(Length))});
  Records.push_back({0x0809, kBofData});
  Records.push_back({0x000A, ""});
  std::string File = MakeEncryptedWorkbookFile(Records, u"Пароль");

  std::vector<TReadRecord> Got = ReadAllRecords(File, u"Пароль");
  ASSERT_EQ(Got.size(), Records.size() + 1);
  for (size_t I = 0, J = 0; I < Got.size(); ++I) {
    if (Got[I].RecNum == 0x002F) continue;
    EXPECT_EQ(Got[I].RecNum, Records[J].RecNum) << I;
    EXPECT_EQ(Got[I].Data, Records[J].Data) << I;
    ++J;
  }

  // What other readers need plain stays plain: the sheet's stream offset of BOUNDSHEET, BOF
  // and INTERFACEHDR data; the rest of BOUNDSHEET is encrypted.
  std::string Raw = StreamBytes(File);
  EXPECT_EQ(Raw.size() % 1024, 0u) << "written in whole blocks";
  size_t BoundSheet = kBof.size() + 4 + 54;
  EXPECT_EQ(Raw.substr(BoundSheet, 8), Rec(0x0085, "\x11\x22\x33\x44" + Pattern(20, 5)).substr(0, 8));
  EXPECT_NE(Raw.substr(BoundSheet + 8, 20), Pattern(20, 5));
  EXPECT_EQ(Raw.substr(BoundSheet + 28, 6), Rec(0x00E1, "\xB0\x04"));
  EXPECT_NE(Raw.find(kBof, 1), std::string::npos) << "the second BOF is stored plain";
}

TEST(BIFFStream, WritingRefusesDataLongerThanARecordHolds) {
  TCFile F(cfCreateNewInMemory, u"");
  TBIFFStream B(*F.Root()->AddNewStream("Workbook"));
  std::vector<uint8_t> Big(65536, 1);
  EXPECT_FALSE(B.WriteBIFFRecord(0x1000, Big));
  B.BIFFRecord().RecNum = 0x0809;
  B.BIFFRecord().Size = 4;
  B.BIFFRecord().Buffer() = {'a', 'b', 'c'};
  EXPECT_FALSE(B.WriteBIFFRecord()) << "the record's data is shorter than its size";
  B.BIFFRecord().Buffer().push_back('d');
  EXPECT_TRUE(B.WriteBIFFRecord());
  EXPECT_TRUE(B.WriteBIFFRecordFinal());
  EXPECT_EQ(F.Root()->FindStream("Workbook")->Size(), 1024);
}
