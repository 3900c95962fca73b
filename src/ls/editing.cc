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

/// Where the input ends: before any 0x1A, which ends it.
std::size_t InputEnd(const DocumentRequest& r) {
  std::size_t end = Bytes(r.d).find(kEndOfInput);
  return end == std::string::npos ? Bytes(r.d).size() : end;
}

/// A new entry for `name` at the input's `end`, after a line end.
json AddEntryFix(const DocumentRequest& r, const std::string& name,
                 std::size_t end) {
  const std::string& bytes = Bytes(r.d);
  std::string insert;
  std::string line_end(LineEndOf(r.d));
  if (end > 0 && bytes[end - 1] != kLf && bytes[end - 1] != kCr) {
    insert = line_end;
  }
  insert += EntryLineFor(name) + line_end + line_end +
            std::string(kEndCommand) + line_end;
  return QuickFix(r, "Add an entry for " + name, end, end, insert);
}

/// Why a topic name may not be a rename's: it must be 1 to 15 bytes of
/// the file's encoding, and hold no byte that ends a line, a link or the
/// input, nor a TAB.
constexpr std::string_view kNameRule =
    "a topic name must be 1 to 15 bytes, without a tilde, CR, LF, TAB or "
    "0x1A";
static_assert(TopicNameMax == 15, "kNameRule names the limit");

bool IsTopicName(std::string_view name) {
  const char kForbidden[] = {kTilde, kCr, kLf, kTab, kEndOfInput};
  return !name.empty() && name.size() <= TopicNameMax &&
         name.find_first_of(std::string_view(kForbidden, sizeof kForbidden)) ==
             std::string_view::npos;
}

/// Calls `edit` with the bytes of each .ENTRY name and link target of the
/// topic `key`, in file order of entries, then of links.
template <typename Edit>
void ForEachMention(const Analysis& a, std::string_view bytes,
                    std::string_view key, Edit edit) {
  for (const EntrySite& e : a.entries) {
    if (TopicKey(e.name) == key) edit(e.begin, e.end);
  }
  for (const LinkSite& l : a.links) {
    if (TopicKey(TargetOf(bytes, l)) == key) edit(l.target_begin, l.target_end);
  }
}

bool IsTopic(const Analysis& a, std::string_view bytes, std::string_view key) {
  if (DefinitionOf(a, key) != nullptr) return true;
  for (const LinkSite& l : a.links) {
    if (TopicKey(TargetOf(bytes, l)) == key) return true;
  }
  return false;
}

/// Why the topic at `t` cannot be renamed, or nothing when it can: a rename
/// replaces exactly the old name's bytes in each .ENTRY line and link
/// target, so every mention must be the name itself, whole, within one
/// line.
std::string OldNameRefusal(const DocumentRequest& r, const TopicHere& t) {
  std::string_view bytes = Bytes(r.d);
  if (!IsTopicName(t.key)) {
    return std::string("this topic cannot be renamed: ") +
           std::string(kNameRule);
  }
  std::string refusal;
  ForEachMention(r.d.analysis, bytes, t.key,
                 [&](std::uint64_t begin, std::uint64_t end) {
                   std::string_view mention = bytes.substr(begin, end - begin);
                   if (refusal.empty() && mention != t.key) {
                     refusal =
                         "this topic cannot be renamed: it is also written "
                         "longer than 15 bytes, or across a line end";
                   }
                 });
  return refusal;
}

/// Whether renaming `key` to a name of `new_size` bytes would move the
/// closing tilde of a link past the bytes a line keeps, so that the link
/// would no longer be seen.
bool PushesALinkPastTheCut(const DocumentRequest& r, std::string_view key,
                           std::size_t new_size) {
  if (new_size <= key.size()) return false;
  const Analysis& a = r.d.analysis;
  std::uint64_t growth = new_size - key.size();
  std::uint32_t line = 0;
  std::uint64_t shift = 0;
  for (const LinkSite& l : a.links) {
    if (l.line != line) {
      line = l.line;
      shift = 0;
    }
    if (TopicKey(TargetOf(Bytes(r.d), l)) == key) shift += growth;
    std::uint64_t line_begin = a.line_offsets[l.line - 1];
    if (shift > 0 && l.target_end - line_begin + shift >= LineMax) return true;
  }
  return false;
}

}  // namespace

void PrepareRename(DocumentRequest& r) {
  TopicHere t = TopicAt(r.d.analysis, Bytes(r.d), r.offset);
  if (!t.found) {
    Respond(r.s.outbox, r.id, nullptr);
    return;
  }
  if (std::string refusal = OldNameRefusal(r, t); !refusal.empty()) {
    Fail(r.s.outbox, r.id, kRequestFailed, refusal);
    return;
  }
  Respond(r.s.outbox, r.id,
          {{"range", RangeJson(r.m, t.begin, t.end)},
           {"placeholder", Shown(r.s, t.key)}});
}

void Rename(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  TopicHere t = TopicAt(a, Bytes(r.d), r.offset);
  if (!t.found) {
    Fail(r.s.outbox, r.id, kRequestFailed, "there is no topic here to rename");
    return;
  }
  if (std::string refusal = OldNameRefusal(r, t); !refusal.empty()) {
    Fail(r.s.outbox, r.id, kRequestFailed, refusal);
    return;
  }
  std::string new_name = r.params.value("newName", "");
  // Names are bytes of the file's encoding, and their limit counts them.
  EncodedText encoded_name = FromUtf8(r.s.decoder, new_name);
  std::string name = encoded_name.same_as_text ? new_name : encoded_name.bytes;
  if (!IsTopicName(name)) {
    Fail(r.s.outbox, r.id, kInvalidParams, kNameRule);
    return;
  }
  if (name != t.key && IsTopic(a, Bytes(r.d), name)) {
    Fail(r.s.outbox, r.id, kRequestFailed,
         "\"" + new_name + "\" is a topic already");
    return;
  }
  if (PushesALinkPastTheCut(r, t.key, name.size())) {
    Fail(r.s.outbox, r.id, kRequestFailed,
         "the rename would push a link past the " + std::to_string(LineMax) +
             "-byte cut of its line");
    return;
  }
  json edits = json::array();
  ForEachMention(
      a, Bytes(r.d), t.key, [&](std::uint64_t begin, std::uint64_t end) {
        edits.push_back(
            {{"range", RangeJson(r.m, begin, end)}, {"newText", new_name}});
      });
  Respond(r.s.outbox, r.id, {{"changes", {{r.d.uri, edits}}}});
}

void CodeActions(DocumentRequest& r) {
  const Analysis& a = r.d.analysis;
  json actions = json::array();
  const json& range = Field(r.params, "range");
  std::int64_t first = IntField(Field(range, "start"), "line", 0);
  std::int64_t last = IntField(Field(range, "end"), "line", first);
  std::size_t input_end = InputEnd(r);
  for (const MessageRecord& m : a.messages) {
    if (m.kind != MessageKind::kUndefinedEntry) continue;
    TextPosition at = PositionOf(
        r.m, a.line_offsets[static_cast<std::size_t>(m.placement_line - 1)]);
    if (at.line < first || at.line > last) continue;
    actions.push_back(AddEntryFix(r, Shown(r.s, m.quoted), input_end));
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
