#include "io/byte_masks.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOPICVET_HAVE_AVX2_PATH 1
#endif

namespace topicvet {
namespace {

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

/// The plain twin of the compares below, a byte at a time.
bool BuildMasksPlain(const char* p, std::size_t n, std::uint64_t* cr,
                     std::uint64_t* tilde) {
  bool rare = false;
  for (std::size_t i = 0; i < n; i += 64) {
    std::uint64_t c = 0, t = 0;
    for (std::size_t j = 0; j < 64; ++j) {
      c |= std::uint64_t{p[i + j] == kCr} << j;
      t |= std::uint64_t{p[i + j] == kTilde} << j;
      rare = rare || p[i + j] == kTab || p[i + j] == kEndOfInput;
    }
    cr[i / 64] = c;
    tilde[i / 64] = t;
  }
  return rare;
}

#if defined(__SSE2__)
bool BuildMasksSse2(const char* p, std::size_t n, std::uint64_t* cr,
                    std::uint64_t* tilde) {
  __m128i rare = _mm_setzero_si128();
  const __m128i tab = _mm_set1_epi8(kTab), stop = _mm_set1_epi8(kEndOfInput);
  for (std::size_t i = 0; i < n; i += 64) {
    const __m128i* v = reinterpret_cast<const __m128i*>(p + i);
    __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1),
            c = _mm_loadu_si128(v + 2), d = _mm_loadu_si128(v + 3);
    cr[i / 64] = Equal64(a, b, c, d, kCr);
    tilde[i / 64] = Equal64(a, b, c, d, kTilde);
    for (__m128i x : {a, b, c, d}) {
      rare = _mm_or_si128(
          rare, _mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, stop)));
    }
  }
  return _mm_movemask_epi8(rare) != 0;
}
#endif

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

/// The entry at `low` of the table that finds TABs and 0x1A bytes.
constexpr char kRareEntry(int low) {
  if (low == (kTab & 0xF)) return kTab;
  if (low == (kEndOfInput & 0xF)) return kEndOfInput;
  return static_cast<char>(0x80);
}

/// The masks of the 64 bytes at `p`, into `cr` and `tilde`; their TABs and
/// 0x1A bytes into `rare`.
__attribute__((target("avx2"))) inline void Masks64Avx2(const char* p,
                                                        std::uint64_t* cr,
                                                        std::uint64_t* tilde,
                                                        __m256i& rare) {
  // A byte is a TAB or a 0x1A when it equals the entry of this table at its
  // low four bits: those two stand at their own low bits, and every other
  // entry is 0x80, which no byte below 0x80 equals; the shuffle gives a
  // byte from 0x80 up a zero, which it does not equal either.
  static_assert((kTab & 0xF) != (kEndOfInput & 0xF) && kTab < 0x10 &&
                kEndOfInput < 0x20);
  const __m256i rare_table = _mm256_setr_epi8(
      kRareEntry(0), kRareEntry(1), kRareEntry(2), kRareEntry(3), kRareEntry(4),
      kRareEntry(5), kRareEntry(6), kRareEntry(7), kRareEntry(8), kRareEntry(9),
      kRareEntry(10), kRareEntry(11), kRareEntry(12), kRareEntry(13),
      kRareEntry(14), kRareEntry(15), kRareEntry(0), kRareEntry(1),
      kRareEntry(2), kRareEntry(3), kRareEntry(4), kRareEntry(5), kRareEntry(6),
      kRareEntry(7), kRareEntry(8), kRareEntry(9), kRareEntry(10),
      kRareEntry(11), kRareEntry(12), kRareEntry(13), kRareEntry(14),
      kRareEntry(15));
  const __m256i* v = reinterpret_cast<const __m256i*>(p);
  __m256i a = _mm256_loadu_si256(v), b = _mm256_loadu_si256(v + 1);
  *cr = Equal64Avx2(a, b, kCr);
  *tilde = Equal64Avx2(a, b, kTilde);
  rare = _mm256_or_si256(
      rare, _mm256_or_si256(
                _mm256_cmpeq_epi8(_mm256_shuffle_epi8(rare_table, a), a),
                _mm256_cmpeq_epi8(_mm256_shuffle_epi8(rare_table, b), b)));
}

