#include <string_view>

#include "checks/line_checks.h"
#include "checks/topic_table.h"
#include "state/report.h"

namespace topicvet {
namespace {

void CloseEntry(RunState& rs) {
  ++rs.PageCount;
  if (!rs.InEntry) {
    WriteLocated<MessageKind::kUnexpectedEnd>(rs, rs.LineNumber);
  } else if (rs.EntryEmpty) {
    WriteLocated<MessageKind::kEmptyEntry>(rs, rs.LineNumber,
                                           rs.EntryName.view());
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
  rs.EntryStartLine = rs.LineNumber;
  rs.EntryName.Assign(name);
  WriteEntryHeader(rs);
  rs.EntryEmpty = true;
}

}  // namespace

void HandleCommandLine(RunState& rs) {
  std::string_view line = rs.CurrentLine.text;
  if (line == ".END") {
    CloseEntry(rs);
  } else if (line.starts_with(".ENTRY")) {
    OpenEntry(rs, line);
  } else {
    WriteLocated<MessageKind::kBadCommand>(rs, rs.LineNumber, line);
  }
}

}  // namespace topicvet
