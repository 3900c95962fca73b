#include "front/document.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run/memory_run.h"

namespace topicvet {
namespace {

// Pieces of help sources with every fault the checker reports and every
// byte its reader treats apart: line ends of each kind, 0x1A, TABs, NULs,
// long names and a line past the 255-byte cut.
const std::vector<std::string>& Pieces() {
  // The NUL piece is given its length, 8, since a plain literal would end at the NUL. The 300
  // letters before the "late" link put it beyond byte 255 of its line wherever the piece lands.
  static const std::vector<std::string> pieces = {
      ".ENTRY A",
      ".ENTRY B",
      ".ENTRY a",
      ".ENTRY ThisNameIsLongerThan15",
      ".ENTRY ThisNameIsLongerXX",
      ".ENTRY",
      ".ENTRYX",
      ".END",
      ".end",
      ".END ",
      ".",
      "text",
      "",
      "a\tb",
      "~x~A~",
      "~y~B~ and ~z~b~",
      "~q~ThisNameIsLongerThan15~",
      "~~~",
      "~bad",
      "two ~t~ilde",
      "x\\~y",
      std::string("nul\0byte", 8),
      "\xc3\xa9t\xc3\xa9 ~\xc3\xa9~A~",
      std::string(300, 'w') + "~late~A~",
      "\r",
      "\n",
      "\r\n",
      "\r\r\n",
      "\x1a",
  };
  return pieces;
}

std::string RandomSource(std::mt19937& random, int most_pieces) {
  std::string source;
  // Gives 0 to most_pieces - 1, so 14 means at most 13 pieces, and the empty source is among the
  // cases. most_pieces must be above zero.
  int n = static_cast<int>(random() % static_cast<unsigned>(most_pieces));
  for (int i = 0; i < n; ++i) {
    source += Pieces()[random() % Pieces().size()];
    // Most pieces end as a line of a DOS file does.
    if (random() % 4 != 0) source += "\r\n";
  }
  return source;
}

void ExpectSameAsTheChecker(const std::string& source) {
  SCOPED_TRACE("source: " + ::testing::PrintToString(source));
  MemoryRunOptions options;
  options.keep_outputs = false;
  options.graph = true;
  MemoryRun run = CheckInMemory(source, "T.HLP", options);
  Analysis a = Analyze(source);
  std::vector<MessageRecord> records = RecordsOf(a, source);
  // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
  // function, so a caller with more sources to try has to ask HasFailure itself.
  ASSERT_EQ(records.size(), run.messages.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].kind, run.messages[i].kind) << i;
    EXPECT_EQ(records[i].line, run.messages[i].line) << i;
    EXPECT_EQ(records[i].placement_line, run.messages[i].placement_line) << i;
    EXPECT_EQ(records[i].text, run.messages[i].text) << i;
    EXPECT_EQ(records[i].quoted, run.messages[i].quoted) << i;
  }
  RunTopics topics = TopicsOf(a);
  EXPECT_EQ(topics.names, run.topics);
  const RunGraph& g = topics.graph;
  const RunGraph& want = run.graph;
  EXPECT_EQ(g.entries, want.entries);
  EXPECT_EQ(g.entry_edges, want.entry_edges);
  ASSERT_EQ(g.edges.size(), want.edges.size());
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    EXPECT_EQ(g.edges[i].from, want.edges[i].from);
    EXPECT_EQ(g.edges[i].to, want.edges[i].to);
    EXPECT_EQ(g.edges[i].links, want.edges[i].links);
  }
  ASSERT_EQ(g.rows.size(), want.rows.size());
  for (std::size_t i = 0; i < g.rows.size(); ++i) {
    EXPECT_EQ(g.rows[i].entry_line, want.rows[i].entry_line);
    EXPECT_EQ(g.rows[i].linked, want.rows[i].linked);
  }
}

TEST(DocumentTest, DecidesAsTheCheckerRuns) {
  for (const std::string& source :
       {std::string(), std::string(".ENTRY A\r\n~x~A~\r\n.END\r\n"),
        std::string("text\r\n.END\r\n.END"), std::string(".ENTRY A\r\n")}) {
    ExpectSameAsTheChecker(source);
  }
  std::mt19937 random(33);
  for (int round = 0; round < 3000; ++round) {
    ExpectSameAsTheChecker(RandomSource(random, 14));
    if (HasFailure()) return;
  }
}

/// What an analysis holds, named by topic keys rather than by the numbers
/// that an analysis gives its topics as it meets them.
struct Kept {
  std::vector<std::uint64_t> line_offsets;
  std::vector<std::uint8_t> line_lengths, marks, bad_link, open_before;
  std::vector<LineKind> kinds;
  std::vector<std::tuple<Counter, std::uint64_t, std::uint64_t, std::string>>
      entries;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t,
                         std::uint32_t, std::uint32_t, std::string>>
      links;
  std::vector<std::string> entry_topics, rows;
  std::uint64_t input_end = 0;
  std::vector<std::tuple<MessageKind, Counter, Counter, std::string>> messages;
  // Ordered: two keyed tables of one content need not compare equal.
  std::map<std::string, std::string> by_lower_case;

