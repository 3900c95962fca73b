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

const char* Find(const char* from, const char* end, char c) {
  return static_cast<const char*>(
      std::memchr(from, c, static_cast<std::size_t>(end - from)));
}

/// The rendered text of one line; markup only shrinks, so it fits the line.
struct Rendered {
  char bytes[LineMax];
  std::size_t len = 0;

  void Append(const char* from, const char* to) {
    std::size_t n = static_cast<std::size_t>(to - from);
    std::memcpy(bytes + len, from, n);
    len += n;
  }
  void Append(char c) { bytes[len++] = c; }
};

/// Renders the line whose first tilde is at `p` into `out`, and records its
/// link targets in link order. False at the first link that lacks its second
/// or third tilde.
bool ScanLinks(RunState& rs, const char* rest, const char* p, const char* end,
               Rendered& out) {
  for (;;) {
    if (p == nullptr) {
      out.Append(rest, end);
      return true;
    }
    // Only the unscanned rest counts: a backslash that closed a link or an
    // escape before does not escape this tilde.
    if (p > rest && p[-1] == kBackslash) {
      out.Append(rest, p - 1);
      out.Append(kTilde);
    } else {
      out.Append(rest, p);
      const char* q = Find(p + 1, end, kTilde);
      if (q == nullptr) return false;
      const char* r = Find(q + 1, end, kTilde);
      if (r == nullptr) return false;
      out.Append(p + 1, q);
      AddTopic(rs, {q + 1, static_cast<std::size_t>(r - q - 1)}, false);
      p = r;
    }
    rest = p + 1;
    p = Find(rest, end, kTilde);
  }
}

}  // namespace

void HandleTextLine(RunState& rs) {
  ++rs.TextLineCount;
  const char* line = rs.CurrentLine.bytes;
  const char* end = line + rs.CurrentLine.len;
  if (!rs.TabsWarned && rs.CurrentMarks.tab) {
    WriteLocated(rs, rs.LineNumber, {"): Warning - Tabs are not supported"});
    rs.TabsWarned = true;
  }

  // Most lines hold no markup: they render as they stand.
  std::string_view text = rs.CurrentLine.view();
  Rendered rendered;
  if (rs.CurrentMarks.tilde) {
    if (!ScanLinks(rs, line, Find(line, end, kTilde), end, rendered)) {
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
