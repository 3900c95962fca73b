#include "io/byte_masks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOPICVET_HAVE_AVX2_PATH 1
#endif

namespace topicvet {
namespace {

void ClearTail(std::size_t n, std::uint64_t* cr, std::uint64_t* tilde) {
  std::size_t last = n / 64;
  std::uint64_t keep = (std::uint64_t{1} << (n % 64)) - 1;
  cr[last] = n % 64 == 0 ? 0 : cr[last] & keep;
  tilde[last] = n % 64 == 0 ? 0 : tilde[last] & keep;
  cr[last + 1] = 0;
  tilde[last + 1] = 0;
}

#if defined(__SSE2__)
std::uint64_t Equal64(__m128i a, __m128i b, __m128i c, __m128i d, char byte) {
  const __m128i v = _mm_set1_epi8(byte);
  auto bits = [v](__m128i x) {
    return static_cast<std::uint64_t>(
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v))));
  };
  return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
}
#endif

void BuildMasksBaseline(const char* p, std::size_t n, std::uint64_t* cr,
                        std::uint64_t* tilde) {
  for (std::size_t i = 0; i < n; i += 64) {
#if defined(__SSE2__)
    const __m128i* v = reinterpret_cast<const __m128i*>(p + i);
    __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1),
            c = _mm_loadu_si128(v + 2), d = _mm_loadu_si128(v + 3);
    cr[i / 64] = Equal64(a, b, c, d, '\r');
    tilde[i / 64] = Equal64(a, b, c, d, '~');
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
}

#if defined(TOPICVET_HAVE_AVX2_PATH)
__attribute__((target("avx2"))) std::uint64_t Equal64Avx2(__m256i a, __m256i b,
                                                          char byte) {
  const __m256i v = _mm256_set1_epi8(byte);
  auto lo =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, v)));
  auto hi =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, v)));
  return std::uint64_t{lo} | std::uint64_t{hi} << 32;
}

__attribute__((target("avx2"))) void BuildMasksAvx2(const char* p,
                                                    std::size_t n,
                                                    std::uint64_t* cr,
                                                    std::uint64_t* tilde) {
  for (std::size_t i = 0; i < n; i += 64) {
    const __m256i* v = reinterpret_cast<const __m256i*>(p + i);
    __m256i a = _mm256_loadu_si256(v), b = _mm256_loadu_si256(v + 1);
    cr[i / 64] = Equal64Avx2(a, b, '\r');
    tilde[i / 64] = Equal64Avx2(a, b, '~');
  }
}
#endif

}  // namespace

void BuildMasks(const char* p, std::size_t n, std::uint64_t* cr,
                std::uint64_t* tilde) {
#if defined(TOPICVET_HAVE_AVX2_PATH)
  // Half the work where the processor has 32-byte compares.
  if (__builtin_cpu_supports("avx2")) {
    BuildMasksAvx2(p, n, cr, tilde);
    ClearTail(n, cr, tilde);
    return;
  }
#endif
  BuildMasksBaseline(p, n, cr, tilde);
  ClearTail(n, cr, tilde);
}

}  // namespace topicvet
