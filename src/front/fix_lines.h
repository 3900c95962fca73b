#ifndef TOPICVET_FRONT_FIX_LINES_H_
#define TOPICVET_FRONT_FIX_LINES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checks/entry_rules.h"
#include "front/document.h"
#include "front/hints.h"
#include "io/keyed_hash.h"

namespace topicvet {

/// A message as the fixes' check compares it: its kind, and what it quotes
/// in ASCII lower case, as target-case mends a name's letters. Where hints
/// count, a hint is one too, of a kind past the messages'.
using MessageId = std::pair<int, std::string>;
/// How often each message is there more (or less) than before.
using MessageDelta = std::map<MessageId, std::int64_t>;

inline MessageId IdOf(MessageKind kind, std::string quote) {
  return {static_cast<int>(kind), std::move(quote)};
}

inline constexpr int kFirstHintId = static_cast<int>(MessageKind::kCount);

inline MessageId HintIdOf(HintKind kind, std::string quote) {
  return {kFirstHintId + static_cast<int>(kind), std::move(quote)};
}

/// A mention of a topic, as the topic table's messages read it: its
/// topic, whether its name is cut to make it, and for an entry its
/// .ENTRY line in ASCII lower case, which a second definition quotes.
struct Mention {
  std::string topic;
  std::string line;  ///< a link's: its whole target, in lower case
  bool entry = false;
  bool cut = false;
  /// The topic's number in the base's topic table, when it has one: a
  /// trial looks its facts up by it, not by its name.
  std::uint32_t base_topic = TopicIds::kNone;
};
using Mentions = std::vector<Mention>;

/// The text that fixes make of a base text, kept on the base's lines: each
/// line as the base has it, or as the fixes taken made it, with the entry
/// state before it and the topic table's facts of the topics the fixes
/// touched. A trial makes some lines anew and is decided on them, on the
/// lines after them up to where the entry state is as before, and on the
/// topics they mention: what the checker would say of the whole text, at
/// the cost of the lines it changes.
class FixLines {
 public:
  /// `a` analyses `base`, decided. With `hints`, the editor server's hints
  /// count as messages too, but for the encoding's (no fix adds a byte the
  /// encoding may lack), the byte-order mark's and the missing CR's (no fix
  /// adds either).
  FixLines(std::string_view base, const Analysis& a, bool hints);

  /// The line whose bytes hold [begin, end) of the base, an insertion at
  /// a line's start belonging to that line; the number of lines when none
  /// does.
  std::size_t LineOf(std::uint64_t begin, std::uint64_t end) const;
  /// LineOf, looked for at line `guess` first: found there at once when
  /// it is the one.
  std::size_t LineOf(std::uint64_t begin, std::uint64_t end,
                     std::size_t guess) const;

  /// The base's bytes of line `line`, with its line end.
  std::string_view BytesOf(std::size_t line) const;

  /// Tries the lines `made`, each the bytes that a line is to become, in
  /// the order of the lines: adds to `delta` how the text's messages
  /// change. The trial stands until Take or Drop.
  void Try(const std::vector<std::pair<std::size_t, const std::string*>>& made,
           MessageDelta& delta);
  /// The trial becomes the text.
  void Take();
  /// The text stays as it was before the trial.
  void Drop();

 private:
  struct State {
    EntryOpen open = EntryOpen::kOutside;
    std::uint32_t entry = 0;  ///< the open entry's name, when kEmpty
  };
  struct Line {
    EntryLine kind = EntryLine::kText;
    bool tab = false;
    std::uint32_t entry = 0;  ///< an .ENTRY line's name
    /// A bad command's line, and with hints an .ENTRY line's, in lower
    /// case.
    std::string quote;
    bool misspelt_end = false;  ///< with hints: a bad command like .END
    bool cut = false;           ///< with hints: cut at LineMax bytes
    std::string cut_quote;      ///< what the cut leaves out, in lower case
  };
  struct Made {
    std::vector<Line> lines;
    Mentions mentions;
  };
  struct Facts {
    std::map<std::pair<std::size_t, std::size_t>, bool> mentions;  ///< cut?
    std::map<std::pair<std::size_t, std::size_t>, std::string> definitions;
    /// With hints: each link's whole target, in lower case.
    std::map<std::pair<std::size_t, std::size_t>, std::string> targets;
    /// The last Say that told the topic's messages: each tells a topic once.
    std::uint64_t told = 0;
  };

