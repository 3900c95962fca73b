#ifndef TOPICVET_IO_FILE_WATCH_H_
#define TOPICVET_IO_FILE_WATCH_H_

#include <string>

#include "io/system.h"

namespace topicvet {

/// Tells when one file is saved: through the system's notices of its
/// folder where it has them (Linux's inotify), else by a look at the
/// file's status every kLookMs, which every system can make.
class FileWatch {
 public:
  /// How often the portable watch looks at the file.
  static constexpr int kLookMs = 100;

  enum class Wait { kSaved, kWoken, kTimeout };

  /// Watches the file `name` of `folder`. `portable` takes the looks even
  /// where the system has notices.
  FileWatch(const std::string& folder, const std::string& name,
            bool portable = false);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  /// Whether the system's notices are used (else the looks).
  bool notices() const { return notify_fd_ >= 0; }

  /// Why the system's notices could not be had, when they were asked for
  /// and are not used; empty otherwise.
  const std::string& notice_error() const { return notice_error_; }

  /// Waits for a save of the file, or for `wake_fd` (-1: none) to be ready
  /// to read, at most `timeout_ms` (-1: no limit).
  Wait WaitFor(int wake_fd, int timeout_ms);

 private:
  bool Looked();

  std::string name_;
  std::string path_;
  int notify_fd_ = -1;
  std::string notice_error_;
  bool had_status_ = false;
  SysStatus last_{};
};

}  // namespace topicvet

#endif  // TOPICVET_IO_FILE_WATCH_H_
