#ifndef TOPICVET_RUN_SUMMARY_H_
#define TOPICVET_RUN_SUMMARY_H_

#include "state/run_state.h"

namespace topicvet {

/// Writes the end-of-run statistics and the cross-reference check of the
/// topic table to standard output. After a failed write the rest is not
/// written.
void WriteSummary(RunState& rs);

}  // namespace topicvet

#endif  // TOPICVET_RUN_SUMMARY_H_
