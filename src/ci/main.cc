// topicvet-ci: the checker as a gate for CI and commit hooks. It checks each
// file with the checker's own code, writes no listing, and exits 1 when any
// file has a message.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "ci/baseline.h"
#include "ci/companions.h"
#include "ci/findings.h"
#include "ci/fix_files.h"
#include "ci/options.h"
#include "front/graph.h"
#include "front/graph_writer.h"
#include "front/program.h"
#include "front/results.h"
#include "front/version.h"
#include "io/io.h"
#include "io/listing_file.h"
#include "io/system.h"
#include "io/whole_file.h"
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

/// Says `what` on standard error, its control bytes shown in caret
/// notation: it may quote a file name or a line, which are anyone's bytes.
/// A text shown so already reads the same.
void Complain(const std::string& what) {
  WriteAllTo(STDERR_FILENO,
             "topicvet-ci: " + topicvet::ShowControlBytes(what) + "\n");
}

/// True when the file of status `out` is one of the inputs, through links
/// too.
bool IsOneOf(const topicvet::SysStatus& out,
             const std::vector<std::string>& files) {
  topicvet::Io unfaulted;
  for (const std::string& file : files) {
    topicvet::SysStatus in;
    // Standard input is the file it reads, when it reads one.
    int got = topicvet::IsStandardInput(file)
                  ? topicvet::SysFstat(unfaulted, STDIN_FILENO, &in)
                  : topicvet::SysStat(unfaulted, file.c_str(), &in);
    if (got == 0 && topicvet::SameFile(in, out)) return true;
  }
  return false;
}

/// True when `path` names one of the inputs.
bool IsAnInput(const std::string& path, const std::vector<std::string>& files) {
  topicvet::SysStatus out;
  topicvet::Io unfaulted;
  return topicvet::SysStat(unfaulted, path.c_str(), &out) == 0 &&
         IsOneOf(out, files);
}

/// Puts `text` in place of the file `path` (see ReplaceWholeFile). False,
/// with the reason in errno, when that cannot be done.
bool ReplaceFile(const std::string& path, const std::string& text) {
  topicvet::Io io;
  int error = topicvet::ReplaceWholeFile(io, path, text);
  errno = error;
  return error == 0;
}

