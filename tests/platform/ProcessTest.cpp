// Helper programs started with a time limit: real children of /bin/sh.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/Process.h"
#include "support/EnvGuard.h"
#include "FreshFolder.h"

using namespace upd;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The killed grandchild is reaped by init; until then it may linger as a zombie, which a signal
// of 0 still finds: a zombie counts as gone.
bool ProcessGone(pid_t APid) {
  std::ifstream Stat("/proc/" + std::to_string(APid) + "/stat");
  std::string Pid, Name, State;
  return !(Stat >> Pid >> Name >> State) || State == "Z";
}

class Process : public FreshFolder {
 protected:
  std::string Output() const { return Read(FRoot / "output"); }
  std::string OutputFile() const { return (FRoot / "output").string(); }
};

TEST_F(Process, TheChildGetsItsArgumentsAsTheyAreAndItsOutcomeIsCollected) {
  struct TCase {
    std::string Script;
    bool Exited;
    int ExitCode, Signal;
    std::string Output;
  } Cases[] = {
      {"printf '%s|' \"$@\"; echo err >&2", true, 0, 0, "a b|$HOME|;rm -rf x|err\n"},
      {"read L || echo no-input; exit 3", true, 3, 0, "no-input\n"},
      {"kill -TERM $$", false, 0, SIGTERM, ""},
  };
  for (const TCase& C : Cases) {
    const TChildOutcome O =
        RunWithTimeLimit("/bin/sh", {"-c", C.Script, "sh", "a b", "$HOME", ";rm -rf x"}, OutputFile(), 60s);
    EXPECT_FALSE(O.TimedOut) << C.Script;
    EXPECT_EQ(O.Exited, C.Exited) << C.Script;
    EXPECT_EQ(O.ExitCode, C.ExitCode) << C.Script;
    EXPECT_EQ(O.Signal, C.Signal) << C.Script;
    EXPECT_EQ(Output(), C.Output) << C.Script;
  }
}

TEST_F(Process, AChildStillRunningAtItsLimitIsKilledWithEverythingItStarted) {
  const fs::path PidFile = FRoot / "pid";
  const std::string Script = "sleep 600 & echo $! > '" + PidFile.string() + "'; echo started; wait";
  const TChildOutcome O = RunWithTimeLimit("/bin/sh", {"-c", Script}, OutputFile(), 500ms);
  EXPECT_TRUE(O.TimedOut);
  EXPECT_FALSE(O.Exited);
  std::ifstream In(PidFile);
  pid_t Grandchild = 0;
  ASSERT_TRUE(In >> Grandchild) << "the child did not get to start its own";
  // The killed grandchild is reaped by init; until then it may linger as a zombie, which a
  // signal of 0 still finds. Waiting for it to go is bounded by the test's own time out.
  auto Gone = [&] { return ProcessGone(Grandchild); };
  while (!Gone()) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(Gone());
}

// The child has the program's environment with the given entries in place of their names' (or
// added): the prepared office gets a temporary folder of the run's own that way.
TEST_F(Process, TheChildGetsTheEnvironmentWithTheGivenEntriesInPlace) {
  test::TEnvGuard Kept("UPD_TEST_KEPT"), Replaced("UPD_TEST_REPLACED"), Longer("UPD_TEST_REPLACED_LONGER");
  Kept.Set("kept");
  Replaced.Set("old");
  Longer.Set("long");
  const TChildOutcome O = RunWithTimeLimit(
      "/bin/sh", {"-c", "env | grep '^UPD_TEST_' | sort"}, OutputFile(), 60s, 0,
      {"UPD_TEST_REPLACED=new value", "UPD_TEST_ADDED=/a b"});
  EXPECT_TRUE(O.Exited);
  EXPECT_EQ(Output(), "UPD_TEST_ADDED=/a b\nUPD_TEST_KEPT=kept\nUPD_TEST_REPLACED=new value\nUPD_TEST_REPLACED_LONGER=long\n");
}

// The bound on address space holds for the child and for what it starts in turn.
TEST_F(Process, TheChildAndWhatItStartsGetTheAddressSpaceBound) {
  const TChildOutcome O =
      RunWithTimeLimit("/bin/sh", {"-c", "ulimit -v; /bin/sh -c 'ulimit -v'"}, OutputFile(), 60s, uint64_t{512} << 20);
  EXPECT_TRUE(O.Exited);
  EXPECT_EQ(Output(), "524288\n524288\n");  // KiB
}

// An interruption asked for while a child runs (a signal, the window's cancel) ends the child
// with everything it started at once, long before its time limit.
TEST_F(Process, AnInterruptionEndsTheChildWithItsGroup) {
  const fs::path PidFile = FRoot / "pid";
  const std::string Script = "sleep 600 & echo $! > '" + PidFile.string() + "'; wait";
  ClearInterrupt();
  std::thread Asker([&] {
    while (!fs::exists(PidFile) || fs::file_size(PidFile) == 0) std::this_thread::sleep_for(10ms);
    RequestInterrupt();
  });
  const TChildOutcome O = RunWithTimeLimit("/bin/sh", {"-c", Script}, OutputFile(), 600s);
  Asker.join();
  EXPECT_TRUE(O.Interrupted);
  EXPECT_FALSE(O.TimedOut);
  EXPECT_FALSE(O.Exited);
  EXPECT_THROW(CheckInterrupt(), EInterrupted);
  ClearInterrupt();
  EXPECT_NO_THROW(CheckInterrupt());
  std::ifstream In(PidFile);
  pid_t Grandchild = 0;
  ASSERT_TRUE(In >> Grandchild);
  auto Gone = [&] { return ProcessGone(Grandchild); };
  while (!Gone()) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(Gone());
}

TEST_F(Process, AProgramThatCannotStartIsRaised) {
  EXPECT_THROW(RunWithTimeLimit((FRoot / "absent").string(), {}, OutputFile(), 1s), std::system_error);
}

TEST_F(Process, ProgramsAreFoundOnlyInAbsoluteFoldersOfThePath) {
  const fs::path Bin = FRoot / "bin";
  fs::create_directory(Bin);
  std::ofstream(Bin / "tool") << "#!/bin/sh\n";
  std::ofstream(Bin / "data") << "x";
  fs::permissions(Bin / "tool", fs::perms::owner_all);
  fs::permissions(Bin / "data", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(Bin / "folder");
  const char* Old = std::getenv("PATH");
  const std::string Saved = Old ? Old : "";
  const std::string Cwd = fs::current_path().string();
  fs::current_path(FRoot);
  setenv("PATH", ("bin:" + Bin.string()).c_str(), 1);
  EXPECT_EQ(FindProgramOnPath("tool"), (Bin / "tool").string());
  EXPECT_EQ(FindProgramOnPath("data"), "") << "a file that does not run is no program";
  EXPECT_EQ(FindProgramOnPath("folder"), "");
  setenv("PATH", "bin", 1);
  EXPECT_EQ(FindProgramOnPath("tool"), "") << "a relative folder depends on the working folder";
  setenv("PATH", Saved.c_str(), 1);
  fs::current_path(Cwd);
}

}  // namespace
