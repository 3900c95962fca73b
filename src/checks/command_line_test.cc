/*
 * Checks command lines from the outside, by feeding whole lines to a harness and comparing what
 * the run leaves behind. Each table case starts a new harness, so line numbers in the expected
 * text count from 1 within that case. Messages and listing are compared as exact strings, CR LF
 * included, and the entry state and both counters are read after the last line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/line_checks.h"
#include "support/line_harness.h"

namespace topicvet {
namespace {

// Header reads both strings while kCases is being initialized, so they must stay defined above
// that table.
const std::string kHead(21, '-');
const std::string kTail(13, '-');

std::string Header(const std::string& name, int line) {
  return kHead + name + kTail + "H.SRC(" + std::to_string(line) + ")\r\n";
}

struct Case {
  const char* what;
  std::vector<std::string> lines;
  std::string out;
  std::string listing;
  bool in_entry;
  // Counts .END lines, unexpected ones included, so two of them at the start give 2 pages and 0
  // entries.
  int pages;
  int entries;
};

const Case kCases[] = {
    {"lower-case command is bad, shown whole",
     {".entry lower"},
     "H.SRC(1): Bad command: .entry lower\r\n",
     "",
     false,
     0,
     0},
    {".END with a blank is bad",
     {".END "},
     "H.SRC(1): Bad command: .END \r\n",
     "",
     false,
     0,
     0},
    {".ENDX is bad",
     {".ENDX"},
     "H.SRC(1): Bad command: .ENDX\r\n",
     "",
     false,
     0,
     0},
    {"a lone full stop is bad",
     {"."},
     "H.SRC(1): Bad command: .\r\n",
     "",
     false,
     0,
     0},
    {".ENTRYX opens an entry with the empty name",
     {".ENTRYX"},
     "",
     Header("", 1),
     true,
     0,
     1},
    {".ENTRY alone has the empty name",
     {".ENTRY"},
     "",
     Header("", 1),
     true,
     0,
     1},
    {".ENTRY and one blank has the empty name",
     {".ENTRY "},
     "",
     Header("", 1),
     true,
     0,
     1},
    {"the seventh byte is skipped whatever it is",
     {".ENTRY-Name"},
     "",
     Header("Name", 1),
     true,
     0,
     1},
    {"blanks after the seventh byte belong to the name",
     {".ENTRY   two "},
     "",
     Header("  two ", 1),
     true,
     0,
     1},
    {"empty entry is warned at its .END",
     {".ENTRY Intro", ".END"},
     "H.SRC(2): Warning: emtpy ENTRY (Intro)\r\n",
     Header("Intro", 1),
     false,
     1,
     1},
    {"two .END at the start",
     {".END", ".END"},
     "H.SRC(1): Unexpected .END\r\nH.SRC(2): Unexpected .END\r\n",
     "",
     false,
     2,
     0},
    {"a second .ENTRY replaces the open one silently",
     {".ENTRY A", ".ENTRY B", "text", ".END"},
     "",
     Header("A", 1) + Header("B", 2) + "text\r\n",
     false,
     1,
     2},
    {"a name defined twice shows the whole .ENTRY line",
     {".ENTRY A", "x", ".END", ".ENTRY A", "y", ".END"},
     "H.SRC(4): Entry \".ENTRY A\" doubly defined\r\n",
     Header("A", 1) + "x\r\n" + Header("A", 4) + "y\r\n",
     false,
     2,
     2},
    {"a 20-byte name: header and warning whole, table cut",
     {".ENTRY TwentyBytesLongName!", ".END"},
     "Error: topic has too long a name (TwentyBytesLong)\r\n"
     "H.SRC(2): Warning: emtpy ENTRY (TwentyBytesLongName!)\r\n",
     Header("TwentyBytesLongName!", 1),
     false,
     1,
     1},
};

TEST(CommandLineTest, Cases) {
  for (const Case& c : kCases) {
    LineHarness h;
    StartHarness(h);
    for (const std::string& line : c.lines) Feed(h, line);
    EXPECT_EQ(h.out, c.out) << c.what;
    EXPECT_EQ(h.listing, c.listing) << c.what;
    EXPECT_EQ(h.rs->InEntry, c.in_entry) << c.what;
    EXPECT_EQ(h.rs->PageCount, c.pages) << c.what;
    EXPECT_EQ(h.rs->EntryCount, c.entries) << c.what;
  }
}

// The line is 7 + 248 = 255 bytes long. The run state and the header keep the full name, while the
// topic table keeps its first 15 bytes.
TEST(CommandLineTest, EntryNameKeepsAllOfALongLine) {
  LineHarness h;
  StartHarness(h);
  std::string name(248, 'n');
  Feed(h, ".ENTRY " + name);
  EXPECT_EQ(h.rs->EntryName.view(), name);
  EXPECT_EQ(h.listing, Header(name, 1));
  // Row 0 is this entry's, since its .ENTRY is the first line to add a topic.
  EXPECT_EQ(h.rs->Topics.TopicNames[0].view(), name.substr(0, 15));
}

}  // namespace
}  // namespace topicvet
