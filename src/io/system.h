#ifndef TOPICVET_IO_SYSTEM_H_
#define TOPICVET_IO_SYSTEM_H_

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "io/io.h"

namespace topicvet {

// The system calls of a run. Each first asks the faults in `io`, when a
// test has put some there, and fails with their error in errno, as the
// system would fail it. Nothing is recorded here: callers know which file
// and operation a failure belongs to.

/// open(2).
int SysOpen(Io& io, const char* path, int flags, mode_t mode = 0);

/// read(2). Retried while a signal interrupts it, unless the signal asks the
/// run to stop; a non-blocking descriptor is waited for.
ssize_t SysRead(Io& io, int fd, void* buffer, std::size_t n);

/// Writes all of [data, data + n) with write(2); 0 on success, else the
/// errno of the failure. Retried as SysRead is; a write that takes no byte
/// fails with EIO.
int SysWriteAll(Io& io, int fd, const char* data, std::size_t n);

/// close(2). An interrupted close has closed the descriptor all the same.
int SysClose(Io& io, int fd);

/// stat(2), lstat(2) and fstat(2).
int SysStat(Io& io, const char* path, struct stat* st);
int SysLstat(Io& io, const char* path, struct stat* st);
int SysFstat(Io& io, int fd, struct stat* st);

/// rename(2), and renameat(2) within the folder `dir_fd`.
int SysRename(Io& io, const char* from, const char* to);
int SysRenameAt(Io& io, int dir_fd, const char* from, const char* to);

/// openat(2).
int SysOpenAt(Io& io, int dir_fd, const char* path, int flags, mode_t mode = 0);

/// poll(2) on `n` descriptors for at most `timeout_ms` (-1: no limit).
/// Made again when a signal interrupts it, with what is left of the time,
/// unless the signal asks the run to stop: then -1 with EINTR.
int SysPoll(Io& io, struct pollfd* fds, unsigned long n, int timeout_ms);

/// Creates a new file, open for writing with `mode`, beside `name` (a path
/// relative to the folder `dir_fd`, or AT_FDCWD): a full stop, the name's
/// last part, then a number no earlier call of this process gave and
/// ".tmp". It is made with O_EXCL and never follows a link, so a file that
/// is there already (left by a run that was stopped, or anyone's) is never
/// taken, written or removed: another number is tried. Its path, as
/// `name` is given, in `temporary`; -1 with errno when it cannot.
int SysCreateTemporary(Io& io, int dir_fd, std::string_view name, mode_t mode,
                       std::string& temporary);

/// Blocks of 4 MiB or more are mapped apart and given back to the
/// system when freed: a server that holds a large document and takes it
/// whole again and again would otherwise keep the room of each old copy.
/// Does nothing where the C library has no such setting.
void SysReturnLargeBlocks();

/// Before a system call, or for a run in memory its stand-in: true, with
/// errno set, when the faults in `io` fail it.
inline bool PlannedFailure(Io& io) {
  if (io.faults == nullptr) return false;
  int error = 0;
  if (!io.faults->FailNext(error)) return false;
  errno = error;
  return true;
}

}  // namespace topicvet

#endif  // TOPICVET_IO_SYSTEM_H_
