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

/// Offset of no tilde: past every line of a block.
inline constexpr std::size_t kNoTilde = ~std::size_t{0};
/// What a stretch's line handler returns to end the stretch.
inline constexpr std::size_t kStopStretch = kNoTilde - 1;

/// Walks the tildes of the line [line start, `len`) of a block in place,
/// from the block's tilde mask, for NextLinkPiece: offsets count from the
/// block's start. The walk reads no word past the one that holds the line's
/// CR, and `last` keeps the offset that ended it: the first tilde after the
/// line within that word, or kNoTilde.
struct BlockLinkWalk {
  const char* line;
  std::size_t len;
  const std::uint64_t* words;
  /// Offsets of the first byte of the word in `bits`, and of the word that
  /// holds the line's CR.
  std::size_t word_start;
  std::size_t last_word_start;
  std::uint64_t bits;
  std::size_t rest;
  std::size_t last = 0;

  /// The line [start, cr) whose first tilde is `first`.
  BlockLinkWalk(const char* base, const std::uint64_t* tilde_bits,
                std::size_t start, std::size_t first, std::size_t cr)
      : line(base),
        len(cr),
        words(tilde_bits),
        word_start(first & ~std::size_t{63}),
        last_word_start(cr & ~std::size_t{63}),
        bits(tilde_bits[first / 64] &
             ~((std::uint64_t{1} << (first % 64)) - 1)),
        rest(start) {}

  std::size_t NextTilde() {
    while (bits == 0) {
      if (word_start == last_word_start) return last = kNoTilde;
      word_start += 64;
      bits = words[word_start / 64];
    }
    last = word_start + static_cast<std::uint32_t>(__builtin_ctzll(bits));
    bits &= bits - 1;
    return last;
  }
};

/// What a stretch's caller says after a command line.
enum class AfterCommand : std::uint8_t {
  kStop,       ///< end the stretch
  kInEntry,    ///< go on: text lines are taken
  kOutsideAll  ///< go on, but end at the next text line
};

