#ifndef TOPICVET_RUN_OUTPUT_H_
#define TOPICVET_RUN_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace topicvet {

/// The first I/O failure of a run. Once it is set, nothing more is written.
struct IoFailure {
  bool failed = false;
  int error = 0;          ///< errno of the failure, never 0
  std::string operation;  ///< "create", "read", "write" or "close"
  std::string file;       ///< the file's name as the user knows it
  std::string reason;     ///< the system's words for `error`
  bool on_standard_output = false;
};

/// Makes one chosen I/O operation fail, so tests can walk every operation of a
/// run. Operations are counted from 0 in the order they happen.
struct FaultPlan {
  std::int64_t fail_at = -1;  ///< index of the operation that fails; -1: none
  int error = 28;             ///< errno it fails with (ENOSPC)
  std::int64_t count = 0;     ///< operations seen so far
};

struct Io {
  IoFailure failure;
  FaultPlan faults;
};

/// A buffered output file: a descriptor, or a string when `memory` is set.
struct OutStream {
  int fd = -1;
  std::string* memory = nullptr;
  std::string name;
  bool is_standard_output = false;
  /// Sent on after every line handled, as for a terminal, where the user
  /// wants to see each problem as it is found.
  bool line_buffered = false;
  /// `capacity` bytes of buffer, and `kOutSlack` more that a line being
  /// built in place may overrun.
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t used = 0;
};

inline constexpr std::size_t kOutBufferSize = std::size_t{256} * 1024;
inline constexpr std::size_t kOutSlack = 16;
/// A string takes its output in smaller pieces, which also makes more of the
/// buffer's edges happen in tests.
inline constexpr std::size_t kMemoryBufferSize = 4096;

/// Counts one I/O operation; true when the fault plan makes this one fail.
inline bool InjectFault(Io& io) {
  return io.faults.count++ == io.faults.fail_at;
}

/// Records `error` as the run's failure unless one is recorded already.
/// An empty `reason` takes the system's text for `error`.
void RecordFailure(Io& io, int error, std::string_view operation,
                   std::string_view file, bool on_standard_output,
                   std::string_view reason = {});

/// Points `s` at descriptor `fd` under the display name `name`.
void AttachStream(OutStream& s, int fd, std::string_view name,
                  std::size_t buffer_size = kOutBufferSize);

/// Points `s` at `*memory`, which receives everything written.
void AttachMemory(OutStream& s, std::string* memory, std::string_view name);

/// Creates or truncates `path` for writing and attaches `s` to it.
/// False, with the failure recorded, when it cannot.
bool CreateStream(Io& io, OutStream& s, const char* path);

/// Writes `parts` and then CR LF as one line. Does nothing once the run has
/// failed; a failure while writing is recorded and noticed by the caller later.
void PutLine(Io& io, OutStream& s, std::span<const std::string_view> parts);

/// Records an injected failure of a write to `s`.
void FailInjectedWrite(Io& io, const OutStream& s);

/// PutLine past the failure checks, for a line that may not fit the buffer.
void AppendLine(Io& io, OutStream& s, std::span<const std::string_view> parts);

/// Writes one line whose text is `text`.
inline void PutLine(Io& io, OutStream& s, std::string_view text) {
  if (io.failure.failed) return;
  if (InjectFault(io)) {
    FailInjectedWrite(io, s);
    return;
  }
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

/// PutLines for lines that may not fit the buffer.
void AppendLines(Io& io, OutStream& s, std::string_view lines);

/// Writes `lines`, which are whole lines that already end in CR LF.
inline void PutLines(Io& io, OutStream& s, std::string_view lines) {
  if (io.failure.failed) return;
  if (InjectFault(io)) {
    FailInjectedWrite(io, s);
    return;
  }
  if (lines.size() <= s.capacity - s.used) {
    std::memcpy(s.buffer.get() + s.used, lines.data(), lines.size());
    s.used += lines.size();
    return;
  }
  AppendLines(io, s, lines);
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
/// it, and it counts as one line written.
inline void CommitLine(Io& io, OutStream& s, std::size_t len) {
  if (io.failure.failed) return;
  if (InjectFault(io)) {
    FailInjectedWrite(io, s);
    return;
  }
  char* end = s.buffer.get() + s.used + len;
  end[0] = '\r';
  end[1] = '\n';
  s.used += len + 2;
}

/// Sends what is buffered to the file. False when the run has failed.
bool FlushStream(Io& io, OutStream& s);

/// Flushes and closes the file. False when the run has failed.
bool CloseStream(Io& io, OutStream& s);

/// Writes what `s` has buffered, then `text` and CR LF, ignoring the failure
/// record: this is how the failure itself is reported. False when that write
/// fails too.
bool PutLineRaw(OutStream& s, std::string_view text);

}  // namespace topicvet

#endif  // TOPICVET_RUN_OUTPUT_H_
