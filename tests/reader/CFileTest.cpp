/*
 * Exercises the compound-file reader and writer through TCFile: lookup, stream positions and
 * reads, opening sound and damaged containers, and writing new ones. Input is mostly built in
 * memory by MakeCompoundFile or MakeWorkbookFile, sometimes damaged by a Patch function, then
 * opened from bytes with OpenBytes or written to a TTempFolder and opened by path. Failures are
 * checked by their ECFileError code through CFileErrorOf. Storages and streams are reached as raw
 * pointers from Root(), so the TCFile has to outlive them. Written files are closed by leaving a
 * block before they are opened again.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "CFileTestKit.h"
#include "platform/CodePage.h"
#include "reader/CFile.h"

using namespace upd;
using namespace upd::test;

namespace {

// Runs AAction and returns the ECFileError code it raised; fails the test if it raised none.
template <typename F>
TCFileErrorCode CFileErrorOf(F AAction) {
  try {
    AAction();
  } catch (const ECFileError& E) {
    // The text is checked here, so each test that expects an error code also proves that the
    // message belongs to that code. An exception of another type is not caught and fails the test
    // by itself.
    EXPECT_EQ(E.Message(), CFileErrorText(E.ErrorCode()));
    return E.ErrorCode();
  }
  ADD_FAILURE() << "no ECFileError raised";
  // The failure is already recorded above; this value only lets the function return.
  return static_cast<TCFileErrorCode>(-1);
}

// The memory stream ends with this function while the returned file goes on being used, so these
// tests also rely on TCFile not needing its source after the open.
std::unique_ptr<TCFile> OpenBytes(const std::string& ABytes) {
  TMemoryStream S(ABytes);
  return TCFile::CreateFromStream(S);
}

// Lookups and element names take bytes in the process's ANSI code page, so Cyrillic literals have
// to pass through here. The code page must contain those letters for the Cyrillic cases to mean
// anything.
std::string Ansi(std::u16string_view AText) { return UnicodeToAnsi(AText, GetACP()); }

}  // namespace

// ---------------------------------------------------------------- lookup

TEST(CFileFindItem, IgnoresLetterCaseInTheAnsiCodePage) {
  std::string File = MakeCompoundFile({{"Workbook", "w"}, {Ansi(u"Книга"), "k"}, {"Other", "o"}});
  auto F = OpenBytes(File);
  // Besides case variants, the table holds near misses: a name one letter short, one with a
  // trailing space, the empty name and one with a different last letter. None may match, so
  // neither prefix matching nor trimming would pass.
  struct Case {
    std::u16string Asked;
    const char* Found;  // content of the stream expected, nullptr for none
  } Cases[] = {
      {u"Workbook", "w"}, {u"WORKBOOK", "w"}, {u"workbook", "w"}, {u"wOrKbOoK", "w"},
      {u"КНИГА", "k"},    {u"книга", "k"},    {u"Workboo", nullptr}, {u"Workbook ", nullptr},
      {u"", nullptr},     {u"Книги", nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(Utf16ToUtf8(C.Asked));
    TCFileStream* S = F->Root()->FindStream(Ansi(C.Asked));
    if (!C.Found) {
      EXPECT_EQ(S, nullptr);
      continue;
    }
    ASSERT_NE(S, nullptr);
    char B = 0;
    // Several cases find the same stream, and the one-byte read below leaves it at position 1.
    // Without the rewind the next case would read at the end.
    S->SetPosition(0);
    ASSERT_EQ(S->Read(&B, 1), 1);
    EXPECT_EQ(B, C.Found[0]);
  }
}

TEST(CFileFindItem, NamesAreTheElementsNamesInTheAnsiCodePage) {
  // The control byte 0x05 is part of the name and must survive. The escape ends before the S
  // because S is not a hexadecimal digit.
  auto F = OpenBytes(MakeCompoundFile({{Ansi(u"Книга"), "k"}, {"\x05SummaryInformation", "s"}}));
  std::vector<std::string> Names;
  for (int I = 0; I < F->Root()->Count(); ++I) Names.push_back(F->Root()->GetItem(I)->Name());
  EXPECT_NE(std::find(Names.begin(), Names.end(), Ansi(u"Книга")), Names.end());
  EXPECT_NE(std::find(Names.begin(), Names.end(), "\x05SummaryInformation"), Names.end());
  EXPECT_EQ(F->Root()->Name(), "Root Entry");
}

TEST(CFileFindItem, OfTwoNamesDifferingInCaseTheFirstEnumeratedWins) {
  // A sound writer refuses such twins, so one is made by renaming a directory entry.
  std::string File = MakeCompoundFile({{"Workbook", "lower"}, {"WORKBOOX", "upper"}});
  // The new name has the same length, which PatchDirEntry demands. The streams were distinct when
  // written, so the writer accepted both.
  PatchDirEntry(File, u"WORKBOOX", u"WORKBOOK");
  auto F = OpenBytes(File);
  TCFileStorage* Root = F->Root();
  ASSERT_EQ(Root->Count(), 2);
  // Both names fold to the same text, so the lookups below could match either item. Which twin
  // comes first is left open; only the agreement between FindItem and GetItem(0) is required.
  EXPECT_EQ(AnsiUpperCase(Root->GetItem(0)->Name()), "WORKBOOK");
  EXPECT_EQ(AnsiUpperCase(Root->GetItem(1)->Name()), "WORKBOOK");
  for (const char* Asked : {"Workbook", "WORKBOOK", "workbook"}) EXPECT_EQ(Root->FindItem(Asked), Root->GetItem(0)) << Asked;
}

TEST(CFileFindItem, SearchesOnlyTheDirectChildren) {
  // The slash makes the kit create a storage Sub with the stream inside it; the slash is not part
  // of a stored name.
  auto F = OpenBytes(MakeCompoundFile({{"Sub/Workbook", "deep"}, {"Book", "b"}}));
  TCFileStorage* Root = F->Root();
  EXPECT_EQ(Root->FindItem("Workbook"), nullptr);
  auto* Sub = dynamic_cast<TCFileStorage*>(Root->FindItem("sub"));
  ASSERT_NE(Sub, nullptr);
  EXPECT_EQ(Root->FindStream("Sub"), nullptr) << "a storage is not a stream";
  ASSERT_NE(Sub->FindStream("WORKBOOK"), nullptr);
  EXPECT_EQ(Sub->FindStream("WORKBOOK")->Size(), 4);
}

TEST(CFileFindItem, GetItemOutsideTheChildrenRaisesTheListError) {
  auto F = OpenBytes(MakeCompoundFile({{"A", "a"}}));
  // With one child the valid index is 0, so 1 is the first index past the end and -1 the last one
  // before the start.
  for (int I : {-1, 1, 1000}) {
    try {
      F->Root()->GetItem(I);
      ADD_FAILURE() << I;
    } catch (const EListError& E) {
      EXPECT_EQ(E.Message(), "List index (" + std::to_string(I) + ") out of bounds");
    }
  }
}

// ---------------------------------------------------------------- streams

class CFileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Multiplying by 7 runs through all 256 byte values before repeating, so a read that is off by
    // a few bytes gives different content. At 1124 bytes the stream is under the format's
    // 4096-byte limit and lies in 64-byte small sectors.
    for (int I = 0; I < 1124; ++I) Content.push_back(static_cast<char>(I * 7));
    F = OpenBytes(MakeWorkbookFile(Content));
    S = F->Root()->FindStream("Workbook");
    ASSERT_NE(S, nullptr);
  }
  std::string Content;
  std::unique_ptr<TCFile> F;
  // Borrowed from F, which owns the stream; it is valid only as long as F is.
  TCFileStream* S = nullptr;
};

TEST_F(CFileStreamTest, SizeLeavesThePosition) {
  // The last value equals the size: standing right behind the last byte is a legal position.
  for (int64_t P : {0, 1, 123, 1123, 1124}) {
    S->SetPosition(P);
    EXPECT_EQ(S->Size(), 1124);
    EXPECT_EQ(S->Position(), P);
  }
}

TEST_F(CFileStreamTest, SeekFromEachOriginAndRefusalsKeepThePosition) {
  // Origins 0, 1 and 2 count from the start, the current position and the end: offset -24 from the
  // end gives 1124 - 24 = 1100. The second row holds refusals, where Seek returns the unchanged
  // 50: targets -1 and 1125 lie outside 0 to 1124, and origin 3 does not exist.
  struct Case {
    int64_t Start, Offset;
    int Origin;
    int64_t Expected;
  } Cases[] = {
      {0, 10, 0, 10},      {10, 5, 1, 15},     {10, -10, 1, 0},   {0, -24, 2, 1100}, {0, 0, 2, 1124},
      {50, -51, 1, 50},    {50, 1, 2, 50},     {50, 1075, 1, 50}, {50, -1, 0, 50},   {50, 7, 3, 50},
  };
  for (const Case& C : Cases) {
    S->SetPosition(C.Start);
    EXPECT_EQ(S->Seek(C.Offset, C.Origin), C.Expected) << C.Start << " " << C.Offset << " " << C.Origin;
    EXPECT_EQ(S->Position(), C.Expected);
  }
}

TEST_F(CFileStreamTest, SettingAPositionTheStreamCannotTakeRaises) {
  // 1125 is one past the last legal position. The low 32 bits of 1 << 40 are all zero, so a
  // position cut to 32 bits would pass as 0 and the test would notice.
  for (int64_t P : {-1LL, 1125LL, 1LL << 40}) {
    S->SetPosition(100);
    EXPECT_EQ(CFileErrorOf([&] { S->SetPosition(P); }), ECFILE_STREAM_SETPOSITION) << P;
    EXPECT_EQ(S->Position(), 100);
  }
}

TEST_F(CFileStreamTest, ReadBytesCountsAShortReadAsSuccess) {
  // The filler shows how far a read has written: from position 1024 only 1124 - 1024 = 100 bytes
  // are left, so Buf[100] must still hold it.
  std::string Buf(1024, '\xAA');
  S->SetPosition(1024);
  EXPECT_TRUE(S->ReadBytes(Buf.data(), 1024));
  EXPECT_EQ(S->Position(), 1124);
  EXPECT_EQ(Buf.substr(0, 100), Content.substr(1024));
  EXPECT_EQ(Buf[100], '\xAA') << "nothing is written behind the bytes read";
  EXPECT_FALSE(S->ReadBytes(Buf.data(), 1024)) << "no byte at all is a failure";
  S->SetPosition(0);
  EXPECT_FALSE(S->ReadBytes(nullptr, 10));
}

TEST_F(CFileStreamTest, TypedReadsAreLittleEndianAndWholeOrNothing) {
  auto U8 = [this](size_t I) { return static_cast<uint32_t>(static_cast<uint8_t>(Content[I])); };
  // The odd start values show whether a failed read touches its target.
  uint16_t W = 0xBEEF;
  uint32_t D = 0xDEADBEEF;
  S->SetPosition(10);
  ASSERT_TRUE(S->ReadWord(&W));
  // The byte at the lower position is the low half: bytes 10 and 11 are 70 and 77, so W is 0x4D46.
  // The next read starts at 12, which also proves that ReadWord advanced by two.
  EXPECT_EQ(W, U8(10) | U8(11) << 8);
  ASSERT_TRUE(S->ReadDWord(&D));
  EXPECT_EQ(D, U8(12) | U8(13) << 8 | U8(14) << 16 | U8(15) << 24);

  // One byte is left here and three at 1121 below, each one short of the value asked for. A
  // partial read must fail and leave the variable alone.
  S->SetPosition(1123);
  W = 0xBEEF;
  EXPECT_FALSE(S->ReadWord(&W));
  EXPECT_EQ(W, 0xBEEF);
  S->SetPosition(1121);
  D = 0xDEADBEEF;
  EXPECT_FALSE(S->ReadDWord(&D));
  EXPECT_EQ(D, 0xDEADBEEFu);
  EXPECT_FALSE(S->ReadWord(nullptr));
  EXPECT_FALSE(S->ReadDWord(nullptr));
}

TEST_F(CFileStreamTest, AStreamOpenedForReadingTakesNoWrites) {
  // Write reports the count of bytes written, so refusal shows as 0, while the typed writes return
  // false and the Add methods raise.
  EXPECT_EQ(S->Write("x", 1), 0);
  EXPECT_FALSE(S->WriteWord(1));
  EXPECT_EQ(CFileErrorOf([&] { F->Root()->AddNewStream("New"); }), ECFILE_CREATE_STREAM);
  EXPECT_EQ(CFileErrorOf([&] { F->Root()->AddNewStorage("New"); }), ECFILE_CREATE_STORAGE);
  // Commit on a file opened for reading is accepted, so callers need not ask first how the file
  // was opened.
  EXPECT_NO_THROW(F->Root()->Commit());
  EXPECT_NE(F->LockBytes(), nullptr);
}

// ---------------------------------------------------------------- opening

TEST(CFileOpen, WhatIsNotASoundCompoundFileGivesOpenDocfile) {
  TTempFolder Dir;
  std::string Good = MakeWorkbookFile(std::string(5000, 'x'));
  std::string Damaged = Good;
  // 700 bytes are the 512-byte header and 188 bytes of the first sector.
  Damaged.resize(700);  // header and a little more: the tables it names are missing
  std::string Scrambled = Good;
  for (size_t I = 0x30; I < 0x34; ++I) Scrambled[I] = '\x7F';  // the directory far beyond the end
  ::mkfifo((Dir.Path() / "fifo").c_str(), 0600);
  std::filesystem::create_directory(Dir.Path() / "folder");
  // The path with a NUL names a sound file up to the NUL, so a path cut there would open
  // successfully and fail the test. The pipe has no writer, so an open that waited for one would
  // hang. The other entries are unreadable content or paths that lead to no file.
  struct Case {
    const char* What;
    std::u16string Path;
  } Cases[] = {
      {"zero-length file", U16(Dir.Write("empty.xls", ""))},
      {"text file", U16(Dir.Write("text.xls", "Seller;Buyer\r\nOOO Romashka;OOO Vasilek\r\n"))},
      {"signature only", U16(Dir.Write("sig.xls", Good.substr(0, 8)))},
      {"header only", U16(Dir.Write("header.xls", Good.substr(0, 512)))},
      {"truncated", U16(Dir.Write("cut.xls", Damaged))},
      {"directory beyond the end", U16(Dir.Write("nodir.xls", Scrambled))},
      {"missing file", U16(Dir.Path() / "missing.xls")},
      {"folder", U16(Dir.Path() / "folder")},
      {"named pipe", U16(Dir.Path() / "fifo")},
      {"empty path", u""},
      {"path with a NUL inside", U16(Dir.Write("nul.xls", Good)) + u'\0' + u"x"},
      {"lone surrogate in the path", U16(Dir.Path()) + u"/\xD800.xls"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(CFileErrorOf([&] { TCFile F(cfCreateFromFile, C.Path); }), ECFILE_OPEN_DOCFILE);
  }
  // The same bytes handed over in memory.
  for (const std::string& Bytes : {std::string(), std::string("plain text"), Good.substr(0, 512), Damaged, Scrambled})
    EXPECT_EQ(CFileErrorOf([&] { OpenBytes(Bytes); }), ECFILE_CREATE_DOCFILE);
  // The undamaged bytes must open, or the refusals above would prove nothing about the damage.
  EXPECT_NO_THROW(OpenBytes(Good));
}

TEST(CFileOpen, AFileOpenIsNoHindranceToOtherReaders) {
  TTempFolder Dir;
  std::u16string Path = U16(Dir.Write("book.xls", MakeWorkbookFile("data")));
  {
    // Conversions of one file run side by side; another's lock, even an exclusive one, is no
    // reason to call the file damaged.
    TCFile First(cfCreateFromFile, Path);
    TCFile Second(cfCreateFromFile, Path);
    const int Writer = ::open(Utf16ToUtf8(Path).c_str(), O_RDWR);
    // Without LOCK_NB this call waits, so an flock held by First or Second would hang the test
    // here instead of failing it.
    ASSERT_EQ(::flock(Writer, LOCK_EX), 0);
    // Opened while Writer still holds the exclusive lock; closing Writer earlier would leave
    // nothing to test.
    TCFile Third(cfCreateFromFile, Path);
    ::close(Writer);
    EXPECT_EQ(First.Root()->FindStream("Workbook")->Size(), 4);
    EXPECT_EQ(Second.Root()->FindStream("Workbook")->Size(), 4);
    EXPECT_EQ(Third.Root()->FindStream("Workbook")->Size(), 4);
  }
  TCFile Again(cfCreateFromFile, Path);
  EXPECT_EQ(Again.Name(), Path);
  EXPECT_EQ(Again.LockBytes(), nullptr) << "a file on disk has no byte array";
}

TEST(CFileOpen, LongPathsArePassedOnWhole) {
  // 260 UTF-16 units and more: the file system decides, as for any other path.
  TTempFolder Dir;
  std::filesystem::path P = Dir.Path();
  while (U16(P).size() < 300) P /= std::string(40, 'd');
  std::filesystem::create_directories(P);
  std::filesystem::path File = P / "book.xls";
  std::ofstream(File, std::ios::binary) << MakeWorkbookFile("long");
  ASSERT_GE(U16(File).size(), 300u);
  TCFile F(cfCreateFromFile, U16(File));
  EXPECT_EQ(F.Root()->FindStream("Workbook")->Size(), 4);
}

TEST(CFileOpen, ADamagedStreamAbandonsTheWholeOpen) {
  std::string File = MakeCompoundFile({{"Workbook", std::string(5000, 'w')}, {"Other", "o"}});
  // One byte makes this a small stream, so 0x50 counts 64-byte sectors and points to offset 5120,
  // while the small-sector area holds only the one byte of Other. Workbook is intact, yet the
  // whole open is refused, with the stream's code rather than the container's.
  PatchDirEntryStart(File, u"Other", 0x50, 1);  // a small stream in a sector that is not there
  EXPECT_EQ(CFileErrorOf([&] { OpenBytes(File); }), ECFILE_OPEN_STREAM);
}

TEST(CFileOpen, AStreamCutShortByItsChainReadsUpToTheCut) {
  std::string Content(5000, '\0');
  // 253 does not divide 512, so neighbouring sectors start with different values and a sector read
  // out of order would show.
  for (size_t I = 0; I < Content.size(); ++I) Content[I] = static_cast<char>(I % 253);
  std::string File = MakeWorkbookFile(Content);
  // 5000 bytes need ten 512-byte sectors. Ending the chain at the third leaves 3 * 512 = 1536
  // bytes, which relies on the writer having laid the sectors one after another.
  PatchFat(File, DirEntryStart(File, u"Workbook") + 2, 0xFFFFFFFE);  // three sectors of ten
  auto F = OpenBytes(File);
  TCFileStream* S = F->Root()->FindStream("Workbook");
  ASSERT_NE(S, nullptr);
  // The size comes from the directory entry, which still says 5000; only reading meets the cut.
  // After 1000 bytes the next read gets 1536 - 1000 = 536, and the one after that 0.
  EXPECT_EQ(S->Size(), 5000);
  std::string Back(4096, '\0');
  EXPECT_EQ(S->Read(Back.data(), 1000), 1000);
  EXPECT_EQ(S->Read(Back.data() + 1000, 3096), 536);
  EXPECT_EQ(Back.substr(0, 1536), Content.substr(0, 1536));
  EXPECT_EQ(S->Position(), 1536);
  EXPECT_EQ(S->Read(Back.data(), 100), 0);
}

TEST(CFileOpen, StreamsSharingSectorsBeyondTheFileSizeAreRefused) {
  // Every stream claims the same long chain: opening them all would cost the chain again and
  // again, far beyond what the file holds.
  std::vector<std::pair<std::string, std::string>> Streams{{"Big", std::string(40000, 'b')}};
  // 4096 bytes is the smallest size kept in ordinary sectors.
  for (int I = 0; I < 20; ++I) Streams.push_back({"S" + std::to_string(I), std::string(4096, 's')});
  std::string File = MakeCompoundFile(Streams);
  // The same file opens before the patching, so the number of streams alone is not the cause of
  // the refusal.
  EXPECT_NO_THROW(OpenBytes(File));
  uint32_t Start = DirEntryStart(File, u"Big");
  for (int I = 0; I < 20; ++I) {
    std::string Name = "S" + std::to_string(I);
    // Now 21 streams claim 40000 bytes each, 840000 in all, while the file was written with about
    // 122000 bytes of stream data.
    PatchDirEntryStart(File, std::u16string(Name.begin(), Name.end()), Start, 40000);
  }
  EXPECT_EQ(CFileErrorOf([&] { OpenBytes(File); }), ECFILE_OPEN_STREAM);
}

TEST(CFileOpen, LargeFilesAreReadThroughWindows) {
  // Streams larger than a window, read whole, in pieces that straddle windows, and after seeks.
  std::string Big(300000, '\0'), Small(3000, '\0');
  for (size_t I = 0; I < Big.size(); ++I) Big[I] = static_cast<char>(I * 7 % 251);
  for (size_t I = 0; I < Small.size(); ++I) Small[I] = static_cast<char>(I % 13);
  TTempFolder Dir;
  std::u16string Path = U16(Dir.Write("big.xls", MakeCompoundFile({{"Workbook", Big}, {"Sub/Inner", Small}, {"Tiny", "t"}})));
  // Declared before F so that it is in force when the file is opened and is destroyed after it.
  TWholeReadLimit Limit(0);
  TCFile F(cfCreateFromFile, Path);
  EXPECT_EQ(F.LockBytes(), nullptr);
  TCFileStream* S = F.Root()->FindStream("Workbook");
  ASSERT_NE(S, nullptr);
  std::string Back(Big.size(), '\0');
  EXPECT_EQ(S->Read(Back.data(), static_cast<int32_t>(Back.size())), static_cast<int32_t>(Big.size()));
  EXPECT_TRUE(Back == Big);
  S->SetPosition(0);
  std::string Pieces;
  // The loop ends when Read returns 0. 997 does not divide 300000, so the last piece is short: 300
  // full pieces and then 900 bytes.
  for (char Buf[997]; int32_t N = S->Read(Buf, sizeof Buf);) Pieces.append(Buf, static_cast<size_t>(N));
  EXPECT_TRUE(Pieces == Big);
  // The twelve bytes from 65530 to 65541 lie on both sides of offset 65536.
  S->SetPosition(65530);
  char Edge[12];
  ASSERT_EQ(S->Read(Edge, sizeof Edge), 12);
  EXPECT_EQ(std::string(Edge, 12), Big.substr(65530, 12));
  auto* Sub = dynamic_cast<TCFileStorage*>(F.Root()->FindItem("Sub"));
  ASSERT_NE(Sub, nullptr);
  TCFileStream* Inner = Sub->FindStream("Inner");
  ASSERT_NE(Inner, nullptr);
  // Inner is under 4096 bytes, so it is read through the small-sector area, another route than
  // Workbook's.
  std::string InnerBack(Small.size(), '\0');
  EXPECT_EQ(Inner->Read(InnerBack.data(), 3000), 3000);
  EXPECT_TRUE(InnerBack == Small);
  // Others may read it meanwhile.
  EXPECT_NO_THROW(TCFile Second(cfCreateFromFile, Path));
  // Cut short under the reader: reads give what is left and no more, nothing breaks.
  std::filesystem::resize_file(Dir.Path() / "big.xls", 100000);
  S->SetPosition(0);
  std::string After(Big.size(), '\0');
  // Only an upper bound is checked, since how much is left depends on where the sectors lie in the
  // file.
  EXPECT_LT(S->Read(After.data(), static_cast<int32_t>(After.size())), static_cast<int32_t>(Big.size()));
}

namespace {
// Global because the log handler is a plain function that can carry no state of its own.
std::vector<std::string> GLogged;
void Collect(const char* ADomain, const char* AMessage) { GLogged.push_back(std::string(ADomain) + ": " + AMessage); }
}  // namespace

TEST(CFileOpen, LibraryWarningsNeverReachTheTerminal) {
  // libgsf warns about this one under two log domains, one of them empty.
  std::string File = MakeCompoundFile({{"Workbook", std::string(5000, 'w')}, {"Other", "o"}});
  PatchDirEntryStart(File, u"Other", 0x50, 1);

  testing::internal::CaptureStderr();
  EXPECT_THROW(OpenBytes(File), ECFileError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Asked for, they are handed over.
  GLogged.clear();
  SetCFileLogHandler(Collect);
  testing::internal::CaptureStderr();
  EXPECT_THROW(OpenBytes(File), ECFileError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The handler is process-wide, so it is removed before the checks; otherwise later tests would
  // go on collecting.
  SetCFileLogHandler(nullptr);
  EXPECT_GE(GLogged.size(), 2u);
}

// ---------------------------------------------------------------- writing

TEST(CFileWrite, ATreeWrittenToDiskReadsBack) {
  TTempFolder Dir;
  std::u16string Path = U16(Dir.Path() / "new.xls");
  std::string Big(70000, '\0');
  for (size_t I = 0; I < Big.size(); ++I) Big[I] = static_cast<char>(I % 251);
  {
    // The inner block matters: the file must be closed before it is opened for reading below.
    TCFile F(cfCreateNew, Path);
    EXPECT_EQ(F.LockBytes(), nullptr);
    TCFileStream* W = F.Root()->AddNewStream("Workbook");
    EXPECT_TRUE(W->WriteBytes(Big.data(), static_cast<int32_t>(Big.size())));
    TCFileStorage* Sub = F.Root()->AddNewStorage(Ansi(u"Папка"));
    TCFileStream* Inner = Sub->AddNewStream("Inner");
    // The three writes follow each other without gaps: 1 + 2 + 4 = 7 bytes, holding 01 to 07 in
    // little-endian order.
    EXPECT_TRUE(Inner->WriteByte(0x01));
    EXPECT_TRUE(Inner->WriteWord(0x0302));
    EXPECT_TRUE(Inner->WriteDWord(0x07060504));
    EXPECT_EQ(Inner->Size(), 7);
    Sub->AddNewStorage("Empty");
    F.Root()->Commit();
    // Changes after a commit go out with the next one.
    Sub->AddNewStream("Late")->WriteBytes("late", 4);
    F.Root()->Commit();
  }
  TCFile R(cfCreateFromFile, Path);
  TCFileStream* W = R.Root()->FindStream("workbook");
  ASSERT_NE(W, nullptr);
  std::string Back(Big.size(), '\0');
  EXPECT_EQ(W->Read(Back.data(), static_cast<int32_t>(Back.size())), static_cast<int32_t>(Big.size()));
  EXPECT_EQ(Back, Big);
  auto* Sub = dynamic_cast<TCFileStorage*>(R.Root()->FindItem(Ansi(u"ПАПКА")));
  ASSERT_NE(Sub, nullptr);
  // Found by the upper-case name, the storage still reports its name as it was written.
  EXPECT_EQ(Sub->Name(), Ansi(u"Папка"));
  ASSERT_NE(Sub->FindStream("Inner"), nullptr);
  EXPECT_EQ(Sub->FindStream("Inner")->Size(), 7);
  auto* Empty = dynamic_cast<TCFileStorage*>(Sub->FindItem("Empty"));
  ASSERT_NE(Empty, nullptr);
  EXPECT_EQ(Empty->Count(), 0);
  ASSERT_NE(Sub->FindStream("Late"), nullptr);
  EXPECT_EQ(Sub->FindStream("Late")->Size(), 4);
}

TEST(CFileWrite, AFileLeftUncommittedIsStillFinished) {
  TTempFolder Dir;
  std::u16string Path = U16(Dir.Path() / "new.xls");
  {
    TCFile F(cfCreateNew, Path);
    // No Commit follows, so closing the file at the end of the block has to write it out.
    F.Root()->AddNewStream("Workbook")->WriteDWord(42);
  }
  TCFile R(cfCreateFromFile, Path);
  uint32_t V = 0;
  EXPECT_TRUE(R.Root()->FindStream("Workbook")->ReadDWord(&V));
  EXPECT_EQ(V, 42u);
}

TEST(CFileWrite, InMemoryBytesGoToAStreamAndOpenAgain) {
  TCFile F(cfCreateNewInMemory, u"");
  ASSERT_NE(F.LockBytes(), nullptr);
  F.Root()->AddNewStream("Workbook")->WriteBytes("abc", 3);
  TMemoryStream Out;
  // Four bytes leave the stream at position 4, so the saved copy starts there and the total is 4
  // plus its length.
  Out.Write("junk", 4);  // written over from position 4 on: the copy goes where the stream is
  F.SaveLockBytesToStream(Out);
  EXPECT_EQ(static_cast<size_t>(Out.Size()), 4 + F.LockBytes()->size());
  EXPECT_GT(F.LockBytes()->size(), 512u);
  // Commit was never called, so finding Workbook with its three bytes shows that saving brought
  // the byte array up to date.
  TMemoryStream In(std::span<const uint8_t>(F.LockBytes()->data(), F.LockBytes()->size()));
  auto R = TCFile::CreateFromStream(In);
  EXPECT_EQ(R->Root()->FindStream("Workbook")->Size(), 3);
  ASSERT_NE(R->LockBytes(), nullptr);
  EXPECT_EQ(*R->LockBytes(), *F.LockBytes());
}

TEST(CFileWrite, BadNamesAreRefused) {
  TCFile F(cfCreateNewInMemory, u"");
  F.Root()->AddNewStream("Workbook");
  F.Root()->AddNewStorage("Sub");
  // The format allows 31 characters, so 32 is the first length refused. The last two names clash
  // with existing elements by case-insensitive comparison, and across kinds too: a stream may not
  // take the name of a storage.
  const std::string Refused[] = {"", std::string(32, 'n'), "a/b", "a\\b", "a:b", "a!b", "WORKBOOK", "sub"};
  for (const std::string& Name : Refused) {
    EXPECT_EQ(CFileErrorOf([&] { F.Root()->AddNewStream(Name); }), ECFILE_CREATE_STREAM) << Name;
    EXPECT_EQ(CFileErrorOf([&] { F.Root()->AddNewStorage(Name); }), ECFILE_CREATE_STORAGE) << Name;
  }
  EXPECT_NO_THROW(F.Root()->AddNewStream(std::string(31, 'n')));
  // Workbook, Sub and the 31-letter stream: the refused calls left nothing behind.
  EXPECT_EQ(F.Root()->Count(), 3);
}

TEST(CFileWrite, APathThatCannotBeCreatedGivesCreateDocfile) {
  TTempFolder Dir;
  // A missing parent folder, an empty path and a path with a lone low surrogate, which has no
  // valid UTF-8 form.
  for (const std::u16string& P : {U16(Dir.Path() / "missing" / "new.xls"), std::u16string(), U16(Dir.Path()) + u"/\xDC00"})
    EXPECT_EQ(CFileErrorOf([&] { TCFile F(cfCreateNew, P); }), ECFILE_CREATE_DOCFILE);
}
