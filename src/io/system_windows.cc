// The system layer on Windows: POSIX's calls made from Win32's and the C
// runtime's, so that a run means the same on both systems. Names are UTF-8
// above this file and UTF-16 below it; descriptors are the C runtime's, on
// handles opened here, in binary mode.

#include <windows.h>

#include "io/system.h"
#include "io/system_raw.h"
// After windows.h, which it needs.
#include <bcrypt.h>
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "io/interrupt.h"
#include "io/utf8_encode.h"

namespace topicvet {
namespace {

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

/// Whether `name` names a file by itself, whatever folder it is taken in:
/// from a drive's or a share's root, or with a drive letter.
bool IsAbsolute(const char* name) {
  return name[0] == '/' || name[0] == '\\' || (name[0] != 0 && name[1] == ':');
}

/// The name `name` of the folder `dir_fd` as one path, as openat(2) takes
/// it: Windows has no calls relative to a folder's handle, so the folder's
/// own path is asked of its handle. A folder this layer opened shares no
/// right to delete it or to rename it, so its path holds while it is open.
bool PathAt(int dir_fd, const char* name, std::string& path) {
  if (dir_fd == AT_FDCWD || IsAbsolute(name)) {
    path = name;
    return true;
  }
  auto h = reinterpret_cast<HANDLE>(_get_osfhandle(dir_fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  std::wstring folder(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, folder.data(),
                                      static_cast<DWORD>(folder.size()), 0);
  if (n >= folder.size()) {
    folder.assign(n + 1, L'\0');
    n = GetFinalPathNameByHandleW(h, folder.data(),
                                  static_cast<DWORD>(folder.size()), 0);
  }
  if (n == 0 || n >= folder.size()) {
    FailFromLastError();
    return false;
  }
  folder.resize(n);
  // The system's \\?\ form, taken off where the path is short enough to
  // do without it: the calls that take a new name read that form as a
  // name in the folder they are given.
  if (folder.starts_with(L"\\\\?\\UNC\\") && folder.size() < MAX_PATH) {
    folder = L"\\" + folder.substr(7);
  } else if (folder.starts_with(L"\\\\?\\") && folder.size() < MAX_PATH) {
    folder = folder.substr(4);
  }
  path = Narrow(folder.c_str());
  if (!path.ends_with('\\')) path += '\\';
  for (const char* p = name; *p != 0; ++p) path += *p == '/' ? '\\' : *p;
  return true;
}

// Stop requests arrive on a thread of the system's own; while a step holds
// them, that thread waits.
std::atomic<void (*)(int)> stop_handler{nullptr};
std::atomic<int> holds{0};

// A stop request takes effect on the thread that asked for them, which may
// be blocked for good in a read or a write of a pipe or a device. There a
// signal would interrupt the call; here the request cancels it.
HANDLE stopping_thread = nullptr;
std::atomic<DWORD> stopping_thread_id{0};
std::atomic<bool> in_blocking_call{false};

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

/// After the request to stop `signal_number` that `handler` took: cancels
/// the stopping thread's blocking call until it has left it. A call that
/// cannot be cancelled (Wine cancels none of a host's pipes) still holds it
/// after half a second: the request is then made again, as a user who
/// insists would, which ends a run at once with its files as they should
/// be.
void CancelBlockingCall(void (*handler)(int), int signal_number) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (int i = 0; i < 100 && in_blocking_call.load(); ++i) {
    CancelSynchronousIo(stopping_thread);
    Sleep(5);
  }
  if (in_blocking_call.load()) handler(signal_number);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  void (*handler)(int) = stop_handler.load();
  if (handler == nullptr) return FALSE;
  while (holds.load() > 0) Sleep(1);
  handler(SIGINT);
  CancelBlockingCall(handler, SIGINT);
  return TRUE;
}

}  // namespace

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
  while (n > 0) {
    if (PlannedFailure(io)) return errno;
    unsigned chunk = n > (1u << 30) ? 1u << 30 : static_cast<unsigned>(n);
    BlockingCall call(fd);
    if (call.Stopped()) return EINTR;
    int done = _write(fd, data, chunk);
    // cppcheck-suppress identicalConditionAfterEarlyExit
    if (done < 0 && call.Stopped()) return EINTR;
    // A failure is never reported as success, nor a write that takes
    // nothing made again forever.
    if (done < 0) return errno == 0 ? EIO : errno;
    if (done == 0) return EIO;
    data += done;
    n -= static_cast<std::size_t>(done);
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

int RawRenameAt(int dir_fd, const char* from, const char* to) {
  std::string source;
  std::string target;
  if (!PathAt(dir_fd, from, source) || !PathAt(dir_fd, to, target)) return -1;
  return Rename(source.c_str(), target.c_str());
}

int RawOpenAt(int dir_fd, const char* path, int flags, mode_t mode) {
  std::string full;
  if (!PathAt(dir_fd, path, full)) return -1;
  return Open(full.c_str(), flags, mode);
}

int RawRemoveAt(int dir_fd, const char* name) {
  std::string full;
  if (!PathAt(dir_fd, name, full)) return -1;
  return SysRemove(full.c_str());
}

int RawLstatAt(int dir_fd, const char* name, SysStatus* st) {
  std::string full;
  if (!PathAt(dir_fd, name, full)) return -1;
  return StatusOfName(full.c_str(), st, true);
}

int RawFolderEntries(int dir_fd, std::vector<SysFolderEntry>& entries) {
  std::string pattern;
  if (!PathAt(dir_fd, "*", pattern)) return -1;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(Widen(pattern.c_str()).c_str(), FindExInfoBasic,
                              &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    // A folder with nothing in it has "." and ".." but for a drive's root.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return 0;
    return FailFromLastError();
  }
  do {
    std::string name = Narrow(found.cFileName);
    if (name != "." && name != "..") entries.push_back({std::move(name), 0});
  } while (FindNextFileW(h, &found));
  DWORD code = GetLastError();
  FindClose(h);
  if (code != ERROR_NO_MORE_FILES) {
    errno = ErrnoOf(code);
    return -1;
  }
  return 0;
}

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

int SysRemove(const char* path) {
  if (DeleteFileW(Widen(path).c_str())) return 0;
  return FailFromLastError();
}

int SysTruncateToEmpty(int fd) { return _chsize_s(fd, 0) == 0 ? 0 : -1; }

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

int SysMakeFolder(const char* path) {
  if (CreateDirectoryW(Widen(path).c_str(), nullptr)) return 0;
  return FailFromLastError();
}

int SysRemoveFolder(const char* path) {
  if (RemoveDirectoryW(Widen(path).c_str())) return 0;
  return FailFromLastError();
}

std::string SysTemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  std::string folder = Narrow(buffer);
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  return folder;
}

namespace {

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

}  // namespace

int SysMakeTemporaryFolder(const std::string& prefix, std::string& made) {
  for (int tries = 0; tries < 100; ++tries) {
    made = prefix + RandomSuffix();
    // The user's temporary folder gives its own rights, the user's alone,
    // to what is made in it.
    if (CreateDirectoryW(Widen(made.c_str()).c_str(), nullptr)) return 0;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return FailFromLastError();
  }
  errno = EEXIST;
  return -1;
}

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

std::string SysWorkingFolder() {
  std::wstring buffer(32768, L'\0');
  DWORD n = GetCurrentDirectoryW(32768, buffer.data());
  if (n == 0 || n >= 32768) return "";
  std::string folder = Narrow(buffer.c_str());
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  return folder;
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

void SysIgnoreWriteSignals() {
  // A reader that goes away is a failed write on Windows already, and there
  // is no signal for a size limit.
}

namespace {

/// The name of the event by which a parent asks the process `id` to stop:
/// a process with no console of its own, or another console than its
/// parent's, gets no Ctrl-Break, and this reaches it all the same.
std::wstring StopEventName(DWORD id) {
  return L"Local\\topicvet-stop-" + std::to_wstring(id);
}

void WaitForStopEvent(HANDLE event) {
  if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) return;
  void (*handler)(int) = stop_handler.load();
  if (handler == nullptr) return;
  while (holds.load() > 0) Sleep(1);
  handler(SIGTERM);
  CancelBlockingCall(handler, SIGTERM);
}

}  // namespace

void SysHandleStopRequests(void (*on_stop)(int)) {
  // A process started with Ctrl-C turned off (a job of its own) receives
  // no Ctrl-C events, so it stays off, as an ignored signal stays ignored.
  stop_handler.store(on_stop);
  if (stopping_thread == nullptr &&
      DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                      GetCurrentProcess(), &stopping_thread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS)) {
    stopping_thread_id.store(GetCurrentThreadId());
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  static std::atomic<bool> waiting{false};
  if (waiting.exchange(true)) return;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE,
                              StopEventName(GetCurrentProcessId()).c_str());
  if (event == nullptr) return;
  try {
    std::thread(WaitForStopEvent, event).detach();
  } catch (const std::system_error&) {
    CloseHandle(event);
  }
}

void SysEndAsSignalled(int signal_number) { static_cast<void>(signal_number); }

void SysExitNow(int status) { _exit(status); }

namespace {

/// `arg` quoted for a command line as the C runtime splits one: in double
/// quotes, a quote escaped, and the backslashes before a quote doubled.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

bool SysNamesFoldCase() { return true; }

namespace {

/// What a folder watch's thread writes for notices it lost (the system's
/// buffer ran over): a name no file has, that stands for every name.
constexpr char kAnyName = '*';

/// Lower-cases the letters of a name, as Windows compares names.
std::wstring Folded(std::wstring name) {
  if (!name.empty()) {
    CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
  }
  return name;
}

/// The folder watch's thread: takes the system's notices of `folder` and
/// writes the name of each file they name to `out`, a name and a NUL, until
/// nobody reads them (a look every 250 ms at whether the reader is there).
void ForwardNotices(HANDLE folder, int out) {
  auto pipe = reinterpret_cast<HANDLE>(_get_osfhandle(out));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  alignas(DWORD) char notices[16384];
  bool reading = event != nullptr;
  while (reading) {
    OVERLAPPED wait = {};
    wait.hEvent = event;
    ResetEvent(event);
    if (!ReadDirectoryChangesW(
            folder, notices, sizeof notices, FALSE,
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                FILE_NOTIFY_CHANGE_CREATION,
            nullptr, &wait, nullptr)) {
      break;
    }
    DWORD got = 0;
    for (;;) {
      if (WaitForSingleObject(event, 250) == WAIT_OBJECT_0) break;
      DWORD written = 0;
      if (!WriteFile(pipe, "", 0, &written, nullptr)) {
        reading = false;
        CancelIoEx(folder, &wait);
        break;
      }
    }
    if (!GetOverlappedResult(folder, &wait, &got, TRUE)) {
      if (GetLastError() != ERROR_NOTIFY_ENUM_DIR) break;
      got = 0;
    }
    if (!reading) break;
    std::string names;
    if (got == 0) {
      names += kAnyName;
      names += '\0';
    }
    for (DWORD at = 0;
         got > 0 && at + sizeof(FILE_NOTIFY_INFORMATION) <= got;) {
      const auto* notice =
          reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(notices + at);
      std::wstring name(notice->FileName,
                        notice->FileNameLength / sizeof(WCHAR));
      names += Narrow(Folded(std::move(name)).c_str());
      names += '\0';
      if (notice->NextEntryOffset == 0) break;
      at += notice->NextEntryOffset;
    }
    DWORD written = 0;
    if (!WriteFile(pipe, names.data(), static_cast<DWORD>(names.size()),
                   &written, nullptr)) {
      break;
    }
  }
  if (event != nullptr) CloseHandle(event);
  CloseHandle(folder);
  _close(out);
}

}  // namespace

int SysWatchFolder(const char* folder) {
  // ReadDirectoryChangesW waits on a handle, which SysPoll does not take: a
  // thread of the watch's own waits, and writes what it hears to a pipe,
  // which SysPoll does.
  HANDLE h =
      CreateFileW(Widen(folder).c_str(), FILE_LIST_DIRECTORY,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailFromLastError();
  int ends[2];
  if (_pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) != 0) {
    int error = errno;
    CloseHandle(h);
    errno = error;
    return -1;
  }
  try {
    std::thread(ForwardNotices, h, ends[1]).detach();
  } catch (const std::system_error&) {
    CloseHandle(h);
    _close(ends[0]);
    _close(ends[1]);
    errno = EAGAIN;
    return -1;
  }
  return ends[0];
}

bool SysFolderNoticeNames(int fd, std::string_view name) {
  auto pipe = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  std::string wanted = Narrow(Folded(Widen(std::string(name).c_str())).c_str());
  bool named = false;
  std::string names;
  DWORD available = 0;
  // Only what is there: the reader never waits on the thread.
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) &&
         available > 0) {
    std::string chunk(available, '\0');
    DWORD got = 0;
    if (!ReadFile(pipe, chunk.data(), available, &got, nullptr) || got == 0) {
      break;
    }
    names.append(chunk, 0, got);
  }
  for (std::size_t at = 0; at < names.size();) {
    std::size_t end = names.find('\0', at);
    if (end == std::string::npos) end = names.size();
    std::string_view one(names.data() + at, end - at);
    if (one == wanted || one == std::string_view(&kAnyName, 1)) named = true;
    at = end + 1;
  }
  return named;
}

