#include "html/site_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "html/build.h"
#include "html/site_dir_test.h"
#include "io/system.h"
#include "support/fault_plan.h"

namespace topicvet {
namespace {

/// Every file of `folder` by name, with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    // The key is the bare file name, so that the contents of two folders compare equal wherever
    // the folders are.
    files[e.path().filename().string()] = {std::istreambuf_iterator<char>(in),
                                           {}};
  }
  return files;
}

// Each call of an export over an earlier one is failed in turn. Whatever
// that did, no temporary file is left, each page is the old one or the new
// one, whole, and the next export makes the site that a new folder gets.
TEST_F(SiteDirectoryTest, AFailureAtAnyCallLeavesAFolderTheNextExportMends) {
  std::string source = WriteSource("h.hlp", kTwo);
  std::string old_site = root_ + "/old";
  ASSERT_EQ(Build(source, old_site), "");
  std::map<std::string, std::string> old_files = Contents(old_site);
  // Against kTwo this changes page a, drops entry b and adds entry c, so one export has to
  // replace, remove and create pages. The link to d is dead, and the last line stands outside
  // every entry.
  WriteSource("h.hlp",
              ".ENTRY a\r\n~c~c~ and ~d~d~\r\n.END\r\n.ENTRY c\r\ny\r\n"
              ".END\r\n.bad\r\n");
  std::string new_site = root_ + "/new";
  ASSERT_EQ(Build(source, new_site), "");
  std::map<std::string, std::string> new_files = Contents(new_site);
  SiteOptions options;
  // Build turns the graph off too; the faulted export must make the same site as the one behind
  // new_files.
  options.graph = false;
  // The loop has no bound of its own: it ends at the first number that the export never reaches.
  // If an export makes 30 calls, rounds 0 to 29 fail one call each, and round 30 runs through
  // without a fault.
  for (std::int64_t at = 0;; ++at) {
    std::string trial = root_ + "/trial" + std::to_string(at);
    // A new copy for each round keeps the damage of one failure out of the next.
    fs::copy(old_site, trial);
    FaultPlan faults(at, ENOSPC);
    SiteSummary summary;
    std::string error;
    bool ok = ExportToFolder(source, trial, options, summary, error, &faults);
    bool last = faults.count() <= at;
    SCOPED_TRACE("call " + std::to_string(at) + ": " + error);
    if (last) {
      // Success is required only when no call was failed. In the other rounds the export may fail
      // or get by without the call; the state of the folder is what counts.
      EXPECT_TRUE(ok);
    }
    for (const auto& [name, bytes] : Contents(trial)) {
      EXPECT_FALSE(name.ends_with(".tmp")) << name;
      // After a failure the marker may match neither export, so only its name is checked here. The
      // comparison after the next Build covers its bytes.
      if (name == std::string(kSiteMarker)) continue;
      EXPECT_TRUE((old_files.contains(name) && old_files[name] == bytes) ||
                  (new_files.contains(name) && new_files[name] == bytes))
          << name;
    }
    // This export has no fault plan and runs over whatever the failed one left. Comparing whole
    // folders also proves that b.html is gone.
    EXPECT_EQ(Build(source, trial), "");
    EXPECT_EQ(Contents(trial), new_files);
    fs::remove_all(trial);
    if (last) {
      // The faults reached the source's reads, the folder and the pages.
      EXPECT_GT(at, 20);
      break;
    }
  }
}

TEST_F(SiteDirectoryTest, MakesItsFolderAndRemovesOnlyTheFilesOfGoneEntries) {
  std::string source = WriteSource("h.hlp", kTwo);
  std::string site = root_ + "/site";
  ASSERT_EQ(Build(source, site), "");
  EXPECT_EQ(Files(site),
            (std::set<std::string>{".topicvet-html", "a.html", "b.html",
                                   "index.html", "contents.js", "search.js",
                                   "site.js", "style.css"}));
  // A file of the user's own beside the pages stays.
  std::ofstream(site + "/notes.txt") << "mine";
  WriteSource("h.hlp", kOne);
  ASSERT_EQ(Build(source, site), "");
  EXPECT_EQ(Files(site),
            (std::set<std::string>{".topicvet-html", "a.html", "index.html",
                                   "notes.txt", "contents.js", "search.js",
                                   "site.js", "style.css"}));
}

