/*
 * Checks the line reader on in-memory input by reading the same bytes with different block sizes
 * and expecting identical lines. A helper drives the end-of-input check and ReadLine in the order
 * callers must use, and compares each line's tilde and TAB marks with its text. The last test
 * makes a refill fail partway through a line.
 */
#include "run/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace topicvet {
namespace {

std::vector<std::string> ReadAll(std::string_view input,
                                 std::size_t block_size) {
  Io io;
  LineReader r;
  AttachInputMemory(r, input, "H.SRC", block_size);
  std::vector<std::string> lines;
  LineString line;
  LineMarks marks;
  while (!AtEndOfInput(io, r)) {
    ReadLine(io, r, line, marks);
    // Copied into a string of its own, because the next ReadLine overwrites `line`.
    lines.emplace_back(line.view());
    // The marks tell of the kept bytes only, whatever the block size.
    EXPECT_EQ(marks.tilde, lines.back().find('~') != std::string::npos)
        << lines.back();
    EXPECT_EQ(marks.tab, lines.back().find('\t') != std::string::npos)
        << lines.back();
  }
  EXPECT_FALSE(io.failure.failed);
  return lines;
}

struct Case {
  const char* what;
  std::string input;
  std::vector<std::string> lines;
};

// One run is longer than the 255 bytes a line keeps, the other is exactly what should remain of
// it.
const std::string k300(300, 'x');
const std::string k255(255, 'x');

// Literals are split after \x1A where a hex digit such as "c" follows, which would otherwise join
// the escape. The input with a NUL is given its length, 8, since a plain literal would stop at the
// NUL.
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
};

TEST(LineReaderTest, LinesDoNotDependOnBlockSize) {
  for (const Case& c : kCases) {
    // One-byte blocks put every CR and LF in separate refills, while 64 KiB holds each input
    // whole.
    for (std::size_t block : {1, 2, 3, 7, 256, 64 * 1024}) {
      EXPECT_EQ(ReadAll(c.input, block), c.lines)
          << c.what << ", block size " << block;
    }
  }
}

TEST(LineReaderTest, CrLfSplitAtEveryBlockEdge) {
  std::string input;
  std::vector<std::string> want;
  for (int i = 0; i < 40; ++i) {
    // Lengths cycle through 0 to 8, so line ends drift across the block edges and empty lines are
    // covered too.
    want.push_back(std::string(static_cast<std::size_t>(i % 9), 'a' + i % 26));
    input += want.back() + "\r\n";
  }
  for (std::size_t block = 1; block <= 20; ++block) {
    EXPECT_EQ(ReadAll(input, block), want) << "block size " << block;
  }
}

TEST(LineReaderTest, ReadFailureIsRecordedAndEndsTheInput) {
  Io io;
  // Operations count from 0: the first refill brings "ab", and the second, made inside ReadLine
  // while it looks for the CR, fails with error 5.
  io.faults.fail_at = 1;
  io.faults.error = 5;
  LineReader r;
  AttachInputMemory(r, "abc\r\ndef\r\n", "H.SRC", 2);
  LineString line;
  LineMarks marks;
  ASSERT_FALSE(AtEndOfInput(io, r));
  ReadLine(io, r, line, marks);
  EXPECT_TRUE(io.failure.failed);
  EXPECT_EQ(io.failure.error, 5);
  EXPECT_EQ(io.failure.operation, "read");
  EXPECT_EQ(io.failure.file, "H.SRC");
  EXPECT_TRUE(AtEndOfInput(io, r));
}

}  // namespace
}  // namespace topicvet
