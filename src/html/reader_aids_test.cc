#include "html/reader_aids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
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

// The index's hand-made word walk, with its cache of recent words, holds
// the words SearchWords finds, each with its entries: on random text of
// more distinct words than the cache has room for, in both cases, with
// letters past ASCII and marks between words.
TEST(ReaderAids, TheIndexHoldsTheWordsThePlainSplitFinds) {
  static const char* const kPieces[] = {"a", "B", "z9", "\u00e9", "\u4e2d", " ",
                                        "-", "~", ".",  "\t",     "Q"};
  std::mt19937 random(48);
  for (int round = 0; round < 20; ++round) {
    ReaderAids aids;
    std::map<std::string, std::vector<std::uint32_t>> want;
    std::vector<std::string> lines;
    int entries = 1 + static_cast<int>(random() % 40);
    for (int e = 0; e < entries; ++e) {
      std::string title = "T";
      title += std::to_string(random() % 7000);
      aids.BeginEntry("p.html", title);
      std::string first;
      auto add = [&](std::string_view text) {
        for (const std::string& w : SearchWords(text)) {
          std::vector<std::uint32_t>& pages = want[w];
          if (pages.empty() || pages.back() != static_cast<std::uint32_t>(e))
            pages.push_back(static_cast<std::uint32_t>(e));
        }
      };
      add(title);
      for (int l = static_cast<int>(random() % 6); l > 0; --l) {
        std::string line;
        for (int k = static_cast<int>(random() % 30); k > 0; --k) {
          line += random() % 3 == 0 ? std::to_string(random() % 9000)
                                    : kPieces[random() % std::size(kPieces)];
        }
        aids.AddLine(line);
        if (first.empty() && line.find_first_not_of(" \t") != std::string::npos)
          first = line;
        add(line);
      }
      lines.push_back(first);
    }
    std::string expect = "var topicvetSearch = {\nlines: [\n";
    for (const std::string& l : lines) {
      AppendScriptString(expect, l);
      expect += ",\n";
    }
    expect += "],\nwords: [\n";
    for (const auto& [w, pages] : want) {
      AppendScriptString(expect, w);
      expect += ",\n";
    }
    expect += "],\npages: [\n";
    for (const auto& [w, pages] : want) {
      expect += '[';
      std::uint32_t last = 0;
      for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) expect += ',';
        expect += std::to_string(pages[i] - last);
        last = pages[i];
      }
      expect += "],\n";
    }
    expect += "]};\n";
    ASSERT_EQ(aids.SearchScript(), expect) << "round " << round;
  }
}

}  // namespace
}  // namespace topicvet
