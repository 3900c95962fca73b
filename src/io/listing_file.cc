#include "io/listing_file.h"

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/interrupt.h"
#include "io/pipeline.h"
#include "io/system.h"

namespace topicvet {
namespace {

/// A name for a temporary file beside the listing that no other run picks:
/// six letters from the clock, the stack's place and a count, as mkstemp(3)
/// makes them, without a system call.
std::string TemporaryName(const std::string& name, unsigned attempt) {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t bits = static_cast<std::uint64_t>(now.tv_nsec) ^
                       static_cast<std::uint64_t>(now.tv_sec) << 30 ^
                       reinterpret_cast<std::uintptr_t>(&now) << 17 ^
                       std::uint64_t{attempt} * 0x9E3779B97F4A7C15ull;
  bits *= 0xD6E8FEB86659FD93ull;
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string temporary = "." + name + ".";
  for (int i = 0; i < 6; ++i) {
    temporary += kLetters[(bits >> 58) % 62];
    bits = bits << 6 | bits >> 58;
    bits *= 0x9E3779B97F4A7C15ull;
  }
  return temporary;
}

/// Makes a temporary file beside the listing: with `mode`, or, when
/// `keep_umask`, with the mode open(2) gives a new file. Its descriptor,
/// or -1 with errno set.
int MakeTemporary(ListingPlace& f, mode_t mode, bool keep_umask) {
  // A new listing's mode is the one open(2) gives, the umask applied by
  // the kernel; an old one's is set on the file once it is open.
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string path = TemporaryName(f.name, attempt);
    Io unfaulted;
    fd = SysOpen(unfaulted, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                 keep_umask ? 0666 : 0600);
    if (fd >= 0) f.temporary.Adopt(AT_FDCWD, f.name, path);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  NoteTemporaryFile(f.temporary.temporary().c_str());
  if (!keep_umask && SysSetMode(fd, mode) != 0) {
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
bool OpenThrough(Io& io, ListingPlace& f, OutStream& s, const SysStatus& input,
                 char* buffer) {
  const char* name = f.name.c_str();
  int fd = SysOpen(io, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    RecordFailure(io, errno, "create", name, false);
    return false;
  }
  SysStatus st;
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
  if (S_ISREG(st.st_mode) && SysTruncateToEmpty(fd) != 0) {
    RecordFailure(io, errno, "create", name, false);
    close(fd);
    return false;
  }
  AttachStream(s, fd, name, kOutBufferSize, buffer);
  return true;
}

}  // namespace

bool OpenListing(Io& io, ListingPlace& f, OutStream& s, const char* name,
                 const SysStatus& input, char* buffer) {
  f.name = name;
  DiscardListing(f);
  f.replaces = false;
  // lstat says what kind of file the name is.
  SysStatus link;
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
  if (exists && S_ISREG(link.st_mode) && SysMayWrite(name) != 0) {
    RecordFailure(io, errno, "create", name, false);
    return false;
  }
  // Another user's listing, in a directory both may write, is written
  // through its name, so that its owner never changes.
  bool replaceable = !exists || (S_ISREG(link.st_mode) && link.st_nlink == 1 &&
                                 link.st_uid == SysEffectiveUser());
  if (!replaceable) return OpenThrough(io, f, s, input, buffer);
  int fd = MakeTemporary(f, exists ? link.st_mode & 07777 : 0, !exists);
  // The new listing keeps the old one's group, which a new file need not
  // take (another group of this user's, a folder's); a group this user
  // cannot give it is kept by writing through the name.
  // (The group a new file takes, in a folder without the set-group-ID bit,
  // is the process's.)
  if (fd >= 0 && exists && link.st_gid != SysEffectiveGroup() &&
      SysSetOwners(fd, -1, link.st_gid) != 0) {
    close(fd);
    DiscardListing(f);
    return OpenThrough(io, f, s, input, buffer);
  }
  if (fd < 0) {
    int error = errno;
    // A directory this user may not write can still hold a listing that
    // this user may.
    if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
      return OpenThrough(io, f, s, input, buffer);
    }
    RecordFailure(io, error, "create", name, false);
    return false;
  }
  f.replaces = exists;
  // A listing is about its input's size: its room, taken at once, spares
  // each write the search for its own, and a file system that takes none
  // is written as it comes. Below one buffer, the listing is one write.
  if (S_ISREG(input.st_mode) &&
      static_cast<std::uint64_t>(input.st_size) >= kOutBufferSize) {
    f.reserved =
        SysReserveRoom(io, fd, static_cast<std::uint64_t>(input.st_size)) == 0;
  }
  AttachStream(s, fd, name, kOutBufferSize, buffer);
  return true;
}

bool CloseListing(Io& io, ListingPlace& f, OutStream& s) {
  if (f.reserved && s.fd >= 0) {
    if (!FlushStream(io, s)) return false;
    if (s.behind != nullptr && !s.behind->WaitIdle(io)) return false;
    // A listing whose room stays taken only costs its disk more: it is
    // complete all the same.
    static_cast<void>(SysReleaseRoom(s.fd));
    f.reserved = false;
  }
  return CloseStream(io, s);
}

bool CommitListing(Io& io, ListingPlace& f) {
  if (io.failure.failed) return false;
  if (!f.temporary.made()) return true;
  // A stop that comes during the rename waits for it: the listing is then
  // either the last one or the new one, whole, never a stop halfway.
  StopSignalsHeld held;
  // The name goes from the stop's hands first: a failed rename removes the
  // temporary, and a stop removes nothing that is the listing now.
  NoteTemporaryFile(nullptr);
  if (int error = f.temporary.PutInPlace(io); error != 0) {
    RecordFailure(io, error, "rename", f.name, false);
    return false;
  }
  return true;
}

void DiscardListing(ListingPlace& f) {
  if (!f.temporary.made()) return;
  NoteTemporaryFile(nullptr);
  f.temporary.Discard();
}

}  // namespace topicvet
