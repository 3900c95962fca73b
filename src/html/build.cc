#include "html/build.h"

#include <cerrno>
#include <cstring>

#include "io/system.h"
#include "state/message_catalog.h"

namespace topicvet {

std::string TemporaryFolder() { return SysTemporaryFolder(); }

namespace {

std::string Because(std::string_view what, int code) {
  return std::string(what) + ": " + SysErrorText(code);
}

/// A source that cannot be opened, in the words topicvet and topicvet-ci
/// say it in, and why.
std::string CannotOpen(const std::string& path, int code) {
  const MessageKindInfo& info = KindInfo(MessageKind::kCannotOpen);
  return Because(std::string(info.before()) + path + std::string(info.after()),
                 code);
}

/// Copies all of `from` into an unnamed temporary file, at its start.
int SpoolToTemporary(Io& io, int from, std::string& error) {
  // Carries no test faults, so that the calls made with it, the closes among them, are not failed
  // on purpose.
  Io quiet;
  int to = SysOpenAnonymousFile(quiet);
  if (to < 0) {
    error = Because("cannot make a temporary copy", errno);
    return -1;
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = SysRead(io, from, chunk, sizeof chunk);
    if (n < 0) {
      error = Because("cannot read", errno);
      SysClose(quiet, to);
      return -1;
    }
    if (n == 0) break;
    // The code is the return value here, not errno as with SysRead.
    if (int code = SysWriteAll(io, to, chunk, static_cast<std::size_t>(n));
        code != 0) {
      error = Because("cannot make a temporary copy", code);
      SysClose(quiet, to);
      return -1;
    }
  }
  // Writing left the offset at the end, where a reader would find nothing.
  if (SysRewind(to) != 0) {
    error = Because("cannot read the temporary copy", errno);
    SysClose(quiet, to);
    return -1;
  }
  return to;
}

}  // namespace

int OpenSource(const std::string& path, SysStatus& st, std::string& error,
               SystemCallFaults* faults) {
  Io io;
  io.faults = faults;
  Io quiet;
  int fd = SysOpen(io, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = CannotOpen(path, errno);
    return -1;
  }
  if (SysFstat(io, fd, &st) != 0) {
    error = Because("cannot stat", errno);
    SysClose(quiet, fd);
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a help source";
    SysClose(quiet, fd);
    return -1;
  }
  if (S_ISREG(st.st_mode)) return fd;
  int copy = SpoolToTemporary(io, fd, error);
  SysClose(quiet, fd);
  return copy;
}

bool BuildSite(const std::string& path, const SiteOptions& options,
               SiteDirectory& dir, SiteSummary& summary, std::string& error) {
  // Not waiting in open on a FIFO put in the file's place: the open does
  // not block, and anything but a regular file is refused.
  Io io;
  int fd = SysOpen(io, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = CannotOpen(path, errno);
    return false;
  }
  SysStatus st{};
  if (SysFstat(io, fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      SysMakeBlocking(fd) != 0) {
    error = S_ISDIR(st.st_mode) ? "is a folder, not a help source"
                                : "is no regular file; the preview shows a "
                                  "file saved on disk";
    SysClose(io, fd);
    return false;
  }
  bool ok = ExportFile(fd, path, options, dir, summary, error);
  SysClose(io, fd);
  return ok;
}

bool ExportToFolder(const std::string& path, const std::string& folder,
                    const SiteOptions& options, SiteSummary& summary,
                    std::string& error, SystemCallFaults* faults) {
  SysStatus st;
  // Opened once: a pipe or a FIFO gives its bytes to one reader, and a
  // source that cannot be read makes no folder.
  int fd = OpenSource(path, st, error, faults);
  if (fd < 0) {
    error = path + ": " + error;
    return false;
  }
  SiteDirectory dir(faults);
  // The folder's own errors keep their text; those of the source and the export get the path put
  // before them.
  bool ok = dir.Open(folder, S_ISREG(st.st_mode) ? &st : nullptr, error);
  if (ok && !ExportFile(fd, path, options, dir, summary, error, faults)) {
    error = path + ": " + error;
    ok = false;
  }
  Io quiet;
  SysClose(quiet, fd);
  return ok;
}

bool ExportFile(int fd, const std::string& name, const SiteOptions& options,
                SiteDirectory& dir, SiteSummary& summary, std::string& error,
                SystemCallFaults* faults) {
  SiteSource source;
  source.fd = fd;
  source.name = name;
  source.faults = faults;
  // Finish runs only after a complete export, so a failed one does not remove old pages.
  return ExportSite(source, options, dir, summary, error) && dir.Finish(error);
}

}  // namespace topicvet
