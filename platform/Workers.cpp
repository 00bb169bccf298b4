#include "platform/Workers.h"

#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

namespace upd {

unsigned ProcessorCount() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
    const int N = CPU_COUNT(&Set);
    if (N > 0) return static_cast<unsigned>(N);
  }
  const long N = sysconf(_SC_NPROCESSORS_ONLN);
  return N > 0 ? static_cast<unsigned>(N) : 1u;
}

namespace {

// The messages between the two sides: a job's number (8 bytes) to the worker, and back its
// number, then the length (8 bytes) and bytes of its result.
bool WriteAll(int AFd, const void* AData, size_t ASize) {
  return upd::WriteAll(AFd, std::string_view(static_cast<const char*>(AData), ASize)) == 0;
}

// Reads exactly ASize bytes; false at the end of the pipe or on an error.
bool ReadAll(int AFd, void* AData, size_t ASize) {
  char* P = static_cast<char*>(AData);
  while (ASize > 0) {
    const ssize_t N = ::read(AFd, P, ASize);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    P += N;
    ASize -= static_cast<size_t>(N);
  }
  return true;
}

// How many jobs a worker is given at once: the one it works on and the next, waiting in its pipe,
// so that it goes on at once instead of waiting for this process to take its result and answer
// (this process may be busy handing results over).
constexpr size_t kJobsAhead = 2;

// How long a result may wait for the results after it, when a group of results has a step in
// common (a sync of the folder they were written into): that step is then made once for all the
// results of a spell instead of once for each. Nobody sees a tenth of a second in a batch.
constexpr std::chrono::milliseconds kGroupWait{100};

struct TWorker {
  pid_t Pid = -1;
  int ToWorker = -1;    // job numbers
  int FromWorker = -1;  // results
  std::deque<size_t> Jobs;  // given to it and not yet answered, the one it works on first
  std::string Pending;      // the bytes of the result read so far
};

// The worker's side: jobs in, results out, until the pipe of jobs ends. A job waiting in the pipe
// when the batch is interrupted is not begun.
[[noreturn]] void WorkerLoop(int AJobs, int AResults, const std::function<std::string(size_t)>& AWork) {
  uint64_t Job = 0;
  while (!InterruptRequested() && ReadAll(AJobs, &Job, sizeof Job)) {
    const std::string Result = AWork(static_cast<size_t>(Job));
    const uint64_t Size = Result.size();
    if (!WriteAll(AResults, &Job, sizeof Job) || !WriteAll(AResults, &Size, sizeof Size) ||
        !WriteAll(AResults, Result.data(), Result.size()))
      break;
  }
  std::fflush(nullptr);
  // Not exit(): the handlers and destructors of this process belong to the parent.
  _exit(0);
}

void ClosePipe(int& AFd) {
  if (AFd >= 0) ::close(AFd);
  AFd = -1;
}

TWorker StartWorker(std::vector<TWorker>& AOthers, const std::function<std::string(size_t)>& AWork) {
  int Jobs[2], Results[2];
  if (::pipe2(Jobs, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  if (::pipe2(Results, O_CLOEXEC) != 0) {
    const int Error = errno;
    ::close(Jobs[0]);
    ::close(Jobs[1]);
    throw std::system_error(Error, std::generic_category(), "pipe");
  }
  // What is buffered now would be written twice, by both sides.
  std::fflush(nullptr);
  const pid_t Pid = ::fork();
  if (Pid < 0) {
    const int Error = errno;
    for (int Fd : {Jobs[0], Jobs[1], Results[0], Results[1]}) ::close(Fd);
    throw std::system_error(Error, std::generic_category(), "fork");
  }
  if (Pid == 0) {
    // Only its own two pipe ends: the other workers' ends would keep their pipes open.
    for (TWorker& W : AOthers) {
      ClosePipe(W.ToWorker);
      ClosePipe(W.FromWorker);
    }
    ::close(Jobs[1]);
    ::close(Results[0]);
    const int Null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (Null >= 0) {
      ::dup2(Null, 0);
      ::close(Null);
    }
    // A worker of an interruptible batch is ended only by the parent's word, at its job's next step.
    if (InterruptHandlersInstalled()) InstallWorkerInterruptHandlers();
    WorkerLoop(Jobs[0], Results[1], AWork);
  }
  ::close(Jobs[0]);
  ::close(Results[1]);
  TWorker W;
  W.Pid = Pid;
  W.ToWorker = Jobs[1];
  W.FromWorker = Results[0];
  return W;
}

bool SendJob(TWorker& AWorker, size_t AJob) {
  const uint64_t Job = AJob;
  if (!WriteAll(AWorker.ToWorker, &Job, sizeof Job)) return false;
  AWorker.Jobs.push_back(AJob);
  return true;
}

// A whole result in the bytes read so far: its job and bytes, taken out of APending.
std::optional<std::pair<size_t, std::string>> TakeResult(std::string& APending) {
  constexpr size_t kHead = 2 * sizeof(uint64_t);
  if (APending.size() < kHead) return std::nullopt;
  uint64_t Job = 0, Size = 0;
  std::memcpy(&Job, APending.data(), sizeof Job);
  std::memcpy(&Size, APending.data() + sizeof Job, sizeof Size);
  if (APending.size() - kHead < Size) return std::nullopt;
  std::pair<size_t, std::string> Result{static_cast<size_t>(Job), APending.substr(kHead, static_cast<size_t>(Size))};
  APending.erase(0, kHead + static_cast<size_t>(Size));
  return Result;
}

}  // namespace

void RunInWorkers(size_t ACount, unsigned AWorkers, const std::function<std::string(size_t)>& AWork,
                  const std::function<void(size_t, std::optional<std::string>)>& ADone,
                  const std::function<void()>& ABeforeDelivering) {
  if (ACount == 0) return;
  if (AWorkers == 0) AWorkers = 1;
  if (AWorkers > ACount) AWorkers = static_cast<unsigned>(ACount);
  // A worker gone while the parent writes it a job must not end the parent.
  struct sigaction Ignore {}, Previous {};
  Ignore.sa_handler = SIG_IGN;
  sigemptyset(&Ignore.sa_mask);
  ::sigaction(SIGPIPE, &Ignore, &Previous);

  std::vector<TWorker> Workers;
  size_t Next = 0;           // the next job never handed out
  std::deque<size_t> Again;  // jobs a dead worker had not begun, handed out before Next
  size_t Delivered = 0;      // jobs handed to ADone
  std::map<size_t, std::optional<std::string>> Done;  // finished out of order
  // Since when the next job to deliver has been done: the group's first result waits from then.
  std::optional<std::chrono::steady_clock::time_point> GroupSince;
  auto Deliver = [&] {
    if (Done.find(Delivered) == Done.end()) return;
    GroupSince.reset();
    if (ABeforeDelivering) ABeforeDelivering();
    for (auto It = Done.find(Delivered); It != Done.end(); It = Done.find(Delivered)) {
      std::optional<std::string> Result = std::move(It->second);
      Done.erase(It);
      ADone(Delivered++, std::move(Result));
    }
  };
  // An interrupted batch begins no further job.
  auto MoreToHandOut = [&] { return (!Again.empty() || Next < ACount) && !InterruptRequested(); };
  // Tops the worker's jobs up, and ends its pipe of jobs when none is left to hand out: the jobs
  // already in it are still read.
  auto HandOut = [&](TWorker& W) {
    const bool Retry = !Again.empty();
    if (!SendJob(W, Retry ? Again.front() : Next)) return false;
    if (Retry)
      Again.pop_front();
    else
      ++Next;
    return true;
  };
  auto Feed = [&](TWorker& W) {
    while (W.ToWorker >= 0 && W.Jobs.size() < kJobsAhead && MoreToHandOut() && HandOut(W)) {
    }
    if (!MoreToHandOut()) ClosePipe(W.ToWorker);
  };
  try {
    for (unsigned I = 0; I < AWorkers; ++I) {
      try {
        Workers.push_back(StartWorker(Workers, AWork));
      } catch (const std::system_error&) {
        if (Workers.empty()) throw;
        break;  // fewer workers than asked for still do the jobs
      }
    }
    // Every worker gets its first job before any gets a second.
    for (size_t Round = 1; Round <= kJobsAhead; ++Round)
      for (TWorker& W : Workers)
        if (W.Jobs.size() < Round && MoreToHandOut()) HandOut(W);
    for (TWorker& W : Workers) Feed(W);
    bool Forwarded = false;  // the workers were told of an interruption
    while (Delivered < ACount) {
      // A signal meant for the batch reaches the workers too, whether or not it was sent to the
      // whole process group: each ends its job at the next step, leaving nothing behind.
      if (!Forwarded && InterruptRequested()) {
        Forwarded = true;
        const int Signal = InterruptSignal() != 0 ? InterruptSignal() : SIGTERM;
        for (TWorker& W : Workers) {
          if (W.Pid > 0) ::kill(W.Pid, Signal);
          ClosePipe(W.ToWorker);
        }
      }
      std::vector<pollfd> Polled;
      std::vector<size_t> Owner;
      for (size_t I = 0; I < Workers.size(); ++I)
        if (Workers[I].FromWorker >= 0) {
          Polled.push_back({Workers[I].FromWorker, POLLIN, 0});
          Owner.push_back(I);
        }
      if (Polled.empty()) {
        // Every worker is gone: the jobs not done are done with no result.
        for (size_t J = Delivered; J < ACount; ++J) Done.try_emplace(J, std::nullopt);
        Deliver();
        break;
      }
      // Woken now and then, so that a signal that came just before the wait is not missed, and
      // when a group of results has waited long enough.
      int Timeout = 250;
      if (GroupSince) {
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(*GroupSince + kGroupWait -
                                                                       std::chrono::steady_clock::now());
        Timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(Left.count(), 0, Timeout));
      }
      if (::poll(Polled.data(), Polled.size(), Timeout) < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "poll");
      }
      for (size_t P = 0; P < Polled.size(); ++P) {
        if (Polled[P].revents == 0) continue;
        TWorker& W = Workers[Owner[P]];
        char Buffer[65536];
        const ssize_t N = ::read(W.FromWorker, Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR) continue;
        if (N > 0) {
          W.Pending.append(Buffer, static_cast<size_t>(N));
          while (auto Result = TakeResult(W.Pending)) {
            // A worker answers its jobs in the order it was given them.
            if (!W.Jobs.empty() && W.Jobs.front() == Result->first) W.Jobs.pop_front();
            Done.emplace(Result->first, std::move(Result->second));
            Feed(W);
          }
          continue;
        }
        // The worker has ended: after its last job, or in the middle of one. The job it worked on
        // is done with no result; those waiting behind it go to another worker.
        ClosePipe(W.FromWorker);
        ClosePipe(W.ToWorker);
        int Status = 0;
        while (::waitpid(W.Pid, &Status, 0) < 0 && errno == EINTR) {
        }
        W.Pid = -1;
        if (!W.Jobs.empty()) {
          Done.emplace(W.Jobs.front(), std::nullopt);
          W.Jobs.pop_front();
          Again.insert(Again.end(), W.Jobs.begin(), W.Jobs.end());
          W.Jobs.clear();
          std::sort(Again.begin(), Again.end());
        }
        for (TWorker& Other : Workers) Feed(Other);
        // The jobs left need a worker when no other can take them any more.
        if (MoreToHandOut()) {
          try {
            TWorker Replacement = StartWorker(Workers, AWork);
            Workers.push_back(std::move(Replacement));
            Feed(Workers.back());
          } catch (const std::system_error&) {
            // the other workers take the rest
          }
        }
      }
      // Without a step in common, each result goes at once; with one, a group goes when its first
      // result has waited long enough, when no job is left to wait for, or when the batch ends.
      if (Done.find(Delivered) != Done.end()) {
        const auto Now = std::chrono::steady_clock::now();
        if (!GroupSince) GroupSince = Now;
        if (!ABeforeDelivering || Now - *GroupSince >= kGroupWait || Delivered + Done.size() == ACount ||
            InterruptRequested())
          Deliver();
      }
    }
  } catch (...) {
    for (TWorker& W : Workers) {
      ClosePipe(W.ToWorker);
      ClosePipe(W.FromWorker);
      if (W.Pid > 0) {
        ::kill(W.Pid, SIGTERM);
        ::waitpid(W.Pid, nullptr, 0);
      }
    }
    ::sigaction(SIGPIPE, &Previous, nullptr);
    throw;
  }
  for (TWorker& W : Workers) {
    ClosePipe(W.ToWorker);
    ClosePipe(W.FromWorker);
    if (W.Pid > 0)
      while (::waitpid(W.Pid, nullptr, 0) < 0 && errno == EINTR) {
      }
  }
  ::sigaction(SIGPIPE, &Previous, nullptr);
}

