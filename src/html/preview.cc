#include "html/preview.h"

#if defined(TOPICVET_HAVE_HTTPLIB)

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "front/page_names.h"
#include "html/build.h"
#include "html/site_dir.h"
#include "io/io.h"
#include "io/system.h"
#include "state/report.h"

namespace topicvet {

namespace {

/// Workers for the server's connections: each open page keeps one for its
/// reload events.
constexpr std::size_t kWorkers = 32;

/// A save is often several writes and renames: the rebuild waits until the
/// folder has been quiet this long.
constexpr int kQuietMs = 50;

/// How often an idle event stream says it is alive, so that a page that
/// went away frees its worker.
constexpr auto kKeepAlive = std::chrono::seconds(10);

/// The most bytes of a request the server reads: it serves files, and
/// takes no uploads.
constexpr std::size_t kMostRequestBytes = std::size_t{8} * 1024;

void Say(const std::string& line) {
  std::string text = "topicvet-html: " + ShowControlBytes(line) + "\n";
  Io io;
  static_cast<void>(SysWriteAll(io, STDERR_FILENO, text.data(), text.size()));
}

bool ReadFileAt(int dir_fd, const std::string& name, std::string& bytes) {
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

/// The preview: its folder, the files it serves, and the pages waiting for
/// a reload.
class Preview {
 public:
  Preview(const std::string& path, const SiteOptions& options)
      : path_(path), options_(options) {
    options_.live_reload = true;
  }

  int Run(int port) {
    std::string error;
    std::string folder = TemporaryFolder() + "/topicvet-html-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
      Say("cannot make the preview's folder: " +
          std::string(std::strerror(errno)));
      return 2;
    }
    if (!site_.Open(folder, nullptr, error)) {
      Say(error);
      rmdir(folder.c_str());
      return 2;
    }
    if (!Rebuild(error)) {
      Say(path_ + ": " + error);
      site_.RemoveAll();
      return 2;
    }
    SetUpServer();
    int bound = port == 0
                    ? server_.bind_to_any_port("127.0.0.1")
                    : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
      std::string where = "127.0.0.1";
      if (port != 0) where.append(":").append(std::to_string(port));
      Say("cannot listen on " + where);
      site_.RemoveAll();
      return 2;
    }
    host_ = "127.0.0.1:" + std::to_string(bound);
    std::string address = "http://";
    address.append(host_).append("/\n");
    if (write(STDOUT_FILENO, address.data(), address.size()) !=
        static_cast<ssize_t>(address.size())) {
      site_.RemoveAll();
      return 2;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) {
      site_.RemoveAll();
      return 2;
    }
    std::thread serving([this] { server_.listen_after_bind(); });
    std::thread watching([this, &wake] { Watch(wake[0]); });
    WaitForSignal();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    server_.stop();
    Io io;
    static_cast<void>(SysWriteAll(io, wake[1], "x", 1));
    serving.join();
    watching.join();
    close(wake[0]);
    close(wake[1]);
    site_.RemoveAll();
    return 0;
  }

 private:
  static void WaitForSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    int signal_number = 0;
    while (sigwait(&set, &signal_number) != 0) {
    }
  }

