#ifndef TOPICVET_FRONT_GRAPH_H_
#define TOPICVET_FRONT_GRAPH_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front/companion_rules.h"
#include "front/document.h"
#include "io/help_syntax.h"

namespace topicvet {

// The help as a graph: a node a topic, an edge a link that the checker
// counts as a mention, from the entry whose text holds it. A link in text
// outside every entry belongs to none and reaches nothing.

inline constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);

/// What a label shows for each blank that ends a topic's name, which a
/// reader could not see: "Reminders " and "Reminders" are two topics.
inline constexpr std::string_view kShownTrailingBlank = "\u2420";

struct TopicGraph {
  /// Topic names as the checker keeps them (15 bytes at most), in the
  /// checker's order of first mention.
  std::vector<std::string> names;
  /// The line of each topic's first .ENTRY; 0 when it has none.
  std::vector<std::uint64_t> entry_line;
  /// Whether a link names each topic anywhere (else it is never used).
  std::vector<bool> linked;
  struct Edge {
    std::size_t from;
    std::size_t to;
    std::size_t links;  ///< the links that make it
  };
  /// One edge a pair of topics, in the order of its first link.
  std::vector<Edge> edges;
  /// The topics each one links to, by edge.
  std::vector<std::vector<std::size_t>> out;
  /// The entries, first to last: the topic each opens.
  std::vector<std::size_t> entries;
};

/// The graph a check kept as it walked the links, whose topic table holds
/// `names`: the help's graph, from the checker's own run.
TopicGraph GraphFromRun(std::vector<std::string> names, const RunGraph& run);

/// StartTopics on the graph a check kept, whose topic table holds `names`,
/// without making a TopicGraph of it.
std::vector<std::size_t> StartTopicsOfRun(std::span<const std::string> names,
                                          const RunGraph& run,
                                          std::span<const std::string> roots,
                                          std::vector<std::string>& unknown);

/// Whether a breadth-first walk of the graph a check kept, from `starts`,
/// reaches each row: what ReachFrom tells of the graph made from it.
std::vector<bool> ReachedInRun(const RunGraph& run,
                               std::span<const std::size_t> starts);

/// The node of a topic, named as in a link (cut to 15 bytes), or kNoNode.
std::size_t NodeOf(const TopicGraph& g, std::string_view name);

/// What a breadth-first walk from the start topics reaches: for each topic,
/// whether it is reached, and the topic before it on a shortest chain of
/// links (kNoNode for a start topic and an unreached one).
struct Reach {
  std::vector<bool> reached;
  std::vector<std::size_t> before;
};
Reach ReachFrom(const TopicGraph& g, std::span<const std::size_t> starts);

/// The chain of topics from a start topic to `node`, start first; empty
/// when none reaches it.
std::vector<std::size_t> ChainTo(const Reach& r, std::size_t node);

/// The start topics: those `roots` names, or the first entry's topic when
/// it names none. `unknown` gets each root that names no entry.
std::vector<std::size_t> StartTopics(const TopicGraph& g,
                                     std::span<const std::string> roots,
                                     std::vector<std::string>& unknown);

inline constexpr CompanionRule kUnreachableRule = {
    "unreachable",
    "An entry that no chain of links from the help's start topic reaches.",
    "link to it from an entry that is reached, or name it with --root", false,
    "Found by following the links from the start topics, with "
    "--reachability."};

inline constexpr CompanionRule kUnknownRootRule = {
    "unknown-root", "A start topic named by --root that no entry defines.",
    "name an entry of the file, or add the entry", true,
    "Found by following the links from the start topics, with "
    "--reachability."};

/// Start topics that the unreachable message names; past them it counts.
inline constexpr std::size_t kStartsNamed = 3;

/// The text of the unreachable message for topic `name`, when the topics
/// `starts` of `names` (at least one) are the start: each of them named
/// ("Contents" or "Macros"), or, past kStartsNamed, counted ("the 4 start
/// topics").
std::string UnreachableText(std::string_view name,
                            std::span<const std::string> names,
                            std::span<const std::size_t> starts);

/// The text of the unknown-root message for `root`.
std::string UnknownRootText(std::string_view root);

}  // namespace topicvet

#endif  // TOPICVET_FRONT_GRAPH_H_
