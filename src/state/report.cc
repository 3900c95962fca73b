#include "state/report.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "state/run_state.h"

namespace topicvet {
namespace {

constexpr std::string_view kAfterLine = "): ";
constexpr std::string_view kHeaderBeforeName = "---------------------";
constexpr std::string_view kHeaderAfterName = "-------------";
/// Room for any counter in decimal, sign included.
constexpr std::size_t kMaxDigits = 20;

char* Put(char* at, std::string_view part) {
  std::memcpy(at, part.data(), part.size());
  return at + part.size();
}

/// Decimal digits of a counter, formatted into caller-owned storage.
struct Decimal {
  char digits[24];
  std::size_t len;

  std::string_view view() const { return {digits, len}; }
};

/// Writes `n` in decimal at `at`, at most kMaxDigits bytes; returns the
/// end. A run writes a line number in each message and entry header, where
/// std::to_chars' general path costs several times these few operations.
char* PutDecimal(char* at, Counter n) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343"
      "53637383940414243444546474849505152535455565758596061626364656667686970"
      "7172737475767778798081828384858687888990919293949596979899";
  std::uint64_t v = static_cast<std::uint64_t>(n);
  if (n < 0) {
    *at++ = '-';
    v = 0 - v;
  }
  static constexpr auto kPowers = [] {
    std::array<std::uint64_t, 20> powers{1};
    for (std::size_t i = 1; i < powers.size(); ++i) {
      powers[i] = powers[i - 1] * 10;
    }
    return powers;
  }();
  // A number of this many bits has `guess` digits or one more: 1233 / 4096
  // is just over log10(2). Zero counts as a one, so that it has a digit.
  std::size_t guess =
      static_cast<std::size_t>(std::bit_width(v | 1)) * 1233 >> 12;
  std::size_t len = guess + ((v | 1) >= kPowers[guess] ? 1 : 0);
  char* end = at + len;
  char* p = end;
  while (v >= 100) {
    std::uint64_t rest = v / 100;
    p -= 2;
    std::memcpy(p, kPairs + 2 * (v - rest * 100), 2);
    v = rest;
  }
  if (v >= 10) {
    std::memcpy(p - 2, kPairs + 2 * v, 2);
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return end;
}

Decimal Format(Counter n) {
  Decimal d;
  d.len = static_cast<std::size_t>(PutDecimal(d.digits, n) - d.digits);
  return d;
}

bool IsControl(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

/// Writes a message whose parts hold control bytes, shown in caret notation.
void PutShown(RunState& rs, std::initializer_list<std::string_view> parts) {
  std::string line;
  for (std::string_view part : parts) line += ShowControlBytes(part);
  PutLine(rs.IoStatus, rs.StandardOutput, line);
}

Counter PlacementLine(const RunState& rs, MessageKind kind, Counter line) {
  switch (KindInfo(kind).placement) {
    case Placement::kNamedLine:
      return line;
    case Placement::kCurrentLine:
      return rs.LineNumber;
    case Placement::kEntryStart:
      return rs.EntryStartLine;
    case Placement::kNone:
      break;
  }
  return 0;
}

void Record(RunState& rs, MessageKind kind, Counter line,
            std::initializer_list<std::string_view> text,
            std::string_view quoted) {
  if (rs.Messages == nullptr || rs.IoStatus.failure.failed) return;
  MessageRecord& m = rs.Messages->emplace_back();
  m.kind = kind;
  m.line = line;
  m.placement_line = PlacementLine(rs, kind, line);
  for (std::string_view part : text) m.text += part;
  m.quoted = quoted;
}

}  // namespace

bool HoldsControlBytes(std::string_view text) {
  // Eight bytes at a time, the last eight overlapping the word before: a
  // word whose bytes are all from 0x20 to 0x7E holds none. Only a word that
  // may hold one is looked at byte by byte, since a TAB, or a byte from 0x80
  // on, is none.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const char* p = text.data();
  std::size_t n = text.size();
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      if (IsControl(p[i])) return true;
    }
    return false;
  }
  for (std::size_t i = 0;; i += 8) {
    if (i + 8 > n) i = n - 8;
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    std::uint64_t below_space = (x - kOnes * 0x20) & ~x & kHighs;
    std::uint64_t is_delete = ((x ^ (kOnes * 0x7F)) - kOnes) & ~x & kHighs;
    if ((below_space | is_delete) != 0) {
      for (std::size_t j = i; j < i + 8; ++j) {
        if (IsControl(p[j])) return true;
      }
    }
    if (i + 8 == n) return false;
  }
}

