#include "ci/findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ci/baseline.h"
#include "front/results.h"

namespace topicvet {
namespace {

Finding Make(std::string file, MessageKind kind, Counter line,
             Counter placement, const std::string& text) {
  Finding f;
  f.file = std::move(file);
  f.record.kind = kind;
  f.record.line = line;
  f.record.placement_line = placement;
  f.record.text = text;
  f.shown = text;
  return f;
}

/// A bad link, a too-long name placed at its line but printed without one,
/// a never-used entry, the summary's heading, and a file that cannot be
/// opened, with a file name that needs escaping everywhere.
std::vector<Finding> Sample() {
  return {
      Make("a,b:c.hlp", MessageKind::kBadLink, 3, 3, "Bad link"),
      Make("a,b:c.hlp", MessageKind::kTooLongName, 0, 4,
           "Error: topic has too long a name (ThisNameIsLonge)"),
      Make("a,b:c.hlp", MessageKind::kUndefinedEntries, 0, 0,
           "** Error: File contains undefined entries"),
      Make("a,b:c.hlp", MessageKind::kNeverUsed, 1, 1,
           "WARNING: entry \"A|B\" defined, but never used"),
      Make("gone.hlp", MessageKind::kCannotOpen, 0, 0,
           "Cannot open the file 'gone.hlp' for reading"),
  };
}

std::string Report(ReportFormat format) {
  std::string out;
  WriteReport(format, Decoder{}, Sample(), out);
  return out;
}

// topicvet's lines, each message without a line after its file's name.
TEST(FindingsTest, TextIsTopicvetsLines) {
  EXPECT_EQ(Report(ReportFormat::kText),
            "a,b:c.hlp(3): Bad link\n"
            "a,b:c.hlp: Error: topic has too long a name (ThisNameIsLonge)\n"
            "a,b:c.hlp: ** Error: File contains undefined entries\n"
            "a,b:c.hlp(1): WARNING: entry \"A|B\" defined, but never used\n"
            "gone.hlp: Cannot open the file 'gone.hlp' for reading\n");
}

TEST(FindingsTest, GithubEscapesPropertiesAndSkipsTheHeading) {
  EXPECT_EQ(Report(ReportFormat::kGithub),
            "::error file=a%2Cb%3Ac.hlp,line=3::Bad link\n"
            "::error file=a%2Cb%3Ac.hlp,line=4::Error: topic has too long a "
            "name (ThisNameIsLonge)\n"
            "::warning file=a%2Cb%3Ac.hlp,line=1::WARNING: entry \"A|B\" "
            "defined, but never used\n"
            "::error file=gone.hlp::Cannot open the file 'gone.hlp' for "
            "reading\n");
}

TEST(FindingsTest, JsonAndSarifHoldEveryReportedRecord) {
  nlohmann::json records = nlohmann::json::parse(Report(ReportFormat::kJson));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1]["line"], 4);
  EXPECT_EQ(records[1]["rule"], "too-long-name");
  EXPECT_EQ(records[2]["severity"], "warning");
  EXPECT_TRUE(records[3]["line"].is_null());

  nlohmann::json sarif = nlohmann::json::parse(Report(ReportFormat::kSarif));
  const nlohmann::json& run = sarif["runs"][0];
  const nlohmann::json& results = run["results"];
  ASSERT_EQ(results.size(), 3u);
  for (const nlohmann::json& r : results) {
    const nlohmann::json& rule =
        run["tool"]["driver"]["rules"][r["ruleIndex"].get<std::size_t>()];
    EXPECT_EQ(rule["id"], r["ruleId"]);
    EXPECT_EQ(rule["defaultConfiguration"]["level"], r["level"]);
    EXPECT_TRUE(rule.contains("fullDescription"));
    EXPECT_TRUE(rule["help"].contains("markdown"));
    const nlohmann::json& artifact =
        r["locations"][0]["physicalLocation"]["artifactLocation"];
    EXPECT_EQ(artifact["uri"], "a%2Cb%3Ac.hlp");
    EXPECT_EQ(artifact["uriBaseId"], "%SRCROOT%");
  }
  EXPECT_TRUE(run["originalUriBaseIds"]["%SRCROOT%"]["uri"]
                  .get<std::string>()
                  .ends_with("/"));
  // A file that cannot be opened is no result: it is said of the run.
  const nlohmann::json& invocation = run["invocations"][0];
  EXPECT_FALSE(invocation["executionSuccessful"]);
  ASSERT_EQ(invocation["toolExecutionNotifications"].size(), 1u);
}

