/*
 * Keeps one constant row per message kind, giving its id, severity and placement, and finds a row
 * by using the enum value as the array index, an order checked at compile time.
 */
#include "state/message_kinds.h"

namespace topicvet {
namespace {

using enum MessageKind;
using enum Severity;
using enum Placement;

constexpr MessageKindInfo kKinds[] = {
    {"unexpected-end", kUnexpectedEnd, kError, kNamedLine},
    {"empty-entry", kEmptyEntry, kWarning, kNamedLine},
    {"bad-command", kBadCommand, kError, kNamedLine},
    {"doubly-defined", kDoublyDefined, kError, kNamedLine},
    {"too-long-name", kTooLongName, kError, kCurrentLine},
    {"tabs", kTabs, kWarning, kNamedLine},
    {"bad-link", kBadLink, kError, kNamedLine},
    {"text-outside", kTextOutside, kWarning, kNamedLine},
    {"missing-end", kMissingEnd, kError, kEntryStart},
    {"undefined-entries", kUndefinedEntries, kHeading, kNone},
    {"undefined-entry", kUndefinedEntry, kError, kNamedLine},
    {"never-used", kNeverUsed, kWarning, kNamedLine},
    {"usage", kUsage, kFailure, kNone},
    {"cannot-open", kCannotOpen, kFailure, kNone},
};

// Lookup never compares kinds, so a row out of place would describe another kind. Swapping the
// rows of kTabs (5) and kBadLink (6) makes this false at i = 5 and stops the build.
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
