#include "ls/text_positions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace topicvet {
namespace {

struct Case {
  std::uint64_t offset;
  TextPosition utf16;
  TextPosition utf8;
};

// "a", "é𝄞x" (of 2, 4 and 1 bytes; 1, 2 and 1 UTF-16 units) and "z".
const std::string kText = "a\r\n\xC3\xA9\xF0\x9D\x84\x9Ex\r\nz";

const Case kCases[] = {
    {0, {0, 0}, {0, 0}},  {1, {0, 1}, {0, 1}},  {3, {1, 0}, {1, 0}},
    {5, {1, 1}, {1, 2}},  {9, {1, 3}, {1, 6}},  {10, {1, 4}, {1, 7}},
    {12, {2, 0}, {2, 0}}, {13, {2, 1}, {2, 1}}, {99, {2, 1}, {2, 1}},
};

TEST(TextPositionsTest, OffsetsAndPositionsBothWays) {
  PositionMap utf16 = MapPositions(kText, true);
  PositionMap utf8 = MapPositions(kText, false);
  for (const Case& c : kCases) {
    TextPosition p = PositionOf(utf16, c.offset);
    EXPECT_EQ(p.line, c.utf16.line) << c.offset;
    EXPECT_EQ(p.character, c.utf16.character) << c.offset;
    p = PositionOf(utf8, c.offset);
    EXPECT_EQ(p.line, c.utf8.line) << c.offset;
    EXPECT_EQ(p.character, c.utf8.character) << c.offset;
    if (c.offset <= kText.size()) {
      EXPECT_EQ(OffsetOf(utf16, c.utf16), c.offset) << c.offset;
      EXPECT_EQ(OffsetOf(utf8, c.utf8), c.offset) << c.offset;
    }
  }
  // A position past its line's end stays on the line.
  EXPECT_EQ(OffsetOf(utf16, {0, 40}), 1u);
}

TEST(TextPositionsTest, AnEditUpdatesTheLineStartsAsAScanWouldFindThem) {
  // Texts of CR, LF and letters, and edits at every place, with CR LF pairs
  // made and parted at their edges.
  std::mt19937 random(25);
  const char kBytes[] = {'\r', '\n', 'a', 'b'};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = static_cast<int>(random() % 12); n > 0; --n) {
      text += kBytes[random() % 4];
    }
    std::vector<std::uint64_t> starts = LineStartsOf(text);
    std::uint64_t begin = random() % (text.size() + 1);
    std::uint64_t end = begin + random() % (text.size() - begin + 1);
    std::string inserted;
    for (int n = static_cast<int>(random() % 4); n > 0; --n) {
      inserted += kBytes[random() % 4];
    }
    std::string edited = text;
    edited.replace(begin, end - begin, inserted);
    UpdateLineStarts(starts, edited, begin, end, inserted.size());
    EXPECT_EQ(starts, LineStartsOf(edited))
        << "\"" << text << "\" [" << begin << ", " << end << ") <- \""
        << inserted << "\"";
  }
}

}  // namespace
}  // namespace topicvet
