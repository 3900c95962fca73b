#include "front/graph.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "io/help_syntax.h"

namespace topicvet {

TopicGraph BuildGraph(const Analysis& a, std::string_view bytes) {
  TopicGraph g;
  std::unordered_map<std::string, std::size_t> node_of;
  auto node = [&](std::string_view name) {
    std::string key(TopicKey(name));
    auto [it, added] = node_of.emplace(key, g.names.size());
    if (added) {
      g.names.push_back(std::move(key));
      g.entry_line.push_back(0);
      g.linked.push_back(false);
      g.out.emplace_back();
    }
    return it->second;
  };
  std::unordered_map<std::uint64_t, std::size_t> edge_of;
  std::size_t next_link = 0;
  std::size_t owner = kNoNode;
  for (std::size_t i = 0; i < a.line_offsets.size(); ++i) {
    std::uint64_t number = i + 1;
    std::string_view line = bytes.substr(a.line_offsets[i], a.line_lengths[i]);
    if (IsCommandLine(line)) {
      CommandKind command = CommandOf(line);
      if (command == CommandKind::kEnd) {
        owner = kNoNode;
      } else if (command == CommandKind::kEntry) {
        owner = node(EntryNameOf(line));
        if (g.entry_line[owner] == 0) g.entry_line[owner] = number;
        g.entries.push_back(owner);
      }
      continue;
    }
    for (; next_link < a.links.size() && a.links[next_link].line == number;
         ++next_link) {
      std::size_t to = node(TargetOf(bytes, a.links[next_link]));
      g.linked[to] = true;
      if (owner == kNoNode) continue;
      std::uint64_t pair = static_cast<std::uint64_t>(owner) << 32 | to;
      auto [it, added] = edge_of.emplace(pair, g.edges.size());
      if (added) {
        g.edges.push_back({owner, to, 0});
        g.out[owner].push_back(to);
      }
      ++g.edges[it->second].links;
    }
  }
  return g;
}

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
  // Filled in place, each list sized once: a push a link would cost more
  // than the walk that made them.
  g.edges.resize(run.edges.size());
  std::vector<std::size_t> out_count(rows, 0);
  for (std::size_t i = 0; i < run.edges.size(); ++i) {
    const RunGraph::Edge& e = run.edges[i];
    g.edges[i] = {e.from, e.to, e.links};
    ++out_count[e.from];
  }
  for (std::size_t n = 0; n < rows; ++n) {
    g.out[n].resize(out_count[n]);
    out_count[n] = 0;
  }
  for (const TopicGraph::Edge& e : g.edges) {
    g.out[e.from][out_count[e.from]++] = e.to;
  }
  return g;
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
  std::vector<std::size_t> starts;
  for (const std::string& root : roots) {
    std::size_t n = NodeOf(g, root);
    if (n == kNoNode || g.entry_line[n] == 0) {
      unknown.push_back(root);
    } else {
      starts.push_back(n);
    }
  }
  if (roots.empty() && !g.entries.empty()) starts.push_back(g.entries.front());
  return starts;
}

std::string UnreachableText(std::string_view name, std::string_view start) {
  return "WARNING: entry \"" + std::string(name) +
         "\" cannot be reached from \"" + std::string(start) + "\"";
}

std::string UnknownRootText(std::string_view root) {
  return "ERROR: no entry \"" + std::string(root) +
         "\" to start from, as --root names it";
}

}  // namespace topicvet
