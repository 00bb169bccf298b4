#pragma once
// Starting a helper program (LibreOffice for the data module) the safe way: no shell, arguments
// passed as they are, the program's environment, a process group of its own and a time limit
// after which the whole group is killed.

#include <chrono>
#include <string>
#include <vector>

namespace upd {

struct TChildOutcome {
  bool TimedOut = false;  // still running at the limit: it and its process group were killed
  bool Exited = false;    // ended by itself with ExitCode
  int ExitCode = 0;
  int Signal = 0;         // the signal that ended it, when it did not exit by itself
};

// Runs aProgram (a path, not searched for) with aArgs and waits at most aLimit. Standard input
// is /dev/null; standard output and error go to aOutputFile. Whatever the child leaves running
// in its process group is killed when it ends. Raises std::system_error when it cannot start.
TChildOutcome RunWithTimeLimit(const std::string& aProgram, const std::vector<std::string>& aArgs,
                               const std::string& aOutputFile, std::chrono::milliseconds aLimit);

// The first executable file aName in the absolute folders of $PATH; empty when there is none.
// Relative entries are skipped: what runs must not depend on the working folder.
std::string FindProgramOnPath(const std::string& aName);

}  // namespace upd
