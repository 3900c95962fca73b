#ifndef TOPICVET_RUN_BLOCK_LINES_H_
#define TOPICVET_RUN_BLOCK_LINES_H_

namespace topicvet {

struct RunState;

/// Handles the lines at the reader's position that lie whole in its block,
/// each found once: a run of plain text lines is handed over as one piece,
/// every other line goes through ProcessLine. Stops at a line that the
/// reader must assemble (one that reaches the block's end or is longer than
/// `LineMax`), at the block's end, or at an I/O failure.
void HandleBlockLines(RunState& rs);

}  // namespace topicvet

#endif  // TOPICVET_RUN_BLOCK_LINES_H_
