// topicvet-ci: the checker as a gate for CI and commit hooks. It checks each
// file with the checker's own code, writes no listing, and exits 1 when any
// file has a message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ci/baseline.h"
#include "ci/findings.h"
#include "ci/options.h"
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
  std::vector<Finding> shown, all;
  for (const std::string& file : options.files) {
    topicvet::FileCheck check = topicvet::CheckFileQuietly(file);
    if (!check.opened || check.failure.failed) status = kTrouble;
    std::vector<Finding> kept;
    bool undefined_left = false;
    Finding heading;
    bool has_heading = false;
    for (topicvet::MessageRecord& record : check.messages) {
      Finding f{file, std::move(record), {}};
      f.shown = topicvet::ShowControlBytes(f.record.text);
      if (f.record.kind == topicvet::MessageKind::kUndefinedEntries) {
        heading = f;
        has_heading = true;
        continue;
      }
      all.push_back(f);
      if (topicvet::IsResult(f.record.kind) && topicvet::Accepted(baseline, f))
        continue;
      if (f.record.kind == topicvet::MessageKind::kUndefinedEntry) {
        undefined_left = true;
      }
      if (topicvet::IsResult(f.record.kind) && status == kClean)
        status = kFound;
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
    shown.insert(shown.end(), kept.begin(), kept.end());
    if (check.failure.failed)
      Complain(topicvet::RuntimeErrorLine(check.failure));
  }

  for (const topicvet::Baseline::Entry& entry : baseline.entries) {
    if (!entry.matched) {
      Complain(options.ignore_file + ":" + std::to_string(entry.line_number) +
               ": matched no message: " +
               (entry.file.empty() ? "" : entry.file + ": ") + entry.text);
    }
  }

  topicvet::Decoder decoder{options.encoding};
  if (!options.write_baseline.empty()) {
    std::string text = topicvet::BaselineText(all);
    int fd = open(options.write_baseline.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || !WriteAllTo(fd, text) || close(fd) != 0) {
      Complain("cannot write the baseline '" + options.write_baseline +
               "': " + std::strerror(errno));
      return kTrouble;
    }
    // Every message is in the baseline now: none is left to fail on.
    if (status == kFound) status = kClean;
  }

  std::string report;
  topicvet::WriteReport(options.format, decoder, shown, report);
  if (!WriteAllTo(STDOUT_FILENO, report)) {
    Complain(std::string("cannot write standard output: ") +
             std::strerror(errno));
    return kTrouble;
  }
  const char* step_summary = std::getenv("GITHUB_STEP_SUMMARY");
  if (options.format == topicvet::ReportFormat::kGithub &&
      step_summary != nullptr && *step_summary != '\0') {
    std::string table;
    topicvet::WriteStepSummary(decoder, shown, table);
    int fd =
        open(step_summary, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0 || !WriteAllTo(fd, table) || close(fd) != 0) {
      Complain("cannot write the step summary: " +
               std::string(std::strerror(errno)));
      return kTrouble;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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
    return WriteAllTo(STDOUT_FILENO, topicvet::VersionText("topicvet-ci")) ? kClean : kTrouble;
  }
  return Run(options);
}
