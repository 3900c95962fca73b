// topicvet-ci: the checker as a gate for CI and commit hooks. It checks each
// file with the checker's own code, writes no listing, and exits 1 when any
// file has a message.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "ci/baseline.h"
#include "ci/findings.h"
#include "ci/options.h"
#include "front/document.h"
#include "front/hints.h"
#include "front/results.h"
#include "front/version.h"
#include "io/io.h"
#include "io/listing_file.h"
#include "io/system.h"
#include "run/check_run.h"
#include "run/memory_run.h"
#include "state/report.h"

namespace {

using topicvet::CiOptions;
using topicvet::Finding;

constexpr int kClean = 0;
constexpr int kFound = 1;
constexpr int kTrouble = 2;

bool WriteAllTo(int fd, const std::string& text) {
  topicvet::Io io;
  return topicvet::SysWriteAll(io, fd, text.data(), text.size()) == 0;
}

void Complain(const std::string& what) {
  WriteAllTo(STDERR_FILENO, "topicvet-ci: " + what + "\n");
}

/// True when `path` names one of the inputs, through links too.
bool IsAnInput(const std::string& path, const std::vector<std::string>& files) {
  struct stat out;
  if (stat(path.c_str(), &out) != 0) return false;
  for (const std::string& file : files) {
    struct stat in;
    if (stat(file.c_str(), &in) == 0 && topicvet::SameFile(in, out)) {
      return true;
    }
  }
  return false;
}

/// Puts `text` in place of the file `path` through a temporary file beside
/// it and a rename, so that a failure leaves the old file as it was; a
/// symbolic link stays, and its target is replaced. False, with the reason
/// in errno, when that cannot be done.
bool ReplaceFile(const std::string& path, const std::string& text) {
  std::string target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    target = resolved;
    std::free(resolved);
  }
  std::size_t slash = target.rfind('/');
  std::string dir =
      slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base =
      slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = dir + "." + base + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The old file's mode, or the umask's for a new one.
  mode_t mode = 0;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool written = fchmod(fd, mode) == 0 && WriteAllTo(fd, text);
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporary.c_str(), target.c_str()) == 0) return true;
  if (written) error = errno;
  unlink(temporary.c_str());
  errno = error;
  return false;
}

/// True when `path` holds something other than a baseline that topicvet-ci
/// wrote: a help source named by mistake, say. An empty file is none.
bool IsSomethingElse(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char head[topicvet::kBaselineHeader.size()];
  ssize_t got = read(fd, head, sizeof head);
  close(fd);
  return got > 0 && std::string_view(head, static_cast<std::size_t>(got)) !=
                        topicvet::kBaselineHeader;
}

/// The editor server's hints about `file`, as warnings: read whole, as the
/// server holds a document.
std::vector<Finding> HintsOf(const std::string& file,
                             const std::string& encoding) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  topicvet::Analysis a = topicvet::Analyze(bytes, file);
  std::vector<std::uint64_t> invalid =
      topicvet::InvalidByteOffsets(topicvet::Decoder{encoding}, bytes);
  std::vector<Finding> hints;
  for (topicvet::Hint& h :
       topicvet::FindHints(a, bytes, invalid,
                           "A byte that is not valid in the file's encoding (" +
                               encoding + ")")) {
    Finding f;
    f.file = topicvet::NormalPath(file);
    f.hint = &topicvet::HintKindInfo(h.kind);
    f.record.line = f.record.placement_line =
        static_cast<topicvet::Counter>(topicvet::LineOfOffset(a, h.begin));
    f.record.text = std::move(h.message);
    f.shown = topicvet::ShowControlBytes(f.record.text);
    hints.push_back(std::move(f));
  }
  return hints;
}

/// True when standard output is a regular file that is one of the inputs:
/// the report would write over what it reports on.
bool OutputIsAnInput(const std::vector<std::string>& files) {
  struct stat out;
  if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  for (const std::string& file : files) {
    struct stat in;
    if (stat(file.c_str(), &in) == 0 && topicvet::SameFile(in, out)) {
      return true;
    }
  }
  return false;
}

