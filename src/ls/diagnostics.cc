#include "ls/diagnostics.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front/graph.h"
#include "front/hints.h"
#include "front/results.h"
#include "io/help_syntax.h"

namespace topicvet {
namespace {

constexpr std::string_view kSource = "topicvet";
constexpr std::string_view kHintSource = "topicvet-ls";
// DiagnosticSeverity values of the protocol.
constexpr int kError = 1;
constexpr int kWarning = 2;
constexpr int kInformation = 3;

/// The range a message marks, as its kind's row says (MarkedRange): a link
/// target is the first on the line that names the quoted topic.
json DiagnosticRange(const OpenDocument& d, const PositionMap& m,
                     const MessageRecord& r) {
  const Analysis& a = d.analysis;
  std::size_t index = static_cast<std::size_t>(r.placement_line - 1);
  std::uint64_t begin = a.line_offsets[index];
  std::uint64_t end = begin + a.line_lengths[index];
  MarkedRange range = KindInfo(r.kind).range;
  if (range == MarkedRange::kLinkTarget) {
    // The links stand in line order: look on the message's line only.
    auto it = std::lower_bound(
        a.links.begin(), a.links.end(), r.placement_line,
        [](const LinkSite& l, Counter line) { return l.line < line; });
    for (; it != a.links.end() && it->line == r.placement_line; ++it) {
      if (TopicKey(TargetOf(Bytes(d), *it)) == r.quoted) {
        return RangeJson(m, it->target_begin, it->target_end);
      }
    }
  } else if (range == MarkedRange::kBadLink && a.bad_link[index] != 0) {
    return RangeJson(m, a.bad_link[index] - 1, end);
  } else if (range == MarkedRange::kCommandWord) {
    std::string_view line(Bytes(d).data() + begin, end - begin);
    std::size_t word = line.find(' ');
    return RangeJson(m, begin,
                     word == std::string_view::npos ? end : begin + word);
  }
  return RangeJson(m, begin, end);
}

/// What the command line cannot say, as information with a source of its
/// own: the hints of the document.
void AddHints(const OpenDocument& d, const PositionMap& m, json& diagnostics) {
  std::vector<std::uint64_t> substituted;
  for (std::uint32_t at : d.encoded.substituted) {
    substituted.push_back(d.encoded.byte_offset[at]);
  }
  std::size_t shown = 0;
  for (Hint& h :
       FindHints(d.analysis, Bytes(d), substituted,
                 "The file's encoding has no such character: it is checked "
                 "as '?'")) {
    if (++shown > kMostDiagnostics) break;
    diagnostics.push_back({{"range", RangeJson(m, h.begin, h.end)},
                           {"severity", kInformation},
                           {"source", kHintSource},
                           {"message", std::move(h.message)}});
  }
}

}  // namespace

void Publish(ServerState& s, const OpenDocument& d) {
  PositionMap m = MapOf(s, d);
  json diagnostics = json::array();
  std::size_t left_out = 0;
  auto is_start = [&d](std::string_view name) {
    for (std::size_t n : d.starts) {
      if (d.graph.names[n] == name) return true;
    }
    return false;
  };
  for (const MessageRecord& r : d.analysis.messages) {
    if (!IsResult(r.kind)) continue;
    // The help's program opens a start topic without a link.
    if (r.kind == MessageKind::kNeverUsed && is_start(r.quoted)) continue;
    Counter line = LocationLine(r);
    if (line < 1 ||
        static_cast<std::size_t>(line) > d.analysis.line_offsets.size()) {
      continue;
    }
    if (diagnostics.size() >= kMostDiagnostics) {
      ++left_out;
      continue;
    }
    diagnostics.push_back({{"range", DiagnosticRange(d, m, r)},
                           {"severity", IsWarning(r.kind) ? kWarning : kError},
                           {"source", kSource},
                           {"code", KindInfo(r.kind).id},
                           {"message", Shown(s, r.text)}});
  }
  // The entries that no chain of links from the start reaches, at their
  // names; those never used are reported as such already.
  std::vector<std::pair<std::uint64_t, std::size_t>> unreached;
  for (std::size_t n = 0; n < d.graph.names.size() && !d.starts.empty(); ++n) {
    if (d.graph.entry_line[n] != 0 && d.graph.linked[n] &&
        !d.reach.reached[n]) {
      unreached.emplace_back(d.graph.entry_line[n], n);
    }
  }
  std::sort(unreached.begin(), unreached.end());
  for (auto [line, n] : unreached) {
    const EntrySite* e = DefinitionOf(d.analysis, d.graph.names[n]);
    if (e == nullptr) continue;
    if (diagnostics.size() >= kMostDiagnostics) {
      ++left_out;
      continue;
    }
    diagnostics.push_back(
        {{"range", RangeJson(m, e->begin, e->end)},
         {"severity", kWarning},
         {"source", kSource},
         {"code", kUnreachableRule.id},
         {"message",
          Shown(s, UnreachableText(d.graph.names[n],
                                   d.graph.names[d.starts.front()]))}});
  }
  if (left_out > 0) {
    // A document of nothing but faults would make a frame of many
    // megabytes on every keystroke: the rest is told in one line.
    diagnostics.push_back(
        {{"range", RangeJson(m, 0, 0)},
         {"severity", kWarning},
         {"source", kSource},
         {"message", std::to_string(left_out) +
                         " more messages are not shown: topicvet-ls shows "
                         "the first " +
                         std::to_string(kMostDiagnostics) +
                         "; topicvet or topicvet-ci gives them all"}});
  }
  AddHints(d, m, diagnostics);
  Notify(
      s.outbox, "textDocument/publishDiagnostics",
      {{"uri", d.uri}, {"version", d.version}, {"diagnostics", diagnostics}});
}

}  // namespace topicvet
