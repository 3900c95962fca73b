#ifndef TOPICVET_CHECKS_TOPIC_RULES_H_
#define TOPICVET_CHECKS_TOPIC_RULES_H_

#include <cstddef>

#include "state/message_catalog.h"

namespace topicvet {

// The topic table's rules: what a mention does to its topic's row, and
// what the summary says of the rows at the input's end. A driver keeps the
// rows as it likes (the run by name, a document by topic number, the fixes
// by the mentions of each topic) and asks these what to mark and to say.

/// What a mention does to its topic's row.
struct MentionStep {
  bool marks_defined = false;
  bool marks_used = false;
  /// The message it says, if any: a too-long name quotes the row's name,
  /// a second definition the mention's whole .ENTRY line.
  bool says = false;
  MessageKind said = MessageKind::kCount;
};

/// Whether a name of `size` bytes is cut to make its topic: what the
/// topic table reads of a mention beside its topic, for the too-long
/// message.
constexpr bool IsCutName(std::size_t size) { return size > TopicNameMax; }

/// A topic's first mention, by an .ENTRY line when `defining` else by a
/// link, of a name of `name_size` bytes: it makes the topic's row, which
/// keeps the name cut to TopicNameMax bytes.
constexpr MentionStep StepFirstMention(bool defining, std::size_t name_size) {
  MentionStep s{defining, !defining};
  if (IsCutName(name_size)) {
    s.says = true;
    s.said = MessageKind::kTooLongName;
  }
  return s;
}

/// A later mention of a topic whose row says `defined`.
constexpr MentionStep StepLaterMention(bool defined, bool defining) {
  if (!defining) return {false, true};
  if (defined) return {true, false, true, MessageKind::kDoublyDefined};
  return {true, false};
}

/// Whether a link to a topic met before marks its row used and does
/// nothing else, whatever the row holds: what lets a link's lookup end at
/// a known row.
constexpr bool LinkToAKnownTopicOnlyMarksItUsed() {
  for (bool defined : {false, true}) {
    MentionStep s = StepLaterMention(defined, false);
    if (s.marks_defined || !s.marks_used || s.says) return false;
  }
  return true;
}

/// Whether the summary says that the file holds undefined entries: fewer
/// .ENTRY lines than rows, so that some row has none.
constexpr bool SaysUndefinedEntries(std::size_t entries, std::size_t rows) {
  return entries < rows;
}

/// What the summary says of one row at the input's end, in this order,
/// each at the row's first mention and quoting its name.
constexpr bool SaysUndefinedEntry(bool defined) { return !defined; }
constexpr bool SaysNeverUsed(bool used) { return !used; }

namespace topic_rule_checks {

/// Whether the messages these rules say are the catalogue's kinds of the
/// topic table's scope, each of them, and no other.
constexpr bool RulesSayTheTopicTablesKinds() {
  bool said[static_cast<std::size_t>(MessageKind::kCount)] = {};
  for (bool defining : {false, true}) {
    for (std::size_t size : {std::size_t{1}, TopicNameMax + 1}) {
      MentionStep s = StepFirstMention(defining, size);
      if (s.says) said[static_cast<std::size_t>(s.said)] = true;
    }
    for (bool defined : {false, true}) {
      MentionStep s = StepLaterMention(defined, defining);
      if (s.says) said[static_cast<std::size_t>(s.said)] = true;
    }
  }
  // The summary's rules, each of the one kind it says.
  said[static_cast<std::size_t>(MessageKind::kUndefinedEntries)] =
      SaysUndefinedEntries(0, 1);
  said[static_cast<std::size_t>(MessageKind::kUndefinedEntry)] =
      SaysUndefinedEntry(false);
  said[static_cast<std::size_t>(MessageKind::kNeverUsed)] =
      SaysNeverUsed(false);
  for (const MessageKindInfo& row : kMessageCatalog) {
    if (said[static_cast<std::size_t>(row.kind)] !=
        (row.scope == Scope::kTopicTable)) {
      return false;
    }
  }
  return true;
}

}  // namespace topic_rule_checks

static_assert(topic_rule_checks::RulesSayTheTopicTablesKinds(),
              "the topic table's rules say the kinds of its scope");

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_TOPIC_RULES_H_
