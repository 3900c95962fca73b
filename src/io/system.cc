// The parts of the system layer that are the same on every system, made of
// the calls that each system's file makes.

#include "io/system.h"

#include <chrono>
#include <thread>
#include <utility>

#include "io/system_raw.h"

namespace topicvet {

namespace {

/// `Raw(args...)`, unless a test's faults in `io` fail it first: -1, with
/// their error in errno, as the system would fail it.
template <auto Raw, typename... Args>
auto Faulted(Io& io, Args&&... args)
    -> decltype(Raw(std::forward<Args>(args)...)) {
  if (PlannedFailure(io)) return -1;
  return Raw(std::forward<Args>(args)...);
}

}  // namespace

int SysOpen(Io& io, const char* path, int flags, mode_t mode) {
  return Faulted<RawOpen>(io, path, flags, mode);
}

ssize_t SysRead(Io& io, int fd, void* buffer, std::size_t n) {
  return Faulted<RawRead>(io, fd, buffer, n);
}

int SysStat(Io& io, const char* path, SysStatus* st) {
  return Faulted<RawStat>(io, path, st);
}

int SysLstat(Io& io, const char* path, SysStatus* st) {
  return Faulted<RawLstat>(io, path, st);
}

int SysFstat(Io& io, int fd, SysStatus* st) {
  return Faulted<RawFstat>(io, fd, st);
}

int SysRename(Io& io, const char* from, const char* to) {
  return Faulted<RawRename>(io, from, to);
}

int SysRenameAt(Io& io, int dir_fd, const char* from, const char* to) {
  return Faulted<RawRenameAt>(io, dir_fd, from, to);
}

int SysOpenAt(Io& io, int dir_fd, const char* path, int flags, mode_t mode) {
  return Faulted<RawOpenAt>(io, dir_fd, path, flags, mode);
}

int SysRemoveAt(Io& io, int dir_fd, const char* name) {
  return Faulted<RawRemoveAt>(io, dir_fd, name);
}

int SysLstatAt(Io& io, int dir_fd, const char* name, SysStatus* st) {
  return Faulted<RawLstatAt>(io, dir_fd, name, st);
}

int SysFolderEntries(Io& io, int dir_fd, std::vector<SysFolderEntry>& entries) {
  return Faulted<RawFolderEntries>(io, dir_fd, entries);
}

int SysPoll(Io& io, SysPollItem* fds, unsigned long n, int timeout_ms) {
  return Faulted<RawPoll>(io, fds, n, timeout_ms);
}

int SysOpenAnonymousFile(Io& io) { return Faulted<RawOpenAnonymousFile>(io); }

int SysReserveRoom(Io& io, int fd, std::uint64_t bytes) {
  return Faulted<RawReserveRoom>(io, fd, bytes);
}

void SysStopChildren(std::vector<SysChild>& children, int wait_ms) {
  // Asked first, so that each can leave its files as they should be; one
  // that has not ended in time is ended, so that no caller hangs on it.
  for (const SysChild& child : children) SysAskChildToStop(child);
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (SysChild& child : children) {
    while (SysChildRunning(child)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        SysKillChild(child);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace topicvet
