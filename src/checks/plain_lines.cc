/*
 * Applies a batch of text lines to the run state in one step, then lists their bytes unchanged.
 */
#include "checks/line_checks.h"
#include "run/run_state.h"

namespace topicvet {

void HandlePlainTextLines(RunState& rs, std::string_view lines, Counter count,
                          std::size_t widest) {
  // An empty batch must not clear EntryEmpty.
  if (count == 0) return;
  rs.LineNumber += count;
  rs.TextLineCount += count;
  if (static_cast<Counter>(widest) > rs.MaxWidth) {
    rs.MaxWidth = static_cast<Counter>(widest);
  }
  rs.EntryEmpty = false;
  PutLines(rs.io, rs.listing, lines);
}

}  // namespace topicvet
