#include "run/check_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "checks/line_checks.h"
#include "checks/topic_table.h"
#include "io/system.h"
#include "run/summary.h"
#include "state/report.h"

namespace topicvet {
namespace {

constexpr int kMaxStatus = 255;

/// True when `topicvet.out` already is the input file (the same file under
/// another name, or a link to it): creating the listing would destroy it.
bool ListingIsInput(RunState& rs) {
  struct stat in, out;
  return SysFstat(rs.IoStatus, rs.InputFile.fd, &in) == 0 &&
         SysStat(rs.IoStatus, kListingName, &out) == 0 &&
         in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

void SendOnLineBuffered(RunState& rs) {
  if (rs.StandardOutput.line_buffered && rs.StandardOutput.used > 0) {
    FlushStream(rs.IoStatus, rs.StandardOutput);
  }
}

void ReadLoop(RunState& rs) {
  LineRun run;
  for (;;) {
    RunRule rule{PlainRunsAllowed(rs), PlainRunTabsAllowed(rs)};
    Handed handed =
        NextLines(rs.IoStatus, rs.InputFile, rule, run, rs.CurrentLine);
    if (handed == Handed::kEnd) return;
    if (handed != Handed::kLine) {
      rs.LineNumber += run.count;
      HandlePlainRun(rs, run);
      if (rs.IoStatus.failure.failed) return;
    }
    if (handed != Handed::kRun) {
      ProcessLine(rs);
      if (rs.IoStatus.failure.failed) return;
    }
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
  rs.EntryStartLine = 0;
  ResetTopicTable(rs.Topics);
}

void ProcessLine(RunState& rs) {
  ++rs.LineNumber;
  if (!rs.CurrentLine.text.empty() && rs.CurrentLine.text[0] == '.') {
    HandleCommandLine(rs);
  } else {
    HandleTextLine(rs);
  }
  SendOnLineBuffered(rs);
}

void CheckSource(RunState& rs) {
  ResetRunState(rs);
  ReadLoop(rs);
  if (rs.IoStatus.failure.failed) return;
  if (rs.InEntry) {
    WriteUnlocated(rs, MessageKind::kMissingEnd,
                   {"Unexpected End Of File (Missing .END)"});
  }
  if (!CloseStream(rs.IoStatus, rs.ListingFile)) return;
  if (!CloseInput(rs.IoStatus, rs.InputFile)) return;
  WriteSummary(rs);
}

int FinishRun(RunState& rs) {
  if (!rs.IoStatus.failure.failed &&
      FlushStream(rs.IoStatus, rs.StandardOutput)) {
    return 0;
  }
  const IoFailure& f = rs.IoStatus.failure;
  int status = f.error > kMaxStatus ? kMaxStatus : f.error;
  std::string line = RuntimeErrorLine(f, status);
  if (f.on_standard_output || !PutLineRaw(rs.StandardOutput, line)) {
    PutLineRaw(rs.StandardError, line);
  }
  return status;
}

int RunProgram(RunState& rs, std::span<const char* const> args) {
  AttachStream(rs.StandardOutput, STDOUT_FILENO, "standard output");
  rs.StandardOutput.is_standard_output = true;
  rs.StandardOutput.line_buffered = isatty(STDOUT_FILENO) == 1;
  AttachStream(rs.StandardError, STDERR_FILENO, "standard error");

  if (args.size() != 1) {
    WriteUnlocated(rs, MessageKind::kUsage, {"Usage: topicvet <file name>"});
    return FinishRun(rs);
  }
  rs.FileName = args[0];
  if (!OpenInput(rs.IoStatus, rs.InputFile, rs.FileName)) {
    WriteUnlocated(rs, MessageKind::kCannotOpen,
                   {"Cannot open the file '", rs.FileName, "' for reading"},
                   rs.FileName);
    return FinishRun(rs);
  }
  if (ListingIsInput(rs)) {
    RecordFailure(rs.IoStatus, EEXIST, "create", kListingName, false,
                  "it is the file being checked");
  } else if (CreateStream(rs.IoStatus, rs.ListingFile, kListingName)) {
    CheckSource(rs);
  }
  return FinishRun(rs);
}

}  // namespace topicvet
