#include "io/system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace topicvet {

bool PlannedFailure(Io& io) {
  if (!InjectFault(io)) return false;
  errno = io.faults.error;
  return true;
}

int SysOpen(Io& io, const char* path, int flags, mode_t mode) {
  if (PlannedFailure(io)) return -1;
  return open(path, flags, mode);
}

ssize_t SysRead(Io& io, int fd, void* buffer, std::size_t n) {
  if (PlannedFailure(io)) return -1;
  ssize_t got;
  do {
    got = read(fd, buffer, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

int SysWriteAll(Io& io, int fd, const char* data, std::size_t n) {
  while (n > 0) {
    if (PlannedFailure(io)) return errno;
    ssize_t done = write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return 0;
}

int SysClose(Io& io, int fd) {
  if (PlannedFailure(io)) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  if (close(fd) != 0 && errno != EINTR) return -1;
  return 0;
}

int SysStat(Io& io, const char* path, struct stat* st) {
  if (PlannedFailure(io)) return -1;
  return stat(path, st);
}

int SysFstat(Io& io, int fd, struct stat* st) {
  if (PlannedFailure(io)) return -1;
  return fstat(fd, st);
}

}  // namespace topicvet
