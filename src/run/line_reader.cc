/*
 * Splits a block-buffered byte source, a file descriptor or bytes in memory, into lines that end
 * at CR. Opening or attaching resets the reader and allocates its block; callers then alternate
 * the end-of-input check with ReadLine, and both refill the block once `pos` reaches `end`. Flags
 * carry what must outlive a block: an LF that may still belong to the last CR, a 0x1A already met,
 * and the end reached. Failures go into the shared Io record, which also stops later refills.
 */
#include "run/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace topicvet {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFile = 0x1A;
constexpr char kTab = '\t';

void FailRead(Io& io, const LineReader& r, int error) {
  RecordFailure(io, error, "read", r.name, false);
}

/// Gives the reader its block and masks. They are left unset, so that a
/// small input touches only the memory it needs.
void AllocateBlock(LineReader& r, std::size_t block_size) {
  r.block_size = block_size;
  r.block.reset(new char[block_size + kMaskSlack]);
  r.cr_bits.reset(new std::uint64_t[MaskWords(block_size)]);
  r.tilde_bits.reset(new std::uint64_t[MaskWords(block_size)]);
}

/// Reads the next block; false at the end of the input or on a failure.
/// A 0x1A in the block ends the input there, so the block is cut before it.
bool Refill(Io& io, LineReader& r) {
  // Emptied before any early return, so a refused refill leaves `pos == end` and no old bytes can
  // be read again.
  r.pos = 0;
  r.end = 0;
  if (r.stop_seen || io.failure.failed) return false;
  if (InjectFault(io)) {
    FailRead(io, r, io.faults.error);
    return false;
  }
  std::size_t n = 0;
  if (r.fd < 0) {
    n = r.memory.size() - r.memory_pos;
    if (n > r.block_size) n = r.block_size;
    if (n > 0) std::memcpy(r.block.get(), r.memory.data() + r.memory_pos, n);
    r.memory_pos += n;
  } else {
    ssize_t got;
    do {
      got = read(r.fd, r.block.get(), r.block_size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      FailRead(io, r, errno);
      return false;
    }
    n = static_cast<std::size_t>(got);
  }
  // With "ab", 0x1A, "c" in the block, n becomes 2 and `stop_seen` makes the next refill return
  // false, so "c" is never delivered. A 0x1A in first place gives n = 0, which ends the input at
  // once.
  const void* stop = std::memchr(r.block.get(), kEndOfFile, n);
  if (stop != nullptr) {
    r.stop_seen = true;
    n = static_cast<std::size_t>(static_cast<const char*>(stop) -
                                 r.block.get());
  }
  // Scans read whole pieces past the end: let them find zeros there.
  std::memset(r.block.get() + n, 0, kMaskSlack);
  // Must be set before the TAB search below, which uses `end` as its limit.
  r.end = n;
  BuildMasks(r.block.get(), n, r.cr_bits.get(), r.tilde_bits.get());
  r.next_tab = NextInBlock(r, 0, kTab);
  return n > 0;
}

}  // namespace

bool OpenInput(LineReader& r, const std::string& path, std::size_t block_size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A read-only open can succeed on a directory, hence the check here. The reader is left
  // untouched until the file has passed it.
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  r = LineReader{};
  r.fd = fd;
  r.name = path;
  AllocateBlock(r, block_size);
  return true;
}

void AttachInputMemory(LineReader& r, std::string_view bytes,
                       std::string_view name, std::size_t block_size) {
  r = LineReader{};
  r.memory = bytes;
  r.name = name;
  AllocateBlock(r, block_size);
}

std::size_t NextInBlock(const LineReader& r, std::size_t from, char c) {
  const char* base = r.block.get();
  const void* p = std::memchr(base + from, c, r.end - from);
  return p != nullptr
             ? static_cast<std::size_t>(static_cast<const char*>(p) - base)
             : r.end;
}

// Loops because skipping a pending LF can use up the block, as with one-byte blocks, and another
// refill must then decide. The flag is cleared after one byte is examined, so in CR LF LF the
// second LF stays content.
bool AtEndOfInputSlow(Io& io, LineReader& r) {
  for (;;) {
    if (r.at_end) return true;
    if (r.pos == r.end && !Refill(io, r)) {
      r.at_end = true;
      return true;
    }
    if (!r.lf_may_follow) return false;
    r.lf_may_follow = false;
    if (r.block[r.pos] != kLf) return false;
    ++r.pos;
  }
}

void ReadLine(Io& io, LineReader& r, LineString& line, LineMarks& marks) {
  line.len = 0;
  marks = LineMarks{};
  for (;;) {
    if (r.pos == r.end && !Refill(io, r)) {
      r.at_end = true;
      // Tildes are marked on the assembled line, since its bytes may come from several blocks. A
      // failed read also ends here, with the bytes gathered so far as the line.
      MarkTildes(line.bytes, line.len, marks.tildes, marks.tilde);
      return;
    }
    std::size_t from = r.pos;
    const char* start = r.block.get() + from;
    std::size_t avail = r.end - from;
    const char* cr = static_cast<const char*>(std::memchr(start, kCr, avail));
    std::size_t span =
        cr != nullptr ? static_cast<std::size_t>(cr - start) : avail;
    // Only `keep` bytes are copied, but `pos` moves over the whole span. For 300 bytes in blocks
    // of 256, the first pass keeps 255 and the second keeps none of the remaining 44.
    std::size_t room = LineMax - line.len;
    std::size_t keep = span < room ? span : room;
    std::memcpy(line.bytes + line.len, start, keep);
    line.len += keep;
    // The range stops at the kept bytes, so a TAB in the skipped part does not count; the OR
    // retains a TAB found in an earlier block.
    marks.tab = BlockHoldsTab(r, from, from + keep) || marks.tab;
    r.pos += span;
    if (cr != nullptr) {
      MarkTildes(line.bytes, line.len, marks.tildes, marks.tilde);
      ++r.pos;
      // The LF of a CR LF is taken at once when this block holds it.
      if (r.pos == r.end) {
        r.lf_may_follow = true;
      } else if (r.block[r.pos] == kLf) {
        ++r.pos;
      }
      return;
    }
  }
}

bool CloseInput(Io& io, LineReader& r) {
  if (io.failure.failed) return false;
  if (InjectFault(io)) {
    RecordFailure(io, io.faults.error, "close", r.name, false);
    return false;
  }
  if (r.fd < 0) return true;
  int fd = r.fd;
  // Cleared before closing, so a second call cannot close the same descriptor number again.
  r.fd = -1;
  if (close(fd) != 0 && errno != EINTR) {
    RecordFailure(io, errno, "close", r.name, false);
    return false;
  }
  return true;
}

}  // namespace topicvet
