#ifndef TOPICVET_HTML_SITE_DIR_TEST_H_
#define TOPICVET_HTML_SITE_DIR_TEST_H_

// What the export folder's tests share: a folder of their own for each
// test, and small sources.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "html/build.h"
#include "html/site_dir.h"
#include "io/system.h"

namespace topicvet {

namespace fs = std::filesystem;

inline constexpr char kTwo[] =
    ".ENTRY a\r\n~b~b~\r\n.END\r\n.ENTRY b\r\nx\r\n.END\r\n";
inline constexpr char kOne[] = ".ENTRY a\r\nonly\r\n.END\r\n";

class SiteDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SysMakeTemporaryFolder(
                  (fs::temp_directory_path() / "site_dir_").string(), root_),
              0);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string WriteSource(const std::string& name, const std::string& text) {
    std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  /// Exports into `site` as topicvet-html does; the reason when it fails.
  std::string Build(const std::string& source, const std::string& site) {
    std::string error;
    SiteOptions options;
    options.graph = false;
    SiteSummary summary;
    if (!ExportToFolder(source, site, options, summary, error)) return error;
    return {};
  }

  std::set<std::string> Files(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  std::string root_;
};

}  // namespace topicvet

#endif  // TOPICVET_HTML_SITE_DIR_TEST_H_
