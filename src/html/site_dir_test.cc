#include "html/site_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "html/build.h"
#include "support/fault_plan.h"

namespace topicvet {
namespace {

namespace fs = std::filesystem;

class SiteDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (fs::temp_directory_path() / "site_dir_XXXXXX");
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    root_ = folder;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string WriteSource(const std::string& name, const std::string& text) {
    std::string path = root_ / name;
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
      names.insert(e.path().filename());
    }
    return names;
  }

  fs::path root_;
};

const char kTwo[] = ".ENTRY a\r\n~b~b~\r\n.END\r\n.ENTRY b\r\nx\r\n.END\r\n";
const char kOne[] = ".ENTRY a\r\nonly\r\n.END\r\n";

/// Every file of `folder` by name, with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

// Each call of an export over an earlier one is failed in turn. Whatever
// that did, no temporary file is left, each page is the old one or the new
// one, whole, and the next export makes the site that a new folder gets.
TEST_F(SiteDirectoryTest, AFailureAtAnyCallLeavesAFolderTheNextExportMends) {
  std::string source = WriteSource("h.hlp", kTwo);
  std::string old_site = root_ / "old";
  ASSERT_EQ(Build(source, old_site), "");
  std::map<std::string, std::string> old_files = Contents(old_site);
  WriteSource("h.hlp",
              ".ENTRY a\r\n~c~c~ and ~d~d~\r\n.END\r\n.ENTRY c\r\ny\r\n"
              ".END\r\n.bad\r\n");
  std::string new_site = root_ / "new";
  ASSERT_EQ(Build(source, new_site), "");
  std::map<std::string, std::string> new_files = Contents(new_site);
  SiteOptions options;
  options.graph = false;
  for (std::int64_t at = 0;; ++at) {
    std::string trial = root_ / ("trial" + std::to_string(at));
    fs::copy(old_site, trial);
    FaultPlan faults(at, ENOSPC);
    SiteSummary summary;
    std::string error;
    bool ok = ExportToFolder(source, trial, options, summary, error, &faults);
    bool last = faults.count() <= at;
    SCOPED_TRACE("call " + std::to_string(at) + ": " + error);
    if (last) {
      EXPECT_TRUE(ok);
    }
    for (const auto& [name, bytes] : Contents(trial)) {
      EXPECT_FALSE(name.ends_with(".tmp")) << name;
      if (name == std::string(kSiteMarker)) continue;
      EXPECT_TRUE((old_files.contains(name) && old_files[name] == bytes) ||
                  (new_files.contains(name) && new_files[name] == bytes))
          << name;
    }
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
  std::string site = root_ / "site";
  ASSERT_EQ(Build(source, site), "");
  EXPECT_EQ(Files(site),
            (std::set<std::string>{".topicvet-html", "a.html", "b.html",
                                   "index.html", "style.css"}));
  // A file of the user's own beside the pages stays.
  std::ofstream(site + "/notes.txt") << "mine";
  WriteSource("h.hlp", kOne);
  ASSERT_EQ(Build(source, site), "");
  EXPECT_EQ(Files(site),
            (std::set<std::string>{".topicvet-html", "a.html", "index.html",
                                   "notes.txt", "style.css"}));
}

TEST_F(SiteDirectoryTest, ARebuildReplacesOnlyThePagesThatChanged) {
  std::string source = WriteSource("h.hlp", kTwo);
  std::string site = root_ / "site";
  ASSERT_EQ(Build(source, site), "");
  struct stat a_before, b_before, a_after, b_after;
  ASSERT_EQ(stat((site + "/a.html").c_str(), &a_before), 0);
  ASSERT_EQ(stat((site + "/b.html").c_str(), &b_before), 0);
  WriteSource("h.hlp",
              ".ENTRY a\r\n~b~b~\r\n.END\r\n.ENTRY b\r\nnew\r\n.END\r\n");
  ASSERT_EQ(Build(source, site), "");
  ASSERT_EQ(stat((site + "/a.html").c_str(), &a_after), 0);
  ASSERT_EQ(stat((site + "/b.html").c_str(), &b_after), 0);
  EXPECT_EQ(a_after.st_ino, a_before.st_ino);
  EXPECT_NE(b_after.st_ino, b_before.st_ino);
  std::ifstream in(site + "/b.html");
  std::string page((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(page.find("\nnew\n"), std::string::npos);
  EXPECT_EQ(Files(site),
            (std::set<std::string>{".topicvet-html", "a.html", "b.html",
                                   "index.html", "style.css"}));
}

TEST_F(SiteDirectoryTest,
       APageThatCannotBeWrittenFailsTheExportAndKeepsTheOld) {
  std::string source = WriteSource("h.hlp", kTwo);
  std::string site = root_ / "site";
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

TEST_F(SiteDirectoryTest, RefusesAFolderItDidNotMakeUnlessItIsEmpty) {
  std::string source = WriteSource("h.hlp", kOne);
  std::string other = root_ / "other";
  fs::create_directory(other);
  ASSERT_EQ(Build(source, other), "");  // empty: taken
  std::string foreign = root_ / "foreign";
  fs::create_directory(foreign);
  std::ofstream(foreign + "/index.html") << "not ours";
  EXPECT_NE(Build(source, foreign).find("did not make"), std::string::npos);
  std::ifstream in(foreign + "/index.html");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "not ours");
  // A marker that is not ours leaves the folder alone too.
  std::ofstream(foreign + "/.topicvet-html") << "something else\n";
  EXPECT_NE(Build(source, foreign).find("no marker"), std::string::npos);
  // No parent, no folder.
  EXPECT_NE(Build(source, root_ / "no" / "such").find("cannot make"),
            std::string::npos);
}

TEST_F(SiteDirectoryTest, AMarkerNeverMakesItRemoveAFileOutsideItsOwn) {
  std::string source = WriteSource("h.hlp", kOne);
  std::string site = root_ / "site";
  ASSERT_EQ(Build(source, site), "");
  std::string victim = WriteSource("victim.html", "keep");
  std::ofstream(site + "/.topicvet-html", std::ios::app)
      << "../victim.html\n/etc/passwd\n.topicvet-html\nnotes.txt\n";
  std::ofstream(site + "/notes.txt") << "mine";
  ASSERT_EQ(Build(source, site), "");
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(site + "/notes.txt"));
}

TEST_F(SiteDirectoryTest, NeverWritesOverTheSource) {
  std::string site = root_ / "site";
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
    std::string site = root_ / ("site" + std::string(c.name));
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
    EXPECT_EQ(kept, c.text) << c.name << ": " << error;
  }
  // Nor the marker, which each export rewrites.
  std::string site = root_ / "marked";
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
  std::string site = root_ / "site";
  std::string source = WriteSource("h.hlp", kTwo);
  ASSERT_EQ(Build(source, site), "");
  std::set<std::string> before = Files(site);
  EXPECT_NE(Build(root_ / "missing.hlp", site).find("cannot open"),
            std::string::npos);
  EXPECT_NE(Build(root_, site).find("is a folder"), std::string::npos);
  EXPECT_EQ(Files(site), before);
}

TEST_F(SiteDirectoryTest, APipeIsReadOnceThroughATemporaryCopy) {
  // A named FIFO, and a pipe as standard input through /dev/stdin: each
  // gives its bytes once, and a second open would wait for a writer.
  for (bool named : {true, false}) {
    std::string fifo = root_ / "pipe";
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
    std::string site = root_ / (named ? "named" : "stdin");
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
