// The Windows system layer's folders: calls relative to an open folder,
// which Windows makes by the folder's own path, and the folders a run makes.

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/system.h"
#include "io/system_raw.h"
#include "io/system_windows_internal.h"

namespace topicvet {

using win::ErrnoOf;
using win::FailFromLastError;
using win::Narrow;
using win::Open;
using win::RandomSuffix;
using win::Rename;
using win::StatusOfName;
using win::Widen;

namespace win {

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

}  // namespace win

using win::PathAt;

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

std::vector<std::string> SysExpandWildcards(const std::string& pattern) {
  SysStatus st;
  if (StatusOfName(pattern.c_str(), &st, true) == 0) return {pattern};
  // Only the last part is a pattern: the folder before it is kept as it
  // was typed.
  std::size_t cut = pattern.find_last_of("\\/:");
  std::string folder =
      cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  if (pattern.find_first_of("*?", folder.size()) == std::string::npos) {
    return {pattern};
  }
  std::vector<std::pair<std::wstring, std::string>> found;
  WIN32_FIND_DATAW entry;
  HANDLE h = FindFirstFileExW(Widen(pattern.c_str()).c_str(), FindExInfoBasic,
                              &entry, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return {pattern};
  do {
    std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    found.emplace_back(name, folder + Narrow(name.c_str()));
  } while (FindNextFileW(h, &entry));
  FindClose(h);
  if (found.empty()) return {pattern};
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
    int order =
        CompareStringOrdinal(x.first.c_str(), -1, y.first.c_str(), -1, TRUE);
    return order == CSTR_LESS_THAN ||
           (order == CSTR_EQUAL && x.first < y.first);
  });
  std::vector<std::string> names;
  names.reserve(found.size());
  for (auto& [wide, name] : found) names.push_back(std::move(name));
  return names;
}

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

}  // namespace topicvet
