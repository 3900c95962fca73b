#ifndef TOPICVET_CHECKS_PLAIN_LINES_INL_H_
#define TOPICVET_CHECKS_PLAIN_LINES_INL_H_

// Inline so that the read loop pays no call for each plain line.

#include "checks/line_checks.h"
#include "run/run_state.h"

namespace topicvet {

inline bool IsPlainTextLine(RunState& rs, std::size_t from, std::size_t len,
                            bool has_tilde) {
  LineReader& r = rs.input;
  return !has_tilde && rs.InEntry && len <= LineMax &&
         (len == 0 || r.block[from] != '.') &&
         (rs.TabsWarned || !BlockHoldsTab(r, from, from + len));
}

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_PLAIN_LINES_INL_H_
