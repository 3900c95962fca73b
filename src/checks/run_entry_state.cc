#include "checks/run_entry_state.h"

#include "state/report.h"

namespace topicvet {

void SayEntryStep(RunState& rs, MessageKind said, std::string_view text) {
  switch (said) {
    case MessageKind::kTextOutside:
      WriteLocated<MessageKind::kTextOutside>(rs, rs.LineNumber);
      // The lines after it count as inside, until the next .END.
      rs.EntryStartLine = rs.LineNumber;
      return;
    case MessageKind::kBadLink:
      WriteLocated<MessageKind::kBadLink>(rs, rs.LineNumber);
      return;
    case MessageKind::kUnexpectedEnd:
      WriteLocated<MessageKind::kUnexpectedEnd>(rs, rs.LineNumber);
      return;
    case MessageKind::kEmptyEntry:
      WriteLocated<MessageKind::kEmptyEntry>(rs, rs.LineNumber,
                                             rs.EntryName.view());
      return;
    case MessageKind::kBadCommand:
      WriteLocated<MessageKind::kBadCommand>(rs, rs.LineNumber, text);
      return;
    case MessageKind::kDoublyDefined:
    case MessageKind::kTooLongName:
    case MessageKind::kTabs:
    case MessageKind::kMissingEnd:
    case MessageKind::kUndefinedEntries:
    case MessageKind::kUndefinedEntry:
    case MessageKind::kNeverUsed:
    case MessageKind::kUsage:
    case MessageKind::kCannotOpen:
    case MessageKind::kCount:
      // Of other scopes: the steps say none of them (entry_rules.h).
      return;
  }
}

}  // namespace topicvet
