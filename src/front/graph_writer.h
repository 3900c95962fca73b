#ifndef TOPICVET_FRONT_GRAPH_WRITER_H_
#define TOPICVET_FRONT_GRAPH_WRITER_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "front/graph.h"

namespace topicvet {

/// The topic graph of the file `file` in Graphviz's DOT: a node a topic,
/// labelled with its name, and classed (and drawn) as a start topic,
/// unreachable, never used, undefined or plain; an edge a pair of linked
/// topics, labelled with its count of links when more than one. With
/// `focus` set, only the topics within `depth` links of it, either way. The
/// same graph gives the same bytes. With `pages`, a node a topic, each
/// node whose page is not empty links to it (in the whole window).
std::string TopicGraphDot(std::string_view file, const TopicGraph& g,
                          std::span<const std::size_t> starts,
                          std::string_view focus, std::size_t depth,
                          std::span<const std::string> pages = {});

/// Lays `dot` out with Graphviz's library and renders it as SVG into
/// `svg`: the dot engine up to kMostDotTopics topics, sfdp above, since dot
/// takes minutes on a few thousand. False, with the reason in `error`, when
/// it cannot, or when built without the library.
bool RenderSvg(const std::string& dot, std::size_t topics, std::string& svg,
               std::string& error);

inline constexpr std::size_t kMostDotTopics = 300;

/// Whether RenderSvg can lay graphs out: Graphviz's library is built in.
bool CanRenderSvg();

/// Past this many topics, no layout is drawn: sfdp's time grows faster than
/// the graph, and such a picture is no longer read.
inline constexpr std::size_t kMostSvgTopics = 20000;

}  // namespace topicvet

#endif  // TOPICVET_FRONT_GRAPH_WRITER_H_
