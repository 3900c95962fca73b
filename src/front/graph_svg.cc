#include <string>

#include "front/graph_writer.h"

#if defined(TOPICVET_HAVE_GVC)
#include <gvc.h>
#endif

namespace topicvet {

#if defined(TOPICVET_HAVE_GVC)

bool CanRenderSvg() { return true; }

bool RenderSvg(const std::string& dot, std::size_t topics, std::string& svg,
               std::string& error) {
  if (topics > kMostSvgTopics) {
    error = "the graph has " + std::to_string(topics) +
            " topics: svg lays out at most " + std::to_string(kMostSvgTopics) +
            "; use --focus, or --format=dot";
    return false;
  }
  GVC_t* gvc = gvContext();
  if (gvc == nullptr) {
    error = "Graphviz's library could not start";
    return false;
  }
  Agraph_t* graph = agmemread(dot.c_str());
  if (graph == nullptr) {
    gvFreeContext(gvc);
    error = "Graphviz's library could not read the graph";
    return false;
  }
  const char* engine = topics <= kMostDotTopics ? "dot" : "sfdp";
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
  gvFreeContext(gvc);
  if (!done)
    error = std::string("Graphviz's ") + engine + " could not lay it out";
  return done;
}

#else

bool CanRenderSvg() { return false; }

bool RenderSvg(const std::string&, std::size_t, std::string&,
               std::string& error) {
  error =
      "the svg format needs Graphviz's library (libgvc, Debian's "
      "libgraphviz-dev), which this topicvet-ci was built without";
  return false;
}

#endif

}  // namespace topicvet
