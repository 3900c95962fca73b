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

namespace {

/// Appends to `starts` the line starts after `from`, a line start of
/// `text`, that are below `limit`; the first start found at or past it, or
/// text.size() + 1 when there is none.
std::uint64_t ScanStarts(std::string_view text, std::uint64_t from,
                         std::uint64_t limit,
                         std::vector<std::uint64_t>& starts) {
  const char* p = text.data();
  std::size_t n = text.size();
  for (std::size_t i = static_cast<std::size_t>(from); i < n; ++i) {
    char c = p[i];
    if (c != '\r' && c != '\n') continue;
    if (c == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
    if (i + 1 >= limit) return i + 1;
    starts.push_back(i + 1);
  }
  return n + 1;
}

}  // namespace

std::vector<std::uint64_t> LineStartsOf(std::string_view text) {
  std::vector<std::uint64_t> starts = {0};
  ScanStarts(text, 0, text.size() + 1, starts);
  return starts;
}

void UpdateLineStarts(std::vector<std::uint64_t>& starts, std::string_view text,
                      std::uint64_t begin, std::uint64_t end,
                      std::uint64_t inserted) {
  // A start depends on the byte before it, and, after a CR, on the byte at
  // it: those up to begin - 1 stand, and so do those from end + 2 on, moved.
  std::size_t low = static_cast<std::size_t>(
      std::upper_bound(starts.begin() + 1, starts.end(),
                       begin == 0 ? 0 : begin - 1) -
      starts.begin());
  std::size_t high = static_cast<std::size_t>(
      std::lower_bound(starts.begin() + low, starts.end(), end + 2) -
      starts.begin());
  std::int64_t delta = static_cast<std::int64_t>(inserted) -
                       static_cast<std::int64_t>(end - begin);
  auto moved = [delta](std::uint64_t s) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(s) + delta);
  };
  std::vector<std::uint64_t> middle;
  if (high == starts.size()) {
    // No line ends after the change: the rest is scanned to its end.
    ScanStarts(text, starts[low - 1], text.size() + 1, middle);
  } else {
    std::uint64_t next =
        ScanStarts(text, starts[low - 1], moved(end + 2), middle);
    // Past the change the bytes are the old ones, so the scan meets the
    // first start kept; anything else is no text this index was made for.
    if (next != moved(starts[high])) {
      starts = LineStartsOf(text);
      return;
    }
  }
  starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(low),
               starts.begin() + static_cast<std::ptrdiff_t>(high));
  starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(low),
                middle.begin(), middle.end());
  if (delta != 0) {
    for (std::size_t i = low + middle.size(); i < starts.size(); ++i) {
      starts[i] = moved(starts[i]);
    }
  }
}

PositionMap MapWithStarts(
    std::string_view text, bool utf16,
    std::shared_ptr<const std::vector<std::uint64_t>> starts) {
  PositionMap m;
  m.text = text;
  m.utf16 = utf16;
  m.line_starts = *starts;
  m.keep = std::move(starts);
  return m;
}

PositionMap MapPositions(std::string_view text, bool utf16) {
  return MapWithStarts(
      text, utf16,
      std::make_shared<const std::vector<std::uint64_t>>(LineStartsOf(text)));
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