  Kept(const Analysis& a, std::string_view bytes)
      : line_offsets(a.line_offsets),
        line_lengths(a.line_lengths),
        marks(a.marks),
        bad_link(a.bad_link),
        open_before(a.open_before),
        kinds(a.kinds),
        input_end(a.input_end),
        by_lower_case(a.by_lower_case.begin(), a.by_lower_case.end()) {
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
      const EntrySite& e = a.entries[i];
      entries.emplace_back(e.line, e.begin, e.end, e.name);
      entry_topics.push_back(a.topics.Key(a.entry_topics[i]));
    }
    for (std::size_t i = 0; i < a.links.size(); ++i) {
      const LinkSite& l = a.links[i];
      links.emplace_back(l.line, l.visible_begin, l.visible_end, l.target_begin,
                         l.target_end, a.topics.Key(a.link_topics[i]));
    }
    for (std::uint32_t id : a.rows) rows.push_back(a.topics.Key(id));
    for (const KeptMessage& m : a.messages) {
      messages.emplace_back(m.kind, m.line, m.placement_line,
                            TextOf(a, bytes, m));
    }
  }
  bool operator==(const Kept&) const = default;
};

TEST(DocumentTest, AnEditReadAgainWhereItTouchesIsAFreshAnalysis) {
  static const char* const kTyped[] = {
      "x",        "~", "\r", "\n",   "\r\n",  ".ENTRY X\r\n",
      ".END\r\n", ".", "\t", "\x1a", "~a~A~", "B"};
  std::mt19937 random(34);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = RandomSource(random, 20);
    Analysis a = Analyze(bytes);
    std::uint64_t changes_before = a.graph_changes;
    for (int edit = 0; edit < 40; ++edit) {
      std::string before = bytes;
      std::uint64_t begin = bytes.empty() ? 0 : random() % (bytes.size() + 1);
      std::uint64_t cut = random() % 3 == 0 ? random() % 12 : 0;
      // Keeps the cut inside the bytes: with 10 bytes and `begin` at 8, a cut of 11 becomes 2.
      cut = std::min<std::uint64_t>(cut, bytes.size() - begin);
      std::string typed = random() % 4 == 0 ? "" : kTyped[random() % 12];
      bytes.replace(begin, cut, typed);
      // old_end counts in the bytes before the edit, new_end in those after it: cutting 3 bytes at
      // 5 and typing "\r\n" gives {5, 8, 7}. One analysis goes through all 40 edits, so anything
      // stale after one can still surface in a later one.
      Reanalyze(a, bytes, {begin, begin + cut, begin + typed.size()});
      Analysis fresh = Analyze(bytes);
      ASSERT_TRUE(Kept(a, bytes) == Kept(fresh, bytes))
          << "before: " << ::testing::PrintToString(before)
          << "\nafter: " << ::testing::PrintToString(bytes);
      // The graph's version moves whenever the graph does.
      RunTopics now = TopicsOf(a);
      RunTopics want = TopicsOf(fresh);
      EXPECT_EQ(now.graph.edges.size(), want.graph.edges.size());
      EXPECT_EQ(now.graph.entries, want.graph.entries);
    }
    EXPECT_GE(a.graph_changes, changes_before);
  }
}

// A name that crosses the topic's 15 bytes keeps its topic, and gains or
// loses the too-long message: read again one edit at a time or in one
// pass, the analysis is a fresh one.
TEST(DocumentTest, AnEditAcrossTheNameLimitIsDecidedAgain) {
  struct Case {
    std::string before;
    ByteChange change;
    std::string typed;
  };
  const Case cases[] = {
      {".ENTRY ABCDEFGHIJKLMNO\r\n", {22, 22, 23}, "X"},
      {".ENTRY ABCDEFGHIJKLMNOX\r\n", {22, 23, 22}, ""},
      {".ENTRY A\r\n~a~ABCDEFGHIJKLMNO~\r\n.END\r\n", {28, 28, 29}, "X"},
      {".ENTRY A\r\n~a~ABCDEFGHIJKLMNOX~\r\n.END\r\n", {28, 29, 28}, ""},
      {".ENTRY ABCDEFGHIJKLMNOP\r\n", {22, 23, 24}, "QR"},
  };
  for (const Case& c : cases) {
    std::string after = c.before;
    after.replace(c.change.begin, c.change.old_end - c.change.begin, c.typed);
    SCOPED_TRACE(::testing::PrintToString(after));
    Analysis fresh = Analyze(after);
    Analysis one = Analyze(c.before);
    Reanalyze(one, after, c.change);
    EXPECT_TRUE(Kept(one, after) == Kept(fresh, after));
    Analysis many = Analyze(c.before);
    ReanalyzeMany(many, after, {c.change}, true);
    EXPECT_TRUE(Kept(many, after) == Kept(fresh, after));
  }
}

