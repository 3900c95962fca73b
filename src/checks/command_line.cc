#include <string_view>

#include "checks/line_checks.h"
#include "checks/run_entry_state.h"
#include "checks/topic_table.h"
#include "io/help_syntax.h"
#include "state/report.h"

namespace topicvet {
namespace {

void CloseEntry(RunState& rs) {
  ++rs.PageCount;
  StepRunEntryState(rs, EntryLine::kEnd, {});
  rs.EntryRowPlusOne = 0;
}

void OpenEntry(RunState& rs, std::string_view line) {
  std::string_view name = EntryNameOf(line);
  rs.EntryRowPlusOne = AddTopic(rs, name, true) + 1;
  ++rs.EntryCount;
  StepRunEntryState(rs, EntryLine::kEntry, {});
  rs.EntryStartLine = rs.LineNumber;
  rs.EntryName.Assign(name);
  WriteEntryHeader(rs);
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
      StepRunEntryState(rs, EntryLine::kBadCommand, line);
      return;
  }
}

}  // namespace topicvet
