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

/// A topic's name as its box shows it: a blank that ends it is seen.
std::string DotLabel(std::string_view name) {
  auto [shown, blanks] = SplitTrailingBlanks(name);
  std::string label = DotString(shown);
  label.pop_back();
  for (std::size_t i = 0; i < blanks; ++i) label += kShownTrailingBlank;
  return label + "\"";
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

/// What a node is, and how it is drawn and told in the legend.
enum class NodeKind : std::uint8_t {
  kStart,
  kTopic,
  kNeverUsed,
  kUnreachable,
  kUndefined
};

struct NodeLook {
  NodeKind kind_value;
  std::string_view kind;    ///< the node's class
  std::string_view dot;     ///< its attributes
  std::string_view legend;  ///< its legend cell's attributes
  std::string_view words;
};

constexpr NodeLook kNodeLooks[] = {
    {NodeKind::kStart, "start", ", penwidth=2.5", "border=\"3\"",
     "start topic"},
    {NodeKind::kTopic, "topic", "", "border=\"1\"", "topic"},
    {NodeKind::kNeverUsed, "never-used",
     ", style=filled, fillcolor=\"#f9e79f\"",
     "border=\"1\" bgcolor=\"#f9e79f\"", "never used"},
    {NodeKind::kUnreachable, "unreachable",
     ", style=filled, fillcolor=\"#d5d8dc\"",
     "border=\"1\" bgcolor=\"#d5d8dc\"", "unreachable"},
    {NodeKind::kUndefined, "undefined", ", style=dashed, color=\"#c0392b\"",
     "border=\"1\" style=\"dashed\" color=\"#c0392b\"", "undefined"},
};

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
  bool shown[std::size(kNodeLooks)] = {};
  for (std::size_t i = 0; i < g.names.size(); ++i) {
    if (!kept[i]) continue;
    NodeKind kind = NodeKind::kTopic;
    if (start[i]) {
      kind = NodeKind::kStart;
    } else if (g.entry_line[i] == 0) {
      kind = NodeKind::kUndefined;
    } else if (!g.linked[i]) {
      kind = NodeKind::kNeverUsed;
    } else if (!reach.reached[i]) {
      kind = NodeKind::kUnreachable;
    }
    shown[static_cast<std::size_t>(kind)] = true;
    const NodeLook& node_look = kNodeLooks[static_cast<std::size_t>(kind)];
    std::string_view look = node_look.dot;
    dot += "  t" + std::to_string(i) + " [label=" + DotLabel(g.names[i]) +
           ", class=\"" + std::string(node_look.kind) + "\"" +
           std::string(look);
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
  // The legend, under the drawing: a box of each kind the graph shows.
  std::string legend;
  for (const NodeLook& l : kNodeLooks) {
    if (!shown[static_cast<std::size_t>(l.kind_value)]) continue;
    legend +=
        "<td " + std::string(l.legend) + ">" + std::string(l.words) + "</td>";
  }
  if (!legend.empty()) {
    dot +=
        "  labelloc=\"b\";\n  fontname=\"Helvetica\";\n"
        "  label=<<table border=\"0\" cellspacing=\"6\"><tr>"
        "<td>Legend:</td>" +
        legend + "</tr></table>>;\n";
  }
  return dot + "}\n";
}

}  // namespace topicvet
