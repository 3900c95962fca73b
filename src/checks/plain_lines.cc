#include <cstring>

#include "checks/line_checks.h"
#include "run/run_state.h"

namespace topicvet {

bool HandlePlainTextLines(RunState& rs) {
  LineReader& r = rs.input;
  if (!rs.InEntry || r.lf_may_follow) return false;
  const char* base = r.block.data();
  const std::size_t start = r.pos;
  std::size_t pos = start;
  std::size_t widest = 0;
  Counter lines = 0;
  while (pos < r.end && base[pos] != '.') {
    // A CR further on than LineMax bytes ends a line that must be cut.
    std::size_t reach = r.end - pos < LineMax + 1 ? r.end - pos : LineMax + 1;
    const char* cr =
        static_cast<const char*>(std::memchr(base + pos, '\r', reach));
    if (cr == nullptr) break;
    std::size_t len = static_cast<std::size_t>(cr - (base + pos));
    std::size_t next = pos + len + 2;
    if (next > r.end || cr[1] != '\n') break;
    if (BlockHoldsTilde(r, pos, pos + len)) break;
    if (!rs.TabsWarned && BlockHoldsTab(r, pos, pos + len)) break;
    if (len > widest) widest = len;
    ++lines;
    pos = next;
  }
  if (lines == 0) return false;

  r.pos = pos;
  rs.LineNumber += lines;
  rs.TextLineCount += lines;
  if (static_cast<Counter>(widest) > rs.MaxWidth) {
    rs.MaxWidth = static_cast<Counter>(widest);
  }
  rs.EntryEmpty = false;
  PutLines(rs.io, rs.listing, {base + start, pos - start});
  return true;
}

}  // namespace topicvet
