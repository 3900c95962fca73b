#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "checks/line_checks.h"
#include "checks/topic_table.h"
#include "run/report.h"
#include "run/run_state.h"

namespace topicvet {
namespace {

constexpr char kTilde = '~';
constexpr char kBackslash = '\\';

/// The rendered text of one line; markup only shrinks, so it fits the line.
/// Pieces are copied 16 bytes at a time: the line's slack makes the reads
/// safe, and the slack here takes the overrun of the writes.
struct Rendered {
  char bytes[LineMax + 16];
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

/// Offsets of the tildes of a line, in order.
struct Tildes {
  std::uint8_t at[LineMax];
  std::size_t count = 0;
};

/// Finds every tilde of `line` in one pass. The line's slack makes it safe to
/// read it in whole 16-byte pieces.
void FindTildes(const LineString& line, Tildes& t) {
#if defined(__SSE2__)
  const __m128i tilde = _mm_set1_epi8(kTilde);
  for (std::size_t base = 0; base < line.len; base += 16) {
    __m128i piece =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.bytes + base));
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, tilde)));
    if (line.len - base < 16) mask &= (1u << (line.len - base)) - 1;
    while (mask != 0) {
      t.at[t.count++] = static_cast<std::uint8_t>(
          base + static_cast<unsigned>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#else
  for (std::size_t i = 0; i < line.len; ++i) {
    if (line.bytes[i] == kTilde) t.at[t.count++] = static_cast<std::uint8_t>(i);
  }
#endif
}

/// Renders the line into `out` and records its link targets in link order.
/// False at the first link that lacks its second or third tilde.
bool ScanLinks(RunState& rs, Rendered& out) {
  const char* line = rs.CurrentLine.bytes;
  Tildes t;
  FindTildes(rs.CurrentLine, t);
  std::size_t rest = 0;
  for (std::size_t i = 0; i < t.count;) {
    std::size_t p = t.at[i];
    // Only the unscanned rest counts: a backslash that closed a link or an
    // escape before does not escape this tilde.
    if (p > rest && line[p - 1] == kBackslash) {
      out.Append(line + rest, line + p - 1);
      out.Append(kTilde);
      rest = p + 1;
      i += 1;
      continue;
    }
    if (i + 2 >= t.count) return false;
    std::size_t q = t.at[i + 1];
    std::size_t r = t.at[i + 2];
    out.Append(line + rest, line + p);
    out.Append(line + p + 1, line + q);
    AddTopic(rs, {line + q + 1, r - q - 1}, false);
    rest = r + 1;
    i += 3;
  }
  out.Append(line + rest, line + rs.CurrentLine.len);
  return true;
}

}  // namespace

void HandleTextLine(RunState& rs) {
  ++rs.TextLineCount;
  if (!rs.TabsWarned && rs.CurrentMarks.tab) {
    WriteLocated(rs, rs.LineNumber, {"): Warning - Tabs are not supported"});
    rs.TabsWarned = true;
  }

  // Most lines hold no markup: they render as they stand.
  std::string_view text = rs.CurrentLine.view();
  Rendered rendered;
  if (rs.CurrentMarks.tilde) {
    if (!ScanLinks(rs, rendered)) {
      WriteLocated(rs, rs.LineNumber, {"): Bad link"});
      return;
    }
    text = {rendered.bytes, rendered.len};
  }

  Counter width = static_cast<Counter>(text.size());
  if (width > rs.MaxWidth) rs.MaxWidth = width;
  if (!rs.InEntry) {
    WriteLocated(rs, rs.LineNumber, {"): text out side an ENTRY"});
    rs.InEntry = true;
  }
  WriteListingLine(rs, text);
  rs.EntryEmpty = false;
}

}  // namespace topicvet
