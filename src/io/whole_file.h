#ifndef TOPICVET_IO_WHOLE_FILE_H_
#define TOPICVET_IO_WHOLE_FILE_H_

#include <string>

#include "io/io.h"

namespace topicvet {

// Reading a file whole, for the front ends that need all of its bytes: one
// open and one read to its end, every call checked and open to a test's
// faults, so that a pipe's bytes are read once and a failed read is never
// taken for the end of the file.

/// Opens `path` to read as the checker opens its input: read-only, and
/// refused (EISDIR) when it is a directory. The descriptor, or -1 with
/// errno set.
int OpenToRead(Io& io, const std::string& path);

/// Appends what is left to read on `fd` to `bytes`. 0, or the error
/// number of the read that failed, with what was read before it appended.
int ReadAll(Io& io, int fd, std::string& bytes);

/// Opens `path` with OpenToRead, reads it whole into `bytes` and closes
/// it. 0, or the error number of the open or read that failed.
int ReadWholeFile(Io& io, const std::string& path, std::string& bytes);

}  // namespace topicvet

#endif  // TOPICVET_IO_WHOLE_FILE_H_
