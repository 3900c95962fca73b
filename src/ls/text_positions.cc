#include "ls/text_positions.h"

#include <algorithm>

#include "front/utf8.h"

namespace topicvet {
namespace {

/// Bytes of the UTF-8 character at `i` of the client's text, which the
/// protocol gives as valid UTF-8; a stray byte counts as one.
std::size_t SequenceLength(std::string_view text, std::uint64_t i) {
  std::size_t len = Utf8Length(
      reinterpret_cast<const unsigned char*>(text.data() + i), text.size() - i);
  return len == 0 ? 1 : len;
}

std::uint64_t LineEnd(const PositionMap& m, std::size_t line) {
  std::uint64_t start = m.line_starts[line];
  std::uint64_t end =
      line + 1 < m.line_starts.size() ? m.line_starts[line + 1] : m.text.size();
  if (end > start && m.text[end - 1] == '\n') --end;
  if (end > start && m.text[end - 1] == '\r') --end;
  return end;
}

}  // namespace

PositionMap MapPositions(std::string_view text, bool utf16) {
  PositionMap m{text, utf16, {0}};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      m.line_starts.push_back(i + 1);
    } else if (text[i] == '\n') {
      m.line_starts.push_back(i + 1);
    }
  }
  return m;
}

TextPosition PositionOf(const PositionMap& m, std::uint64_t offset) {
  if (m.utf8_offset != nullptr) {
    offset = (*m.utf8_offset)[std::min<std::uint64_t>(
        offset, m.utf8_offset->size() - 1)];
  }
  offset = std::min<std::uint64_t>(offset, m.text.size());
  auto it =
      std::upper_bound(m.line_starts.begin(), m.line_starts.end(), offset);
  std::size_t line = static_cast<std::size_t>(it - m.line_starts.begin()) - 1;
  std::uint64_t start = m.line_starts[line];
  if (!m.utf16) {
    return {static_cast<std::int64_t>(line),
            static_cast<std::int64_t>(offset - start)};
  }
  std::int64_t units = 0;
  for (std::uint64_t i = start; i < offset;) {
    std::size_t len = SequenceLength(m.text, i);
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return {static_cast<std::int64_t>(line), units};
}

/// The offset in the client's text of `p`, kept inside its line.
std::uint64_t TextOffsetOf(const PositionMap& m, TextPosition p) {
  if (p.line < 0) return 0;
  if (static_cast<std::size_t>(p.line) >= m.line_starts.size()) {
    return m.text.size();
  }
  auto line = static_cast<std::size_t>(p.line);
  std::uint64_t at = m.line_starts[line];
  std::uint64_t end = LineEnd(m, line);
  if (!m.utf16) {
    return std::min<std::uint64_t>(
        at + static_cast<std::uint64_t>(std::max<std::int64_t>(0, p.character)),
        end);
  }
  for (std::int64_t units = 0; at < end && units < p.character;) {
    std::size_t len = SequenceLength(m.text, at);
    units += len == 4 ? 2 : 1;
    at += len;
  }
  return std::min(at, end);
}

std::uint64_t OffsetOf(const PositionMap& m, TextPosition p) {
  std::uint64_t at = TextOffsetOf(m, p);
  return m.byte_offset != nullptr ? (*m.byte_offset)[at] : at;
}

}  // namespace topicvet
