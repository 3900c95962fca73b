#ifndef TOPICVET_CI_COMPANIONS_H_
#define TOPICVET_CI_COMPANIONS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "ci/findings.h"
#include "front/document.h"
#include "front/graph.h"
#include "run/memory_run.h"

namespace topicvet {

// What topicvet-ci finds beyond the checker's messages: the editor server's
// hints, and the help as a graph.

/// A file read whole, as the editor server holds a document, for what the
/// companions find beyond the checker's messages: hints and the graph.
struct WholeSource {
  std::string bytes;
  Analysis analysis;
  /// The graph the check kept, and its topic table's names; as a TopicGraph
  /// too when it is to be drawn.
  RunGraph run;
  std::vector<std::string> names;
  TopicGraph graph;
  std::vector<std::size_t> starts;
  std::vector<std::string> unknown_roots;
};

/// CheckForCi on standard input, read whole into `w` once, under the name
/// `name`.
FileCheck CheckStandardInputForCi(const std::string& name, bool graph,
                                  bool whole, WholeSource& w);

/// Checks `file` as topicvet-ci does, with the help's graph when `graph`.
/// When `whole`, the file is opened once and read whole into `w`, which the
/// check reads too, and `w` gets its analysis, for its hints: a pipe gives
/// both the same bytes.
FileCheck CheckForCi(const std::string& file, bool graph, bool whole,
                     WholeSource& w);

/// Takes the graph of the checker's own run from `check` into `w`, with the
/// start topics that `roots` name (the first entry when none): no second
/// pass over the file. `drawn` makes its TopicGraph too.
void TakeGraph(FileCheck& check, const std::vector<std::string>& roots,
               bool drawn, WholeSource& w);

/// The editor server's hints about the file, as warnings.
std::vector<Finding> HintsOf(const std::string& file, const WholeSource& w,
                             const std::string& encoding);

/// The roots that name no entry, and the entries that no chain of links
/// from the start topics reaches, but for those never used, which the
/// checker reports already.
std::vector<Finding> ReachabilityOf(const std::string& file,
                                    const WholeSource& w);

/// Whether `record` says that a start topic is never used: the help's
/// program opens a start topic without a link.
bool IsStartNeverUsed(const MessageRecord& record, const WholeSource& w);

}  // namespace topicvet

#endif  // TOPICVET_CI_COMPANIONS_H_