__attribute__((target("avx2"))) bool BuildMasksAvx2(const char* p,
                                                    std::size_t n,
                                                    std::uint64_t* cr,
                                                    std::uint64_t* tilde) {
  __m256i rare = _mm256_setzero_si256();
  std::size_t i = 0;
  // Two words a step halve the loop's own work; the slack covers only one.
  for (; i + 128 <= n; i += 128) {
    Masks64Avx2(p + i, cr + i / 64, tilde + i / 64, rare);
    Masks64Avx2(p + i + 64, cr + i / 64 + 1, tilde + i / 64 + 1, rare);
  }
  for (; i < n; i += 64) Masks64Avx2(p + i, cr + i / 64, tilde + i / 64, rare);
  return _mm256_movemask_epi8(rare) != 0;
}
#endif

}  // namespace

void ClearMasksFrom(std::size_t n, std::uint64_t* cr, std::uint64_t* tilde) {
  std::size_t last = n / 64;
  std::uint64_t keep = (std::uint64_t{1} << (n % 64)) - 1;
  cr[last] = n % 64 == 0 ? 0 : cr[last] & keep;
  tilde[last] = n % 64 == 0 ? 0 : tilde[last] & keep;
  cr[last + 1] = 0;
  tilde[last + 1] = 0;
}

bool HasMaskWay(MaskWay way) {
#if defined(__SSE2__)
  constexpr bool kSse2 = true;
#else
  constexpr bool kSse2 = false;
#endif
  if (way == MaskWay::kSse2) return kSse2;
#if defined(TOPICVET_HAVE_AVX2_PATH)
  if (way == MaskWay::kAvx2) return __builtin_cpu_supports("avx2");
#else
  if (way == MaskWay::kAvx2) return false;
#endif
  return way == MaskWay::kPlain;
}

bool BuildMasksThisWay(MaskWay way, const char* p, std::size_t n,
                       std::uint64_t* cr, std::uint64_t* tilde) {
  bool rare = false;
  switch (way) {
    case MaskWay::kPlain:
      rare = BuildMasksPlain(p, n, cr, tilde);
      break;
    case MaskWay::kSse2:
#if defined(__SSE2__)
      rare = BuildMasksSse2(p, n, cr, tilde);
#endif
      break;
    case MaskWay::kAvx2:
#if defined(TOPICVET_HAVE_AVX2_PATH)
      rare = BuildMasksAvx2(p, n, cr, tilde);
#endif
      break;
  }
  ClearMasksFrom(n, cr, tilde);
  return rare;
}

bool BuildMasks(const char* p, std::size_t n, std::uint64_t* cr,
                std::uint64_t* tilde) {
  bool rare;
#if defined(TOPICVET_HAVE_AVX2_PATH)
  // Half the work where the processor has 32-byte compares.
  if (__builtin_cpu_supports("avx2")) {
    rare = BuildMasksAvx2(p, n, cr, tilde);
  } else {
#if defined(__SSE2__)
    rare = BuildMasksSse2(p, n, cr, tilde);
#else
    rare = BuildMasksPlain(p, n, cr, tilde);
#endif
  }
#elif defined(__SSE2__)
  rare = BuildMasksSse2(p, n, cr, tilde);
#else
  rare = BuildMasksPlain(p, n, cr, tilde);
#endif
  ClearMasksFrom(n, cr, tilde);
  return rare;
}

ByteCounts CountCrsAndTildes(const char* p, std::size_t n) {
  constexpr std::size_t kBlock = 4096;
  std::uint64_t cr[MaskWords(kBlock)];
  std::uint64_t tilde[MaskWords(kBlock)];
  ByteCounts counts;
  std::size_t at = 0;
  // The masks read past their bytes: the last block and a piece are
  // counted byte by byte.
  for (; at + kBlock + kMaskSlack <= n; at += kBlock) {
    BuildMasks(p + at, kBlock, cr, tilde);
    for (std::size_t w = 0; w < kBlock / 64; ++w) {
      counts.crs += static_cast<std::size_t>(std::popcount(cr[w]));
      counts.tildes += static_cast<std::size_t>(std::popcount(tilde[w]));
    }
  }
  for (; at < n; ++at) {
    counts.crs += p[at] == kCr ? 1 : 0;
    counts.tildes += p[at] == kTilde ? 1 : 0;
  }
  return counts;
}

}  // namespace topicvet
