#include "ls/stream_loop.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "io/io.h"
#include "io/system.h"
#include "ls/big_strings.h"
#include "ls/framing.h"
#include "ls/server.h"
#include "ls/transport.h"

namespace topicvet {

namespace {

/// Reads until `pending` begins with a whole message, and sets `begin` and
/// `length` to its body. False at the end of the input; a malformed header
/// ends the server too, with a word on standard error and `malformed` set.
bool ReadMessage(int in, std::string& pending, std::size_t& begin,
                 std::size_t& length, bool& malformed) {
  Io io;
  char buffer[65536];
  for (;;) {
    std::size_t frame_size = 0;
    switch (FindFrame(pending, begin, length, frame_size)) {
      case Frame::kMessage:
        return true;
      case Frame::kMalformed:
        static_cast<void>(
            std::fputs("topicvet-ls: malformed message header\n", stderr));
        malformed = true;
        return false;
      case Frame::kNeedMore:
        // A large document arrives into room made for it once, rather than
        // into a buffer that doubles and copies as it fills: with room for
        // the read that completes it, which may bring the next message's
        // first bytes.
        if (frame_size + sizeof buffer > pending.capacity()) {
          pending.reserve(frame_size + sizeof buffer);
        }
        break;
    }
    ssize_t got = SysRead(io, in, buffer, sizeof buffer);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

bool Send(int out, const nlohmann::json& message) {
  Io io;
  if (message.is_binary()) {
    // Encoded already, and large: its header, then its bytes where they
    // stand.
    const nlohmann::json::binary_t& body = message.get_binary();
    std::string header =
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return SysWriteAll(io, out, header.data(), header.size()) == 0 &&
           SysWriteAll(io, out, reinterpret_cast<const char*>(body.data()),
                       body.size()) == 0;
  }
  std::string frame = EncodeMessage(message);
  return SysWriteAll(io, out, frame.data(), frame.size()) == 0;
}

}  // namespace

int ServeStream(int in, int out) {
  ServerState state;
  BigStringMarks marks = MakeBigStringMarks(SessionToken());
  std::string pending;
  std::size_t begin = 0, length = 0;
  bool malformed = false;
  while (ReadMessage(in, pending, begin, length, malformed)) {
    nlohmann::json message;
    // A large document is held once, in the server's state: the frame's
    // room becomes its text.
    Parsed parsed = ParseFrame(pending, begin, length, marks, message);
    if (pending.empty()) {
      std::string().swap(pending);
    } else if (pending.capacity() > kBigString && pending.size() < kBigString) {
      // What follows a large frame is a few small ones: the room it was
      // read into goes too.
      pending.shrink_to_fit();
    }
    HandleBody(state, parsed, message);
    for (const nlohmann::json& reply : state.outbox) {
      if (!Send(out, reply)) return 1;
    }
    state.outbox.clear();
    // A large frame replaced a text, and the old one's room is free: it
    // goes back to the system, so that the next text whole is made in
    // fresh room rather than beside the free room of this one.
    if (length >= kBigString) SysReturnFreePages();
    if (state.exit_requested) return state.shut_down ? 0 : 1;
  }
  return malformed || !state.shut_down ? 1 : 0;
}

}  // namespace topicvet
