#ifndef TOPICVET_CHECKS_LINE_CHECKS_H_
#define TOPICVET_CHECKS_LINE_CHECKS_H_

#include <cstddef>
#include <string_view>

#include "run/types.h"

namespace topicvet {

struct RunState;

/// Handles the command line in `CurrentLine` (non-empty, first byte "."):
/// .END closes the open entry, .ENTRY opens one and defines its name, and
/// any other command is reported as bad. `LineNumber` is already this line's.
void HandleCommandLine(RunState& rs);

/// Handles the text line in `CurrentLine`: counts it, warns once per run about
/// tabs, scans its links into the topic table, and writes its rendered text to
/// the listing unless a link is bad. A text line outside an entry is reported
/// and opens the entry state. `LineNumber` is already this line's.
void HandleTextLine(RunState& rs);

/// Whether the text line at offset `from` of the input block, `len` bytes
/// long and ending in CR LF, with a tilde or not as `has_tilde` says, renders
/// as it stands and needs no message: an entry is open, the line holds at
/// most `LineMax` bytes, does not begin with a full stop, and holds no tilde,
/// nor a TAB before the tab warning.
inline bool IsPlainTextLine(RunState& rs, std::size_t from, std::size_t len,
                            bool has_tilde);

/// Handles `count` plain text lines at once, `lines` being their bytes with
/// their CR LF ends, which are their listing lines too, and `widest` the
/// length of the longest.
void HandlePlainTextLines(RunState& rs, std::string_view lines, Counter count,
                          std::size_t widest);

}  // namespace topicvet

#include "checks/plain_lines_inl.h"

#endif  // TOPICVET_CHECKS_LINE_CHECKS_H_
