/*
 * Checks the summary through whole runs in memory, comparing standard output byte for byte.
 * Messages written while the lines are read are therefore part of the expected text too, ahead of
 * the statistics.
 */
#include "run/summary.h"

#include <gtest/gtest.h>

#include <string>

#include "run/memory_run.h"

namespace topicvet {
namespace {

// Gives the statistics block with the blank line before it and the one after it. The labels are
// spelled out here again, so a change to a label in the summary must be made here as well.
std::string Stats(int lines, int width, int text, int entries, int pages) {
  return "\r\nTotal number of lines........" + std::to_string(lines) +
         "\r\nMaximun line width..........." + std::to_string(width) +
         "\r\nTotal number of text lines..." + std::to_string(text) +
         "\r\nTotal number of help entries." + std::to_string(entries) +
         "\r\nTotal number of help pages..." + std::to_string(pages) +
         "\r\n\r\n";
}

struct Case {
  const char* what;
  std::string input;
  std::string out;
};

// In the three-line example the link shows as "the index", so the text line is "See the index.",
// 14 bytes wide. Intro and Index make two topics against one entry, which brings the heading. In
// the last case the name is cut to 15 bytes, and the summary quotes it in that form.
const Case kCases[] = {
    {"empty input", "", Stats(0, 0, 0, 0, 0)},
    {"the three-line example",
     ".ENTRY Intro\r\nSee ~the index~Index~.\r\n.END\r\n",
     Stats(3, 14, 1, 2, 1) +
         "** Error: File contains undefined entries\r\n"
         "T.HLP(1): WARNING: entry \"Intro\" defined, but never used\r\n"
         "T.HLP(2): ERROR: Undefined entry \"Index\"\r\n"},
    {"referenced before defined: no message, nothing undefined",
     ".ENTRY A\r\n~b~B~\r\n.END\r\n.ENTRY B\r\n~a~A~\r\n.END\r\n",
     Stats(6, 1, 2, 2, 2)},
    {"a repeated definition hides the undefined line, not the message",
     ".ENTRY A\r\n~b~B~\r\n.END\r\n.ENTRY A\r\nx\r\n.END\r\n",
     "T.HLP(4): Entry \".ENTRY A\" doubly defined\r\n" + Stats(6, 1, 2, 2, 2) +
         "T.HLP(1): WARNING: entry \"A\" defined, but never used\r\n"
         "T.HLP(2): ERROR: Undefined entry \"B\"\r\n"},
    {"the message carries the stored name", "~x~AVeryLongTopicName~\r\n",
     "Error: topic has too long a name (AVeryLongTopicN)\r\n"
     "T.HLP(1): text out side an ENTRY\r\n"
     "Unexpected End Of File (Missing .END)\r\n" +
         Stats(1, 1, 1, 1, 0) +
         "** Error: File contains undefined entries\r\n"
         "T.HLP(1): ERROR: Undefined entry \"AVeryLongTopicN\"\r\n"},
};

TEST(SummaryTest, Cases) {
  for (const Case& c : kCases) {
    MemoryRun run = CheckInMemory(c.input, "T.HLP");
    EXPECT_EQ(run.standard_output, c.out) << c.what;
    // Errors found in the help do not change the status: it is 0 for each of these cases.
    EXPECT_EQ(run.status, 0) << c.what;
  }
}

TEST(SummaryTest, LineNumbersPastSixteenBitsAreRight) {
  std::string input = ".ENTRY A\r\n";
  for (int i = 0; i < 40000; ++i) input += "text\r\n";
  input += "~x~Late~\r\n.END\r\n";
  MemoryRun run = CheckInMemory(input, "T.HLP");
  EXPECT_NE(run.standard_output.find("Total number of lines........40003\r\n"),
            std::string::npos);
  EXPECT_NE(run.standard_output.find(
                "T.HLP(40002): ERROR: Undefined entry \"Late\"\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace topicvet
