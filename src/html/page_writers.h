#ifndef TOPICVET_HTML_PAGE_WRITERS_H_
#define TOPICVET_HTML_PAGE_WRITERS_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/io.h"

namespace topicvet {

/// One page to put in the site's folder.
struct PageToWrite {
  std::string name;
  /// Written to `name` itself, in a folder that had nothing to replace;
  /// else to a new temporary file, then renamed to `name`.
  bool in_place = false;
  std::string bytes;
  /// The page there may be the same already: then it is left as it is.
  bool compare = false;
};

/// Writes `page` into the folder `dir_fd`, its calls made through `io`.
/// The reason it cannot, or nothing.
std::string WritePage(Io& io, int dir_fd, const PageToWrite& page);

/// Writes whole pages on threads of their own, so that the file system's
/// work on one page (most of an export's time, for many small pages) runs
/// beside the rendering of the next. Pages queue up to a bound of bytes.
class PageWriters {
 public:
  /// `faults`, a test's, fail the writes' calls; they are asked in the
  /// order the pages come, so the pages are then written as they come,
  /// with no thread.
  PageWriters(int dir_fd, std::size_t threads,
              SystemCallFaults* faults = nullptr);
  PageWriters(const PageWriters&) = delete;
  PageWriters& operator=(const PageWriters&) = delete;
  /// Waits for the pages queued, then ends the threads.
  ~PageWriters();

  /// Queues `page`; waits while the queue is full. After a failure, pages
  /// are dropped.
  void Write(PageToWrite page);

  /// Waits until every page queued is written; the first failure's
  /// reason, or nothing.
  std::string Wait();

  /// The first failure so far, or nothing.
  std::string Failure();

  /// Drops the pages queued and every page after, as a failure with the
  /// reason `why`; a page being written is finished.
  void Cancel(const std::string& why);

 private:
  void Work();

  int dir_fd_;
  SystemCallFaults* faults_ = nullptr;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable room_;
  std::deque<PageToWrite> queue_;
  std::size_t queued_bytes_ = 0;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::string failure_;
  std::vector<std::thread> threads_;
};

}  // namespace topicvet

#endif  // TOPICVET_HTML_PAGE_WRITERS_H_
