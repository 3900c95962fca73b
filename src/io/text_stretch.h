#ifndef TOPICVET_IO_TEXT_STRETCH_H_
#define TOPICVET_IO_TEXT_STRETCH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/byte_masks.h"
#include "io/help_syntax.h"
#include "io/line_reader.h"
#include "io/types.h"

namespace topicvet {

// The reader's rules for a stretch of text lines taken where they stand in
// its block, inline, so that a caller steps through the block once and
// handles each line as it is found: the same lines as NextLines hands out,
// found the same way.

/// Offset of the first `c` in the block at or after `from`, or `end`.
std::size_t NextInBlock(const LineReader& r, std::size_t from, char c);

/// A run's lines so far, and where the next line begins. When `found`,
/// the scan found that line's end too, and left the finder past it.
struct RunScan {
  std::size_t pos;
  Counter count;
  std::size_t widest;
  bool found = false;
  LineExtent next = {};
  std::size_t word = 0;
  std::uint64_t crs = 0;
  std::uint64_t tildes = 0;
};

/// Adds to `scan` the whole plain lines from its position, to the first
/// line that does not fit a run or to the block's end. `limit` is the lower
/// of the first TAB a line may not hold and the block's last byte. A line
/// fits when its CR stands before the limit, which the first tilde lowers,
/// so that a line costs a few operations on the CR bits of its word, with
/// everything in registers: a loop that shares its function with the rest
/// of the reader does not get that.
[[gnu::always_inline]] inline void ScanPlainLines(
    const char* base, std::size_t end, const std::uint64_t* cr_bits,
    const std::uint64_t* tilde_bits, std::size_t limit, RunScan& scan) {
  std::size_t pos = scan.pos;
  Counter count = scan.count;
  std::size_t widest = scan.widest;
  std::size_t word = pos / 64;
  std::uint64_t passed = (std::uint64_t{1} << (pos % 64)) - 1;
  std::uint64_t crs = cr_bits[word] & ~passed;
  std::uint64_t tildes = tilde_bits[word] & ~passed;
  // No tilde stands from the run's start to `first_tilde`.
  std::size_t first_tilde = end;
  if (tildes != 0) {
    first_tilde = word * 64 + static_cast<std::size_t>(__builtin_ctzll(tildes));
    if (first_tilde < limit) limit = first_tilde;
  }
  for (;;) {
    while (crs == 0) {
      ++word;
      if (word * 64 >= end) goto done;
      crs = cr_bits[word];
      tildes = tilde_bits[word];
      if (tildes != 0 && first_tilde == end) {
        first_tilde =
            word * 64 + static_cast<std::size_t>(__builtin_ctzll(tildes));
        if (first_tilde < limit) limit = first_tilde;
      }
    }
    std::size_t cr = word * 64 + static_cast<std::size_t>(__builtin_ctzll(crs));
    std::size_t len = cr - pos;
    crs &= crs - 1;
    if (len > LineMax || cr >= limit || base[cr + 1] != kLf ||
        base[pos] == kCommandStart) {
      // The finder past this line: its CR bits are cleared already, and
      // its tildes are the ones up to its CR.
      std::uint64_t upto_cr = (std::uint64_t{2} << (cr % 64)) - 1;
      scan = {pos,
              count,
              widest,
              true,
              {cr, first_tilde < cr},
              word,
              crs,
              tilde_bits[word] & ~upto_cr};
      return;
    }
    ++count;
    if (len > widest) widest = len;
    pos = cr + 2;
  }
done:
  scan = {pos, count, widest};
}

/// ScanPlainLines in a function of its own, for a caller whose own loop
/// would keep the scan's values out of registers.
[[gnu::noinline]] void ScanRun(const char* base, std::size_t end,
                               const std::uint64_t* cr_bits,
                               const std::uint64_t* tilde_bits,
                               std::size_t limit, RunScan& scan);

/// Whether the block's bytes [from, to) hold a TAB. `from` is never before
/// the start of the last line asked about, so each search runs on from where
/// the last one stopped.
[[gnu::always_inline]] inline bool BlockHoldsTab(LineReader& r,
                                                 std::size_t from,
                                                 std::size_t to) {
  if (r.next_tab < from) r.next_tab = NextInBlock(r, from, kTab);
  return r.next_tab < to;
}

/// Marks where the tildes of the line [pos, pos + len) stand, from the
/// block's mask: the words that the line's bytes cover, which are all that
/// a walk of its tildes reads.
[[gnu::always_inline]] inline void MarkLineTildes(const LineReader& r,
                                                  std::size_t pos,
                                                  std::size_t len, bool any,
                                                  std::uint64_t tildes[4]) {
  if (!any) {
    tildes[0] = tildes[1] = tildes[2] = tildes[3] = 0;
    return;
  }
  std::size_t last = len / 64;
  for (std::size_t k = 0; k < last; ++k) {
    tildes[k] = BitsFrom(r.tilde_bits, pos + 64 * k);
  }
  tildes[last] = BitsFrom(r.tilde_bits, pos + 64 * last) &
                 ((std::uint64_t{1} << (len % 64)) - 1);
}

/// Whether a stretch can start where the reader stands: at a line's start
/// in its block, with no line end or line carried over.
inline bool StretchCanStart(const LineReader& r) {
  return !r.lf_may_follow && !r.has_pending && r.pos < r.end;
}

/// Steps through the block from where the reader stands, while each line is
/// one that a run of plain lines could hold but for its tildes: whole in
/// the block with CR LF after it, at most LineMax bytes, no command, and
/// no TAB unless `tabs_allowed`. Each run of lines without a tilde goes
/// whole to `on_run(bytes, count, widest)`; each line with one goes, after
/// the run before it, to `on_link_line()` in `line`, filled as NextLines
/// fills it. Either returns false to end the stretch. The reader is left at
/// the first line not handed out, for NextLines to go on from.
template <typename OnRun, typename OnLinkLine>
[[gnu::always_inline]] inline void TakeTextStretch(LineReader& r,
                                                   bool tabs_allowed,
                                                   Line& line, OnRun on_run,
                                                   OnLinkLine on_link_line) {
  const char* base = r.block.get();
  const std::size_t end = r.end;
  std::size_t pos = r.pos;
  r.scan_ready = false;
  for (;;) {
    // The plain lines from here go by in the run scan's own loop; it stops
    // at the first line that does not fit a run, and finds its end.
    std::size_t limit = end - 1;
    if (!tabs_allowed) {
      if (r.next_tab < pos) r.next_tab = NextInBlock(r, pos, kTab);
      if (r.next_tab < limit) limit = r.next_tab;
    }
    RunScan scan{pos, 0, 0};
    ScanPlainLines(base, end, r.cr_bits, r.tilde_bits, limit, scan);
    if (scan.count > 0 && !on_run(std::string_view(base + pos, scan.pos - pos),
                                  scan.count, scan.widest)) {
      r.pos = scan.pos;
      return;
    }
    pos = scan.pos;
    r.pos = pos;
    if (!scan.found) return;
    // The line that ended the run: taken here when only its tildes kept it
    // out, else left to NextLines.
    std::size_t cr = scan.next.cr;
    std::size_t len = cr - pos;
    if (!scan.next.has_tilde || cr + 1 >= end || len > LineMax ||
        base[cr + 1] != kLf || base[pos] == kCommandStart ||
        (!tabs_allowed && r.next_tab < cr)) {
      return;
    }
    line.text = {base + pos, len};
    line.offset = r.block_offset + pos;
    line.has_tilde = true;
    line.has_tab = tabs_allowed && BlockHoldsTab(r, pos, cr);
    line.copyable = true;
    MarkLineTildes(r, pos, len, true, line.tildes);
    pos = cr + 2;
    r.pos = pos;
    if (!on_link_line()) return;
  }
}

}  // namespace topicvet

#endif  // TOPICVET_IO_TEXT_STRETCH_H_
