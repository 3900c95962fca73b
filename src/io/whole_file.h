#ifndef TOPICVET_IO_WHOLE_FILE_H_
#define TOPICVET_IO_WHOLE_FILE_H_

#include <string>
#include <string_view>

#include "io/io.h"

namespace topicvet {

// Files read or replaced whole, for the front ends: every call checked and
// open to a test's faults. A file is opened once and read to its end, so
// that a pipe's bytes are read once and a failed read is never taken for
// the end of the file; a file is replaced by a rename, so that a failure
// leaves it as it was.

/// Opens `path` to read as the checker opens its input: read-only, and
/// refused (EISDIR) when it is a directory. The descriptor, or -1 with
/// errno set.
int OpenToRead(Io& io, const std::string& path);

/// Appends what is left to read on `fd` to `bytes`. 0, or the error
/// number of the read that failed, with what was read before it appended.
/// With `most`, EFBIG once more than `most` bytes came, of which no more
/// than that much, and a chunk, are kept.
int ReadAll(Io& io, int fd, std::string& bytes,
            std::size_t most = std::string::npos);

/// Opens `path` with OpenToRead, reads it whole into `bytes` and closes
/// it. 0, or the error number of the open or read that failed; EFBIG past
/// `most` bytes, as ReadAll.
int ReadWholeFile(Io& io, const std::string& path, std::string& bytes,
                  std::size_t most = std::string::npos);

/// Puts `bytes` in place of the file `path` through a temporary file beside
/// it, made under a fresh name that nothing else holds (SysCreateTemporary),
/// and a rename, so that a failure leaves the old file as it was. A
/// symbolic link stays, and the file it names is replaced. The new file
/// takes the old one's mode and, where it may, its group; a new file the
/// umask's mode. 0, or the error number of the call that failed, after the
/// temporary is removed.
int ReplaceWholeFile(Io& io, const std::string& path, std::string_view bytes);

}  // namespace topicvet

#endif  // TOPICVET_IO_WHOLE_FILE_H_
