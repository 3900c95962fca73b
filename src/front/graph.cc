#include "front/graph.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "io/keyed_hash.h"

namespace topicvet {
namespace {

/// The run's entries grouped by topic: topic n's are `entries[first[n]]`
/// to `entries[first[n + 1] - 1]`, places in the run's list, in order.
struct TopicEntries {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> entries;
};

TopicEntries GroupEntries(const RunGraph& run) {
  std::size_t rows = run.rows.size();
  TopicEntries t{std::vector<std::uint32_t>(rows + 1, 0),
                 std::vector<std::uint32_t>(run.entries.size())};
  for (std::uint32_t row : run.entries) ++t.first[row + 1];
  for (std::size_t n = 0; n < rows; ++n) t.first[n + 1] += t.first[n];
  std::vector<std::uint32_t> at(t.first.begin(), t.first.end() - 1);
  for (std::size_t k = 0; k < run.entries.size(); ++k) {
    t.entries[at[run.entries[k]]++] = static_cast<std::uint32_t>(k);
  }
  return t;
}

/// The start topics as they are found, a set: a root named twice, or two
/// names cut to one topic, is one start topic, and one unknown root is
/// reported once, under the first of its names.
class StartSet {
 public:
  explicit StartSet(std::size_t topics) : started_(topics, false) {}

  void Start(std::size_t n) {
    if (started_[n]) return;
    started_[n] = true;
    starts.push_back(n);
  }
  void Unknown(const std::string& root, std::vector<std::string>& unknown) {
    if (unknown_keys_.emplace(TopicKey(root)).second) unknown.push_back(root);
  }

  std::vector<std::size_t> starts;

 private:
  std::vector<bool> started_;
  KeyedSet unknown_keys_;
};

/// Calls `visit(e)` for each edge of `topic`'s entries, in order.
template <typename Visit>
void ForEachEdgeOf(const RunGraph& run, const TopicEntries& t,
                   std::uint32_t topic, Visit visit) {
  for (std::uint32_t i = t.first[topic]; i < t.first[topic + 1]; ++i) {
    std::uint32_t k = t.entries[i];
    std::size_t end =
        k + 1 < run.entries.size() ? run.entry_edges[k + 1] : run.edges.size();
    for (std::size_t e = run.entry_edges[k]; e < end; ++e) visit(e);
  }
}

}  // namespace

TopicGraph GraphFromRun(std::vector<std::string> names, const RunGraph& run) {
  TopicGraph g;
  std::size_t rows = names.size();
  g.names = std::move(names);
  g.entry_line.assign(rows, 0);
  g.linked.assign(rows, false);
  g.out.resize(rows);
  for (std::size_t row = 0; row < rows && row < run.rows.size(); ++row) {
    g.entry_line[row] = static_cast<std::uint64_t>(run.rows[row].entry_line);
    g.linked[row] = run.rows[row].linked;
  }
  g.entries.assign(run.entries.begin(), run.entries.end());
  // The run made an edge an entry and topic; a topic of several entries
  // may have several to one topic, which join the first. Each topic's
  // edges are looked at in order, entry by entry, and a later edge to a
  // topic already linked gives its links to the first.
  std::vector<std::uint32_t> links(run.edges.size());
  std::vector<std::uint32_t> seen_from(rows, 0);
  std::vector<std::uint32_t> first(rows, 0);
  std::vector<std::size_t> out_count(rows, 0);
  std::size_t kept = 0;
  TopicEntries topic_entries = GroupEntries(run);
  for (std::uint32_t from = 0; from < run.rows.size(); ++from) {
    ForEachEdgeOf(run, topic_entries, from, [&](std::size_t e) {
      std::uint32_t to = run.edges[e].to;
      if (seen_from[to] == from + 1) {
        links[first[to]] += run.edges[e].links;
        return;
      }
      seen_from[to] = from + 1;
      first[to] = static_cast<std::uint32_t>(e);
      links[e] = run.edges[e].links;
      ++out_count[from];
      ++kept;
    });
  }
  // Filled in place, each list sized once: a push a link would cost more
  // than the walk that made them.
  g.edges.reserve(kept);
  for (std::size_t n = 0; n < rows; ++n) {
    g.out[n].reserve(out_count[n]);
  }
  for (std::size_t i = 0; i < run.edges.size(); ++i) {
    if (links[i] == 0) continue;
    const RunGraph::Edge& e = run.edges[i];
    g.edges.push_back({e.from, e.to, links[i]});
    g.out[e.from].push_back(e.to);
  }
  return g;
}

std::vector<std::size_t> StartTopicsOfRun(std::span<const std::string> names,
                                          const RunGraph& run,
                                          std::span<const std::string> roots,
                                          std::vector<std::string>& unknown) {
  StartSet set(names.size());
  for (const std::string& root : roots) {
    std::string_view key = TopicKey(root);
    std::size_t n = kNoNode;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == key) {
        n = i;
        break;
      }
    }
    if (n == kNoNode || n >= run.rows.size() || run.rows[n].entry_line == 0) {
      set.Unknown(root, unknown);
    } else {
      set.Start(n);
    }
  }
  if (roots.empty() && !run.entries.empty()) {
    set.Start(run.entries.front());
  }
  return std::move(set.starts);
}

