/*
 * Sends each line to the command or text handler and moves the run state between inside and
 * outside an entry. An .ENTRY line opens an entry marked empty, an accepted text line clears that
 * mark, and .END reports an entry that still carries it. Any other command is only reported.
 */
#include <string_view>

#include "checks/line_checks.h"
#include "checks/topic_table.h"
#include "io/help_syntax.h"
#include "state/report.h"

namespace topicvet {
namespace {

void CloseEntry(RunState& rs) {
  // An unexpected .END counts as a page too.
  ++rs.PageCount;
  if (!rs.InEntry) {
    WriteLocated<MessageKind::kUnexpectedEnd>(rs, rs.LineNumber);
  } else if (rs.EntryEmpty) {
    WriteLocated<MessageKind::kEmptyEntry>(rs, rs.LineNumber,
                                           rs.EntryName.view());
  }
  rs.InEntry = false;
  rs.EntryRowPlusOne = 0;
}

void OpenEntry(RunState& rs, std::string_view line) {
  std::string_view name = EntryNameOf(line);
  // Kept as row plus one, so that 0 can mean no row.
  rs.EntryRowPlusOne = AddTopic(rs, name, true) + 1;
  ++rs.EntryCount;
  rs.InEntry = true;
  rs.EntryStartLine = rs.LineNumber;
  rs.EntryName.Assign(name);
  WriteEntryHeader(rs);
  rs.EntryEmpty = true;
}

}  // namespace

void HandleLine(RunState& rs) {
  if (IsCommandLine(rs.CurrentLine.text)) {
    HandleCommandLine(rs);
  } else {
    HandleTextLine(rs);
  }
}

void HandleCommandLine(RunState& rs) {
  std::string_view line = rs.CurrentLine.text;
  switch (CommandOf(line)) {
    case CommandKind::kEnd:
      CloseEntry(rs);
      return;
    case CommandKind::kEntry:
      OpenEntry(rs, line);
      return;
    case CommandKind::kBad:
      WriteLocated<MessageKind::kBadCommand>(rs, rs.LineNumber, line);
      return;
  }
}

}  // namespace topicvet
