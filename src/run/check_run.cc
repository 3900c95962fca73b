#include "run/check_run.h"

#include <cerrno>
#include <csignal>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "checks/line_checks.h"
#include "checks/topic_table.h"
#include "io/interrupt.h"
#include "io/listing_file.h"
#include "io/pipeline.h"
#include "io/system.h"
#include "io/text_stretch.h"
#include "run/summary.h"
#include "state/report.h"

namespace topicvet {
namespace {

constexpr int kMaxStatus = 255;

void SendOnLineBuffered(RunState& rs) {
  if (rs.StandardOutput.line_buffered && rs.StandardOutput.used > 0) {
    FlushStream(rs.IoStatus, rs.StandardOutput);
  }
}

void ReadLoop(RunState& rs) {
  LineRun run;
  // A terminal wants each line sent on as it is found: one at a time.
  bool stretches = !rs.StandardOutput.line_buffered;
  for (;;) {
    if (InterruptSignal() != 0) return;
    if (stretches && PlainRunsAllowed(rs) && StretchCanStart(rs.InputFile)) {
      HandleTextStretch(rs);
      if (rs.IoStatus.failure.failed) return;
    }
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

/// Refuses a run that would write over a file it reads or writes: a
/// listing that is the input, and a standard output that is the input or
/// the listing. Only regular files count for standard output, so that it
/// and the listing may both be /dev/null. A status that cannot be read
/// refuses the run too, rather than risk the file.
bool RefuseSharedFiles(RunState& rs, SysStatus& input) {
  Io& io = rs.IoStatus;
  if (SysFstat(io, rs.InputFile.fd, &input) != 0) {
    RecordFailure(io, errno, "stat", rs.FileName, false);
    return true;
  }
  SysStatus listing;
  bool listing_exists = SysStat(io, kListingName, &listing) == 0;
  if (!listing_exists && errno != ENOENT) {
    RecordFailure(io, errno, "stat", kListingName, false);
    return true;
  }
  if (listing_exists && SameFile(listing, input)) {
    RecordFailure(io, kSameFileError, "create", kListingName, false,
                  kIsTheInput);
    return true;
  }
  SysStatus out;
  if (SysFstat(io, rs.StandardOutput.fd, &out) != 0) {
    RecordFailure(io, errno, "stat", "standard output", true);
    return true;
  }
  // Only a terminal wants each line as it is found, and a terminal is a
  // character device: no other needs the question asked.
  if (S_ISCHR(out.st_mode)) {
    rs.StandardOutput.line_buffered = SysIsTerminal(STDOUT_FILENO);
  }
  if (!S_ISREG(out.st_mode)) return false;
  rs.StandardOutput.is_regular_file = true;
  if (SameFile(out, input)) {
    RecordFailure(io, kSameFileError, "write", "standard output", true,
                  kIsTheInput);
    return true;
  }
  if (listing_exists && SameFile(out, listing)) {
    RecordFailure(io, kSameFileError, "write", "standard output", true,
                  "it is the listing");
    return true;
  }
  return false;
}

/// How long the end of a stopped run waits for the writer to make standard
/// output's queued writes: a stop is to take effect at once.
constexpr int kHelperWaitMs = 25;

/// The end of a run that a signal stopped: the whole lines found so far go
/// to a standard output that keeps them, the temporary listing goes, and
/// the run ends as the signal asked, with no message.
int FinishInterrupted(RunState& rs, int signal_number) {
  if (rs.StandardOutput.is_regular_file) {
    // The writer passes the listing's writes by, which go with the
    // listing, and makes standard output's, which come before its
    // buffer's lines. A file takes them at once; when it does not, the
    // lines queued are all that is kept.
    bool settled = rs.Helpers == nullptr ||
                   rs.Helpers->SettleWithout(rs.ListingFile, kHelperWaitMs);
    if (settled) DrainRaw(rs.StandardOutput);
  }
  DiscardListing(rs.ListingTarget);
  if (signal_number != SIGINT) {
    // Other signals end the run as they would have: the parent sees which.
    SysEndAsSignalled(signal_number);
  }
  int status = signal_number == SIGINT ? kMaxStatus : 128 + signal_number;
  // A helper may be blocked in a call for good (a pipe nobody reads, a
  // device): the process ends without waiting for it, its files as they
  // should be now.
  if (rs.Helpers != nullptr) SysExitNow(status);
  return status;
}

/// Waits for the helpers' last writes, and takes a failure the writer met
/// as the run's; then ends them. False when a signal asked the run to stop
/// meanwhile.
bool EndHelpers(RunState& rs) {
  if (rs.Helpers == nullptr) return true;
  rs.Helpers->WaitIdle(rs.IoStatus);
  if (InterruptSignal() != 0) return false;
  rs.Helpers->Stop();
  return true;
}

/// A regular input larger than one block is read and written by helper
/// threads while it is checked. A smaller one, which one read takes whole,
/// gains nothing from them; a terminal wants each line as it is found; and
/// a pipe or a device may block a helper's read for good.
void StartHelpers(RunState& rs, const SysStatus& input) {
#ifdef TOPICVET_ONE_THREAD
  // Built to measure the run without its helpers.
  return;
#endif
  if (!S_ISREG(input.st_mode) || rs.StandardOutput.line_buffered ||
      input.st_size <= static_cast<off_t>(rs.InputFile.block_size)) {
    return;
  }
  try {
    PipelineShape shape;
    shape.listing_writeback = rs.ListingTarget.replaces;
    rs.Helpers = std::make_unique<Pipeline>(rs.InputFile, rs.ListingFile,
                                            rs.StandardOutput, shape);
  } catch (const std::system_error&) {
    // No thread to be had: the run goes on, on this one.
  } catch (const std::bad_alloc&) {
    // Nor the helpers' blocks: a run on one thread needs less.
  }
  if (rs.Helpers != nullptr) rs.InputFile.ahead = rs.Helpers.get();
}

/// `status` (0 to 255) as three digits, leading zeros kept.
std::string ThreeDigits(int status) {
  return {static_cast<char>('0' + status / 100),
          static_cast<char>('0' + status / 10 % 10),
          static_cast<char>('0' + status % 10)};
}

int StatusOf(const IoFailure& f) {
  return f.error > kMaxStatus ? kMaxStatus : f.error;
}

}  // namespace

std::string RuntimeErrorLine(const IoFailure& f) {
  return "Runtime error " + ThreeDigits(StatusOf(f)) + " at " + f.operation +
         " " + ShowControlBytes(f.file) + " (" + f.reason + ").";
}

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
  rs.EntryRowPlusOne = 0;
  PrepareMessages(rs);
  ResetTopicTable(rs.Topics);
}

void ProcessLine(RunState& rs) {
  ++rs.LineNumber;
  HandleLine(rs);
  SendOnLineBuffered(rs);
}

void CheckSource(RunState& rs) {
  ResetRunState(rs);
  ReadLoop(rs);
  if (rs.IoStatus.failure.failed || InterruptSignal() != 0) return;
  if (rs.InEntry) {
    WriteUnlocated<MessageKind::kMissingEnd>(rs);
  }
  if (!CloseListing(rs.IoStatus, rs.ListingTarget, rs.ListingFile)) return;
  if (!CloseInput(rs.IoStatus, rs.InputFile)) return;
  WriteSummary(rs);
}

int FinishRun(RunState& rs) {
  if (InterruptSignal() == 0 && !rs.IoStatus.failure.failed) {
    FlushStream(rs.IoStatus, rs.StandardOutput);
  }
  if (InterruptSignal() != 0 || !EndHelpers(rs)) {
    return FinishInterrupted(rs, InterruptSignal());
  }
  // The listing takes its place only once the run's last output is out:
  // a stop before then leaves the last listing, and after it the run is
  // done with the new one whole.
  if (!rs.IoStatus.failure.failed &&
      CommitListing(rs.IoStatus, rs.ListingTarget)) {
    return 0;
  }
  DiscardListing(rs.ListingTarget);
  const IoFailure& f = rs.IoStatus.failure;
  int status = StatusOf(f);
  std::string line = RuntimeErrorLine(f);
  if (f.on_standard_output || !PutLineRaw(rs.StandardOutput, line)) {
    PutLineRaw(rs.StandardError, line);
  }
  return status;
}

int FinishOutOfMemory(RunState& rs) {
  static constexpr char kLine[] =
      "Runtime error 012 at allocate memory (Cannot allocate memory).\r\n";
  // What the writer has queued comes first; the listing's writes go with
  // the listing. A writer that does not get its writes out (a pipe nobody
  // reads) leaves standard output to it: the report goes to standard
  // error, and the process ends without waiting for the writer.
  bool settled = rs.Helpers == nullptr ||
                 rs.Helpers->SettleWithout(rs.ListingFile, kHelperWaitMs * 40);
  DiscardListing(rs.ListingTarget);
  if (!settled ||
      !PutLineUnallocated(rs.StandardOutput, kLine, sizeof kLine - 1)) {
    PutLineUnallocated(rs.StandardError, kLine, sizeof kLine - 1);
  }
  if (!settled) SysExitNow(ENOMEM);
  return ENOMEM;
}

int RunProgram(RunState& rs, std::span<const char* const> args) {
  // One allocation for the three large buffers, each on pages of its own;
  // standard error takes only the rare runtime-error line.
  constexpr std::size_t kOutBytes = WholePages(kOutBufferSize + kOutSlack);
  constexpr std::size_t kInBytes = WholePages(kInBlockSize + kMaskSlack);
  rs.Buffers = AllocatePages(2 * kOutBytes + kInBytes);
  char* buffers = rs.Buffers.get();
  AttachStream(rs.StandardOutput, STDOUT_FILENO, "standard output",
               kOutBufferSize, buffers);
  rs.StandardOutput.is_standard_output = true;
  AttachStream(rs.StandardError, STDERR_FILENO, "standard error",
               kMemoryBufferSize);

  if (args.size() != 1) {
    WriteUnlocated<MessageKind::kUsage>(rs);
    return FinishRun(rs);
  }
  rs.FileName = args[0];
  if (!OpenInput(rs.IoStatus, rs.InputFile, rs.FileName, kInBlockSize,
                 buffers + kOutBytes)) {
    WriteUnlocated<MessageKind::kCannotOpen>(rs, rs.FileName);
    return FinishRun(rs);
  }
  SysStatus input;
  if (!RefuseSharedFiles(rs, input) &&
      OpenListing(rs.IoStatus, rs.ListingTarget, rs.ListingFile, kListingName,
                  input, buffers + kOutBytes + kInBytes)) {
    StartHelpers(rs, input);
    CheckSource(rs);
  }
  return FinishRun(rs);
}

}  // namespace topicvet
