#ifndef TOPICVET_RUN_SUMMARY_H_
#define TOPICVET_RUN_SUMMARY_H_

namespace topicvet {

struct RunState;

/// Writes the end-of-run statistics and the cross-reference check of the
/// topic table to standard output. Stops at the first write that fails.
void WriteSummary(RunState& rs);

}  // namespace topicvet

#endif  // TOPICVET_RUN_SUMMARY_H_
