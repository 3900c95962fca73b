#include "checks/line_columns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace topicvet {
namespace {

/// An 8-byte name that the fast hash sends where every other one of them
/// goes (its 32 high bits fixed), `low` picking which; empty when a byte
/// of it is a NUL, which the test's names leave out.
std::string CollidingName(std::uint32_t low) {
  constexpr std::uint64_t kC1 = 0x9E3779B97F4A7C15ull;
  constexpr std::uint64_t kC2 = 0xC2B2AE3D27D4EB4Full;
  std::uint64_t inverse = kC1;
  for (int i = 0; i < 6; ++i) inverse *= 2 - kC1 * inverse;
  std::uint64_t h = std::uint64_t{0x5EED} << 32 | low;
  std::uint64_t name = (h ^ (std::uint64_t{8} << 56) * kC2) * inverse;
  std::string bytes;
  for (int i = 0; i < 8; ++i) {
    char c = static_cast<char>(name >> (8 * i));
    if (c == '\0') return {};
    bytes += c;
  }
  return bytes;
}

// The index gives each key the number a plain map in order of first
// interning gives it, finds what it holds and only that, and keeps doing
// so once names made to collide under its fast hash move it to the keyed
// one.
TEST(TopicIdsTest, NumbersAreThoseOfAPlainMap) {
  std::mt19937 random(20270104);
  for (bool flood : {false, true}) {
    TopicIds ids;
    std::map<std::string, std::uint32_t> plain;
    std::uint32_t low = 1;
    for (int i = 0; i < 20000; ++i) {
      std::string key;
      if (flood && random() % 2 == 0) {
        while (key.empty()) key = CollidingName(low++ % 3000 + 1);
      } else {
        std::size_t size = random() % (TopicNameMax + 1);
        for (std::size_t k = 0; k < size; ++k) {
          key += "aAb\xe9\t"[random() % 5];
        }
      }
      SCOPED_TRACE(::testing::PrintToString(key));
      if (random() % 3 == 0) {
        auto it = plain.find(key);
        EXPECT_EQ(ids.Find(key),
                  it == plain.end() ? TopicIds::kNone : it->second);
        continue;
      }
      auto [it, fresh] =
          plain.try_emplace(key, static_cast<std::uint32_t>(plain.size()));
      ASSERT_EQ(ids.Intern(key), it->second);
      EXPECT_EQ(ids.Key(it->second), key);
      if (HasFailure()) return;
    }
    EXPECT_EQ(ids.size(), plain.size());
  }
}

}  // namespace
}  // namespace topicvet
