// topicvet-ls: the checker as a Language Server Protocol server, over
// standard input and output. Only protocol messages go to standard output;
// logs go to standard error.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front/version.h"
#include "io/io.h"
#include "io/system.h"
#include "ls/big_strings.h"
#include "ls/framing.h"
#include "ls/server.h"
#include "ls/transport.h"

namespace {

/// Reads until `pending` begins with a whole message, and sets `begin` and
/// `length` to its body. False at the end of the input; a malformed header
/// ends the server too, with a word on standard error and `malformed` set.
bool ReadMessage(std::string& pending, std::size_t& begin, std::size_t& length,
                 bool& malformed) {
  topicvet::Io io;
  for (;;) {
    std::size_t frame_size = 0;
    switch (topicvet::FindFrame(pending, begin, length, frame_size)) {
      case topicvet::Frame::kMessage:
        return true;
      case topicvet::Frame::kMalformed:
        static_cast<void>(
            std::fputs("topicvet-ls: malformed message header\n", stderr));
        malformed = true;
        return false;
      case topicvet::Frame::kNeedMore:
        // A large document arrives into room made for it once, rather than
        // into a buffer that doubles and copies as it fills.
        if (frame_size > pending.capacity()) pending.reserve(frame_size);
        break;
    }
    char buffer[65536];
    ssize_t got = topicvet::SysRead(io, STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

bool Send(const nlohmann::json& message) {
  std::string frame = topicvet::EncodeMessage(message);
  topicvet::Io io;
  return topicvet::SysWriteAll(io, STDOUT_FILENO, frame.data(), frame.size()) ==
         0;
}

}  // namespace

int Serve() {
  topicvet::ServerState state;
  topicvet::BigStringMarks marks =
      topicvet::MakeBigStringMarks(topicvet::SessionToken());
  std::string pending;
  std::size_t begin = 0, length = 0;
  bool malformed = false;
  while (ReadMessage(pending, begin, length, malformed)) {
    nlohmann::json message;
    topicvet::Parsed parsed = topicvet::ParseMessage(
        std::string_view(pending.data() + begin, length), marks, message);
    // A large document is held once, in the server's state: the frame's
    // copy of it goes.
    pending.erase(0, begin + length);
    if (pending.empty()) std::string().swap(pending);
    topicvet::HandleBody(state, parsed, message);
    for (const nlohmann::json& out : state.outbox) {
      if (!Send(out)) return 1;
    }
    state.outbox.clear();
    if (state.exit_requested) return state.shut_down ? 0 : 1;
  }
  return malformed || !state.shut_down ? 1 : 0;
}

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

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") return WriteOut(kHelp) ? 0 : 2;
    if (arg == "--version") {
      return WriteOut(topicvet::VersionText("topicvet-ls")) ? 0 : 2;
    }
    if (arg != "--stdio") {
      static_cast<void>(
          std::fprintf(stderr,
                       "topicvet-ls: unrecognized argument '%s'\n"
                       "Try 'topicvet-ls --help' for more information.\n",
                       argv[i]));
      return 2;
    }
  }
  try {
    return Serve();
  } catch (const std::exception& e) {
    // Out of memory, or a bug: said on standard error, never on the
    // protocol's channel.
    static_cast<void>(std::fprintf(stderr, "topicvet-ls: %s\n", e.what()));
    return 1;
  }
}
