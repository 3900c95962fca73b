#ifndef TOPICVET_IO_IO_H_
#define TOPICVET_IO_IO_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace topicvet {

/// The first I/O failure of a run. Once it is set, nothing more is written.
struct IoFailure {
  bool failed = false;
  int error = 0;          ///< errno of the failure, never 0
  std::string operation;  ///< "create", "read", "write", "close" or "stat"
  std::string file;       ///< the file's name as the user knows it
  std::string reason;     ///< the system's words for `error`
  bool on_standard_output = false;
};

/// Makes one chosen system call of a run fail, so that tests can walk every
/// one of them. Calls are counted from 0 in the order they happen; a run in
/// memory counts its stand-ins for them the same way.
struct FaultPlan {
  std::int64_t fail_at = -1;  ///< index of the call that fails; -1: none
  int error = 28;             ///< errno it fails with (ENOSPC)
  std::int64_t count = 0;     ///< calls made so far
};

/// The I/O record of one run: its first failure, and the faults planned.
struct Io {
  IoFailure failure;
  FaultPlan faults;
};

/// Counts one system call; true when the fault plan makes this one fail.
inline bool InjectFault(Io& io) {
  return io.faults.count++ == io.faults.fail_at;
}

/// Records `error` as the run's failure unless one is recorded already.
/// An empty `reason` takes the system's text for `error`; an `error` of 0
/// counts as EIO, so that a failure is never reported as success.
void RecordFailure(Io& io, int error, std::string_view operation,
                   std::string_view file, bool on_standard_output,
                   std::string_view reason = {});

}  // namespace topicvet

#endif  // TOPICVET_IO_IO_H_
