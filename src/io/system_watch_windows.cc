// The Windows system layer's folder watch: ReadDirectoryChangesW on a
// thread of its own, which writes the names it hears to a pipe.

#include <windows.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "io/system.h"
#include "io/system_windows_internal.h"

namespace topicvet {

using win::FailFromLastError;
using win::Narrow;
using win::Widen;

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
}  // namespace topicvet