/// True when `path` holds something other than a baseline that topicvet-ci
/// wrote: a help source named by mistake, say. An empty file is none.
bool IsSomethingElse(const std::string& path) {
  topicvet::Io unfaulted;
  int fd = topicvet::SysOpen(unfaulted, path.c_str(),
                             O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char head[topicvet::kBaselineHeader.size()];
  ssize_t got = topicvet::SysRead(unfaulted, fd, head, sizeof head);
  topicvet::SysClose(unfaulted, fd);
  return got > 0 && std::string_view(head, static_cast<std::size_t>(got)) !=
                        topicvet::kBaselineHeader;
}

/// The name `file` goes by in reports: its path made plain, or the name
/// given to standard input.
std::string ShownName(const CiOptions& options, const std::string& file) {
  return topicvet::NormalPath(
      topicvet::IsStandardInput(file) ? options.stdin_name : file);
}

/// Where the graph of `file` goes in `dir`: its name, with the format's
/// suffix, made unique among the graphs written so far.
std::string GraphPath(const std::string& dir, const std::string& file,
                      std::string_view suffix,
                      std::vector<std::string>& written) {
  std::string base = topicvet::NormalPath(file);
  std::size_t slash = base.rfind('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  std::string path = dir + "/" + base + std::string(suffix);
  for (int n = 2;
       std::find(written.begin(), written.end(), path) != written.end(); ++n) {
    path = dir;
    path.append("/").append(base).append("-").append(std::to_string(n));
    path.append(suffix);
  }
  written.push_back(path);
  return path;
}

/// Draws the topic graph of `file`: to standard output, or into the -o
/// directory. False, with a word on standard error, when it cannot.
bool WriteGraph(const CiOptions& options, const std::string& file,
                const topicvet::WholeSource& w,
                std::vector<std::string>& written) {
  // A focus on no topic would draw an empty graph that looks like a help
  // with no links: refused, as an unknown --root is.
  if (!options.focus.empty() &&
      topicvet::NodeOf(w.graph, options.focus) == topicvet::kNoNode) {
    Complain(topicvet::ShowControlBytes(ShownName(options, file) +
                                        ": --focus names no topic: '" +
                                        options.focus + "'"));
    return false;
  }
  std::string text =
      topicvet::TopicGraphDot(ShownName(options, file), w.graph, w.starts,
                              options.focus, options.depth);
  bool svg = options.format == topicvet::ReportFormat::kSvg;
  if (svg) {
    std::string drawn, error;
    if (!topicvet::RenderSvg(text, drawn, error)) {
      if (error.starts_with("the graph has")) {
        error += "; use --focus, or --format=dot";
      }
      Complain(error);
      return false;
    }
    text = std::move(drawn);
  }
  if (options.output_dir.empty()) return WriteAllTo(STDOUT_FILENO, text);
  if (topicvet::SysMakeFolder(options.output_dir.c_str()) != 0 &&
      errno != EEXIST) {
    Complain("cannot make the directory '" + options.output_dir +
             "': " + topicvet::SysErrorText(errno));
    return false;
  }
  std::string path = GraphPath(options.output_dir, ShownName(options, file),
                               svg ? ".svg" : ".dot", written);
  if (IsAnInput(path, options.files)) {
    Complain("cannot write '" + path +
             "': " + std::string(topicvet::kIsTheInput));
    return false;
  }
  if (!ReplaceFile(path, text)) {
    Complain("cannot write '" + path + "': " + topicvet::SysErrorText(errno));
    return false;
  }
  return true;
}

/// True when standard output is a regular file that is one of the inputs:
/// the report would write over what it reports on.
bool OutputIsAnInput(const std::vector<std::string>& files) {
  topicvet::SysStatus out;
  topicvet::Io unfaulted;
  return topicvet::SysFstat(unfaulted, STDOUT_FILENO, &out) == 0 &&
         S_ISREG(out.st_mode) && IsOneOf(out, files);
}

/// Notes on standard error each fault of a fixed kind left as it is.
void SayLeft(const std::string& name,
             std::span<const topicvet::FixLeft> lefts) {
  for (const topicvet::FixLeft& left : lefts) {
    Complain(topicvet::ShowControlBytes(
        topicvet::LocatedMessagePrefix(name, left.line) + "not fixed (" +
        std::string(topicvet::FixKindInfo(left.kind).name) + "): " + left.why));
  }
}

/// What a fix made, by kind, in the catalogue's order: "3 tabs, 1
/// command-case"; empty when it made nothing.
std::string WhatChanged(const topicvet::FixResult& result) {
  std::string said;
  for (const topicvet::FixInfo& info : topicvet::kFixCatalog) {
    std::size_t n = result.made[static_cast<std::size_t>(info.kind)];
    if (n == 0) continue;
    if (!said.empty()) said += ", ";
    said +=
        std::to_string(n) + " " + std::string(n == 1 ? info.one : info.name);
  }
  return said;
}

/// --diff: the fixes of every file as one unified diff; nothing changes.
int ShowDiffs(const CiOptions& options) {
  if (!topicvet::CanDiff()) {
    Complain(
        "--diff needs the dtl library, which this topicvet-ci was "
        "built without");
    return kTrouble;
  }
  int status = kClean;
  for (const std::string& file : options.files) {
    topicvet::Io io;
    topicvet::FileFix fix;
    std::string error;
    std::string name = ShownName(options, file);
    if (topicvet::IsStandardInput(file)) {
      if (int failed = topicvet::ReadAll(io, STDIN_FILENO, fix.original);
          failed != 0) {
        Complain(
            topicvet::ShowControlBytes(name) +
            ": cannot read standard input: " + topicvet::SysErrorText(failed));
        status = kTrouble;
        continue;
      }
    } else if (!topicvet::ReadForFixing(io, file, fix, error, false)) {
      Complain(topicvet::ShowControlBytes(file) + ": " + error);
      status = kTrouble;
      continue;
    }
    topicvet::FixResult result =
        topicvet::FixToTheEnd(fix.original, options.fixes);
    SayLeft(name, result.left);
    if (!result.Changes(fix.original)) continue;
    std::string diff = topicvet::UnifiedDiff(name, fix.original, result.fixed);
    if (!WriteAllTo(STDOUT_FILENO, diff)) return kTrouble;
    if (status == kClean) status = kFound;
  }
  return status;
}

/// --fix: every file rewritten with its fixes, or none of them.
int FixFiles(const CiOptions& options) {
  std::vector<topicvet::FileFix> fixes;
  std::vector<std::string> said;
  bool refused = false;
  for (const std::string& file : options.files) {
    topicvet::Io io;
    topicvet::FileFix fix;
    std::string error;
    if (!topicvet::ReadForFixing(io, file, fix, error)) {
      Complain(topicvet::ShowControlBytes(file) + ": " + error);
      refused = true;
      continue;
    }
    topicvet::FixResult result =
        topicvet::FixToTheEnd(fix.original, options.fixes);
    SayLeft(ShownName(options, file), result.left);
    if (std::string changed = WhatChanged(result); !changed.empty()) {
      said.push_back(ShownName(options, file) + ": fixed " + changed);
    }
    fix.fixed = std::move(result.fixed);
    fixes.push_back(std::move(fix));
  }
  if (refused) {
    Complain("no file was fixed");
    return kTrouble;
  }
  topicvet::Io io;
  std::string error;
  if (!topicvet::ReplaceFixedFiles(io, fixes, error)) {
    Complain(topicvet::ShowControlBytes(error));
    return kTrouble;
  }
  // Said once every file is in place: what each one now holds.
  for (const std::string& line : said) Complain(line);
  return kClean;
}

/// The worse of two statuses: trouble over messages found over clean.
int Worse(int a, int b) { return a > b ? a : b; }

/// What the check of one file gave the report.
struct FileReport {
  /// Its findings, in topicvet's order, then the companions'.
  std::vector<Finding> shown;
  int status = kClean;
  /// It could not be opened, or not read to its end.
  bool unread = false;
};

/// The summary's heading goes before the first message of the summary, as
/// topicvet writes it, while an undefined entry is left to introduce.
void PlaceHeading(std::vector<Finding>& kept, const Finding& heading) {
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (topicvet::KindInfo(kept[i].record.kind).phase ==
        topicvet::Phase::kSummary) {
      kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(i), heading);
      return;
    }
  }
}