bool SysStartChild(const std::vector<std::string>& argv, SysChild& child,
                   int& out_fd) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
    FailFromLastError();
    return false;
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
                            OPEN_EXISTING, 0, nullptr);
  std::wstring line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += L' ';
    AppendQuoted(line, Widen(arg.c_str()));
  }
  // The job ends the child when this process's last handle to it closes:
  // when this process ends, however it ends.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                            sizeof limits);
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  // A group of its own, so that Ctrl-Break can ask it alone to stop.
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED,
                                nullptr, nullptr, &startup, &process);
  DWORD code = GetLastError();
  CloseHandle(write_end);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) {
    CloseHandle(read_end);
    if (job != nullptr) CloseHandle(job);
    errno = ErrnoOf(code);
    return false;
  }
  if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  out_fd = _open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY);
  child.id =
      static_cast<long long>(reinterpret_cast<intptr_t>(process.hProcess));
  child.group = static_cast<long long>(reinterpret_cast<intptr_t>(job));
  return out_fd >= 0;
}

namespace {

HANDLE ProcessOf(const SysChild& child) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(child.id));
}

void Forget(SysChild& child) {
  CloseHandle(ProcessOf(child));
  if (child.group != 0) {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(child.group)));
  }
  child.id = -1;
  child.group = 0;
}

}  // namespace

