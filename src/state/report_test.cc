/*
 * Checks that messages reach both the output text and the attached records, and that line numbers
 * are formatted correctly. One test checks a small source held in memory and compares the records,
 * in order, with a table of expected rows. The other calls the writers directly, with line numbers
 * that no short source could reach.
 */
#include "state/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "run/memory_run.h"
#include "support/line_harness.h"

namespace topicvet {
namespace {

// Every message a check of one file can write.
const char kSource[] =
    ".END\r\n"                          // 1 unexpected .END
    "outside\r\n"                       // 2 text outside
    "\t~a~ThisNameIsLongerThan15~\r\n"  // 3 tabs, too long
    ".ENTRY Empty\r\n"                  // 4
    "~bad\r\n"                          // 5 bad link
    ".END\r\n"                          // 6 empty entry
    ".bogus\r\n"                        // 7 bad command
    ".ENTRY Empty\r\n"                  // 8 doubly defined
    "x\r\n"                             // 9
    ".END\r\n"                          // 10
    "again ~x~Missing~\r\n";            // 11 outside, undefined

// `line` is the number the message prints, 0 if it prints none; `placement_line` is where the
// record belongs in the source, and can be set even when `line` is 0.
struct Want {
  MessageKind kind;
  Counter line;
  Counter placement_line;
  std::string_view text;
  std::string_view quoted;
};

const Want kWant[] = {
    {MessageKind::kUnexpectedEnd, 1, 1, "Unexpected .END", ""},
    {MessageKind::kTextOutside, 2, 2, "text out side an ENTRY", ""},
    {MessageKind::kTabs, 3, 3, "Warning - Tabs are not supported", ""},
    {MessageKind::kTooLongName, 0, 3,
     "Error: topic has too long a name (ThisNameIsLonge)", "ThisNameIsLonge"},
    {MessageKind::kBadLink, 5, 5, "Bad link", ""},
    {MessageKind::kEmptyEntry, 6, 6, "Warning: emtpy ENTRY (Empty)", "Empty"},
    {MessageKind::kBadCommand, 7, 7, "Bad command: .bogus", ".bogus"},
    {MessageKind::kDoublyDefined, 8, 8, "Entry \".ENTRY Empty\" doubly defined",
     ".ENTRY Empty"},
    {MessageKind::kTextOutside, 11, 11, "text out side an ENTRY", ""},
    // The entry state that the end found open began at line 11.
    {MessageKind::kMissingEnd, 0, 11, "Unexpected End Of File (Missing .END)",
     ""},
    {MessageKind::kUndefinedEntries, 0, 0,
     "** Error: File contains undefined entries", ""},
    {MessageKind::kUndefinedEntry, 3, 3,
     "ERROR: Undefined entry \"ThisNameIsLonge\"", "ThisNameIsLonge"},
    {MessageKind::kNeverUsed, 4, 4,
     "WARNING: entry \"Empty\" defined, but never used", "Empty"},
    {MessageKind::kUndefinedEntry, 11, 11, "ERROR: Undefined entry \"Missing\"",
     "Missing"},
};

TEST(ReportTest, EveryMessageIsAlsoARecord) {
  MemoryRun run = CheckInMemory(kSource, "R.HLP");
  // Stops the test on a mismatch, since the loop indexes both lists with the same `i`.
  ASSERT_EQ(run.messages.size(), std::size(kWant));
  for (std::size_t i = 0; i < std::size(kWant); ++i) {
    const MessageRecord& got = run.messages[i];
    const Want& want = kWant[i];
    SCOPED_TRACE(want.text);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.line, want.line);
    EXPECT_EQ(got.placement_line, want.placement_line);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.quoted, want.quoted);
    std::string location =
        got.line == 0 ? "" : "R.HLP(" + std::to_string(got.line) + "): ";
    EXPECT_NE(run.standard_output.find(location + got.text + "\r\n"),
              std::string::npos);
  }
}

TEST(ReportTest, LineNumbersAreWrittenInDecimal) {
  // Covers both sides of a change in digit count (9 and 10, 99 and 100), a value beyond 32 bits,
  // and the extremes. INT64_MIN takes 20 bytes with its sign, the most PutDecimal may write.
  const Counter kNumbers[] = {0,         7,     9,        10,      99,
                              100,       12345, 999999,   1000000, 4294967296,
                              INT64_MAX, -1,    INT64_MIN};
  for (Counter n : kNumbers) {
    LineHarness h;
    StartHarness(h);
    // The entry header takes its number from the run state, while the located message is passed
    // `n` directly.
    h.rs->LineNumber = n;
    WriteLocated<MessageKind::kBadLink>(*h.rs, n);
    WriteEntryHeader(*h.rs);
    // Both writers may leave their lines in stream buffers, so these are flushed before the text
    // is compared.
    FlushStream(h.rs->IoStatus, h.rs->StandardOutput);
    FlushStream(h.rs->IoStatus, h.rs->ListingFile);
    std::string digits = std::to_string(n);
    EXPECT_EQ(h.out, "H.SRC(" + digits + "): Bad link\r\n") << n;
    EXPECT_TRUE(h.listing.ends_with("H.SRC(" + digits + ")\r\n"))
        << n << ": " << h.listing;
  }
}

}  // namespace
}  // namespace topicvet
