#ifndef TOPICVET_IO_SYSTEM_POSIX_H_
#define TOPICVET_IO_SYSTEM_POSIX_H_

// The names of the system layer on POSIX systems, which are the system's
// own. Included by io/system.h only.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

namespace topicvet {

/// A file's status: what stat(2) fills.
using SysStatus = struct stat;

/// Whether `a` and `b` are the statuses of one file, by device and inode.
inline bool SysSameFile(const SysStatus& a, const SysStatus& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// One descriptor waited for by SysPoll.
using SysPollItem = pollfd;
inline constexpr short kSysPollIn = POLLIN;
inline constexpr short kSysPollOut = POLLOUT;
inline constexpr short kSysPollInvalid = POLLNVAL;

/// Room for the signal mask that StopSignalsHeld puts back.
inline constexpr std::size_t kSysSignalMaskBytes = sizeof(sigset_t);

}  // namespace topicvet

#endif  // TOPICVET_IO_SYSTEM_POSIX_H_
