#ifndef TOPICVET_CHECKS_ENTRY_RULES_H_
#define TOPICVET_CHECKS_ENTRY_RULES_H_

#include <cstddef>
#include <cstdint>

#include "state/message_catalog.h"

namespace topicvet {

// The entry state's rules, line by line: what a line says from the state
// it finds, and the state it leaves. A driver that holds the state before a
// line can decide the line again alone, and knows that what follows is
// decided as before once the state after it is as before.

/// Whether an entry is open, and whether it has text yet.
enum class EntryOpen : std::uint8_t { kOutside, kEmpty, kWithText };

/// A line as the entry state reads it.
enum class EntryLine : std::uint8_t {
  kText,         ///< help text, a blank line included
  kBadLinkText,  ///< help text that keeps a bad link: left out of the text
  kEntry,        ///< an .ENTRY line
  kEnd,          ///< an .END line
  kBadCommand,   ///< any other line that begins with a full stop
};

/// What one line does: the state it leaves, and the message it says, if
/// any (an empty entry's quotes the entry open before the line, a bad
/// command's the line itself).
struct EntryStep {
  EntryOpen after;
  bool says = false;
  MessageKind said = MessageKind::kCount;
};

constexpr EntryStep StepEntryState(EntryOpen before, EntryLine line) {
  switch (line) {
    case EntryLine::kText:
      if (before == EntryOpen::kOutside) {
        return {EntryOpen::kWithText, true, MessageKind::kTextOutside};
      }
      return {EntryOpen::kWithText};
    case EntryLine::kBadLinkText:
      return {before, true, MessageKind::kBadLink};
    case EntryLine::kEntry:
      return {EntryOpen::kEmpty};
    case EntryLine::kEnd:
      if (before == EntryOpen::kOutside) {
        return {EntryOpen::kOutside, true, MessageKind::kUnexpectedEnd};
      }
      if (before == EntryOpen::kEmpty) {
        return {EntryOpen::kOutside, true, MessageKind::kEmptyEntry};
      }
      return {EntryOpen::kOutside};
    case EntryLine::kBadCommand:
      return {before, true, MessageKind::kBadCommand};
  }
  return {before};
}

/// Whether the input's end, with `open` as the state, is inside an entry.
constexpr bool EndsInsideAnEntry(EntryOpen open) {
  return open != EntryOpen::kOutside;
}

/// Whether a text line says the tab warning: the first with a TAB in its
/// kept bytes, once a run, whatever the entry state.
constexpr bool SaysTabs(bool warned, bool line_has_tab) {
  return line_has_tab && !warned;
}

namespace entry_rule_checks {

/// Whether the messages the steps say are the catalogue's kinds of the
/// entry state's scope, each of them, and no other.
constexpr bool StepsSayTheEntryLinesKinds() {
  bool said[static_cast<std::size_t>(MessageKind::kCount)] = {};
  for (EntryOpen open :
       {EntryOpen::kOutside, EntryOpen::kEmpty, EntryOpen::kWithText}) {
    for (EntryLine line :
         {EntryLine::kText, EntryLine::kBadLinkText, EntryLine::kEntry,
          EntryLine::kEnd, EntryLine::kBadCommand}) {
      EntryStep step = StepEntryState(open, line);
      if (step.says) said[static_cast<std::size_t>(step.said)] = true;
    }
  }
  for (const MessageKindInfo& row : kMessageCatalog) {
    if (said[static_cast<std::size_t>(row.kind)] !=
        (row.scope == Scope::kEntryLines)) {
      return false;
    }
  }
  return true;
}

}  // namespace entry_rule_checks

static_assert(entry_rule_checks::StepsSayTheEntryLinesKinds(),
              "the entry state's steps say the kinds of its scope");

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_ENTRY_RULES_H_
