#include "front/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "front/document.h"
#include "io/help_syntax.h"
#include "run/memory_run.h"

namespace topicvet {
namespace {

/// The help's graph made from the analysis of `bytes`, line by line, as a
/// model of what the checker's run keeps: an edge for each link from the
/// entry whose text holds it.
TopicGraph ModelGraph(const Analysis& a, std::string_view bytes) {
  TopicGraph g;
  std::unordered_map<std::string, std::size_t> node_of;
  auto node = [&](std::string_view name) {
    std::string key(TopicKey(name));
    // The size is read before the name is added, so a new topic's number is the index its name is
    // about to get. Numbers thus follow first mention, by entry or by link, and the four lists a
    // topic has a place in grow together.
    auto [it, added] = node_of.emplace(key, g.names.size());
    if (added) {
      g.names.push_back(std::move(key));
      g.entry_line.push_back(0);
      g.linked.push_back(false);
      g.out.emplace_back();
    }
    return it->second;
  };
  std::unordered_map<std::uint64_t, std::size_t> edge_of;
  // Moves through the links once, in step with the lines. This needs the links in line order and
  // on text lines only: a link on a skipped line would hold the index there, and no later link
  // would be counted.
  std::size_t next_link = 0;
  std::size_t owner = kNoNode;
  for (std::size_t i = 0; i < a.line_offsets.size(); ++i) {
    // Lines count from 1, which leaves 0 free in entry_line for a topic without an entry.
    std::uint64_t number = i + 1;
    std::string_view line = bytes.substr(a.line_offsets[i], a.line_lengths[i]);
    if (a.kinds[i] != LineKind::kText) {
      if (a.kinds[i] == LineKind::kEnd) {
        owner = kNoNode;
      } else if (a.kinds[i] == LineKind::kEntry) {
        owner = node(EntryNameOf(line));
        // A topic opened twice keeps the line of its first entry, yet is listed in `entries` both
        // times. An entry opened before the last one ended simply takes over as owner.
        if (g.entry_line[owner] == 0) g.entry_line[owner] = number;
        g.entries.push_back(owner);
      }
      continue;
    }
    for (; next_link < a.links.size() && a.links[next_link].line == number;
         ++next_link) {
      std::size_t to = node(TargetOf(bytes, a.links[next_link]));
      // Set before the owner is looked at: a link outside every entry still gives its target a
      // node and marks it linked, but makes no edge.
      g.linked[to] = true;
      if (owner == kNoNode) continue;
      // Packs both node numbers into one key, the owner in the upper 32 bits: owner 2 and target 3
      // give 8589934595. Pairs stay distinct while node numbers fit in 32 bits.
      std::uint64_t pair = static_cast<std::uint64_t>(owner) << 32 | to;
      auto [it, added] = edge_of.emplace(pair, g.edges.size());
      if (added) {
        // Starts at 0 because the count below is raised for a new edge and a repeated one alike;
        // the first link makes it 1.
        g.edges.push_back({owner, to, 0});
        g.out[owner].push_back(to);
      }
      ++g.edges[it->second].links;
    }
  }
  return g;
}

/// The graph that topicvet-ci and the export draw for `source`.
TopicGraph GraphOf(const std::string& source) {
  MemoryRun run = CheckInMemory(source, "G.HLP", {.graph = true});
  return GraphFromRun(run.topics, run.graph);
}

/// The names of the entries that `source` leaves unreachable from `roots`
/// (its first entry when none), in table order.
std::vector<std::string> Unreachable(
    const std::string& source, const std::vector<std::string>& roots = {}) {
  TopicGraph g = GraphOf(source);
  std::vector<std::string> unknown;
  std::vector<std::size_t> starts = StartTopics(g, roots, unknown);
  Reach r = ReachFrom(g, starts);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < g.names.size(); ++i) {
    // A topic is listed only if it has an entry, some link names it and the walk missed it. So an
    // undefined target is left out, and so is an entry that no link names.
    if (g.entry_line[i] != 0 && g.linked[i] && !r.reached[i]) {
      names.push_back(g.names[i]);
    }
  }
  return names;
}

/// "T" and `i`, built so that GCC's -Wrestrict sees no overlap.
std::string TopicName(int i) {
  std::string name = "T";
  name += std::to_string(i);
  return name;
}

std::string Entry(const std::string& name, const std::string& text) {
  return ".ENTRY " + name + "\r\n" + text + "\r\n.END\r\n";
}

struct Case {
  const char* what;
  std::string source;
  std::vector<std::string> roots;
  std::vector<std::string> unreachable;
};

// The expected names stand in table order, that of first mention, since they are compared
// unsorted. In the last case the link belongs to Inner, so A is not reached from Main; Inner and B
// are not reached either, but no link names them, so they are not listed.
const Case kCases[] = {
    {"every entry reached",
     Entry("Main", "~a~A~ ~b~B~") + Entry("A", "~b~B~") + Entry("B", "x"),
     {},
     {}},
    {"a self-loop reaches only itself",
     Entry("Main", "x") + Entry("Self", "~me~Self~"),
     {},
     {"Self"}},
    {"a two-topic cycle",
     Entry("Main", "x") + Entry("P", "~q~Q~") + Entry("Q", "~p~P~"),
     {},
     {"P", "Q"}},
    {"a chain hanging off an orphan, which is never used",
     Entry("Main", "x") + Entry("Orphan", "~c~C1~") + Entry("C1", "~c~C2~") +
         Entry("C2", "x"),
     {},
     {"C1", "C2"}},
    {"two start topics",
     Entry("Main", "x") + Entry("Help", "~p~P~") + Entry("P", "~m~Main~"),
     {"Main", "Help"},
     {}},
    {"a link to an undefined topic inside an unreachable group",
     Entry("Main", "x") + Entry("P", "~q~Q~ ~g~Gone~") + Entry("Q", "~p~P~"),
     {},
     {"P", "Q"}},
    {"links in text outside entries reach nothing",
     Entry("Main", "x") + "~a~A~\r\n.END\r\n" + Entry("A", "~m~Main~"),
     {},
     {"A"}},
    {"an .ENTRY while another is open owns the links after it",
     ".ENTRY Main\r\n.ENTRY Inner\r\n~a~A~\r\n.END\r\n" + Entry("A", "x") +
         Entry("B", "~m~Main~"),
     {"Main"},
     {"A"}},
};

TEST(GraphTest, Reachability) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Unreachable(c.source, c.roots), c.unreachable) << c.what;
  }
}

