#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace upd {

namespace {

using Clock = std::chrono::steady_clock;

// Set by the signal handler (or the window) and read by the run: lock-free, so a handler may
// touch it.
std::atomic<int> GInterrupt{0};  // 0 none, -1 asked by the user, else the signal
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterruptSignal(int ASignal) {
  int Expected = 0;
  if (!GInterrupt.compare_exchange_strong(Expected, ASignal)) {
    // Asked twice: the user means it. End as the signal would, with its default action.
    signal(ASignal, SIG_DFL);
    raise(ASignal);
  }
}

extern "C" void OnWorkerInterruptSignal(int ASignal) {
  int Expected = 0;
  GInterrupt.compare_exchange_strong(Expected, ASignal);
}

enum class TWait { Ended, TimedOut, Interrupted };

// Waits until the child has ended without reaping it, so that its process group id cannot be
// taken by another process before the group is killed; looks at the interruption every tenth of
// a second.
TWait WaitForEnd(pid_t aPid, Clock::time_point aDeadline) {
  constexpr long long kSliceMs = 100;
#ifdef SYS_pidfd_open
  const int PidFd = static_cast<int>(syscall(SYS_pidfd_open, aPid, 0));
#else
  const int PidFd = -1;
#endif
  TWait Result = TWait::TimedOut;
  for (;;) {
    if (InterruptRequested()) {
      Result = TWait::Interrupted;
      break;
    }
    siginfo_t Info{};
    if (waitid(P_PID, static_cast<id_t>(aPid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == aPid) {
      Result = TWait::Ended;
      break;
    }
    const long long Left = std::chrono::ceil<std::chrono::milliseconds>(aDeadline - Clock::now()).count();
    if (Left <= 0) break;
    const int Slice = static_cast<int>(std::min(Left, kSliceMs));
    if (PidFd >= 0) {
      pollfd P{PidFd, POLLIN, 0};
      poll(&P, 1, Slice);  // woken by the end, a signal, or the slice
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(Slice, 20)));
    }
  }
  if (PidFd >= 0) close(PidFd);
  return Result;
}

// Everything the child needs, made before the fork: after it, only calls that are safe in a
// forked child of a threaded program.
struct TChildSetup {
  std::vector<char*> Argv;
  std::vector<char*> Envp;
  const char* Program;
  const char* Output;
  uint64_t AddressSpace;
  int ErrorPipe;  // close-on-exec: the exec's failure comes back through it as an errno
};

[[noreturn]] void RunChild(const TChildSetup& S) {
  setpgid(0, 0);
  sigset_t None;
  sigemptyset(&None);
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  for (int Sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2}) sigaction(Sig, &Default, nullptr);
  sigprocmask(SIG_SETMASK, &None, nullptr);
  int Error = 0;
  const int In = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int Out = open(S.Output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (In < 0 || Out < 0 || dup2(In, 0) < 0 || dup2(Out, 1) < 0 || dup2(Out, 2) < 0) Error = errno;
  if (Error == 0 && S.AddressSpace > 0) {
    rlimit Limit{static_cast<rlim_t>(S.AddressSpace), static_cast<rlim_t>(S.AddressSpace)};
    if (setrlimit(RLIMIT_AS, &Limit) != 0) Error = errno;
  }
  if (Error == 0) {
    // Nothing of ours beyond the three standard streams and the error pipe (close-on-exec).
    for (int Fd = 3; Fd < 1024; ++Fd)
      if (Fd != S.ErrorPipe) close(Fd);
    execve(S.Program, S.Argv.data(), S.Envp.data());
    Error = errno;
  }
  ssize_t Ignored = write(S.ErrorPipe, &Error, sizeof Error);
  static_cast<void>(Ignored);
  _exit(127);
}

}  // namespace

