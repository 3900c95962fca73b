// topicvet-ls: the checker as a Language Server Protocol server, over
// standard input and output. Only protocol messages go to standard output;
// logs go to standard error.
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "front/program.h"
#include "front/version.h"
#include "io/io.h"
#include "io/system.h"
#include "ls/stream_loop.h"
#include "state/report.h"

namespace {

constexpr std::string_view kHelp =
    "Usage: topicvet-ls [--stdio]\n"
    "Serve the Language Server Protocol for help sources on standard input\n"
    "and standard output, for an editor that starts it.\n"
    "\n"
    "      --stdio     speak over standard input and output (the default)\n"
    "      --help      display this help and exit\n"
    "      --version   output version information and exit\n"
    "\n"
    "Initialization options: encoding (the help sources' encoding, default\n"
    "utf-8) and lineEnds (dos or asis). See topicvet-ls(1).\n";

bool WriteOut(std::string_view text) {
  topicvet::Io io;
  return topicvet::SysWriteAll(io, STDOUT_FILENO, text.data(), text.size()) ==
         0;
}

int Main(int argc, char** argv) {
  for (const std::string& arg : topicvet::SysArguments(argc, argv)) {
    if (arg == "--help") return WriteOut(kHelp) ? 0 : 2;
    if (arg == "--version") {
      return WriteOut(topicvet::VersionText("topicvet-ls")) ? 0 : 2;
    }
    if (arg != "--stdio") {
      // The argument is anyone's bytes: shown, not sent to the terminal.
      std::string text = "topicvet-ls: unrecognized argument '" +
                         topicvet::ShowControlBytes(arg) +
                         "'\nTry 'topicvet-ls --help' for more information.\n";
      topicvet::Io io;
      static_cast<void>(
          topicvet::SysWriteAll(io, STDERR_FILENO, text.data(), text.size()));
      return 2;
    }
  }
  topicvet::SysReturnLargeBlocks();
  try {
    return topicvet::ServeStream(STDIN_FILENO, STDOUT_FILENO);
  } catch (const std::bad_alloc&) {
    throw;  // the companions' own ending for memory that runs out
  } catch (const std::exception& e) {
    // A bug: said on standard error, never on the protocol's channel.
    std::string text =
        "topicvet-ls: " + topicvet::ShowControlBytes(e.what()) + "\n";
    topicvet::Io io;
    static_cast<void>(
        topicvet::SysWriteAll(io, STDERR_FILENO, text.data(), text.size()));
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return topicvet::RunCompanion("topicvet-ls",
                                [&] { return Main(argc, argv); });
}
