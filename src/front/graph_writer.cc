#include "front/graph_writer.h"

#include <deque>
#include <vector>

#include "front/encoding.h"
#include "state/report.h"

namespace topicvet {
namespace {

/// `text` as a DOT string: control bytes in caret notation, valid UTF-8,
/// and '"' and '\' escaped, so that any name gives valid DOT; and '&' as
/// "&amp;", since Graphviz reads entities in its strings (a topic named
/// "&#1;" would put a raw 0x01 into the SVG), so that a name is drawn as
/// itself.
std::string DotString(std::string_view text) {
  std::string out = "\"";
  for (char c : ToUtf8(Decoder{}, ShowControlBytes(text))) {
    if (c == '&') {
      out += "&amp;";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

/// The topics within `depth` links of `center`, either way.
std::vector<bool> Near(const TopicGraph& g, std::size_t center,
                       std::size_t depth) {
  std::vector<std::vector<std::size_t>> both(g.names.size());
  for (const TopicGraph::Edge& e : g.edges) {
    both[e.from].push_back(e.to);
    both[e.to].push_back(e.from);
  }
  std::vector<bool> kept(g.names.size(), false);
  std::vector<std::size_t> distance(g.names.size(), 0);
  std::deque<std::size_t> queue = {center};
  kept[center] = true;
  while (!queue.empty()) {
    std::size_t at = queue.front();
    queue.pop_front();
    if (distance[at] == depth) continue;
    for (std::size_t to : both[at]) {
      if (kept[to]) continue;
      kept[to] = true;
      distance[to] = distance[at] + 1;
      queue.push_back(to);
    }
  }
  return kept;
}

}  // namespace

std::string TopicGraphDot(std::string_view file, const TopicGraph& g,
                          std::span<const std::size_t> starts,
                          std::string_view focus, std::size_t depth,
                          std::span<const std::string> pages) {
  Reach reach = ReachFrom(g, starts);
  std::vector<bool> kept(g.names.size(), true);
  if (!focus.empty()) {
    std::size_t center = NodeOf(g, focus);
    kept.assign(g.names.size(), false);
    if (center != kNoNode) kept = Near(g, center, depth);
  }
  std::vector<bool> start(g.names.size(), false);
  for (std::size_t s : starts) start[s] = true;
  std::string dot = "digraph " + DotString(file) +
                    " {\n  node [shape=box, fontname=\"Helvetica\"];\n";
  for (std::size_t i = 0; i < g.names.size(); ++i) {
    if (!kept[i]) continue;
    std::string_view kind = "topic", look;
    if (start[i]) {
      kind = "start";
      look = ", penwidth=2.5";
    } else if (g.entry_line[i] == 0) {
      kind = "undefined";
      look = ", style=dashed, color=\"#c0392b\"";
    } else if (!g.linked[i]) {
      kind = "never-used";
      look = ", style=filled, fillcolor=\"#f9e79f\"";
    } else if (!reach.reached[i]) {
      kind = "unreachable";
      look = ", style=filled, fillcolor=\"#d5d8dc\"";
    }
    dot += "  t" + std::to_string(i) + " [label=" + DotString(g.names[i]) +
           ", class=\"" + std::string(kind) + "\"" + std::string(look);
    if (i < pages.size() && !pages[i].empty()) {
      dot += ", URL=" + DotString(pages[i]) + ", target=\"_top\"";
    }
    dot += "];\n";
  }
  for (const TopicGraph::Edge& e : g.edges) {
    if (!kept[e.from] || !kept[e.to]) continue;
    dot += "  t" + std::to_string(e.from) + " -> t" + std::to_string(e.to);
    if (e.links > 1) dot += " [label=\"" + std::to_string(e.links) + "\"]";
    dot += ";\n";
  }
  return dot + "}\n";
}

}  // namespace topicvet
