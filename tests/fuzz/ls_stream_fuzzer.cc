// Feeds topicvet-ls's loop over its input stream arbitrary bytes, through a
// pipe in pieces of sizes the input chooses, as an editor's writes arrive:
// it ends, and everything it writes is whole frames of JSON-RPC messages.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "ls/framing.h"
#include "ls/stream_loop.h"
#include "state/report.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view bytes) {
  std::fprintf(stderr, "%s: \"%s\"\n", what,
               topicvet::ShowControlBytes(bytes.substr(0, 2000)).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1) return 0;
  // The first byte: the pieces' sizes, 1 to 64 bytes, or the rest whole.
  std::size_t piece = data[0] % 65;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) Fail("pipe", "");
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      std::size_t n = piece == 0 ? rest.size() : std::min(piece, rest.size());
      ssize_t done = write(pipe_ends[1], rest.data(), n);
      if (done <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(done));
    }
    close(pipe_ends[1]);
  });
  int out = memfd_create("ls_out", MFD_CLOEXEC);
  int status = topicvet::ServeStream(pipe_ends[0], out);
  // What the loop left unread goes, so that the writer ends.
  char drain[65536];
  while (read(pipe_ends[0], drain, sizeof drain) > 0) {
  }
  writer.join();
  close(pipe_ends[0]);
  if (status != 0 && status != 1) Fail("status", std::to_string(status));
  off_t length = lseek(out, 0, SEEK_END);
  std::string written(static_cast<std::size_t>(length), '\0');
  if (pread(out, written.data(), written.size(), 0) != length) {
    Fail("pread", "");
  }
  close(out);
  while (!written.empty()) {
    std::size_t begin = 0, body = 0, frame = 0;
    if (topicvet::FindFrame(written, begin, body, frame) !=
        topicvet::Frame::kMessage) {
      Fail("not a whole frame", written);
    }
    nlohmann::json message =
        nlohmann::json::parse(written.substr(begin, body), nullptr, false);
    if (message.is_discarded() || !message.is_object() ||
        message.value("jsonrpc", "") != "2.0") {
      Fail("not a JSON-RPC message", written.substr(begin, body));
    }
    written.erase(0, begin + body);
  }
  return 0;
}
