#include "io/file_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace topicvet {
namespace {

namespace fs = std::filesystem;

// A save of the file is seen, by the system's notices and by the portable
// looks alike (the second is what systems without notices get); a save of
// another file of the folder is not, and no save lets the wait run out.
TEST(FileWatchTest, SeesSavesOfItsFileAlone) {
  std::random_device random;
  fs::path root =
      fs::temp_directory_path() / ("file_watch_" + std::to_string(random()));
  ASSERT_TRUE(fs::create_directory(root));
  auto write = [&](const char* name, const std::string& text) {
    std::ofstream(root / name, std::ios::binary) << text;
  };
  write("help.hlp", "one");
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "looks" : "notices");
    FileWatch watch(root.string(), "help.hlp", portable);
#if defined(__linux__)
    EXPECT_EQ(watch.notices(), !portable);
#endif
    EXPECT_EQ(watch.WaitFor(-1, 3 * FileWatch::kLookMs),
              FileWatch::Wait::kTimeout);
    write("other.hlp", "unrelated");
    EXPECT_EQ(watch.WaitFor(-1, 3 * FileWatch::kLookMs),
              FileWatch::Wait::kTimeout);
    write("help.hlp", portable ? "three" : "two");
    EXPECT_EQ(watch.WaitFor(-1, 5000), FileWatch::Wait::kSaved);
    // A file renamed over it is a save too.
    write("new.hlp", "renamed over");
    fs::rename(root / "new.hlp", root / "help.hlp");
    EXPECT_EQ(watch.WaitFor(-1, 5000), FileWatch::Wait::kSaved);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace topicvet
