#include "run/block_lines.h"

#include <cstring>

#include "checks/line_checks.h"
#include "run/check_run.h"
#include "run/run_state.h"

namespace topicvet {
namespace {

/// Plain text lines seen but not yet handed over.
struct PlainRun {
  std::size_t start = 0;
  Counter count = 0;
  std::size_t widest = 0;
};

void HandOver(RunState& rs, PlainRun& run, std::size_t end) {
  const char* base = rs.input.block.data();
  HandlePlainTextLines(rs, {base + run.start, end - run.start}, run.count,
                       run.widest);
  run = PlainRun{end};
}

struct LineExtent {
  std::size_t cr;  ///< offset of the line's CR, or `reach` when none
  bool has_tilde;
};

/// The extent of the line at `pos`, looking for its CR up to `reach`.
LineExtent FindLine(const LineReader& r, std::size_t pos, std::size_t reach) {
  // Most lines are shorter than 64 bytes: the 64 bits of each mask from
  // `pos` on then tell everything.
  std::uint64_t crs = BitsFrom(r.cr_bits.data(), pos);
  if (crs != 0) {
    std::size_t len = static_cast<std::size_t>(__builtin_ctzll(crs));
    std::uint64_t before = (crs - 1) & ~crs;
    std::uint64_t tildes = BitsFrom(r.tilde_bits.data(), pos) & before;
    if (pos + len < reach) return {pos + len, tildes != 0};
    return {reach, false};
  }
  std::size_t cr = NextCrInBlock(r, pos, reach);
  return {cr, cr < reach && BlockHoldsTilde(r, pos, cr)};
}

/// Marks where the tildes of the line [pos, pos + len) stand, from the
/// block's mask.
void MarkLineTildes(const LineReader& r, std::size_t pos, std::size_t len,
                    bool any, LineMarks& marks) {
  marks.tilde = any;
  for (std::size_t k = 0; k < 4; ++k) {
    std::size_t at = 64 * k;
    std::uint64_t bits = 0;
    if (any && at < len) {
      bits = BitsFrom(r.tilde_bits.data(), pos + at);
      if (len - at < 64) bits &= (std::uint64_t{1} << (len - at)) - 1;
    }
    marks.tildes[k] = bits;
  }
}

/// Copies a line of at most `LineMax` bytes out of the block. The block's
/// slack and the line's let the copy run in whole 16-byte pieces, which is
/// much quicker for short lines than a copy of any length.
void CopyLine(const char* from, std::size_t len, LineString& line) {
  for (std::size_t i = 0; i < len; i += 16) {
    std::memcpy(line.bytes + i, from + i, 16);
  }
  line.len = len;
}

}  // namespace

void HandleBlockLines(RunState& rs) {
  LineReader& r = rs.input;
  if (r.lf_may_follow) return;
  const char* base = r.block.data();
  const std::size_t end = r.end;
  std::size_t pos = r.pos;
  PlainRun run{pos};
  while (pos < end) {
    // A line whose CR is further on than this must be cut, and the reader
    // does that.
    std::size_t reach = end - pos < LineMax + 1 ? end : pos + LineMax + 1;
    LineExtent line = FindLine(r, pos, reach);
    // The reader also takes a line whose CR ends the block, since its LF may
    // come with the next block.
    if (line.cr == reach || line.cr + 1 == end) break;
    std::size_t len = line.cr - pos;
    bool crlf = base[line.cr + 1] == '\n';
    if (crlf && IsPlainTextLine(rs, pos, len, line.has_tilde)) {
      ++run.count;
      if (len > run.widest) run.widest = len;
      pos += len + 2;
      continue;
    }
    HandOver(rs, run, pos);
    CopyLine(base + pos, len, rs.CurrentLine);
    MarkLineTildes(r, pos, len, line.has_tilde, rs.CurrentMarks);
    rs.CurrentMarks.tab = BlockHoldsTab(r, pos, pos + len);
    pos += len + (crlf ? 2 : 1);
    r.pos = pos;
    ProcessLine(rs);
    if (rs.io.failure.failed) return;
    run = PlainRun{pos};
  }
  r.pos = pos;
  HandOver(rs, run, pos);
}

}  // namespace topicvet
