#ifndef TOPICVET_IO_SYSTEM_H_
#define TOPICVET_IO_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "io/io.h"

namespace topicvet {

// The system calls of a run. Each counts as one call of the fault plan in
// `io`, and the planned one fails with the plan's error in errno, as the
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

/// rename(2).
int SysRename(Io& io, const char* from, const char* to);

/// For a run in memory, the stand-in of one system call: counts it, and is
/// true, with errno set, when the plan fails it.
bool PlannedFailure(Io& io);

}  // namespace topicvet

#endif  // TOPICVET_IO_SYSTEM_H_
