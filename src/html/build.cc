#include "html/build.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/system.h"

namespace topicvet {

std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] == '/') {
    struct stat st;
    if (stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)) return tmpdir;
  }
  return "/tmp";
}

namespace {

/// Copies all of `from` into an unnamed temporary file, at its start.
int SpoolToTemporary(Io& io, int from, std::string& error) {
  int to =
      open(TemporaryFolder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (to < 0) {
    error =
        std::string("cannot make a temporary copy: ") + std::strerror(errno);
    return -1;
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = SysRead(io, from, chunk, sizeof chunk);
    if (n < 0) {
      error = std::string("cannot read: ") + std::strerror(errno);
      close(to);
      return -1;
    }
    if (n == 0) break;
    if (int code = SysWriteAll(io, to, chunk, static_cast<std::size_t>(n));
        code != 0) {
      error =
          std::string("cannot make a temporary copy: ") + std::strerror(code);
      close(to);
      return -1;
    }
  }
  if (lseek(to, 0, SEEK_SET) != 0) {
    error =
        std::string("cannot read the temporary copy: ") + std::strerror(errno);
    close(to);
    return -1;
  }
  return to;
}

}  // namespace

int OpenSource(const std::string& path, struct stat& st, std::string& error,
               SystemCallFaults* faults) {
  Io io;
  io.faults = faults;
  int fd = SysOpen(io, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return -1;
  }
  if (SysFstat(io, fd, &st) != 0) {
    error = std::string("cannot stat: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a help source";
    close(fd);
    return -1;
  }
  if (S_ISREG(st.st_mode)) return fd;
  int copy = SpoolToTemporary(io, fd, error);
  close(fd);
  return copy;
}

bool BuildSite(const std::string& path, const SiteOptions& options,
               SiteDirectory& dir, SiteSummary& summary, std::string& error) {
  // Not waiting in open on a FIFO put in the file's place: the open does
  // not block, and anything but a regular file is refused.
  Io io;
  int fd = SysOpen(io, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  struct stat st;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = S_ISDIR(st.st_mode) ? "is a folder, not a help source"
                                : "is no regular file; the preview shows a "
                                  "file saved on disk";
    close(fd);
    return false;
  }
  bool ok = ExportFile(fd, path, options, dir, summary, error);
  close(fd);
  return ok;
}

bool ExportToFolder(const std::string& path, const std::string& folder,
                    const SiteOptions& options, SiteSummary& summary,
                    std::string& error, SystemCallFaults* faults) {
  struct stat st;
  // Opened once: a pipe or a FIFO gives its bytes to one reader, and a
  // source that cannot be read makes no folder.
  int fd = OpenSource(path, st, error, faults);
  if (fd < 0) {
    error = path + ": " + error;
    return false;
  }
  SiteDirectory dir(faults);
  bool ok = dir.Open(folder, S_ISREG(st.st_mode) ? &st : nullptr, error);
  if (ok && !ExportFile(fd, path, options, dir, summary, error, faults)) {
    error = path + ": " + error;
    ok = false;
  }
  close(fd);
  return ok;
}

bool ExportFile(int fd, const std::string& name, const SiteOptions& options,
                SiteDirectory& dir, SiteSummary& summary, std::string& error,
                SystemCallFaults* faults) {
  SiteSource source;
  source.fd = fd;
  source.name = name;
  source.faults = faults;
  return ExportSite(source, options, dir, summary, error) && dir.Finish(error);
}

}  // namespace topicvet
