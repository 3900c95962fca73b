#include "state/message_kinds.h"

namespace topicvet {
namespace {

using enum MessageKind;
using enum Severity;
using enum Placement;

constexpr MessageKindInfo kKinds[] = {
    {kUnexpectedEnd, "unexpected-end", kError, kNamedLine},
    {kEmptyEntry, "empty-entry", kWarning, kNamedLine},
    {kBadCommand, "bad-command", kError, kNamedLine},
    {kDoublyDefined, "doubly-defined", kError, kNamedLine},
    {kTooLongName, "too-long-name", kError, kCurrentLine},
    {kTabs, "tabs", kWarning, kNamedLine},
    {kBadLink, "bad-link", kError, kNamedLine},
    {kTextOutside, "text-outside", kWarning, kNamedLine},
    {kMissingEnd, "missing-end", kError, kEntryStart},
    {kUndefinedEntries, "undefined-entries", kHeading, kNone},
    {kUndefinedEntry, "undefined-entry", kError, kNamedLine},
    {kNeverUsed, "never-used", kWarning, kNamedLine},
    {kUsage, "usage", kFailure, kNone},
    {kCannotOpen, "cannot-open", kFailure, kNone},
};

constexpr bool RowsFollowTheKinds() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(RowsFollowTheKinds());

}  // namespace

const MessageKindInfo& KindInfo(MessageKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

std::span<const MessageKindInfo> AllMessageKinds() { return kKinds; }

}  // namespace topicvet
