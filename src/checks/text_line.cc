#include <cstdint>
#include <cstring>
#include <string_view>

#include "checks/line_checks.h"
#include "checks/topic_table.h"
#include "run/report.h"
#include "run/run_state.h"

namespace topicvet {
namespace {

constexpr char kTilde = '~';
constexpr char kBackslash = '\\';

/// The rendered text of one line, built where it is to be written; markup
/// only shrinks, so it fits the line. Pieces are copied 16 bytes at a time:
/// the line's slack makes the reads safe, and the place written to has slack
/// for the overrun.
struct Rendered {
  char* bytes;
  std::size_t len = 0;

  void Append(const char* from, const char* to) {
    std::size_t n = static_cast<std::size_t>(to - from);
    for (std::size_t i = 0; i < n; i += 16) {
      std::memcpy(bytes + len + i, from + i, 16);
    }
    len += n;
  }
  void Append(char c) { bytes[len++] = c; }
};

/// Walks the tildes of a line of `len` bytes, in order.
struct TildeWalk {
  const std::uint64_t* words;
  std::size_t last;
  std::size_t word = 0;
  std::uint64_t bits;

  TildeWalk(const LineMarks& marks, std::size_t len)
      : words(marks.tildes), last(len / 64), bits(marks.tildes[0]) {}

  /// Offset of the next tilde, or LineMax when there is none.
  std::size_t Next() {
    while (bits == 0) {
      if (word == last) return LineMax;
      bits = words[++word];
    }
    std::size_t at =
        word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    bits &= bits - 1;
    return at;
  }
};

/// Renders the line into `out` and records its link targets in link order.
/// False at the first link that lacks its second or third tilde.
bool ScanLinks(RunState& rs, Rendered& out) {
  const char* line = rs.CurrentLine.bytes;
  TildeWalk tildes(rs.CurrentMarks, rs.CurrentLine.len);
  std::size_t rest = 0;
  for (std::size_t p = tildes.Next(); p != LineMax; p = tildes.Next()) {
    // Only the unscanned rest counts: a backslash that closed a link or an
    // escape before does not escape this tilde.
    if (p > rest && line[p - 1] == kBackslash) {
      out.Append(line + rest, line + p - 1);
      out.Append(kTilde);
      rest = p + 1;
      continue;
    }
    std::size_t q = tildes.Next();
    std::size_t r = q == LineMax ? LineMax : tildes.Next();
    if (r == LineMax) return false;
    out.Append(line + rest, line + p);
    out.Append(line + p + 1, line + q);
    AddTopic(rs, {line + q + 1, r - q - 1}, false);
    rest = r + 1;
  }
  out.Append(line + rest, line + rs.CurrentLine.len);
  return true;
}

void NoteWidth(RunState& rs, std::size_t width) {
  if (static_cast<Counter>(width) > rs.MaxWidth) {
    rs.MaxWidth = static_cast<Counter>(width);
  }
}

/// Only the first text line of a stretch outside entries is reported; the
/// lines after it count as inside, until the next .END.
void NoteInEntry(RunState& rs) {
  if (!rs.InEntry) {
    WriteLocated(rs, rs.LineNumber, {"): text out side an ENTRY"});
    rs.InEntry = true;
  }
}

void FinishTextLine(RunState& rs, std::string_view rendered) {
  NoteWidth(rs, rendered.size());
  NoteInEntry(rs);
  WriteListingLine(rs, rendered);
  rs.EntryEmpty = false;
}

}  // namespace

void HandleTextLine(RunState& rs) {
  ++rs.TextLineCount;
  if (!rs.TabsWarned && rs.CurrentMarks.tab) {
    WriteLocated(rs, rs.LineNumber, {"): Warning - Tabs are not supported"});
    rs.TabsWarned = true;
  }

  // Most lines hold no markup: they render as they stand.
  if (!rs.CurrentMarks.tilde) {
    FinishTextLine(rs, rs.CurrentLine.view());
    return;
  }
  // The rendered text is built in the listing's buffer, or here once the
  // run has failed and nothing more is written.
  char scratch[LineMax + kOutSlack];
  Rendered rendered{ReserveLine(rs.io, rs.listing, rs.CurrentLine.len)};
  bool in_place = rendered.bytes != nullptr;
  if (!in_place) rendered.bytes = scratch;
  if (!ScanLinks(rs, rendered)) {
    WriteLocated(rs, rs.LineNumber, {"): Bad link"});
    return;
  }
  if (!in_place) {
    FinishTextLine(rs, {scratch, rendered.len});
    return;
  }
  NoteWidth(rs, rendered.len);
  NoteInEntry(rs);
  CommitLine(rs.io, rs.listing, rendered.len);
  rs.EntryEmpty = false;
}

}  // namespace topicvet