// Roots are a set of topics: a name given twice, or two names cut to one
// topic, is one start topic, and one unknown root is named once; on the
// graph a check kept and on the one made from it alike.
TEST(GraphTest, RootsAreASetOfTopics) {
  std::string source = Entry("Main", "~g~Gone~") +
                       Entry("ABCDEFGHIJKLMNO", "~m~Main~") + Entry("B", "x");
  struct Case {
    std::vector<std::string> roots;
    std::vector<std::string> starts;
    std::vector<std::string> unknown;
  };
  const Case cases[] = {
      {{"Gone", "Nowhere", "Main"}, {"Main"}, {"Gone", "Nowhere"}},
      {{"Main", "Main"}, {"Main"}, {}},
      {{"B", "Main", "B", "Main"}, {"B", "Main"}, {}},
      {{"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ"}, {"ABCDEFGHIJKLMNO"}, {}},
      {{"Nowhere", "Nowhere", "Main"}, {"Main"}, {"Nowhere"}},
      {{"NowhereAtAllAnd1", "NowhereAtAllAnd2"}, {}, {"NowhereAtAllAnd1"}},
  };
  TopicGraph g = GraphOf(source);
  MemoryRun run = CheckInMemory(source, "G.HLP", {.graph = true});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.roots));
    std::vector<std::string> unknown, unknown_run;
    std::vector<std::size_t> starts = StartTopics(g, c.roots, unknown);
    std::vector<std::string> names;
    for (std::size_t n : starts) names.push_back(g.names[n]);
    EXPECT_EQ(names, c.starts);
    EXPECT_EQ(unknown, c.unknown);
    EXPECT_EQ(StartTopicsOfRun(run.topics, run.graph, c.roots, unknown_run),
              starts);
    EXPECT_EQ(unknown_run, c.unknown);
  }
}

