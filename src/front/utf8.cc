#include "front/utf8.h"

#include <cstring>

namespace topicvet {

std::size_t Utf8Length(const unsigned char* p, std::size_t n) {
  // The bound is tested before the byte is read, so a sequence cut off by the end gives 0 with no
  // read past `n`.
  auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
  if (p[0] < 0x80) return 1;
  // C0 and C1 are left out: they could only begin overlong forms of ASCII.
  if (p[0] >= 0xC2 && p[0] <= 0xDF) return cont(1) ? 2 : 0;
  if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    // No overlong forms, and no surrogates.
    if (p[0] == 0xE0 && p[1] < 0xA0) return 0;
    if (p[0] == 0xED && p[1] >= 0xA0) return 0;
    return 3;
  }
  if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (p[0] == 0xF0 && p[1] < 0x90) return 0;
    // F4 90 would begin U+110000, one past the last code point.
    if (p[0] == 0xF4 && p[1] >= 0x90) return 0;
    return 4;
  }
  return 0;
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    // ASCII, the most of a help source, eight bytes at a time.
    if (std::uint64_t word; i + 8 <= n) {
      // Copied because `p + i` need not be aligned. The mask tests the top bit of all eight bytes,
      // so byte order does not matter.
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    std::size_t len = Utf8Length(p + i, n - i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace topicvet
