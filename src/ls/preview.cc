#include "ls/preview.h"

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
    SysPollItem p = {fd, kSysPollIn, 0};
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
  std::string path = SysProgramPath();
  std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) {
    // Beside the server, with the server's own suffix (.exe on Windows).
    std::string_view name = std::string_view(path).substr(slash + 1);
    std::size_t dot = name.rfind('.');
    std::string suffix(dot == std::string_view::npos ? "" : name.substr(dot));
    std::string beside = path.substr(0, slash + 1) + "topicvet-html" + suffix;
    if (SysIsProgram(beside)) return beside;
  }
  return "topicvet-html";
}

ChildPreviews::~ChildPreviews() {
  // Asked first, so that each removes its folder; a child that has not
  // ended within kStopMs is ended, so the server's exit never hangs on it.
  std::vector<SysChild> running;
  for (auto& [path, child] : children_) running.push_back(child.process);
  SysStopChildren(running, kStopMs);
}

bool ChildPreviews::AddressOf(const std::string& path, std::string& address,
                              std::string& error) {
  if (auto it = children_.find(path); it != children_.end()) {
    // A preview that ended (its file's folder went away, say) is started
    // anew.
    if (SysChildRunning(it->second.process)) {
      address = it->second.address;
      return true;
    }
    children_.erase(it);
  }
  // The server's standard output is the protocol's: nothing else may go
  // there, and the preview's words go to the server's log.
  SysChild process;
  int out = -1;
  if (!SysStartChild({command_, "--serve", "--", path}, process, out)) {
    error = std::string("cannot start the preview: ") + SysErrorText(errno);
    return false;
  }
  std::string line;
  bool started = ReadAddress(out, line, kStartMs);
  Io io;
  SysClose(io, out);
  if (!started) {
    // One that printed no address in time may not answer a request either.
    SysKillChild(process);
    error = "the preview (" + command_ +
            " --serve) did not start; its log is the server's";
    return false;
  }
  children_[path] = {process, line};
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
