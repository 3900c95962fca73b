#include "io/whole_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "io/system.h"
#include "support/fault_plan.h"
#include "support/scratch_folder.h"

namespace topicvet {
namespace {

namespace fs = std::filesystem;

class WholeFileTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeScratchFolder("whole_file_");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = (root_ / name).string();
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // the path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::size_t Files() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(root_), fs::directory_iterator{}));
  }

  fs::path root_;
};

TEST_F(WholeFileTest, ReadsAFileWholeAndRefusesAFolder) {
  std::string path = Write("a.hlp", std::string(200000, 'x') + "end");
  Io io;
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(io, path, bytes), 0);
  EXPECT_EQ(bytes, std::string(200000, 'x') + "end");
  std::string none;
  EXPECT_EQ(ReadWholeFile(io, root_.string(), none), EISDIR);
  EXPECT_EQ(ReadWholeFile(io, (root_ / "missing").string(), none), ENOENT);
}

TEST_F(WholeFileTest, AFailedReadIsNoEndOfFile) {
  std::string path = Write("a.hlp", "text");
  // The open, the status and then the first read.
  FaultPlan faults(2, EIO);
  Io io;
  io.faults = &faults;
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(io, path, bytes), EIO);
}

// Windows' files have no mode, and its links are made by administrators.
#if !defined(_WIN32)
TEST_F(WholeFileTest, ReplacingKeepsTheModeAndALink) {
  std::string path = Write("base.txt", "old");
  chmod(path.c_str(), 0640);
  std::string link = (root_ / "link.txt").string();
  // The link's target is relative: it is resolved from the link's own folder, root_, and so leads
  // to the file at `path`.
  ASSERT_EQ(symlink("base.txt", link.c_str()), 0);
  Io io;
  ASSERT_EQ(ReplaceWholeFile(io, link, "new"), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The file and its link: a temporary left behind would make three.
  EXPECT_EQ(Files(), 2u);
}
#endif

// Every call of a replacement failed in turn: the old file stays as it was,
// and no temporary is left beside it.
TEST_F(WholeFileTest, AFailureAtAnyCallLeavesTheOldFile) {
  std::string path = Write("base.txt", "old");
  for (std::int64_t at = 0;; ++at) {
    FaultPlan faults(at, ENOSPC);
    Io io;
    io.faults = &faults;
    int error = ReplaceWholeFile(io, path, "new");
    // Calls are numbered from 0, so a count no greater than `at` means the fault was never
    // reached. Were a replacement to make 5 calls, rounds 0 to 4 would fail one each, and round 5
    // would count 5, succeed and end the loop.
    if (faults.count() <= at) {
      EXPECT_EQ(error, 0);
      break;
    }
    EXPECT_EQ(error, ENOSPC) << "call " << at;
    EXPECT_EQ(Read(path), "old") << "call " << at;
    EXPECT_EQ(Files(), 1u) << "call " << at;
  }
  EXPECT_EQ(Read(path), "new");
}

}  // namespace
}  // namespace topicvet
