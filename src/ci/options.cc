#include "ci/options.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front/arguments.h"
#include "front/encoding.h"
#include "front/fixes.h"
#include "io/system.h"

namespace topicvet {

namespace {

// The fixes' names come from their catalogue: a fix added there is offered
// here, filled into the option's column as the rest of the text is.
constexpr std::size_t kDescriptionColumn = 25;
// Counted in bytes without the newline; a line of exactly this length is still allowed.
constexpr std::size_t kLineWidth = 72;

/// `words` filled into lines of at most kLineWidth bytes, the first going
/// on after `start` and the rest indented to the descriptions' column.
std::string Filled(std::string start, const std::vector<std::string>& words) {
  std::string out;
  std::string line = std::move(start);
  // True while the line holds no word yet: the next word then follows `start` or the indent
  // without a space, and a word too long for one line does not leave a blank line before it.
  bool fresh = true;
  for (const std::string& word : words) {
    // The 1 is the joining space. In the --fix text, which starts after 25 bytes, `what` brings
    // the line to 71; `is` would make it 74, so it opens the next line.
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
  // These words hold as long as every fix but the last in the catalogue is made by default.
  for (std::string_view word :
       {"(all", "but", "the", "last", "by", "default)"}) {
    words.emplace_back(word);
  }
  return Filled("  --fix[=KINDS]          ", words);
}

}  // namespace

std::string CiHelp() {
  return "Usage: topicvet-ci [OPTION]... FILE...\n"
         "  or:  topicvet-ci [OPTION]... --files0-from=FILE\n"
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
         "  --files0-from=FILE     check the files named in FILE (- for "
         "standard\n"
         "                         input), each name ended by a NUL\n"
         "  --stdin-name=NAME      the name in messages of standard input, "
         "the\n"
         "                         FILE - (default -)\n"
         "      --help             display this help and exit\n"
         "      --version          output version information and exit\n"
         "\n"
         "Exit status: 0 when no file has a message, 1 when any has one, 2 "
         "when a\n"
         "file cannot be read or the run fails.\n";
}

namespace {

/// A number from `least` to `most` as an option's value.
bool NumberIn(const std::string& value, bool missing, std::size_t least,
              std::size_t most, std::size_t& number) {
  // from_chars takes no leading space or sign, and leaves `number` alone when the text is no
  // number or too large for the type. A number that parses is stored before its range is checked:
  // --depth=1001 fails with 1001 already in the options.
  auto [end, failure] =
      std::from_chars(value.data(), value.data() + value.size(), number);
  // The parse must reach the end of the value, so `8x` is refused.
  return !missing && failure == std::errc() &&
         end == value.data() + value.size() && number >= least &&
         number <= most;
}

/// A value the option keeps as it is: `field` of the options.
template <std::string CiOptions::*field>
bool KeepValue(CiOptions& o, std::string_view arg, const std::string& value,
               bool missing, std::string& error) {
  // The complaint names the option without its value. An empty value passes: `--ignore=` stores an
  // empty string, the same as no baseline.
  if (!ValueGiven(missing, arg.substr(0, arg.find('=')), error)) return false;
  o.*field = value;
  return true;
}

// Gives a flag the signature that `take` needs. It cannot fail, since FindOption matches a kNone
// row only on the whole argument: --hints=yes finds no row and is refused as unrecognized.
template <bool CiOptions::*field>
bool SetFlag(CiOptions& o, std::string_view, const std::string&, bool,
             std::string&) {
  o.*field = true;
  return true;
}

// One row an option, in the order they are tried; a row's `take` says
// what a value must be.
constexpr OptionRow<CiOptions> kCiOptionTable[] = {
    {"--help", ValueForm::kNone, SetFlag<&CiOptions::show_help>},
    {"--version", ValueForm::kNone, SetFlag<&CiOptions::show_version>},
    {"--hints", ValueForm::kNone, SetFlag<&CiOptions::hints>},
    {"--reachability", ValueForm::kNone, SetFlag<&CiOptions::reachability>},
    // --fix takes its kinds only after '=', so that a file may follow it.
    {"--fix", ValueForm::kJoined,
     [](CiOptions& o, std::string_view arg, const std::string& kinds, bool,
        std::string& error) {
       // `kinds` is empty for both `--fix` and `--fix=`, so only `arg` tells them apart.
       if (arg != "--fix" && kinds.empty()) {
         error = "option '--fix=' names no fix";
         return false;
       }
       // The first --fix starts from a new FixOptions but carries over the tab width, which lives
       // in the same struct and may have been set by an earlier --tab-width. A later --fix goes on
       // from what the earlier ones left.
       if (!o.fixes_named) {
         std::size_t tab_width = o.fixes.tab_width;
         o.fixes = FixOptions{};
         o.fixes.tab_width = tab_width;
       }
       if (!ParseFixNames(kinds, o.fixes, error)) return false;
       o.fix = true;
       // Set by a bare --fix too, so that a --diff beside it does not bring in DefaultFixes.
       o.fixes_named = true;
       return true;
     }},
    {"--diff", ValueForm::kNone, SetFlag<&CiOptions::diff>},
    {"--format", ValueForm::kJoinedOr,
     [](CiOptions& o, std::string_view, const std::string& value, bool missing,
        std::string& error) {
       if (!ValueGiven(missing, "--format", error)) return false;
       for (const ReportFormatInfo& f : kReportFormats) {
         if (value == f.name) {
           o.format = f.format;
           return true;
         }
       }
       error = "invalid format '" + value + "' (" + ReportFormatNames() + ")";
       return false;
     }},
    {"--encoding", ValueForm::kJoinedOr,
     [](CiOptions& o, std::string_view, const std::string& value, bool missing,
        std::string& error) {
       if (!ValueGiven(missing, "--encoding", error)) return false;
       if (std::string problem = EncodingProblem(value); !problem.empty()) {
         error = problem;
         return false;
       }
       o.encoding = value;
       return true;
     }},
    {"--ignore", ValueForm::kJoinedOr, KeepValue<&CiOptions::ignore_file>},
    {"--stdin-name", ValueForm::kJoinedOr,
     [](CiOptions& o, std::string_view, const std::string& value, bool missing,
        std::string& error) {
       if (!ValueGiven(missing, "--stdin-name", error)) return false;
       if (value.empty()) {
         error = "--stdin-name needs a name";
         return false;
       }
       o.stdin_name = value;
       o.stdin_name_given = true;
       return true;
     }},
    {"--write-baseline", ValueForm::kJoinedOr,
     KeepValue<&CiOptions::write_baseline>},
    {"--root", ValueForm::kJoinedOr,
     [](CiOptions& o, std::string_view, const std::string& value, bool missing,
        std::string& error) {
       if (!ValueGiven(missing, "--root", error)) return false;
       // Each --root adds a name, in the order given, where a second --format or --focus replaces
       // the first.
       o.roots.push_back(value);
       return true;
     }},
    {"--focus", ValueForm::kJoinedOr, KeepValue<&CiOptions::focus>},
    {"--depth", ValueForm::kJoinedOr,
     [](CiOptions& o, std::string_view, const std::string& value, bool missing,
        std::string& error) {
       if (!NumberIn(value, missing, 0, 1000, o.depth)) {
         error = "option '--depth' takes a number from 0 to 1000";
         return false;
       }
       return true;
     }},
    {"--tab-width", ValueForm::kJoinedOr,
     [](CiOptions& o, std::string_view, const std::string& value, bool missing,
        std::string& error) {
       if (!NumberIn(value, missing, 1, 64, o.fixes.tab_width)) {
         error = "option '--tab-width' takes a number from 1 to 64";
         return false;
       }
       return true;
     }},
    {"--files0-from", ValueForm::kJoinedOr,
     [](CiOptions& o, std::string_view, const std::string& value, bool missing,
        std::string& error) {
       if (!ValueGiven(missing, "--files0-from", error, "a file")) return false;
       // `--files0-from=` does have a value, though an empty one, so ValueGiven lets it through to
       // here.
       if (value.empty()) {
         error = "option '--files0-from' names no file";
         return false;
       }
       o.files0_from = value;
       o.files0_given = true;
       return true;
     }},
    {"-o", ValueForm::kJoinedOr,
     [](CiOptions& o, std::string_view, const std::string& value, bool missing,
        std::string& error) {
       // This row takes `-o DIR` and `-o=DIR`; `-oDIR` matches no row and is refused as
       // unrecognized.
       if (!ValueGiven(missing, "-o", error, "a directory")) return false;
       o.output_dir = value;
       return true;
     }},
};

}  // namespace

bool ParseOptions(std::span<const char* const> args, CiOptions& options,
                  std::string& error, const std::vector<bool>* wildcards) {
  std::vector<std::size_t> operand_at;
  if (!ReadCommandLine<CiOptions>(args, kCiOptionTable, "unrecognized option",
                                  options, options.files, error, &operand_at)) {
    return false;
  }
  if (wildcards != nullptr) {
    std::vector<std::string> files;
    for (std::size_t k = 0; k < options.files.size(); ++k) {
      std::size_t at = operand_at[k];
      if (at < wildcards->size() && (*wildcards)[at]) {
        for (std::string& name : SysExpandWildcards(options.files[k])) {
          files.push_back(std::move(name));
        }
      } else {
        files.push_back(std::move(options.files[k]));
      }
    }
    options.files = std::move(files);
  }
  bool graph = options.format == ReportFormat::kDot ||
               options.format == ReportFormat::kSvg;
  if (graph && options.files.size() > 1 && options.output_dir.empty()) {
    error = "the dot and svg formats of several files need -o DIR";
    return false;
  }
  if (options.diff && !options.fixes_named) {
    std::size_t tab_width = options.fixes.tab_width;
    options.fixes = DefaultFixes();
    options.fixes.tab_width = tab_width;
  }
  // What the report counts as a message, the fixes' check counts too.
  options.fixes.count_hints = options.hints;
  if ((options.fix || options.diff) &&
      (graph || !options.write_baseline.empty())) {
    error = "--fix and --diff report no graph and write no baseline";
    return false;
  }
  if (options.files0_given && !options.files.empty()) {
    error = "file operands cannot be combined with --files0-from";
    return false;
  }
  if (options.files.empty() && !options.files0_given && !options.show_help &&
      !options.show_version) {
    error = "missing file operand";
    return false;
  }
  return options.files0_given || CheckStandardInput(options, error);
}

bool CheckStandardInput(const CiOptions& options, std::string& error) {
  auto from_stdin = static_cast<std::size_t>(std::count_if(
      options.files.begin(), options.files.end(), IsStandardInput));
  if (from_stdin > 1) {
    error = "standard input ('-') is named more than once";
    return false;
  }
  if (from_stdin == 0) {
    if (options.stdin_name_given) {
      error = "--stdin-name names standard input ('-'), which is not checked";
      return false;
    }
    return true;
  }
  if (options.fix) {
    error =
        "--fix writes each file in place, and standard input ('-') has "
        "none: --diff shows its fixes";
    return false;
  }
  if (options.files0_given && options.files0_from == "-") {
    error =
        "standard input ('-') gives the list of files, and cannot be "
        "checked as one of them";
    return false;
  }
  return true;
}

bool ReadFileList(std::string_view list, std::vector<std::string>& names,
                  std::string& error) {
  while (!list.empty()) {
    // Without a NUL `end` is npos, and substr then takes all that is left as the last name.
    std::size_t end = list.find('\0');
    std::string_view name = list.substr(0, end);
    // A NUL at the start or two in a row give an empty name. Any names before it are already in
    // `names`, which the caller should not use after a failure.
    if (name.empty()) {
      error = "invalid zero-length file name in the --files0-from list";
      return false;
    }
    names.emplace_back(name);
    if (end == std::string_view::npos) break;
    // The NUL goes with its name, so a closing NUL leaves the list empty and ends the loop, rather
    // than making one more, empty name.
    list.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace topicvet
