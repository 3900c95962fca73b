#include "ls/navigation.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "io/help_syntax.h"

namespace topicvet {
namespace {

// SymbolKind and CompletionItemKind values of the protocol.
constexpr int kSymbolNamespace = 3;
constexpr int kCompletionReference = 18;

json Location(const OpenDocument& d, const PositionMap& m, std::uint64_t begin,
              std::uint64_t end) {
  return {{"uri", d.uri}, {"range", RangeJson(m, begin, end)}};
}

/// Whether the cursor at `offset` is in the target of a link being written
/// on its protocol line.
bool CursorInLinkTarget(const OpenDocument& d, std::uint64_t offset) {
  const std::string& text = Bytes(d);
  std::uint64_t start = offset;
  while (start > 0 && text[start - 1] != kCr && text[start - 1] != kLf) {
    --start;
  }
  return InLinkTarget(std::string_view(text).substr(start, offset - start));
}

/// `text` as a Markdown code span that shows it as it is: fenced by one
/// backtick more than its longest run of them, and padded with a blank
/// where it begins or ends with one, so that nothing in a name breaks out.
std::string CodeSpan(std::string_view text) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == '`') ++run;
    longest = std::max(longest, run);
    i += run == 0 ? 1 : run;
  }
  std::string fence(longest + 1, '`');
  bool pad = !text.empty() && (text.front() == '`' || text.back() == '`');
  std::string span = fence;
  if (pad) span += ' ';
  span += text;
  if (pad) span += ' ';
  return span + fence;
}

}  // namespace

void Definition(DocumentRequest& r) {
  TopicHere t = TopicAt(r.d.analysis, Bytes(r.d), r.offset);
  const EntrySite* e = t.found ? DefinitionOf(r.d.analysis, t.key) : nullptr;
  Respond(r.s.outbox, r.id,
          e == nullptr ? json(nullptr) : Location(r.d, r.m, e->begin, e->end));
}

void References(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  TopicHere t = TopicAt(a, Bytes(r.d), r.offset);
  json result = json::array();
  if (t.found) {
    for (const EntrySite& e : a.entries) {
      if (TopicKey(e.name) == t.key) {
        result.push_back(Location(r.d, r.m, e.begin, e.end));
      }
    }
    for (const LinkSite& l : a.links) {
      if (TopicKey(TargetOf(Bytes(r.d), l)) == t.key) {
        result.push_back(Location(r.d, r.m, l.target_begin, l.target_end));
      }
    }
  }
  Respond(r.s.outbox, r.id, result);
}

void DocumentSymbols(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  json result = json::array();
  for (const EntrySite& e : a.entries) {
    std::uint64_t line_begin =
        a.line_offsets[static_cast<std::size_t>(e.line - 1)];
    // Clients reject an empty symbol name.
    std::string name = e.name.empty() ? "(empty name)" : Shown(r.s, e.name);
    result.push_back({{"name", name},
                      {"kind", kSymbolNamespace},
                      {"range", RangeJson(r.m, line_begin, e.end)},
                      {"selectionRange", RangeJson(r.m, e.begin, e.end)}});
  }
  Respond(r.s.outbox, r.id, result);
}

void Hover(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  TopicHere t = TopicAt(a, Bytes(r.d), r.offset);
  if (!t.found) {
    Respond(r.s.outbox, r.id, nullptr);
    return;
  }
  const EntrySite* e = DefinitionOf(a, t.key);
  int links = 0;
  for (const LinkSite& l : a.links) {
    links += TopicKey(TargetOf(Bytes(r.d), l)) == t.key;
  }
  std::string text =
      "Topic " + CodeSpan(Shown(r.s, t.key)) + ": " +
      (e != nullptr ? "defined at line " + std::to_string(e->line)
                    : std::string("undefined")) +
      ", " + std::to_string(links) + (links == 1 ? " link" : " links");
  Respond(r.s.outbox, r.id,
          {{"contents", {{"kind", "markdown"}, {"value", text}}},
           {"range", RangeJson(r.m, t.begin, t.end)}});
}

void Completion(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  json items = json::array();
  if (CursorInLinkTarget(r.d, r.offset)) {
    std::unordered_set<std::string> seen;
    auto add = [&](std::string_view name, bool defined) {
      std::string key(TopicKey(name));
      if (!seen.insert(key).second) return;
      std::string label = Shown(r.s, key);
      items.push_back({{"label", label},
                       {"kind", kCompletionReference},
                       {"sortText", (defined ? "0" : "1") + label},
                       {"detail", defined ? "defined" : "undefined"}});
    };
    for (const EntrySite& e : a.entries) add(e.name, true);
    for (const LinkSite& l : a.links) add(TargetOf(Bytes(r.d), l), false);
  }
  Respond(r.s.outbox, r.id, {{"isIncomplete", false}, {"items", items}});
}

}  // namespace topicvet
