#include "ci/options.h"

#include <string_view>

#include "front/encoding.h"

namespace topicvet {

const char* const kCiHelp =
    "Usage: topicvet-ci [OPTION]... FILE...\n"
    "Check each help source FILE as topicvet does, without writing\n"
    "topicvet.out, and report its messages for CI and commit hooks.\n"
    "\n"
    "  --format=FORMAT        text (the default), json, sarif or github\n"
    "  --encoding=NAME        the help sources' encoding, for json, sarif\n"
    "                         and github (default utf-8; for example cp437)\n"
    "  --ignore=FILE          accept the messages listed in FILE\n"
    "  --write-baseline=FILE  write today's messages to FILE as a baseline\n"
    "  --hints                report the editor server's hints as warnings\n"
    "      --help             display this help and exit\n"
    "      --version          output version information and exit\n"
    "\n"
    "Exit status: 0 when no file has a message, 1 when any has one, 2 when a\n"
    "file cannot be read or the run fails.\n";

namespace {

/// The value of `--name=VALUE` or `--name VALUE` at args[i]; advances `i`
/// past a separate value. False when `arg` is not this option.
bool OptionValue(std::span<const char* const> args, std::size_t& i,
                 std::string_view name, std::string& value, bool& missing) {
  std::string_view arg = args[i];
  if (!arg.starts_with(name)) return false;
  std::string_view rest = arg.substr(name.size());
  if (rest.starts_with('=')) {
    value = rest.substr(1);
    return true;
  }
  if (!rest.empty()) return false;
  if (i + 1 >= args.size()) {
    missing = true;
    return true;
  }
  value = args[++i];
  return true;
}

}  // namespace

bool ParseOptions(std::span<const char* const> args, CiOptions& options,
                  std::string& error) {
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (only_files || arg == "-" || !arg.starts_with("-")) {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    if (arg == "--help") {
      options.show_help = true;
      continue;
    }
    if (arg == "--version") {
      options.show_version = true;
      continue;
    }
    if (arg == "--hints") {
      options.hints = true;
      continue;
    }
    std::string value;
    bool missing = false;
    if (OptionValue(args, i, "--format", value, missing)) {
      if (missing) {
        error = "option '--format' requires an argument";
        return false;
      }
      if (value == "text") {
        options.format = ReportFormat::kText;
      } else if (value == "json") {
        options.format = ReportFormat::kJson;
      } else if (value == "sarif") {
        options.format = ReportFormat::kSarif;
      } else if (value == "github") {
        options.format = ReportFormat::kGithub;
      } else {
        error = "invalid format '" + value + "' (text, json, sarif or github)";
        return false;
      }
    } else if (OptionValue(args, i, "--encoding", value, missing)) {
      if (missing) {
        error = "option '--encoding' requires an argument";
        return false;
      }
      if (std::string problem = EncodingProblem(value); !problem.empty()) {
        error = problem;
        return false;
      }
      options.encoding = value;
    } else if (OptionValue(args, i, "--ignore", value, missing)) {
      if (missing) {
        error = "option '--ignore' requires an argument";
        return false;
      }
      options.ignore_file = value;
    } else if (OptionValue(args, i, "--write-baseline", value, missing)) {
      if (missing) {
        error = "option '--write-baseline' requires an argument";
        return false;
      }
      options.write_baseline = value;
    } else {
      error = "unrecognized option '" + std::string(arg) + "'";
      return false;
    }
  }
  if (options.files.empty() && !options.show_help && !options.show_version) {
    error = "missing file operand";
    return false;
  }
  return true;
}

}  // namespace topicvet
