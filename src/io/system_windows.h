#ifndef TOPICVET_IO_SYSTEM_WINDOWS_H_
#define TOPICVET_IO_SYSTEM_WINDOWS_H_

// The names of the system layer on Windows (MinGW-w64). The C runtime gives
// descriptors, read, write and the O_ flags; what POSIX has and the runtime
// lacks is named here, with the meaning system_windows.cc gives it, so that
// the code above the system layer is the same on both systems. Included by
// io/system.h only.

#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// Handles are made not inheritable, as O_CLOEXEC makes descriptors.
#define O_CLOEXEC _O_NOINHERIT
// Links are read by SysLstat; opening one follows it, as it does by default.
#define O_NOFOLLOW 0
// Files and pipes block; a pipe's reader never sets them otherwise.
#define O_NONBLOCK 0
// No file becomes a controlling terminal.
#define O_NOCTTY 0
// A folder, opened so that it cannot be renamed or removed while open: the
// layer names its files by its path (Windows has no openat).
#define O_DIRECTORY 0x00200000
// The working folder, for the calls relative to a folder.
#define AT_FDCWD (-100)

// A symbolic link, as SysLstat reports one (a reparse point of that tag).
#define S_IFLNK 0xA000
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)

namespace topicvet {

/// The file times the layer reports.
struct SysTime {
  std::int64_t tv_sec = 0;
  long tv_nsec = 0;
};

/// A file's status, with the names stat(2) gives its fields. `st_dev` is
/// the volume's serial number and `st_ino` the file's index on it, which
/// together tell one file from another whatever names reach it. Owners are
/// all 0: Windows' access lists have no such number.
struct SysStatus {
  std::uint64_t st_dev = 0;
  std::uint64_t st_ino = 0;
  unsigned st_mode = 0;
  std::uint32_t st_nlink = 0;
  unsigned st_uid = 0;
  unsigned st_gid = 0;
  std::int64_t st_size = 0;
  SysTime st_mtim;
};

/// Whether `a` and `b` are the statuses of one file: the same index on the
/// same volume. A volume of 0 is one the system did not tell (Wine's
/// standard descriptors, when they are files of the host, have none), and
/// then the index decides alone. Devices and pipes have no index, and are
/// never the same file as another.
inline bool SysSameFile(const SysStatus& a, const SysStatus& b) {
  return a.st_ino != 0 && a.st_ino == b.st_ino &&
         (a.st_dev == b.st_dev || a.st_dev == 0 || b.st_dev == 0);
}

/// One descriptor waited for by SysPoll.
struct SysPollItem {
  int fd;
  short events;
  short revents;
};
inline constexpr short kSysPollIn = 0x0001;
inline constexpr short kSysPollOut = 0x0004;
inline constexpr short kSysPollInvalid = 0x0020;

/// Room for what StopSignalsHeld puts back.
inline constexpr std::size_t kSysSignalMaskBytes = 8;

}  // namespace topicvet

#endif  // TOPICVET_IO_SYSTEM_WINDOWS_H_
