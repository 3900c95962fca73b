#ifndef TOPICVET_RUN_BYTE_MASKS_H_
#define TOPICVET_RUN_BYTE_MASKS_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace topicvet {

/// Bytes past the end of a masked buffer that must be readable: masks are
/// built 64 bytes at a time.
inline constexpr std::size_t kMaskSlack = 64;

/// Words of bits that `bytes` bytes take, with a clear word after them.
inline constexpr std::size_t MaskWords(std::size_t bytes) {
  return bytes / 64 + 2;
}

#if defined(__SSE2__)
namespace masks_internal {
inline std::uint64_t Equal64(__m128i a, __m128i b, __m128i c, __m128i d,
                             char byte) {
  const __m128i v = _mm_set1_epi8(byte);
  auto bits = [v](__m128i x) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(x, v))));
  };
  return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
}
}  // namespace masks_internal
#endif

/// Sets bit i of `cr` (of `tilde`) when p[i] is a CR (a tilde), for i below
/// `n`; the bits from `n` on are clear, up to the end of the word after. `p + n + kMaskSlack` must be readable.
inline void BuildMasks(const char* p, std::size_t n, std::uint64_t* cr,
                       std::uint64_t* tilde) {
  for (std::size_t i = 0; i < n; i += 64) {
#if defined(__SSE2__)
    const __m128i* v = reinterpret_cast<const __m128i*>(p + i);
    __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1),
            c = _mm_loadu_si128(v + 2), d = _mm_loadu_si128(v + 3);
    cr[i / 64] = masks_internal::Equal64(a, b, c, d, '\r');
    tilde[i / 64] = masks_internal::Equal64(a, b, c, d, '~');
#else
    std::uint64_t c = 0, t = 0;
    for (std::size_t j = 0; j < 64; ++j) {
      c |= std::uint64_t{p[i + j] == '\r'} << j;
      t |= std::uint64_t{p[i + j] == '~'} << j;
    }
    cr[i / 64] = c;
    tilde[i / 64] = t;
#endif
  }
  std::size_t last = n / 64;
  std::uint64_t keep = (std::uint64_t{1} << (n % 64)) - 1;
  cr[last] = n % 64 == 0 ? 0 : cr[last] & keep;
  tilde[last] = n % 64 == 0 ? 0 : tilde[last] & keep;
  cr[last + 1] = 0;
  tilde[last + 1] = 0;
}

/// The 64 bits of `bits` from bit `pos` on; the word after must exist.
inline std::uint64_t BitsFrom(const std::uint64_t* bits, std::size_t pos) {
  std::size_t w = pos / 64;
  std::size_t shift = pos % 64;
  // Two shifts, so that a shift of 0 does not shift the next word by 64.
  return bits[w] >> shift | bits[w + 1] << 1 << (63 - shift);
}

/// Position of the first set bit in [from, to), or `to` when there is none.
inline std::size_t NextBit(const std::uint64_t* bits, std::size_t from,
                           std::size_t to) {
  if (from >= to) return to;
  std::size_t w = from / 64;
  std::size_t last = (to - 1) / 64;
  std::uint64_t m = bits[w] & (~std::uint64_t{0} << (from % 64));
  while (m == 0) {
    if (w == last) return to;
    m = bits[++w];
  }
  std::size_t at = w * 64 + static_cast<std::size_t>(__builtin_ctzll(m));
  return at < to ? at : to;
}

}  // namespace topicvet

#endif  // TOPICVET_RUN_BYTE_MASKS_H_
