// The problem matchers in contrib/, held to the catalogue: every message
// that topicvet writes with a location is taken by the one pattern of its
// severity, with its file and line, and no other line is taken.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
// libstdc++'s regex compiler, optimised, looks to GCC as if it read a
// std::function it had not set; it has.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sstream>
#include <string>
#include <vector>

#include "state/message_catalog.h"

namespace topicvet {
namespace {

using json = nlohmann::json;

struct Matcher {
  std::string severity;
  std::regex pattern;
  int file = 0, line = 0;
};

json ReadJson(const std::string& relative) {
  std::ifstream in(std::string(TOPICVET_SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return json::parse(text.str(), nullptr, true, true);
}

/// The patterns of a list of problem matchers, as GitHub and VS Code read
/// them: JavaScript regular expressions, which ECMAScript's are.
std::vector<Matcher> MatchersOf(const json& list) {
  std::vector<Matcher> out;
  for (const json& m : list) {
    const json& p = m["pattern"].is_array() ? m["pattern"][0] : m["pattern"];
    out.push_back(
        {m["severity"].get<std::string>(),
         std::regex(p["regexp"].get<std::string>(), std::regex::ECMAScript),
         p["file"].get<int>(), p["line"].get<int>()});
  }
  return out;
}

std::string SeverityName(Severity s) {
  return s == Severity::kWarning ? "warning" : "error";
}

TEST(MatchersTest, EachLocatedMessageIsTakenWithItsFileAndLine) {
  const std::vector<std::pair<std::string, std::vector<Matcher>>> sets = {
      {"contrib/github/topicvet-matcher.json",
       MatchersOf(
           ReadJson("contrib/github/topicvet-matcher.json")["problemMatcher"])},
      {"contrib/vscode/tasks.json",
       MatchersOf(ReadJson(
           "contrib/vscode/tasks.json")["tasks"][0]["problemMatcher"])},
  };
  // A file name and a quoted part that look like a location themselves.
  const std::string file = "help (2).hlp";
  for (const auto& [where, matchers] : sets) {
    ASSERT_EQ(matchers.size(), 2u) << where;
    for (const MessageKindInfo& row : AllMessageKinds()) {
      std::string text(row.before());
      if (!row.quoted.empty()) text += "x(9): y" + std::string(row.after());
      bool located = row.placement == Placement::kNamedLine;
      std::string line = (located ? file + "(12): " : "") + text + "\r";
      int taken = 0;
      for (const Matcher& m : matchers) {
        std::smatch found;
        if (!std::regex_match(line, found, m.pattern)) continue;
        ++taken;
        EXPECT_EQ(m.severity, SeverityName(row.severity))
            << where << ": " << row.id;
        EXPECT_EQ(found[m.file].str(), file) << where << ": " << row.id;
        EXPECT_EQ(found[m.line].str(), "12") << where << ": " << row.id;
      }
      EXPECT_EQ(taken, located ? 1 : 0) << where << ": " << row.id;
    }
  }
}

}  // namespace
}  // namespace topicvet
