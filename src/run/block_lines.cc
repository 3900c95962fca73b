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
  if (run.count == 0) return;
  const char* base = rs.input.block.get();
  HandlePlainTextLines(rs, {base + run.start, end - run.start}, run.count,
                       run.widest);
  run = PlainRun{end};
}

struct LineExtent {
  std::size_t cr;  ///< offset of the line's CR; `end` when the block has none
  bool has_tilde;
};

/// Finds the lines of a block one after another from the block's masks,
/// keeping the mask words at hand with the bits already passed cleared, so
/// that a line costs a few operations on the word it ends in.
struct LineScan {
  const std::uint64_t* cr_bits;
  const std::uint64_t* tilde_bits;
  std::size_t end;
  std::size_t word;
  std::uint64_t crs;
  std::uint64_t tildes;

  LineScan(const LineReader& r, std::size_t pos)
      : cr_bits(r.cr_bits.get()),
        tilde_bits(r.tilde_bits.get()),
        end(r.end),
        word(pos / 64) {
    std::uint64_t passed = (std::uint64_t{1} << (pos % 64)) - 1;
    crs = cr_bits[word] & ~passed;
    tildes = tilde_bits[word] & ~passed;
  }

  /// The next line, which begins where the last one ended.
  LineExtent Next() {
    bool tilde = false;
    while (crs == 0) {
      tilde = tilde || tildes != 0;
      if ((word + 1) * 64 >= end) return {end, tilde};
      ++word;
      crs = cr_bits[word];
      tildes = tilde_bits[word];
    }
    std::uint64_t before = (crs - 1) & ~crs;
    tilde = tilde || (tildes & before) != 0;
    std::size_t cr = word * 64 + static_cast<std::size_t>(__builtin_ctzll(crs));
    crs &= crs - 1;
    tildes &= ~before;
    return {cr, tilde};
  }
};

/// Marks where the tildes of the line [pos, pos + len) stand, from the
/// block's mask.
void MarkLineTildes(const LineReader& r, std::size_t pos, std::size_t len,
                    bool any, LineMarks& marks) {
  marks.tilde = any;
  for (std::size_t k = 0; k < 4; ++k) {
    std::size_t at = 64 * k;
    std::uint64_t bits = 0;
    if (any && at < len) {
      bits = BitsFrom(r.tilde_bits.get(), pos + at);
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
  const char* base = r.block.get();
  const std::size_t end = r.end;
  std::size_t pos = r.pos;
  if (pos >= end) return;
  LineScan scan(r, pos);
  PlainRun run{pos};
  while (pos < end) {
    LineExtent line = scan.Next();
    // The reader takes a line that it must cut, and a line whose CR ends the
    // block, since its LF may come with the next block.
    if (line.cr >= end - 1 || line.cr - pos > LineMax) break;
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
