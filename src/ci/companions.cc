#include "ci/companions.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "front/hints.h"
#include "front/results.h"
#include "state/report.h"

namespace topicvet {
namespace {

/// A finding of one of the companions' own rules.
Finding CompanionFinding(const std::string& file, const CompanionRule& rule,
                         std::uint64_t line, std::string text) {
  Finding f;
  f.file = NormalPath(file);
  f.rule = &rule;
  f.record.line = f.record.placement_line = static_cast<Counter>(line);
  f.record.text = std::move(text);
  // Made from the record, since text itself has been moved from.
  f.shown = ShowControlBytes(f.record.text);
  return f;
}

}  // namespace

FileCheck CheckForCi(const std::string& file, bool graph, bool whole,
                     WholeSource& w) {
  if (!whole) return CheckFileQuietly(file, graph);
  FileCheck check = CheckWholeFileQuietly(file, graph, w.bytes);
  // A file that did not open leaves w.analysis as it was.
  if (check.opened) w.analysis = Analyze(w.bytes);
  return check;
}

FileCheck CheckStandardInputForCi(const std::string& name, bool graph,
                                  bool whole, WholeSource& w) {
  FileCheck check =
      CheckWholeDescriptorQuietly(STDIN_FILENO, name, graph, w.bytes);
  if (check.opened && whole) w.analysis = Analyze(w.bytes);
  return check;
}

void TakeGraph(FileCheck& check, const std::vector<std::string>& roots,
               bool drawn, WholeSource& w) {
  // check gives up its topics and graph here; the start topics are looked up in w, so the moves
  // come first.
  w.names = std::move(check.topics);
  w.run = std::move(check.graph);
  w.starts = StartTopicsOfRun(w.names, w.run, roots, w.unknown_roots);
  if (drawn) w.graph = GraphFromRun(w.names, w.run);
}

std::vector<Finding> HintsOf(const std::string& file, const WholeSource& w,
                             const std::string& encoding) {
  std::vector<std::uint64_t> invalid =
      InvalidByteOffsets(Decoder{encoding}, w.bytes);
  std::vector<Finding> hints;
  for (Hint& h : FindHints(w.analysis, w.bytes, invalid,
                           "A byte that is not valid in the file's encoding (" +
                               encoding + ")")) {
    hints.push_back(CompanionFinding(file, HintKindInfo(h.kind).rule,
                                     LineOfOffset(w.analysis, h.begin),
                                     std::move(h.message)));
  }
  return hints;
}

std::vector<Finding> ReachabilityOf(const std::string& file,
                                    const WholeSource& w) {
  std::vector<Finding> found;
  for (const std::string& root : w.unknown_roots) {
    found.push_back(
        CompanionFinding(file, kUnknownRootRule, 0, UnknownRootText(root)));
  }
  // With no start topic every row would count as unreached, so just the unknown roots are
  // reported.
  if (w.starts.empty()) return found;
  // Walked in the check's own graph: making a TopicGraph first would cost
  // more than the walk.
  std::vector<bool> reached = ReachedInRun(w.run, w.starts);
  // The line comes first in the pair, so that sorting orders by line and then by row.
  std::vector<std::pair<std::uint64_t, std::size_t>> unreached;
  for (std::size_t i = 0; i < w.run.rows.size(); ++i) {
    const RunGraph::Row& row = w.run.rows[i];
    // A row with an entry and a link can still be unreached, as when two topics link just to each
    // other.
    if (row.entry_line != 0 && row.linked && !reached[i]) {
      unreached.emplace_back(static_cast<std::uint64_t>(row.entry_line), i);
    }
  }
  // In file order, as the checker's own messages.
  std::sort(unreached.begin(), unreached.end());
  for (auto [line, i] : unreached) {
    found.push_back(
        CompanionFinding(file, kUnreachableRule, line,
                         UnreachableText(w.names[i], w.names, w.starts)));
  }
  return found;
}

// False for every record while w.starts is empty, so TakeGraph has to run first.
bool IsStartNeverUsed(const MessageRecord& record, const WholeSource& w) {
  if (record.kind != MessageKind::kNeverUsed) return false;
  for (std::size_t s : w.starts) {
    if (w.names[s] == record.quoted) return true;
  }
  return false;
}

}  // namespace topicvet