  bool Rebuild(std::string& error) {
    SiteSummary summary;
    if (!site_.Restart(error)) return false;
    if (!BuildSite(path_, options_, site_, summary, error)) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      served_ = site_.Files();
      ++generation_;
    }
    changed_.notify_all();
    return true;
  }

  void SetUpServer() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // The library's default also shares the port with any other server
    // that asks (SO_REUSEPORT), which would split the pages between them.
    server_.set_socket_options([](int sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_.set_payload_max_length(kMostRequestBytes);
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(5, 0);
    server_.set_keep_alive_timeout(2);
    // A page of another site, or a name that a rebinding resolver made
    // point here, is not answered: only the address printed is.
    server_.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) {
          if (req.get_header_value("Host") == host_) {
            return httplib::Server::HandlerResponse::Unhandled;
          }
          res.status = 403;
          res.set_content("Only http://" + host_ + "/ is served here.\n",
                          "text/plain; charset=utf-8");
          return httplib::Server::HandlerResponse::Handled;
        });
    server_.Get("/events", [this](const httplib::Request&,
                                  httplib::Response& res) { Events(res); });
    server_.Get(R"(/([^/]*))",
                [this](const httplib::Request& req, httplib::Response& res) {
                  File(req.matches[1], res);
                });
  }

  void Events(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    std::uint64_t seen = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen = generation_;
    }
    res.set_chunked_content_provider(
        "text/event-stream", [this, seen, first = true](
                                 std::size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            static constexpr std::string_view kHello = "retry: 500\n\n";
            return sink.write(kHello.data(), kHello.size());
          }
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait_for(lock, kKeepAlive,
                            [&] { return stopping_ || generation_ != seen; });
          if (stopping_) {
            lock.unlock();
            sink.done();
            return true;
          }
          std::string_view event = ": alive\n\n";
          if (generation_ != seen) {
            seen = generation_;
            event = "data: reload\n\n";
          }
          lock.unlock();
          return sink.write(event.data(), event.size());
        });
  }

  void File(std::string name, httplib::Response& res) {
    if (name.empty()) name = kIndexPage;
    bool known = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      known = served_.contains(name);
    }
    std::string bytes;
    if (!known || !ReadFileAt(site_.Descriptor(), name, bytes)) {
      res.status = 404;
      res.set_content("No such page.\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; script-src 'unsafe-inline'; "
                   "style-src 'self' 'unsafe-inline'");
    res.set_content(bytes, name.ends_with(".css") ? "text/css; charset=utf-8"
                                                  : "text/html; charset=utf-8");
  }

  /// Rebuilds after each save of the source, until woken by `wake_fd`.
  void Watch(int wake_fd) {
    std::string folder = ".", base = path_;
    if (std::size_t slash = path_.rfind('/'); slash != std::string::npos) {
      folder = slash == 0 ? "/" : path_.substr(0, slash);
      base = path_.substr(slash + 1);
    }
    int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify < 0 || inotify_add_watch(notify, folder.c_str(),
                                        IN_CLOSE_WRITE | IN_MOVED_TO |
                                            IN_CREATE | IN_ATTRIB) < 0) {
      Say("cannot watch '" + folder + "' for saves: " +
          std::string(std::strerror(errno)) + "; pages are not rebuilt");
    }
    bool pending = false;
    for (;;) {
      pollfd fds[2] = {{wake_fd, POLLIN, 0}, {notify, POLLIN, 0}};
      int ready = poll(fds, notify >= 0 ? 2 : 1, pending ? kQuietMs : -1);
      if (ready < 0 && errno == EINTR) continue;
      if (fds[0].revents != 0) break;
      if (ready == 0 && pending) {
        pending = false;
        std::string error;
        if (!Rebuild(error)) {
          Say(path_ + ": " + error + "; the pages are as before");
        } else {
          Say("rebuilt " + path_);
        }
        continue;
      }
      if (notify >= 0 && (fds[1].revents & POLLIN) != 0) {
        alignas(inotify_event) char events[4096];
        for (;;) {
          ssize_t n = read(notify, events, sizeof events);
          if (n <= 0) break;
          for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            if (e->len > 0 && base == e->name) pending = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          }
        }
      }
    }
    if (notify >= 0) close(notify);
  }

  std::string path_;
  SiteOptions options_;
  SiteDirectory site_;
  httplib::Server server_;
  std::string host_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> served_;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

}  // namespace

bool CanServe() { return true; }

int ServePreview(const std::string& path, const SiteOptions& options,
                 int port) {
  // Every thread leaves the ending signals to the main thread's sigwait.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  Preview preview(path, options);
  return preview.Run(port);
}

}  // namespace topicvet

#else

namespace topicvet {

bool CanServe() { return false; }

int ServePreview(const std::string&, const SiteOptions&, int) { return 2; }

}  // namespace topicvet

#endif
