#include "html/reader_aids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace topicvet {
namespace {

using namespace std::string_literals;

// What goes into the pages' scripts cannot end the script, break its
// string, or end its line: quotes, backslashes, controls, markup and the
// two line ends of a script older than ES2019 are escaped.
TEST(ReaderAids, AScriptsStringHoldsAnyText) {
  struct Case {
    std::string utf8;
    std::string script;
  };
  const Case kCases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"</script><!--", "\"\\u003c/script\\u003e\\u003c!--\""},
      {"a\tb\r\n\0\x7f"s, "\"a\\u0009b\\u000d\\u000a\\u0000\\u007f\""},
      {"\u2028\u2029", "\"\\u2028\\u2029\""},
      {"caf\u00e9 \u2027\u202a", "\"caf\u00e9 \u2027\u202a\""},
  };
  for (const Case& c : kCases) {
    std::string out;
    AppendScriptString(out, c.utf8);
    EXPECT_EQ(out, c.script) << c.utf8;
  }
}

// A word is a run of ASCII letters and digits and of letters past ASCII;
// only ASCII letters are made lower case.
TEST(ReaderAids, WordsAreMatchedAsTheSearchTakesThem) {
  EXPECT_EQ(SearchWords("Open the FILE-menu, then 2nd \u00c9t\u00e9!"),
            (std::vector<std::string>{"open", "the", "file", "menu", "then",
                                      "2nd", "\u00c9t\u00e9"}));
  EXPECT_EQ(SearchWords(" ~ . "), std::vector<std::string>{});
}

// The index lists each entry's first line of text, and each word with the
// entries it is in, in the order of the words' bytes, the entries as steps;
// the contents list each entry's address and title in file order.
TEST(ReaderAids, TheScriptsHoldTheEntriesAndTheirWords) {
  ReaderAids aids;
  aids.BeginEntry("a.html", "Alpha");
  aids.AddLine("  ");
  aids.AddLine("The alpha page");
  aids.BeginEntry("b.html", "Beta");
  aids.AddLine("beta, not alpha");
  aids.BeginEntry("c.html", "Gamma \"G\"");
  aids.AddLine("the end");
  EXPECT_EQ(aids.ContentsScript(),
            "var topicvetContents = [\n[\"a.html\",\"Alpha\"],\n"
            "[\"b.html\",\"Beta\"],\n[\"c.html\",\"Gamma \\\"G\\\"\"],\n];\n");
  EXPECT_EQ(aids.SearchScript(),
            "var topicvetSearch = {\nlines: [\n\"The alpha page\",\n"
            "\"beta, not alpha\",\n\"the end\",\n],\nwords: [\n\"alpha\",\n"
            "\"beta\",\n\"end\",\n\"g\",\n\"gamma\",\n\"not\",\n\"page\",\n"
            "\"the\",\n],\npages: [\n[0,1],\n[1],\n[2],\n[2],\n[2],\n[1],\n"
            "[0],\n[0,2],\n]};\n");
}

}  // namespace
}  // namespace topicvet
