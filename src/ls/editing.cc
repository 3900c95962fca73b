#include "ls/editing.h"

#include <string>
#include <string_view>

#include "io/help_syntax.h"

namespace topicvet {
namespace {

/// A quick fix that replaces [begin, end) of `d` with `text`.
json QuickFix(const DocumentRequest& r, std::string title, std::uint64_t begin,
              std::uint64_t end, std::string text) {
  return {{"title", std::move(title)},
          {"kind", "quickfix"},
          {"edit",
           {{"changes",
             {{r.d.uri, json::array({{{"range", RangeJson(r.m, begin, end)},
                                      {"newText", std::move(text)}}})}}}}}};
}

/// A new entry for `name` at the end of the input, before any 0x1A, which
/// ends it, and after a line end.
json AddEntryFix(const DocumentRequest& r, const std::string& name) {
  const std::string& bytes = Bytes(r.d);
  std::size_t end = bytes.find(kEndOfInput);
  if (end == std::string::npos) end = bytes.size();
  std::string insert;
  if (end > 0 && bytes[end - 1] != kLf && bytes[end - 1] != kCr) {
    insert = "\r\n";
  }
  insert += EntryLineFor(name) + "\r\n\r\n" + std::string(kEndCommand) + "\r\n";
  return QuickFix(r, "Add an entry for " + name, end, end, insert);
}

}  // namespace

void PrepareRename(DocumentRequest& r) {
  TopicHere t = TopicAt(r.d.analysis, Bytes(r.d), r.offset);
  if (!t.found) {
    Respond(r.s.outbox, r.id, nullptr);
    return;
  }
  Respond(r.s.outbox, r.id,
          {{"range", RangeJson(r.m, t.begin, t.end)},
           {"placeholder", Shown(r.s, t.key)}});
}

void Rename(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  TopicHere t = TopicAt(a, Bytes(r.d), r.offset);
  std::string new_name = r.params.value("newName", "");
  // Names are bytes of the file's encoding, and their limit counts them.
  EncodedText encoded_name = FromUtf8(r.s.decoder, new_name);
  std::string name = encoded_name.same_as_text ? new_name : encoded_name.bytes;
  if (!t.found) {
    Fail(r.s.outbox, r.id, kRequestFailed, "there is no topic here to rename");
    return;
  }
  const char kForbidden[] = {kTilde, kCr, kLf, '\0'};
  if (name.empty() || name.find_first_of(kForbidden) != std::string::npos ||
      name.size() > TopicNameMax) {
    Fail(r.s.outbox, r.id, kInvalidParams,
         "a topic name must be 1 to " + std::to_string(TopicNameMax) +
             " bytes, without a tilde, CR or LF");
    return;
  }
  bool taken = DefinitionOf(a, name) != nullptr;
  for (const LinkSite& l : a.links) {
    taken = taken || TopicKey(TargetOf(Bytes(r.d), l)) == name;
  }
  if (taken && name != t.key) {
    Fail(r.s.outbox, r.id, kRequestFailed,
         "\"" + new_name + "\" is a topic already");
    return;
  }
  json edits = json::array();
  for (const EntrySite& e : a.entries) {
    if (TopicKey(e.name) == t.key) {
      edits.push_back(
          {{"range", RangeJson(r.m, e.begin, e.end)}, {"newText", new_name}});
    }
  }
  for (const LinkSite& l : a.links) {
    if (TopicKey(TargetOf(Bytes(r.d), l)) == t.key) {
      edits.push_back({{"range", RangeJson(r.m, l.target_begin, l.target_end)},
                       {"newText", new_name}});
    }
  }
  Respond(r.s.outbox, r.id, {{"changes", {{r.d.uri, edits}}}});
}

void CodeActions(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  json actions = json::array();
  const json& range = Field(r.params, "range");
  std::int64_t first = IntField(Field(range, "start"), "line", 0);
  std::int64_t last = IntField(Field(range, "end"), "line", first);
  for (const MessageRecord& m : a.messages) {
    if (m.kind != MessageKind::kUndefinedEntry) continue;
    TextPosition at = PositionOf(
        r.m, a.line_offsets[static_cast<std::size_t>(m.placement_line - 1)]);
    if (at.line < first || at.line > last) continue;
    actions.push_back(AddEntryFix(r, Shown(r.s, m.quoted)));
  }
  for (std::size_t i = 0; i < a.line_offsets.size(); ++i) {
    std::uint64_t begin = a.line_offsets[i];
    std::string_view line(Bytes(r.d).data() + begin, a.line_lengths[i]);
    TextPosition at = PositionOf(r.m, begin);
    if (at.line < first || at.line > last || !IsMisspeltEnd(line)) continue;
    actions.push_back(QuickFix(r, "Write .END", begin, begin + line.size(),
                               std::string(kEndCommand)));
  }
  Respond(r.s.outbox, r.id, actions);
}

}  // namespace topicvet
