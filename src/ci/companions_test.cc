#include "ci/companions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace topicvet {
namespace {

/// A pipe that holds `bytes` and then ends, named as a shell's process
/// substitution names one.
struct FilledPipe {
  int read_end = -1;
  std::string path;

  explicit FilledPipe(const std::string& bytes) {
    int ends[2];
    if (pipe(ends) != 0) return;
    // A few bytes fit the pipe's buffer: no writer has to wait.
    bool written = write(ends[1], bytes.data(), bytes.size()) ==
                   static_cast<ssize_t>(bytes.size());
    close(ends[1]);
    if (!written) {
      close(ends[0]);
      return;
    }
    read_end = ends[0];
    path = "/dev/fd/" + std::to_string(read_end);
  }
  ~FilledPipe() {
    if (read_end >= 0) close(read_end);
  }
};

// A pipe can be read once: the check and the hints must share that read.
TEST(CompanionsTest, APipesBytesServeTheCheckAndTheHints) {
  const std::string text = ".ENTRY A\nsee ~it~B~\n.END\n";
  FilledPipe pipe(text);
  ASSERT_GE(pipe.read_end, 0);
  WholeSource source;
  FileCheck check = CheckForCi(pipe.path, false, true, source);
  ASSERT_TRUE(check.opened);
  EXPECT_FALSE(check.failure.failed);
  EXPECT_EQ(source.bytes, text);
  // The check read the same bytes: its messages are those of the text.
  MemoryRun expected = CheckInMemory(text, pipe.path);
  ASSERT_EQ(check.messages.size(), expected.messages.size());
  for (std::size_t i = 0; i < expected.messages.size(); ++i) {
    EXPECT_EQ(check.messages[i].text, expected.messages[i].text);
  }
  std::vector<std::string> rules;
  for (const Finding& hint : HintsOf(pipe.path, source, "utf-8")) {
    rules.emplace_back(hint.rule->id);
  }
  EXPECT_NE(std::find(rules.begin(), rules.end(),
                      std::string(HintKindInfo(HintKind::kNoCr).rule.id)),
            rules.end());
}

TEST(CompanionsTest, AFolderCannotBeOpenedForTheHints) {
  WholeSource source;
  FileCheck check = CheckForCi("/", false, true, source);
  EXPECT_FALSE(check.opened);
  ASSERT_EQ(check.messages.size(), 1u);
  EXPECT_EQ(check.messages[0].kind, MessageKind::kCannotOpen);
}

}  // namespace
}  // namespace topicvet
