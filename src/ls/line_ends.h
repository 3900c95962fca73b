#ifndef TOPICVET_LS_LINE_ENDS_H_
#define TOPICVET_LS_LINE_ENDS_H_

#include <string>
#include <string_view>

#include "front/encoding.h"

namespace topicvet {

// Clients that strip the CRs of a DOS buffer send LF-only text; the file
// they save has CR LF. Such a buffer is checked as the file it saves.

/// How a document's line ends are read: the initialization option
/// `lineEnds`.
enum class LineEnds {
  /// "dos" for a document with no CR whose file on disk has CR LF, or that
  /// names no file on disk; "asis" for every other.
  kAuto,
  /// Each LF of the buffer stands for CR LF.
  kDos,
  /// The bytes as sent.
  kAsIs,
};

/// What the file a document names holds, as far as its line ends go.
enum class DiskLineEnds { kNoFile, kCrLf, kNoCrLf };

/// Reads the file at `path` only to learn whether it holds a CR LF; a path
/// that names no regular file counts as no file.
DiskLineEnds ReadDiskLineEnds(const std::string& path);

/// The bytes the checker reads of a buffer read as DOS, in the decoder's
/// encoding: each LF of `text` as CR LF. The offsets map both ways between
/// them and `text`, a CR standing at its LF.
EncodedText DosBytes(const Decoder& d, std::string_view text);

}  // namespace topicvet

#endif  // TOPICVET_LS_LINE_ENDS_H_
