#ifndef TOPICVET_IO_SYSTEM_WINDOWS_INTERNAL_H_
#define TOPICVET_IO_SYSTEM_WINDOWS_INTERNAL_H_

// What the files of the Windows system layer share: the conversions of
// names and errors, and the stop requests' hold on a blocking call.

#include <windows.h>

#include <atomic>
#include <string>

#include "io/interrupt.h"
#include "io/system.h"

namespace topicvet {
namespace win {

/// `w`, UTF-16 from the system, as UTF-8; a lone surrogate is kept.
std::string Narrow(const wchar_t* w);
/// `s`, UTF-8, as the system's UTF-16.
std::wstring Widen(const char* s);
/// The errno that fits Windows' error `code`.
int ErrnoOf(DWORD code);
/// -1, with errno set from GetLastError().
int FailFromLastError();

/// The status of the file `path` names (of a link itself, `as_link`), as
/// stat(2) gives it; -1 with errno when it has none.
int StatusOfName(const char* path, SysStatus* st, bool as_link);
/// rename(2), open(2) on Windows' names.
int Rename(const char* from, const char* to);
int Open(const char* path, int flags, mode_t mode);
/// The name `name` in the folder `dir_fd` as one path; false with errno.
bool PathAt(int dir_fd, const char* name, std::string& path);
/// Six letters and digits from the system's random bytes, for a new name.
std::string RandomSuffix();

/// The name of the event by which a parent asks the process `id` to stop:
/// a process with no console of its own, or another console than its
/// parent's, gets no Ctrl-Break, and this reaches it all the same.
std::wstring StopEventName(DWORD id);

/// The thread that asked for stop requests, and whether it is inside a
/// read or write of a pipe or a device, which a request cancels.
extern std::atomic<DWORD> stopping_thread_id;
extern std::atomic<bool> in_blocking_call;

/// Marks a read or write of the stopping thread on a pipe or a device
/// while it lives. Stopped() is true when a request has come already: the
/// flag is set before the request is looked at, and the request before
/// the flag, so that either the call is not made or the request cancels it.
class BlockingCall {
 public:
  explicit BlockingCall(int fd)
      : marked_(GetCurrentThreadId() == stopping_thread_id.load() &&
                GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) !=
                    FILE_TYPE_DISK) {
    if (marked_) {
      in_blocking_call.store(true);
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
  }
  ~BlockingCall() {
    if (marked_) in_blocking_call.store(false);
  }
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;
  bool Stopped() const { return marked_ && InterruptSignal() != 0; }

 private:
  bool marked_;
};

}  // namespace win
}  // namespace topicvet

#endif  // TOPICVET_IO_SYSTEM_WINDOWS_INTERNAL_H_
