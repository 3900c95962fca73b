#include "io/whole_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/replacement.h"
#include "io/system.h"

namespace topicvet {

int OpenToRead(Io& io, const std::string& path) {
  int fd = SysOpen(io, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  SysStatus st;
  int error = 0;
  if (SysFstat(io, fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  }
  if (error == 0) return fd;
  Io unfaulted;
  SysClose(unfaulted, fd);
  errno = error;
  return -1;
}

int ReadAll(Io& io, int fd, std::string& bytes, std::size_t most) {
  // A regular file says how much is coming, so that the bytes are not
  // moved as they grow; a pipe's are taken as they come.
  SysStatus st;
  Io unfaulted;
  if (SysFstat(unfaulted, fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size > 0) {
    if (static_cast<std::uint64_t>(st.st_size) > most) return EFBIG;
    bytes.reserve(bytes.size() + static_cast<std::size_t>(st.st_size));
  }
  std::size_t start = bytes.size();
  constexpr std::size_t kChunk = std::size_t{64} * 1024;
  auto chunk = std::make_unique<char[]>(kChunk);
  for (;;) {
    ssize_t got = SysRead(io, fd, chunk.get(), kChunk);
    if (got < 0) return errno;
    if (got == 0) return 0;
    bytes.append(chunk.get(), static_cast<std::size_t>(got));
    if (bytes.size() - start > most) return EFBIG;
  }
}

int ReadWholeFile(Io& io, const std::string& path, std::string& bytes,
                  std::size_t most) {
  int fd = OpenToRead(io, path);
  if (fd < 0) return errno;
  int error = ReadAll(io, fd, bytes, most);
  Io unfaulted;
  SysClose(unfaulted, fd);
  return error;
}

int ReplaceWholeFile(Io& io, const std::string& path, std::string_view bytes) {
  std::string target = path;
  SysStatus st;
  // A status that cannot be read fails the replacement: the file's mode
  // and links would be guessed otherwise. A file that is not there is new.
  if (SysLstat(io, path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      target = SysResolvedPath(path.c_str());
      if (target.empty()) return errno;
    }
  } else if (errno != ENOENT) {
    return errno;
  }
  bool exists = SysStat(io, target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return errno;
  mode_t mode =
      exists ? static_cast<mode_t>(st.st_mode & 07777) : SysNewFileMode();
  Replacement file;
  int fd = file.Create(io, AT_FDCWD, target, 0600);
  if (fd < 0) return errno;
  int error = 0;
  if (SysSetMode(fd, mode) != 0) error = errno;
  // The group is kept where the owner may give it; another is no failure.
  if (error == 0 && exists && SysSetOwners(fd, -1, st.st_gid) != 0) {
    error = 0;
  }
  if (error == 0) error = SysWriteAll(io, fd, bytes.data(), bytes.size());
  if (SysClose(io, fd) != 0 && error == 0) error = errno;
  if (error == 0) error = file.PutInPlace(io);
  return error;
}

}  // namespace topicvet
