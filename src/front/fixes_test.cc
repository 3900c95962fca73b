#include "front/fixes.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "front/document.h"
#include "front/fix_lines.h"
#include "front/hints.h"
#include "run/memory_run.h"
#include "state/report.h"
#include "support/whole_ids.h"

namespace topicvet {
namespace {

using namespace std::string_literals;

std::string Fixed(std::string_view bytes, const FixOptions& options) {
  return ApplyFixes(PlanFixes(bytes, options), bytes);
}

FixOptions Only(std::string_view names) {
  FixOptions options;
  std::string error;
  EXPECT_TRUE(ParseFixNames(names, options, error)) << error;
  return options;
}

TEST(Fixes, EachKindOnASmallFixture) {
  struct Case {
    const char* kinds;
    std::string input;
    std::string fixed;
  };
  const Case cases[] = {
      // tabs: blanks to the next stop, bytes counted as they stand.
      {"tabs", ".ENTRY A\r\na\tb\r\n\tx\r\n.END\r\n",
       ".ENTRY A\r\na       b\r\n        x\r\n.END\r\n"},
      {"tabs", ".ENTRY A\r\n\xc3\xa9\tb\r\n.END\r\n",
       ".ENTRY A\r\n\xc3\xa9      b\r\n.END\r\n"},
      // A TAB in a link's target, and one that would pass 255 bytes: left.
      {"tabs", ".ENTRY A\r\n~x~a\tb~\r\n.END\r\n",
       ".ENTRY A\r\n~x~a\tb~\r\n.END\r\n"},
      {"tabs", ".ENTRY A\r\n" + std::string(250, 'x') + "\t\r\n.END\r\n",
       ".ENTRY A\r\n" + std::string(250, 'x') + "\t\r\n.END\r\n"},
      // The TAB of a command line is the checker's to skip: left.
      {"tabs", ".ENTRY\tA\r\ntext\r\n.END\r\n",
       ".ENTRY\tA\r\ntext\r\n.END\r\n"},
      // missing-end: where the input ends, before a 0x1A, after ending an
      // unterminated last line.
      {"missing-end", ".ENTRY A\r\ntext\r\n", ".ENTRY A\r\ntext\r\n.END\r\n"},
      {"missing-end", ".ENTRY A\r\ntext", ".ENTRY A\r\ntext\r\n.END\r\n"},
      {"missing-end", ".ENTRY A\r\ntext\r\n\x1ajunk",
       ".ENTRY A\r\ntext\r\n.END\r\n\x1ajunk"},
      {"missing-end", ".ENTRY A\r\ntext\x1a",
       ".ENTRY A\r\ntext\r\n.END\r\n\x1a"},
      {"missing-end", ".ENTRY A\r\ntext\r", ".ENTRY A\r\ntext\r.END\r\n"},
      {"missing-end", ".ENTRY A\r\ntext\r\n.END\r\n",
       ".ENTRY A\r\ntext\r\n.END\r\n"},
      // Text outside every entry opens the entry state too, as the checker
      // has it; a line that keeps a bad link does not.
      {"missing-end", "text\r\n", "text\r\n.END\r\n"},
      {"missing-end", ".ENTRY A\r\na\r\n.END\r\n~bad\r\n",
       ".ENTRY A\r\na\r\n.END\r\n~bad\r\n"},
      // end-before-entry.
      {"end-before-entry", ".ENTRY A\r\na\r\n.ENTRY B\r\nb\r\n.END\r\n",
       ".ENTRY A\r\na\r\n.END\r\n.ENTRY B\r\nb\r\n.END\r\n"},
      // command-case: .end and .End become .END, wherever they stand.
      {"command-case", ".ENTRY A\r\na\r\n.end\r\n",
       ".ENTRY A\r\na\r\n.END\r\n"},
      {"command-case", ".ENTRY A\r\na\r\n.End \t\r\n",
       ".ENTRY A\r\na\r\n.END\r\n"},
      {"command-case", ".ENTRY A\r\na\r\n.END  \r\n",
       ".ENTRY A\r\na\r\n.END\r\n"},
      {"command-case", ".entry A\r\n~a~A~\r\n.END\r\n",
       ".ENTRY A\r\n~a~A~\r\n.END\r\n"},
      {"command-case", ".Entry\tA\r\n~a~A~\r\n.END\r\n",
       ".ENTRY\tA\r\n~a~A~\r\n.END\r\n"},
      // A fix that would bring out a message that was not there is left:
      // an .END outside every entry is unexpected, an entry that no link
      // names is never used, a second is doubly defined, and an entry
      // closed before its text is empty.
      {"command-case", ".end\r\n", ".end\r\n"},
      {"command-case", ".entry A\r\na\r\n.END\r\n",
       ".entry A\r\na\r\n.END\r\n"},
      {"command-case", ".ENTRY X\r\n~x~X~\r\n.END\r\n.entry X\r\ny\r\n.END\r\n",
       ".ENTRY X\r\n~x~X~\r\n.END\r\n.entry X\r\ny\r\n.END\r\n"},
      {"end-before-entry", ".ENTRY A\r\n.ENTRY B\r\nx ~a~A~\r\n.END\r\n",
       ".ENTRY A\r\n.ENTRY B\r\nx ~a~A~\r\n.END\r\n"},
      {"missing-end", ".ENTRY A\r\n~bad\r\n", ".ENTRY A\r\n~bad\r\n"},
      {"command-case", ".entryA\r\n.ends\r\n", ".entryA\r\n.ends\r\n"},
      // With end-before-entry: the .end that command-case mends closes
      // the entry, so no .END is added as well.
      {"command-case,end-before-entry",
       ".ENTRY A\r\na\r\n.end\r\n.ENTRY B\r\nb\r\n.END\r\n",
       ".ENTRY A\r\na\r\n.END\r\n.ENTRY B\r\nb\r\n.END\r\n"},
      // target-case: the one topic that matches when case is ignored, in
      // the first 15 bytes only.
      {"target-case",
       ".ENTRY Contents\r\n~c~contents~ ~d~CONTENTS~\r\n.END\r\n",
       ".ENTRY Contents\r\n~c~Contents~ ~d~Contents~\r\n.END\r\n"},
      {"target-case",
       ".ENTRY A\r\n~x~ABCDEFGHIJKLMNOpq~\r\n.END\r\n.ENTRY abcdefghijklmno\r\n"
       "~y~A~\r\n.END\r\n",
       ".ENTRY A\r\n~x~abcdefghijklmnopq~\r\n.END\r\n.ENTRY abcdefghijklmno\r\n"
       "~y~A~\r\n.END\r\n"},
      // Two topics that match: no one right fix.
      {"target-case",
       ".ENTRY Ab\r\n~x~ab~\r\n.END\r\n.ENTRY AB\r\n~y~Ab~\r\n.END\r\n",
       ".ENTRY Ab\r\n~x~ab~\r\n.END\r\n.ENTRY AB\r\n~y~Ab~\r\n.END\r\n"},
      // A topic .entry defines once command-case has mended it.
      {"target-case,command-case", ".entry Help\r\n~h~help~\r\n.END\r\n",
       ".ENTRY Help\r\n~h~Help~\r\n.END\r\n"},
      // line-ends: a file with no CR at all; the others on its result.
      {"line-ends", ".ENTRY A\na\n.END\n", ".ENTRY A\r\na\r\n.END\r\n"},
      {"line-ends", ".ENTRY A\r\na\n.END\r\n", ".ENTRY A\r\na\n.END\r\n"},
      {"line-ends,missing-end", ".ENTRY A\na\n", ".ENTRY A\r\na\r\n.END\r\n"},
      // stray-tilde: the tildes no link uses, in a line with a bad link.
      {"stray-tilde", ".ENTRY A\r\n~a~A~ and ~b~ c\r\n.END\r\n",
       ".ENTRY A\r\n~a~A~ and \\~b\\~ c\r\n.END\r\n"},
      {"stray-tilde", ".ENTRY A\r\n~a~A~~x\r\n.END\r\n",
       ".ENTRY A\r\n~a~A~\\~x\r\n.END\r\n"},
      {"stray-tilde", ".ENTRY A\r\n~a~A~ \\~ ok\r\n.END\r\n",
       ".ENTRY A\r\n~a~A~ \\~ ok\r\n.END\r\n"},
      {"stray-tilde", ".ENTRY A\r\n" + std::string(254, 'x') + "~\r\n.END\r\n",
       ".ENTRY A\r\n" + std::string(254, 'x') + "~\r\n.END\r\n"},
      // A fix checked on the whole text after one that was read back
      // (here a mended .ENTRy, never used) is checked against decisions
      // made anew, not those of the attempt read back.
      {"line-ends,tabs,missing-end,end-before-entry,command-case,target-case,"
       "stray-tilde",
       "\r.ENTRy\r~\t~\r.ENTRy\r.END", "\r.ENTRy\r\\~       \\~\r.ENTRy\r.END"},
      // The default kinds leave stray tildes alone.
      {"", ".ENTRY A\r\n~bad\r\n.END\r\n", ".ENTRY A\r\n~bad\r\n.END\r\n"},
  };
  for (const Case& c : cases) {
    std::string fixed = Fixed(c.input, Only(c.kinds));
    EXPECT_EQ(fixed, c.fixed)
        << "--fix=" << c.kinds << " of \"" << ShowControlBytes(c.input) << "\"";
  }
}

// Where hints count as messages (topicvet-ci --hints, the editor's
// fix-all), a fix that would bring one out is left as one that would bring
// out a message is; elsewhere it is made.
TEST(Fixes, HintsCountWhereTheyAreMessages) {
  struct Case {
    std::string input;
    bool count_hints;
    std::string fixed;
    const char* left_why;  ///< of the one fix left, or null for none
  };
  const std::string open_after = ".ENTRY A\r\n.entry B\r\n~x~B~\r\n.END\r\n";
  const Case cases[] = {
      {open_after, false, ".ENTRY A\r\n.ENTRY B\r\n~x~B~\r\n.END\r\n", nullptr},
      {open_after, true, open_after,
       "it would bring out a message that is not there (open-entry)"},
      // A fix that takes a hint away is made either way.
      {".ENTRY Ab\r\n~x~ab~\r\n.END\r\n", true,
       ".ENTRY Ab\r\n~x~Ab~\r\n.END\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ShowControlBytes(c.input) + (c.count_hints ? " hints" : ""));
    FixOptions options = DefaultFixes();
    options.enabled[static_cast<std::size_t>(FixKind::kTargetCase)] = true;
    options.count_hints = c.count_hints;
    FixResult r = FixToTheEnd(c.input, options);
    EXPECT_EQ(r.fixed, c.fixed);
    std::vector<std::string> whys;
    for (const FixLeft& l : r.left) {
      if (l.kind == FixKind::kCommandCase || l.kind == FixKind::kTargetCase) {
        whys.push_back(l.why);
      }
    }
    EXPECT_EQ(whys, c.left_why == nullptr
                        ? std::vector<std::string>{}
                        : std::vector<std::string>{c.left_why});
  }
}

// Fixes that change entries and links, and interact (an .entry mended
// that no link names, a target mended that makes a topic used), are each
// checked on the lines they change: every one is decided, none is left as
// too many to check.
TEST(Fixes, FixesOfEntriesAndLinksAreEachChecked) {
  std::string source;
  constexpr int kGroups = 600;
  for (int i = 0; i < kGroups; ++i) {
    source += ".ENTRY T" + std::to_string(i) + "\r\n.entry U" +
              std::to_string(i) + "\r\n~a~t" + std::to_string(i + 1) + "~\r\n";
  }
  FixOptions options = DefaultFixes();
  options.enabled[static_cast<std::size_t>(FixKind::kTargetCase)] = true;
  FixResult r = FixToTheEnd(source, options);
  for (const FixLeft& l : r.left) {
    EXPECT_EQ(l.why.find("too many"), std::string::npos) << "line " << l.line;
  }
  // Each mended target makes its topic used; each .entry mended would
  // define a topic no link names, and is left.
  EXPECT_EQ(r.made[static_cast<std::size_t>(FixKind::kTargetCase)],
            std::size_t{kGroups - 1});
  EXPECT_EQ(r.fixed.find(".ENTRY U"), std::string::npos);
}

// Many fixes that would each bring out a message are each found, and
// every other fix is made: none is left unchecked.
TEST(Fixes, ManyFixesLeftLeaveTheOthersMade) {
  std::string source;
  constexpr int kEntries = 600;
  for (int i = 0; i < kEntries; ++i) {
    source += ".ENTRY T" + std::to_string(i) + "\r\n\tx ~l~T" +
              std::to_string((i + 1) % kEntries) + "~\r\n.END\r\n";
    // Outside every entry, an .END would be unexpected.
    if (i % 2 == 0) source += ".end\r\n";
  }
  FixResult r = FixToTheEnd(source, DefaultFixes());
  EXPECT_EQ(r.fixed.find('\t'), std::string::npos);
  EXPECT_EQ(r.made[static_cast<std::size_t>(FixKind::kTabs)],
            std::size_t{kEntries});
  ASSERT_EQ(r.left.size(), std::size_t{kEntries / 2});
  for (const FixLeft& l : r.left) {
    EXPECT_EQ(l.kind, FixKind::kCommandCase);
    EXPECT_EQ(l.why,
              "it would bring out a message that is not there "
              "(unexpected-end)")
        << "line " << l.line;
  }
}

TEST(Fixes, NamesAreTheFixesOrTheRulesTheyMend) {
  FixOptions options;
  std::string error;
  EXPECT_TRUE(ParseFixNames("open-entry,tabs", options, error));
  EXPECT_TRUE(options.On(FixKind::kEndBeforeEntry));
  EXPECT_TRUE(options.On(FixKind::kTabs));
  EXPECT_FALSE(options.On(FixKind::kMissingEnd));
  EXPECT_FALSE(ParseFixNames("tabs,nonsense", options, error));
  EXPECT_NE(error.find("'nonsense'"), std::string::npos);
  options = {};
  EXPECT_TRUE(ParseFixNames("", options, error));
  EXPECT_TRUE(options.On(FixKind::kLineEnds));
  EXPECT_FALSE(options.On(FixKind::kStrayTilde));
}

/// Random help sources from pieces that each fix meets.
std::string RandomSource(std::mt19937& random) {
  static const std::string kPieces[] = {
      ".ENTRY A\r\n",     ".ENTRY b\r\n", ".entry C\r\n", ".END\r\n",
      ".end\r\n",         ".End  \r\n",   "text\r\n",     "a\tb\r\n",
      "~x~a~\r\n",        "~y~B~\r\n",    "~z~c~\r\n",    "~bad\r\n",
      "~q~A~ ~r\r\n",     "\x1a",         "\n",           "x\r",
      "\t\t~t~a\tb~\r\n", "\xff\xfe\r\n", "\0\r\n"s,      "tail"};
  std::string source;
  int n = static_cast<int>(random() % 14);
  for (int i = 0; i < n; ++i) source += kPieces[random() % std::size(kPieces)];
  if (random() % 4 == 0) {
    // No CR at all, for line-ends.
    std::erase(source, '\r');
  }
  return source;
}

/// A longer source where most fixes bring out a message, and no 0x1A ends
/// the input early.
std::string DenseSource(std::mt19937& random) {
  static const std::string kPieces[] = {
      ".ENTRY A\r\n", ".entry C\r\n", ".end\r\n",  ".End  \r\n", ".END\r\n",
      "a\tb\r\n",     "~z~c~\r\n",    "~x~a~\r\n", "text\r\n"};
  std::string source;
  int n = 40 + static_cast<int>(random() % 80);
  for (int i = 0; i < n; ++i) source += kPieces[random() % std::size(kPieces)];
  return source;
}

/// A source of many text lines, TABs among them, with a fix of another
/// kind here and there: few fixes that need a trial beside its lines.
std::string SparseSource(std::mt19937& random) {
  static const std::string kLines[] = {"text\r\n", "a\tb\r\n", "\r\n",
                                       "~x~a~ \tx\r\n"};
  std::string source = random() % 2 == 0 ? ".ENTRY A\r\n" : "";
  int n = 100 + static_cast<int>(random() % 400);
  for (int i = 0; i < n; ++i) {
    source += random() % 24 == 0 ? RandomSource(random)
                                 : kLines[random() % std::size(kLines)];
  }
  return source;
}

/// The check as topicvet-ci(1) describes it, made plainly: every attempt
/// makes its fixes on the whole text and reads that text whole.
class PlainCheck {
 public:
  PlainCheck(std::string_view base, const std::vector<FixEdit>& edits,
             bool hints)
      : base_(base), edits_(edits), hints_(hints) {
    for (std::size_t i = 0; i < edits.size();) {
      std::size_t j = i + 1;
      while (j < edits.size() && edits[j].kind == edits[i].kind &&
             edits[j].line == edits[i].line) {
        ++j;
      }
      fixes_.emplace_back(i, j);
      i = j;
    }
    taken_.assign(fixes_.size(), false);
    ids_ = IdsOfText(std::string(base));
  }

  void Run() {
    if (std::optional<MessageId> fresh = Attempt(0, fixes_.size())) {
      Split(0, fixes_.size(), *fresh);
    }
    for (bool again = true; again;) {
      again = false;
      for (std::size_t f = 0; f < fixes_.size(); ++f) {
        if (!taken_[f] && !Attempt(f, f + 1)) again = true;
      }
    }
  }

  std::vector<FixEdit> Kept() const {
    std::vector<FixEdit> kept;
    for (std::size_t f = 0; f < fixes_.size(); ++f) {
      if (!taken_[f]) continue;
      for (std::size_t e = fixes_[f].first; e < fixes_[f].second; ++e) {
        kept.push_back(edits_[e]);
      }
    }
    return kept;
  }

  /// The fixes left, but for those of a kind and line that another fix of
  /// theirs, taken, makes: their edits may stand apart, about a TAB mended.
  std::vector<FixLeft> Left() const {
    std::set<std::pair<FixKind, std::uint64_t>> made;
    for (std::size_t f = 0; f < fixes_.size(); ++f) {
      const FixEdit& e = edits_[fixes_[f].first];
      if (taken_[f]) made.insert({e.kind, e.line});
    }
    std::vector<FixLeft> left;
    for (const auto& [f, why] : left_) {
      const FixEdit& e = edits_[fixes_[f].first];
      if (!made.contains({e.kind, e.line}))
        left.push_back({e.kind, e.line, why});
    }
    return left;
  }

 private:
  using Ids = std::map<MessageId, std::int64_t>;

  Ids IdsOfText(const std::string& text) const {
    return WholeIds(text, hints_);
  }

  /// The fixes taken and those of [lo, hi): the first message they bring
  /// out, or none, when they are taken.
  std::optional<MessageId> Attempt(std::size_t lo, std::size_t hi) {
    std::string text;
    std::size_t at = 0;
    for (std::size_t f = 0; f < fixes_.size(); ++f) {
      if (!taken_[f] && (f < lo || f >= hi)) continue;
      for (std::size_t e = fixes_[f].first; e < fixes_[f].second; ++e) {
        text.append(base_, at, edits_[e].begin - at);
        text += edits_[e].text;
        at = edits_[e].end;
      }
    }
    text.append(base_, at);
    Ids now = IdsOfText(text);
    for (const auto& [id, count] : now) {
      auto it = ids_.find(id);
      if (it == ids_.end() || it->second < count) return id;
    }
    for (std::size_t f = lo; f < hi; ++f) taken_[f] = true;
    ids_ = std::move(now);
    return std::nullopt;
  }

  /// A run that brings out a message is halved, each half taken in turn,
  /// until the halving has tried four times as many fixes as there are;
  /// a run still to halve then takes a fix at a time.
  void Split(std::size_t lo, std::size_t hi, const MessageId& fresh) {
    if (hi - lo == 1) {
      Leave(lo, fresh);
      return;
    }
    if (halved_ > 4 * fixes_.size()) {
      for (std::size_t f = lo; f < hi; ++f) {
        if (std::optional<MessageId> one = Attempt(f, f + 1)) Leave(f, *one);
      }
      return;
    }
    std::size_t mid = lo + (hi - lo) / 2;
    Take(lo, mid);
    Take(mid, hi);
  }

  void Take(std::size_t lo, std::size_t hi) {
    halved_ += hi - lo;
    if (std::optional<MessageId> fresh = Attempt(lo, hi)) Split(lo, hi, *fresh);
  }

  void Leave(std::size_t f, const MessageId& fresh) {
    std::string_view rule =
        fresh.first < kFirstHintId
            ? KindInfo(static_cast<MessageKind>(fresh.first)).id
            : HintKindInfo(static_cast<HintKind>(fresh.first - kFirstHintId))
                  .rule.id;
    left_.emplace_back(f, "it would bring out a message that is not there (" +
                              std::string(rule) + ")");
  }

  std::string_view base_;
  const std::vector<FixEdit>& edits_;
  bool hints_;
  std::vector<std::pair<std::size_t, std::size_t>> fixes_;
  std::vector<bool> taken_;
  std::vector<std::pair<std::size_t, std::string>> left_;
  Ids ids_;
  std::size_t halved_ = 0;
};

// The check keeps the fixes that the plain one does and leaves the others
// for the same messages, on random sources, with hints counted or not, and
// tried on their lines or on the whole text first; its analysis is then
// that of the text it made.
TEST(Fixes, TheCheckIsThePlainOne) {
  FixOptions options;
  for (bool& on : options.enabled) on = true;
  options.enabled[static_cast<std::size_t>(FixKind::kLineEnds)] = false;
  std::mt19937 random(20270104);
  for (int round = 0; round < 600; ++round) {
    std::string source = RandomSource(random) + RandomSource(random);
    // Now and then a longer one, dense with fixes that bring out messages,
    // where the halving of runs gives way to fixes taken one at a time.
    if (round % 4 == 0) source += DenseSource(random);
    for (bool hints : {false, true}) {
      options.count_hints = hints;
      FixPlan planned = PlanUnchecked(source, options);
      PlainCheck plain(source, planned.edits, hints);
      plain.Run();
      for (bool lines_first : {false, true}) {
        SCOPED_TRACE(::testing::PrintToString(source) +
                     (hints ? ", hints" : "") +
                     (lines_first ? ", on lines first" : ""));
        FixPlan plan = planned;
        Analysis a = Analyze(source);
        std::vector<FixLeft> left =
            KeepWhatImproves(source, a, plan, hints, lines_first);
        std::vector<FixEdit> want = plain.Kept();
        ASSERT_EQ(plan.edits.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
          EXPECT_EQ(plan.edits[i].begin, want[i].begin);
          EXPECT_EQ(plan.edits[i].text, want[i].text);
          EXPECT_EQ(plan.edits[i].kind, want[i].kind);
        }
        std::vector<FixLeft> want_left = plain.Left();
        ASSERT_EQ(left.size(), want_left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
          EXPECT_EQ(left[i].kind, want_left[i].kind);
          EXPECT_EQ(left[i].line, want_left[i].line);
          EXPECT_EQ(left[i].why, want_left[i].why);
        }
        std::string made = ApplyFixes(plan, source);
        EXPECT_EQ(RecordsOf(a, made).size(),
                  RecordsOf(Analyze(made), made).size());
        if (HasFailure()) return;
      }
    }
  }
}

bool Holds(const std::vector<MessageRecord>& messages, MessageKind kind) {
  for (const MessageRecord& m : messages) {
    if (m.kind == kind) return true;
  }
  return false;
}

bool HoldsHint(std::string_view bytes, HintKind kind) {
  Analysis a = Analyze(bytes);
  for (const Hint& h : FindHints(a, bytes, {}, "")) {
    if (h.kind == kind) return true;
  }
  return false;
}

/// The checker's messages of `bytes`, each as its kind and what it quotes
/// in lower case: what "a message that was not there" compares.
std::vector<std::pair<MessageKind, std::string>> QuotedMessages(
    std::string_view bytes) {
  std::vector<std::pair<MessageKind, std::string>> ids;
  for (const MessageRecord& m : CheckInMemory(bytes, "F").messages) {
    ids.emplace_back(m.kind, LowerAscii(m.quoted));
  }
  return ids;
}

bool LeftOf(const FixPlan& plan, FixKind kind) {
  for (const FixLeft& l : plan.left) {
    if (l.kind == kind) return true;
  }
  return false;
}

// A text with no line end at all is one line to every reader: no hint of
// Unix line ends, before a fix or after it. One with LFs has the hint until
// the line-ends fix.
TEST(Fixes, NoLineEndIsNoUnixLineEnd) {
  FixOptions all = Only("line-ends,tabs,missing-end,command-case");
  for (const char* source : {"..END", "text", ".ENTRY A"}) {
    EXPECT_FALSE(HoldsHint(source, HintKind::kNoCr)) << source;
    std::string fixed = ApplyFixes(PlanFixes(source, all), source);
    EXPECT_FALSE(HoldsHint(fixed, HintKind::kNoCr)) << source;
  }
  std::string unix_text = ".ENTRY A\ntext\n.END\n";
  EXPECT_TRUE(HoldsHint(unix_text, HintKind::kNoCr));
  EXPECT_FALSE(HoldsHint(ApplyFixes(PlanFixes(unix_text, all), unix_text),
                         HintKind::kNoCr));
}

TEST(Fixes, FixingTwiceIsFixingOnceAndLeavesNoFaultOfAFixedKind) {
  std::mt19937 random(24);
  FixOptions all = Only(
      "line-ends,tabs,missing-end,end-before-entry,command-case,target-case,"
      "stray-tilde");
  for (int round = 0; round < 20000; ++round) {
    // Now and then one where a few fixes are tried on their lines from the
    // first, beside many that need no trial.
    std::string source =
        round % 50 == 0 ? SparseSource(random) : RandomSource(random);
    SCOPED_TRACE("source: \"" + ShowControlBytes(source) + "\"");
    FixPlan plan = PlanFixes(source, all);
    // Planned from an analysis's kept lines, the same edits and the same
    // fixes left.
    FixPlan from_kept = PlanFixes(Analyze(source), source, all);
    EXPECT_EQ(ApplyFixes(from_kept, source), ApplyFixes(plan, source));
    EXPECT_EQ(from_kept.edits.size(), plan.edits.size());
    EXPECT_EQ(from_kept.left.size(), plan.left.size());
    std::string once = FixToTheEnd(source, all).fixed;
    FixPlan again = PlanFixes(once, all);
    EXPECT_FALSE(again.Changes()) << "fixed: " << ShowControlBytes(once);
    std::vector<MessageRecord> left = CheckInMemory(once, "F").messages;
    if (!LeftOf(plan, FixKind::kTabs)) {
      EXPECT_FALSE(Holds(left, MessageKind::kTabs));
    }
    if (!LeftOf(plan, FixKind::kStrayTilde)) {
      EXPECT_FALSE(Holds(left, MessageKind::kBadLink));
    }
    // A fault of a fixed kind stays only where its fix was left, for a
    // message it would have brought out.
    if (!LeftOf(plan, FixKind::kMissingEnd)) {
      EXPECT_FALSE(Holds(left, MessageKind::kMissingEnd));
    }
    if (!LeftOf(plan, FixKind::kEndBeforeEntry)) {
      EXPECT_FALSE(HoldsHint(once, HintKind::kOpenEntry));
    }
    if (!LeftOf(plan, FixKind::kCommandCase)) {
      EXPECT_FALSE(HoldsHint(once, HintKind::kMisspeltEnd));
    }
    EXPECT_FALSE(HoldsHint(once, HintKind::kNoCr));
    // And no fix brought out a message that was not there: by kind and
    // what it quotes, none is more often in the fixed text than in the
    // text the fixes were made on.
    std::string_view planned_on = plan.line_ends ? plan.base : source;
    std::map<std::pair<MessageKind, std::string>, int> counts;
    for (const auto& id : QuotedMessages(planned_on)) ++counts[id];
    for (const auto& id : QuotedMessages(once)) {
      EXPECT_GE(--counts[id], 0)
          << KindInfo(id.first).id << " quoting '" << id.second
          << "' is new in: " << ShowControlBytes(once);
    }
    // Each edit changes only what its kind may: a TAB into blanks, the
    // case of a target's letters, a misspelt command into its spelling,
    // and insertions elsewhere.
    std::string_view base = plan.line_ends ? plan.base : source;
    for (const FixEdit& e : plan.edits) {
      std::string_view old = base.substr(e.begin, e.end - e.begin);
      switch (e.kind) {
        case FixKind::kTabs:
          EXPECT_EQ(old, "\t");
          EXPECT_EQ(e.text.find_first_not_of(' '), std::string::npos);
          break;
        case FixKind::kTargetCase:
        case FixKind::kCommandCase:
          EXPECT_EQ(LowerAscii(old.substr(0, e.text.size())),
                    LowerAscii(e.text));
          EXPECT_EQ(old.substr(e.text.size()).find_first_not_of(" \t"),
                    std::string_view::npos);
          break;
        default:
          EXPECT_EQ(old, "") << "an insertion replaced bytes";
      }
    }
  }
}

}  // namespace
}  // namespace topicvet
