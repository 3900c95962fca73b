#include "html/preview.h"

#if defined(TOPICVET_HAVE_HTTPLIB)

// Connections not yet taken wait in the kernel: as many as it allows, not
// the library's 5, so that a burst of requests never has one dropped and
// sent again seconds later. (The library's own headers name SOMAXCONN on
// every system.)
#define CPPHTTPLIB_LISTEN_BACKLOG SOMAXCONN
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "front/page_names.h"
#include "html/build.h"
#include "html/site_dir.h"
#include "io/file_watch.h"
#include "io/interrupt.h"
#include "io/io.h"
#include "io/system.h"
#include "io/whole_file.h"
#include "state/report.h"

namespace topicvet {

namespace {

/// A connection gets a thread of its own, up to this many at once, so that
/// open pages' event streams and slow or dropped clients never hold up
/// the pages; past it, connections wait their turn.
constexpr std::size_t kMostConnections = 256;

/// Event streams open at once: one an open page. Past it, a stream is
/// refused, and the page reloads by hand.
constexpr std::size_t kMostEventStreams = 64;

/// A save is often several writes and renames: the rebuild waits until the
/// folder has been quiet this long.
constexpr int kQuietMs = 50;

/// How often an idle event stream says it is alive, so that a page that
/// went away frees its thread.
constexpr auto kKeepAlive = std::chrono::seconds(1);

/// How long an event stream lasts: then it ends, and its page's
/// EventSource opens another at once, so that no client holds one for
/// ever.
constexpr auto kEventStreamLife = std::chrono::seconds(60);

/// How long a request may take to arrive whole, and an answer to be taken:
/// a browser on this machine sends its few headers at once.
constexpr time_t kRequestSeconds = 1;

/// The most bytes of a request the server reads: it serves files, and
/// takes no uploads.
constexpr std::size_t kMostRequestBytes = std::size_t{8} * 1024;

/// How long a stop may take before the process ends without waiting for
/// its other threads.
constexpr auto kStopWithin = std::chrono::milliseconds(900);

void Say(const std::string& line) {
  std::string text = "topicvet-html: " + ShowControlBytes(line) + "\n";
  Io io;
  static_cast<void>(SysWriteAll(io, STDERR_FILENO, text.data(), text.size()));
}

/// All of the regular file `fd`, which it closes.
bool ReadPage(int fd, std::string& bytes) {
  if (fd < 0) return false;
  SysStatus st;
  Io io;
  bool ok = SysFstat(io, fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ReadAll(io, fd, bytes) == 0;
  SysClose(io, fd);
  return ok;
}

/// Set by a request to stop: the one thing a signal's handler can reach.
std::atomic<bool> stop_requested{false};

void OnStopRequest(int) { stop_requested.store(true); }

/// httplib's queue of connections, as a thread a connection up to
/// kMostConnections. Its threads inherit the signals blocked.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(task));
    if (running_ >= kMostConnections) return;
    ++running_;
    try {
      std::thread([this] { Work(); }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: a thread that runs takes the connection, and
      // with none running the listening thread serves it itself.
      bool none_running = running_ == 1;
      if (!none_running) --running_;
      lock.unlock();
      if (none_running) Work();
    }
  }

  void shutdown() override {
    // The server frees the queue after this: every thread must be done.
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!waiting_.empty()) {
      std::function<void()> task = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
    if (--running_ == 0) idle_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> waiting_;
  std::size_t running_ = 0;
};

/// The preview: its folder, the files it serves, and the pages waiting for
/// a reload. The main thread only waits for a stop; a worker builds the
/// site, starts the server and rebuilds on saves, so that a stop is taken
/// at any moment, start-up included.
class Preview {
 public:
  Preview(const std::string& path, const SiteOptions& options)
      : path_(path), options_(options) {
    options_.live_reload = true;
  }

  int Run(int port) {
    std::string folder;
    if (SysMakeTemporaryFolder(TemporaryFolder() + "/topicvet-html-", folder) !=
        0) {
      Say("cannot make the preview's folder: " +
          std::string(SysErrorText(errno)));
      return 2;
    }
    std::string error;
    if (!site_.Open(folder, nullptr, error)) {
      Say(error);
      SysRemoveFolder(folder.c_str());
      return 2;
    }
    if (SysMakePipe(wake_) != 0) {
      site_.RemoveAll();
      return 2;
    }
    std::thread worker;
    try {
      // The worker, and the server and connection threads it starts,
      // leave the signals to this thread.
      AllSignalsBlocked blocked;
      worker = std::thread([this, port] {
        int status = StartAndWatch(port);
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        worker_done_ = true;
        done_.notify_all();
      });
    } catch (const std::system_error& e) {
      Say("cannot start the preview: " +
          std::string(SysErrorText(e.code().value())));
      site_.RemoveAll();
      return 2;
    }
    WaitForStop();
    return Stop(worker);
  }

 private:
  /// Until a request to stop comes, or the worker ends by itself (it could
  /// not start). A second request while stopping changes nothing: the stop
  /// is under way, and ends within its time.
  void WaitForStop() {
    for (;;) {
      if (stop_requested.load()) break;
      std::unique_lock<std::mutex> lock(mutex_);
      if (worker_done_) break;
      done_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }

  int Stop(std::thread& worker) {
    auto deadline = std::chrono::steady_clock::now() + kStopWithin;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    site_.Cancel();
    Io io;
    static_cast<void>(SysWriteAll(io, wake_[1], "x", 1));
    // The server may be starting: stop() takes only once it listens.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!(worker_done_ && !serving_) &&
           std::chrono::steady_clock::now() < deadline) {
      lock.unlock();
      server_.stop();
      lock.lock();
      done_.wait_for(lock, std::chrono::milliseconds(10));
    }
    bool all_done = worker_done_ && !serving_;
    int status = status_;
    lock.unlock();
    site_.RemoveAll();
    if (!all_done) {
      // A thread still inside a library call (a layout, a slow client)
      // would keep the process: the folder is gone, and nothing in it can
      // be written any more, so it ends without them.
      SysExitNow(status);
    }
    worker.join();
    if (serving_thread_.joinable()) serving_thread_.join();
    SysClose(io, wake_[0]);
    SysClose(io, wake_[1]);
    return status;
  }

  /// Builds the site, starts the server and rebuilds on saves; the exit
  /// status when it cannot start, else 0 once woken.
  int StartAndWatch(int port) {
    std::string error;
    if (!Rebuild(error)) {
      if (!Stopping()) Say(path_ + ": " + error);
      return Stopping() ? 0 : 2;
    }
    SetUpServer();
    int bound = port == 0
                    ? server_.bind_to_any_port("127.0.0.1")
                    : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
      // Taken at once: nothing after the failed call may change it.
      int why = SysSocketError();
      std::string where = "127.0.0.1";
      if (port != 0) where.append(":").append(std::to_string(port));
      Say("cannot listen on " + where + ": " + SysErrorText(why));
      return 2;
    }
    host_ = "127.0.0.1:" + std::to_string(bound);
    std::string address = "http://";
    address.append(host_).append("/\n");
    Io io;
    if (SysWriteAll(io, STDOUT_FILENO, address.data(), address.size()) != 0) {
      return 2;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return 0;
      serving_ = true;
      serving_thread_ = std::thread([this] {
        server_.listen_after_bind();
        std::lock_guard<std::mutex> hold(mutex_);
        serving_ = false;
        done_.notify_all();
      });
    }
    Watch();
    return 0;
  }

  bool Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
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
    server_.new_task_queue = [] { return new ConnectionThreads; };
    // The library's default also shares the port with any other server
    // that asks (SO_REUSEPORT), which would split the pages between them.
    server_.set_socket_options([](socket_t sock) {
      SysKeepPortOwn(static_cast<std::intptr_t>(sock));
    });
    server_.set_payload_max_length(kMostRequestBytes);
    server_.set_read_timeout(kRequestSeconds, 0);
    server_.set_write_timeout(kRequestSeconds, 0);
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
      if (streams_ >= kMostEventStreams) {
        res.status = 503;
        res.set_content("Too many pages are open.\n",
                        "text/plain; charset=utf-8");
        return;
      }
      ++streams_;
      seen = generation_;
    }
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, seen, first = true,
         ends = std::chrono::steady_clock::now() + kEventStreamLife](
            std::size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            static constexpr std::string_view kHello = "retry: 500\n\n";
            return sink.write(kHello.data(), kHello.size());
          }
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait_for(lock, kKeepAlive,
                            [&] { return stopping_ || generation_ != seen; });
          if (stopping_ || std::chrono::steady_clock::now() >= ends) {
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
        },
        [this](bool) {
          std::lock_guard<std::mutex> lock(mutex_);
          --streams_;
        });
  }

  void File(std::string name, httplib::Response& res) {
    if (name.empty()) name = kIndexPage;
    int fd = -1;
    {
      // Opened under the lock that a stop takes before it removes the
      // folder: never through a folder descriptor closed meanwhile.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!stopping_ && served_.contains(name)) {
        Io io;
        fd = SysOpenAt(io, site_.Descriptor(), name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      }
    }
    std::string bytes;
    if (!ReadPage(fd, bytes)) {
      res.status = 404;
      res.set_content("No such page.\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; script-src 'self' 'unsafe-inline'; "
                   "style-src 'self' 'unsafe-inline'");
    res.set_content(bytes, name.ends_with(".css") ? "text/css; charset=utf-8"
                           : name.ends_with(".js")
                               ? "text/javascript; "
                                 "charset=utf-8"
                               : "text/html; charset=utf-8");
  }

  /// Rebuilds after each save of the source, until woken by wake_.
  void Watch() {
    std::string folder = ".", base = path_;
    if (std::size_t slash = path_.rfind('/'); slash != std::string::npos) {
      folder = slash == 0 ? "/" : path_.substr(0, slash);
      base = path_.substr(slash + 1);
    }
    FileWatch watch(folder, base);
    if (!watch.notices()) {
      Say("cannot watch '" + folder + "' for saves: " + watch.notice_error() +
          "; the file is looked at every " +
          std::to_string(FileWatch::kLookMs) + " ms");
    }
    bool pending = false;
    for (;;) {
      FileWatch::Wait got = watch.WaitFor(wake_[0], pending ? kQuietMs : -1);
      if (got == FileWatch::Wait::kWoken) break;
      if (got == FileWatch::Wait::kSaved) {
        pending = true;
        continue;
      }
      if (pending) {
        pending = false;
        std::string error;
        if (Rebuild(error)) {
          Say("rebuilt " + path_);
        } else if (!Stopping()) {
          Say(path_ + ": " + error + "; the pages are as before");
        }
      }
    }
  }

  std::string path_;
  SiteOptions options_;
  SiteDirectory site_;
  httplib::Server server_;
  std::string host_;
  int wake_[2] = {-1, -1};
  std::thread serving_thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable done_;
  std::set<std::string> served_;
  std::uint64_t generation_ = 0;
  std::size_t streams_ = 0;
  bool stopping_ = false;
  bool serving_ = false;
  bool worker_done_ = false;
  int status_ = 0;
};

}  // namespace

bool CanServe() { return true; }

int ServePreview(const std::string& path, const SiteOptions& options,
                 int port) {
  // Taken from the start, before any thread: a request that comes while
  // the site is first built stops the preview as soon as it can.
  SysHandleStopRequests(OnStopRequest);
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
