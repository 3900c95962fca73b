#include "ci/options.h"

#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front/arguments.h"
#include "front/encoding.h"
#include "front/fixes.h"

namespace topicvet {

namespace {

// The fixes' names come from their catalogue: a fix added there is offered
// here, filled into the option's column as the rest of the text is.
constexpr std::size_t kDescriptionColumn = 25;
constexpr std::size_t kLineWidth = 72;

/// `words` filled into lines of at most kLineWidth bytes, the first going
/// on after `start` and the rest indented to the descriptions' column.
std::string Filled(std::string start, const std::vector<std::string>& words) {
  std::string out;
  std::string line = std::move(start);
  bool fresh = true;
  for (const std::string& word : words) {
    if (!fresh && line.size() + 1 + word.size() > kLineWidth) {
      out += line + "\n";
      line.assign(kDescriptionColumn, ' ');
      fresh = true;
    }
    if (!fresh) line += ' ';
    line += word;
    fresh = false;
  }
  return out + line + "\n";
}

/// The --fix option's lines: what it does, and every fix by name.
std::string FixOptionHelp() {
  // "The last" below is the one fix that is not made by default.
  static_assert(!kFixCatalog[std::size(kFixCatalog) - 1].by_default);
  std::vector<std::string> words;
  for (std::string_view word :
       {"fix", "each", "file", "in", "place", "first,", "then", "report",
        "what", "is", "left;", "KINDS:"}) {
    words.emplace_back(word);
  }
  for (std::size_t i = 0; i < std::size(kFixCatalog); ++i) {
    std::string name(kFixCatalog[i].name);
    if (i + 1 < std::size(kFixCatalog)) name += ',';
    words.push_back(std::move(name));
  }
  for (std::string_view word :
       {"(all", "but", "the", "last", "by", "default)"}) {
    words.emplace_back(word);
  }
  return Filled("  --fix[=KINDS]          ", words);
}

}  // namespace

std::string CiHelp() {
  return "Usage: topicvet-ci [OPTION]... FILE...\n"
         "Check each help source FILE as topicvet does, without writing\n"
         "topicvet.out, and report its messages for CI and commit hooks.\n"
         "\n"
         "  --format=FORMAT        text (the default), json, sarif or github\n"
         "  --encoding=NAME        the help sources' encoding, for json, "
         "sarif\n"
         "                         and github (default utf-8; for example "
         "cp437)\n"
         "  --ignore=FILE          accept the messages listed in FILE\n"
         "  --write-baseline=FILE  write today's messages to FILE as a "
         "baseline\n"
         "  --hints                report the editor server's hints as "
         "warnings\n"
         "  --reachability         report entries no link from the start "
         "reaches\n"
         "  --root=NAME            a start topic (repeatable; default: the "
         "first\n"
         "                         entry)\n"
         "  --format=dot|svg       the topic graph of each file, in Graphviz's "
         "DOT\n"
         "                         or laid out as SVG; -o DIR for several "
         "files\n"
         "  --focus=NAME           draw only the topics near NAME\n"
         "  --depth=N              that many links away (default 1)\n" +
         FixOptionHelp() +
         "  --diff                 print the fixes as a unified diff instead, "
         "and\n"
         "                         change nothing (exit 1 when one is "
         "pending)\n"
         "  --tab-width=N          the tab stops of the tabs fix (default 8)\n"
         "      --help             display this help and exit\n"
         "      --version          output version information and exit\n"
         "\n"
         "Exit status: 0 when no file has a message, 1 when any has one, 2 "
         "when a\n"
         "file cannot be read or the run fails.\n";
}

bool ParseOptions(std::span<const char* const> args, CiOptions& options,
                  std::string& error) {
  bool only_files = false;
  bool fixes_named = false;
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
    if (arg == "--reachability") {
      options.reachability = true;
      continue;
    }
    // --fix takes its kinds only after '=', so that a file may follow it.
    if (arg == "--fix" || arg.starts_with("--fix=")) {
      std::string_view kinds =
          arg == "--fix" ? std::string_view() : arg.substr(6);
      if (arg != "--fix" && kinds.empty()) {
        error = "option '--fix=' names no fix";
        return false;
      }
      if (!fixes_named) {
        std::size_t tab_width = options.fixes.tab_width;
        options.fixes = FixOptions{};
        options.fixes.tab_width = tab_width;
      }
      if (!ParseFixNames(kinds, options.fixes, error)) return false;
      options.fix = true;
      fixes_named = true;
      continue;
    }
    if (arg == "--diff") {
      options.diff = true;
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
      } else if (value == "dot") {
        options.format = ReportFormat::kDot;
      } else if (value == "svg") {
        options.format = ReportFormat::kSvg;
      } else {
        error = "invalid format '" + value +
                "' (text, json, sarif, github, dot or svg)";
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
    } else if (OptionValue(args, i, "--root", value, missing)) {
      if (missing) {
        error = "option '--root' requires an argument";
        return false;
      }
      options.roots.push_back(value);
    } else if (OptionValue(args, i, "--focus", value, missing)) {
      if (missing) {
        error = "option '--focus' requires an argument";
        return false;
      }
      options.focus = value;
    } else if (OptionValue(args, i, "--depth", value, missing)) {
      std::size_t depth = 0;
      auto [end, failure] =
          std::from_chars(value.data(), value.data() + value.size(), depth);
      if (missing || failure != std::errc() ||
          end != value.data() + value.size() || depth > 1000) {
        error = "option '--depth' takes a number from 0 to 1000";
        return false;
      }
      options.depth = depth;
    } else if (OptionValue(args, i, "--tab-width", value, missing)) {
      std::size_t width = 0;
      auto [end, failure] =
          std::from_chars(value.data(), value.data() + value.size(), width);
      if (missing || failure != std::errc() ||
          end != value.data() + value.size() || width < 1 || width > 64) {
        error = "option '--tab-width' takes a number from 1 to 64";
        return false;
      }
      options.fixes.tab_width = width;
    } else if (OptionValue(args, i, "-o", value, missing)) {
      if (missing) {
        error = "option '-o' requires a directory";
        return false;
      }
      options.output_dir = value;
    } else {
      error = "unrecognized option '" + std::string(arg) + "'";
      return false;
    }
  }
  bool graph = options.format == ReportFormat::kDot ||
               options.format == ReportFormat::kSvg;
  if (graph && options.files.size() > 1 && options.output_dir.empty()) {
    error = "the dot and svg formats of several files need -o DIR";
    return false;
  }
  if (options.diff && !fixes_named) {
    std::size_t tab_width = options.fixes.tab_width;
    options.fixes = DefaultFixes();
    options.fixes.tab_width = tab_width;
  }
  if ((options.fix || options.diff) &&
      (graph || !options.write_baseline.empty())) {
    error = "--fix and --diff report no graph and write no baseline";
    return false;
  }
  if (options.files.empty() && !options.show_help && !options.show_version) {
    error = "missing file operand";
    return false;
  }
  return true;
}

}  // namespace topicvet