int SysStartThread(SysThread& thread, void (*body)(void*), void* arg,
                   std::size_t stack_bytes) {
  struct Start {
    static DWORD WINAPI Run(void* t) {
      auto* self = static_cast<SysThread*>(t);
      self->body(self->arg);
      return 0;
    }
  };
  thread.body = body;
  thread.arg = arg;
  // Reserved, not committed: the stack grows into its reservation.
  HANDLE h = CreateThread(nullptr, stack_bytes, &Start::Run, &thread,
                          STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == nullptr) {
    DWORD code = GetLastError();
    return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY
               ? EAGAIN
               : ErrnoOf(code);
  }
  thread.handle = reinterpret_cast<std::uintptr_t>(h);
  thread.started = true;
  return 0;
}

void SysJoinThread(SysThread& thread) {
  if (!thread.started) return;
  HANDLE h = reinterpret_cast<HANDLE>(thread.handle);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
  thread.started = false;
}

bool SysChildRunning(SysChild& child) {
  if (child.id <= 0) return false;
  if (WaitForSingleObject(ProcessOf(child), 0) == WAIT_TIMEOUT) return true;
  Forget(child);
  return false;
}

void SysKillChild(SysChild& child) {
  if (child.id <= 0) return;
  TerminateProcess(ProcessOf(child), 1);
  WaitForSingleObject(ProcessOf(child), INFINITE);
  Forget(child);
}

void SysAskChildToStop(const SysChild& child) {
  // The child has a process group of its own, which Ctrl-Break reaches
  // when it shares this console; one of this system's programs also waits
  // on its stop event, which reaches it whatever its console.
  if (child.id > 0) {
    DWORD id = GetProcessId(ProcessOf(child));
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id);
    HANDLE event =
        OpenEventW(EVENT_MODIFY_STATE, FALSE, StopEventName(id).c_str());
    if (event != nullptr) {
      SetEvent(event);
      CloseHandle(event);
    }
  }
}

std::string SysProgramPath() {
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), 32768);
  if (n == 0 || n >= 32768) return "";
  buffer.resize(n);
  return Narrow(buffer.c_str());
}

bool SysIsProgram(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Widen(path.c_str()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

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

AllSignalsBlocked::AllSignalsBlocked() : old_{} {}

AllSignalsBlocked::~AllSignalsBlocked() = default;

StopSignalsHeld::StopSignalsHeld() : old_{} { holds.fetch_add(1); }

StopSignalsHeld::~StopSignalsHeld() { holds.fetch_sub(1); }

}  // namespace topicvet
