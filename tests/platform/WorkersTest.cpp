// A batch of jobs in forked worker processes: results in the order of the jobs, whatever order
// the workers finish them in, and a worker that dies costs only its own job.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "platform/Workers.h"

using namespace upd;

namespace {

TEST(Workers, ResultsComeInTheOrderOfTheJobsFromProcessesOfTheirOwn) {
  const pid_t Parent = getpid();
  for (const auto& [Count, Workers] : {std::pair<size_t, unsigned>{12, 3}, {5, 1}, {2, 8}, {1, 2}}) {
    SCOPED_TRACE(std::to_string(Count) + " jobs, " + std::to_string(Workers) + " workers");
    std::vector<size_t> Order;
    std::set<std::string> Pids;
    RunInWorkers(
        Count, Workers,
        [](size_t AJob) {
          // Early jobs take longest, so that later ones finish first.
          std::this_thread::sleep_for(std::chrono::milliseconds(AJob < 3 ? 30 - 10 * static_cast<int>(AJob) : 0));
          return std::to_string(AJob) + ":" + std::to_string(getpid());
        },
        [&](size_t AJob, std::optional<std::string> AResult) {
          Order.push_back(AJob);
          ASSERT_TRUE(AResult.has_value());
          const size_t Colon = AResult->find(':');
          EXPECT_EQ(AResult->substr(0, Colon), std::to_string(AJob));
          const std::string Pid = AResult->substr(Colon + 1);
          EXPECT_NE(Pid, std::to_string(Parent)) << "the job ran in the parent";
          Pids.insert(Pid);
        });
    std::vector<size_t> Expected(Count);
    for (size_t I = 0; I < Count; ++I) Expected[I] = I;
    EXPECT_EQ(Order, Expected);
    EXPECT_LE(Pids.size(), std::min<size_t>(Count, Workers));
  }
}

// A worker holds its next job while it works on one: when it dies, that job goes to another
// worker, or to a new one when the others have been told there is nothing more to do.
TEST(Workers, AWorkerThatDiesLosesOnlyItsOwnJob) {
  struct TCase {
    size_t Count;
    unsigned Workers;
    std::set<size_t> Dying;
  } Cases[] = {{6, 2, {1, 4}}, {4, 2, {1}}, {3, 1, {0}}, {5, 3, {0, 1, 2}}, {2, 2, {1}},
               // the last job's worker dies, and with it the last worker
               {3, 1, {2}}, {1, 1, {0}}, {4, 2, {2, 3}}, {3, 2, {0, 1, 2}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Count) + " jobs, " + std::to_string(C.Workers) + " workers");
    std::vector<std::optional<std::string>> Results;
    RunInWorkers(
        C.Count, C.Workers,
        [&](size_t AJob) {
          if (C.Dying.count(AJob)) _exit(7);  // as a crash would end it, mid-job
          return std::string(AJob + 1, 'x');
        },
        [&](size_t, std::optional<std::string> AResult) { Results.push_back(std::move(AResult)); });
    ASSERT_EQ(Results.size(), C.Count);
    for (size_t I = 0; I < C.Count; ++I) {
      if (C.Dying.count(I))
        EXPECT_FALSE(Results[I].has_value()) << I;
      else
        EXPECT_EQ(Results[I], std::string(I + 1, 'x')) << I;
    }
  }
}

// What a group of results needs done once (a sync of the folder their files went into) is done
// before any of them is handed over, and after every one of them was finished: each job leaves a
// mark when it is done, and each result handed over finds its mark there at its group's step.
TEST(Workers, EveryResultOfAGroupIsInBeforeTheGroupsCommonStep) {
  char Template[] = "/tmp/upd-workers-XXXXXX";
  ASSERT_NE(mkdtemp(Template), nullptr);
  const std::string Marks = Template;
  auto Mark = [&](size_t AJob) { return Marks + "/" + std::to_string(AJob); };
  std::set<size_t> MarkedAtStep;
  size_t Steps = 0, Delivered = 0;
  const size_t Count = 40;
  RunInWorkers(
      Count, 3,
      [&](size_t AJob) {
        std::this_thread::sleep_for(std::chrono::milliseconds(AJob % 7));
        std::ofstream(Mark(AJob)) << AJob;
        return std::to_string(AJob);
      },
      [&](size_t AJob, std::optional<std::string> AResult) {
        ++Delivered;
        EXPECT_EQ(AResult, std::to_string(AJob));
        EXPECT_TRUE(MarkedAtStep.count(AJob)) << "job " << AJob << " handed over without a step after it was done";
        MarkedAtStep.erase(AJob);
      },
      [&] {
        ++Steps;
        for (size_t J = 0; J < Count; ++J)
          if (access(Mark(J).c_str(), F_OK) == 0 && unlink(Mark(J).c_str()) == 0) MarkedAtStep.insert(J);
      });
  EXPECT_EQ(Delivered, Count);
  EXPECT_GE(Steps, 1u);
  EXPECT_LE(Steps, Count);
  rmdir(Marks.c_str());
}

