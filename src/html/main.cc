// topicvet-html: the help as its readers see it, as a static site or a
// live preview beside the editor.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/arguments.h"
#include "front/encoding.h"
#include "front/program.h"
#include "front/version.h"
#include "html/build.h"
#include "html/preview.h"
#include "html/site_dir.h"
#include "io/io.h"
#include "io/system.h"
#include "state/report.h"

namespace {

using topicvet::SiteOptions;

// The exit statuses of Export and of printing help or the version. Messages of the checker do not
// change them.
constexpr int kWritten = 0;
constexpr int kTrouble = 2;

const char* const kHelp =
    "Usage: topicvet-html [OPTION]... SOURCE -o DIR\n"
    "       topicvet-html --serve [OPTION]... SOURCE\n"
    "Export the help source SOURCE as a site of HTML pages, a page per entry\n"
    "with its links working and the checker's messages on it, or serve it\n"
    "on 127.0.0.1 and rebuild it on every save.\n"
    "\n"
    "  -o, --output=DIR   the site's folder, made when missing; a folder\n"
    "                     that topicvet-html did not make must be empty\n"
    "      --single       one page, with an anchor per entry\n"
    "      --encoding=NAME\n"
    "                     the source's encoding (default utf-8; for example\n"
    "                     cp437); the pages are UTF-8\n"
    "      --root=NAME    a start topic (repeatable; default: the first\n"
    "                     entry)\n"
    "      --no-graph     leave out the topic graph's page\n"
    "      --serve        serve the site and reload open pages on a save\n"
    "      --port=N       with --serve: the port (default: a free one)\n"
    "      --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "Exit status: 0 when the site is written (the checker's messages are in\n"
    "it), 2 when the source cannot be read or the site cannot be written.\n";

// Filled by the rows of kHtmlOptionTable, then checked as a whole by ParseOptions. A `port` of 0
// means that none was given, which works because --port refuses 0 as a value.
struct HtmlOptions {
  std::string source;
  std::string output;
  SiteOptions site;
  bool serve = false;
  int port = 0;
  bool show_help = false;
  bool show_version = false;
};

// Control bytes are made visible before the newline is added, or the newline would be treated as
// one of them. File names and option values can reach this text.
void Say(std::string_view text) {
  std::string line = "topicvet-html: " + topicvet::ShowControlBytes(text);
  line += '\n';
  topicvet::Io io;
  // A failed write to standard error has nowhere left to be reported, so its result is dropped.
  static_cast<void>(
      topicvet::SysWriteAll(io, STDERR_FILENO, line.data(), line.size()));
}

// The member is a template argument, so each flag gets a plain function of the shape the table
// wants. It reaches direct members of HtmlOptions only, which is why --single and --no-graph, kept
// in `site`, have lambdas of their own.
template <bool HtmlOptions::*field>
bool SetFlag(HtmlOptions& o, std::string_view, const std::string&, bool,
             std::string&) {
  o.*field = true;
  return true;
}

// Shared by -o and --output, so a missing value is reported under the long name for both. When the
// option is repeated, the last value wins.
bool TakeOutput(HtmlOptions& o, std::string_view, const std::string& value,
                bool missing, std::string& error) {
  if (!topicvet::ValueGiven(missing, "--output", error)) return false;
  o.output = value;
  return true;
}

// One row an option, in the order they are tried.
constexpr topicvet::OptionRow<HtmlOptions> kHtmlOptionTable[] = {
    {"--help", topicvet::ValueForm::kNone, SetFlag<&HtmlOptions::show_help>},
    {"--version", topicvet::ValueForm::kNone,
     SetFlag<&HtmlOptions::show_version>},
    {"--single", topicvet::ValueForm::kNone,
     [](HtmlOptions& o, std::string_view, const std::string&, bool,
        std::string&) {
       o.site.single = true;
       return true;
     }},
    {"--no-graph", topicvet::ValueForm::kNone,
     [](HtmlOptions& o, std::string_view, const std::string&, bool,
        std::string&) {
       o.site.graph = false;
       return true;
     }},
    {"--serve", topicvet::ValueForm::kNone, SetFlag<&HtmlOptions::serve>},
    {"-o", topicvet::ValueForm::kNext, TakeOutput},
    {"--output", topicvet::ValueForm::kJoinedOr, TakeOutput},
    {"--encoding", topicvet::ValueForm::kJoinedOr,
     [](HtmlOptions& o, std::string_view, const std::string& value,
        bool missing, std::string& error) {
       if (!topicvet::ValueGiven(missing, "--encoding", error)) return false;
       // Checked while the options are read, so a bad name ends the run before the source is
       // opened or a folder made.
       if (std::string problem = topicvet::EncodingProblem(value);
           !problem.empty()) {
         error = problem;
         return false;
       }
       o.site.encoding = value;
       return true;
     }},
    {"--root", topicvet::ValueForm::kJoinedOr,
     [](HtmlOptions& o, std::string_view, const std::string& value,
        bool missing, std::string& error) {
       if (!topicvet::ValueGiven(missing, "--root", error)) return false;
       // Repeats add up in the order given, while a repeated --encoding or --port replaces the
       // earlier value.
       o.site.roots.push_back(value);
       return true;
     }},
    {"--port", topicvet::ValueForm::kJoinedOr,
     [](HtmlOptions& o, std::string_view, const std::string& value,
        bool missing, std::string& error) {
       if (!topicvet::ValueGiven(missing, "--port", error)) return false;
       int port = 0;
       auto [end, ec] =
           std::from_chars(value.data(), value.data() + value.size(), port);
       // All three tests are needed. "80x" parses as 80 but stops before the 'x', so `end` gives
       // it away; an empty value or one too large for an int sets `ec`; "0", "-1" and "70000"
       // parse whole and fail the range.
       if (ec != std::errc() || end != value.data() + value.size() ||
           port < 1 || port > 65535) {
         error = "invalid port '" + value + "' (1 to 65535)";
         return false;
       }
       o.port = port;
       return true;
     }},
};

bool ParseOptions(std::span<const char* const> args, HtmlOptions& options,
                  std::string& error) {
  std::vector<std::string> sources;
  if (!topicvet::ReadCommandLine<HtmlOptions>(args, kHtmlOptionTable,
                                              "unrecognized option", options,
                                              sources, error)) {
    return false;
  }
  if (options.show_help || options.show_version) return true;
  if (sources.size() != 1) {
    error =
        sources.empty() ? "no help source named" : "one help source at a time";
    return false;
  }
  options.source = sources[0];
  if (options.serve && !options.output.empty()) {
    error = "--serve makes a folder of its own; -o is for an export";
    return false;
  }
  if (!options.serve && options.output.empty()) {
    error = "name the site's folder with -o DIR";
    return false;
  }
  if (!options.serve && options.port != 0) {
    error = "--port is for --serve";
    return false;
  }
  return true;
}

// Exports once and turns the result into an exit status.
int Export(const HtmlOptions& options) {
  std::string error;
  topicvet::SiteSummary summary;
  if (!topicvet::ExportToFolder(options.source, options.output, options.site,
                                summary, error)) {
    Say(error);
    return kTrouble;
  }
  // A notice, not a failure: the site is written and the status stays 0.
  if (!summary.graph_left_out.empty()) {
    Say("no picture on the graph page: " + summary.graph_left_out);
  }
  return kWritten;
}

int Main(int argc, char** argv) {
  HtmlOptions options;
  std::string error;
  // On Windows, names as the command line holds them, in UTF-8, not in
  // the ANSI code page that would lose what it lacks.
  std::vector<std::string> words = topicvet::SysArguments(argc, argv);
  std::vector<const char*> args;
  args.reserve(words.size());
  for (const std::string& word : words) args.push_back(word.c_str());
  if (!ParseOptions(args, options, error)) {
    Say(error);
    std::string_view more =
        "Try 'topicvet-html --help' for more information.\n";
    topicvet::Io io;
    static_cast<void>(
        topicvet::SysWriteAll(io, STDERR_FILENO, more.data(), more.size()));
    return kTrouble;
  }
  topicvet::Io io;
  if (options.show_help) {
    std::string_view help = kHelp;
    return topicvet::SysWriteAll(io, STDOUT_FILENO, help.data(), help.size()) ==
                   0
               ? kWritten
               : kTrouble;
  }
  if (options.show_version) {
    std::string text = topicvet::VersionText("topicvet-html");
    return topicvet::SysWriteAll(io, STDOUT_FILENO, text.data(), text.size()) ==
                   0
               ? kWritten
               : kTrouble;
  }
  if (options.serve) {
    if (!topicvet::CanServe()) {
      Say("--serve needs cpp-httplib, which this topicvet-html was built "
          "without");
      return kTrouble;
    }
    return topicvet::ServePreview(options.source, options.site, options.port);
  }
  return Export(options);
}

}  // namespace

int main(int argc, char** argv) {
  // The lambda binds the arguments, as RunCompanion is handed something to call without any.
  return topicvet::RunCompanion("topicvet-html",
                                [&] { return Main(argc, argv); });
}
