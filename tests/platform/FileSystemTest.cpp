// The file system calls every reader and writer of the program goes through: real files in a
// fresh folder, real locks, real folder modes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/EnvGuard.h"
#include "FreshFolder.h"

using namespace upd;
namespace fs = std::filesystem;

namespace {

class FileSystem : public FreshFolder {
 protected:
  std::string Write(const std::string& AName, const std::string& ABytes) const {
    const fs::path P = FRoot / AName;
    std::ofstream(P, std::ios::binary) << ABytes;
    return P.string();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> Out;
    for (const auto& E : fs::directory_iterator(FRoot)) Out.push_back(E.path().filename().string());
    std::sort(Out.begin(), Out.end());
    return Out;
  }
  static unsigned Mode(const std::string& APath) {
    struct stat St;
    EXPECT_EQ(lstat(APath.c_str(), &St), 0) << APath;
    return St.st_mode & 07777;
  }
};

TEST_F(FileSystem, OnlyARegularFileOpensForReading) {
  const std::string File = Write("book.xls", "0123456789");
  const std::string Link = (FRoot / "link.xls").string();
  fs::create_symlink(File, Link);
  const std::string Fifo = (FRoot / "pipe.xls").string();
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  struct TCase {
    std::string Path;
    bool Opens;
  } Cases[] = {
      {File, true},
      {Link, true},  // a link to a regular file is read as the file
      {FRoot.string(), false},
      {Fifo, false},  // and the open does not wait for a writer
      {"/dev/null", false},
      {(FRoot / "absent.xls").string(), false},
  };
  for (const TCase& C : Cases) {
    TFileHandle H = TFileHandle::OpenRegularForReading(C.Path);
    EXPECT_EQ(H.IsOpen(), C.Opens) << C.Path;
    std::string Head = "stale";
    EXPECT_EQ(ReadFileHead(C.Path, 4, Head), C.Opens) << C.Path;
    EXPECT_EQ(Head, C.Opens ? "0123" : "") << C.Path;
  }
}

TEST_F(FileSystem, ReadsAtAnOffsetExactlyOrNotAtAll) {
  TFileHandle H = TFileHandle::OpenRegularForReading(Write("data", "abcdefgh"));
  ASSERT_TRUE(H.IsOpen());
  EXPECT_EQ(H.Size(), 8u);
  char Buf[8] = {};
  ASSERT_TRUE(H.ReadAt(Buf, 3, 5));
  EXPECT_EQ(std::string(Buf, 3), "fgh");
  EXPECT_FALSE(H.ReadAt(Buf, 4, 5)) << "the file ends before the fourth byte";
  int Error = 0;
  EXPECT_EQ(H.ReadSomeAt(Buf, 8, 6, Error), 2);
  EXPECT_EQ(H.ReadSomeAt(Buf, 8, 8, Error), 0);
  std::vector<uint8_t> All;
  ASSERT_TRUE(H.ReadToEnd(All));
  EXPECT_EQ(std::string(All.begin(), All.end()), "abcdefgh");
  TFileHandle Copy = H.Duplicate();
  ASSERT_TRUE(Copy.IsOpen());
  EXPECT_EQ(Copy.Size(), 8u);
  ASSERT_TRUE(Copy.ReadAt(Buf, 2, 0));
  EXPECT_EQ(std::string(Buf, 2), "ab");
}

TEST_F(FileSystem, AFileLockedForWritingIsToldFromOneReadOrSharedByOthers) {
  const std::string File = Write("book.xls", "x");
  // Held open for reading, even by several at once, and under a shared lock: not in use for writing.
  TFileHandle First = TFileHandle::OpenRegularForReading(File);
  TFileHandle Second = TFileHandle::OpenRegularForReading(File);
  ASSERT_TRUE(First.IsOpen() && Second.IsOpen());
  EXPECT_FALSE(IsLockedForWriting(File));
  const int Shared = ::open(File.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(Shared, LOCK_SH), 0);
  EXPECT_FALSE(IsLockedForWriting(File));
  ::close(Shared);
  // A writer's exclusive lock is seen, and its end too.
  const int Writer = ::open(File.c_str(), O_RDWR);
  ASSERT_EQ(::flock(Writer, LOCK_EX), 0);
  EXPECT_TRUE(IsLockedForWriting(File));
  ::close(Writer);
  EXPECT_FALSE(IsLockedForWriting(File));
  EXPECT_FALSE(IsLockedForWriting(File + ".missing"));
}

TEST_F(FileSystem, AnAtomicSaveReplacesTheFileWholeAndLeavesNothingBeside) {
  const std::string Target = Write("out.xml", "old contents");
  ASSERT_EQ(SaveFileAtomically(Target, "new", ".xml.tmp"), 0);
  EXPECT_EQ(Read(Target), "new");
  ASSERT_EQ(SaveFileAtomically((FRoot / "fresh.xml").string(), "", ".xml.tmp"), 0);
  EXPECT_EQ(Read((FRoot / "fresh.xml").string()), "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"fresh.xml", "out.xml"}));
}

TEST_F(FileSystem, AFailedAtomicSaveLeavesWhatStoodThereAndNoTemporaryFile) {
  const std::string Target = Write("out.xml", "old contents");
  fs::create_directory(FRoot / "taken.xml");
  Write("taken.xml/inside", "kept");
  // The name is a folder: the new file cannot take it, after everything else has been done.
  const int Error = SaveFileAtomically((FRoot / "taken.xml").string(), "new", ".xml.tmp");
  EXPECT_NE(Error, 0);
  EXPECT_EQ(Read((FRoot / "taken.xml" / "inside").string()), "kept");
  // No folder to write into: nothing is made at all.
  EXPECT_EQ(SaveFileAtomically((FRoot / "absent" / "out.xml").string(), "new", ".xml.tmp"), ENOENT);
  EXPECT_EQ(Read(Target), "old contents");
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.xml", "taken.xml"}));
}

// A finished file takes its place in one step, over what stood there; a move that cannot be made
// leaves the file under its old name.
TEST_F(FileSystem, RenamingIntoPlaceReplacesTheNameOrLeavesTheFileWhereItWas) {
  struct TCase {
    const char* Name;
    const char* Target;   // relative to the fresh folder
    const char* Before;   // what the target held; nullptr: nothing
    int Error;
  } Cases[] = {
      {"over an older file", "out.xls", "old", 0},
      {"to a new name", "new.xls", nullptr, 0},
      {"into a folder that is not there", "absent/out.xls", nullptr, ENOENT},
      {"onto a folder", "folder", "", EISDIR},
  };
  fs::create_directory(FRoot / "folder");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string From = Write("made.tmp", "new");
    if (C.Before && *C.Before) Write(C.Target, C.Before);
    const std::string To = (FRoot / C.Target).string();
    EXPECT_EQ(RenameIntoPlace(From, To), C.Error);
    if (C.Error == 0) {
      EXPECT_EQ(Read(To), "new");
      EXPECT_FALSE(fs::exists(From));
    } else {
      EXPECT_EQ(Read(From), "new");
    }
  }
}

// A batch puts its folder syncs off and makes them itself, one for each folder whatever the
// number of files moved into it; a folder gone since is nothing left to sync. Made at once, as by
// default, a successful sync leaves no note behind.
TEST_F(FileSystem, FolderSyncsPutOffAreNotedOncePerFolderForTheBatchToMake) {
  fs::create_directory(FRoot / "a");
  fs::create_directory(FRoot / "b");
  fs::create_directory(FRoot / "gone");
  TakeFolderSyncNotes();  // whatever earlier cases left
  struct TCase {
    bool PutOff;
    std::vector<std::string> Notes;  // folders, relative to the fresh one
  } Cases[] = {
      {true, {"a", "b"}},
      {false, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.PutOff ? "put off" : "made at once");
    PutOffFolderSyncs(C.PutOff);
    for (const char* Name : {"a/1.xml", "b/1.xml", "a/2.xml", "gone/1.xml"})
      ASSERT_EQ(SaveFileAtomically((FRoot / Name).string(), "new", ".xml.tmp"), 0) << Name;
    ASSERT_EQ(RenameIntoPlace(Write("b/3.tmp", "x"), (FRoot / "a" / "3.xml").string()), 0);
    fs::rename(FRoot / "gone", FRoot / "went");
    std::vector<std::string> Noted;
    for (const TFolderSyncNote& N : TakeFolderSyncNotes()) {
      EXPECT_EQ(N.Error, 0) << N.Folder;
      EXPECT_EQ(SyncFolder(N.Folder), 0) << N.Folder;
      Noted.push_back(fs::relative(N.Folder, FRoot).string());
    }
    EXPECT_EQ(Noted, C.Notes);
    EXPECT_TRUE(TakeFolderSyncNotes().empty()) << "taken once";
    fs::rename(FRoot / "went", FRoot / "gone");
  }
  PutOffFolderSyncs(false);
  EXPECT_EQ(Read(FRoot / "a" / "2.xml"), "new");
  // A folder that is not there, or that this process cannot open, has nothing it could sync.
  EXPECT_EQ(SyncFolder((FRoot / "absent").string()), 0);
}

// The user's folders as the XDG base directory rules have them, and the temporary folder: the
// variable when it holds an absolute path, else the default (an empty or relative value counts
// for nothing).
TEST(UserFolders, FollowTheVariablesWhenTheyHoldAbsolutePaths) {
  test::TEnvGuard Home("HOME"), State("XDG_STATE_HOME"), Data("XDG_DATA_HOME"), Tmp("TMPDIR");
  Home.Set("/home/бухгалтер");
  struct TCase {
    test::TEnvGuard* Variable;
    const char* Value;  // nullptr: unset
    TUserFolder (*Folder)();
    TUserFolder Expected;
  } Cases[] = {
      {&State, nullptr, UserStateFolder, {"/home/бухгалтер/.local/state", false}},
      {&State, "", UserStateFolder, {"/home/бухгалтер/.local/state", false}},
      {&State, "state", UserStateFolder, {"/home/бухгалтер/.local/state", false}},
      {&State, "/srv/состояние", UserStateFolder, {"/srv/состояние", true}},
      {&Data, nullptr, UserDataFolder, {"/home/бухгалтер/.local/share", false}},
      {&Data, "", UserDataFolder, {"/home/бухгалтер/.local/share", false}},
      {&Data, "./share", UserDataFolder, {"/home/бухгалтер/.local/share", false}},
      {&Data, "/srv/data/", UserDataFolder, {"/srv/data/", true}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Value ? C.Value : "(unset)");
    State.Unset();
    Data.Unset();
    if (C.Value) C.Variable->Set(C.Value);
    const TUserFolder Got = C.Folder();
    EXPECT_EQ(Got.Path, C.Expected.Path);
    EXPECT_EQ(Got.Given, C.Expected.Given);
  }
  const std::pair<const char*, const char*> Temp[] = {
      {nullptr, "/tmp"}, {"", "/tmp"}, {"tmp", "/tmp"}, {"/var/tmp/user", "/var/tmp/user"}};
  for (const auto& [Value, Expected] : Temp) {
    SCOPED_TRACE(Value ? Value : "(unset)");
    if (Value) Tmp.Set(Value);
    else Tmp.Unset();
    EXPECT_EQ(TempFolder(), Expected);
  }
}

TEST_F(FileSystem, AppendingAddsToTheFileAndNamesTheStepThatFailed) {
  const std::string Log = (FRoot / "today.log").string();
  TFileStep Step = TFileStep::Close;
  ASSERT_EQ(AppendToFile(Log, "", Step), 0);
  EXPECT_TRUE(IsRegularFile(Log)) << "appending nothing makes the file";
  ASSERT_EQ(AppendToFile(Log, "one\r\n", Step), 0);
  ASSERT_EQ(AppendToFile(Log, "two\r\n", Step), 0);
  EXPECT_EQ(Read(Log), "one\r\ntwo\r\n");
  EXPECT_EQ(AppendToFile(FRoot.string(), "x", Step), EISDIR);
  EXPECT_EQ(Step, TFileStep::Open);
  EXPECT_EQ(AppendToFile("/dev/full", "x", Step), ENOSPC);
  EXPECT_EQ(Step, TFileStep::Write);
}

TEST_F(FileSystem, PathsAreToldApart) {
  const std::string File = Write("file", "x");
  struct TCase {
    std::string Path;
    int Error;
    bool Folder, Regular;
  } Cases[] = {
      {File, 0, false, true},
      {FRoot.string(), 0, true, false},
      {"/dev/null", 0, false, false},
      {(FRoot / "absent").string(), ENOENT, false, false},
      {File + "/below", ENOTDIR, false, false},
  };
  for (const TCase& C : Cases) {
    const TPathInfo I = GetPathInfo(C.Path);
    EXPECT_EQ(I.Error, C.Error) << C.Path;
    EXPECT_EQ(I.IsFolder, C.Folder) << C.Path;
    EXPECT_EQ(IsFolder(C.Path), C.Folder) << C.Path;
    EXPECT_EQ(I.IsRegularFile, C.Regular) << C.Path;
    EXPECT_EQ(IsRegularFile(C.Path), C.Regular) << C.Path;
  }
  EXPECT_TRUE(CanRead(File));
  EXPECT_FALSE(CanRead((FRoot / "absent").string()));
  EXPECT_TRUE(CanWriteInFolder(FRoot.string()));
  EXPECT_FALSE(CanWriteInFolder((FRoot / "absent").string()));
}

TEST_F(FileSystem, FoldersAreMadeOnceWithTheirParentsPrivate) {
  const std::string Deep = (FRoot / "a" / "b" / "c").string();
  ASSERT_EQ(MakePrivateFolderWithParents(Deep), 0);
  EXPECT_TRUE(IsFolder(Deep));
  for (const fs::path& P : {FRoot / "a", FRoot / "a" / "b", FRoot / "a" / "b" / "c"})
    EXPECT_EQ(Mode(P.string()), 0700u) << P;
  EXPECT_EQ(MakePrivateFolderWithParents(Deep), 0) << "a folder already there is no failure";
  EXPECT_EQ(MakeFolder(Deep, true), 0);
  const std::string File = Write("file", "x");
  EXPECT_EQ(MakeFolder(File, false), ENOTDIR);
  EXPECT_EQ(MakePrivateFolderWithParents(File + "/below"), ENOTDIR);
  EXPECT_EQ(MakeFolder((FRoot / "absent" / "x").string(), false), ENOENT);
}

TEST_F(FileSystem, APrivateFolderIsMadeForTheUserAloneAndClosedWhenItWasOpen) {
  const std::string Private = (FRoot / "private").string();
  TPrivateFolderCheck C = UsePrivateFolder(Private);
  EXPECT_EQ(C.State, TPrivateFolderCheck::Ready);
  EXPECT_EQ(Mode(Private), 0700u);
  ASSERT_EQ(chmod(Private.c_str(), 0777), 0);
  EXPECT_EQ(UsePrivateFolder(Private).State, TPrivateFolderCheck::Ready);
  EXPECT_EQ(Mode(Private), 0700u) << "opened to others, it is closed again before use";

  int Error = -1;
  const std::string Run = MakeUniqueFolder(Private + "/run-", Error);
  ASSERT_FALSE(Run.empty()) << Error;
  EXPECT_EQ(Run.rfind(Private + "/run-", 0), 0u) << Run;
  EXPECT_EQ(Run.size(), Private.size() + 11);
  EXPECT_EQ(Mode(Run), 0700u);
  EXPECT_NE(MakeUniqueFolder(Private + "/run-", Error), Run) << "two runs never share a folder";
  EXPECT_TRUE(MakeUniqueFolder((FRoot / "absent" / "run-").string(), Error).empty());
  EXPECT_EQ(Error, ENOENT);
}

TEST_F(FileSystem, APrivateFolderThatIsALinkOrNoFolderIsNotUsed) {
  fs::create_directory(FRoot / "elsewhere");
  fs::create_directory_symlink(FRoot / "elsewhere", FRoot / "link");
  EXPECT_EQ(UsePrivateFolder((FRoot / "link").string()).State, TPrivateFolderCheck::IsLink);
  const std::string File = Write("file", "x");
  EXPECT_EQ(UsePrivateFolder(File).State, TPrivateFolderCheck::CannotOpen);
  const TPrivateFolderCheck Missing = UsePrivateFolder((FRoot / "absent" / "private").string());
  EXPECT_EQ(Missing.State, TPrivateFolderCheck::CannotMake);
  EXPECT_EQ(Missing.Error, ENOENT);
}

TEST(Program, KnowsItsOwnFileAndItsUser) {
  const std::string Exe = ExecutablePath();
  ASSERT_FALSE(Exe.empty());
  EXPECT_EQ(fs::path(Exe).filename(), "platform_tests");
  EXPECT_TRUE(IsRegularFile(Exe));
  EXPECT_EQ(CurrentUserId(), static_cast<long long>(geteuid()));
  const std::string Home = UserHomeFolder();
  ASSERT_FALSE(Home.empty());
  EXPECT_EQ(Home.front(), '/');
}

}  // namespace