/// Checks `file` as the options ask: its messages less those `baseline`
/// accepts, its graph drawn for the graph formats, and the companions'
/// findings. Every message, accepted or not, goes to `all` when it is
/// kept for a baseline to write.
FileReport CheckOneFile(const CiOptions& options, const std::string& file,
                        topicvet::Baseline& baseline, std::vector<Finding>* all,
                        std::vector<std::string>& graphs_written) {
  FileReport report;
  bool graph_format = options.format == topicvet::ReportFormat::kDot ||
                      options.format == topicvet::ReportFormat::kSvg;
  bool want_graph = options.reachability || graph_format;
  topicvet::WholeSource source;
  topicvet::FileCheck check =
      topicvet::IsStandardInput(file)
          ? topicvet::CheckStandardInputForCi(ShownName(options, file),
                                              want_graph, options.hints, source)
          : topicvet::CheckForCi(file, want_graph, options.hints, source);
  if (!check.opened || check.failure.failed) {
    report.status = kTrouble;
    report.unread = true;
  }
  if (check.opened && want_graph)
    topicvet::TakeGraph(check, options.roots, graph_format, source);
  if (graph_format && check.opened &&
      !WriteGraph(options, file, source, graphs_written)) {
    report.status = kTrouble;
  }
  std::vector<Finding>& kept = report.shown;
  kept.reserve(check.messages.size());
  bool undefined_left = false;
  Finding heading;
  bool has_heading = false;
  for (topicvet::MessageRecord& record : check.messages) {
    Finding f{ShownName(options, file), nullptr, std::move(record), {}};
    f.shown = topicvet::ShowControlBytes(f.record.text);
    if (f.record.kind == topicvet::MessageKind::kUndefinedEntries) {
      heading = f;
      has_heading = true;
      continue;
    }
    if (options.reachability && topicvet::IsStartNeverUsed(f.record, source))
      continue;
    if (all != nullptr) all->push_back(f);
    if (topicvet::IsResultFinding(f) && topicvet::Accepted(baseline, f))
      continue;
    if (f.record.kind == topicvet::MessageKind::kUndefinedEntry) {
      undefined_left = true;
    }
    if (topicvet::IsResultFinding(f)) {
      report.status = Worse(report.status, kFound);
    }
    kept.push_back(std::move(f));
  }
  if (has_heading && undefined_left) PlaceHeading(kept, heading);
  std::vector<Finding> companions;
  if (check.opened && options.hints)
    companions =
        topicvet::HintsOf(ShownName(options, file), source, options.encoding);
  if (check.opened && options.reachability) {
    for (Finding& f :
         topicvet::ReachabilityOf(ShownName(options, file), source)) {
      // A start topic that names no entry: the file cannot be checked as
      // asked.
      if (f.rule->error) report.status = kTrouble;
      companions.push_back(std::move(f));
    }
  }
  for (Finding& f : companions) {
    if (all != nullptr) all->push_back(f);
    if (topicvet::Accepted(baseline, f)) continue;
    report.status = Worse(report.status, kFound);
    kept.push_back(std::move(f));
  }
  if (check.failure.failed) Complain(topicvet::RuntimeErrorLine(check.failure));
  return report;
}

