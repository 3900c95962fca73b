#include <cstdlib>
#include <mutex>
#include <string>

#include "front/graph_writer.h"

#if defined(TOPICVET_HAVE_GVC)
#include <gvc.h>
#endif

namespace topicvet {

std::string SvgSizeProblem(std::size_t topics, std::size_t links) {
  if (3 * topics + links <= kMostSvgWork) return {};
  return "the graph has " + std::to_string(topics) + " topics and " +
         std::to_string(links) +
         " links, more than a layout takes in a few seconds (three times "
         "the topics and the links at most " +
         std::to_string(kMostSvgWork) + ")";
}

#if defined(TOPICVET_HAVE_GVC)

namespace {

/// Graphviz's plugins keep state of the process behind each context (the
/// pango plugin holds the last context's font name), so a second context
/// reads freed memory: the process keeps one, made at its first layout and
/// never freed, and lays out one graph at a time on it.
struct Graphviz {
  std::mutex lock;
  GVC_t* context = nullptr;
};

Graphviz& TheGraphviz() {
  static Graphviz* graphviz = new Graphviz;
  return *graphviz;
}

int RankOf(Agnode_t* node) {
  char* rank = agget(node, const_cast<char*>("rank"));
  return rank == nullptr ? 0 : std::atoi(rank);
}

/// The nodes that dot's own ranking adds to `graph` where an edge spans
/// more than one rank: its later phases take time in their number, which
/// the topics and links alone do not tell (links back to a contents page
/// from a long chain of pages add the square of the chain's length). Only
/// the ranking runs, which is quick for a graph that dot may draw.
std::size_t DotVirtualNodes(GVC_t* gvc, Agraph_t* graph) {
  agattr(graph, AGRAPH, const_cast<char*>("phase"), const_cast<char*>("1"));
  std::size_t added = 0;
  if (gvLayout(gvc, graph, "dot") == 0) {
    for (Agnode_t* n = agfstnode(graph); n != nullptr;
         n = agnxtnode(graph, n)) {
      int from = RankOf(n);
      for (Agedge_t* e = agfstout(graph, n); e != nullptr;
           e = agnxtout(graph, e)) {
        int span = std::abs(RankOf(aghead(e)) - from);
        if (span > 1) added += static_cast<std::size_t>(span - 1);
      }
    }
    gvFreeLayout(gvc, graph);
  } else {
    added = kMostDotWork;
  }
  agattr(graph, AGRAPH, const_cast<char*>("phase"), const_cast<char*>(""));
  return added;
}

void SetGraphAttribute(Agraph_t* graph, const char* name, const char* value) {
  agattr(graph, AGRAPH, const_cast<char*>(name), const_cast<char*>(value));
}

}  // namespace

bool CanRenderSvg() { return true; }

bool RenderSvg(const std::string& dot, std::string& svg, std::string& error) {
  Graphviz& graphviz = TheGraphviz();
  std::lock_guard<std::mutex> hold(graphviz.lock);
  if (graphviz.context == nullptr) graphviz.context = gvContext();
  GVC_t* gvc = graphviz.context;
  if (gvc == nullptr) {
    error = "Graphviz's library could not start";
    return false;
  }
  Agraph_t* graph = agmemread(dot.c_str());
  if (graph == nullptr) {
    error = "Graphviz's library could not read the graph";
    return false;
  }
  auto topics = static_cast<std::size_t>(agnnodes(graph));
  auto links = static_cast<std::size_t>(agnedges(graph));
  error = SvgSizeProblem(topics, links);
  if (!error.empty()) {
    agclose(graph);
    return false;
  }
  // dot draws a help as its readers walk it, but its time grows with the
  // nodes its ranking adds; past a bound, sfdp's, which grows with the
  // topics and links alone. Both bounds are counts, never a clock, so that
  // the same graph always gets the same picture.
  const char* engine = "sfdp";
  if (topics <= kMostDotTopics && links <= kMostDotLinks &&
      topics * (topics + links + DotVirtualNodes(gvc, graph)) <= kMostDotWork) {
    engine = "dot";
    // Its network simplex makes at most this many iterations a topic, each
    // over every node the ranking made: the bound above is their product.
    SetGraphAttribute(graph, "nslimit", "5");
    SetGraphAttribute(graph, "nslimit1", "5");
  }
  if (engine[0] == 's') {
    // sfdp lays each part of a graph that no link joins out on its own,
    // and its default packing of the parts takes the square of their
    // number (a help of 2,000 entries without links: 30 s); a grid of them
    // takes no time.
    SetGraphAttribute(graph, "packmode", "array");
  }
  bool done = false;
  if (gvLayout(gvc, graph, engine) == 0) {
    char* data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(gvc, graph, "svg", &data, &length) == 0) {
      svg.assign(data, length);
      done = true;
    }
    gvFreeRenderData(data);
    gvFreeLayout(gvc, graph);
  }
  agclose(graph);
  if (!done)
    error = std::string("Graphviz's ") + engine + " could not lay it out";
  return done;
}

#else

bool CanRenderSvg() { return false; }

bool RenderSvg(const std::string&, std::string&, std::string& error) {
  if (!SystemWithoutSvg().empty()) {
    error = "the build for " + std::string(SystemWithoutSvg()) +
            " draws no pictures: --format=dot writes the graph, for "
            "Graphviz's dot to draw";
    return false;
  }
  error =
      "the svg format needs Graphviz's library (libgvc, Debian's "
      "libgraphviz-dev), which this topicvet-ci was built without";
  return false;
}

#endif

std::string_view SystemWithoutSvg() {
#if defined(TOPICVET_SYSTEM_WITHOUT_SVG)
  return TOPICVET_SYSTEM_WITHOUT_SVG;
#else
  return {};
#endif
}

}  // namespace topicvet
