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
  auto entry = static_cast<std::uint32_t>(g.entries.size());
  if (r.edge_entry == entry) {
    ++g.edges[r.edge_index].links;
    return;
  }
  std::uint32_t from = rs.EntryRowPlusOne - 1;
  RunGraph::Row& source = g.rows[from];
  r.edge_entry = entry;
  r.edge_index = static_cast<std::uint32_t>(g.edges.size());
  g.edges.push_back({from, row, 1, source.last_out_plus_one});
  source.last_out_plus_one = r.edge_index + 1;
}

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_RUN_GRAPH_H_