// Hover shows the chain to a topic: on a help of 400,000 entries, each
// linking to the next, it is walked in time linear in its length.
TEST(GraphTest, TheChainToTheLastOfAVeryLongOne) {
  constexpr std::size_t kTopics = 400000;
  Reach r;
  r.reached.assign(kTopics, true);
  r.before.resize(kTopics);
  // For topic 0 the subtraction wraps round to the largest value, which is kNoNode too; the next
  // line says so outright.
  for (std::size_t i = 0; i < kTopics; ++i) r.before[i] = i - 1;
  r.before[0] = kNoNode;
  std::vector<std::size_t> chain = ChainTo(r, kTopics - 1);
  ASSERT_EQ(chain.size(), kTopics);
  EXPECT_EQ(chain.front(), 0u);
  EXPECT_EQ(chain[kTopics / 2], kTopics / 2);
  EXPECT_EQ(chain.back(), kTopics - 1);
  // before[7] still holds 6, so the empty chain comes from the reached flag alone.
  r.reached[7] = false;
  EXPECT_TRUE(ChainTo(r, 7).empty());
}

// Random helps against a breadth-first walk written here, on the entries
// and links as they were generated.
TEST(GraphTest, AgreesWithAPlainWalk) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    // At least one topic, as the walk below starts at topic 0 without a check.
    int topics = 1 + static_cast<int>(random() % 12);
    std::vector<std::set<int>> links(static_cast<std::size_t>(topics));
    std::string source;
    for (int t = 0; t < topics; ++t) {
      std::string text;
      int count = static_cast<int>(random() % 3);
      for (int k = 0; k < count; ++k) {
        int to = static_cast<int>(random() % static_cast<unsigned>(topics));
        // The set drops a repeated target while the text keeps both links; reachability must not
        // depend on the difference.
        links[static_cast<std::size_t>(t)].insert(to);
        text += "~v~" + TopicName(to) + "~ ";
      }
      source += Entry(TopicName(t), text);
    }
    std::vector<bool> reached(static_cast<std::size_t>(topics), false);
    std::vector<bool> linked(static_cast<std::size_t>(topics), false);
    for (const std::set<int>& out : links) {
      for (int to : out) linked[static_cast<std::size_t>(to)] = true;
    }
    // T0's entry is written first, so it is the start topic that Unreachable falls back on when
    // given no roots.
    std::deque<int> queue = {0};
    reached[0] = true;
    while (!queue.empty()) {
      int at = queue.front();
      queue.pop_front();
      for (int to : links[static_cast<std::size_t>(at)]) {
        if (!reached[static_cast<std::size_t>(to)]) {
          reached[static_cast<std::size_t>(to)] = true;
          queue.push_back(to);
        }
      }
    }
    std::vector<std::string> want;
    for (int t = 0; t < topics; ++t) {
      if (linked[static_cast<std::size_t>(t)] &&
          !reached[static_cast<std::size_t>(t)]) {
        want.push_back(TopicName(t));
      }
    }
    std::vector<std::string> got = Unreachable(source);
    // One list is in number order and the other in table order, and as strings T10 comes before
    // T2, so both are sorted before they are compared.
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, want) << source;
  }
}

