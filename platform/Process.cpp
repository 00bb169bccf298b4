#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

extern char** environ;

namespace upd {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the child has ended without reaping it, so that its process group id cannot be
// taken by another process before the group is killed. False when the deadline came first.
bool WaitForEnd(pid_t aPid, Clock::time_point aDeadline) {
#ifdef SYS_pidfd_open
  int PidFd = static_cast<int>(syscall(SYS_pidfd_open, aPid, 0));
  if (PidFd >= 0) {
    for (;;) {
      auto Left = std::chrono::ceil<std::chrono::milliseconds>(aDeadline - Clock::now()).count();
      if (Left <= 0) break;
      pollfd P{PidFd, POLLIN, 0};
      int N = poll(&P, 1, static_cast<int>(std::min<long long>(Left, 60000)));
      if (N > 0) {
        close(PidFd);
        return true;
      }
      if (N < 0 && errno != EINTR) break;  // fall through to the plain loop below
    }
    close(PidFd);
    if (Clock::now() >= aDeadline) return false;
  }
#endif
  for (;;) {
    siginfo_t Info{};
    if (waitid(P_PID, static_cast<id_t>(aPid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == aPid)
      return true;
    if (Clock::now() >= aDeadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class TSpawnSetup {
 public:
  TSpawnSetup() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attr);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attr);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attr;
};

}  // namespace

TChildOutcome RunWithTimeLimit(const std::string& aProgram, const std::vector<std::string>& aArgs,
                               const std::string& aOutputFile, std::chrono::milliseconds aLimit) {
  TSpawnSetup S;
  posix_spawn_file_actions_addopen(&S.Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&S.Actions, 1, aOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&S.Actions, 1, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&S.Actions, 3);
#endif
  // Its own process group, so that the time limit can take down everything it starts; no signal
  // blocked or ignored that our process happens to block or ignore.
  posix_spawnattr_setpgroup(&S.Attr, 0);
  sigset_t Mask;
  sigemptyset(&Mask);
  posix_spawnattr_setsigmask(&S.Attr, &Mask);
  sigset_t Defaults;
  sigemptyset(&Defaults);
  for (int Sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2})
    sigaddset(&Defaults, Sig);
  posix_spawnattr_setsigdefault(&S.Attr, &Defaults);
  posix_spawnattr_setflags(&S.Attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(aProgram.c_str()));
  for (const std::string& A : aArgs) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);

  pid_t Pid = 0;
  int Rc = posix_spawn(&Pid, aProgram.c_str(), &S.Actions, &S.Attr, Argv.data(), environ);
  if (Rc != 0) throw std::system_error(Rc, std::system_category(), aProgram);

  TChildOutcome Outcome;
  Outcome.TimedOut = !WaitForEnd(Pid, Clock::now() + aLimit);
  kill(-Pid, SIGKILL);  // the hung child with its group, or whatever an ended one left behind
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  if (!Outcome.TimedOut) {
    Outcome.Exited = WIFEXITED(Status);
    Outcome.ExitCode = Outcome.Exited ? WEXITSTATUS(Status) : 0;
    Outcome.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
  }
  return Outcome;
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
