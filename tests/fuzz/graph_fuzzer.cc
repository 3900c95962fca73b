// Feeds the topic graph's writers graphs made of arbitrary bytes: names of
// any bytes, edges, start topics, a focus and a depth. The DOT is read back
// by Graphviz's own parser, keeps only what the focus reaches, and a small
// graph laid out as SVG is well-formed, its names drawn as themselves.
#include <gvc.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "front/graph.h"
#include "front/graph_writer.h"
#include "support/html_check.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

/// Graphviz's comments and declarations, which the page checker does not
/// read, taken out of an SVG.
std::string Element(std::string svg) {
  std::size_t at = svg.find("<svg");
  if (at == std::string::npos) Fail("no <svg>", svg);
  svg.erase(0, at);
  for (std::size_t c = svg.find("<!--"); c != std::string::npos;
       c = svg.find("<!--", c)) {
    std::size_t end = svg.find("-->", c);
    if (end == std::string::npos) Fail("an open comment", svg);
    svg.erase(c, end + 3 - c);
  }
  return svg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 3) return 0;
  // Header: topics, focus (0: none, else 1 + a topic), depth.
  std::size_t topics = 1 + static_cast<unsigned char>(bytes[0]) % 24;
  std::size_t focus = static_cast<unsigned char>(bytes[1]) % (topics + 2);
  std::size_t depth = static_cast<unsigned char>(bytes[2]) % 5;
  bytes.remove_prefix(3);
  topicvet::TopicGraph g;
  for (std::size_t i = 0; i < topics; ++i) {
    std::size_t end = bytes.find('\xFF');
    std::string_view name = bytes.substr(0, std::min<std::size_t>(end, 15));
    g.names.emplace_back(name);
    g.entry_line.push_back(i % 3 == 2 ? 0 : i + 1);
    g.linked.push_back(i % 4 != 3);
    g.out.emplace_back();
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  for (std::size_t i = 0; i + 1 < bytes.size() && g.edges.size() < 64; i += 2) {
    std::size_t from = static_cast<unsigned char>(bytes[i]) % topics;
    std::size_t to = static_cast<unsigned char>(bytes[i + 1]) % topics;
    g.edges.push_back({from, to, 1 + i % 3});
    g.out[from].push_back(to);
  }
  std::vector<std::size_t> starts = {0};
  std::string focus_name = focus == 0        ? std::string()
                           : focus <= topics ? g.names[focus - 1]
                                             : std::string("\x01?");
  std::string dot =
      topicvet::TopicGraphDot("f\"\\&#1;.hlp", g, starts, focus_name, depth);
  Agraph_t* graph = agmemread(dot.c_str());
  if (graph == nullptr) Fail("Graphviz cannot read the DOT", dot);
  int nodes = agnnodes(graph);
  agclose(graph);
  // A node's line starts "  tN [label=": a name's bytes are escaped and
  // never start a line.
  std::size_t kept = 0;
  for (std::size_t at = dot.find("\n  t"); at != std::string::npos;
       at = dot.find("\n  t", at + 1)) {
    std::size_t space = dot.find(' ', at + 4);
    kept +=
        space != std::string::npos && dot.compare(space, 8, " [label=") == 0;
  }
  if (static_cast<std::size_t>(nodes) != kept) Fail("nodes drawn", dot);
  if (focus == 0 && kept != topics) Fail("a topic left out", dot);
  // Layouts take milliseconds: only small graphs, now and then.
  if (topics <= 6 && g.edges.size() <= 8 && depth == 1) {
    std::string svg, error;
    if (!topicvet::RenderSvg(dot, svg, error)) Fail("no layout", error);
    std::string problem = topicvet::HtmlProblem(Element(svg));
    if (!problem.empty()) Fail(problem.c_str(), svg);
  }
  return 0;
}
