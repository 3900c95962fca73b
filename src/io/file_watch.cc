/*
 * Waits for one file to be saved, either on the system's notices of its folder or by comparing the
 * file's status with the last one seen. The constructor picks the way once, falling back to looks
 * when the folder watch fails, and records the status the first look compares against. WaitFor
 * then loops over a poll until a save, a wake, the deadline or a failed poll.
 */
#include "io/file_watch.h"

#include <cerrno>
#include <chrono>

namespace topicvet {
namespace {

bool SameStatus(const SysStatus& a, const SysStatus& b) {
  return SysSameFile(a, b) && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_mode == b.st_mode;
}

}  // namespace

FileWatch::FileWatch(const std::string& folder, const std::string& name,
                     bool portable)
    : name_(name), path_(folder == "/" ? "/" + name : folder + "/" + name) {
  if (!portable) {
    notify_fd_ = SysWatchFolder(folder.c_str());
    if (notify_fd_ < 0) notice_error_ = SysErrorText(errno);
  }
  Io io;
  had_status_ = SysStat(io, path_.c_str(), &last_) == 0;
}

FileWatch::~FileWatch() {
  Io io;
  if (notify_fd_ >= 0) SysClose(io, notify_fd_);
}

bool FileWatch::Looked() {
  // A file that appears, goes, or whose status changes has been saved (a
  // rename over it makes another file of the same name).
  SysStatus now;
  Io io;
  bool has = SysStat(io, path_.c_str(), &now) == 0;
  // The stored status is compared only when the file was there both times, so what last_ still
  // holds after a removal does not matter.
  bool saved = has != had_status_ || (has && !SameStatus(now, last_));
  had_status_ = has;
  if (has) last_ = now;
  return saved;
}

FileWatch::Wait FileWatch::WaitFor(int wake_fd, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int wait = notices() ? timeout_ms : kLookMs;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left < 0) left = 0;
      // Without notices, a timeout of 250 gives waits of 100, 100 and about 50 ms, with a look
      // after each.
      if (wait < 0 || left < wait) wait = static_cast<int>(left);
    }
    SysPollItem items[2] = {{wake_fd, kSysPollIn, 0},
                            {notify_fd_, kSysPollIn, 0}};
    // Without a wake descriptor the list starts at the second item, and without notices the count
    // leaves that item out.
    SysPollItem* first = wake_fd >= 0 ? items : items + 1;
    unsigned long count = (wake_fd >= 0 ? 1 : 0) + (notices() ? 1 : 0);
    Io io;
    // With nothing to wait on, the wait is the clock's alone.
    int ready = SysPoll(io, first, count, wait);
    if (ready < 0 && errno != EINTR) return Wait::kTimeout;
    if (wake_fd >= 0 && items[0].revents != 0) return Wait::kWoken;
    if (notices()) {
      if ((items[1].revents & kSysPollIn) != 0 &&
          SysFolderNoticeNames(notify_fd_, name_)) {
        return Wait::kSaved;
      }
    } else if (Looked()) {
      return Wait::kSaved;
    }
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) {
      return Wait::kTimeout;
    }
  }
}

}  // namespace topicvet
