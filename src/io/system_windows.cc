// The system layer on Windows: POSIX's calls made from Win32's and the C
// runtime's, so that a run means the same on both systems. Names are UTF-8
// above this file and UTF-16 below it; descriptors are the C runtime's, on
// handles opened here, in binary mode.

#include <windows.h>

#include "io/system.h"
#include "io/system_raw.h"
#include "io/system_windows_internal.h"
// After windows.h, which it needs.
#include <bcrypt.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "io/interrupt.h"
#include "io/typed_arguments.h"
#include "io/utf8_encode.h"

namespace topicvet {
namespace win {

std::string Narrow(const wchar_t* w) {
  std::string out;
  for (std::size_t i = 0; w[i] != 0; ++i) {
    std::uint32_t c = static_cast<std::uint16_t>(w[i]);
    std::uint32_t next = static_cast<std::uint16_t>(w[i + 1]);
    if (c >= 0xD800 && c < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);
  }
  return out;
}

/// The UTF-16 of a UTF-8 name, and of the three-byte forms that Narrow
/// gives lone surrogates. A byte that starts no such sequence stands for
/// the code point of its value, as the ANSI code page's first 256 do.
std::wstring Widen(const char* s) {
  std::wstring out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p != 0) {
    std::uint32_t c = *p;
    int more = c >= 0xF0 && c < 0xF5   ? 3
               : c >= 0xE0 && c < 0xF0 ? 2
               : c >= 0xC2 && c < 0xE0 ? 1
                                       : 0;
    int k = 1;
    while (k <= more && (p[k] & 0xC0) == 0x80) ++k;
    if (more > 0 && k == more + 1) {
      c &= 0x3F >> more;
      for (int j = 1; j <= more; ++j) c = c << 6 | (p[j] & 0x3F);
      p += more + 1;
    } else {
      ++p;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

/// The errno that fits Windows' error `code`.
int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOSYS;
    default:
      return EIO;
  }
}

/// -1, with errno set from GetLastError.
int FailFromLastError() {
  errno = ErrnoOf(GetLastError());
  return -1;
}

}  // namespace win

using win::BlockingCall;
using win::ErrnoOf;
using win::FailFromLastError;
using win::Narrow;
using win::Widen;

namespace win {

std::int64_t Join(DWORD high, DWORD low) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32 |
                                   low);
}

/// Fills `st` from the open handle `h`; `as_link` reports a symbolic link
/// as one, not as what it names.
int StatusOfHandle(HANDLE h, SysStatus* st, bool as_link) {
  *st = SysStatus{};
  DWORD type = GetFileType(h);
  if (type == FILE_TYPE_CHAR) {
    st->st_mode = S_IFCHR | 0666;
    st->st_nlink = 1;
    return 0;
  }
  if (type == FILE_TYPE_PIPE) {
    st->st_mode = S_IFIFO | 0600;
    st->st_nlink = 1;
    return 0;
  }
  // The queries by class answer for every handle, those of the standard
  // descriptors among them, where Wine's GetFileInformationByHandle fails.
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(h, FileStandardInfo, &standard,
                                    sizeof standard)) {
    return FailFromLastError();
  }
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
    st->st_dev = id.VolumeSerialNumber;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, id.FileId.Identifier, 8);
    std::memcpy(&high, id.FileId.Identifier + 8, 8);
    // 128 bits on ReFS, of which NTFS uses the low 64: folded, two files
    // of one volume differ in them.
    st->st_ino = low ^ high * 0x9E3779B97F4A7C15ull;
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return FailFromLastError();
    st->st_dev = info.dwVolumeSerialNumber;
    st->st_ino = static_cast<std::uint64_t>(
        Join(info.nFileIndexHigh, info.nFileIndexLow));
  }
  st->st_nlink = standard.NumberOfLinks;
  st->st_size = standard.EndOfFile.QuadPart;
  // 100 ns ticks since 1601, as seconds and nanoseconds since 1970.
  std::int64_t ticks = basic.LastWriteTime.QuadPart - 116444736000000000LL;
  st->st_mtim.tv_sec = ticks / 10000000;
  st->st_mtim.tv_nsec = static_cast<long>(ticks % 10000000 * 100);
  DWORD attributes = basic.FileAttributes;
  unsigned permissions =
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    st->st_mode = S_IFDIR | 0777;
  } else {
    st->st_mode = S_IFREG | permissions;
  }
  if (as_link && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag,
                                     sizeof tag) &&
        tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
      st->st_mode = S_IFLNK | 0777;
    }
  }
  return 0;
}