// The graph the checker's link walk keeps is the graph of the analysis, on
// generated sources with entries opened twice, text outside entries, bad
// links and long names.
TEST(GraphTest, TheRunsGraphIsTheAnalysisGraph) {
  std::mt19937 random(11);
  // Pieces join by chance into whole constructs: "~x~", "A" and "~" in a row spell a link to A.
  // The long name has 17 bytes, so it is cut to LongerThanFifte when it becomes a topic's key.
  const std::string kPieces[] = {
      ".ENTRY ",           ".END", "~x~", "~", "text ", "\\~",
      "LongerThanFifteen", ".bad", "A",   "B", "C"};
  for (int round = 0; round < 2000; ++round) {
    std::string source;
    int lines = static_cast<int>(random() % 30);
    for (int l = 0; l < lines; ++l) {
      int pieces = static_cast<int>(random() % 5);
      for (int p = 0; p < pieces; ++p) {
        source += kPieces[random() % std::size(kPieces)];
      }
      source += "\r\n";
    }
    Analysis a = Analyze(source);
    TopicGraph from_analysis = ModelGraph(a, source);
    MemoryRun run = CheckInMemory(source, "G.HLP", {.graph = true});
    TopicGraph from_run = GraphFromRun(run.topics, run.graph);
    // Names come first because the other lists go by node number: if the order differed, their
    // mismatches would tell nothing.
    ASSERT_EQ(from_run.names, from_analysis.names) << source;
    ASSERT_EQ(from_run.entry_line, from_analysis.entry_line) << source;
    ASSERT_EQ(from_run.linked, from_analysis.linked) << source;
    ASSERT_EQ(from_run.entries, from_analysis.entries) << source;
    ASSERT_EQ(from_run.out, from_analysis.out) << source;
    // Stops the test on unequal sizes, since the loop below indexes both lists by the one's
    // length.
    ASSERT_EQ(from_run.edges.size(), from_analysis.edges.size()) << source;
    for (std::size_t i = 0; i < from_run.edges.size(); ++i) {
      ASSERT_EQ(from_run.edges[i].from, from_analysis.edges[i].from) << source;
      ASSERT_EQ(from_run.edges[i].to, from_analysis.edges[i].to) << source;
      ASSERT_EQ(from_run.edges[i].links, from_analysis.edges[i].links)
          << source;
    }
    // The walk in the run's own graph reaches what the walk in the graph
    // made from it reaches, from the same start topics.
    for (const std::vector<std::string>& roots :
         {std::vector<std::string>{}, std::vector<std::string>{"B", "C"}}) {
      // With no roots both sides take the first entry, or nothing when the source has none; B and
      // C may each be an entry, only a link's target or absent.
      std::vector<std::string> unknown_run, unknown_graph;
      std::vector<std::size_t> starts =
          StartTopicsOfRun(run.topics, run.graph, roots, unknown_run);
      ASSERT_EQ(starts, StartTopics(from_analysis, roots, unknown_graph))
          << source;
      ASSERT_EQ(unknown_run, unknown_graph) << source;
      std::vector<bool> reached = ReachedInRun(run.graph, starts);
      // ReachedInRun gives a flag for each row of the run, ReachFrom one for each name; a name
      // past the rows counts as not reached.
      reached.resize(from_analysis.names.size(), false);
      ASSERT_EQ(reached, ReachFrom(from_analysis, starts).reached) << source;
    }
  }
}

// The unreachable message names every start topic, up to a few.
TEST(GraphTest, UnreachableNamesTheStartTopics) {
  const std::vector<std::string> names = {"Contents", "Macros", "Index",
                                          "Setup", "Lost"};
  // Hides the Case of the reachability table within this test.
  struct Case {
    std::vector<std::size_t> starts;
    const char* from;
  };
  // Starts are named in the order given, not by index: for {2, 0, 1} a comma goes before the
  // second and "or" before the last. Four exceed kStartsNamed, which is 3, so they are counted.
  const Case cases[] = {
      {{0}, R"("Contents")"},
      {{0, 1}, R"("Contents" or "Macros")"},
      {{2, 0, 1}, R"("Index", "Contents" or "Macros")"},
      {{0, 1, 2, 3}, "the 4 start topics"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnreachableText("Lost", names, c.starts),
              std::string(R"(WARNING: entry "Lost" cannot be reached from )") +
                  c.from);
  }
}

}  // namespace
}  // namespace topicvet
