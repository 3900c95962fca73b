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
/// `svg`: the dot engine while its work stays within the bounds below,
/// sfdp past them. False, with the reason in `error`, when it cannot, when
/// the graph is past SvgSizeProblem's bound, or when built without the
/// library. Layouts in a process take turns on one Graphviz context.
bool RenderSvg(const std::string& dot, std::string& svg, std::string& error);

/// Whether RenderSvg can lay graphs out: Graphviz's library is built in.
bool CanRenderSvg();

/// The system this build was made for, when it is one that Graphviz's
/// library is not built for (Windows), so that no build for it draws
/// pictures; empty where a build lacks the library by choice.
std::string_view SystemWithoutSvg();

/// Why a graph of `topics` nodes and `links` edges is drawn by no layout,
/// or nothing: sfdp takes about three times as long a topic as a link, and
/// past kMostSvgWork its time grows past a few seconds, where such a
/// picture is no longer read.
std::string SvgSizeProblem(std::size_t topics, std::size_t links);

inline constexpr std::size_t kMostSvgWork = 20000;

/// dot lays out graphs of at most these topics and links, while the topics
/// times all the nodes and edges of its ranking (with those it adds where
/// an edge spans ranks) stay within kMostDotWork: about a second.
inline constexpr std::size_t kMostDotTopics = 300;
inline constexpr std::size_t kMostDotLinks = 3000;
inline constexpr std::size_t kMostDotWork = 1000000;

}  // namespace topicvet

#endif  // TOPICVET_FRONT_GRAPH_WRITER_H_
