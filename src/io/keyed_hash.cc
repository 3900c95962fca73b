#include "io/keyed_hash.h"

#include <cstring>

#include "io/system.h"

namespace topicvet {

namespace {

/// A key from the system's random bytes, or, where it has none, the clock,
/// the process and the address space's layout.
HashKey SystemKey() {
  HashKey key;
  if (SysRandomBytes(&key, sizeof key)) return key;
  std::uint64_t seed = SysMomentSeed() ^ reinterpret_cast<std::uintptr_t>(&key);
  auto next = [&seed] {
    std::uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  key.k0 = next();
  key.k1 = next();
  return key;
}

}  // namespace

HashKey FreshHashKey() {
  // Each key is SipHash of a count under a secret that each thread takes
  // from the system once: the fixes' check makes tables for many small
  // texts, and a system call for each would cost more than their reading.
  // Without the secret, no key can be told from the ones before it.
  struct Source {
    HashKey secret = SystemKey();
    std::uint64_t count = 0;
  };
  thread_local Source source;
  auto draw = [&] {
    SipHash13 hash(source.secret);
    hash.Add(source.count++);
    return hash.Finish();
  };
  HashKey key;
  key.k0 = draw();
  key.k1 = draw();
  return key;
}

std::uint64_t KeyedHashOf(std::string_view bytes, const HashKey& key) {
  SipHash13 hash(key);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t block;
    std::memcpy(&block, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
      block = __builtin_bswap64(block);
    }
    hash.Add(block);
  }
  std::uint64_t last = std::uint64_t{bytes.size() & 0xff} << 56;
  for (std::size_t i = 0; i < left; ++i) {
    last |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  hash.Add(last);
  return hash.Finish();
}

}  // namespace topicvet