/// Steps through the block from where the reader stands, while each line is
/// whole in the block with CR LF after it, at most LineMax bytes, and holds
/// no TAB unless `tabs_allowed`. Each run of plain text lines goes whole to
/// `on_run(bytes, count, widest)`; each text line with a tilde goes, after
/// the run before it, to `on_link_line(start, first_tilde, cr)`, which
/// returns the first tilde after it that a BlockLinkWalk of the line found,
/// or kStopStretch; each command line goes to
/// `on_command()` in `line`, filled as NextLines fills it, and says how to
/// go on. on_run returns false to end the stretch. The
/// reader is left at the first line not handed out, for NextLines to go on
/// from.
///
/// One loop finds every line, with the finder's state in registers: a
/// plain line costs a few operations on the CR bits of its word, and a
/// line with links is walked where it stands, its first tilde already
/// found and the next line's first tilde found by its walk.
template <typename OnRun, typename OnLinkLine, typename OnCommand>
[[gnu::always_inline]] inline void TakeTextStretch(LineReader& r,
                                                   bool tabs_allowed,
                                                   Line& line, OnRun on_run,
                                                   OnLinkLine on_link_line,
                                                   OnCommand on_command) {
  const char* base = r.block.get();
  const std::size_t end = r.end;
  std::uint64_t* cr_bits = r.cr_bits;
  const std::uint64_t* tilde_bits = r.tilde_bits;
  std::size_t pos = r.pos;
  r.scan_ready = false;
  // A line fits when its CR stands before the block's last byte, so that
  // its LF is in the block, and before the first TAB it may not hold.
  std::size_t limit = end - 1;
  if (!tabs_allowed) {
    if (r.next_tab < pos) r.next_tab = NextInBlock(r, pos, kTab);
    if (r.next_tab < limit) limit = r.next_tab;
  }
  // A CR bit at the block's end, for the time of the stretch, ends the
  // search for the next CR there, as a line that does not fit: the loop
  // tests no block end of its own.
  const std::uint64_t end_bit = std::uint64_t{1} << (end % 64);
  cr_bits[end / 64] |= end_bit;
  std::size_t run_start = pos;
  Counter count = 0;
  std::size_t widest = 0;
  // Offset of the first byte of the word in `crs`.
  std::size_t word_start = pos & ~std::size_t{63};
  std::uint64_t passed = (std::uint64_t{1} << (pos % 64)) - 1;
  std::uint64_t crs = cr_bits[pos / 64] & ~passed;
  // The first tilde at or after `pos`; kNoTilde when none stands before
  // the end of the word of `crs`, whose tildes are looked at as it is
  // loaded.
  std::size_t first_tilde = kNoTilde;
  if (std::uint64_t tildes = tilde_bits[pos / 64] & ~passed; tildes != 0) {
    first_tilde =
        word_start + static_cast<std::uint32_t>(__builtin_ctzll(tildes));
  }
  for (;;) {
    while (crs == 0) {
      word_start += 64;
      crs = cr_bits[word_start / 64];
      std::uint64_t tildes = tilde_bits[word_start / 64];
      if (tildes != 0 && first_tilde == kNoTilde) {
        first_tilde =
            word_start + static_cast<std::uint32_t>(__builtin_ctzll(tildes));
      }
    }
    std::size_t cr =
        word_start + static_cast<std::uint32_t>(__builtin_ctzll(crs));
    std::size_t len = cr - pos;
    if (cr >= limit || len > LineMax || base[cr + 1] != kLf) break;
    if (base[pos] == kCommandStart) [[unlikely]] {
      if (count > 0) {
        bool go_on = on_run(std::string_view(base + run_start, pos - run_start),
                            count, widest);
        count = 0;
        widest = 0;
        if (!go_on) break;
      }
      line.text = {base + pos, len};
      line.offset = r.block_offset + pos;
      line.has_tilde = first_tilde < cr;
      line.has_tab = tabs_allowed && BlockHoldsTab(r, pos, cr);
      line.copyable = true;
      MarkLineTildes(r, pos, len, line.has_tilde, line.tildes);
      crs &= crs - 1;
      pos = cr + 2;
      run_start = pos;
      if (first_tilde < pos) {
        // The command's tildes are passed: the next is after its CR.
        std::uint64_t tildes = tilde_bits[word_start / 64] &
                               ~((std::uint64_t{2} << (cr % 64)) - 1);
        first_tilde = tildes == 0 ? kNoTilde
                                  : word_start + static_cast<std::uint32_t>(
                                                     __builtin_ctzll(tildes));
      }
      AfterCommand after = on_command();
      if (after == AfterCommand::kStop) break;
      // Outside every entry only a command is taken; a text line there is
      // left to NextLines. The byte at `end` is readable slack.
      if (after == AfterCommand::kOutsideAll && base[pos] != kCommandStart) {
        break;
      }
      continue;
    }
    crs &= crs - 1;
    if (first_tilde < cr) [[unlikely]] {
      // The run goes first, as before a command: written out at both
      // places, since a helper that both share, or one place for both
      // lines, costs 3 to 5% more instructions a byte, the loop's values
      // then kept out of registers.
      if (count > 0) {
        bool go_on = on_run(std::string_view(base + run_start, pos - run_start),
                            count, widest);
        count = 0;
        widest = 0;
        if (!go_on) break;
      }
      first_tilde = on_link_line(pos, first_tilde, cr);
      pos = cr + 2;
      run_start = pos;
      if (first_tilde == kStopStretch) break;
      continue;
    }
    ++count;
    if (len > widest) widest = len;
    pos = cr + 2;
  }
  cr_bits[end / 64] &= ~end_bit;
  r.pos = pos;
  if (count > 0) {
    on_run(std::string_view(base + run_start, pos - run_start), count, widest);
  }
}

}  // namespace topicvet

#endif  // TOPICVET_IO_TEXT_STRETCH_H_