// A pass that reads the text whole again (a 0x1A typed) moves the graph's
// version on from where it was, so that a holder of the old graph makes
// it anew.
TEST(DocumentTest, AWholeReadingMovesTheGraphsVersionOn) {
  std::string before = ".ENTRY A\r\n~b~B~\r\n.END\r\n.ENTRY B\r\nx\r\n.END\r\n";
  Analysis a = Analyze(before);
  for (int i = 0; i < 3; ++i) Redecide(a);
  std::uint64_t was = a.graph_changes;
  // Made by parts, so that GCC's -Wrestrict sees no overlap.
  std::string after = before.substr(0, 10);
  after += '\x1a';
  after += before.substr(10);
  ReanalyzeMany(a, after, {{10, 10, 11}}, true);
  EXPECT_GT(a.graph_changes, was);
  EXPECT_TRUE(Kept(a, after) == Kept(Analyze(after), after));
}

// Decisions that leave the graph out, as the fixes' check makes them, say
// the same messages, and keep leaving it out after an edit read whole.
TEST(DocumentTest, AnAnalysisWithoutTheGraphSaysTheSame) {
  std::mt19937 random(36);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = RandomSource(random, 20);
    Analysis with = Analyze(bytes);
    Analysis without = Analyze(bytes, false);
    ASSERT_TRUE(Kept(without, bytes) == Kept(with, bytes)) << bytes;
    EXPECT_TRUE(without.graph.rows.empty() && without.graph.edges.empty());
    std::string more = "\x1a" + bytes;
    ReanalyzeMany(without, more, {{0, 0, 1}});
    EXPECT_FALSE(without.keeps_graph);
    EXPECT_TRUE(without.graph.rows.empty());
  }
}

TEST(DocumentTest, EditsReadAgainInOnePassAreAFreshAnalysis) {
  static const char* const kTyped[] = {
      "x",  "~",    "\r",    "\n", "\r\n", ".ENTRY X\r\n", ".END\r\n", ".",
      "\t", "\x1a", "~a~A~", "B",  ""};
  std::mt19937 random(35);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = RandomSource(random, 24);
    // Two to eight changes in the order of their bytes, some side by side:
    // `now` has each one's text in place of what it cut.
    std::vector<ByteChange> changes;
    std::string now;
    std::uint64_t at = 0;
    int n = 1 + static_cast<int>(random() % 8);
    // `at` is where the last cut ended in the old bytes. Each change begins there or later, which
    // keeps the changes in order and apart, as ReanalyzeMany requires.
    for (int k = 0; k < n; ++k) {
      std::uint64_t left = bytes.size() - at;
      std::uint64_t begin =
          at + (random() % 3 == 0 ? 0 : random() % (left + 1));
      std::uint64_t cut = std::min<std::uint64_t>(
          random() % 3 == 0 ? random() % 6 : 0, bytes.size() - begin);
      std::string typed = kTyped[random() % std::size(kTyped)];
      now.append(bytes, at, begin - at);
      now += typed;
      // new_end leaves the earlier changes out of account. If "x" was inserted at 4 and two bytes
      // at 10 are then replaced by "\r\n", the second change is {10, 12, 12}, although its text
      // begins at 11 in `now`.
      changes.push_back({begin, begin + cut, begin + typed.size()});
      at = begin + cut;
    }
    now.append(bytes, at, std::string::npos);
    Analysis a = Analyze(bytes);
    // The topic table's messages: what "the same mentions" keeps.
    auto table = [](const Analysis& x, std::string_view text) {
      // Line numbers are left out and order is ignored, because an edit can move lines without
      // touching a mention. Repeats still count, so a message lost or doubled is noticed.
      std::multiset<std::pair<MessageKind, std::string>> said;
      for (const KeptMessage& m : x.messages) {
        if (m.kind == MessageKind::kTooLongName ||
            m.kind == MessageKind::kDoublyDefined ||
            m.kind == MessageKind::kUndefinedEntry ||
            m.kind == MessageKind::kNeverUsed ||
            m.kind == MessageKind::kUndefinedEntries) {
          said.emplace(m.kind, std::string(QuotedOf(x, text, m)));
        }
      }
      return said;
    };
    auto table_before = table(a, bytes);
    // Alternate rounds leave the decisions to a separate Redecide, and both ways must end in the
    // same analysis.
    bool decide = round % 2 == 0;
    Reread reread = ReanalyzeMany(a, now, changes, decide);
    if (!decide) Redecide(a);
    ASSERT_TRUE(Kept(a, now) == Kept(Analyze(now), now))
        << "before: " << ::testing::PrintToString(bytes)
        << "\nafter: " << ::testing::PrintToString(now);
    // Checked in one direction only: when same_mentions is false, the topic table's messages may
    // or may not have changed.
    if (reread.same_mentions) {
      EXPECT_EQ(table(a, now), table_before);
    }
    for (const auto& [first, last] : reread.lines) {
      EXPECT_LE(first, last);
      // `last` is one past the final line read, so it may equal the number of lines.
      EXPECT_LE(last, a.line_offsets.size());
    }
  }
}

}  // namespace
}  // namespace topicvet