int Run(const CiOptions& options) {
  if (OutputIsAnInput(options.files)) {
    // As topicvet refuses it, with the same line.
    topicvet::Io io;
    topicvet::RecordFailure(io, topicvet::kSameFileError, "write",
                            "standard output", true, topicvet::kIsTheInput);
    WriteAllTo(STDERR_FILENO, topicvet::RuntimeErrorLine(io.failure) + "\n");
    return kTrouble;
  }
  // No output goes over an input: the step summary is appended to, so it is
  // looked at before anything is written.
  const char* step_summary = std::getenv("GITHUB_STEP_SUMMARY");
  bool summarize = options.format == topicvet::ReportFormat::kGithub &&
                   step_summary != nullptr && *step_summary != '\0';
  if (summarize && IsAnInput(step_summary, options.files)) {
    Complain("cannot write the step summary: " +
             std::string(topicvet::kIsTheInput));
    return kTrouble;
  }
  topicvet::Baseline baseline;
  if (!options.ignore_file.empty()) {
    std::string error;
    if (!topicvet::ReadBaseline(options.ignore_file, options.files, baseline,
                                error)) {
      Complain(error);
      return kTrouble;
    }
  }

  int status = kClean;
  std::vector<Finding> shown;
  // Every message, accepted or not, only for a baseline to write.
  std::vector<Finding> all;
  bool keep_all = !options.write_baseline.empty();
  for (const std::string& file : options.files) {
    topicvet::FileCheck check = topicvet::CheckFileQuietly(file);
    if (!check.opened || check.failure.failed) status = kTrouble;
    std::vector<Finding> kept;
    kept.reserve(check.messages.size());
    bool undefined_left = false;
    Finding heading;
    bool has_heading = false;
    for (topicvet::MessageRecord& record : check.messages) {
      Finding f{topicvet::NormalPath(file), nullptr, std::move(record), {}};
      f.shown = topicvet::ShowControlBytes(f.record.text);
      if (f.record.kind == topicvet::MessageKind::kUndefinedEntries) {
        heading = f;
        has_heading = true;
        continue;
      }
      if (keep_all) all.push_back(f);
      if (topicvet::IsResultFinding(f) && topicvet::Accepted(baseline, f))
        continue;
      if (f.record.kind == topicvet::MessageKind::kUndefinedEntry) {
        undefined_left = true;
      }
      if (topicvet::IsResultFinding(f) && status == kClean) status = kFound;
      kept.push_back(std::move(f));
    }
    // The heading stands before the first undefined entry, as topicvet
    // writes it, while any is left to introduce.
    if (has_heading && undefined_left) {
      for (std::size_t i = 0; i < kept.size(); ++i) {
        bool summary =
            kept[i].record.kind == topicvet::MessageKind::kUndefinedEntry ||
            kept[i].record.kind == topicvet::MessageKind::kNeverUsed;
        if (summary) {
          kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(i), heading);
          break;
        }
      }
    }
    if (options.hints && check.opened) {
      for (Finding& f : HintsOf(file, options.encoding)) {
        if (keep_all) all.push_back(f);
        if (topicvet::Accepted(baseline, f)) continue;
        if (status == kClean) status = kFound;
        kept.push_back(std::move(f));
      }
    }
    if (shown.empty()) {
      shown = std::move(kept);
    } else {
      shown.insert(shown.end(), std::make_move_iterator(kept.begin()),
                   std::make_move_iterator(kept.end()));
    }
    if (check.failure.failed)
      Complain(topicvet::RuntimeErrorLine(check.failure));
  }

  for (const topicvet::Baseline::Entry& entry : baseline.entries) {
    if (!entry.matched) {
      Complain(topicvet::ShowControlBytes(options.ignore_file) + ":" +
               std::to_string(entry.line_number) + ": matched no message: " +
               (entry.file.empty()
                    ? ""
                    : topicvet::ShowControlBytes(
                          topicvet::BaselineFileName(entry.file)) +
                          ": ") +
               topicvet::ShowControlBytes(entry.text));
    }
  }

  topicvet::Decoder decoder{options.encoding};
  if (!options.write_baseline.empty()) {
    if (IsAnInput(options.write_baseline, options.files)) {
      Complain("cannot write the baseline '" + options.write_baseline +
               "': " + std::string(topicvet::kIsTheInput));
      return kTrouble;
    }
    if (IsSomethingElse(options.write_baseline)) {
      Complain("cannot write the baseline '" + options.write_baseline +
               "': it holds something else than a baseline");
      return kTrouble;
    }
    if (!ReplaceFile(options.write_baseline, topicvet::BaselineText(all))) {
      Complain("cannot write the baseline '" + options.write_baseline +
               "': " + std::strerror(errno));
      return kTrouble;
    }
    // Every message is in the baseline now: none is left to fail on.
    if (status == kFound) status = kClean;
  }

  // The report goes out as it is written, so that a long one is never held
  // whole; after a failed write the rest is dropped.
  bool written = true;
  topicvet::ReportOut report;
  report.drain = [&written](std::string_view piece) {
    topicvet::Io io;
    if (written) {
      written = topicvet::SysWriteAll(io, STDOUT_FILENO, piece.data(),
                                      piece.size()) == 0;
    }
  };
  topicvet::WriteReport(options.format, decoder, shown, report);
  if (!written) {
    Complain(std::string("cannot write standard output: ") +
             std::strerror(errno));
    return kTrouble;
  }
  if (summarize) {
    std::string table;
    topicvet::WriteStepSummary(decoder, shown, table);
    // Without blocking: a FIFO that nobody reads fails at once (ENXIO)
    // rather than holding the run forever.
    int fd = open(step_summary,
                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 || !WriteAllTo(fd, table) || close(fd) != 0) {
      Complain("cannot write the step summary: " +
               std::string(std::strerror(errno)));
      return kTrouble;
    }
  }
  return status;
}

int Main(int argc, char** argv) {
  CiOptions options;
  std::string error;
  if (!topicvet::ParseOptions(
          {argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)},
          options, error)) {
    Complain(error);
    WriteAllTo(STDERR_FILENO,
               "Try 'topicvet-ci --help' for more information.\n");
    return kTrouble;
  }
  if (options.show_help) {
    return WriteAllTo(STDOUT_FILENO, topicvet::kCiHelp) ? kClean : kTrouble;
  }
  if (options.show_version) {
    return WriteAllTo(STDOUT_FILENO, topicvet::VersionText("topicvet-ci"))
               ? kClean
               : kTrouble;
  }
  return Run(options);
}
}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away and a file size limit are failures to report,
  // with status 2, rather than a silent death by the signal.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    static constexpr char kOutOfMemory[] =
        "topicvet-ci: Runtime error 012 at allocate memory (Cannot allocate "
        "memory).\n";
    topicvet::Io io;
    static_cast<void>(topicvet::SysWriteAll(io, STDERR_FILENO, kOutOfMemory,
                                            sizeof kOutOfMemory - 1));
    return kTrouble;
  }
}
