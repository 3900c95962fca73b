#ifndef TOPICVET_CHECKS_LINE_CHECKS_H_
#define TOPICVET_CHECKS_LINE_CHECKS_H_

#include "io/line_reader.h"
#include "state/run_state.h"

namespace topicvet {

/// Handles the line in `CurrentLine` as what it is: a command line or a
/// text line. `LineNumber` is already this line's.
void HandleLine(RunState& rs);

/// Handles the command line in `CurrentLine` (non-empty, first byte "."):
/// .END closes the open entry, .ENTRY opens one and defines its name, and
/// any other command is reported as bad. `LineNumber` is already this line's.
void HandleCommandLine(RunState& rs);

/// Handles the text line in `CurrentLine`: counts it, warns once per run about
/// tabs, scans its links into the topic table, and writes its rendered text to
/// the listing unless a link is bad. A text line outside an entry is reported
/// and opens the entry state. `LineNumber` is already this line's.
void HandleTextLine(RunState& rs);

/// Handles the text lines of the reader's block from where it stands, in one
/// pass, as HandlePlainRun and HandleTextLine would one after another, until
/// a line that needs more: a command, a line across the block's end, a TAB
/// to warn of. Only while PlainRunsAllowed, with a block at hand
/// (StretchCanStart). `LineNumber` counts the lines as they go.
void HandleTextStretch(RunState& rs);

/// Whether a run of plain lines may go to the listing as it stands now: only
/// inside an entry, where a text line needs no message.
inline bool PlainRunsAllowed(const RunState& rs) { return rs.InEntry; }

/// Whether the lines of such a run may hold a TAB: only once the tab warning
/// has been given, since no TAB can need one then.
inline bool PlainRunTabsAllowed(const RunState& rs) { return rs.TabsWarned; }

/// Handles the lines of `run`, taken while PlainRunsAllowed: they count as
/// text lines and go to the listing as they stand. `LineNumber` is already
/// that of the run's last line.
void HandlePlainRun(RunState& rs, const LineRun& run);

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_LINE_CHECKS_H_
