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

/// The diagnostics of one document, as they are gathered.
struct Gathered {
  const OpenDocument& d;
  const PositionMap& m;
  std::vector<Diagnostic> list;

  void Add(std::uint64_t begin, std::uint64_t end, int severity, bool hint,
           std::string_view code, std::string message) {
    list.push_back({PositionOf(m, begin), PositionOf(m, end), severity, hint,
                    code, std::move(message)});
  }
};

/// The bytes a message marks, as its kind's row says (MarkedRange): a link
/// target is the first on the line that names the quoted topic.
std::pair<std::uint64_t, std::uint64_t> MarkedBytes(const OpenDocument& d,
                                                    const KeptMessage& r) {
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
    std::string_view quoted = QuotedOf(d.analysis, Bytes(d), r);
    for (; it != a.links.end() && it->line == r.placement_line; ++it) {
      if (TopicKey(TargetOf(Bytes(d), *it)) == quoted) {
        return {it->target_begin, it->target_end};
      }
    }
  } else if (range == MarkedRange::kBadLink && a.bad_link[index] != 0) {
    return {begin + a.bad_link[index] - 1, end};
  } else if (range == MarkedRange::kCommandWord) {
    std::string_view line(Bytes(d).data() + begin, end - begin);
    std::size_t word = line.find(' ');
    return {begin, word == std::string_view::npos ? end : begin + word};
  }
  return {begin, end};
}

/// What the command line cannot say, as information with a source of its
/// own: the hints of the document.
void AddHints(Gathered& g) {
  const OpenDocument& d = g.d;
  std::vector<std::uint64_t> substituted;
  for (std::uint32_t at : d.encoded.substituted) {
    substituted.push_back(d.encoded.byte_offset[at]);
  }
  for (Hint& h :
       FindHints(d.analysis, Bytes(d), substituted,
                 "The file's encoding has no such character: it is checked "
                 "as '?'",
                 kMostDiagnostics)) {
    g.Add(h.begin, h.end, kInformation, true, {}, std::move(h.message));
  }
}

/// Every diagnostic of `d`, in the order published.
std::vector<Diagnostic> DiagnosticsOf(const ServerState& s,
                                      const OpenDocument& d) {
  PositionMap m = MapOf(s, d);
  Gathered g{d, m, {}};
  std::size_t left_out = 0;
  auto is_start = [&d](std::string_view name) {
    for (std::size_t n : d.starts) {
      if (d.graph.names[n] == name) return true;
    }
    return false;
  };
  const Analysis& a = d.analysis;
  for (const KeptMessage& r : a.messages) {
    if (!IsResult(r.kind)) continue;
    // The help's program opens a start topic without a link.
    if (r.kind == MessageKind::kNeverUsed &&
        is_start(QuotedOf(d.analysis, Bytes(d), r))) {
      continue;
    }
    Counter line = r.placement_line;
    if (line < 1 || static_cast<std::size_t>(line) > a.line_offsets.size()) {
      continue;
    }
    if (g.list.size() >= kMostDiagnostics) {
      ++left_out;
      continue;
    }
    auto [begin, end] = MarkedBytes(d, r);
    g.Add(begin, end, IsWarning(r.kind) ? kWarning : kError, false,
          KindInfo(r.kind).id, Shown(s, TextOf(a, Bytes(d), r)));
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
    const EntrySite* e = DefinitionOf(a, d.graph.names[n]);
    if (e == nullptr) continue;
    if (g.list.size() >= kMostDiagnostics) {
      ++left_out;
      continue;
    }
    g.Add(e->begin, e->end, kWarning, false, kUnreachableRule.id,
          Shown(s, UnreachableText(d.graph.names[n], d.graph.names, d.starts)));
  }
  if (left_out > 0) {
    // A document of nothing but faults would make a frame of many
    // megabytes on every keystroke: the rest is told in one line.
    g.Add(0, 0, kWarning, false, {},
          std::to_string(left_out) +
              " more messages are not shown: topicvet-ls shows the first " +
              std::to_string(kMostDiagnostics) +
              "; topicvet or topicvet-ci gives them all");
  }
  AddHints(g);
  return std::move(g.list);
}

void AppendPosition(std::string& out, TextPosition p) {
  out += "{\"character\":";
  out += std::to_string(p.character);
  out += ",\"line\":";
  out += std::to_string(p.line);
  out += '}';
}

/// The diagnostics as a JSON array, written here rather than built as JSON
/// values: a large document's are encoded on every change that moves them.
std::string DiagnosticsJson(const std::vector<Diagnostic>& list) {
  std::string out = "[";
  for (const Diagnostic& x : list) {
    if (out.size() > 1) out += ',';
    if (!x.code.empty()) {
      out += "{\"code\":";
      AppendJsonString(out, x.code);
      out += ",\"message\":";
    } else {
      out += "{\"message\":";
    }
    AppendJsonString(out, x.message);
    out += ",\"range\":{\"end\":";
    AppendPosition(out, x.end);
    out += ",\"start\":";
    AppendPosition(out, x.start);
    out += "},\"severity\":";
    out += std::to_string(x.severity);
    out += ",\"source\":";
    AppendJsonString(out, x.hint ? kHintSource : kSource);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace

void Publish(ServerState& s, OpenDocument& d) {
  std::vector<Diagnostic> list = DiagnosticsOf(s, d);
  // Every change is answered with its diagnostics, which clients count on
  // to end a check; a list that did not change is sent as it was encoded.
  if (list != d.published || d.published_array.empty()) {
    d.published_array = DiagnosticsJson(list);
    d.published = std::move(list);
  }
  std::string head =
      "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\","
      "\"params\":{\"diagnostics\":";
  std::string tail = ",\"uri\":";
  AppendJsonString(tail, d.uri);
  tail += ",\"version\":";
  tail += std::to_string(d.version);
  tail += "}}";
  // Written once, into the room it needs: the array may be large.
  std::vector<std::uint8_t> body;
  body.reserve(head.size() + d.published_array.size() + tail.size());
  for (std::string_view part :
       {std::string_view(head), std::string_view(d.published_array),
        std::string_view(tail)}) {
    body.insert(body.end(), part.begin(), part.end());
  }
  SendEncoded(s.outbox, std::move(body));
}

}  // namespace topicvet
