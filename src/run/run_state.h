#ifndef TOPICVET_RUN_RUN_STATE_H_
#define TOPICVET_RUN_RUN_STATE_H_

#include <cstdint>
#include <string>

#include "checks/topic_table.h"
#include "run/line_reader.h"
#include "run/output.h"
#include "run/types.h"

namespace topicvet {

/// The run-wide state of one check: created once, reset before the first
/// line, alive until the run ends.
struct RunState {
  LineReader input;
  OutStream listing;
  /// The line being handled.
  LineString CurrentLine;
  /// Whether `CurrentLine` holds a tilde or a TAB, and where its tildes are.
  LineMarks CurrentMarks;
  /// The command-line argument exactly as typed, never cut.
  std::string FileName;
  Counter TextLineCount = 0;
  Counter PageCount = 0;
  Counter MaxWidth = 0;
  Counter LineNumber = 0;
  Counter EntryCount = 0;
  bool InEntry = false;
  bool EntryEmpty = false;
  /// The name from the most recent .ENTRY line, not cut to a topic name.
  LineString EntryName;
  bool TabsWarned = false;

  TopicTable topics;

  OutStream standard_output;
  OutStream standard_error;
  /// The first I/O failure of the run, and any failure a test injects.
  Io io;
};

/// Sets the counters, flags and topic table to their start-of-run values.
void ResetRunState(RunState& rs);

}  // namespace topicvet

#endif  // TOPICVET_RUN_RUN_STATE_H_