std::string ShowControlBytes(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (!IsControl(c)) {
      shown += c;
    } else {
      shown += '^';
      shown += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
    }
  }
  return shown;
}

std::string LocatedMessagePrefix(std::string_view file_name, Counter line) {
  std::string prefix = ShowControlBytes(file_name) + "(";
  prefix.append(Format(line).view()).append(kAfterLine);
  return prefix;
}

void PrepareMessages(RunState& rs) {
  rs.LocatedPrefix = ShowControlBytes(rs.FileName) + "(";
  rs.HeaderMiddle = std::string(kHeaderAfterName) + rs.FileName + "(";
}

void WriteLocatedText(RunState& rs, MessageKind kind, Counter line,
                      std::initializer_list<std::string_view> text,
                      std::string_view quoted) {
  Record(rs, kind, line, text, quoted);
  if (rs.IoStatus.failure.failed) return;
  // The file name's control bytes are shown in the prefix already; of the
  // rest, only the quoted part comes from outside.
  if (HoldsControlBytes(quoted)) {
    std::string shown = rs.LocatedPrefix;
    shown.append(Format(line).view()).append(kAfterLine);
    for (std::string_view part : text) shown += ShowControlBytes(part);
    PutLine(rs.IoStatus, rs.StandardOutput, shown);
    return;
  }
  // The whole message is built in the buffer when it fits, as it nearly
  // always does; the line number is formatted in place.
  std::size_t size = rs.LocatedPrefix.size() + kMaxDigits + kAfterLine.size();
  for (std::string_view part : text) size += part.size();
  if (char* out = ReserveLine(rs.IoStatus, rs.StandardOutput, size)) {
    char* at = Put(out, rs.LocatedPrefix);
    at = PutDecimal(at, line);
    at = Put(at, kAfterLine);
    for (std::string_view part : text) at = Put(at, part);
    CommitLine(rs.IoStatus, rs.StandardOutput,
               static_cast<std::size_t>(at - out));
    return;
  }
  Decimal number = Format(line);
  std::vector<std::string_view> parts = {rs.LocatedPrefix, number.view(),
                                         kAfterLine};
  parts.insert(parts.end(), text.begin(), text.end());
  PutLine(rs.IoStatus, rs.StandardOutput, parts);
}

void WriteUnlocatedText(RunState& rs, MessageKind kind,
                        std::initializer_list<std::string_view> text,
                        std::string_view quoted) {
  Record(rs, kind, 0, text, quoted);
  if (HoldsControlBytes(quoted)) {
    PutShown(rs, text);
    return;
  }
  PutLine(rs.IoStatus, rs.StandardOutput, {text.begin(), text.size()});
}

void WriteSummaryLine(RunState& rs,
                      std::initializer_list<std::string_view> text) {
  PutLine(rs.IoStatus, rs.StandardOutput, {text.begin(), text.size()});
}

void WriteEntryHeader(RunState& rs) {
  std::string_view name = rs.EntryName.view();
  std::size_t size = kHeaderBeforeName.size() + name.size() +
                     rs.HeaderMiddle.size() + kMaxDigits + 1;
  if (char* out = ReserveLine(rs.IoStatus, rs.ListingFile, size)) {
    char* at = Put(out, kHeaderBeforeName);
    at = Put(at, name);
    at = Put(at, rs.HeaderMiddle);
    at = PutDecimal(at, rs.LineNumber);
    *at++ = ')';
    CommitLine(rs.IoStatus, rs.ListingFile, static_cast<std::size_t>(at - out));
    return;
  }
  Decimal number = Format(rs.LineNumber);
  std::string_view parts[] = {kHeaderBeforeName, name, rs.HeaderMiddle,
                              number.view(), ")"};
  PutLine(rs.IoStatus, rs.ListingFile, parts);
}

void WriteListingLine(RunState& rs, std::string_view rendered) {
  PutLine(rs.IoStatus, rs.ListingFile, rendered);
}

}  // namespace topicvet
