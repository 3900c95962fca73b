#ifndef TOPICVET_CI_OPTIONS_H_
#define TOPICVET_CI_OPTIONS_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ci/findings.h"
#include "front/fixes.h"

namespace topicvet {

/// What the command line asks of topicvet-ci.
struct CiOptions {
  ReportFormat format = ReportFormat::kText;
  std::string encoding = "utf-8";
  /// A baseline of accepted messages; empty for none.
  std::string ignore_file;
  /// Where to write today's messages as a baseline; empty for nowhere.
  std::string write_baseline;
  /// Report the editor server's hints too, as warnings.
  bool hints = false;
  /// Report entries that no chain of links from the start topics reaches.
  bool reachability = false;
  /// The start topics; none: each file's first entry.
  std::vector<std::string> roots;
  /// For the graph formats: where to write one file an input; the topic
  /// whose neighbourhood alone is drawn, and how many links away.
  std::string output_dir;
  std::string focus;
  std::size_t depth = 1;
  /// --fix: rewrite each file with these fixes first; --diff: show them
  /// as a unified diff instead, and change nothing.
  bool fix = false;
  bool diff = false;
  FixOptions fixes;
  /// --fix named its kinds: --diff makes those, and not the default ones.
  bool fixes_named = false;
  bool show_help = false;
  bool show_version = false;
  std::vector<std::string> files;
  /// --files0-from: a file (`-`: standard input) of the names to check,
  /// each ended by a NUL, in place of the operands.
  std::string files0_from;
  /// The name that standard input, the file `-`, goes by in messages.
  std::string stdin_name = "-";
  bool files0_given = false;
  bool stdin_name_given = false;
};

/// Whether `file`, a name to check, is standard input.
inline bool IsStandardInput(const std::string& file) { return file == "-"; }

/// Refuses standard input where it cannot serve, once the names to check
/// are known: named twice, to be fixed in place, or as a source beside a
/// list of names that standard input gives; and --stdin-name with no `-`.
/// False, with the reason in `error`.
bool CheckStandardInput(const CiOptions& options, std::string& error);

/// Splits `list`, names each ended by a NUL (the last one may lack it),
/// into `names`. False, with the complaint in `error`, for an empty name.
bool ReadFileList(std::string_view list, std::vector<std::string>& names,
                  std::string& error);

/// Reads the arguments after the program's name into `options`. False, with
/// the complaint in `error`, when they are not usable. With `wildcards`
/// (by argument: a `*` or `?` left for the program to expand, as
/// SysArguments tells), each such file operand stands for the names it
/// matches; an option's value is never expanded.
bool ParseOptions(std::span<const char* const> args, CiOptions& options,
                  std::string& error,
                  const std::vector<bool>* wildcards = nullptr);

/// The --help text.
std::string CiHelp();

}  // namespace topicvet

#endif  // TOPICVET_CI_OPTIONS_H_
