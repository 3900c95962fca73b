#ifndef TOPICVET_IO_BYTE_MASKS_H_
#define TOPICVET_IO_BYTE_MASKS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/help_syntax.h"
#include "io/types.h"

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

/// Sets bit i of `cr` (of `tilde`) when p[i] is a CR (a tilde), for i below
/// `n`; the bits from `n` on are clear, up to the end of the word after.
/// `p + n + kMaskSlack` must be readable. True when the bytes may hold a
/// TAB or a 0x1A, which are rare enough to be searched for only then.
bool BuildMasks(const char* p, std::size_t n, std::uint64_t* cr,
                std::uint64_t* tilde);

/// The ways BuildMasks is made: a byte at a time, and with SSE2's 16-byte
/// or AVX2's 32-byte compares; BuildMasks takes the widest the processor
/// has. Tests hold each to the plain one.
enum class MaskWay : std::uint8_t { kPlain, kSse2, kAvx2 };

/// Whether this build, on this processor, can make masks `way`.
bool HasMaskWay(MaskWay way);

/// BuildMasks made `way`, which HasMaskWay must allow.
bool BuildMasksThisWay(MaskWay way, const char* p, std::size_t n,
                       std::uint64_t* cr, std::uint64_t* tilde);

/// Readies a block of `n` bytes that was just read for the line finder:
/// zeros in the `kMaskSlack` bytes after it, which scans of whole pieces
/// read, and its masks. `p + n + kMaskSlack` must be writable. As
/// BuildMasks, true when the block may hold a TAB or a 0x1A.
inline bool PrepareBlock(char* p, std::size_t n, std::uint64_t* cr,
                         std::uint64_t* tilde) {
  std::memset(p + n, 0, kMaskSlack);
  return BuildMasks(p, n, cr, tilde);
}

/// How many of the `n` bytes at `p` are CRs, and how many tildes: counted
/// on their masks, a block at a time, as a text read whole is sized.
struct ByteCounts {
  std::size_t crs = 0;
  std::size_t tildes = 0;
};
ByteCounts CountCrsAndTildes(const char* p, std::size_t n);

/// Clears the bits of `cr` and `tilde` from bit `n` on, up to the end of the
/// word after: for a buffer cut to its first `n` bytes.
void ClearMasksFrom(std::size_t n, std::uint64_t* cr, std::uint64_t* tilde);

/// The 64 bits of `bits` from bit `pos` on; the word after must exist.
inline std::uint64_t BitsFrom(const std::uint64_t* bits, std::size_t pos) {
  std::size_t w = pos / 64;
  std::size_t shift = pos % 64;
  // Two shifts, so that a shift of 0 does not shift the next word by 64.
  return bits[w] >> shift | bits[w + 1] << 1 << (63 - shift);
}

/// Marks where the tildes of the `len` bytes at `p` stand, `len` being at
/// most 256; `p + len + kPieceSlack` must be readable.
inline void MarkTildes(const char* p, std::size_t len, std::uint64_t tildes[4],
                       bool& any) {
  // cppcheck-suppress knownConditionTrueFalse
  static_assert(kPieceSlack >= 16);
  tildes[0] = tildes[1] = tildes[2] = tildes[3] = 0;
  for (std::size_t i = 0; i < len; i += 16) {
#if defined(__SSE2__)
    __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    std::uint64_t bits = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(piece, _mm_set1_epi8(kTilde))));
#else
    std::uint64_t bits = 0;
    for (std::size_t j = 0; j < 16; ++j) {
      bits |= std::uint64_t{p[i + j] == kTilde} << j;
    }
#endif
    if (len - i < 16) bits &= (std::uint64_t{1} << (len - i)) - 1;
    tildes[i / 64] |= bits << (i % 64);
  }
  any = (tildes[0] | tildes[1] | tildes[2] | tildes[3]) != 0;
}

}  // namespace topicvet

#endif  // TOPICVET_IO_BYTE_MASKS_H_
