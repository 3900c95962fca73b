// topicvet-ls: the checker as a Language Server Protocol server, over
// standard input and output. Only protocol messages go to standard output;
// logs go to standard error.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "io/io.h"
#include "io/system.h"
#include "ls/framing.h"
#include "ls/server.h"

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
  // Text from the document's bytes may not be UTF-8: it goes out with
  // U+FFFD in place of what is not.
  std::string body =
      message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string frame =
      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  topicvet::Io io;
  return topicvet::SysWriteAll(io, STDOUT_FILENO, frame.data(), frame.size()) ==
         0;
}

}  // namespace

int Serve() {
  topicvet::ServerState state;
  std::string pending;
  std::size_t begin = 0, length = 0;
  bool malformed = false;
  while (ReadMessage(pending, begin, length, malformed)) {
    const char* body = pending.data() + begin;
    nlohmann::json message = nlohmann::json::parse(
        body, body + length, nullptr, /*allow_exceptions=*/false);
    pending.erase(0, begin + length);
    // A large document is held once, in the server's state: the frame's
    // copy of it goes.
    if (pending.empty()) std::string().swap(pending);
    if (message.is_discarded()) {
      topicvet::HandleParseError(state);
    } else {
      topicvet::HandleMessage(state, message);
    }
    for (const nlohmann::json& out : state.outbox) {
      if (!Send(out)) return 1;
    }
    state.outbox.clear();
    if (state.exit_requested) return state.shut_down ? 0 : 1;
  }
  return malformed || !state.shut_down ? 1 : 0;
}

int main() {
  try {
    return Serve();
  } catch (const std::exception& e) {
    // Out of memory, or a bug: said on standard error, never on the
    // protocol's channel.
    static_cast<void>(std::fprintf(stderr, "topicvet-ls: %s\n", e.what()));
    return 1;
  }
}
