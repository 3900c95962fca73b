#include "io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>

#include "io/system.h"

namespace topicvet {

int OpenToRead(Io& io, const std::string& path) {
  int fd = SysOpen(io, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  int error = 0;
  if (SysFstat(io, fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  }
  if (error == 0) return fd;
  close(fd);
  errno = error;
  return -1;
}

int ReadAll(Io& io, int fd, std::string& bytes) {
  // A regular file says how much is coming, so that the bytes are not
  // moved as they grow; a pipe's are taken as they come.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(bytes.size() + static_cast<std::size_t>(st.st_size));
  }
  constexpr std::size_t kChunk = std::size_t{64} * 1024;
  auto chunk = std::make_unique<char[]>(kChunk);
  for (;;) {
    ssize_t got = SysRead(io, fd, chunk.get(), kChunk);
    if (got < 0) return errno;
    if (got == 0) return 0;
    bytes.append(chunk.get(), static_cast<std::size_t>(got));
  }
}

int ReadWholeFile(Io& io, const std::string& path, std::string& bytes) {
  int fd = OpenToRead(io, path);
  if (fd < 0) return errno;
  int error = ReadAll(io, fd, bytes);
  close(fd);
  return error;
}

}  // namespace topicvet
