#include "run/report.h"

#include <charconv>

#include "run/run_state.h"

namespace topicvet {
namespace {

constexpr std::size_t kMaxParts = 8;

/// Decimal digits of a counter, formatted into caller-owned storage.
struct Decimal {
  char digits[24];
  std::size_t len;
};

Decimal Format(Counter n) {
  Decimal d;
  d.len = static_cast<std::size_t>(
      std::to_chars(d.digits, d.digits + sizeof d.digits, n).ptr - d.digits);
  return d;
}

}  // namespace

void WriteLocated(RunState& rs, Counter line,
                  std::initializer_list<std::string_view> text) {
  Decimal number = Format(line);
  std::string_view parts[kMaxParts] = {
      rs.FileName, "(", {number.digits, number.len}};
  std::size_t n = 3;
  for (std::string_view part : text) {
    if (n == kMaxParts) break;
    parts[n++] = part;
  }
  PutLine(rs.io, rs.standard_output, {parts, n});
}

void WriteUnlocated(RunState& rs,
                    std::initializer_list<std::string_view> text) {
  PutLine(rs.io, rs.standard_output, {text.begin(), text.size()});
}

void WriteEntryHeader(RunState& rs) {
  Decimal number = Format(rs.LineNumber);
  std::string_view parts[] = {"---------------------",
                              rs.EntryName.view(),
                              "-------------",
                              rs.FileName,
                              "(",
                              {number.digits, number.len},
                              ")"};
  PutLine(rs.io, rs.listing, parts);
}

void WriteListingLine(RunState& rs, std::string_view rendered) {
  PutLine(rs.io, rs.listing, rendered);
}

}  // namespace topicvet
