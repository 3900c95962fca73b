/*
 * Feeds the line reader byte strings from memory and compares the lines that come back, so no test
 * needs a file on disk. Most tests go through ReadAll, which calls NextLines until the input ends,
 * breaks runs back into lines with SplitRun and gathers both kinds in input order. The same text
 * must give the same lines whatever the block size and whichever way they are taken. The other
 * tests watch a read that fails midway and check where RawLineEnd puts the end of a cut line.
 */
#include "io/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/fault_plan.h"

namespace topicvet {
namespace {

/// How a test takes the lines: one at a time, or in runs where it can,
/// with or without TABs in them.
enum class Take { kLines, kRuns, kRunsWithTabs };

/// Splits a run's bytes into its lines, checking that each fits a run.
void SplitRun(const LineRun& run, bool tabs_allowed,
              std::vector<std::string>& lines) {
  std::string_view bytes = run.bytes;
  Counter count = 0;
  std::size_t widest = 0;
  while (!bytes.empty()) {
    std::size_t end = bytes.find("\r\n");
    // A failed ASSERT leaves only this function, so ReadAll goes on with the lines split so far.
    ASSERT_NE(end, std::string_view::npos) << "a run line lacks CR LF";
    std::string_view text = bytes.substr(0, end);
    // The search above stops at CR LF, so a bare CR that slipped into a run is still inside `text`
    // and is caught here.
    EXPECT_EQ(text.find_first_of(tabs_allowed ? "~\r" : "~\r\t"),
              std::string_view::npos)
        << text;
    EXPECT_FALSE(text.starts_with('.')) << text;
    EXPECT_LE(text.size(), LineMax);
    widest = std::max(widest, text.size());
    ++count;
    lines.emplace_back(text);
    bytes.remove_prefix(end + 2);
  }
  EXPECT_EQ(run.count, count);
  EXPECT_EQ(run.widest, widest);
}

std::vector<std::string> ReadAll(std::string_view input, std::size_t block_size,
                                 Take take) {
  Io io;
  LineReader r;
  AttachInputMemory(r, input, "H.SRC", block_size);
  std::vector<std::string> lines;
  Line line;
  RunRule rule{take != Take::kLines, take == Take::kRunsWithTabs};
  for (;;) {
    // Fresh for each call, since NextLines leaves `run` alone when it hands out a single line.
    LineRun run;
    Handed handed = NextLines(io, r, rule, run, line);
    if (handed == Handed::kEnd) break;
    // The run stands before the line in the input, so it is split first to keep the order.
    if (handed != Handed::kLine) SplitRun(run, rule.tabs_allowed, lines);
    // After a lone run `line` still holds what an earlier call left there, and its view may point
    // into a block since overwritten.
    if (handed == Handed::kRun) continue;
    std::string text(line.text);
    // The line's bytes stand at its offset in the input.
    EXPECT_EQ(input.substr(line.offset, text.size()), text) << text;
    lines.push_back(text);
    // What the line says of itself holds of its kept bytes, whatever the
    // block size.
    EXPECT_EQ(line.has_tilde, text.find('~') != std::string::npos) << text;
    EXPECT_EQ(line.has_tab, text.find('\t') != std::string::npos) << text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ((line.tildes[i / 64] >> (i % 64)) & 1, text[i] == '~')
          << text << " at " << i;
    }
    if (line.copyable) {
      EXPECT_EQ(std::string_view(line.text.data() + text.size(), 2), "\r\n");
    }
  }
  EXPECT_FALSE(io.failure.failed);
  return lines;
}

struct Case {
  const char* what;
  std::string input;
  std::vector<std::string> lines;
};

// Defined ahead of kCases, whose initializers copy these strings: 300 bytes are past the cut, and
// 255 are what the reader keeps of them.
const std::string k300(300, 'x');
const std::string k255(255, 'x');

// Literals are broken after \x1A where a hex digit follows, which the escape would otherwise
// swallow. The case with a NUL gives its length, 8 with the CR LF and 6 without, because a plain C
// string would end at the NUL.
const Case kCases[] = {
    {"two DOS lines", "abc\r\ndef\r\n", {"abc", "def"}},
    {"CR CR LF is an empty line", "abc\r\r\ndef", {"abc", "", "def"}},
    {"empty file", "", {}},
    {"unterminated last line", "abc", {"abc"}},
    {"CR alone ends a line", "a\rb\r", {"a", "b"}},
    {"blank lines", "\r\n\r\n", {"", ""}},
    {"LF-only ends are content", "a\nb\nc\r\nd", {"a\nb\nc", "d"}},
    {"LF after LF after CR", "a\r\n\nb\r\n", {"a", "\nb"}},
    {"0x1A ends the input",
     "a\r\nb\x1A"
     "c\r\nd\r\n",
     {"a", "b"}},
    {"0x1A after a line end",
     "a\r\n\x1A"
     "b",
     {"a"}},
    {"0x1A first",
     "\x1A"
     "abc",
     {}},
    {"0x1A right after CR", "a\r\x1A\n", {"a"}},
    {"long line is cut, next keeps its own",
     k300 + "\r\nnext\r\n",
     {k255, "next"}},
    {"long line cut by 0x1A in its skipped part",
     k300 + "\x1A"
            "more\r\n",
     {k255}},
    {"NUL and high bytes are content",
     std::string("a\0b\x80\xff\t\r\n", 8),
     {std::string("a\0b\x80\xff\t", 6)}},
    {"only CR bytes", "\r\r\r", {"", "", ""}},
    {"tildes and tabs are marked line by line",
     "a~b\r\nplain\r\n\t\r\n~\t~\r\nend",
     {"a~b", "plain", "\t", "~\t~", "end"}},
    {"a tilde or TAB past the kept bytes is not marked",
     k300 + "~\t\r\nnext~\r\n",
     {k255, "next~"}},
    {"only LF bytes", "\n\n\n", {"\n\n\n"}},
    {"runs stop at a command, a tilde, a TAB, a bare CR and a long line",
     "a\r\nb\r\n.c\r\nd\r\n~e\r\nf\r\n\tg\r\nh\ri\r\n" + k300 + "\r\nj\r\n",
     {"a", "b", ".c", "d", "~e", "f", "\tg", "h", "i", k255, "j"}},
};

TEST(LineReaderTest, LinesDoNotDependOnBlockSize) {
  for (const Case& c : kCases) {
    // With 1-byte blocks every CR ends its block, so each line is assembled and no run forms; the
    // largest size holds any of these inputs whole.
    for (std::size_t block : {1, 2, 3, 7, 256, 64 * 1024}) {
      for (Take take : {Take::kLines, Take::kRuns, Take::kRunsWithTabs}) {
        EXPECT_EQ(ReadAll(c.input, block, take), c.lines)
            << c.what << ", block size " << block << ", take "
            << static_cast<int>(take);
      }
    }
  }
}

TEST(LineReaderTest, CrLfSplitAtEveryBlockEdge) {
  std::string input;
  std::vector<std::string> want;
  for (int i = 0; i < 40; ++i) {
    // Widths go round from 0 to 8, so line ends fall at shifting places in the blocks. With blocks
    // of 4, the first holds CR LF, "b" and a CR; the LF opens the next block and must be dropped,
    // not begin the third line.
    want.push_back(std::string(static_cast<std::size_t>(i % 9), 'a' + i % 26));
    input += want.back() + "\r\n";
  }
  for (std::size_t block = 1; block <= 20; ++block) {
    EXPECT_EQ(ReadAll(input, block, Take::kRuns), want)
        << "block size " << block;
  }
}

TEST(LineReaderTest, RunsAgreeWithLinesOnMixedText) {
  // Lines of every width up to past the cut, so that runs cross mask words,
  // with the bytes that end a run at random places in them.
  std::mt19937 random(20261222);
  const std::string odd = "~\t.\r";
  std::string input;
  for (int i = 0; i < 3000; ++i) {
    std::string text(random() % 300, 'a');
    // About one line in four gets an odd byte. A CR there splits the text in two, and a full stop
    // matters to runs only as the first byte, so the number of lines is not known beforehand.
    if (random() % 4 == 0 && !text.empty()) {
      text[random() % text.size()] = odd[random() % odd.size()];
    }
    input += text + (random() % 16 == 0 ? "\r" : "\r\n");
  }
  for (std::size_t block : {97, 4096, 64 * 1024}) {
    // Lines taken one by one serve as the reference for both kinds of run.
    std::vector<std::string> lines = ReadAll(input, block, Take::kLines);
    EXPECT_EQ(ReadAll(input, block, Take::kRuns), lines) << "block " << block;
    EXPECT_EQ(ReadAll(input, block, Take::kRunsWithTabs), lines)
        << "block " << block;
  }
}

TEST(LineReaderTest, ReadFailureIsRecordedAndEndsTheInput) {
  Io io;
  FaultPlan plan(1, 5);
  io.faults = &plan;
  LineReader r;
  AttachInputMemory(r, "abc\r\ndef\r\n", "H.SRC", 2);
  Line line;
  LineRun run;
  // The first read brings "ab" and the second fails, so the line is handed out short, as "ab",
  // with the failure already recorded. A caller must therefore look at `io.failure` even after it
  // was given a line.
  ASSERT_EQ(NextLines(io, r, {}, run, line), Handed::kLine);
  EXPECT_TRUE(io.failure.failed);
  EXPECT_EQ(io.failure.error, 5);
  EXPECT_EQ(io.failure.operation, "read");
  EXPECT_EQ(io.failure.file, "H.SRC");
  EXPECT_EQ(NextLines(io, r, {}, run, line), Handed::kEnd);
}

// Where a line's bytes end: its kept bytes, or for a cut line everything
// to its CR, a LF among them included, or to the end of the input.
TEST(LineReaderTest, RawLineEndReachesPastTheCut) {
  const std::string cut(300, 'x');
  struct EndCase {
    std::string input;
    std::size_t kept;
    std::size_t end;
  } const kEnds[] = {
      {"abc\r\n", 3, 3},        {std::string(255, 'y') + "\r\n", 255, 255},
      {cut + "\r\n", 255, 300}, {cut + "\n\r\n", 255, 301},
      {cut, 255, 300},          {cut + "\n", 255, 301},
  };
  // Below LineMax the end is just `kept`, as with 3. At 255 the search for a CR starts at byte
  // 255: it finds one at once when the line is exactly that long, at 301 when a LF stands at 300,
  // and otherwise falls back to the input's size.
  for (const EndCase& c : kEnds) {
    EXPECT_EQ(RawLineEnd(c.input, 0, c.kept), c.end)
        << c.input.size() << " bytes";
  }
}

}  // namespace
}  // namespace topicvet