/// Says on standard error each entry of the baseline that matched nothing.
void SayUnmatched(const CiOptions& options,
                  const topicvet::Baseline& baseline) {
  for (const topicvet::Baseline::Entry& entry : baseline.entries) {
    if (entry.matched) continue;
    Complain(topicvet::ShowControlBytes(options.ignore_file) + ":" +
             std::to_string(entry.line_number) + ": matched no message: " +
             (entry.file.empty() ? ""
                                 : topicvet::ShowControlBytes(
                                       topicvet::BaselineFileName(entry.file)) +
                                       ": ") +
             topicvet::ShowControlBytes(entry.text));
  }
}

/// Writes every message in `all` as the baseline the options name, never
/// over an input or a file that is no baseline. False after a complaint.
bool WriteBaseline(const CiOptions& options, const std::vector<Finding>& all) {
  const std::string& path = options.write_baseline;
  if (IsAnInput(path, options.files)) {
    Complain("cannot write the baseline '" + path +
             "': " + std::string(topicvet::kIsTheInput));
    return false;
  }
  if (IsSomethingElse(path)) {
    Complain("cannot write the baseline '" + path +
             "': it holds something else than a baseline");
    return false;
  }
  if (!ReplaceFile(path, topicvet::BaselineText(all))) {
    Complain("cannot write the baseline '" + path +
             "': " + topicvet::SysErrorText(errno));
    return false;
  }
  return true;
}

/// Writes the report of `shown` to standard output as it is made, so that
/// a long one is never held whole; after a failed write the rest is
/// dropped. False after a complaint.
bool WriteReportOut(const CiOptions& options, const topicvet::Decoder& decoder,
                    const std::vector<Finding>& shown) {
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
             topicvet::SysErrorText(errno));
  }
  return written;
}

/// Appends the table of `shown` to the step summary `path`. False after a
/// complaint.
bool AppendStepSummary(const char* path, const topicvet::Decoder& decoder,
                       const std::vector<Finding>& shown) {
  std::string table;
  topicvet::WriteStepSummary(decoder, shown, table);
  // Without blocking: a FIFO that nobody reads fails at once (ENXIO)
  // rather than holding the run forever.
  topicvet::Io io;
  int fd = topicvet::SysOpen(
      io, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0 || !WriteAllTo(fd, table) || topicvet::SysClose(io, fd) != 0) {
    Complain("cannot write the step summary: " +
             std::string(topicvet::SysErrorText(errno)));
    return false;
  }
  return true;
}

