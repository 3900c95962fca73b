#include <string_view>

#include "checks/line_checks.h"
#include "checks/topic_table.h"
#include "run/report.h"
#include "run/run_state.h"

namespace topicvet {
namespace {

void CloseEntry(RunState& rs) {
  ++rs.PageCount;
  if (!rs.InEntry) {
    WriteLocated(rs, rs.LineNumber, {"): Unexpected .END"});
  } else if (rs.EntryEmpty) {
    WriteLocated(rs, rs.LineNumber,
                 {"): Warning: emtpy ENTRY (", rs.EntryName.view(), ")"});
  }
  rs.InEntry = false;
}

void OpenEntry(RunState& rs, std::string_view line) {
  // The seventh byte, normally the blank after the command word, is skipped
  // whatever it is; everything after it, blanks included, is the name.
  std::string_view name = line.size() > 7 ? line.substr(7) : std::string_view{};
  AddTopic(rs, name, true);
  ++rs.EntryCount;
  rs.InEntry = true;
  rs.EntryName.Assign(name);
  WriteEntryHeader(rs);
  rs.EntryEmpty = true;
}

}  // namespace

void HandleCommandLine(RunState& rs) {
  std::string_view line = rs.CurrentLine.view();
  if (line == ".END") {
    CloseEntry(rs);
  } else if (line.starts_with(".ENTRY")) {
    OpenEntry(rs, line);
  } else {
    WriteLocated(rs, rs.LineNumber, {"): Bad command: ", line});
  }
}

}  // namespace topicvet
