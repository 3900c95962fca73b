#ifndef TOPICVET_RUN_CHECK_RUN_H_
#define TOPICVET_RUN_CHECK_RUN_H_

#include <span>
#include <string>

#include "io/io.h"

namespace topicvet {

struct RunState;

/// Name of the listing, created in the current directory.
inline constexpr const char* kListingName = "topicvet.out";

/// Sets the counters, flags and topic table to their start-of-run values.
void ResetRunState(RunState& rs);

/// Counts the line in `CurrentLine` and routes it: a line whose first byte is
/// a full stop to the command handler, any other line (an empty one too) to
/// the text handler. A line-buffered standard output is sent on after it.
void ProcessLine(RunState& rs);

/// Checks the attached input into the attached listing and standard output:
/// resets the run, reads and handles every line, reports an entry left open,
/// closes the listing and the input, and writes the summary. Stops at the
/// first I/O failure, which is left in `rs.IoStatus`.
void CheckSource(RunState& rs);

/// Flushes standard output and gives the run's exit status: 0, or after an
/// I/O failure its error number (at most 255), once the runtime-error line
/// has been written to standard output, or to standard error when standard
/// output is what failed.
int FinishRun(RunState& rs);

/// The line that reports `f`: "Runtime error NNN at OPERATION FILE
/// (REASON).", NNN its error number in three digits, at most 255.
std::string RuntimeErrorLine(const IoFailure& f);

/// FinishRun after memory ran out: the runtime-error line, written without
/// allocating, and its status.
int FinishOutOfMemory(RunState& rs);

/// The whole program on the command-line arguments after the program's own
/// name, with real files, file descriptors 1 and 2, and `topicvet.out`.
/// Returns the exit status.
int RunProgram(RunState& rs, std::span<const char* const> args);

}  // namespace topicvet

#endif  // TOPICVET_RUN_CHECK_RUN_H_
