#ifndef TOPICVET_TESTS_SUPPORT_LINE_HARNESS_H_
#define TOPICVET_TESTS_SUPPORT_LINE_HARNESS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/types.h"
#include "state/run_state.h"

namespace topicvet {

/// A run in memory that is handed lines one at a time, as the read loop
/// would hand them, so that tests can look at the state between lines.
struct LineHarness {
  std::unique_ptr<RunState> rs = std::make_unique<RunState>();
  /// The bytes of the line being handled, with the slack a line has.
  LineString line;
  std::string out;
  std::string listing;
  std::string err;
};

/// Resets the run, its file name typed as `file_name`, outputs empty.
void StartHarness(LineHarness& h, std::string_view file_name = "H.SRC");

/// Handles `line` as the next line of the input and flushes the outputs.
void Feed(LineHarness& h, std::string_view line);

/// Makes `line` the run's current line, as the reader would hand it out:
/// its first `LineMax` bytes, with their tildes and TABs marked.
void SetCurrentLine(LineHarness& h, std::string_view line);

/// Makes the topic index hash with `key` from the first name on, as it does
/// once probes run long; called right after StartHarness, while the table
/// is empty.
void UseHashKey(LineHarness& h, HashKey key);

/// Row of `name` (cut to `TopicNameMax` bytes), or -1 when it has none.
std::int64_t FindTopic(const TopicTable& t, std::string_view name);

}  // namespace topicvet

#endif  // TOPICVET_TESTS_SUPPORT_LINE_HARNESS_H_
