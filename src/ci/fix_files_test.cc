/*
 * Runs the real reading and replacing code on help files in a temporary folder, then compares
 * bytes, modes and error texts. The two failure tests read through an Io without faults, set the
 * fixed bytes by hand, and replace through a second Io whose `faults` makes system calls fail.
 * Their loops move the first failing call one further each round and stop once a replacement
 * succeeds, so they need no count of the calls made. The other tests cover what is refused at
 * reading and a file edited between reading and replacing.
 */
#include "ci/fix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/fault_plan.h"

namespace topicvet {
namespace {

namespace fs = std::filesystem;

class FixFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string folder = fs::temp_directory_path() / "fix_files_XXXXXX";
    // mkdtemp writes the name it chose over the six X's, so `folder` holds the real path only
    // after this call.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    root_ = folder;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writing over an existing name truncates that file in place. The mode is set by chmod, since
  // the umask could take bits away from one given at creation; the temporary stream is closed by
  // then, so 0444 does not stop the write.
  std::string Write(const std::string& name, const std::string& text,
                    mode_t mode = 0640) {
    std::string path = root_ / name;
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
    return path;
  }
  // A file that cannot be opened reads as empty, so a comparison with non-empty text fails for a
  // missing file too.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root_;
};

TEST_F(FixFilesTest, EveryFileIsReplacedWithItsModeOrNoneIs) {
  std::vector<std::string> paths = {Write("a.hlp", "a\tb\r\n", 0640),
                                    Write("b.hlp", "same\r\n", 0600),
                                    Write("c.hlp", ".end\r\n", 0604)};
  auto plan = [&](Io& io) {
    std::vector<FileFix> fixes(paths.size());
    std::string error;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_TRUE(ReadForFixing(io, paths[i], fixes[i], error)) << error;
    }
    fixes[0].fixed = "a       b\r\n";
    // Equal bytes make b.hlp the file that needs no replacing, set between two that do.
    fixes[1].fixed = fixes[1].original;
    fixes[2].fixed = ".END\r\n";
    return fixes;
  };
  // A failure at each system call in turn leaves every file as it was, and
  // no temporary file beside them.
  for (std::int64_t at = 0;; ++at) {
    FaultPlan faults(at, 28);
    Io io;
    io.faults = &faults;
    // Reading has its own Io, so `at` counts the calls of the replacement alone. The files are
    // read anew each round because a failed one may have renamed them and put them back, which
    // would make an older `read_as` stale.
    Io reading;
    std::vector<FileFix> fixes = plan(reading);
    std::string error;
    bool replaced = ReplaceFixedFiles(io, fixes, error);
    if (replaced) {
      EXPECT_EQ(Read(paths[0]), "a       b\r\n");
      EXPECT_EQ(Read(paths[2]), ".END\r\n");
      struct stat st;
      ASSERT_EQ(stat(paths[0].c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      ASSERT_EQ(stat(paths[2].c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0604u);
      // Success at 4 means that rounds 0 to 3 each failed; were the faults ignored, round 0 would
      // succeed and prove nothing.
      EXPECT_GT(at, 3) << "no call failed";
      break;
    }
    SCOPED_TRACE("a failure at call " + std::to_string(at) + ": " + error);
    EXPECT_EQ(Read(paths[0]), "a\tb\r\n");
    EXPECT_EQ(Read(paths[1]), "same\r\n");
    EXPECT_EQ(Read(paths[2]), ".end\r\n");
    // The count also catches a leftover whose name does not start with a dot.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(root_)) {
      ++files;
      EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
    }
    EXPECT_EQ(files, 3u);
  }
}

/// Fails every call from one on, as a file system that turns read-only.
class FailFrom : public SystemCallFaults {
 public:
  explicit FailFrom(std::int64_t from) : from_(from) {}
  bool FailNext(int& error) override {
    // The count before the increment is compared: with `from_` 2, calls 0 and 1 pass and the third
    // and all later ones fail.
    if (count_++ < from_) return false;
    error = 30;  // EROFS
    return true;
  }

 private:
  std::int64_t from_;
  std::int64_t count_ = 0;
};

TEST_F(FixFilesTest, WhatCannotBePutBackIsNamedWithWhereItsOriginalIs) {
  // From each call on, everything fails: a file replaced before that
  // either is put back or is named, and its original bytes are kept.
  for (std::int64_t from = 0;; ++from) {
    std::vector<std::string> paths = {Write("a.hlp", "a\tb\r\n"),
                                      Write("b.hlp", ".end\r\n")};
    std::vector<FileFix> fixes(2);
    std::string error;
    Io reading;
    for (std::size_t i = 0; i < 2; ++i) {
      ASSERT_TRUE(ReadForFixing(reading, paths[i], fixes[i], error));
    }
    fixes[0].fixed = "a       b\r\n";
    fixes[1].fixed = ".END\r\n";
    FailFrom faults(from);
    Io io;
    io.faults = &faults;
    if (ReplaceFixedFiles(io, fixes, error)) break;
    SCOPED_TRACE("failing from call " + std::to_string(from) + ": " + error);
    if (Read(paths[0]) == fixes[0].fixed) {
      EXPECT_NE(error.find("'" + paths[0] + "' stays fixed"),
                std::string::npos);
      std::size_t at = error.find("its original is in '");
      // The place of the original is checked only when the message names one; the path runs up to
      // the next quote.
      if (at != std::string::npos) {
        at += std::string("its original is in '").size();
        std::string kept = error.substr(at, error.find('\'', at) - at);
        EXPECT_EQ(Read(kept), fixes[0].original);
      }
    } else {
      EXPECT_EQ(Read(paths[0]), fixes[0].original);
      EXPECT_NE(error.find("no file was fixed"), std::string::npos);
    }
    // b.hlp comes second, so a failure may leave a.hlp fixed but never b.hlp.
    EXPECT_EQ(Read(paths[1]), fixes[1].original);
    // Clears kept originals and temporary files, so that the next round starts from an empty
    // folder.
    fs::remove_all(root_);
    fs::create_directory(root_);
  }
}

TEST_F(FixFilesTest, RefusesWhatARenameWouldHarm) {
  std::string file = Write("h.hlp", "x\r\n");
  fs::create_symlink(file, root_ / "link.hlp");
  fs::create_hard_link(file, root_ / "hard.hlp");
  // h.hlp itself now has two links, so the accepted case needs a file of its own.
  std::string other = Write("other.hlp", "y\r\n");
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {root_ / "link.hlp", "symbolic link"},
      {root_ / "hard.hlp", "2 hard links"},
      {root_.string(), "not a regular file"},
      {root_ / "missing.hlp", "cannot read"},
      {Write("kept.hlp", "x\r\n", 0444), "is read-only (mode 0444)"},
  };
  for (const Case& c : cases) {
    Io io;
    FileFix fix;
    std::string error;
    EXPECT_FALSE(ReadForFixing(io, c.path, fix, error)) << c.path;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  Io io;
  FileFix fix;
  std::string error;
  EXPECT_TRUE(ReadForFixing(io, other, fix, error)) << error;
  EXPECT_EQ(fix.original, "y\r\n");
  // A diff reads through a link.
  EXPECT_TRUE(ReadForFixing(io, root_ / "link.hlp", fix, error, false));
}

TEST_F(FixFilesTest, AFileChangedSinceItWasReadIsNotReplaced) {
  std::string file = Write("h.hlp", ".end\r\n");
  Io io;
  std::vector<FileFix> fixes(1);
  std::string error;
  ASSERT_TRUE(ReadForFixing(io, file, fixes[0], error));
  fixes[0].fixed = ".END\r\n";
  // The same inode is rewritten, so the edit shows in the size, 21 bytes after 6, and in the
  // times.
  Write("h.hlp", "someone else's edit\r\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  if (st.st_mtim.tv_nsec == fixes[0].read_as.st_mtim.tv_nsec &&
      st.st_size == fixes[0].read_as.st_size) {
    GTEST_SKIP() << "the file system keeps no finer time than the edit's";
  }
  EXPECT_FALSE(ReplaceFixedFiles(io, fixes, error));
  EXPECT_NE(error.find("changed while it was fixed"), std::string::npos);
  EXPECT_EQ(Read(file), "someone else's edit\r\n");
}

}  // namespace
}  // namespace topicvet
