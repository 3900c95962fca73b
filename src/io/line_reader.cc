#include "io/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/help_syntax.h"
#include "io/pipeline.h"
#include "io/system.h"
#include "io/text_stretch.h"
#include "io/whole_file.h"

namespace topicvet {

std::size_t NextInBlock(const LineReader& r, std::size_t from, char c) {
  const char* base = r.block.get();
  const void* p = std::memchr(base + from, c, r.end - from);
  return p != nullptr
             ? static_cast<std::size_t>(static_cast<const char*>(p) - base)
             : r.end;
}

void ScanRun(const char* base, std::size_t end, const std::uint64_t* cr_bits,
             const std::uint64_t* tilde_bits, std::size_t limit,
             RunScan& scan) {
  ScanPlainLines(base, end, cr_bits, tilde_bits, limit, scan);
}

namespace {

// Lines handed out as views into the block are scanned in whole pieces past
// their end, which the block's slack must cover.
static_assert(kMaskSlack >= kPieceSlack);

void FailRead(Io& io, const LineReader& r, int error) {
  RecordFailure(io, error, "read", r.name, false);
}

/// Gives the reader its block and masks. They are left unset, so that a
/// small input touches only the memory it needs.
void AllocateBlock(LineReader& r, std::size_t block_size,
                   char* block = nullptr) {
  r.block_size = block_size;
  r.block = block != nullptr ? PageSlice(block)
                             : AllocatePages(block_size + kMaskSlack);
  r.cr_storage.reset(new std::uint64_t[MaskWords(block_size)]);
  r.tilde_storage.reset(new std::uint64_t[MaskWords(block_size)]);
  r.cr_bits = r.cr_storage.get();
  r.tilde_bits = r.tilde_storage.get();
}

/// Reads the next block; false at the end of the input or on a failure.
/// A 0x1A in the block ends the input there, so the block is cut before it.
bool Refill(Io& io, LineReader& r) {
  r.pos = 0;
  r.end = 0;
  r.scan_ready = false;
  r.has_pending = false;
  if (r.stop_seen || io.failure.failed) return false;
  std::size_t n = 0;
  bool special = false;
  if (r.ahead != nullptr) {
    // The block before is done with: the lines handed out from it are
    // handled, and a line that crossed its end was copied.
    if (r.holds_block) r.ahead->ReleaseBlock();
    r.holds_block = false;
    if (PlannedFailure(io)) {
      FailRead(io, r, errno);
      return false;
    }
    Pipeline::Block taken;
    if (!r.ahead->TakeBlock(taken)) {
      FailRead(io, r, EINTR);
      return false;
    }
    r.holds_block = true;
    if (taken.error != 0) {
      FailRead(io, r, taken.error);
      return false;
    }
    if (taken.bytes != nullptr) {
      r.block = PageSlice(taken.bytes);
      r.cr_bits = taken.cr_bits;
      r.tilde_bits = taken.tilde_bits;
    }
    n = taken.size;
    special = taken.may_hold_tab_or_stop;
  } else if (r.fd < 0) {
    if (PlannedFailure(io)) {
      FailRead(io, r, errno);
      return false;
    }
    n = r.memory.size() - r.memory_pos;
    if (n > r.block_size) n = r.block_size;
    if (n > 0) std::memcpy(r.block.get(), r.memory.data() + r.memory_pos, n);
    r.memory_pos += n;
  } else {
    ssize_t got = SysRead(io, r.fd, r.block.get(), r.block_size);
    if (got < 0) {
      FailRead(io, r, errno);
      return false;
    }
    n = static_cast<std::size_t>(got);
  }
  r.block_offset = r.bytes_read;
  r.bytes_read += n;
  char* block = r.block.get();
  if (r.ahead == nullptr)
    special = PrepareBlock(block, n, r.cr_bits, r.tilde_bits);
  r.end = n;
  r.next_tab = n;
  // The mask pass tells whether the block may hold a TAB or a 0x1A, so
  // that most blocks need no search for them.
  if (special) {
    const void* stop = std::memchr(block, kEndOfInput, n);
    if (stop != nullptr) {
      r.stop_seen = true;
      n = static_cast<std::size_t>(static_cast<const char*>(stop) - block);
      std::memset(block + n, 0, kMaskSlack);
      ClearMasksFrom(n, r.cr_bits, r.tilde_bits);
      r.end = n;
    }
    r.next_tab = NextInBlock(r, 0, kTab);
  }
  return n > 0;
}

/// True when a line is left, with the reader at its first byte: takes the
/// LF of a CR LF split by a block edge, and reads the next block when this
/// one is used up.
bool PrepareLine(Io& io, LineReader& r) {
  for (;;) {
    if (r.at_end) return false;
    if (r.pos == r.end && !Refill(io, r)) {
      r.at_end = true;
      return false;
    }
    if (!r.lf_may_follow) return true;
    r.lf_may_follow = false;
    if (r.block[r.pos] != kLf) return true;
    ++r.pos;
  }
}

/// The line finder at `pos`, set up there when it is not.
[[gnu::always_inline]] inline LineScan& ScanAtPos(LineReader& r) {
  LineScan& s = r.scan;
  if (!r.scan_ready) {
    s.cr_bits = r.cr_bits;
    s.tilde_bits = r.tilde_bits;
    s.end = r.end;
    s.word = r.pos / 64;
    std::uint64_t passed = (std::uint64_t{1} << (r.pos % 64)) - 1;
    s.crs = s.cr_bits[s.word] & ~passed;
    s.tildes = s.tilde_bits[s.word] & ~passed;
    r.scan_ready = true;
  }
  return s;
}

/// The next line's end, for a line that begins where the last one ended.
/// Inlined, so that a run's loop keeps the finder in registers.
[[gnu::always_inline]] inline LineExtent NextExtent(LineScan& s) {
  bool tilde = false;
  while (s.crs == 0) {
    tilde = tilde || s.tildes != 0;
    if ((s.word + 1) * 64 >= s.end) return {s.end, tilde};
    ++s.word;
    s.crs = s.cr_bits[s.word];
    s.tildes = s.tilde_bits[s.word];
  }
  std::uint64_t before = (s.crs - 1) & ~s.crs;
  tilde = tilde || (s.tildes & before) != 0;
  std::size_t cr =
      s.word * 64 + static_cast<std::size_t>(__builtin_ctzll(s.crs));
  s.crs &= s.crs - 1;
  s.tildes &= ~before;
  return {cr, tilde};
}

/// The extent of the line at `pos`: the one found before, or the next.
[[gnu::always_inline]] inline LineExtent TakeExtent(LineReader& r) {
  if (r.has_pending) {
    r.has_pending = false;
    return r.pending;
  }
  return NextExtent(ScanAtPos(r));
}

/// Hands out the line of `extent`, which lies whole in the block, not over
/// `LineMax` bytes, with the byte after its CR in the block too.
[[gnu::always_inline]] inline void TakeLineInBlock(LineReader& r,
                                                   LineExtent extent,
                                                   Line& line) {
  std::size_t pos = r.pos;
  std::size_t len = extent.cr - pos;
  line.text = {r.block.get() + pos, len};
  line.offset = r.block_offset + pos;
  line.has_tilde = extent.has_tilde;
  line.has_tab = BlockHoldsTab(r, pos, extent.cr);
  MarkLineTildes(r, pos, len, extent.has_tilde, line.tildes);
  bool crlf = r.block[extent.cr + 1] == kLf;
  line.copyable = crlf;
  r.pos = extent.cr + 1 + (crlf ? 1 : 0);
}

/// Whether the reader can hand out the line of `extent` from the block as
/// it stands: a line whose CR ends the block may have its LF in the next
/// block, and a longer line must be cut.
bool WholeInBlock(const LineReader& r, LineExtent extent) {
  return extent.cr + 1 < r.end && extent.cr - r.pos <= LineMax;
}

/// Reads a line that crosses a block edge or is cut into the reader's own
/// buffer, byte run by byte run.
void AssembleLine(Io& io, LineReader& r, Line& line) {
  LineString& kept = r.assembled;
  kept.len = 0;
  bool tab = false;
  line.offset = r.block_offset + r.pos;
  r.scan_ready = false;
  for (;;) {
    if (r.pos == r.end && !Refill(io, r)) {
      r.at_end = true;
      break;
    }
    std::size_t from = r.pos;
    const char* start = r.block.get() + from;
    std::size_t avail = r.end - from;
    const char* cr = static_cast<const char*>(std::memchr(start, kCr, avail));
    std::size_t span =
        cr != nullptr ? static_cast<std::size_t>(cr - start) : avail;
    std::size_t room = LineMax - kept.len;
    std::size_t keep = span < room ? span : room;
    std::memcpy(kept.bytes + kept.len, start, keep);
    kept.len += keep;
    tab = BlockHoldsTab(r, from, from + keep) || tab;
    r.pos += span;
    if (cr != nullptr) {
      ++r.pos;
      // The LF of a CR LF is taken at once when this block holds it.
      if (r.pos == r.end) {
        r.lf_may_follow = true;
      } else if (r.block[r.pos] == kLf) {
        ++r.pos;
      }
      break;
    }
  }
  line.text = kept.view();
  line.has_tab = tab;
  line.copyable = false;
  MarkTildes(kept.bytes, kept.len, line.tildes, line.has_tilde);
}

/// NextLines at a block's edge, for a line that must be assembled, and at
/// the end of the input.
[[gnu::noinline]] Handed NextLineSlow(Io& io, LineReader& r, Line& line) {
  if (!PrepareLine(io, r)) return Handed::kEnd;
  LineExtent extent = TakeExtent(r);
  if (WholeInBlock(r, extent)) {
    TakeLineInBlock(r, extent, line);
  } else {
    AssembleLine(io, r, line);
  }
  return Handed::kLine;
}

/// Whether the line at `pos` that ends at `next` can join a run: it lies
/// whole in the block, its CR is the first of a CR LF in the block, and it
/// needs no look of its own. A line whose CR ends the block may have its LF
/// in the next block, and a longer line must be cut.
[[gnu::always_inline]] inline bool FitsRun(LineReader& r, const char* base,
                                           std::size_t end, RunRule rule,
                                           std::size_t pos, LineExtent next) {
  std::size_t len = next.cr - pos;
  return next.cr + 1 < end && len <= LineMax && !next.has_tilde &&
         base[next.cr + 1] == kLf && base[pos] != kCommandStart &&
         (rule.tabs_allowed || !BlockHoldsTab(r, pos, next.cr));
}

/// Takes the run that begins with the line ending at `first`, which fits
/// one, then the line after it where the block holds it whole.
Handed TakeRun(LineReader& r, RunRule rule, LineExtent first, LineRun& run,
               Line& line) {
  const std::size_t start = r.pos;
  const std::size_t end = r.end;
  RunScan scan{first.cr + 2, 1, first.cr - start};
  if (scan.pos < end) {
    // A TAB bars a line only where the rule says so; with TABs allowed the
    // block's last byte is the limit.
    std::size_t limit = end - 1;
    if (!rule.tabs_allowed) {
      if (r.next_tab < scan.pos) r.next_tab = NextInBlock(r, scan.pos, kTab);
      if (r.next_tab < limit) limit = r.next_tab;
    }
    ScanRun(r.block.get(), end, r.cr_bits, r.tilde_bits, limit, scan);
  }
  r.pos = scan.pos;
  run.bytes = {r.block.get() + start, scan.pos - start};
  run.count = scan.count;
  run.widest = scan.widest;
  // The block's end ended the run: the next line may need the next block,
  // which would overwrite the run's bytes.
  if (scan.pos >= end) return Handed::kRun;
  LineExtent next;
  if (scan.found) {
    // The finder that found `first` is set up: the scan's place is its own.
    next = scan.next;
    r.scan.word = scan.word;
    r.scan.crs = scan.crs;
    r.scan.tildes = scan.tildes;
  } else {
    r.scan_ready = false;
    next = NextExtent(ScanAtPos(r));
  }
  if (WholeInBlock(r, next)) {
    TakeLineInBlock(r, next, line);
    return Handed::kRunThenLine;
  }
  // Assembling the line may read the next block: hand out the run first.
  r.has_pending = true;
  r.pending = next;
  return Handed::kRun;
}

}  // namespace

bool OpenInput(Io& io, LineReader& r, const std::string& path,
               std::size_t block_size, char* block) {
  int fd = OpenToRead(io, path);
  if (fd < 0) return false;
  r = LineReader{};
  r.fd = fd;
  r.name = path;
  AllocateBlock(r, block_size, block);
  return true;
}

void AttachInputDescriptor(LineReader& r, int fd, std::string_view name,
                           std::size_t block_size) {
  r = LineReader{};
  r.fd = fd;
  r.name = name;
  AllocateBlock(r, block_size);
}

void AttachInputMemory(LineReader& r, std::string_view bytes,
                       std::string_view name, std::size_t block_size) {
  // A reader that reads short texts one after another keeps its block.
  PageBuffer block;
  std::unique_ptr<std::uint64_t[]> cr_storage, tilde_storage;
  if (r.block != nullptr && r.block.get_deleter().owned &&
      r.block_size == block_size && r.ahead == nullptr && r.fd < 0) {
    block = std::move(r.block);
    cr_storage = std::move(r.cr_storage);
    tilde_storage = std::move(r.tilde_storage);
  }
  r = LineReader{};
  r.memory = bytes;
  r.name = name;
  if (block == nullptr) {
    AllocateBlock(r, block_size);
    return;
  }
  r.block_size = block_size;
  r.block = std::move(block);
  r.cr_storage = std::move(cr_storage);
  r.tilde_storage = std::move(tilde_storage);
  r.cr_bits = r.cr_storage.get();
  r.tilde_bits = r.tilde_storage.get();
}

Handed NextLines(Io& io, LineReader& r, RunRule rule, LineRun& run,
                 Line& line) {
  if (r.lf_may_follow || r.pos >= r.end) return NextLineSlow(io, r, line);
  LineExtent next = TakeExtent(r);
  if (rule.runs_allowed &&
      FitsRun(r, r.block.get(), r.end, rule, r.pos, next)) {
    return TakeRun(r, rule, next, run, line);
  }
  if (WholeInBlock(r, next)) {
    TakeLineInBlock(r, next, line);
    return Handed::kLine;
  }
  r.has_pending = true;
  r.pending = next;
  return NextLineSlow(io, r, line);
}

bool CloseInput(Io& io, LineReader& r) {
  if (io.failure.failed) return false;
  if (r.ahead != nullptr) r.ahead->StopReading();
  if (r.fd < 0) {
    if (PlannedFailure(io)) {
      RecordFailure(io, errno, "close", r.name, false);
      return false;
    }
    return true;
  }
  int fd = r.fd;
  r.fd = -1;
  if (SysClose(io, fd) != 0) {
    RecordFailure(io, errno, "close", r.name, false);
    return false;
  }
  return true;
}

void AbandonInput(LineReader& r) {
  if (r.fd < 0) return;
  close(r.fd);
  r.fd = -1;
}

}  // namespace topicvet
