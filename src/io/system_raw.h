#ifndef TOPICVET_IO_SYSTEM_RAW_H_
#define TOPICVET_IO_SYSTEM_RAW_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/system.h"

namespace topicvet {

// The calls of system.h that fail only as the system fails them, as each
// system's file makes them: system.cc asks a test's faults first, once for
// every system, and nothing else calls these.

int RawOpen(const char* path, int flags, mode_t mode);
ssize_t RawRead(int fd, void* buffer, std::size_t n);
int RawStat(const char* path, SysStatus* st);
int RawLstat(const char* path, SysStatus* st);
int RawFstat(int fd, SysStatus* st);
int RawRename(const char* from, const char* to);
int RawRenameAt(int dir_fd, const char* from, const char* to);
int RawOpenAt(int dir_fd, const char* path, int flags, mode_t mode);
int RawRemoveAt(int dir_fd, const char* name);
int RawLstatAt(int dir_fd, const char* name, SysStatus* st);
int RawFolderEntries(int dir_fd, std::vector<SysFolderEntry>& entries);
int RawPoll(SysPollItem* fds, unsigned long n, int timeout_ms);
int RawOpenAnonymousFile();
int RawReserveRoom(int fd, std::uint64_t bytes);

}  // namespace topicvet

#endif  // TOPICVET_IO_SYSTEM_RAW_H_