// An interrupted batch hands out no further job; its workers end, and every job of the batch is
// still reported, the last one included: those never begun with no result.
TEST(Workers, AnInterruptedBatchReportsEveryJobWhenItsWorkersAreGone) {
  for (const auto& [Count, Workers] : {std::pair<size_t, unsigned>{3, 1}, {4, 2}, {1, 1}}) {
    SCOPED_TRACE(std::to_string(Count) + " jobs, " + std::to_string(Workers) + " workers");
    std::vector<size_t> Reported;
    RequestInterrupt();
    RunInWorkers(
        Count, Workers, [](size_t AJob) { return std::to_string(AJob); },
        [&](size_t AJob, std::optional<std::string> AResult) {
          Reported.push_back(AJob);
          EXPECT_FALSE(AResult.has_value()) << AJob;
        });
    ClearInterrupt();
    std::vector<size_t> Expected(Count);
    for (size_t I = 0; I < Count; ++I) Expected[I] = I;
    EXPECT_EQ(Reported, Expected);
  }
}

TEST(Workers, LargeResultsArriveWhole) {
  std::vector<size_t> Sizes;
  RunInWorkers(
      4, 2, [](size_t AJob) { return std::string((AJob + 1) * 300000, static_cast<char>('a' + AJob)); },
      [&](size_t AJob, std::optional<std::string> AResult) {
        ASSERT_TRUE(AResult.has_value());
        EXPECT_EQ(AResult->find_first_not_of(static_cast<char>('a' + AJob)), std::string::npos);
        Sizes.push_back(AResult->size());
      });
  EXPECT_EQ(Sizes, (std::vector<size_t>{300000, 600000, 900000, 1200000}));
}

TEST(Workers, NoJobsStartNoWorker) {
  bool Called = false;
  RunInWorkers(0, 4, [&](size_t) { Called = true; return std::string(); },
               [&](size_t, std::optional<std::string>) { Called = true; });
  EXPECT_FALSE(Called);
  EXPECT_GE(ProcessorCount(), 1u);
}

// What a job writes on its two streams is replayed in the order it was written.
TEST(StreamRecord, KeepsTheOrderOfBothStreams) {
  TStreamRecord Record;
  std::fprintf(Record.Out(), "line 1\n");
  std::fprintf(Record.Err(), "warning 1\n");
  std::fprintf(Record.Out(), "line 2, ");
  std::fprintf(Record.Out(), "continued\n");
  std::fprintf(Record.Err(), "warning 2\n");
  const std::string Bytes = Record.Take();
  EXPECT_TRUE(Record.Take().empty()) << "taken once";

  std::FILE* Both = std::tmpfile();
  std::FILE* Out = std::tmpfile();
  std::FILE* Err = std::tmpfile();
  ASSERT_TRUE(Both && Out && Err);
  TStreamRecord::Replay(Bytes, Both, Both);
  TStreamRecord::Replay(Bytes, Out, Err);
  auto Text = [](std::FILE* F) {
    std::rewind(F);
    std::string S;
    for (int C; (C = std::fgetc(F)) != EOF;) S += static_cast<char>(C);
    std::fclose(F);
    return S;
  };
  EXPECT_EQ(Text(Both), "line 1\nwarning 1\nline 2, continued\nwarning 2\n");
  EXPECT_EQ(Text(Out), "line 1\nline 2, continued\n");
  EXPECT_EQ(Text(Err), "warning 1\nwarning 2\n");
}

}  // namespace