int Run(const CiOptions& options) {
  // Before a diff or a fix too: neither writes into what it reads.
  if (OutputIsAnInput(options.files)) {
    // As topicvet refuses it, with the same line.
    topicvet::Io io;
    topicvet::RecordFailure(io, topicvet::kSameFileError, "write",
                            "standard output", true, topicvet::kIsTheInput);
    WriteAllTo(STDERR_FILENO, topicvet::RuntimeErrorLine(io.failure) + "\n");
    return kTrouble;
  }
  if (options.diff) return ShowDiffs(options);
  if (options.fix) {
    if (int status = FixFiles(options); status != kClean) return status;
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
    std::vector<std::string> names;
    for (const std::string& file : options.files) {
      names.push_back(ShownName(options, file));
    }
    if (!topicvet::ReadBaseline(options.ignore_file, names, baseline, error)) {
      Complain(error);
      return kTrouble;
    }
  }

  int status = kClean;
  std::vector<std::string> graphs_written;
  std::vector<Finding> shown;
  // Every message, accepted or not, only for a baseline to write.
  std::vector<Finding> all;
  bool keep_all = !options.write_baseline.empty();
  // The first file that could not be read: a baseline without its
  // messages would accept too little, and is not written.
  const std::string* unread = nullptr;
  for (const std::string& file : options.files) {
    FileReport report = CheckOneFile(options, file, baseline,
                                     keep_all ? &all : nullptr, graphs_written);
    status = Worse(status, report.status);
    if (report.unread && unread == nullptr) unread = &file;
    shown.insert(shown.end(), std::make_move_iterator(report.shown.begin()),
                 std::make_move_iterator(report.shown.end()));
  }
  SayUnmatched(options, baseline);

  topicvet::Decoder decoder{options.encoding};
  if (keep_all && unread != nullptr) {
    Complain("cannot write the baseline '" + options.write_baseline + "': '" +
             topicvet::ShowControlBytes(*unread) +
             "' could not be read; the baseline is kept as it was");
  } else if (keep_all) {
    if (!WriteBaseline(options, all)) return kTrouble;
    // Every message is in the baseline now: none is left to fail on.
    if (status == kFound) status = kClean;
  }
  // The graph formats drew their graphs already: their messages count in
  // the status only.
  bool graph_format = options.format == topicvet::ReportFormat::kDot ||
                      options.format == topicvet::ReportFormat::kSvg;
  if (!graph_format && !WriteReportOut(options, decoder, shown)) {
    return kTrouble;
  }
  if (summarize && !AppendStepSummary(step_summary, decoder, shown)) {
    return kTrouble;
  }
  return status;
}

/// The longest list of files read: a million names of 64 bytes, far past
/// any repository's help sources, and a bound on what a stray pipe can make
/// the gate hold.
constexpr std::size_t kMostListBytes = std::size_t{64} << 20;

int Main(int argc, char** argv) {
  CiOptions options;
  std::string error;
  std::vector<bool> wildcards;
  std::vector<std::string> words =
      topicvet::SysArguments(argc, argv, wildcards);
  std::vector<const char*> args;
  args.reserve(words.size());
  for (const std::string& word : words) args.push_back(word.c_str());
  if (!topicvet::ParseOptions(args, options, error, &wildcards)) {
    Complain(error);
    WriteAllTo(STDERR_FILENO,
               "Try 'topicvet-ci --help' for more information.\n");
    return kTrouble;
  }
  if (options.show_help) {
    return WriteAllTo(STDOUT_FILENO, topicvet::CiHelp()) ? kClean : kTrouble;
  }
  if (options.show_version) {
    return WriteAllTo(STDOUT_FILENO, topicvet::VersionText("topicvet-ci"))
               ? kClean
               : kTrouble;
  }
  if (options.files0_given) {
    // The names come whole from a file or a pipe: `git ls-files -z | ...`
    // gives the run's own status, where xargs would hide it.
    topicvet::Io io;
    std::string list;
    int failed = options.files0_from == "-"
                     ? topicvet::ReadAll(io, STDIN_FILENO, list, kMostListBytes)
                     : topicvet::ReadWholeFile(io, options.files0_from, list,
                                               kMostListBytes);
    if (failed != 0) {
      Complain("cannot read the list of files " + options.files0_from + ": " +
               topicvet::SysErrorText(failed));
      return kTrouble;
    }
    if (!topicvet::ReadFileList(list, options.files, error) ||
        !topicvet::CheckStandardInput(options, error)) {
      Complain(error);
      return kTrouble;
    }
    // An empty list checks nothing, as a commit of no help source does.
    if (options.files.empty()) return kClean;
  }
  return Run(options);
}
}  // namespace

int main(int argc, char** argv) {
  return topicvet::RunCompanion("topicvet-ci",
                                [&] { return Main(argc, argv); });
}
