#include "ls/preview.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "front/page_names.h"
#include "front/results.h"
#include "io/system.h"

namespace topicvet {

namespace {

/// How long a preview may take to print its address.
constexpr int kStartMs = 10000;

/// How long a preview may take to end when asked.
constexpr int kStopMs = 1000;

/// The first line `fd` gives, within `timeout_ms`.
bool ReadAddress(int fd, std::string& line, int timeout_ms) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (line.find('\n') == std::string::npos && line.size() < 256) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    Io io;
    if (SysPoll(io, &p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[256];
    ssize_t n = SysRead(io, fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    line.append(chunk, static_cast<std::size_t>(n));
  }
  std::size_t end = line.find('\n');
  if (end == std::string::npos) return false;
  line.resize(end);
  return line.starts_with("http://127.0.0.1:") && line.ends_with("/");
}

}  // namespace

std::string DefaultHtmlCommand() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string path(self, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    std::string beside = path.substr(0, slash + 1) + "topicvet-html";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "topicvet-html";
}

ChildPreviews::~ChildPreviews() {
  // Asked first, so that each removes its folder; a child that has not
  // ended within kStopMs is ended, so the server's exit never hangs on it.
  for (auto& [path, child] : children_) kill(child.pid, SIGTERM);
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopMs);
  for (auto& [path, child] : children_) {
    while (waitpid(child.pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        break;
      }
      usleep(10000);
    }
  }
}

bool ChildPreviews::AddressOf(const std::string& path, std::string& address,
                              std::string& error) {
  if (auto it = children_.find(path); it != children_.end()) {
    // A preview that ended (its file's folder went away, say) is started
    // anew.
    if (waitpid(it->second.pid, nullptr, WNOHANG) == 0) {
      address = it->second.address;
      return true;
    }
    children_.erase(it);
  }
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::string("cannot start the preview: ") + std::strerror(errno);
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start the preview: ") + std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid == 0) {
    // The preview ends with the server, also when it is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(out[1], STDOUT_FILENO);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    // The server's standard output is the protocol's: nothing else may go
    // there, and the preview's words go to the server's log.
    std::vector<char*> argv = {
        const_cast<char*>(command_.c_str()), const_cast<char*>("--serve"),
        const_cast<char*>("--"), const_cast<char*>(path.c_str()), nullptr};
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string line;
  bool started = ReadAddress(out[0], line, kStartMs);
  close(out[0]);
  if (!started) {
    // One that printed no address in time may not answer a request either.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    error = "the preview (" + command_ +
            " --serve) did not start; its log is the server's";
    return false;
  }
  children_[path] = {pid, line};
  address = line;
  return true;
}

std::string PageAt(const Analysis& a, std::uint64_t offset) {
  const EntrySite* at = nullptr;
  for (const EntrySite& e : a.entries) {
    // From the start of its .ENTRY line on.
    std::uint64_t line_start =
        e.line >= 1 &&
                static_cast<std::uint64_t>(e.line) <= a.line_offsets.size()
            ? a.line_offsets[e.line - 1]
            : e.begin;
    if (line_start > offset) break;
    at = &e;
  }
  if (at == nullptr) return std::string(kIndexPage);
  std::string_view key = TopicKey(at->name);
  std::size_t ordinal = 0;
  for (const EntrySite& e : a.entries) {
    if (TopicKey(e.name) == key) ++ordinal;
    if (&e == at) break;
  }
  return PageStem(key, ordinal) + ".html";
}

void PreviewTopic(ServerState& s, const json& id, const json& params) {
  const json& arguments = Field(params, "arguments");
  if (!arguments.is_array() || arguments.size() != 2 ||
      !arguments[0].is_string() || !IsPosition(arguments[1])) {
    Fail(s.outbox, id, kInvalidParams,
         "topicvet.previewTopic takes a document and a position");
    return;
  }
  json request = {{"textDocument", {{"uri", arguments[0]}}},
                  {"position", arguments[1]}};
  OpenDocument* d = FindDocument(s, request);
  const std::string& uri = arguments[0].get_ref<const std::string&>();
  if (d == nullptr || !uri.starts_with("file://")) {
    Fail(s.outbox, id, kRequestFailed,
         "a preview shows a document saved as a file");
    return;
  }
  if (!s.previews) {
    s.previews = std::make_shared<ChildPreviews>(
        s.html_command.empty() ? DefaultHtmlCommand() : s.html_command);
  }
  std::string address, error;
  if (!s.previews->AddressOf(PathFromUri(uri), address, error)) {
    Fail(s.outbox, id, kRequestFailed, error);
    return;
  }
  PositionMap m = MapOf(s, *d);
  std::string page =
      address + PageAt(d->analysis, OffsetFromJson(m, request["position"]));
  if (s.can_show_documents) {
    s.outbox.push_back({{"jsonrpc", "2.0"},
                        {"id", s.next_request_id++},
                        {"method", "window/showDocument"},
                        {"params", {{"uri", page}, {"external", true}}}});
  } else {
    Notify(s.outbox, "window/showMessage",
           {{"type", 3}, {"message", "The preview is at " + page}});
  }
  Respond(s.outbox, id, {{"uri", page}});
}

}  // namespace topicvet