  using MadePtr = std::shared_ptr<const Made>;

  /// Line `i` of the text `a` analyses, `bytes`; an .ENTRY line's name is
  /// the caller's to number.
  Line ReadLine(const Analysis& a, std::string_view bytes, std::size_t i) const;
  Line BaseLine(std::size_t line) const;
  /// The line as the text has it now: made anew, or the base's, as one.
  const std::vector<Line>& LinesOf(std::size_t line,
                                   std::vector<Line>& base) const;
  const Mentions& MentionsNow(std::size_t line);
  /// What `bytes` of `line` read as: a split tries most lines again, with
  /// the same bytes, so the last reading of each line is kept.
  MadePtr Classify(std::size_t line, const std::string& bytes);
  /// Whether `l` is a text line that holds nothing the rules read.
  static bool IsPlain(const Line& l);
  /// An entry's name: the base's by its index, then those of lines made.
  const std::string& NameOf(std::uint32_t entry) const;
  bool SameState(const State& x, const State& y) const;
  void GroupByTopic();
  void Step(const std::vector<Line>& lines, State& state, int sign,
            MessageDelta& delta, std::int64_t& tabs) const;
  Facts& FactsOf(const std::string& topic);
  Facts& FactsOf(const Mention& m);
  /// The facts of the base's topic `id`, gathered at the first look.
  Facts& BaseFactsOf(std::uint32_t id);
  /// The facts of `topic`, which the base's table lacks.
  Facts& NewFactsOf(const std::string& topic);
  /// Numbers the topics of `list` by the base's table.
  void NumberTopics(Mentions& list) const;
  void Put(std::size_t line, const Mentions& list, int sign);
  void Say(const std::vector<const Mentions*>& lists, int sign,
           MessageDelta& delta);

  /// Adds `sign` times the hints of `kind` (target-case or trailing-blank)
  /// of the topics that look like those `lists` mention: those of one name
  /// but for the letters' case, or but for the blanks that end it.
  void SayLookalikes(HintKind kind, const std::vector<const Mentions*>& lists,
                     int sign, MessageDelta& delta);
  /// The name under which `kind` groups the topics that look alike.
  static std::string LookalikeKey(HintKind kind, std::string_view topic);
  /// Puts `topic` in the groups of both kinds.
  void GroupLookalike(const std::string& topic);

  std::string_view base_;
  const Analysis& a_;
  bool hints_;
  /// With hints: the topics by their names in lower case, and by their
  /// names without the blanks that end them.
  KeyedMap<std::vector<std::string>> case_groups_;
  KeyedMap<std::vector<std::string>> blank_groups_;
  std::vector<State> state_before_;
  /// The lines the fixes taken made anew.
  std::unordered_map<std::size_t, MadePtr> made_;
  /// By line: the bytes last tried, and what they read as.
  std::unordered_map<std::size_t, std::pair<std::string, MadePtr>> read_;
  /// The base's mentions of lines a trial touched.
  std::unordered_map<std::size_t, Mentions> base_mentions_;
  /// Names of the entries of lines made, numbered past the base's entries.
  std::vector<std::string> names_;
  /// The base's mentions by topic, as indices: entries, then links past
  /// the entries' count.
  std::vector<std::uint32_t> by_topic_first_;
  std::vector<std::uint32_t> by_topic_;
  /// The facts of the topics trials touched: the base's by their
  /// numbers, the others by their names.
  std::vector<std::unique_ptr<Facts>> facts_;
  KeyedMap<Facts> new_facts_;
  /// Counts the calls of Say.
  std::uint64_t says_ = 0;
  std::size_t rows_ = 0;
  std::size_t entries_ = 0;
  std::size_t tab_lines_ = 0;

  /// What reads the lines made, one after another, and the reading, whose
  /// room each one after it takes again.
  LineReader reader_;
  Analysis read_again_;
  /// The reading of a plain text line, which every such line shares.
  MadePtr plain_;

  // The trial, until Take or Drop.
  std::vector<std::pair<std::size_t, MadePtr>> trial_;
  std::vector<std::pair<std::size_t, State>> trial_states_;
  std::vector<const Mentions*> trial_old_;
  std::size_t trial_tab_lines_ = 0;
};

}  // namespace topicvet

#endif  // TOPICVET_FRONT_FIX_LINES_H_
