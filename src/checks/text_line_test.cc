/*
 * Checks text lines through the same path as a run: the harness is fed whole lines, and the tests
 * compare messages, listing, topic table and run state. One table covers what a single line
 * renders to and which targets it records; another covers how text moves the run in and out of the
 * entry state. The remaining tests pin message order, the single tab warning, a link to the
 * entry's own name and the width count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/line_checks.h"
#include "support/line_harness.h"

namespace topicvet {
namespace {

// Names in the table from row `from` on, in the order they were added. Starting at 1 skips the row
// that the opening .ENTRY made.
std::vector<std::string> Targets(const TopicTable& t, std::size_t from) {
  std::vector<std::string> names;
  for (std::size_t i = from; i < t.TopicNames.size(); ++i) {
    names.emplace_back(t.TopicNames[i].view());
  }
  return names;
}

struct Rendering {
  std::string input;
  bool bad;  ///< a bad link: nothing rendered
  std::string rendered;
  // Targets are recorded while the line is walked, so a bad link keeps those before it: "~a~b\~c~"
  // still adds "b\".
  std::vector<std::string> targets;
};

// The input with NUL bytes passes its length, 11, because a plain literal would end at the first
// NUL.
const Rendering kRenderings[] = {
    {"See ~the index~Index~ for more.",
     false,
     "See the index for more.",
     {"Index"}},
    {"a \\~ b", false, "a ~ b", {}},
    {"\\~start", false, "~start", {}},
    {"~x~T~", false, "x", {"T"}},
    {"~a~b~c~d~e~", false, "acd", {"b", "e"}},
    {"~a~b~~c~d~", false, "ac", {"b", "d"}},
    {"x\\\\~y", false, "x\\~y", {}},
    {"~~~", false, "", {""}},
    {"~vis~~", false, "vis", {""}},
    {"one ~tilde", true, "", {}},
    {"two ~t~ilde", true, "", {}},
    {"~a~b\\~c~", true, "", {"b\\"}},
    {"after a link \\~ still escapes ~v~T~\\~",
     false,
     "after a link ~ still escapes v~",
     {"T"}},
    {"a link right after an escape \\~~v~T~",
     false,
     "a link right after an escape ~v",
     {"T"}},
    {std::string("nul\0~v\0~T\0~", 11),
     false,
     std::string("nul\0v\0", 6),
     {std::string("T\0", 2)}},
    {"other \\ backslashes \\stay", false, "other \\ backslashes \\stay", {}},
};

TEST(TextLineTest, WorkedRenderings) {
  for (const Rendering& c : kRenderings) {
    LineHarness h;
    StartHarness(h);
    Feed(h, ".ENTRY E");
    // The entry header is already in the listing, so the comparison below starts after it.
    std::size_t header = h.listing.size();
    Feed(h, c.input);
    std::string want_out = c.bad ? "H.SRC(2): Bad link\r\n" : "";
    std::string want_listing = c.bad ? "" : c.rendered + "\r\n";
    EXPECT_EQ(h.out, want_out) << c.input;
    EXPECT_EQ(h.listing.substr(header), want_listing) << c.input;
    EXPECT_EQ(Targets(h.rs->Topics, 1), c.targets) << c.input;
    // A rejected line returns before the width and EntryEmpty are touched, so both keep the values
    // they had after .ENTRY. It is still counted as a text line.
    EXPECT_EQ(h.rs->MaxWidth,
              c.bad ? 0 : static_cast<Counter>(c.rendered.size()))
        << c.input;
    EXPECT_EQ(h.rs->EntryEmpty, c.bad) << c.input;
    EXPECT_EQ(h.rs->TextLineCount, 1) << c.input;
  }
}

// The tab warning comes before the line is scanned, and each long name is reported as its link is
// reached, ahead of the bad link that ends the scan. The rejected line writes nothing to the
// listing and does not open the entry state.
TEST(TextLineTest, MessagesOfOneLineComeInTheirOrder) {
  LineHarness h;
  StartHarness(h);
  Feed(h, "\t~a~ThisNameIsLongerThan15~ ~b~AnotherLongTopicName~ ~bad");
  EXPECT_EQ(h.out,
            "H.SRC(1): Warning - Tabs are not supported\r\n"
            "Error: topic has too long a name (ThisNameIsLonge)\r\n"
            "Error: topic has too long a name (AnotherLongTopi)\r\n"
            "H.SRC(1): Bad link\r\n");
  EXPECT_EQ(h.listing, "");
  EXPECT_FALSE(h.rs->InEntry);
}

TEST(TextLineTest, TabsAreWarnedOncePerRun) {
  LineHarness h;
  StartHarness(h);
  Feed(h, ".ENTRY A");
  // The warning is used up even though this line is then rejected, so the tab under B passes
  // silently.
  Feed(h, "bad\t~link");
  Feed(h, ".END");
  Feed(h, ".ENTRY B");
  Feed(h, "a\ttab");
  Feed(h, ".END");
  EXPECT_EQ(h.out,
            "H.SRC(2): Warning - Tabs are not supported\r\n"
            "H.SRC(2): Bad link\r\n"
            "H.SRC(3): Warning: emtpy ENTRY (A)\r\n");
  EXPECT_NE(h.listing.find("a\ttab\r\n"), std::string::npos);
  // A TAB counts as one byte of width: "a", TAB and "tab" make 5.
  EXPECT_EQ(h.rs->MaxWidth, 5);
}

struct Transition {
  const char* what;
  std::vector<std::string> lines;
  std::string out;
  bool in_entry;
  // The flag as the last line leaves it. Closing an entry does not reset it, so it stays true
  // after an .END that warned.
  bool entry_empty;
};

const Transition kTransitions[] = {
    {"text outside: reported once, opens the entry state",
     {"one", "two"},
     "H.SRC(1): text out side an ENTRY\r\n",
     true,
     false},
    {"an empty line outside is text",
     {""},
     "H.SRC(1): text out side an ENTRY\r\n",
     true,
     false},
    {"after .END text is outside again",
     {".ENTRY A", "x", ".END", "y"},
     "H.SRC(4): text out side an ENTRY\r\n",
     true,
     false},
    {"an empty line clears the empty entry",
     {".ENTRY A", "", ".END"},
     "",
     false,
     false},
    {"a bad link leaves the entry empty",
     {".ENTRY A", "~bad", ".END"},
     "H.SRC(2): Bad link\r\nH.SRC(3): Warning: emtpy ENTRY (A)\r\n",
     false,
     true},
    {"a bad link outside does not open the entry state",
     {"~bad"},
     "H.SRC(1): Bad link\r\n",
     false,
     false},
};

TEST(TextLineTest, EntryStateTransitions) {
  for (const Transition& c : kTransitions) {
    LineHarness h;
    StartHarness(h);
    for (const std::string& line : c.lines) Feed(h, line);
    EXPECT_EQ(h.out, c.out) << c.what;
    EXPECT_EQ(h.rs->InEntry, c.in_entry) << c.what;
    EXPECT_EQ(h.rs->EntryEmpty, c.entry_empty) << c.what;
  }
}

// The .ENTRY line has already put the name in row 0, so the link finds that row and adds no second
// one.
TEST(TextLineTest, OwnNameAsTargetMarksItUsed) {
  LineHarness h;
  StartHarness(h);
  Feed(h, ".ENTRY Self");
  Feed(h, "see ~me~Self~");
  ASSERT_EQ(h.rs->Topics.TopicCount, 1);
  EXPECT_TRUE(h.rs->Topics.TopicUsed[0]);
}

TEST(TextLineTest, WidthIsTheRenderedLength) {
  LineHarness h;
  StartHarness(h);
  Feed(h, ".ENTRY A");
  std::string line(239, 'w');
  line += "~link~SomeTopic~";
  ASSERT_EQ(line.size(), 255u);
  Feed(h, line);
  EXPECT_EQ(h.rs->MaxWidth, 243);
}

}  // namespace
}  // namespace topicvet
