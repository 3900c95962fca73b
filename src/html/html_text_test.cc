#include "html/html_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace topicvet {
namespace {

using namespace std::string_literals;

TEST(HtmlText, EscapesMarkupAndShowsWhatHtmlCannotHold) {
  struct Case {
    std::string encoding;
    std::string bytes;
    std::string html;
  };
  // The `s` suffix keeps the NUL in its row, where a plain literal would end at "a". Input that
  // already looks escaped is escaped again: "&amp;" must come out as "&amp;amp;", since the source
  // is text and not markup.
  const Case cases[] = {
      {"utf-8", "plain", "plain"},
      {"utf-8", "<b>&amp;\"'", "&lt;b&gt;&amp;amp;&quot;&#39;"},
      {"utf-8", "a\tb", "a\tb"},
      {"utf-8", "a\0b"s, "a\u2400b"},
      {"utf-8", "a\nb", "a\u240Ab"},
      {"utf-8", "\x1b[1m\x7f", "\u241B[1m\u2421"},
      {"utf-8", "\xff", "\uFFFD"},
      {"utf-8", "caf\xc3\xa9", "caf\u00e9"},
      {"utf-8", "\xc2\x85", "\uFFFD"},          // a C1 control
      {"utf-8", "\xef\xbf\xbe", "\uFFFD"},      // U+FFFE
      {"utf-8", "\xef\xb7\x90", "\uFFFD"},      // U+FDD0
      {"cp437", "\x82t\xe9", "\u00e9t\u0398"},  // é, Θ
      {"latin1", "\x85", "\uFFFD"},             // C1 in Latin-1
  };
  for (const Case& c : cases) {
    Decoder d;
    d.encoding = c.encoding;
    EXPECT_EQ(SourceHtml(d, c.bytes), c.html)
        << c.encoding << " \"" << c.bytes << "\"";
  }
}

// The decoding that copies printable ASCII as it stands gives what the
// decoder gives, on random bytes in each kind of encoding.
TEST(HtmlText, ADecodedRunIsTheDecodersOwn) {
  std::mt19937 random(49);
  for (const char* encoding : {"utf-8", "cp437", "latin1"}) {
    Decoder d;
    d.encoding = encoding;
    for (int round = 0; round < 500; ++round) {
      std::string bytes;
      for (int i = static_cast<int>(random() % 24); i > 0; --i) {
        bytes += static_cast<char>(random() % 3 == 0 ? random() % 256
                                                     : 0x20 + random() % 95);
      }
      std::string out = "x";
      AppendDecoded(out, d, bytes);
      // Made by parts, so that GCC's -Wrestrict sees no overlap.
      std::string want = "x";
      want += ToUtf8(d, bytes);
      ASSERT_EQ(out, want) << encoding;
    }
  }
}

}  // namespace
}  // namespace topicvet
