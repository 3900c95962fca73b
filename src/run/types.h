#ifndef TOPICVET_RUN_TYPES_H_
#define TOPICVET_RUN_TYPES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace topicvet {

/// A byte string of at most `Max` bytes, compared byte for byte. Assigning a
/// longer value keeps its first `Max` bytes and drops the rest silently.
/// `Slack` more bytes stay readable past the end, for scans that read whole
/// 16-byte pieces.
template <std::size_t Max, std::size_t Slack = 0>
struct ShortString {
  char bytes[Max + Slack] = {};
  std::size_t len = 0;

  std::string_view view() const { return {bytes, len}; }

  void Assign(std::string_view value) {
    std::size_t n = value.size() < Max ? value.size() : Max;
    if (n > 0) std::memcpy(bytes, value.data(), n);
    len = n;
  }
};

/// Longest line, entry name or scratch string kept, in bytes.
inline constexpr std::size_t LineMax = 255;

/// Every count and line number of a run. 64 bits, so that no real file makes
/// one wrap; for files under 32,768 lines the figures are those of a 16-bit
/// counter.
using Counter = std::int64_t;

using LineString = ShortString<LineMax, 16>;

/// Which of the bytes that text lines give a meaning to a line holds, and
/// where its tildes stand: bit i % 64 of word i / 64 for byte i.
struct LineMarks {
  bool tilde = false;
  bool tab = false;
  std::uint64_t tildes[4] = {};
};

}  // namespace topicvet

#endif  // TOPICVET_RUN_TYPES_H_
