#ifndef TOPICVET_IO_KEYED_HASH_H_
#define TOPICVET_IO_KEYED_HASH_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace topicvet {

// A hash that names from the input cannot flood: SipHash-1-3 under a key
// drawn when a table is made, so that nobody outside the process can make
// names that collide. Every table keyed by bytes of a help source, a
// baseline or a protocol message hashes with it.

/// The secret of one table's hash.
struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

/// A key nobody outside this process can know: the system's random bytes,
/// or, where it has none, the clock, the process and the address space's
/// layout.
HashKey FreshHashKey();

/// SipHash-1-3 of 64-bit blocks: Add each block of the message, the last
/// one holding the message's length in its top byte, then Finish.
class SipHash13 {
 public:
  explicit SipHash13(const HashKey& key)
      : v0_(0x736f6d6570736575ull ^ key.k0),
        v1_(0x646f72616e646f6dull ^ key.k1),
        v2_(0x6c7967656e657261ull ^ key.k0),
        v3_(0x7465646279746573ull ^ key.k1) {}

  void Add(std::uint64_t block) {
    v3_ ^= block;
    Round();
    v0_ ^= block;
  }

  std::uint64_t Finish() {
    v2_ ^= 0xff;
    Round();
    Round();
    Round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void Round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13) ^ v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16) ^ v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21) ^ v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17) ^ v2_;
    v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_, v1_, v2_, v3_;
};

/// SipHash-1-3 of `bytes` under `key`.
std::uint64_t KeyedHashOf(std::string_view bytes, const HashKey& key);

/// The hash of unordered tables keyed by strings from the input; each
/// table draws its own key. Transparent, so that a string_view finds.
struct KeyedStringHash {
  using is_transparent = void;
  HashKey key = FreshHashKey();
  std::size_t operator()(std::string_view bytes) const {
    return static_cast<std::size_t>(KeyedHashOf(bytes, key));
  }
};

template <typename Value, typename Key = std::string>
using KeyedMap =
    std::unordered_map<Key, Value, KeyedStringHash, std::equal_to<>>;
using KeyedSet =
    std::unordered_set<std::string, KeyedStringHash, std::equal_to<>>;

}  // namespace topicvet

#endif  // TOPICVET_IO_KEYED_HASH_H_
