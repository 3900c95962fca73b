/*
 * Lays out messages for standard output and lines for the listing, and hands them to the output
 * streams. Nothing here returns a result: a failed write is left in the run's Io for the caller to
 * find.
 */
#include "run/report.h"

#include <charconv>
#include <cstring>

#include "run/run_state.h"

namespace topicvet {
namespace {

// The file name, the parenthesis and the number take three of these, which leaves five for the
// text when WriteLocated has to pass parts.
constexpr std::size_t kMaxParts = 8;

/// Decimal digits of a counter, formatted into caller-owned storage.
struct Decimal {
  // The longest 64-bit value, with its sign, takes 20 bytes, so to_chars has room for any counter.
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
  // The whole message is built in the buffer when it fits, as it nearly
  // always does.
  std::size_t size = rs.FileName.size() + 1 + number.len;
  for (std::string_view part : text) size += part.size();
  if (char* out = ReserveLine(rs.io, rs.standard_output, size)) {
    char* at = out;
    auto put = [&at](std::string_view part) {
      std::memcpy(at, part.data(), part.size());
      at += part.size();
    };
    put(rs.FileName);
    *at++ = '(';
    put({number.digits, number.len});
    for (std::string_view part : text) put(part);
    // Until this call the bytes lie beyond `used`, so a fault here keeps the message out of the
    // output.
    CommitLine(rs.io, rs.standard_output, size);
    return;
  }
  // Reached when the message is larger than the buffer, or when the run has failed, in which case
  // PutLine returns at once.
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
