/*
 * Drives the topic table through a line harness and compares its columns and the written messages
 * with what each series of mentions should give. Mention sends definitions to AddTopic and links
 * to UseTopic, so a link to a known topic can end in the fast lookup while a new one falls through
 * to AddTopic. One more test compares the two ways of making a key.
 */
#include "checks/topic_table.h"

#include <gtest/gtest.h>

#include <string>

#include "checks/topic_key.h"
#include "support/line_harness.h"

namespace topicvet {
namespace {

/// Mentions `name` on line `line`, as an .ENTRY line or a link would.
void Mention(LineHarness& h, Counter line, std::string_view name,
             bool defining) {
  h.rs->LineNumber = line;
  // A link gets an .ENTRY line as its current line too; the doubly-defined message quotes this
  // whole line.
  SetCurrentLine(h, std::string(".ENTRY ") + std::string(name));
  if (defining) {
    AddTopic(*h.rs, name, true);
  } else {
    UseTopic(*h.rs, name);
  }
  FlushStream(h.rs->IoStatus, h.rs->StandardOutput);
}

// A link target's key is made with loads past its end: it must equal the
// key made from the name alone, for every length around both words and the
// cut, with the bytes after the name anything at all.
TEST(TopicKeyTest, KeyMadeInALineEqualsTheKeyOfTheName) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::uint64_t seed = 7;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<char>(seed >> 56);
  };
  for (std::size_t len = 0; len <= 20; ++len) {
    for (int round = 0; round < 50; ++round) {
      // MakeNameInLine loads 16 bytes from the name's start whatever its length, so even the empty
      // name needs 16 bytes behind it.
      std::string line(len + 16, '\0');
      for (char& c : line) c = next();
      std::string_view name(line.data(), len);
      TopicName in_line = topic_key::MakeNameInLine(name);
      TopicName alone = topic_key::MakeName(std::string(name));
      ASSERT_TRUE(topic_key::SameName(in_line, alone))
          << "length " << len << ", round " << round;
    }
  }
}

TEST(TopicTableTest, FirstMentionMakesTheRowLaterOnesSetFlags) {
  LineHarness h;
  StartHarness(h);
  Mention(h, 3, "Index", false);
  Mention(h, 9, "Index", true);
  Mention(h, 12, "Index", false);
  const TopicTable& t = h.rs->Topics;
  ASSERT_EQ(t.TopicCount, 1);
  EXPECT_TRUE(t.TopicDefined[0]);
  EXPECT_TRUE(t.TopicUsed[0]);
  EXPECT_EQ(t.TopicFirstLine[0], 3);
  EXPECT_EQ(h.out, "");
}

TEST(TopicTableTest, SecondDefinitionIsReportedEachTime) {
  LineHarness h;
  StartHarness(h);
  Mention(h, 1, "A", true);
  Mention(h, 5, "A", true);
  Mention(h, 7, "A", true);
  EXPECT_EQ(h.out,
            "H.SRC(5): Entry \".ENTRY A\" doubly defined\r\n"
            "H.SRC(7): Entry \".ENTRY A\" doubly defined\r\n");
  EXPECT_EQ(h.rs->Topics.TopicCount, 1);
  EXPECT_FALSE(h.rs->Topics.TopicUsed[0]);
  EXPECT_EQ(h.rs->Topics.TopicFirstLine[0], 1);
}

TEST(TopicTableTest, NamesAreExactBytes) {
  LineHarness h;
  StartHarness(h);
  // The length is part of the key, so the empty name and the one with a zero byte inside get rows
  // of their own.
  const std::string names[] = {"Index",  "index", "Index ",
                               " Index", "",      std::string("In\0dex", 6)};
  for (const std::string& n : names) Mention(h, 1, n, false);
  const TopicTable& t = h.rs->Topics;
  ASSERT_EQ(t.TopicCount, 6);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t.TopicNames[i].view(), names[i]);
    EXPECT_EQ(FindTopic(t, names[i]), static_cast<std::int64_t>(i));
  }
}

TEST(TopicTableTest, LongNamesShareTheirFirstFifteenBytes) {
  LineHarness h;
  StartHarness(h);
  Mention(h, 2, "ThisNameIsLongerThan15", false);
  Mention(h, 4, "ThisNameIsLongerXX", true);
  Mention(h, 6, "ThisNameIsLonge", false);
  // The first name, 22 bytes, is cut to 15 and reported as its row is added; the 18-byte one finds
  // that row and writes nothing.
  EXPECT_EQ(h.out, "Error: topic has too long a name (ThisNameIsLonge)\r\n");
  const TopicTable& t = h.rs->Topics;
  ASSERT_EQ(t.TopicCount, 1);
  EXPECT_EQ(t.TopicNames[0].view(), "ThisNameIsLonge");
  EXPECT_TRUE(t.TopicDefined[0]);
  EXPECT_EQ(t.TopicFirstLine[0], 2);
}

std::string NumberedName(int i) {
  std::string name = "T";
  name += std::to_string(i);
  return name;
}

TEST(TopicTableTest, GrowsPastTheReservedRowsInFirstMentionOrder) {
  LineHarness h;
  StartHarness(h);
  // The index starts at 2048 slots and doubles once over half full, so 5000 names rebuild it at
  // rows 1025, 2049 and 4097.
  const int kNames = 5000;
  for (int i = 0; i < kNames; ++i) {
    Mention(h, i + 1, NumberedName(i), i % 2 == 0);
  }
  for (int i = 0; i < kNames; ++i) Mention(h, 0, NumberedName(i), true);
  const TopicTable& t = h.rs->Topics;
  ASSERT_EQ(t.TopicCount, kNames);
  for (int i = 0; i < kNames; ++i) {
    std::string name = NumberedName(i);
    ASSERT_EQ(t.TopicNames[i].view(), name);
    ASSERT_EQ(FindTopic(t, name), i);
    ASSERT_EQ(t.TopicFirstLine[i], i + 1);
    ASSERT_EQ(t.TopicUsed[i], i % 2 == 1);
  }
  EXPECT_EQ(FindTopic(t, "T5000"), -1);
}

}  // namespace
}  // namespace topicvet
