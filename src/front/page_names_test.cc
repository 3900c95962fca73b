#include "front/page_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "front/document.h"

namespace topicvet {
namespace {

using namespace std::string_literals;

TEST(PageNames, HostileNamesStayInTheFolderAndNeverShareAPage) {
  const std::string names[] = {"Intro",    "intro",
                               "INTRO",    "../x",
                               "..",       ".",
                               "a/b",      "a\\b",
                               "<script>", "\0"s,
                               "\xff",     "",
                               "CON",      "con",
                               "Con.txt",  "index",
                               "Index",    "graph",
                               "style",    "nul",
                               "lpt1",     "a-2",
                               "a.61",     "a_",
                               "a",        "~",
                               "\r\n",     "x\0y"s,
                               "é",        "COM9",
                               "clock$",   "_",
                               "__",       "123456789012345"};
  std::set<std::string> pages, folded;
  for (const std::string& name : names) {
    for (std::size_t ordinal : {1, 2}) {
      std::string page = PageStem(name, ordinal) + ".html";
      SCOPED_TRACE("name \"" + name + "\" #" + std::to_string(ordinal) +
                   " -> " + page);
      EXPECT_TRUE(IsSiteFileName(page));
      EXPECT_LE(page.size(), 255u);
      for (char c : page) {
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '-');
      }
      EXPECT_NE(page[0], '.');
      EXPECT_NE(page, std::string(kIndexPage));
      EXPECT_NE(page, std::string(kGraphPage));
      EXPECT_TRUE(pages.insert(page).second) << "shared";
      EXPECT_TRUE(folded.insert(LowerAscii(page)).second) << "shared by case";
      EXPECT_EQ(page, PageStem(name, ordinal) + ".html") << "not stable";
    }
  }
  // Names that keep only the kept bytes read as themselves.
  EXPECT_EQ(PageStem("setup_2"), "setup_2");
  EXPECT_EQ(PageStem("Intro"), "intro.496e74726f");
  EXPECT_EQ(PageStem("con"), "con_.636f6e");
}

TEST(PageNames, OnlyTheExportsOwnNamesAreSiteFiles) {
  struct Case {
    const char* name;
    bool site_file;
  };
  // "_..html" is the empty topic's page: "_", a dot with no hex after it, then the suffix. The
  // refused names include an odd count of hex digits, an ordinal of 0 and temporary names that end
  // in ".tmp".
  const Case cases[] = {
      {"index.html", true},
      {"graph.html", true},
      {"style.css", true},
      {"intro.html", true},
      {"intro.496e74726f.html", true},
      {"intro-2.html", true},
      {"_..html", true},
      {".topicvet-html", false},
      {"../x.html", false},
      {"a/b.html", false},
      {"notes.txt", false},
      {".html", false},
      {"Intro.html", false},
      {"x.abc.html", false},
      {"x.zz.html", false},
      {"x-0.html", false},
      {"x-.html", false},
      {"x-1a.html", false},
      {"con.html", false},
      {"index.html.tmp", false},
      {".index.html.tmp", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSiteFileName(c.name), c.site_file) << c.name;
  }
}

}  // namespace
}  // namespace topicvet
