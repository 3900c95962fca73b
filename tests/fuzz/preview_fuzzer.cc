// Feeds the preview's server raw request bytes over a real connection, the
// word HOST in them standing for its own address: every answer is an HTTP
// response, and none gives a file that is not a page of the site (its
// marker, the source, anything outside the folder).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "html/preview.h"
#include "state/report.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view bytes) {
  std::fprintf(stderr, "%s: \"%s\"\n", what,
               topicvet::ShowControlBytes(bytes).c_str());
  std::abort();
}

constexpr std::string_view kSource =
    ".ENTRY Main\r\nSEKRIT ~a~A~ ~b~B~\r\n.END\r\n.ENTRY A\r\n~m~Main~\r\n"
    ".END\r\n";

/// Starts one preview for the process, on a thread of its own; its port.
int PreviewPort() {
  static const int port = [] {
    std::string folder =
        std::filesystem::temp_directory_path() / "preview_fuzz_XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) Fail("mkdtemp", "");
    static std::string source = folder + "/help.hlp";
    std::ofstream(source, std::ios::binary) << kSource;
    int out[2];
    if (pipe(out) != 0) Fail("pipe", "");
    int saved = dup(STDOUT_FILENO);
    dup2(out[1], STDOUT_FILENO);
    std::thread([] {
      topicvet::SiteOptions options;
      options.graph = false;
      topicvet::ServePreview(source, options, 0);
    }).detach();
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::size_t colon = line.rfind(':');
    if (!line.starts_with("http://127.0.0.1:") || colon == std::string::npos) {
      Fail("no address", line);
    }
    return std::atoi(line.c_str() + colon + 1);
  }();
  return port;
}

/// Sends `request` on a new connection, ends its side, and reads the answer
/// to the end. False when none came within `timeout_ms`.
bool Exchange(int port, const std::string& request, int timeout_ms,
              std::string& answer) {
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Closed with a reset, so that thousands of connections a second leave
  // no port waiting.
  linger reset = {1, 0};
  setsockopt(sock, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  // From a new address of the loopback range each time: the server's side
  // of a closed connection waits a minute, and one address's ports run out
  // at thousands of connections a second.
  static std::uint32_t next_source = 0;
  sockaddr_in source = {};
  source.sin_family = AF_INET;
  source.sin_addr.s_addr =
      htonl(0x7F000000u | (0x10000u + next_source++ % 0xEF0000u));
  bind(sock, reinterpret_cast<sockaddr*>(&source), sizeof source);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
      0) {
    // The fuzzer's own timer interrupts a connect that waits in a full
    // queue; it goes on, and is waited for.
    pollfd p = {sock, POLLOUT, 0};
    int error = errno;
    socklen_t length = sizeof error;
    if (error != EINTR || poll(&p, 1, timeout_ms) != 1 ||
        getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
        error != 0) {
      Fail("connect", std::strerror(error));
    }
  }
  std::string_view rest = request;
  while (!rest.empty()) {
    ssize_t n = send(sock, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  shutdown(sock, SHUT_WR);
  answer.clear();
  bool answered = true;
  // An event stream stays open, as a page's does (also when a Range header
  // makes it a multipart answer): its first second is enough.
  auto first_bytes = std::chrono::steady_clock::time_point::max();
  for (;;) {
    int wait_ms = timeout_ms;
    if (!answer.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          first_bytes + std::chrono::seconds(1) -
          std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      wait_ms = static_cast<int>(left.count());
    }
    pollfd p = {sock, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) {
      answered = !answer.empty();
      break;
    }
    char chunk[65536];
    ssize_t n = recv(sock, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    if (answer.empty()) first_bytes = std::chrono::steady_clock::now();
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  close(sock);
  return answered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  int port = PreviewPort();
  std::string host = "127.0.0.1:" + std::to_string(port);
  std::string request(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = request.find("HOST"); at != std::string::npos;
       at = request.find("HOST", at + host.size())) {
    request.replace(at, 4, host);
  }
  std::string answer;
  // Under the sanitizers, thousands of connections a second now and then
  // wait seconds in the kernel's queue (a plain build answers each within
  // milliseconds at that rate): a request goes once more before its lack
  // of an answer is a finding.
  if (!Exchange(port, request, 4000, answer) &&
      !Exchange(port, request, 4000, answer)) {
    Fail("no answer within 4 s, twice", request);
  }
  if (!answer.empty() && !answer.starts_with("HTTP/1.1 ")) {
    Fail("not a response", answer);
  }
  if (answer.find("SEKRIT ~a~") != std::string::npos ||
      answer.find("topicvet-html site\n") != std::string::npos) {
    Fail("a file that is no page", request);
  }
  return 0;
}
