#include "io/listing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "io/interrupt.h"
#include "io/system.h"

namespace topicvet {
namespace {

/// The mode a new file gets: the umask's, as open(2) would give it.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

/// Makes a temporary file beside the listing; its descriptor, or -1 with
/// errno set.
int MakeTemporary(ListingPlace& f, mode_t mode) {
  std::string pattern = "." + f.name + ".XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  f.temporary = path.data();
  NoteTemporaryFile(f.temporary.c_str());
  if (fchmod(fd, mode) != 0) {
    int error = errno;
    close(fd);
    DiscardListing(f);
    errno = error;
    return -1;
  }
  return fd;
}

/// Opens the listing through its own name, truncated only once it is known
/// not to be the input.
bool OpenThrough(Io& io, ListingPlace& f, OutStream& s,
                 const struct stat& input) {
  const char* name = f.name.c_str();
  int fd = SysOpen(io, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    RecordFailure(io, errno, "create", name, false);
    return false;
  }
  struct stat st;
  if (SysFstat(io, fd, &st) != 0) {
    RecordFailure(io, errno, "stat", name, false);
    close(fd);
    return false;
  }
  if (SameFile(st, input)) {
    RecordFailure(io, kSameFileError, "create", name, false, kIsTheInput);
    close(fd);
    return false;
  }
  if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    RecordFailure(io, errno, "create", name, false);
    close(fd);
    return false;
  }
  AttachStream(s, fd, name);
  return true;
}

}  // namespace

bool OpenListing(Io& io, ListingPlace& f, OutStream& s, const char* name,
                 const struct stat& input) {
  f.name = name;
  f.temporary.clear();
  // lstat says what kind of file the name is.
  struct stat link;
  bool exists = true;
  if (SysLstat(io, name, &link) != 0) {
    if (errno != ENOENT) {
      RecordFailure(io, errno, "stat", name, false);
      return false;
    }
    exists = false;
  }
  // A listing this user may not write stays as it is, as it did when the
  // listing was truncated in place: the rename would replace it all the
  // same.
  if (exists && S_ISREG(link.st_mode) &&
      faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) {
    RecordFailure(io, errno, "create", name, false);
    return false;
  }
  // Another user's listing, in a directory both may write, is written
  // through its name, so that its owner never changes.
  bool replaceable = !exists || (S_ISREG(link.st_mode) && link.st_nlink == 1 &&
                                 link.st_uid == geteuid());
  if (!replaceable) return OpenThrough(io, f, s, input);
  int fd = MakeTemporary(f, exists ? link.st_mode & 07777 : NewFileMode());
  if (fd < 0) {
    int error = errno;
    // A directory this user may not write can still hold a listing that
    // this user may.
    if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
      return OpenThrough(io, f, s, input);
    }
    RecordFailure(io, error, "create", name, false);
    return false;
  }
  AttachStream(s, fd, name);
  return true;
}

bool CommitListing(Io& io, ListingPlace& f) {
  if (io.failure.failed) return false;
  if (f.temporary.empty()) return true;
  // A stop that comes during the rename waits for it: the listing is then
  // either the last one or the new one, whole, never a stop halfway.
  StopSignalsHeld held;
  if (SysRename(io, f.temporary.c_str(), f.name.c_str()) != 0) {
    RecordFailure(io, errno, "rename", f.name, false);
    return false;
  }
  NoteTemporaryFile(nullptr);
  f.temporary.clear();
  return true;
}

void DiscardListing(ListingPlace& f) {
  if (f.temporary.empty()) return;
  NoteTemporaryFile(nullptr);
  unlink(f.temporary.c_str());
  f.temporary.clear();
}

}  // namespace topicvet
