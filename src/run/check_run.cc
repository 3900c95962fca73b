#include "run/check_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "checks/line_checks.h"
#include "run/block_lines.h"
#include "run/report.h"
#include "run/run_state.h"
#include "run/summary.h"

namespace topicvet {
namespace {

constexpr int kMaxStatus = 255;

/// True when `topicvet.out` already is the input file (the same file under
/// another name, or a link to it): creating the listing would destroy it.
bool ListingIsInput(const RunState& rs) {
  struct stat in, out;
  return fstat(rs.input.fd, &in) == 0 && stat(kListingName, &out) == 0 &&
         in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

void ReadLoop(RunState& rs) {
  while (!AtEndOfInput(rs.io, rs.input)) {
    HandleBlockLines(rs);
    if (rs.io.failure.failed) return;
    if (AtEndOfInput(rs.io, rs.input)) return;
    ReadLine(rs.io, rs.input, rs.CurrentLine, rs.CurrentMarks);
    if (rs.io.failure.failed) return;
    ProcessLine(rs);
    if (rs.io.failure.failed) return;
  }
}

/// `status` (0 to 255) as three digits, leading zeros kept.
std::string ThreeDigits(int status) {
  return {static_cast<char>('0' + status / 100),
          static_cast<char>('0' + status / 10 % 10),
          static_cast<char>('0' + status % 10)};
}

std::string RuntimeErrorLine(const IoFailure& f, int status) {
  return "Runtime error " + ThreeDigits(status) + " at " + f.operation + " " +
         f.file + " (" + f.reason + ").";
}

}  // namespace

void ResetRunState(RunState& rs) {
  rs.TextLineCount = 0;
  rs.PageCount = 0;
  rs.LineNumber = 0;
  rs.EntryCount = 0;
  rs.MaxWidth = 0;
  rs.TabsWarned = false;
  rs.InEntry = false;
  rs.EntryEmpty = false;
  rs.EntryName.len = 0;
  ResetTopicTable(rs.topics);
}

void ProcessLine(RunState& rs) {
  ++rs.LineNumber;
  if (rs.CurrentLine.len > 0 && rs.CurrentLine.bytes[0] == '.') {
    HandleCommandLine(rs);
  } else {
    HandleTextLine(rs);
  }
  if (rs.standard_output.line_buffered && rs.standard_output.used > 0) {
    FlushStream(rs.io, rs.standard_output);
  }
}

void CheckSource(RunState& rs) {
  ResetRunState(rs);
  ReadLoop(rs);
  if (rs.io.failure.failed) return;
  if (rs.InEntry) {
    WriteUnlocated(rs, {"Unexpected End Of File (Missing .END)"});
    if (rs.io.failure.failed) return;
  }
  if (!CloseStream(rs.io, rs.listing)) return;
  if (!CloseInput(rs.io, rs.input)) return;
  WriteSummary(rs);
}

int FinishRun(RunState& rs) {
  if (!rs.io.failure.failed && FlushStream(rs.io, rs.standard_output)) {
    return 0;
  }
  const IoFailure& f = rs.io.failure;
  int status = f.error > kMaxStatus ? kMaxStatus : f.error;
  std::string line = RuntimeErrorLine(f, status);
  if (f.on_standard_output || !PutLineRaw(rs.standard_output, line)) {
    PutLineRaw(rs.standard_error, line);
  }
  return status;
}

int RunProgram(RunState& rs, std::span<const char* const> args) {
  AttachStream(rs.standard_output, STDOUT_FILENO, "standard output");
  rs.standard_output.is_standard_output = true;
  rs.standard_output.line_buffered = isatty(STDOUT_FILENO) == 1;
  AttachStream(rs.standard_error, STDERR_FILENO, "standard error");

  if (args.size() != 1) {
    WriteUnlocated(rs, {"Usage: topicvet <file name>"});
    return FinishRun(rs);
  }
  rs.FileName = args[0];
  if (!OpenInput(rs.input, rs.FileName)) {
    WriteUnlocated(rs,
                   {"Cannot open the file '", rs.FileName, "' for reading"});
    return FinishRun(rs);
  }
  if (ListingIsInput(rs)) {
    RecordFailure(rs.io, EEXIST, "create", kListingName, false,
                  "it is the file being checked");
  } else if (CreateStream(rs.io, rs.listing, kListingName)) {
    CheckSource(rs);
  }
  return FinishRun(rs);
}

}  // namespace topicvet
