#include "front/results.h"

#include <gtest/gtest.h>

#include <string>

#include "io/system.h"

namespace topicvet {
namespace {

struct UriCase {
  std::string path;
  std::string uri;
};

// The last row passes its length, 8, because the path holds a NUL that would otherwise end the
// string after "n".
const UriCase kUris[] = {
    {"a.hlp", "a.hlp"},
    {"dir/my help.hlp", "dir/my%20help.hlp"},
    {"/abs/x~y_z-1.hlp", "file:///abs/x~y_z-1.hlp"},
    {"100%.hlp", "100%25.hlp"},
    {std::string("n\0l\xFF.hlp", 8), "n%00l%FF.hlp"},
};

TEST(ResultsTest, FileUrisBothWays) {
  for (const UriCase& c : kUris) {
    EXPECT_EQ(UriFromPath(c.path), c.uri) << c.path;
    if (c.path.starts_with('/')) {
      EXPECT_EQ(PathFromUri(c.uri), c.path) << c.uri;
    }
  }
  EXPECT_EQ(PathFromUri("file:///w/a%20b.hlp"), "/w/a b.hlp");
  // What is no escape stays as it is.
  EXPECT_EQ(PathFromUri("file:///w/%zz%4"), "/w/%zz%4");
  EXPECT_EQ(PathFromUri("untitled:1"), "untitled:1");
}

TEST(ResultsTest, WhatIsAResult) {
  EXPECT_TRUE(IsResult(MessageKind::kBadLink));
  EXPECT_TRUE(IsResult(MessageKind::kNeverUsed));
  EXPECT_FALSE(IsResult(MessageKind::kUndefinedEntries));
  EXPECT_FALSE(IsResult(MessageKind::kCannotOpen));
  EXPECT_TRUE(IsReported(MessageKind::kCannotOpen));
  EXPECT_FALSE(IsReported(MessageKind::kUsage));
  EXPECT_EQ(LevelName(MessageKind::kTabs), "warning");
  EXPECT_EQ(LevelName(MessageKind::kCannotOpen), "error");
  EXPECT_EQ(FileNameShown("a\xFF.hlp"), "a\xEF\xBF\xBD.hlp");
}

// A name as reports write it: made plain, '\\' a byte of it on POSIX and
// a separator on Windows, where a drive or a share begins an absolute one.
TEST(ResultsTest, NormalPaths) {
  struct Case {
    const char* given;
    const char* posix;
    const char* windows;
  };
  static const Case kCases[] = {
      {"./a.hlp", "a.hlp", "a.hlp"},
      {"sub/../t.hlp", "t.hlp", "t.hlp"},
      {"a\\b.hlp", "a\\b.hlp", "a/b.hlp"},
      {".\\sub\\t.hlp", ".\\sub\\t.hlp", "sub/t.hlp"},
      {"-", "-", "-"},
      {"./-", "./-", "./-"},
      {".\\-", ".\\-", "./-"},
      {"C:\\x\\..\\y.hlp", "C:\\x\\..\\y.hlp", "C:/y.hlp"},
      {"C:/../y.hlp", "y.hlp", "C:/y.hlp"},
      {"\\\\host\\share\\h.hlp", "\\\\host\\share\\h.hlp",
       "//host/share/h.hlp"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(NormalPath(c.given),
              SysBackslashSeparates() ? c.windows : c.posix)
        << c.given;
  }
}

}  // namespace
}  // namespace topicvet
