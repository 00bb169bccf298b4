#pragma once
// Starting a helper program (LibreOffice for the data module) the safe way: no shell, arguments
// passed as they are, the program's environment, a process group of its own, a bound on its
// memory and a time limit after which the whole group is killed. And the interruption of a
// conversion: SIGINT, SIGTERM, SIGHUP or the window's cancel ask the run to stop at its next step,
// and a helper running at that moment is ended with its whole group at once.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

namespace upd {

struct TChildOutcome {
  bool TimedOut = false;     // still running at the limit: it and its process group were killed
  bool Interrupted = false;  // the run was interrupted: it and its process group were killed
  bool Exited = false;       // ended by itself with ExitCode
  int ExitCode = 0;
  int Signal = 0;            // the signal that ended it, when it did not exit by itself
};

// Runs aProgram (a path, not searched for) with aArgs and waits at most aLimit, or until the run
// is interrupted. Standard input is /dev/null; standard output and error go to aOutputFile. The
// child and everything it starts get at most aAddressSpaceLimit bytes of address space each (0:
// no bound), so that a hostile input makes it fail instead of taking the machine's memory.
// Whatever the child leaves running in its process group is killed when it ends. The child has
// this program's environment with aEnvironment's "NAME=value" entries in place of their names'
// (or added). Raises std::system_error when it cannot start.
TChildOutcome RunWithTimeLimit(const std::string& aProgram, const std::vector<std::string>& aArgs,
                               const std::string& aOutputFile, std::chrono::milliseconds aLimit,
                               uint64_t aAddressSpaceLimit = 0, const std::vector<std::string>& aEnvironment = {});

// A conversion stopped on the user's request (a signal, or the window's cancel): nothing is to be
// written after it. The message is Russian.
class EInterrupted : public Exception {
 public:
  using Exception::Exception;
};

// SIGINT, SIGTERM and SIGHUP no longer end the program at once: they ask for an interruption
// (InterruptRequested), which the run answers at its next step, leaving nothing behind. A second
// such signal ends the program as the signal would.
void InstallInterruptHandlers();
// For a worker process of a batch: the same signals only ask for an interruption, however often
// they come, because the terminal's Ctrl+C and the parent's word of it arrive both; the parent
// alone ends at once on a second signal.
void InstallWorkerInterruptHandlers();
// Whether InstallInterruptHandlers is in force.
bool InterruptHandlersInstalled();
// Asks the run for an interruption, as a signal would (the window's cancel).
void RequestInterrupt();
// Whether an interruption was asked for since the last ClearInterrupt.
bool InterruptRequested();
// The signal that asked for it; 0 when none did (the window's cancel, or no interruption).
int InterruptSignal();
void ClearInterrupt();
// The exit status that says the program was interrupted: 128 + the signal's number, as shells
// give it (130 for Ctrl+C, 143 for SIGTERM, 129 for SIGHUP); 130 for the window's cancel.
int InterruptExitStatus();
// Raises EInterrupted when an interruption was asked for.
void CheckInterrupt();

// The first executable file aName in the absolute folders of $PATH; empty when there is none.
// Relative entries are skipped: what runs must not depend on the working folder.
std::string FindProgramOnPath(const std::string& aName);

}  // namespace upd