// A result's fingerprint holds when lines shift, and tells apart equal
// messages of one file.
TEST(FindingsTest, FingerprintsAreStableAndDistinct) {
  std::vector<Finding> findings = {
      Make("a.hlp", MessageKind::kBadLink, 3, 3, "Bad link"),
      Make("a.hlp", MessageKind::kBadLink, 9, 9, "Bad link"),
      Make("b.hlp", MessageKind::kBadLink, 3, 3, "Bad link"),
  };
  auto prints = [](const std::vector<Finding>& f) {
    std::string out;
    WriteReport(ReportFormat::kSarif, Decoder{}, f, out);
    std::vector<std::string> hashes;
    nlohmann::json log = nlohmann::json::parse(out);
    for (const nlohmann::json& r : log["runs"][0]["results"]) {
      hashes.push_back(r["partialFingerprints"]["topicvetResult/v1"]);
    }
    return hashes;
  };
  std::vector<std::string> before = prints(findings);
  ASSERT_EQ(before.size(), 3u);
  EXPECT_NE(before[0], before[1]);
  EXPECT_NE(before[0], before[2]);
  for (Finding& f : findings) f.record.line = f.record.placement_line += 40;
  EXPECT_EQ(prints(findings), before);
}

TEST(FindingsTest, StepSummaryEscapesCellsAndSaysWhenEmpty) {
  std::string summary;
  WriteStepSummary(Decoder{}, Sample(), summary);
  EXPECT_NE(summary.find("| a,b:c.hlp | 1 | warning | WARNING: entry \"A\\|B\" "
                         "defined, but never used |\n"),
            std::string::npos)
      << summary;
  std::string empty;
  WriteStepSummary(Decoder{}, {}, empty);
  EXPECT_NE(empty.find("| | | | No messages. |"), std::string::npos);
}

TEST(BaselineTest, WrittenBaselineAcceptsWhatItWasWrittenFrom) {
  std::vector<Finding> findings = Sample();
  std::string text = BaselineText(findings);
  EXPECT_EQ(text.find("Cannot open"), std::string::npos);
  EXPECT_EQ(text.find("** Error"), std::string::npos);
  std::string path = ::testing::TempDir() + "/baseline.txt";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs((text + "\r\n# a comment\r\nother.hlp: Bad link\r\n").c_str(),
               f);
    std::fclose(f);
  }
  Baseline baseline;
  std::string error;
  ASSERT_TRUE(ReadBaseline(path, {"a,b:c.hlp"}, baseline, error)) << error;
  ASSERT_EQ(baseline.entries.size(), 4u);
  // An entry for a file not being checked has no file part: it is taken as
  // a message text, which no message has.
  EXPECT_EQ(baseline.entries[3].file, "");
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(Accepted(baseline, findings[i])) << i;
  }
  Finding elsewhere = findings[0];
  elsewhere.file = "b.hlp";
  EXPECT_FALSE(Accepted(baseline, elsewhere));
  EXPECT_FALSE(baseline.entries[3].matched);
  EXPECT_FALSE(ReadBaseline(path + ".missing", {}, baseline, error));
}

std::string WriteTemp(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return path;
}

// Any file name, as a report names it, comes back from a written baseline
// as it went in, and its messages are accepted there only. (On Windows the
// report names "back\\slash" as "back/slash".)
TEST(BaselineTest, FileNamesRoundTrip) {
  const std::string kGiven[] = {"#x.hlp",    "a\nb.hlp",    "Bad command: .x",
                                "q\"uote",   "back\\slash", "esc\x1b[0m.hlp",
                                "tab\t.hlp", "plain.hlp"};
  for (const std::string& given : kGiven) {
    const std::string name = NormalPath(given);
    std::vector<Finding> findings = {
        Make(name, MessageKind::kBadLink, 2, 2, "Bad link")};
    std::string text = BaselineText(findings);
    // One line of comment and one of the message: an LF in a name is
    // escaped.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    Baseline baseline;
    std::string error;
    ASSERT_TRUE(
        ReadBaseline(WriteTemp("round.txt", text), {name}, baseline, error))
        << name << ": " << error;
    ASSERT_EQ(baseline.entries.size(), 1u) << name;
    EXPECT_EQ(baseline.entries[0].file, name) << text;
    Finding elsewhere = findings[0];
    elsewhere.file = "other.hlp";
    EXPECT_FALSE(Accepted(baseline, elsewhere)) << name;
    EXPECT_TRUE(Accepted(baseline, findings[0])) << name;
  }
}

// A line accepts one message: a second equal message is left over, and a
// line for any file is used only once a file's own lines are used up.
TEST(BaselineTest, EachLineAcceptsOneMessage) {
  Baseline baseline;
  std::string error;
  ASSERT_TRUE(ReadBaseline(
      WriteTemp("count.txt", "./h.hlp: Bad link\nBad link\nh.hlp: Bad link\n"),
      {"h.hlp"}, baseline, error))
      << error;
  Finding f = Make("h.hlp", MessageKind::kBadLink, 2, 2, "Bad link");
  EXPECT_TRUE(Accepted(baseline, f));
  EXPECT_TRUE(Accepted(baseline, f));
  EXPECT_TRUE(Accepted(baseline, f));
  EXPECT_FALSE(Accepted(baseline, f));
  EXPECT_TRUE(baseline.entries[1].matched);
  // An unclosed quote is no baseline.
  EXPECT_FALSE(ReadBaseline(WriteTemp("bad.txt", "\"open: Bad link\n"), {},
                            baseline, error));
}

}  // namespace
}  // namespace topicvet
