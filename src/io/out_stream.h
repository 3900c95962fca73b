#ifndef TOPICVET_IO_OUT_STREAM_H_
#define TOPICVET_IO_OUT_STREAM_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "io/io.h"
#include "io/types.h"

namespace topicvet {

class Pipeline;

/// A buffered output file: a descriptor, a string when `memory` is set, or
/// nothing at all when `discard` is set.
///
/// Writing is sticky: once the run has failed, every write is a no-op, so a
/// writer need not check each line; the run checks once, where it matters.
struct OutStream {
  int fd = -1;
  std::string* memory = nullptr;
  /// What is written goes nowhere: for runs that want only the messages'
  /// records.
  bool discard = false;
  std::string name;
  bool is_standard_output = false;
  /// The descriptor is a regular file, which keeps what it was given.
  bool is_regular_file = false;
  /// Sent on after every line handled, as for a terminal, where the user
  /// wants to see each problem as it is found.
  bool line_buffered = false;
  /// `capacity` bytes of buffer, and `kOutSlack` more that a line being
  /// built in place may overrun.
  PageBuffer buffer;
  std::size_t capacity = 0;
  std::size_t used = 0;
  /// When set, full buffers go to this pipeline's writer instead of the
  /// file, and it gives the stream fresh ones.
  Pipeline* behind = nullptr;
};

inline constexpr std::size_t kOutBufferSize = std::size_t{256} * 1024;
inline constexpr std::size_t kOutSlack = kPieceSlack;
/// A string takes its output in smaller pieces by default, which also makes
/// more of the buffer's edges happen in tests.
inline constexpr std::size_t kMemoryBufferSize = 4096;

/// Points `s` at descriptor `fd` under the display name `name`, with a
/// buffer of its own, or `buffer` when given: `buffer_size` + kOutSlack
/// bytes that begin on a page, which the caller keeps alive.
void AttachStream(OutStream& s, int fd, std::string_view name,
                  std::size_t buffer_size = kOutBufferSize,
                  char* buffer = nullptr);

/// Points `s` at `*memory`, which receives everything written, in pieces of
/// at most `buffer_size` bytes.
void AttachMemory(OutStream& s, std::string* memory, std::string_view name,
                  std::size_t buffer_size = kMemoryBufferSize);

/// Makes `s` a stream whose writes go nowhere.
void AttachDiscard(OutStream& s, std::string_view name);

/// PutLine for a line that may not fit what is left of the buffer.
void AppendLine(Io& io, OutStream& s, std::span<const std::string_view> parts);

/// Writes `parts` and then CR LF as one line. Does nothing once the run has
/// failed; a failure while writing is recorded for the caller to notice.
inline void PutLine(Io& io, OutStream& s,
                    std::span<const std::string_view> parts) {
  if (io.failure.failed) return;
  AppendLine(io, s, parts);
}

/// Writes one line whose text is `text`.
inline void PutLine(Io& io, OutStream& s, std::string_view text) {
  if (io.failure.failed) return;
  // Most lines fit in what is left of the buffer: copy them straight in.
  if (text.size() + 2 <= s.capacity - s.used) {
    char* out = s.buffer.get() + s.used;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\r';
    out[text.size() + 1] = '\n';
    s.used += text.size() + 2;
    return;
  }
  AppendLine(io, s, std::span<const std::string_view>(&text, 1));
}

/// Writes `bytes` through the buffer, sending it on as it fills: for
/// lines that may not fit it.
void Append(Io& io, OutStream& s, std::string_view bytes);

/// Writes `lines`, which are whole lines that already end in CR LF.
inline void PutLines(Io& io, OutStream& s, std::string_view lines) {
  if (io.failure.failed) return;
  if (lines.size() <= s.capacity - s.used) {
    std::memcpy(s.buffer.get() + s.used, lines.data(), lines.size());
    s.used += lines.size();
    return;
  }
  Append(io, s, lines);
}

/// ReserveLine when the line does not fit what is left of the buffer.
char* ReserveLineSlow(Io& io, OutStream& s, std::size_t n);

/// Room at the end of the buffer for a line of at most `n` bytes, to be built
/// in place (writing up to `kOutSlack` bytes past the line's end) and then
/// ended with CommitLine. Null when the run has failed, or when the line
/// cannot fit the buffer at all.
inline char* ReserveLine(Io& io, OutStream& s, std::size_t n) {
  if (io.failure.failed) return nullptr;
  if (n + 2 <= s.capacity - s.used) return s.buffer.get() + s.used;
  return ReserveLineSlow(io, s, n);
}

/// Ends the line of `len` bytes built where ReserveLine said: CR LF follows
/// it, and it counts as written.
inline void CommitLine(const Io& io, OutStream& s, std::size_t len) {
  if (io.failure.failed) return;
  char* end = s.buffer.get() + s.used + len;
  end[0] = '\r';
  end[1] = '\n';
  s.used += len + 2;
}

/// Sends what is buffered to the file. False when the run has failed.
bool FlushStream(Io& io, OutStream& s);

/// Flushes and closes the file. False when the run has failed.
bool CloseStream(Io& io, OutStream& s);

/// Writes what `s` has buffered, then `text` and CR LF, past the failure
/// record and the fault plan: this is how the failure itself is reported.
/// False when that write fails too.
bool PutLineRaw(OutStream& s, std::string_view text);

/// PutLineRaw for a line that must be written without allocating memory:
/// what is buffered, then the `n` bytes at `line`, which end in CR LF.
bool PutLineUnallocated(OutStream& s, const char* line, std::size_t n);

/// Sends what `s` has buffered past the failure record, as it stands: whole
/// lines only, since a line is counted in only once complete.
bool DrainRaw(OutStream& s);

}  // namespace topicvet

#endif  // TOPICVET_IO_OUT_STREAM_H_
