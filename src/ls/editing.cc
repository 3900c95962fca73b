#include "ls/editing.h"

#include <span>
#include <string>
#include <string_view>

#include "front/fixes.h"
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

/// A fix's edits as the protocol's, in the client's line ends.
json FixEdits(const DocumentRequest& r, std::span<const FixEdit* const> edits) {
  json out = json::array();
  std::string_view line_end = LineEndOf(r.d);
  for (const FixEdit* e : edits) {
    std::string text;
    for (std::size_t i = 0; i < e->text.size(); ++i) {
      if (e->text.compare(i, 2, "\r\n") == 0) {
        text += line_end;
        ++i;
      } else {
        text += e->text[i];
      }
    }
    out.push_back({{"range", RangeJson(r.m, e->begin, e->end)},
                   {"newText", std::move(text)}});
  }
  return out;
}

json FixAction(const DocumentRequest& r, std::string title, std::string kind,
               std::span<const FixEdit* const> edits) {
  return {{"title", std::move(title)},
          {"kind", std::move(kind)},
          {"edit", {{"changes", {{r.d.uri, FixEdits(r, edits)}}}}}};
}

/// Whether the request asks for actions of `kind`: all when it names none,
/// else those it names and their sub-kinds.
bool Wants(const DocumentRequest& r, std::string_view kind) {
  const json& only = Field(Field(r.params, "context"), "only");
  if (!only.is_array()) return true;
  for (const json& k : only) {
    if (!k.is_string()) continue;
    const std::string& name = k.get_ref<const std::string&>();
    if (kind == name || (kind.starts_with(name) && kind.size() > name.size() &&
                         kind[name.size()] == '.')) {
      return true;
    }
  }
  return false;
}

/// The fixes that a buffer is offered: all but line-ends, whose line ends
/// are the editor's to keep.
FixOptions EditorFixes(bool defaults_only) {
  FixOptions options = defaults_only ? DefaultFixes() : FixOptions{};
  if (!defaults_only) {
    for (bool& on : options.enabled) on = true;
  }
  options.enabled[static_cast<std::size_t>(FixKind::kLineEnds)] = false;
  // The editor shows its hints beside the messages: no fix brings one out.
  options.count_hints = true;
  return options;
}

/// Fix-all's plan for `d`: its fixes made to the end, as the first plan's
/// edits when that was all; else as one edit of the whole lines between
/// what the fixes left alone at either end.
FixPlan FixAllPlan(const OpenDocument& d) {
  std::string_view bytes = Bytes(d);
  FixResult result = FixToTheEnd(bytes, EditorFixes(true), &d.analysis);
  if (result.rounds <= 1) return std::move(result.first);
  std::string_view fixed = result.fixed;
  ByteChange change = Difference(bytes, fixed);
  std::size_t begin = change.begin;
  std::size_t same_end = bytes.size() - change.old_end;
  // Whole lines: from after a LF, to after one, never inside a CR LF.
  while (begin > 0 && bytes[begin - 1] != '\n') --begin;
  std::size_t old_end = bytes.size() - same_end;
  std::size_t new_end = fixed.size() - same_end;
  while (old_end > 0 && old_end < bytes.size() && bytes[old_end - 1] != '\n') {
    ++old_end;
    ++new_end;
  }
  FixPlan plan;
  plan.edits.push_back({begin, old_end,
                        std::string(fixed.substr(begin, new_end - begin)),
                        FixKind::kTabs, 0});
  return plan;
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

/// The quick fixes for the faults on lines [first, last]: a fix of each kind
/// a line, and the TABs of the whole file at once, as their warning is.
void QuickFixes(DocumentRequest& r, std::int64_t first, std::int64_t last,
                json& actions) {
  const Analysis& a = r.d.analysis;
  if (!r.d.quick_fixes) {
    r.d.quick_fixes = std::make_unique<FixPlan>(
        PlanFixes(r.d.analysis, Bytes(r.d), EditorFixes(false)));
  }
  const FixPlan& plan = *r.d.quick_fixes;
  // Where each kind's diagnostic stands: the line of its edit, but a
  // missing .END's, which stands where the open entry began.
  std::int64_t missing_end_line = -1;
  for (const KeptMessage& m : a.messages) {
    if (m.kind == MessageKind::kMissingEnd && m.placement_line >= 1 &&
        static_cast<std::uint64_t>(m.placement_line) <= a.line_offsets.size()) {
      missing_end_line =
          PositionOf(r.m, a.line_offsets[m.placement_line - 1]).line;
    }
  }
  auto in_range = [&](std::int64_t line) {
    return line >= first && line <= last;
  };
  std::vector<const FixEdit*> tabs;
  bool tabs_here = false;
  for (std::size_t i = 0; i < plan.edits.size();) {
    const FixEdit& e = plan.edits[i];
    if (e.kind == FixKind::kTabs) {
      tabs.push_back(&e);
      tabs_here = tabs_here || in_range(PositionOf(r.m, e.begin).line);
      ++i;
      continue;
    }
    // The edits of one kind on one line make one fix.
    std::vector<const FixEdit*> group;
    std::size_t j = i;
    while (j < plan.edits.size() && plan.edits[j].kind == e.kind &&
           plan.edits[j].line == e.line) {
      group.push_back(&plan.edits[j++]);
    }
    i = j;
    std::int64_t line = e.kind == FixKind::kMissingEnd
                            ? missing_end_line
                            : PositionOf(r.m, e.begin).line;
    if (!in_range(line)) continue;
    std::string title(FixKindInfo(e.kind).title);
    if (e.kind == FixKind::kCommandCase) {
      title = e.text == kEndCommand ? "Write .END" : "Write .ENTRY";
    }
    actions.push_back(FixAction(r, title, "quickfix", group));
  }
  if (tabs_here) {
    actions.push_back(FixAction(
        r, std::string(FixKindInfo(FixKind::kTabs).title), "quickfix", tabs));
  }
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
  bool quick = Wants(r, "quickfix");
  for (const KeptMessage& m : a.messages) {
    if (!quick || m.kind != MessageKind::kUndefinedEntry) continue;
    TextPosition at = PositionOf(
        r.m, a.line_offsets[static_cast<std::size_t>(m.placement_line - 1)]);
    if (at.line < first || at.line > last) continue;
    actions.push_back(
        AddEntryFix(r, Shown(r.s, QuotedOf(a, Bytes(r.d), m)), input_end));
  }
  if (quick) QuickFixes(r, first, last, actions);
  if (Wants(r, "source.fixAll")) {
    if (!r.d.fix_all) r.d.fix_all = std::make_unique<FixPlan>(FixAllPlan(r.d));
    const FixPlan& plan = *r.d.fix_all;
    std::vector<const FixEdit*> edits;
    for (const FixEdit& e : plan.edits) edits.push_back(&e);
    if (!edits.empty()) {
      actions.push_back(FixAction(r, "Fix all that has one right fix",
                                  "source.fixAll", edits));
    }
  }
  Respond(r.s.outbox, r.id, actions);
}

}  // namespace topicvet
