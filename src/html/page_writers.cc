#include "html/page_writers.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "io/io.h"
#include "io/replacement.h"
#include "io/system.h"

namespace topicvet {

namespace {

/// The bytes queued at most: a bound on the memory pages wait in.
constexpr std::size_t kMostQueuedBytes = std::size_t{8} << 20;

bool SameAsOnDisk(Io& io, int dir_fd, const PageToWrite& page) {
  // Not waiting on a FIFO put at the page's name: it is no page, and is
  // replaced.
  int fd = SysOpenAt(io, dir_fd, page.name.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  SysStatus st;
  Io quiet;
  // Comparing sizes first spares reading a page that cannot match. Any error counts as a
  // difference, which merely gets the page written.
  bool same = SysFstat(quiet, fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::size_t>(st.st_size) == page.bytes.size();
  std::size_t at = 0;
  char chunk[65536];
  while (same && at < page.bytes.size()) {
    ssize_t n = SysRead(io, fd, chunk, sizeof chunk);
    if (n <= 0 || at + static_cast<std::size_t>(n) > page.bytes.size() ||
        std::memcmp(chunk, page.bytes.data() + at,
                    static_cast<std::size_t>(n)) != 0) {
      same = false;
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  SysClose(quiet, fd);
  return same && at == page.bytes.size();
}

std::string Reason(std::string_view what, const std::string& name, int code) {
  return std::string(what) + " '" + name + "': " + SysErrorText(code);
}

}  // namespace

std::string WritePage(Io& io, int dir_fd, const PageToWrite& page) {
  if (page.compare && SameAsOnDisk(io, dir_fd, page)) return {};
  Replacement file;
  int fd = page.in_place
               ? SysOpenAt(io, dir_fd, page.name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0666)
               : file.Create(io, dir_fd, page.name, 0666);
  if (fd < 0) {
    return Reason("cannot write", page.in_place ? page.name : file.temporary(),
                  errno);
  }
  int code = SysWriteAll(io, fd, page.bytes.data(), page.bytes.size());
  if (SysClose(io, fd) != 0 && code == 0) code = errno;
  if (code == 0 && !page.in_place) code = file.PutInPlace(io);
  if (code != 0) {
    if (page.in_place) {
      Io quiet;
      SysRemoveAt(quiet, dir_fd, page.name.c_str());
    }
    return Reason("cannot write", page.name, code);
  }
  return {};
}

PageWriters::PageWriters(int dir_fd, std::size_t threads,
                         SystemCallFaults* faults)
    : dir_fd_(dir_fd), faults_(faults) {
  if (faults != nullptr) threads = 0;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // The system makes no more threads: the pages go to the writers made,
      // or, with none, are written as they come.
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
}

PageWriters::~PageWriters() {
  // The queue is drained before `stopping_` is set, so the workers wake to an empty queue and
  // return.
  Wait();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PageWriters::Write(PageToWrite page) {
  if (threads_.empty()) {
    // Failure takes the mutex itself, so it must be called before the lock below.
    if (!Failure().empty()) return;
    Io io;
    io.faults = faults_;
    std::string failure = WritePage(io, dir_fd_, page);
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = failure;
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // The size is tested before the page is added, so the queue can pass the bound by one page: with
  // a byte to spare, a 3 MiB page still enters and the next one waits.
  room_.wait(
      lock, [&] { return queued_bytes_ < kMostQueuedBytes || queue_.empty(); });
  if (!failure_.empty()) return;
  queued_bytes_ += page.bytes.size();
  queue_.push_back(std::move(page));
  lock.unlock();
  queued_.notify_one();
}

std::string PageWriters::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough, as a worker may still be writing the page it took.
  room_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
  return failure_;
}

std::string PageWriters::Failure() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void PageWriters::Cancel(const std::string& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_.empty()) failure_ = why;
  queue_.clear();
  queued_bytes_ = 0;
  room_.notify_all();
}

void PageWriters::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    PageToWrite page = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= page.bytes.size();
    // Raised under the same lock as the removal, so Wait cannot see a moment when the page is in
    // neither count.
    ++busy_;
    // After a failure pages are still taken out, but not written, so that callers blocked in Write
    // or Wait get on.
    bool dropped = !failure_.empty();
    lock.unlock();
    Io io;
    std::string failure =
        dropped ? std::string() : WritePage(io, dir_fd_, page);
    lock.lock();
    --busy_;
    if (failure_.empty()) failure_ = failure;
    room_.notify_all();
  }
}

}  // namespace topicvet
