#ifndef TOPICVET_CHECKS_RUN_ENTRY_STATE_H_
#define TOPICVET_CHECKS_RUN_ENTRY_STATE_H_

#include <string_view>

#include "checks/entry_rules.h"
#include "state/run_state.h"

namespace topicvet {

/// The entry state that the run keeps as InEntry and EntryEmpty.
inline EntryOpen EntryOpenOf(const RunState& rs) {
  if (!rs.InEntry) return EntryOpen::kOutside;
  return rs.EntryEmpty ? EntryOpen::kEmpty : EntryOpen::kWithText;
}

/// Writes the message of an entry state's step, `said`, at the current
/// line; `text` is the line, which a bad command quotes. A text line
/// outside every entry also opens the entry state there.
void SayEntryStep(RunState& rs, MessageKind said, std::string_view text);

/// Moves the run's entry state past the current line, read as `line`, and
/// writes the message the step says: the line's own, `text`, where its kind
/// quotes the line. Inline, so that a caller's constant `line` leaves only
/// the steps it can take; the rare message, out of line.
[[gnu::always_inline]] inline void StepRunEntryState(RunState& rs,
                                                     EntryLine line,
                                                     std::string_view text) {
  EntryStep s = StepEntryState(EntryOpenOf(rs), line);
  if (s.says) [[unlikely]]
    SayEntryStep(rs, s.said, text);
  rs.InEntry = s.after != EntryOpen::kOutside;
  // Outside every entry, EntryEmpty keeps what the last entry left.
  if (rs.InEntry) rs.EntryEmpty = s.after == EntryOpen::kEmpty;
}

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_RUN_ENTRY_STATE_H_
