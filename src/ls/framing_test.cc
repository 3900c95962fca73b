/*
 * Runs FindFrame over a table of input buffers and checks its verdict, the body of a complete
 * message, and the frame size reported while a body is still arriving.
 */
#include "ls/framing.h"

#include <gtest/gtest.h>

#include <string>

namespace topicvet {
namespace {

struct Case {
  std::string pending;
  Frame frame;
  std::string body;
};

// The case with an embedded NUL passes its length, 24, because a string built from the bare
// literal would stop at the NUL.
const Case kCases[] = {
    {"Content-Length: 2\r\n\r\n{}", Frame::kMessage, "{}"},
    {"Content-Length: 2\r\n\r\n{}Content-Length", Frame::kMessage, "{}"},
    {"Content-Type: x\r\nContent-Length:2\r\n\r\n[]", Frame::kMessage, "[]"},
    {"Content-Length: 5\r\n\r\n{}", Frame::kNeedMore, ""},
    {"Content-Length: 2\r\n", Frame::kNeedMore, ""},
    {"Content-Length: x\r\n\r\n{}", Frame::kMalformed, ""},
    {"Content-Length: 2x\r\n\r\n{}", Frame::kMalformed, ""},
    {"Content-Length: 99999999999\r\n\r\n", Frame::kMalformed, ""},
    {"no colon\r\n\r\n{}", Frame::kMalformed, ""},
    {"Content-Type: x\r\n\r\n{}", Frame::kMalformed, ""},
    {"content-length: 2\r\n\r\n{}", Frame::kMessage, "{}"},
    {"Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", Frame::kMalformed, ""},
    {std::string("Content-Length: 2\0\r\n\r\n{}", 24), Frame::kMalformed, ""},
    {"Content-Length: +2\r\n\r\n{}", Frame::kMalformed, ""},
    {"Content-Length: \r\n\r\n{}", Frame::kMalformed, ""},
};

TEST(FramingTest, Table) {
  for (const Case& c : kCases) {
    std::size_t begin = 0, length = 0, size = 0;
    // A wrong verdict ends the test here, since begin and length are set only for a complete
    // message.
    ASSERT_EQ(FindFrame(c.pending, begin, length, size), c.frame) << c.pending;
    if (c.frame == Frame::kMessage) {
      EXPECT_EQ(c.pending.substr(begin, length), c.body) << c.pending;
    }
  }
  // While the body is coming, the whole frame's size is known.
  std::size_t begin = 0, length = 0, size = 0;
  // The header line takes 17 bytes, the two line ends 4 and the announced body 5: 26, though 23
  // bytes are here.
  FindFrame("Content-Length: 5\r\n\r\n{}", begin, length, size);
  EXPECT_EQ(size, 26u);
}

}  // namespace
}  // namespace topicvet
