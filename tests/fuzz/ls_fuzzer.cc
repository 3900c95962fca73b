// Feeds arbitrary bytes to topicvet-ls's framing and dispatch, as a client
// that says anything would, and asserts that every answer is a well-formed
// JSON-RPC message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ls/big_strings.h"
#include "ls/framing.h"
#include "ls/server.h"

namespace {

/// Takes the first whole message off `pending` and puts its body in `body`.
topicvet::Frame TakeFrame(std::string& pending, std::string& body) {
  std::size_t begin = 0, length = 0, size = 0;
  topicvet::Frame f = topicvet::FindFrame(pending, begin, length, size);
  if (f != topicvet::Frame::kMessage) return f;
  body = pending.substr(begin, length);
  pending.erase(0, begin + length);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string pending(reinterpret_cast<const char*>(data), size);
  topicvet::ServerState state;
  std::string body;
  for (int messages = 0; messages < 64; ++messages) {
    if (TakeFrame(pending, body) != topicvet::Frame::kMessage) break;
    nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    // Strings decoded apart, even short ones here, give the same JSON as
    // the library's own reading.
    std::string rest;
    std::vector<std::string> big;
    if (body.find("topicvet-ls big string") == std::string::npos &&
        topicvet::ExtractBigStrings(body, rest, big, 4)) {
      nlohmann::json apart = nlohmann::json::parse(rest, nullptr, false);
      if (!apart.is_discarded()) topicvet::RestoreBigStrings(apart, big);
      if (apart.is_discarded() != message.is_discarded() ||
          (!message.is_discarded() && apart != message)) {
        std::fprintf(stderr, "strings decoded apart differ: %s\n",
                     body.c_str());
        std::abort();
      }
    }
    if (message.is_discarded()) {
      topicvet::HandleParseError(state);
    } else {
      topicvet::HandleMessage(state, message);
    }
    for (const nlohmann::json& out : state.outbox) {
      std::string text =
          out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      if (!out.is_object() || out.value("jsonrpc", "") != "2.0" ||
          nlohmann::json::parse(text, nullptr, false).is_discarded()) {
        std::fprintf(stderr, "not a JSON-RPC message: %s\n", text.c_str());
        std::abort();
      }
    }
    state.outbox.clear();
    if (state.exit_requested) break;
  }
  return 0;
}