TChildOutcome RunWithTimeLimit(const std::string& aProgram, const std::vector<std::string>& aArgs,
                               const std::string& aOutputFile, std::chrono::milliseconds aLimit,
                               uint64_t aAddressSpaceLimit, const std::vector<std::string>& aEnvironment) {
  TChildSetup S;
  S.Argv.push_back(const_cast<char*>(aProgram.c_str()));
  for (const std::string& A : aArgs) S.Argv.push_back(const_cast<char*>(A.c_str()));
  S.Argv.push_back(nullptr);
  for (const std::string& E : aEnvironment) S.Envp.push_back(const_cast<char*>(E.c_str()));
  for (char** E = environ; *E; ++E) {
    const std::string_view Entry(*E);
    const std::string_view Name = Entry.substr(0, Entry.find('=') + 1);
    const bool Replaced = std::any_of(aEnvironment.begin(), aEnvironment.end(),
                                      [&](const std::string& A) { return std::string_view(A).substr(0, A.find('=') + 1) == Name; });
    if (!Replaced) S.Envp.push_back(*E);
  }
  S.Envp.push_back(nullptr);
  S.Program = aProgram.c_str();
  S.Output = aOutputFile.c_str();
  S.AddressSpace = aAddressSpaceLimit;
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), aProgram);
  S.ErrorPipe = Pipe[1];

  const pid_t Pid = fork();
  if (Pid < 0) {
    const int Error = errno;
    close(Pipe[0]);
    close(Pipe[1]);
    throw std::system_error(Error, std::system_category(), aProgram);
  }
  if (Pid == 0) RunChild(S);
  // Its own process group from the start, whichever of the two calls comes first, so that the
  // time limit and an interruption take down everything it starts.
  setpgid(Pid, Pid);
  close(Pipe[1]);
  int ChildError = 0;
  ssize_t Got;
  while ((Got = read(Pipe[0], &ChildError, sizeof ChildError)) < 0 && errno == EINTR) {
  }
  close(Pipe[0]);
  if (Got == static_cast<ssize_t>(sizeof ChildError)) {
    int Status = 0;
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    throw std::system_error(ChildError, std::system_category(), aProgram);
  }

  TChildOutcome Outcome;
  const TWait Wait = WaitForEnd(Pid, Clock::now() + aLimit);
  Outcome.TimedOut = Wait == TWait::TimedOut;
  Outcome.Interrupted = Wait == TWait::Interrupted;
  kill(-Pid, SIGKILL);  // the hung child with its group, or whatever an ended one left behind
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  if (Wait == TWait::Ended) {
    Outcome.Exited = WIFEXITED(Status);
    Outcome.ExitCode = Outcome.Exited ? WEXITSTATUS(Status) : 0;
    Outcome.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
  }
  return Outcome;
}

namespace {
void InstallHandler(void (*AHandler)(int)) {
  struct sigaction A {};
  A.sa_handler = AHandler;
  sigemptyset(&A.sa_mask);
  A.sa_flags = SA_RESTART;
  for (int Sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(Sig, &A, nullptr);
}
}  // namespace

void InstallInterruptHandlers() { InstallHandler(OnInterruptSignal); }

void InstallWorkerInterruptHandlers() { InstallHandler(OnWorkerInterruptSignal); }

bool InterruptHandlersInstalled() {
  struct sigaction A {};
  sigaction(SIGINT, nullptr, &A);
  return A.sa_handler == OnInterruptSignal;
}

void RequestInterrupt() {
  int Expected = 0;
  GInterrupt.compare_exchange_strong(Expected, -1);
}

bool InterruptRequested() { return GInterrupt.load() != 0; }

int InterruptSignal() {
  const int V = GInterrupt.load();
  return V > 0 ? V : 0;
}

void ClearInterrupt() { GInterrupt.store(0); }

int InterruptExitStatus() { return 128 + (InterruptSignal() > 0 ? InterruptSignal() : SIGINT); }

void CheckInterrupt() {
  if (InterruptRequested()) throw EInterrupted("Конвертация прервана по запросу пользователя: ничего не записано.");
}

std::string FindProgramOnPath(const std::string& aName) {
  const char* Path = std::getenv("PATH");
  std::string Dirs = Path != nullptr ? Path : "/usr/local/bin:/usr/bin:/bin";
  size_t Start = 0;
  while (Start <= Dirs.size()) {
    size_t End = Dirs.find(':', Start);
    if (End == std::string::npos) End = Dirs.size();
    std::string Dir = Dirs.substr(Start, End - Start);
    Start = End + 1;
    if (Dir.empty() || Dir[0] != '/') continue;
    std::string Candidate = Dir + "/" + aName;
    struct stat St;
    if (stat(Candidate.c_str(), &St) == 0 && S_ISREG(St.st_mode) && access(Candidate.c_str(), X_OK) == 0)
      return Candidate;
  }
  return {};
}

}  // namespace upd
