#ifndef TOPICVET_IO_TYPES_H_
#define TOPICVET_IO_TYPES_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace topicvet {

// The system layer's page allocation (io/system.h), declared here so that
// the plain types need not bring in the system's headers.
void* SysAllocatePages(std::size_t n);
void SysFreePages(void* p);

/// Bytes that scans of a line or a block may read, and that in-place
/// builders may write, past the end of the bytes they handle: they work in
/// whole 16-byte pieces. Every buffer that such a scan reads or such a
/// builder writes has at least this much slack.
inline constexpr std::size_t kPieceSlack = 16;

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
    // An empty value may have no data to copy from. (cppcheck takes one
    // caller's empty value for every caller's.)
    // cppcheck-suppress knownConditionTrueFalse
    if (n > 0) std::memcpy(bytes, value.data(), n);
    len = n;
  }
};

/// Frees what AllocatePages gave; a slice of a larger allocation is its
/// owner's to free.
struct PageFree {
  bool owned = true;
  void operator()(char* p) const {
    if (owned) SysFreePages(p);
  }
};
using PageBuffer = std::unique_ptr<char[], PageFree>;

inline constexpr std::size_t kPageSize = 4096;

/// `n` rounded up to whole pages.
constexpr std::size_t WholePages(std::size_t n) {
  return (n + kPageSize - 1) / kPageSize * kPageSize;
}

/// A buffer at `p`, within an allocation that something else owns.
inline PageBuffer PageSlice(char* p) { return PageBuffer(p, PageFree{false}); }

/// At least `n` bytes that begin on a page: the kernel copies to and from
/// such a buffer several times faster than to one 16 bytes past a page,
/// which is where a large `new` lands.
inline PageBuffer AllocatePages(std::size_t n) {
  void* p = SysAllocatePages(WholePages(n));
  if (p == nullptr) throw std::bad_alloc();
  return PageBuffer(static_cast<char*>(p));
}

/// Longest line, entry name or scratch string kept, in bytes.
inline constexpr std::size_t LineMax = 255;
/// Bytes of a name that make a topic: longer names are cut to these.
inline constexpr std::size_t TopicNameMax = 15;

/// Every count and line number of a run. 64 bits, so that no real file makes
/// one wrap; for files under 32,768 lines the figures are those of a 16-bit
/// counter.
using Counter = std::int64_t;

/// A line's bytes with room for whole-piece scans past its end.
using LineString = ShortString<LineMax, kPieceSlack>;

}  // namespace topicvet

#endif  // TOPICVET_IO_TYPES_H_