int StatusOfName(const char* path, SysStatus* st, bool as_link) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (as_link) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailFromLastError();
  int result = StatusOfHandle(h, st, as_link);
  int error = errno;
  CloseHandle(h);
  errno = error;
  return result;
}

/// Whether `fd`'s handle is a folder, whose reads fail as POSIX fails them.
bool IsFolder(int fd) {
  auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  FILE_BASIC_INFO basic;
  return h != INVALID_HANDLE_VALUE &&
         GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
         (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

/// Replaces `to` by `from` as rename(2) does: at once, even while another
/// process holds `to` open, where the volume knows POSIX's way of doing
/// it; else by MoveFileEx, which fails while `to` is held open elsewhere.
int Rename(const char* from, const char* to) {
  std::wstring source = Widen(from);
  std::wstring target = Widen(to);
  HANDLE h =
      CreateFileW(source.c_str(), DELETE | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    std::size_t bytes =
        sizeof(FILE_RENAME_INFO) + target.size() * sizeof(WCHAR);
    std::string room(bytes, '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
    info->Flags =
        FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    std::memcpy(info->FileName, target.c_str(),
                (target.size() + 1) * sizeof(WCHAR));
    // FileRenameInfoEx, which the headers name only for later targets.
    constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    BOOL done = SetFileInformationByHandle(h, kRenameInfoEx, info,
                                           static_cast<DWORD>(bytes));
    DWORD code = GetLastError();
    CloseHandle(h);
    if (done) return 0;
    // A volume or a system that has no such rename says so; any other
    // failure is the rename's own.
    if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED &&
        code != ERROR_INVALID_FUNCTION) {
      errno = ErrnoOf(code);
      return -1;
    }
  }
  if (MoveFileExW(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return FailFromLastError();
}

int Open(const char* path, int flags, mode_t mode) {
  DWORD access = 0;
  switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
      access = GENERIC_WRITE;
      break;
    case O_RDWR:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      access = GENERIC_READ;
      break;
  }
  if ((flags & O_APPEND) != 0) access = FILE_APPEND_DATA | SYNCHRONIZE;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) != 0) {
    disposition = (flags & O_EXCL) != 0    ? CREATE_NEW
                  : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS
                                           : OPEN_ALWAYS;
  } else if ((flags & O_TRUNC) != 0) {
    disposition = TRUNCATE_EXISTING;
  }
  DWORD attributes = (flags & O_CREAT) != 0 && (mode & 0200) == 0
                         ? FILE_ATTRIBUTE_READONLY
                         : FILE_ATTRIBUTE_NORMAL;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  // A folder opens for reading, as on POSIX, so that its status can be
  // read; its reads fail with EISDIR.
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if ((flags & O_DIRECTORY) == 0) share |= FILE_SHARE_DELETE;
  HANDLE h =
      CreateFileW(Widen(path).c_str(), access, share,
                  (flags & O_CLOEXEC) != 0 ? nullptr : &inherit, disposition,
                  attributes | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailFromLastError();
  bool writes = (flags & (O_WRONLY | O_RDWR)) != 0;
  if ((flags & O_DIRECTORY) != 0 || writes) {
    FILE_BASIC_INFO basic;
    bool known =
        GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
    bool folder =
        known && (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // As on POSIX: a folder is opened only to be read, and only a folder
    // where one is asked for.
    int error = 0;
    if ((flags & O_DIRECTORY) != 0 && !folder) error = ENOTDIR;
    if (writes && folder) error = EISDIR;
    if (error != 0) {
      CloseHandle(h);
      errno = error;
      return -1;
    }
  }
  int crt_flags = _O_BINARY | (flags & O_APPEND);
  if ((flags & (O_WRONLY | O_RDWR)) == 0) crt_flags |= _O_RDONLY;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crt_flags);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

}  // namespace win

using win::IsFolder;
using win::Open;
using win::PathAt;
using win::Rename;
using win::StatusOfHandle;
using win::StatusOfName;

int RawOpen(const char* path, int flags, mode_t mode) {
  return Open(path, flags, mode);
}

ssize_t RawRead(int fd, void* buffer, std::size_t n) {
  unsigned chunk = n > (1u << 30) ? 1u << 30 : static_cast<unsigned>(n);
  BlockingCall call(fd);
  if (call.Stopped()) {
    errno = EINTR;
    return -1;
  }
  int got = _read(fd, buffer, chunk);
  // The request may come during the read, which it then cancels.
  // cppcheck-suppress knownConditionTrueFalse
  if (got < 0 && call.Stopped()) errno = EINTR;
  if (got < 0 && IsFolder(fd)) errno = EISDIR;
  // A pipe whose writer is gone has ended, as on POSIX.
  if (got < 0 && errno == EPIPE) return 0;
  return got;
}

int SysWriteAll(Io& io, int fd, const char* data, std::size_t n) {
  // Through the system's own call, whose error says what happened: the C
  // library's write gives a pipe whose reader has gone, after a part of a
  // write, as EINVAL with no system error at all. Every descriptor here is
  // binary, and one opened to append appends by its handle's rights.
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  while (n > 0) {
    if (PlannedFailure(io)) return errno;
    DWORD chunk = n > (1u << 30) ? 1u << 30 : static_cast<DWORD>(n);
    BlockingCall call(fd);
    if (call.Stopped()) return EINTR;
    DWORD done = 0;
    bool wrote = WriteFile(handle, data, chunk, &done, nullptr) != 0;
    // The error, taken before another call can clear it.
    DWORD error = wrote ? 0 : GetLastError();
    // cppcheck-suppress identicalConditionAfterEarlyExit
    if (!wrote && call.Stopped()) return EINTR;
    // A pipe whose reader has gone (ERROR_NO_DATA; under Wine, not
    // connected) is a broken pipe, as on POSIX, with its number and status.
    // A failure is never reported as success, nor a write that takes
    // nothing made again forever.
    if (!wrote) return ErrnoOf(error);
    if (done == 0) return EIO;
    data += done;
    n -= done;
    if (n > 0 && call.Stopped()) return EINTR;
  }
  return 0;
}

int SysClose(Io& io, int fd) {
  if (PlannedFailure(io)) {
    int error = errno;
    _close(fd);
    errno = error;
    return -1;
  }
  return _close(fd);
}

int RawStat(const char* path, SysStatus* st) {
  return StatusOfName(path, st, false);
}

int RawLstat(const char* path, SysStatus* st) {
  return StatusOfName(path, st, true);
}

int RawFstat(int fd, SysStatus* st) {
  auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  return StatusOfHandle(h, st, false);
}

int RawRename(const char* from, const char* to) { return Rename(from, to); }

int RawPoll(SysPollItem* fds, unsigned long n, int timeout_ms) {
  // Windows waits on no pipe by its descriptor: each is looked at in turn
  // (PeekNamedPipe), a few milliseconds apart, until one is ready or the
  // time is up. A file is always ready; so is a pipe whose writer is gone.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int ready = 0;
    for (unsigned long i = 0; i < n; ++i) {
      SysPollItem& item = fds[i];
      item.revents = 0;
      auto h = reinterpret_cast<HANDLE>(_get_osfhandle(item.fd));
      if (h == INVALID_HANDLE_VALUE) {
        item.revents = kSysPollInvalid;
      } else if ((item.events & kSysPollIn) != 0) {
        DWORD available = 0;
        if (GetFileType(h) != FILE_TYPE_PIPE ||
            !PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) ||
            available > 0) {
          item.revents |= kSysPollIn;
        }
      }
      if ((item.events & kSysPollOut) != 0 && h != INVALID_HANDLE_VALUE) {
        item.revents |= kSysPollOut;
      }
      if (item.revents != 0) ++ready;
    }
    if (ready > 0) return ready;
    if (InterruptSignal() != 0) {
      errno = EINTR;
      return -1;
    }
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) {
      return 0;
    }
    Sleep(2);
  }
}

