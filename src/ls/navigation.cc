#include "ls/navigation.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "io/ascii.h"
#include "io/help_syntax.h"
#include "io/keyed_hash.h"

namespace topicvet {
namespace {

// SymbolKind and CompletionItemKind values of the protocol.
constexpr int kSymbolNamespace = 3;
constexpr int kCompletionReference = 18;

// The map must be the one made for `d`, because the offsets count in that document's bytes.
json Location(const OpenDocument& d, const PositionMap& m, std::uint64_t begin,
              std::uint64_t end) {
  return {{"uri", d.uri}, {"range", RangeJson(m, begin, end)}};
}

/// Whether the cursor at `offset` is in the target of a link being written
/// on its protocol line.
bool CursorInLinkTarget(const OpenDocument& d, std::uint64_t offset) {
  const std::string& text = Bytes(d);
  std::uint64_t start = offset;
  // Stops at a CR or a LF, whichever is nearer, so the text handed on is what stands between the
  // line's start and the cursor; what follows the cursor has no say. The offset must not exceed
  // the size of the text.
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
    // Skips a whole run at once, but still steps by one where there is none, or the loop would not
    // end. For a``b the longest run is 2, so the fence is three backticks.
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
  // A link to an undefined topic ends as a null result, just like a cursor on no topic; neither is
  // an error.
  const EntrySite* e = t.found ? DefinitionOf(r.d.analysis, t.key) : nullptr;
  Respond(r.s.outbox, r.id,
          e == nullptr ? json(nullptr) : Location(r.d, r.m, e->begin, e->end));
}

void References(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  TopicHere t = TopicAt(a, Bytes(r.d), r.offset);
  json result = json::array();
  // Entries come before links, and a topic with several entries lists them all. With no topic at
  // the cursor the answer is an empty array.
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
  // Entry lines count from 1 and line_offsets from 0, hence the subtraction. The range starts at
  // the line's beginning so that it encloses the selection range, as the protocol requires.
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
  // How a reader gets there: the shortest chain of links from a start
  // topic, or that there is none.
  std::size_t node = NodeOf(r.d.graph, t.key);
  // The chain is left out when the topic has no node in the graph or the document has no start
  // topics, as there is then nothing to measure from.
  if (node != kNoNode && !r.d.starts.empty()) {
    std::vector<std::size_t> chain = ChainTo(r.d.reach, node);
    if (chain.empty()) {
      text += "\n\nNo chain of links from the start reaches it.";
    } else {
      // A long chain shows its ends: a hover is read at a glance.
      constexpr std::size_t kMostShown = 12;
      text += "\n\nFrom the start: ";
      for (std::size_t i = 0; i < chain.size(); ++i) {
        // A chain of 20 shows topics 0 to 5, then "8 more", then 14 to 19. The jump lands beyond
        // the halfway index, so this branch runs at most once; a chain of exactly 12 is shown
        // whole.
        if (chain.size() > kMostShown && i == kMostShown / 2) {
          text += " \u2192 \u2026 " +
                  std::to_string(chain.size() - kMostShown) + " more";
          i = chain.size() - kMostShown / 2;
        }
        if (i > 0) text += " \u2192 ";
        text += CodeSpan(Shown(r.s, r.d.graph.names[chain[i]]));
      }
    }
  }
  Respond(r.s.outbox, r.id,
          {{"contents", {{"kind", "markdown"}, {"value", text}}},
           {"range", RangeJson(r.m, t.begin, t.end)}});
}

void CodeLenses(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  // The links of each topic counted once, so that a help of many entries
  // and links costs one pass over them.
  KeyedMap<int, std::string_view> links_to;
  for (const LinkSite& l : a.links)
    ++links_to[TopicKey(TargetOf(Bytes(r.d), l))];
  json lenses = json::array();
  for (const EntrySite& e : a.entries) {
    auto it = links_to.find(TopicKey(e.name));
    int links = it == links_to.end() ? 0 : it->second;
    TextPosition at = PositionOf(r.m, e.begin);
    lenses.push_back(
        {{"range", RangeJson(r.m, e.begin, e.end)},
         {"command",
          {{"title", std::to_string(links) +
                         (links == 1 ? " link here" : " links here")},
           {"command", kShowReferences},
           {"arguments", json::array({r.d.uri,
                                      {{"line", at.line},
                                       {"character", at.character}}})}}}});
  }
  Respond(r.s.outbox, r.id, lenses);
}

void FoldingRanges(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  json ranges = json::array();
  bool open = false;
  std::int64_t start = 0;
  std::int64_t last = 0;
  // Ends the open fold, if there is one, and drops a fold that would cover a single line. An end
  // line with no entry open therefore adds nothing.
  auto close = [&](std::int64_t end) {
    if (open && end > start) {
      ranges.push_back({{"startLine", start}, {"endLine", end}});
    }
    open = false;
  };
  for (std::size_t i = 0; i < a.line_offsets.size(); ++i) {
    std::int64_t at = PositionOf(r.m, a.line_offsets[i]).line;
    if (a.kinds[i] == LineKind::kEntry) {
      close(last);
      open = true;
      start = at;
    } else if (a.kinds[i] == LineKind::kEnd) {
      close(at);
    }
    last = at;
  }
  // An entry still open at the end of the input folds down to the last line.
  close(last);
  Respond(r.s.outbox, r.id, ranges);
}

void DocumentLinks(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  json links = json::array();
  for (const LinkSite& l : a.links) {
    const EntrySite* e = DefinitionOf(a, TopicKey(TargetOf(Bytes(r.d), l)));
    if (e == nullptr) continue;
    // A file URI with its line, as editors open them.
    TextPosition at = PositionOf(r.m, e->begin);
    links.push_back({{"range", RangeJson(r.m, l.target_begin, l.target_end)},
                     {"target", r.d.uri + "#L" + std::to_string(at.line + 1)}});
  }
  Respond(r.s.outbox, r.id, links);
}

void WorkspaceSymbols(ServerState& s, const json& id, const json& params) {
  std::string query = LowerAscii(StringField(params, "query"));
  json symbols = json::array();
  for (auto& [uri, d] : s.documents) {
    PositionMap m = MapOf(s, d);
    for (const EntrySite& e : d.analysis.entries) {
      if (!query.empty() &&
          LowerAscii(e.name).find(query) == std::string::npos) {
        continue;
      }
      symbols.push_back(
          {{"name", e.name.empty() ? "(empty name)" : Shown(s, e.name)},
           {"kind", kSymbolNamespace},
           {"location",
            {{"uri", d.uri}, {"range", RangeJson(m, e.begin, e.end)}}}});
    }
  }
  Respond(s.outbox, id, symbols);
}

void ShowReferences(ServerState& s, const json& id, const json& params) {
  const json& arguments = Field(params, "arguments");
  // The size is checked before the elements are read, so the order of these tests matters.
  if (!arguments.is_array() || arguments.size() != 2 ||
      !arguments[0].is_string() || !IsPosition(arguments[1])) {
    Fail(s.outbox, id, kInvalidParams,
         "topicvet.showReferences takes a document and a position");
    return;
  }
  json request = {{"textDocument", {{"uri", arguments[0]}}},
                  {"position", arguments[1]}};
  OpenDocument* d = FindDocument(s, request);
  // A document that is not found gives an empty list, while malformed arguments give an error.
  if (d == nullptr) {
    Respond(s.outbox, id, json::array());
    return;
  }
  DocumentRequest r{s, id, request, *d, MapOf(s, *d)};
  // References looks the topic up at r.offset, so it must be set before the call. The request is a
  // local that outlives the call.
  r.offset = OffsetFromJson(r.m, request["position"]);
  References(r);
}

void Completion(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  json items = json::array();
  if (CursorInLinkTarget(r.d, r.offset)) {
    KeyedSet seen;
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
