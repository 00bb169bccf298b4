#pragma once
// A batch of independent jobs on every core: worker processes forked from this one, each taking
// the next job as soon as it is done with one. Processes rather than threads, because a job may
// touch what a process has once (the locale settings, the XML library's globals, the current
// folder); a worker forked after something was loaded (a compiled schema) shares it for free.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace upd {

// The processors this process may run on (at least 1).
unsigned ProcessorCount();

// Runs AWork(0) … AWork(ACount - 1) in at most AWorkers worker processes forked from this one
// (none when ACount is 0). A job's result is the bytes AWork returns in its worker; ADone gets
// them in this process, in the order of the jobs, as soon as a job and all before it are done.
// ABeforeDelivering, when given, is called before each group of results goes to ADone, all of
// them in by then: what every result needs done before it is reported, and one step does for all
// (a sync of the folder their files went into), is done there once for the group. A job whose
// worker died (a crash, a signal) is done with no result, and another worker takes over the jobs
// still to do. Standard input of the workers is /dev/null; what they write to standard output or
// error is theirs to avoid. Raises std::system_error when no worker starts.
void RunInWorkers(size_t ACount, unsigned AWorkers, const std::function<std::string(size_t)>& AWork,
                  const std::function<void(size_t, std::optional<std::string>)>& ADone,
                  const std::function<void()>& ABeforeDelivering = {});

// Two stdio streams, one for output and one for errors, whose writes are kept in one record in
// the order they were made: what a job in a worker says, to be replayed by the parent on its own
// standard output and error as if the job had run there.
class TStreamRecord {
 public:
  TStreamRecord();
  ~TStreamRecord();
  TStreamRecord(const TStreamRecord&) = delete;
  TStreamRecord& operator=(const TStreamRecord&) = delete;

  std::FILE* Out() const { return FOut; }
  std::FILE* Err() const { return FErr; }
  // The record so far (both streams flushed first), and the record emptied.
  std::string Take();
  // Writes a record to the two streams, each part where it was written.
  static void Replay(std::string_view ARecord, std::FILE* AOut, std::FILE* AErr);

 private:
  static long Write(void* ACookie, const char* AData, size_t ASize, bool AError);
  std::string FRecord;
  std::FILE* FOut = nullptr;
  std::FILE* FErr = nullptr;
};

}  // namespace upd
