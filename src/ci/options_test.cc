#include "ci/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "front/version.h"

namespace topicvet {
namespace {

// One command line and what it should give. In a row with `ok` false the fields after it are not
// compared, so they hold only placeholders.
struct Case {
  std::vector<const char*> args;
  bool ok;
  ReportFormat format;
  std::vector<std::string> files;
  std::string ignore_file;
};

const Case kCases[] = {
    {{"a.hlp"}, true, ReportFormat::kText, {"a.hlp"}, ""},
    {{"--format=sarif", "a.hlp", "b.hlp"},
     true,
     ReportFormat::kSarif,
     {"a.hlp", "b.hlp"},
     ""},
    {{"--format", "github", "a.hlp"},
     true,
     ReportFormat::kGithub,
     {"a.hlp"},
     ""},
    {{"--ignore=base.txt", "a.hlp"},
     true,
     ReportFormat::kText,
     {"a.hlp"},
     "base.txt"},
    // After "--" and for "-", names that look like options are files.
    {{"--", "--format=json"}, true, ReportFormat::kText, {"--format=json"}, ""},
    {{"-"}, true, ReportFormat::kText, {"-"}, ""},
    {{"--format=xml", "a.hlp"}, false, ReportFormat::kText, {}, ""},
    {{"--format"}, false, ReportFormat::kText, {}, ""},
    {{"--formats=json", "a.hlp"}, false, ReportFormat::kText, {}, ""},
    {{}, false, ReportFormat::kText, {}, ""},
    // --fix takes its kinds only after '=': the file after it is a file.
    {{"--fix", "a.hlp"}, true, ReportFormat::kText, {"a.hlp"}, ""},
    {{"--fix=", "a.hlp"}, false, ReportFormat::kText, {}, ""},
    {{"--fixes", "a.hlp"}, false, ReportFormat::kText, {}, ""},
    {{"--hints=yes", "a.hlp"}, false, ReportFormat::kText, {}, ""},
    {{"a.hlp", "--ignore"}, false, ReportFormat::kText, {}, ""},
    {{"--depth=1001", "a.hlp"}, false, ReportFormat::kText, {}, ""},
    {{"--ignore", "--", "a.hlp"}, true, ReportFormat::kText, {"a.hlp"}, "--"},
    // A list of names stands for the operands, never beside them.
    {{"--files0-from=-"}, true, ReportFormat::kText, {}, ""},
    {{"--files0-from", "list", "a.hlp"}, false, ReportFormat::kText, {}, ""},
    {{"--files0-from="}, false, ReportFormat::kText, {}, ""},
    // Standard input, once, never to be fixed in place; its name given
    // only where it is read.
    {{"--stdin-name=a.hlp", "-"}, true, ReportFormat::kText, {"-"}, ""},
    {{"-", "a.hlp", "-"}, false, ReportFormat::kText, {}, ""},
    {{"--fix", "-"}, false, ReportFormat::kText, {}, ""},
    {{"--diff", "-"}, true, ReportFormat::kText, {"-"}, ""},
    {{"--stdin-name=a.hlp", "b.hlp"}, false, ReportFormat::kText, {}, ""},
    {{"--stdin-name=", "-"}, false, ReportFormat::kText, {}, ""},
};

TEST(CiOptionsTest, FileLists) {
  struct ListCase {
    std::string list;
    bool ok;
    std::vector<std::string> names;
  };
  // The lengths are given because a string made from a bare literal would stop at its first NUL.
  // For the second row they add up as 5 + 1 + 8 + 1 = 15.
  const ListCase cases[] = {
      {"", true, {}},
      {std::string("a.hlp\0-b c.hlp\0", 15), true, {"a.hlp", "-b c.hlp"}},
      {std::string("a.hlp\0last", 10), true, {"a.hlp", "last"}},
      {std::string("\0a.hlp", 6), false, {}},
      {std::string("a.hlp\0\0", 7), false, {}},
  };
  for (const ListCase& c : cases) {
    std::vector<std::string> names;
    std::string error;
    EXPECT_EQ(ReadFileList(c.list, names, error), c.ok) << c.list.size();
    // The last list fails only after a.hlp has been added, so `names` is not compared on failure.
    if (c.ok) {
      EXPECT_EQ(names, c.names);
    }
  }
}

TEST(CiOptionsTest, Table) {
  for (const Case& c : kCases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    // New for each row, so that no option carries over from the row before.
    CiOptions options;
    std::string error;
    bool ok = ParseOptions(c.args, options, error);
    // An ASSERT, since the checks below make sense only when the outcome is the expected one; a
    // mismatch ends the whole table.
    ASSERT_EQ(ok, c.ok) << shown << error;
    if (!ok) {
      EXPECT_FALSE(error.empty()) << shown;
      continue;
    }
    EXPECT_EQ(options.format, c.format) << shown;
    EXPECT_EQ(options.files, c.files) << shown;
    EXPECT_EQ(options.ignore_file, c.ignore_file) << shown;
  }
}

}  // namespace
// Each manual page's footer names the release it documents, as
// --version does.
TEST(CiOptionsTest, ManualPagesNameTheRelease) {
  for (const char* page : {"topicvet", "topicvet-ci", "topicvet-ls",
                           "topicvet-html", "topicvet-strict"}) {
    std::ifstream in(std::string(TOPICVET_SOURCE_DIR) + "/doc/" + page + ".1");
    std::string title;
    // Stops at the title line. A page that cannot be opened leaves `title` empty, and the
    // expectation below then fails.
    while (std::getline(in, title) && !title.starts_with(".TH ")) {
    }
    // The quotes are part of the search, so a longer version that merely begins with kVersion does
    // not match.
    EXPECT_NE(title.find("\"topicvet " + std::string(kVersion) + "\""),
              std::string::npos)
        << page << ": " << title;
  }
}

}  // namespace topicvet