TEST_F(SiteDirectoryTest, ARebuildReplacesOnlyThePagesThatChanged) {
  std::string source = WriteSource("h.hlp", kTwo);
  std::string site = root_ + "/site";
  ASSERT_EQ(Build(source, site), "");
  SysStatus a_before, b_before, a_after, b_after;
  Io io;
  ASSERT_EQ(SysStat(io, (site + "/a.html").c_str(), &a_before), 0);
  ASSERT_EQ(SysStat(io, (site + "/b.html").c_str(), &b_before), 0);
  WriteSource("h.hlp",
              ".ENTRY a\r\n~b~b~\r\n.END\r\n.ENTRY b\r\nnew\r\n.END\r\n");
  ASSERT_EQ(Build(source, site), "");
  ASSERT_EQ(SysStat(io, (site + "/a.html").c_str(), &a_after), 0);
  ASSERT_EQ(SysStat(io, (site + "/b.html").c_str(), &b_after), 0);
  EXPECT_EQ(a_after.st_ino, a_before.st_ino);
  EXPECT_NE(b_after.st_ino, b_before.st_ino);
  std::ifstream in(site + "/b.html");
  std::string page((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(page.find("\nnew\n"), std::string::npos);
  EXPECT_EQ(Files(site),
            (std::set<std::string>{".topicvet-html", "a.html", "b.html",
                                   "index.html", "contents.js", "search.js",
                                   "site.js", "style.css"}));
}

TEST_F(SiteDirectoryTest, RefusesAFolderItDidNotMakeUnlessItIsEmpty) {
  std::string source = WriteSource("h.hlp", kOne);
  std::string other = root_ + "/other";
  fs::create_directory(other);
  ASSERT_EQ(Build(source, other), "");  // empty: taken
  std::string foreign = root_ + "/foreign";
  fs::create_directory(foreign);
  // The file has a name that the export itself writes, so an export that went ahead would destroy
  // it.
  std::ofstream(foreign + "/index.html") << "not ours";
  EXPECT_NE(Build(source, foreign).find("did not make"), std::string::npos);
  std::ifstream in(foreign + "/index.html");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "not ours");
  // A marker that is not ours leaves the folder alone too.
  std::ofstream(foreign + "/.topicvet-html") << "something else\n";
  EXPECT_NE(Build(source, foreign).find("no marker"), std::string::npos);
  // No parent, no folder.
  EXPECT_NE(Build(source, root_ + "/no/such").find("cannot make"),
            std::string::npos);
}

TEST_F(SiteDirectoryTest, AMarkerNeverMakesItRemoveAFileOutsideItsOwn) {
  std::string source = WriteSource("h.hlp", kOne);
  std::string site = root_ + "/site";
  ASSERT_EQ(Build(source, site), "");
  std::string victim = WriteSource("victim.html", "keep");
  // Appending keeps the lines the export wrote, so the marker is still accepted. Seen from the
  // site folder, the first added line leads to the victim one level up; notes.txt lies inside the
  // folder but is no page.
  std::ofstream(site + "/.topicvet-html", std::ios::app)
      << "../victim.html\n/etc/passwd\n.topicvet-html\nnotes.txt\n";
  std::ofstream(site + "/notes.txt") << "mine";
  ASSERT_EQ(Build(source, site), "");
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(site + "/notes.txt"));
}

TEST_F(SiteDirectoryTest, NeverWritesOverTheSource) {
  std::string site = root_ + "/site";
  std::string source = WriteSource("h.hlp", kOne);
  ASSERT_EQ(Build(source, site), "");
  // The help source saved into the site under a page's name.
  std::string inside = site + "/a.html";
  fs::remove(inside);
  std::ofstream(inside, std::ios::binary) << kOne;
  EXPECT_NE(Build(inside, site).find("is the help source itself"),
            std::string::npos);
  std::ifstream in(inside, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, kOne);
}

TEST_F(SiteDirectoryTest, NeverRemovesItsSourceNorTakesItForATemporary) {
  // The help source where an export before left a page, or where a
  // temporary page of an earlier scheme went: the export names no entry
  // of its own there.
  struct Case {
    const char* name;
    const char* text;
  } const cases[] = {
      {"notes.html", "<p>HTML, with no entry</p>\r\n"},
      {".b.html.tmp", kTwo},
      {".other.html.tmp", ".ENTRY other\r\nx\r\n.END\r\n"},
      {".topicvet-html.tmp", kOne},
  };
  for (const Case& c : cases) {
    // Each case gets a site folder of its own, such as root_/sitenotes.html for the first.
    std::string site = root_ + "/site" + std::string(c.name);
    // The two entries link to each other and leave notes.html and other.html behind. In the first
    // case the new source takes the place of notes.html and defines no entry, which makes that
    // page look like one to remove.
    std::string first = WriteSource("n.hlp",
                                    ".ENTRY notes\r\n~o~other~\r\n.END\r\n"
                                    ".ENTRY other\r\n~n~notes~\r\n.END\r\n");
    ASSERT_EQ(Build(first, site), "");
    std::string inside = site + "/" + c.name;
    fs::remove(inside);
    std::ofstream(inside, std::ios::binary) << c.text;
    std::string error = Build(inside, site);
    std::ifstream in(inside, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    // Whether the export succeeds is left open, and its error is only printed; the source must
    // keep its bytes either way.
    EXPECT_EQ(kept, c.text) << c.name << ": " << error;
  }
  // Nor the marker, which each export rewrites.
  std::string site = root_ + "/marked";
  ASSERT_EQ(Build(WriteSource("m.hlp", kOne), site), "");
  std::string marker = site + "/.topicvet-html";
  std::ifstream marker_in(marker, std::ios::binary);
  std::string listed((std::istreambuf_iterator<char>(marker_in)), {});
  EXPECT_NE(Build(marker, site).find("is the help source itself"),
            std::string::npos);
  std::ifstream again(marker, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), listed);
}

TEST_F(SiteDirectoryTest, ASourceThatCannotBeReadLeavesTheSiteAsItWas) {
  std::string site = root_ + "/site";
  std::string source = WriteSource("h.hlp", kTwo);
  ASSERT_EQ(Build(source, site), "");
  std::set<std::string> before = Files(site);
  EXPECT_NE(Build(root_ + "/missing.hlp", site)
                .find("Cannot open the file '" + root_ + "/missing.hlp'"),
            std::string::npos);
  EXPECT_NE(Build(root_, site).find("is a folder"), std::string::npos);
  EXPECT_EQ(Files(site), before);
}

}  // namespace
}  // namespace topicvet
