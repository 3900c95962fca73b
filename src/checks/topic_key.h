#ifndef TOPICVET_CHECKS_TOPIC_KEY_H_
#define TOPICVET_CHECKS_TOPIC_KEY_H_

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "checks/topic_rules.h"
#include "io/keyed_hash.h"
#include "state/run_state.h"

namespace topicvet {

// The topic index's keys and its fast lookup, inline, so that the link
// walk probes the index without a call for the links to known topics that
// most links are.

namespace topic_key {

inline std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline std::uint64_t Load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

/// The stored form of `name`, built in registers: loads that overlap cover
/// every length of a size class without a loop, and reading only inside the
/// name keeps them safe.
inline TopicName MakeName(std::string_view name) {
  std::size_t len = name.size() < TopicNameMax ? name.size() : TopicNameMax;
  const char* p = name.data();
  TopicName n;
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t a = 0, b = 0;
    if (len >= 8) {
      a = Load8(p);
      if (len > 8) b = Load8(p + len - 8) >> (8 * (16 - len));
    } else if (len >= 4) {
      a = Load4(p) | Load4(p + len - 4) << (8 * (len - 4));
    } else if (len > 0) {
      a = static_cast<unsigned char>(p[0]) |
          std::uint64_t{static_cast<unsigned char>(p[len / 2])}
              << (8 * (len / 2)) |
          std::uint64_t{static_cast<unsigned char>(p[len - 1])}
              << (8 * (len - 1));
    }
    n.words[0] = a;
    n.words[1] = b | std::uint64_t{len} << 56;
  } else {
    char* bytes = reinterpret_cast<char*>(n.words);
    for (std::size_t i = 0; i < len; ++i) bytes[i] = p[i];
    bytes[TopicNameMax] = static_cast<char>(len);
  }
  return n;
}

/// MakeName for a name with 16 readable bytes from its start, as a link
/// target has in its line: two loads, masked by a table's row for the
/// length, with no branch.
inline TopicName MakeNameInLine(std::string_view name) {
  if constexpr (std::endian::native != std::endian::little) {
    return MakeName(name);
  } else {
    struct Masks {
      std::uint64_t first;   ///< the bytes kept of the first word
      std::uint64_t second;  ///< of the second, at most 7
      std::uint64_t length;  ///< the length, in the last byte
    };
    static constexpr auto kMasks = [] {
      std::array<Masks, TopicNameMax + 1> masks{};
      for (std::size_t len = 0; len <= TopicNameMax; ++len) {
        masks[len] = {
            len >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * len)) - 1,
            len <= 8 ? 0 : (std::uint64_t{1} << (8 * (len - 8))) - 1,
            std::uint64_t{len} << 56};
      }
      return masks;
    }();
    std::size_t len = name.size() < TopicNameMax ? name.size() : TopicNameMax;
    const Masks& m = kMasks[len];
    TopicName n;
    n.words[0] = Load8(name.data()) & m.first;
    n.words[1] = (Load8(name.data() + 8) & m.second) | m.length;
    return n;
  }
}

inline bool SameName(const TopicName& x, const TopicName& y) {
  return ((x.words[0] ^ y.words[0]) | (x.words[1] ^ y.words[1])) == 0;
}

/// The fast hash, for names nobody chose to collide: each word multiplied
/// by an odd constant, whose high bits every bit of the word reaches. An
/// index takes a slot from the hash's high bits (FixedSlot), never its low
/// ones, which only the words' low bytes reach.
inline std::uint64_t FixedHash(const TopicName& n) {
  return n.words[0] * 0x9E3779B97F4A7C15ull ^
         n.words[1] * 0xC2B2AE3D27D4EB4Full;
}

/// The slot of an index of 2^(64 - `shift`) slots that FixedHash gives.
inline std::size_t FixedSlot(std::uint64_t hash, unsigned shift) {
  return static_cast<std::size_t>(hash >> shift);
}

/// Probes past this many slots mean the names collide far more than a
/// hash's chance would make them: the fixed hash is given up for the run.
inline constexpr std::size_t kMaxProbe = 64;

/// SipHash-1-3 of the name's 16 bytes: without the key, no one can make
/// names that collide. Out of line: an index takes it only once its names
/// were made to collide.
[[gnu::noinline]] std::uint64_t KeyedNameHash(const TopicName& n,
                                              const HashKey& key);

}  // namespace topic_key

/// Finds `short_name` (a name cut to TopicNameMax bytes) in the index under the
/// fixed hash and marks it used, setting `row`: true when found. False when the
/// index is keyed, the name is new, or the probe ran long: AddTopic then
/// does the rest.
[[gnu::always_inline]] inline bool FindKnownTopic(TopicTable& t,
                                                  const TopicName& short_name,
                                                  std::uint32_t& row) {
  using namespace topic_key;
  if (t.KeyedHash) return false;
  const TopicTable::Slot* index = t.Index.data();
  std::size_t mask = t.IndexMask;
  std::size_t i = FixedSlot(FixedHash(short_name), t.IndexShift);
  for (std::size_t probes = 0; probes <= kMaxProbe; ++probes) {
    std::uint32_t entry = index[i].row_plus_one;
    if (entry == 0) return false;
    if (SameName(t.TopicNames[entry - 1], short_name)) {
      // A link to a known topic only marks it used, whatever its row holds.
      static_assert(LinkToAKnownTopicOnlyMarksItUsed());
      t.TopicUsed[entry - 1] = true;
      row = entry - 1;
      return true;
    }
    i = (i + 1) & mask;
  }
  return false;
}

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_TOPIC_KEY_H_