std::vector<bool> ReachedInRun(const RunGraph& run,
                               std::span<const std::size_t> starts) {
  std::size_t rows = run.rows.size();
  // A topic reached takes the edges of all its entries.
  TopicEntries topic_entries = GroupEntries(run);
  std::vector<char> reached(rows, 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(rows);
  for (std::size_t s : starts) {
    if (s < rows && reached[s] == 0) {
      reached[s] = 1;
      queue.push_back(static_cast<std::uint32_t>(s));
    }
  }
  const RunGraph::Edge* edges = run.edges.data();
  // Once every topic is reached, as in most helps long before the last
  // edge, no edge is left to tell anything.
  for (std::size_t next = 0; next < queue.size() && queue.size() < rows;
       ++next) {
    ForEachEdgeOf(run, topic_entries, queue[next], [&](std::size_t e) {
      std::uint32_t to = edges[e].to;
      if (reached[to] != 0) return;
      reached[to] = 1;
      queue.push_back(to);
    });
  }
  return {reached.begin(), reached.end()};
}

std::size_t NodeOf(const TopicGraph& g, std::string_view name) {
  std::string_view key = TopicKey(name);
  for (std::size_t i = 0; i < g.names.size(); ++i) {
    if (g.names[i] == key) return i;
  }
  return kNoNode;
}

Reach ReachFrom(const TopicGraph& g, std::span<const std::size_t> starts) {
  Reach r{std::vector<bool>(g.names.size(), false),
          std::vector<std::size_t>(g.names.size(), kNoNode)};
  std::deque<std::size_t> queue;
  for (std::size_t s : starts) {
    if (!r.reached[s]) {
      r.reached[s] = true;
      queue.push_back(s);
    }
  }
  while (!queue.empty()) {
    std::size_t at = queue.front();
    queue.pop_front();
    for (std::size_t to : g.out[at]) {
      if (r.reached[to]) continue;
      r.reached[to] = true;
      r.before[to] = at;
      queue.push_back(to);
    }
  }
  return r;
}

std::vector<std::size_t> ChainTo(const Reach& r, std::size_t node) {
  std::vector<std::size_t> chain;
  if (node >= r.reached.size() || !r.reached[node]) return chain;
  // Walked from the end back to the start, then turned round: inserting at
  // the front would cost the square of the chain's length.
  for (std::size_t at = node; at != kNoNode; at = r.before[at]) {
    chain.push_back(at);
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::vector<std::size_t> StartTopics(const TopicGraph& g,
                                     std::span<const std::string> roots,
                                     std::vector<std::string>& unknown) {
  StartSet set(g.entry_line.size());
  for (const std::string& root : roots) {
    std::size_t n = NodeOf(g, root);
    if (n == kNoNode || g.entry_line[n] == 0) {
      set.Unknown(root, unknown);
    } else {
      set.Start(n);
    }
  }
  if (roots.empty() && !g.entries.empty()) set.Start(g.entries.front());
  return std::move(set.starts);
}

std::string UnreachableText(std::string_view name,
                            std::span<const std::string> names,
                            std::span<const std::size_t> starts) {
  std::string text =
      "WARNING: entry \"" + std::string(name) + "\" cannot be reached from ";
  // A few start topics are named, each; more are counted.
  if (starts.size() > kStartsNamed) {
    return text + "the " + std::to_string(starts.size()) + " start topics";
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (i > 0) text += i + 1 == starts.size() ? " or " : ", ";
    text += '"' + names[starts[i]] + '"';
  }
  return text;
}

std::string UnknownRootText(std::string_view root) {
  return "ERROR: no entry \"" + std::string(root) +
         "\" to start from, as --root names it";
}

}  // namespace topicvet
