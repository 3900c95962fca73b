// The export folder's tests of what POSIX alone has: a file size limit,
// and pipes and FIFOs as the source.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "html/site_dir_test.h"

namespace topicvet {
namespace {

TEST_F(SiteDirectoryTest,
       APageThatCannotBeWrittenFailsTheExportAndKeepsTheOld) {
  std::string source = WriteSource("h.hlp", kTwo);
  std::string site = root_ + "/site";
  ASSERT_EQ(Build(source, site), "");
  std::ifstream before_in(site + "/b.html");
  std::string before((std::istreambuf_iterator<char>(before_in)), {});
  WriteSource("h.hlp",
              ".ENTRY a\r\n~b~b~\r\n.END\r\n.ENTRY b\r\nnew\r\n.END\r\n");
  // No file may grow past a few bytes: the new pages cannot be written.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  small.rlim_cur = 16;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error = Build(source, site);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  std::ifstream after_in(site + "/b.html");
  std::string after((std::istreambuf_iterator<char>(after_in)), {});
  EXPECT_EQ(after, before);
}

TEST_F(SiteDirectoryTest, APipeIsReadOnceThroughATemporaryCopy) {
  // A named FIFO, and a pipe as standard input through /dev/stdin: each
  // gives its bytes once, and a second open would wait for a writer.
  for (bool named : {true, false}) {
    std::string fifo = root_ + "/pipe";
    int ends[2] = {-1, -1};
    if (named) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    } else {
      ASSERT_EQ(pipe(ends), 0);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int fd = named ? open(fifo.c_str(), O_WRONLY) : ends[1];
      ssize_t n = write(fd, kTwo, sizeof kTwo - 1);
      _exit(n == static_cast<ssize_t>(sizeof kTwo - 1) ? 0 : 1);
    }
    std::string site = root_ + (named ? "/named" : "/stdin");
    int saved_stdin = -1;
    if (!named) {
      close(ends[1]);
      saved_stdin = dup(STDIN_FILENO);
      dup2(ends[0], STDIN_FILENO);
      close(ends[0]);
    }
    EXPECT_EQ(Build(named ? fifo : "/dev/stdin", site), "");
    if (!named) {
      dup2(saved_stdin, STDIN_FILENO);
      close(saved_stdin);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(fs::exists(site + "/b.html")) << (named ? "FIFO" : "pipe");
    fs::remove(fifo);
  }
}

}  // namespace
}  // namespace topicvet
