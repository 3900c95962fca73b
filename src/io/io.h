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

/// A hand in a run's system calls, for tests and fuzzers that walk every
/// failure a run can meet; a real run has none. It is asked before each
/// call, or before each stand-in for one in a run in memory.
class SystemCallFaults {
 public:
  virtual ~SystemCallFaults() = default;
  /// True, with `error` set to the errno to fail with, when the call about
  /// to be made is to fail as the system would fail it.
  virtual bool FailNext(int& error) = 0;
};

/// The I/O record of one run: its first failure, and any hand in its calls.
struct Io {
  IoFailure failure;
  SystemCallFaults* faults = nullptr;
};

/// Records `error` as the run's failure unless one is recorded already.
/// An empty `reason` takes the system's text for `error`; an `error` of 0
/// counts as EIO, so that a failure is never reported as success.
void RecordFailure(Io& io, int error, std::string_view operation,
                   std::string_view file, bool on_standard_output,
                   std::string_view reason = {});

}  // namespace topicvet

#endif  // TOPICVET_IO_IO_H_