int SysCreateTemporary(Io& io, int dir_fd, std::string_view name, mode_t mode,
                       std::string& temporary) {
  static std::atomic<unsigned long> made{0};
  std::size_t slash = name.find_last_of("/\\");
  std::string_view folder =
      slash == std::string_view::npos ? "" : name.substr(0, slash + 1);
  std::string_view base =
      slash == std::string_view::npos ? name : name.substr(slash + 1);
  for (int tries = 0; tries < 1000; ++tries) {
    temporary.assign(folder).append(".").append(base).append(".");
    temporary +=
        std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++);
    temporary += ".tmp";
    if (PlannedFailure(io)) return -1;
    std::string full;
    if (!PathAt(dir_fd, temporary.c_str(), full)) return -1;
    int fd = Open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  mode | 0200);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SysReturnLargeBlocks() {}

void SysReturnFreePages() {}

int SysRemove(const char* path) {
  if (DeleteFileW(Widen(path).c_str())) return 0;
  return FailFromLastError();
}

int SysTruncateToEmpty(int fd) { return _chsize_s(fd, 0) == 0 ? 0 : -1; }

namespace {

/// Sets the room on disk of the file `fd` writes to `bytes`; less than its
/// size would cut it, and is never asked.
int SetAllocation(int fd, std::uint64_t bytes) {
  FILE_ALLOCATION_INFO info = {};
  info.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes);
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (!SetFileInformationByHandle(handle, FileAllocationInfo, &info,
                                  sizeof info)) {
    return FailFromLastError();
  }
  return 0;
}

}  // namespace

