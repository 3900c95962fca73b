#ifndef TOPICVET_CHECKS_RUN_GRAPH_H_
#define TOPICVET_CHECKS_RUN_GRAPH_H_

#include <cstdint>

#include "state/run_state.h"

namespace topicvet {

/// A link to `row`, which the topic table holds, in the graph a front end
/// attached (`rs.Graph`): it counts on its entry's edge to the row, or
/// makes that edge. Inline in the link walk of a run that keeps the graph.
[[gnu::always_inline]] inline void RecordLink(RunState& rs, std::uint32_t row) {
  RunGraph& g = *rs.Graph;
  RunGraph::Row& r = g.rows[row];
  r.linked = true;
  if (rs.EntryRowPlusOne == 0) return;
  // The entries so far number the open one.
  auto entry = static_cast<std::uint32_t>(g.entries.size());
  if (r.edge_entry == entry) {
    ++g.edges[r.edge_index].links;
    return;
  }
  r.edge_entry = entry;
  r.edge_index = static_cast<std::uint32_t>(g.edges.size());
  g.edges.push_back({rs.EntryRowPlusOne - 1, row, 1});
}

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_RUN_GRAPH_H_
