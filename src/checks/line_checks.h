#ifndef TOPICVET_CHECKS_LINE_CHECKS_H_
#define TOPICVET_CHECKS_LINE_CHECKS_H_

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

/// Handles, straight from the input block, the text lines at the reader's
/// position that render as they stand: inside an open entry, each ends in
/// CR LF within the block, holds at most `LineMax` bytes, does not begin with
/// a full stop and holds no tilde, nor a TAB before the tab warning. Their
/// listing lines are their own bytes, so they are copied as one piece. False
/// when the next line is not such a line; it then goes the usual way.
bool HandlePlainTextLines(RunState& rs);

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_LINE_CHECKS_H_
