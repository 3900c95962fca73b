#include "io/typed_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace topicvet {
namespace {

// A command line as Windows hands it over, split as its runtime splits it,
// and which arguments held a wildcard outside quotes. "|" parts the texts
// expected; a "*" before one marks it as holding a wildcard.
TEST(TypedArgumentsTest, SplitsAsWindowsDoes) {
  struct Case {
    const char* line;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"tv *.hlp", {"tv", "**.hlp"}},
      {"tv \"*.hlp\"", {"tv", "*.hlp"}},
      {"tv \"*\"x?", {"tv", "**x?"}},
      {"\"C:\\Program Files\\tv.exe\" a?.hlp \"b c\"",
       {"C:\\Program Files\\tv.exe", "*a?.hlp", "b c"}},
      {"C:\\tv\\ x", {"C:\\tv\\", "x"}},
      {"tv \"ab\\\"c\" \"\\\\\" d", {"tv", "ab\"c", "\\", "d"}},
      {"tv a\\\\\\b d\"e f\"g h", {"tv", "a\\\\\\b", "de fg", "h"}},
      {"tv a\\\\\\\"b c d", {"tv", "a\\\"b", "c", "d"}},
      {"tv a\\\\\\\\\"b c\" d e", {"tv", "a\\\\b c", "d", "e"}},
      {"tv \"a\"\"b\"", {"tv", "a\"b"}},
      {"tv --write-baseline=x.base * -",
       {"tv", "--write-baseline=x.base", "**", "-"}},
      {"tv \"\" \t x  ", {"tv", "", "x"}},
      {"tv \"open", {"tv", "open"}},
      {"", {""}},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> got;
    for (const TypedArgument& a : SplitWindowsCommandLine(c.line)) {
      got.push_back((a.wildcard ? "*" : "") + a.text);
    }
    EXPECT_EQ(got, c.want) << "command line: " << c.line;
  }
}

}  // namespace
}  // namespace topicvet
