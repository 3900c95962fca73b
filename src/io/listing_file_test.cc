#include "io/listing_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "io/out_stream.h"
#include "io/system.h"
#include "support/fault_plan.h"
#include "support/scratch_folder.h"

namespace topicvet {
namespace {

namespace fs = std::filesystem;

/// A listing is opened beside its name, in the current folder: each test
/// runs in a folder of its own.
class ListingFileTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeScratchFolder("listing_file_");
    ASSERT_FALSE(root_.empty());
    before_ = fs::current_path();
    fs::current_path(root_);
    // The input's size is all the listing asks of it: a file with a hole.
    std::ofstream("in.hlp", std::ios::binary);
    fs::resize_file("in.hlp", kInputSize);
    Io io;
    ASSERT_EQ(SysStat(io, "in.hlp", &input_), 0);
  }
  void TearDown() override {
    fs::current_path(before_);
    fs::remove_all(root_);
  }

  /// Opens, writes, closes and puts in place a listing of `text` under
  /// `io`'s faults: true when every step did.
  bool WriteListing(Io& io, const std::string& text, ListingPlace& place) {
    OutStream s;
    if (!OpenListing(io, place, s, "topicvet.out", input_)) return false;
    PutLine(io, s, text);
    bool written = !io.failure.failed && CloseListing(io, place, s);
    if (!written || !CommitListing(io, place)) {
      Io unfaulted;
      if (s.fd >= 0) SysClose(unfaulted, s.fd);
      DiscardListing(place);
      return false;
    }
    return true;
  }

  static std::string Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static constexpr std::uintmax_t kInputSize = std::uintmax_t{8} << 20;
  fs::path root_;
  fs::path before_;
  SysStatus input_ = {};
};

#if !defined(_WIN32)
// The room a listing of the input's size would need is taken when the
// listing is made, and what its writes did not fill is given back when it
// is closed: a short listing of a long input holds no more disk than it
// needs.
TEST_F(ListingFileTest, TheRoomNotWrittenIsGivenBack) {
  Io io;
  OutStream s;
  ListingPlace place;
  ASSERT_TRUE(OpenListing(io, place, s, "topicvet.out", input_));
  if (!place.reserved) {
    GTEST_SKIP() << "the temporary folder's file system takes no room ahead";
  }
  SysStatus open = {};
  ASSERT_EQ(SysFstat(io, s.fd, &open), 0);
  EXPECT_GE(static_cast<std::uintmax_t>(open.st_blocks) * 512, kInputSize);
  EXPECT_EQ(open.st_size, 0);
  PutLine(io, s, "a short listing");
  ASSERT_TRUE(CloseListing(io, place, s));
  ASSERT_TRUE(CommitListing(io, place));
  SysStatus done = {};
  ASSERT_EQ(SysStat(io, "topicvet.out", &done), 0);
  EXPECT_EQ(done.st_size, 17);
  EXPECT_LE(static_cast<std::uintmax_t>(done.st_blocks) * 512,
            std::uintmax_t{64} << 10);
}
#endif

// A file system that takes no room ahead (a failed fallocate(2)) writes the
// listing as it comes: of every call the listing makes, that one alone may
// fail and leave the listing whole in its place.
TEST_F(ListingFileTest, NoRoomAheadIsNoFailure) {
  std::string text(1000, 'x');
  FaultPlan counter;
  Io counted;
  counted.faults = &counter;
  ListingPlace place;
  ASSERT_TRUE(WriteListing(counted, text, place));
  int carried_on = 0;
  for (std::int64_t op = 0; op < counter.count(); ++op) {
    fs::remove("topicvet.out");
    FaultPlan plan(op, EOPNOTSUPP);
    Io io;
    io.faults = &plan;
    ListingPlace faulted;
    bool whole = WriteListing(io, text, faulted);
    for (const fs::directory_entry& e : fs::directory_iterator(".")) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".topicvet.out"))
          << "failing call " << op << " left " << e.path();
    }
    if (!whole) {
      EXPECT_TRUE(io.failure.failed) << "failing call " << op;
      continue;
    }
    ++carried_on;
    EXPECT_FALSE(io.failure.failed);
    EXPECT_EQ(Read("topicvet.out"), text + "\r\n") << "failing call " << op;
  }
  EXPECT_EQ(carried_on, 1);
}

}  // namespace
}  // namespace topicvet
