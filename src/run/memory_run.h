#ifndef TOPICVET_RUN_MEMORY_RUN_H_
#define TOPICVET_RUN_MEMORY_RUN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/line_reader.h"
#include "run/output.h"

namespace topicvet {

/// What a run wrote, and how it ended.
struct MemoryRun {
  std::string standard_output;
  std::string standard_error;
  std::string listing;
  int status = 0;
  /// I/O operations the run made, counting the listing's creation.
  std::int64_t operations = 0;
  /// The topic table's names at the end, in row order.
  std::vector<std::string> topics;
};

/// Checks `input` as the help source typed as `file_name`, entirely in
/// memory, reading it `block_size` bytes at a time; `faults` may make one
/// I/O operation fail.
MemoryRun CheckInMemory(std::string_view input, std::string_view file_name,
                        std::size_t block_size = kInBlockSize,
                        FaultPlan faults = {});

}  // namespace topicvet

#endif  // TOPICVET_RUN_MEMORY_RUN_H_
