#include "io/byte_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace topicvet {
namespace {

struct Case {
  std::size_t size;
  std::size_t at;  ///< where `byte` stands; past `size` for nowhere
  char byte;
  bool may_hold_rare;
};

// Each lane of the compares and the slack past the end, where a rare byte
// must not count.
constexpr Case kCases[] = {
    {0, 0, '\t', false},     {1, 0, '\t', true},     {100, 99, 0x1A, true},
    {128, 31, '\t', true},   {128, 32, 0x1A, true},  {128, 63, '\t', true},
    {128, 64, 0x1A, true},   {128, 127, '\t', true}, {129, 128, 0x1A, true},
    {128, 130, '\t', false}, {200, 150, '~', false}, {200, 199, '\r', false},
};

TEST(BuildMasksTest, MarksCrAndTildeAndTellsOfTabAndStop) {
  for (const Case& c : kCases) {
    std::string bytes(c.size + kMaskSlack, 'a');
    for (std::size_t i = 0; i < c.size; i += 7) bytes[i] = i % 2 ? '\r' : '~';
    if (c.at < bytes.size()) bytes[c.at] = c.byte;
    // Slack past the end as a reader leaves it, apart from the case's byte.
    for (std::size_t i = c.size; i < bytes.size(); ++i) {
      if (i != c.at) bytes[i] = 0;
    }
    std::vector<std::uint64_t> cr(MaskWords(c.size), ~0ULL),
        tilde(MaskWords(c.size), ~0ULL);
    bool rare = BuildMasks(bytes.data(), c.size, cr.data(), tilde.data());
    EXPECT_EQ(rare, c.may_hold_rare) << "size " << c.size << " at " << c.at;
    for (std::size_t i = 0; i < 64 * cr.size(); ++i) {
      bool in = i < c.size;
      EXPECT_EQ(cr[i / 64] >> (i % 64) & 1, in && bytes[i] == '\r' ? 1u : 0u)
          << "size " << c.size << " CR bit " << i;
      EXPECT_EQ(tilde[i / 64] >> (i % 64) & 1, in && bytes[i] == '~' ? 1u : 0u)
          << "size " << c.size << " tilde bit " << i;
    }
  }
}

// Each way of making the masks that this processor has gives what the
// plain one gives, on random bytes of every length, the bytes the masks
// and the rare test pick out and their near misses among them.
TEST(BuildMasksTest, EveryWayIsThePlainOne) {
  static const char kBytes[] = {
      '\r',        '~',    '\t',   0x1A,   'a',    '\n',   0x19, 0x09 | 0x10,
      0x0D | 0x70, '\x80', '\x89', '\x9A', '\xFF', '\x8D', 0};
  if (!HasMaskWay(MaskWay::kSse2) && !HasMaskWay(MaskWay::kAvx2)) {
    GTEST_SKIP() << "no wide compares on this processor";
  }
  std::mt19937 random(64);
  for (int round = 0; round < 3000; ++round) {
    std::size_t n = random() % 700;
    std::string bytes(n + kMaskSlack, '\0');
    for (std::size_t i = 0; i < n; ++i) {
      bytes[i] = random() % 3 == 0 ? static_cast<char>(random() % 256)
                                   : kBytes[random() % std::size(kBytes)];
    }
    std::vector<std::uint64_t> plain_cr(MaskWords(n)),
        plain_tilde(MaskWords(n));
    bool plain = BuildMasksThisWay(MaskWay::kPlain, bytes.data(), n,
                                   plain_cr.data(), plain_tilde.data());
    EXPECT_EQ(plain, bytes.find_first_of("\t\x1a") < n) << "size " << n;
    for (MaskWay way : {MaskWay::kSse2, MaskWay::kAvx2}) {
      if (!HasMaskWay(way)) continue;
      std::vector<std::uint64_t> cr(MaskWords(n), ~0ULL),
          tilde(MaskWords(n), ~0ULL);
      bool rare =
          BuildMasksThisWay(way, bytes.data(), n, cr.data(), tilde.data());
      ASSERT_EQ(rare, plain)
          << "way " << static_cast<int>(way) << " size " << n;
      ASSERT_EQ(cr, plain_cr) << "way " << static_cast<int>(way);
      ASSERT_EQ(tilde, plain_tilde) << "way " << static_cast<int>(way);
    }
  }
}

TEST(BuildMasksTest, OnlyATabOrAStopCountsAsRare) {
  // Every byte value, in each half of a 32-byte compare: a byte that shares
  // its low four bits with TAB or 0x1A, or stands from 0x80 up, is not one.
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at : {0, 17, 40, 63}) {
      std::string bytes(64 + kMaskSlack, '\0');
      std::fill_n(bytes.begin(), 64, 'a');
      bytes[at] = static_cast<char>(value);
      std::vector<std::uint64_t> cr(MaskWords(64)), tilde(MaskWords(64));
      bool rare = BuildMasks(bytes.data(), 64, cr.data(), tilde.data());
      EXPECT_EQ(rare, value == '\t' || value == 0x1A)
          << "byte " << value << " at " << at;
    }
  }
}

TEST(BuildMasksTest, ClearingFromACutLeavesTheBytesBefore) {
  std::string bytes(192 + kMaskSlack, '~');
  std::vector<std::uint64_t> cr(MaskWords(192)), tilde(MaskWords(192));
  BuildMasks(bytes.data(), 192, cr.data(), tilde.data());
  ClearMasksFrom(70, cr.data(), tilde.data());
  EXPECT_EQ(tilde[0], ~0ULL);
  EXPECT_EQ(tilde[1], (1ULL << 6) - 1);
  EXPECT_EQ(tilde[2], 0u);
}

// Counted on the masks a block at a time and byte by byte near the end:
// every size about a block's edges, and the bytes of every lane.
TEST(BuildMasksTest, CountsAreThoseOfEachByte) {
  std::string bytes;
  for (std::size_t i = 0; i < 3 * 4096 + 200; ++i) {
    bytes += "\r~\nx\r\r~\t"[i * 7 % 8];
  }
  for (std::size_t size : {std::size_t{0}, std::size_t{63}, std::size_t{4096},
                           std::size_t{4096 + 64}, std::size_t{4096 + 65},
                           std::size_t{2 * 4096 + 64}, bytes.size()}) {
    std::string_view text(bytes.data(), size);
    ByteCounts counts = CountCrsAndTildes(text.data(), text.size());
    EXPECT_EQ(counts.crs, static_cast<std::size_t>(
                              std::count(text.begin(), text.end(), '\r')))
        << size;
    EXPECT_EQ(counts.tildes, static_cast<std::size_t>(
                                 std::count(text.begin(), text.end(), '~')))
        << size;
  }
}

}  // namespace
}  // namespace topicvet
