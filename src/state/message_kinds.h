#ifndef TOPICVET_STATE_MESSAGE_KINDS_H_
#define TOPICVET_STATE_MESSAGE_KINDS_H_

#include <cstdint>
#include <span>
#include <string_view>

namespace topicvet {

/// Every kind of message the checker writes.
enum class MessageKind : std::uint8_t {
  kUnexpectedEnd,
  kEmptyEntry,
  kBadCommand,
  kDoublyDefined,
  kTooLongName,
  kTabs,
  kBadLink,
  kTextOutside,
  kMissingEnd,
  kUndefinedEntries,
  kUndefinedEntry,
  kNeverUsed,
  kUsage,
  kCannotOpen,
};

enum class Severity : std::uint8_t {
  kError,
  kWarning,
  /// Introduces the findings after it, and is none itself.
  kHeading,
  /// The run could not check the file at all.
  kFailure,
};

/// Where a message printed without a line belongs.
enum class Placement : std::uint8_t {
  /// At the line it names.
  kNamedLine,
  /// At the line being handled when it was found: a too-long name's first
  /// mention.
  kCurrentLine,
  /// At the line that opened the entry state that the end of the input
  /// found open.
  kEntryStart,
  /// Nowhere in the file.
  kNone,
};

struct MessageKindInfo {
  /// Stable across releases: baselines and reports name kinds by it.
  std::string_view id;
  MessageKind kind;
  Severity severity;
  Placement placement;
};

/// The row of `kind`.
const MessageKindInfo& KindInfo(MessageKind kind);

/// Every row, in the order of MessageKind.
std::span<const MessageKindInfo> AllMessageKinds();

}  // namespace topicvet

#endif  // TOPICVET_STATE_MESSAGE_KINDS_H_