int RawReserveRoom(int fd, std::uint64_t bytes) {
  long long size = _filelengthi64(fd);
  if (size < 0) return -1;
  return SetAllocation(fd, std::max(static_cast<std::uint64_t>(size), bytes));
}

int SysReleaseRoom(int fd) {
  long long size = _filelengthi64(fd);
  if (size < 0) return -1;
  return SetAllocation(fd, static_cast<std::uint64_t>(size));
}

int SysMayWrite(const char* path) {
  SysStatus st;
  if (StatusOfName(path, &st, false) != 0) return -1;
  if ((st.st_mode & 0200) == 0) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

int SysSetMode(int fd, mode_t mode) {
  static_cast<void>(fd);
  static_cast<void>(mode);
  return 0;
}

int SysSetOwners(int fd, long owner, unsigned group) {
  static_cast<void>(fd);
  static_cast<void>(owner);
  static_cast<void>(group);
  return 0;
}

unsigned SysEffectiveUser() { return 0; }

unsigned SysEffectiveGroup() { return 0; }

mode_t SysNewFileMode() { return 0666; }

std::string SysResolvedPath(const char* path) { return path; }

namespace win {

/// Six letters and digits from the system's random bytes, for a new name.
std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (!SysRandomBytes(bytes, sizeof bytes)) {
    std::uint64_t seed = SysMomentSeed();
    std::memcpy(bytes, &seed, sizeof bytes);
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kLetters[b % 62];
  return suffix;
}

}  // namespace win

using win::RandomSuffix;

int RawOpenAnonymousFile() {
  for (int tries = 0; tries < 100; ++tries) {
    std::string name =
        SysTemporaryFolder() + "\\topicvet-" + RandomSuffix() + ".tmp";
    HANDLE h = CreateFileW(
        Widen(name.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
        nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return FailFromLastError();
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      errno = EMFILE;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int SysRewind(int fd) { return _lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : -1; }

int SysMakeBlocking(int fd) {
  static_cast<void>(fd);
  return 0;
}

int SysMakePipe(int fds[2]) {
  return _pipe(fds, 65536, _O_BINARY | _O_NOINHERIT);
}

int SysDuplicate(int fd) { return _dup(fd); }

bool SysIsTerminal(int fd) {
  // The null device is a character device too: only a console has a mode.
  auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool SysRandomBytes(void* out, std::size_t n) {
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(out),
                         static_cast<ULONG>(n),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

std::uint64_t SysMomentSeed() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart) * 1000000007u ^
         static_cast<std::uint64_t>(GetCurrentProcessId()) << 40;
}

void* SysAllocatePages(std::size_t n) {
  constexpr std::size_t kPage = 4096;
  return _aligned_malloc((n + kPage - 1) / kPage * kPage, kPage);
}

void SysFreePages(void* p) { _aligned_free(p); }

const char* SysErrorText(int error) {
  // The C runtime's own words differ from the GNU C library's for some
  // ("Not enough space"); a runtime-error line must read the same.
  switch (error) {
    case EPERM:
      return "Operation not permitted";
    case ENOENT:
      return "No such file or directory";
    case EINTR:
      return "Interrupted system call";
    case EIO:
      return "Input/output error";
    case EBADF:
      return "Bad file descriptor";
    case ENOMEM:
      return "Cannot allocate memory";
    case EACCES:
      return "Permission denied";
    case EBUSY:
      return "Device or resource busy";
    case EEXIST:
      return "File exists";
    case EXDEV:
      return "Invalid cross-device link";
    case ENOTDIR:
      return "Not a directory";
    case EISDIR:
      return "Is a directory";
    case EINVAL:
      return "Invalid argument";
    case EMFILE:
      return "Too many open files";
    case EFBIG:
      return "File too large";
    case ENOSPC:
      return "No space left on device";
    case EROFS:
      return "Read-only file system";
    case EPIPE:
      return "Broken pipe";
    case ENAMETOOLONG:
      return "File name too long";
    case ENOSYS:
      return "Function not implemented";
    case ENOTEMPTY:
      return "Directory not empty";
    default:
      return std::strerror(error);
  }
}

std::vector<std::string> SysArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Without the wide command line, the runtime's is all there is.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

std::vector<std::string> SysArguments(int argc, char** argv,
                                      std::vector<bool>& wildcards) {
  std::vector<std::string> args = SysArguments(argc, argv);
  wildcards.assign(args.size(), false);
  // Which wildcards were quoted only the command line itself tells. Split
  // as the system split it, or none is taken for one.
  std::vector<TypedArgument> typed =
      SplitWindowsCommandLine(Narrow(GetCommandLineW()));
  if (typed.size() != args.size() + 1) return args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (typed[i + 1].text != args[i]) {
      wildcards.assign(args.size(), false);
      return args;
    }
    wildcards[i] = typed[i + 1].wildcard;
  }
  return args;
}

void SysPrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) == -1) {
      HANDLE h = CreateFileW(L"NUL", fd == 0 ? GENERIC_READ : GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      int opened = _open_osfhandle(reinterpret_cast<intptr_t>(h),
                                   fd == 0 ? _O_RDONLY : 0);
      if (opened >= 0 && opened != fd) {
        _dup2(opened, fd);
        _close(opened);
      }
    }
    _setmode(fd, _O_BINARY);
  }
}

bool SysNamesFoldCase() { return true; }

bool SysBackslashSeparates() { return true; }

std::string SysNameFromUriPath(std::string_view uri_path,
                               std::string_view host) {
  std::string path(uri_path);
  // file:///c:/x: the drive, without the slash before it.
  bool here = host.empty() || host == "localhost";
  if (here && path.size() >= 3 && path[0] == '/' && path[2] == ':' &&
      ((path[1] >= 'A' && path[1] <= 'Z') ||
       (path[1] >= 'a' && path[1] <= 'z'))) {
    path.erase(0, 1);
  }
  // file://host/share/x: the share of a host, as \\host\share\x.
  if (!here) {
    path = "//" + std::string(host) + path;
  }
  return path;
}

}  // namespace topicvet
