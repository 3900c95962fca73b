// Feeds arbitrary bytes to topicvet-ls as its main loop reads them: frames
// found by its framing, bodies read by its own reader (long strings decoded
// apart, nesting bounded), dispatch, and every answer written by its own
// writer, which must give a frame whose body parses as a JSON-RPC message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ls/big_strings.h"
#include "ls/framing.h"
#include "ls/server.h"
#include "ls/transport.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

/// The body of `frame`, as the server writes it.
std::string BodyOf(const std::string& frame) {
  std::size_t begin = 0, length = 0, size = 0;
  if (topicvet::FindFrame(frame, begin, length, size) !=
          topicvet::Frame::kMessage ||
      begin + length != frame.size()) {
    Fail("not a whole frame", frame);
  }
  return frame.substr(begin, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const topicvet::BigStringMarks kMarks =
      topicvet::MakeBigStringMarks("fuzz");
  std::string pending(reinterpret_cast<const char*>(data), size);
  topicvet::ServerState state;
  for (int messages = 0; messages < 64; ++messages) {
    std::size_t begin = 0, length = 0, frame_size = 0;
    if (topicvet::FindFrame(pending, begin, length, frame_size) !=
        topicvet::Frame::kMessage) {
      break;
    }
    std::string body = pending.substr(begin, length);
    pending.erase(0, begin + length);
    nlohmann::json message;
    topicvet::Parsed parsed = topicvet::ParseMessage(body, kMarks, message);
    if (parsed == topicvet::Parsed::kMessage) {
      // Strings decoded apart, even short ones, read as the library's own
      // parser reads them.
      std::string rest;
      std::vector<std::string> big;
      if (topicvet::ExtractBigStrings(body, kMarks, rest, big, 4)) {
        nlohmann::json apart = nlohmann::json::parse(rest, nullptr, false);
        if (!apart.is_discarded()) {
          topicvet::RestoreBigStrings(apart, kMarks, big);
        }
        if (apart != message) Fail("strings decoded apart differ", body);
      }
    }
    {
      // Decoded in the frame's own room, even short strings, the same
      // message, and the bytes after the frame left as they were.
      std::string framed = body + "after";
      std::string rest;
      std::vector<std::string> big;
      topicvet::Taken taken = topicvet::TakeBigStrings(framed, 0, body.size(),
                                                       kMarks, rest, big, 4);
      if (taken != topicvet::Taken::kNone && framed != "after") {
        Fail("the bytes after a frame decoded in place changed", body);
      }
      if (taken == topicvet::Taken::kTaken &&
          parsed == topicvet::Parsed::kMessage) {
        nlohmann::json in_place = nlohmann::json::parse(rest, nullptr, false);
        if (!in_place.is_discarded()) {
          topicvet::RestoreBigStrings(in_place, kMarks, big);
        }
        if (in_place != message) Fail("strings decoded in place differ", body);
      }
      if (taken == topicvet::Taken::kInvalid &&
          parsed == topicvet::Parsed::kMessage) {
        Fail("a message decoded in place was refused", body);
      }
    }
    topicvet::HandleBody(state, parsed, message);
    for (const nlohmann::json& out : state.outbox) {
      std::string reply = BodyOf(topicvet::EncodeMessage(out));
      nlohmann::json back = nlohmann::json::parse(reply, nullptr, false);
      if (!back.is_object() || back.value("jsonrpc", "") != "2.0") {
        Fail("not a JSON-RPC message", reply);
      }
    }
    state.outbox.clear();
    if (state.exit_requested) break;
  }
  return 0;
}
