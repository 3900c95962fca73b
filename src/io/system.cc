#include "io/system.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "io/interrupt.h"

namespace topicvet {
namespace {

/// After a call failed with `error`: true when it should be made again. A
/// signal that asks the run to stop ends the retries; a descriptor that its
/// owner left non-blocking is waited for, since clearing O_NONBLOCK would
/// change it for every process that shares it.
bool Retry(int fd, int error, short event) {
  if (InterruptSignal() != 0) return false;
  if (error == EINTR) return true;
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  pollfd p = {fd, event, 0};
  while (poll(&p, 1, -1) < 0) {
    if (errno != EINTR || InterruptSignal() != 0) return false;
  }
  return true;
}

}  // namespace

int SysOpen(Io& io, const char* path, int flags, mode_t mode) {
  if (PlannedFailure(io)) return -1;
  return open(path, flags, mode);
}

ssize_t SysRead(Io& io, int fd, void* buffer, std::size_t n) {
  if (PlannedFailure(io)) return -1;
  for (;;) {
    ssize_t got = read(fd, buffer, n);
    if (got >= 0 || !Retry(fd, errno, POLLIN)) return got;
  }
}

int SysWriteAll(Io& io, int fd, const char* data, std::size_t n) {
  while (n > 0) {
    if (PlannedFailure(io)) return errno;
    ssize_t done = write(fd, data, n);
    if (done < 0) {
      int error = errno;
      if (Retry(fd, error, POLLOUT)) continue;
      return error;
    }
    // A write that takes nothing and reports no error would be made again
    // forever.
    if (done == 0) return EIO;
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

int SysLstat(Io& io, const char* path, struct stat* st) {
  if (PlannedFailure(io)) return -1;
  return lstat(path, st);
}

int SysFstat(Io& io, int fd, struct stat* st) {
  if (PlannedFailure(io)) return -1;
  return fstat(fd, st);
}

int SysRename(Io& io, const char* from, const char* to) {
  if (PlannedFailure(io)) return -1;
  return rename(from, to);
}

int SysRenameAt(Io& io, int dir_fd, const char* from, const char* to) {
  if (PlannedFailure(io)) return -1;
  return renameat(dir_fd, from, dir_fd, to);
}

int SysOpenAt(Io& io, int dir_fd, const char* path, int flags, mode_t mode) {
  if (PlannedFailure(io)) return -1;
  return openat(dir_fd, path, flags, mode);
}

int SysPoll(Io& io, struct pollfd* fds, unsigned long n, int timeout_ms) {
  if (PlannedFailure(io)) return -1;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int wait = timeout_ms;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      wait = left < 0 ? 0 : static_cast<int>(left);
    }
    int ready = poll(fds, static_cast<nfds_t>(n), wait);
    if (ready >= 0 || errno != EINTR || InterruptSignal() != 0) return ready;
  }
}

int SysCreateTemporary(Io& io, int dir_fd, std::string_view name, mode_t mode,
                       std::string& temporary) {
  // Unique within the process; with the process's number, unique on the
  // machine while it runs. A name taken by anything else is passed by.
  static std::atomic<unsigned long> made{0};
  std::size_t slash = name.rfind('/');
  std::string_view folder =
      slash == std::string_view::npos ? "" : name.substr(0, slash + 1);
  std::string_view base =
      slash == std::string_view::npos ? name : name.substr(slash + 1);
  for (int tries = 0; tries < 1000; ++tries) {
    temporary.assign(folder).append(".").append(base).append(".");
    temporary += std::to_string(getpid()) + "-" + std::to_string(made++);
    temporary += ".tmp";
    if (PlannedFailure(io)) return -1;
    int fd = openat(dir_fd, temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SysReturnLargeBlocks() {
#if defined(__GLIBC__)
  // A fixed threshold also stops the C library from raising it after each
  // large block freed, which is what keeps the room.
  static_cast<void>(mallopt(M_MMAP_THRESHOLD, 4 << 20));
#endif
}

}  // namespace topicvet
