#include "ls/diagnostics.h"

#include <algorithm>
#include <string>
#include <string_view>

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

/// The range a message marks: the first link's target for an undefined
/// entry, the bad link from its opening tilde, the command of a command
/// line, and else the whole line.
json DiagnosticRange(const OpenDocument& d, const PositionMap& m,
                     const MessageRecord& r) {
  const Analysis& a = d.analysis;
  std::size_t index = static_cast<std::size_t>(r.placement_line - 1);
  std::uint64_t begin = a.line_offsets[index];
  std::uint64_t end = begin + a.line_lengths[index];
  if (r.kind == MessageKind::kUndefinedEntry) {
    // The links stand in line order: look on the message's line only.
    auto it = std::lower_bound(
        a.links.begin(), a.links.end(), r.placement_line,
        [](const LinkSite& l, Counter line) { return l.line < line; });
    for (; it != a.links.end() && it->line == r.placement_line; ++it) {
      if (TopicKey(TargetOf(Bytes(d), *it)) == r.quoted) {
        return RangeJson(m, it->target_begin, it->target_end);
      }
    }
  } else if (r.kind == MessageKind::kBadLink && a.bad_link[index] != 0) {
    return RangeJson(m, a.bad_link[index] - 1, end);
  } else if (r.kind == MessageKind::kBadCommand ||
             r.kind == MessageKind::kUnexpectedEnd ||
             r.kind == MessageKind::kEmptyEntry ||
             r.kind == MessageKind::kDoublyDefined) {
    std::string_view line(Bytes(d).data() + begin, end - begin);
    std::size_t word = line.find(' ');
    return RangeJson(m, begin,
                     word == std::string_view::npos ? end : begin + word);
  }
  return RangeJson(m, begin, end);
}

/// What the command line cannot say, as information with a source of its
/// own: an .ENTRY while an entry is open, a line cut at 255 bytes, a text
/// with no CR at all, a byte-order mark, a misspelt .END, and a link target
/// that differs from a defined topic only in letter case.
void AddHints(const OpenDocument& d, const PositionMap& m, json& diagnostics) {
  const Analysis& a = d.analysis;
  const std::string& text = Bytes(d);
  auto hint = [&](std::uint64_t begin, std::uint64_t end, std::string message) {
    diagnostics.push_back({{"range", RangeJson(m, begin, end)},
                           {"severity", kInformation},
                           {"source", kHintSource},
                           {"message", std::move(message)}});
  };
  if (text.starts_with("\xEF\xBB\xBF")) {
    hint(0, 3,
         "A byte-order mark begins the text: the first line starts with "
         "it, so a command there is not seen");
  }
  std::size_t data_end = text.find(kEndOfInput);
  if (data_end == std::string::npos) data_end = text.size();
  if (data_end > 0 && text.find(kCr) >= data_end) {
    hint(0,
         std::min<std::uint64_t>(
             data_end, a.line_lengths.empty() ? 0 : a.line_lengths[0]),
         "The text holds no CR: saved with Unix line ends, the whole file is "
         "one line to the checker");
  }
  for (std::uint32_t at : d.encoded.substituted) {
    std::uint64_t byte = d.encoded.byte_offset[at];
    hint(byte, byte + 1,
         "The file's encoding has no such character: it is checked as '?'");
  }
  bool open = false;
  for (std::size_t i = 0; i < a.line_offsets.size(); ++i) {
    std::uint64_t begin = a.line_offsets[i];
    std::uint64_t kept_end = begin + a.line_lengths[i];
    std::uint64_t next =
        i + 1 < a.line_offsets.size() ? a.line_offsets[i + 1] : data_end;
    std::uint64_t raw_end = next;
    while (raw_end > begin &&
           (text[raw_end - 1] == kLf || text[raw_end - 1] == kCr) &&
           raw_end > kept_end) {
      --raw_end;
    }
    if (raw_end > kept_end) {
      hint(kept_end, raw_end,
           "The line is cut at 255 bytes: what follows is never checked, and "
           "a link after the cut is not seen");
    }
    std::string_view line(text.data() + begin, a.line_lengths[i]);
    if (IsCommandLine(line)) {
      CommandKind command = CommandOf(line);
      if (command == CommandKind::kEnd) {
        open = false;
      } else if (command == CommandKind::kEntry) {
        if (open) {
          hint(begin, kept_end,
               "An entry is open here: is an .END missing before this line?");
        }
        open = true;
      } else if (IsMisspeltEnd(line)) {
        hint(begin, kept_end,
             "This closes no entry: .END must be upper case, with nothing "
             "after it");
      }
    } else if (a.bad_link[i] == 0) {
      open = true;
    }
  }
  for (const LinkSite& l : a.links) {
    std::string_view key = TopicKey(TargetOf(Bytes(d), l));
    if (DefinitionOf(a, key) != nullptr) continue;
    auto it = a.by_lower_case.find(LowerCase(key));
    if (it != a.by_lower_case.end()) {
      hint(l.target_begin, l.target_end,
           "No topic is named so, but \"" + it->second +
               "\" differs only in letter case");
    }
  }
}

}  // namespace

void Publish(ServerState& s, const OpenDocument& d) {
  PositionMap m = MapOf(s, d);
  json diagnostics = json::array();
  for (const MessageRecord& r : d.analysis.messages) {
    if (!IsResult(r.kind)) continue;
    Counter line = LocationLine(r);
    if (line < 1 ||
        static_cast<std::size_t>(line) > d.analysis.line_offsets.size()) {
      continue;
    }
    diagnostics.push_back({{"range", DiagnosticRange(d, m, r)},
                           {"severity", IsWarning(r.kind) ? kWarning : kError},
                           {"source", kSource},
                           {"code", KindInfo(r.kind).id},
                           {"message", Shown(s, r.text)}});
  }
  AddHints(d, m, diagnostics);
  Notify(
      s.outbox, "textDocument/publishDiagnostics",
      {{"uri", d.uri}, {"version", d.version}, {"diagnostics", diagnostics}});
}

}  // namespace topicvet
