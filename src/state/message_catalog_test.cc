#include "state/message_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace topicvet {
namespace {

std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(TOPICVET_SOURCE_DIR) + "/" + relative,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The row's text with the quoted part named by `name`.
std::string WithQuoted(const MessageKindInfo& row, std::string_view name) {
  std::string text(row.before());
  if (!row.quoted.empty()) text.append(name).append(row.after());
  return text;
}

TEST(MessageCatalogTest, KindsHaveUniqueStableIds) {
  std::set<std::string_view> ids;
  for (const MessageKindInfo& info : AllMessageKinds()) {
    EXPECT_TRUE(ids.insert(info.id).second) << info.id;
    EXPECT_EQ(&KindInfo(info.kind), &info);
    EXPECT_FALSE(info.description.empty()) << info.id;
    EXPECT_FALSE(info.cause.empty()) << info.id;
    EXPECT_FALSE(info.fix.empty()) << info.id;
  }
  EXPECT_EQ(KindInfo(MessageKind::kBadLink).id, "bad-link");
  EXPECT_EQ(KindInfo(MessageKind::kNeverUsed).severity, Severity::kWarning);
  EXPECT_EQ(KindInfo(MessageKind::kUndefinedEntries).severity,
            Severity::kHeading);
  EXPECT_EQ(KindInfo(MessageKind::kEmptyEntry).before(),
            "Warning: emtpy ENTRY (");
  EXPECT_EQ(KindInfo(MessageKind::kEmptyEntry).after(), ")");
  EXPECT_EQ(KindInfo(MessageKind::kBadLink).before(), "Bad link");
  EXPECT_EQ(KindInfo(MessageKind::kBadLink).after(), "");
}

/// The words of a manual page's font request (.B, .BI, .BR ...) run
/// together, as the page shows them: quoted arguments unquoted, "\-" a
/// hyphen.
std::string FontRequestText(std::string_view line) {
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return "";
  std::string out;
  bool quoted = false;
  for (std::size_t i = blank + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        out += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
      out += '-';
      ++i;
    } else if (c != ' ' || quoted) {
      out += c;
    }
  }
  return out;
}

// Each message of topicvet(1) ends with the catalogue's fix for its kind:
// the paragraph under the message's line, as the page shows it, holds
// "Fix: " and the fix, its code in bold rather than in backticks.
TEST(MessageCatalogTest, ManualPageGivesEachKindsFix) {
  std::vector<std::string> lines = Lines(ReadSourceFile("doc/topicvet.1"));
  auto without_blanks = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  for (const MessageKindInfo& row : AllMessageKinds()) {
    std::string shown = without_blanks(WithQuoted(row, row.quoted));
    std::size_t at = 0;
    while (at < lines.size() &&
           !((lines[at].starts_with(".B ") || lines[at].starts_with(".BI ")) &&
             without_blanks(FontRequestText(lines[at])) == shown)) {
      ++at;
    }
    ASSERT_LT(at, lines.size()) << "topicvet(1) does not show " << row.id;
    std::string paragraph;
    for (std::size_t i = at + 1;
         i < lines.size() && !lines[i].starts_with(".TP") &&
         !lines[i].starts_with(".PP") && !lines[i].starts_with(".S");
         ++i) {
      bool request = lines[i].starts_with(".B");
      paragraph += ' ';
      paragraph += request ? FontRequestText(lines[i]) : lines[i];
    }
    for (std::size_t e = paragraph.find("\\e"); e != std::string::npos;
         e = paragraph.find("\\e", e + 1)) {
      paragraph.erase(e + 1, 1);
    }
    std::string fix(row.fix);
    std::erase(fix, '`');
    EXPECT_NE(paragraph.find("Fix: " + fix + "."), std::string::npos)
        << row.id << ": " << paragraph;
  }
}

// The MESSAGES section of topicvet(1) shows every message text, the quoted
// part in italics under the row's name for it; topicvet-ci(1) names every
// rule id.
TEST(MessageCatalogTest, ManualPagesShowEveryKind) {
  std::set<std::string> shown;
  for (const std::string& line : Lines(ReadSourceFile("doc/topicvet.1"))) {
    if (line.starts_with(".B ") || line.starts_with(".BI ")) {
      shown.insert(FontRequestText(line));
    }
  }
  std::string ci_page = ReadSourceFile("doc/topicvet-ci.1");
  for (const MessageKindInfo& row : AllMessageKinds()) {
    // The man page writes blanks between words that its quotes join.
    std::string text = WithQuoted(row, row.quoted);
    std::string joined;
    for (char c : text) {
      if (c != ' ') joined += c;
    }
    bool found = std::any_of(shown.begin(), shown.end(), [&](std::string s) {
      s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
      return s == joined;
    });
    EXPECT_TRUE(found) << "topicvet(1) does not show: " << text;
    if (row.severity == Severity::kError ||
        row.severity == Severity::kWarning ||
        row.kind == MessageKind::kCannotOpen) {
      std::string id;
      for (char c : row.id) {
        if (c == '-') id += '\\';
        id += c;
      }
      EXPECT_NE(ci_page.find(id), std::string::npos)
          << "topicvet-ci(1) does not name " << row.id;
    }
  }
}

}  // namespace
}  // namespace topicvet
