#include "io/system.h"

#include <gtest/gtest.h>

#include <string>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace topicvet {
namespace {

#if defined(_WIN32)
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

// What each system makes of a file: URI's host and path. Windows clients
// send a drive as /c:/ (VS Code writes its colon as %3A, which the caller
// has decoded) and a share as a host.
TEST(SystemTest, NamesFromUriPaths) {
  struct Case {
    const char* host;
    const char* path;
    const char* posix;
    const char* windows;
  };
  static constexpr Case kCases[] = {
      {"", "/home/a/help.hlp", "/home/a/help.hlp", "/home/a/help.hlp"},
      {"", "/c:/Users/a/help.hlp", "/c:/Users/a/help.hlp",
       "c:/Users/a/help.hlp"},
      {"", "/C:/help.hlp", "/C:/help.hlp", "C:/help.hlp"},
      {"", "/1:/help.hlp", "/1:/help.hlp", "/1:/help.hlp"},
      {"server", "/share/help.hlp", "server/share/help.hlp",
       "//server/share/help.hlp"},
      {"localhost", "/c:/help.hlp", "localhost/c:/help.hlp", "c:/help.hlp"},
  };
  for (const Case& c : kCases) {
    const char* want = kOnWindows ? c.windows : c.posix;
    EXPECT_EQ(SysNameFromUriPath(c.path, c.host), want)
        << "host '" << c.host << "', path '" << c.path << "'";
  }
}

#if defined(__linux__)
// A profiler tells the threads apart by their names: the thread carries the
// name it was started with, cut by nothing.
TEST(SystemTest, AThreadCarriesItsName) {
  struct Seen {
    char name[32] = {};
  } seen;
  SysThread thread;
  ASSERT_EQ(SysStartThread(
                thread,
                [](void* p) {
                  pthread_getname_np(pthread_self(),
                                     static_cast<Seen*>(p)->name,
                                     sizeof(Seen::name));
                },
                &seen, 64 * 1024, "topicvet-write"),
            0);
  SysJoinThread(thread);
  EXPECT_STREQ(seen.name, "topicvet-write");
}
#endif

}  // namespace
}  // namespace topicvet