// A part of the record: which stream (1 output, 2 errors), its length (8 bytes), its bytes.
long TStreamRecord::Write(void* ACookie, const char* AData, size_t ASize, bool AError) {
  auto& Record = *static_cast<std::string*>(ACookie);
  const uint64_t Size = ASize;
  Record += AError ? '\2' : '\1';
  Record.append(reinterpret_cast<const char*>(&Size), sizeof Size);
  Record.append(AData, ASize);
  return static_cast<long>(ASize);
}

TStreamRecord::TStreamRecord() {
  cookie_io_functions_t Out{}, Err{};
  Out.write = [](void* C, const char* D, size_t N) -> ssize_t { return Write(C, D, N, false); };
  Err.write = [](void* C, const char* D, size_t N) -> ssize_t { return Write(C, D, N, true); };
  FOut = fopencookie(&FRecord, "w", Out);
  FErr = fopencookie(&FRecord, "w", Err);
  if (FOut == nullptr || FErr == nullptr) {
    if (FOut) std::fclose(FOut);
    if (FErr) std::fclose(FErr);
    throw std::system_error(errno, std::generic_category(), "fopencookie");
  }
  // Lines as they come, as a terminal would get them: the order of the two streams is kept.
  std::setvbuf(FOut, nullptr, _IOLBF, 0);
  std::setvbuf(FErr, nullptr, _IONBF, 0);
}

TStreamRecord::~TStreamRecord() {
  std::fclose(FOut);
  std::fclose(FErr);
}

std::string TStreamRecord::Take() {
  std::fflush(FOut);
  std::fflush(FErr);
  return std::exchange(FRecord, std::string());
}

void TStreamRecord::Replay(std::string_view ARecord, std::FILE* AOut, std::FILE* AErr) {
  constexpr size_t kHead = 1 + sizeof(uint64_t);
  while (ARecord.size() >= kHead) {
    uint64_t Size = 0;
    std::memcpy(&Size, ARecord.data() + 1, sizeof Size);
    if (ARecord.size() - kHead < Size) break;
    std::FILE* To = ARecord[0] == '\2' ? AErr : AOut;
    std::fwrite(ARecord.data() + kHead, 1, static_cast<size_t>(Size), To);
    std::fflush(To);
    ARecord.remove_prefix(kHead + static_cast<size_t>(Size));
  }
}

}  // namespace upd
