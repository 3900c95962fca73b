#include "front/fixes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "front/document.h"
#include "io/help_syntax.h"
#include "io/line_reader.h"
#include "io/types.h"

namespace topicvet {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

/// What a command line is once command-case has mended it.
enum class Command : std::uint8_t { kEnd, kEntry, kBad, kMisspeltEnd };

/// The command as the checker reads it (KindOf), or as command-case
/// leaves a misspelt one.
Command CommandAfterFix(std::string_view line, bool command_case) {
  LineKind kind = KindOf(line);
  if (kind == LineKind::kEnd) return Command::kEnd;
  if (kind == LineKind::kEntry) return Command::kEntry;
  if (command_case && IsMisspeltEnd(line)) return Command::kMisspeltEnd;
  if (command_case && IsMisspeltEntry(line)) return Command::kEntry;
  return Command::kBad;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

/// Calls `each(line, raw)` for every line the checker reads in `text`:
/// the line as the reader hands it out (its kept bytes and tildes), and
/// its bytes as they stand up to its CR or the end of the input.
template <typename Each>
void EachLine(std::string_view text, std::size_t input_end, Each each) {
  Io io;
  LineReader reader;
  AttachInputMemory(reader, text, "", kInBlockSize);
  LineRun run;
  Line line;
  std::uint64_t number = 0;
  while (NextLines(io, reader, {}, run, line) != Handed::kEnd) {
    ++number;
    std::size_t begin = static_cast<std::size_t>(line.offset);
    std::size_t end =
        RawLineEnd(text.substr(0, input_end), begin, line.text.size());
    each(number, line, text.substr(begin, end - begin));
  }
}

/// EachLine over the lines that `a` keeps of `text`: a line is looked
/// inside only where a fix may be, a command, or a text line that holds a
/// TAB, a link or a bad link; of a stretch of other lines only the last is
/// handed out, since all a plain text line does is open an entry. With
/// `commands_only`, the command lines alone. A line's tildes are not
/// handed out: its links are the analysis's.
template <typename Each>
void EachKeptLine(const Analysis& a, std::string_view text,
                  std::size_t input_end, bool commands_only, Each each) {
  Line line;
  auto plain = [&a](std::size_t i) {
    return a.kinds[i] == LineKind::kText && a.marks[i] == 0 &&
           a.line_lengths[i] < LineMax;
  };
  for (std::size_t i = 0; i < a.kinds.size(); ++i) {
    if (commands_only && a.kinds[i] == LineKind::kText) continue;
    // A plain text line only finds an entry open: of a stretch of them, the
    // last one says it for all.
    if (i + 1 < a.kinds.size() && plain(i) && plain(i + 1)) continue;
    auto begin = static_cast<std::size_t>(a.line_offsets[i]);
    std::size_t length = a.line_lengths[i];
    line.text = text.substr(begin, length);
    line.offset = begin;
    line.has_tab = (a.marks[i] & kTabMark) != 0;
    // Its links and bad link are the analysis's, not walked again: no
    // tildes are handed out.
    line.has_tilde = (a.marks[i] & (kLinkMark | kBadLinkMark)) != 0;
    std::size_t end = RawLineEnd(text.substr(0, input_end), begin, length);
    each(static_cast<std::uint64_t>(i + 1), line,
         text.substr(begin, end - begin));
  }
}

/// Fixes, by kind and line, that a plan leaves out: those that would bring
/// out a message.
using LeftOut = std::set<std::pair<FixKind, std::uint64_t>>;

class Planner {
 public:
  Planner(std::string_view text, const FixOptions& options, FixPlan& plan,
          const Analysis* kept, const LeftOut& left_out)
      : text_(text),
        options_(options),
        plan_(plan),
        kept_(kept),
        left_out_(left_out) {
    std::size_t stop = text.find(kEndOfInput);
    input_end_ = stop == std::string_view::npos ? text.size() : stop;
  }

  void Run() {
    if (options_.On(FixKind::kTargetCase)) FindDefinitions();
    Lines([&](std::uint64_t number, const Line& line, std::string_view raw) {
      OnLine(number, line, raw);
    });
    if (entry_.open && Makes(FixKind::kMissingEnd, last_line_)) {
      bool ended = input_end_ == 0 || text_[input_end_ - 1] == kCr ||
                   (input_end_ >= 2 && text_[input_end_ - 2] == kCr &&
                    text_[input_end_ - 1] == kLf);
      std::string end = ended ? "" : std::string(kLineEnd);
      end += kEndCommand;
      end += kLineEnd;
      Add(input_end_, input_end_, std::move(end), FixKind::kMissingEnd,
          last_line_);
    }
    std::stable_sort(plan_.edits.begin(), plan_.edits.end(),
                     [](const FixEdit& a, const FixEdit& b) {
                       return a.begin < b.begin ||
                              (a.begin == b.begin && a.end < b.end);
                     });
  }

 private:
  /// The topics that entries define once command-case has mended them, by
  /// their names with ASCII letters in lower case.
  /// Calls `each` for each line, as EachLine: from the kept lines when
  /// there are some, else read from the text.
  template <typename Each>
  void Lines(Each each, bool commands_only = false) {
    if (kept_ != nullptr) {
      EachKeptLine(*kept_, text_, input_end_, commands_only, each);
    } else {
      EachLine(text_, input_end_, each);
    }
  }

  /// Whether the plan makes a fix of `kind` on `line`: asked for, and not
  /// left out. A fix left out leaves the line as it is for what follows.
  bool Makes(FixKind kind, std::uint64_t line) const {
    return options_.On(kind) && !left_out_.contains({kind, line});
  }

  void FindDefinitions() {
    Lines(
        [&](std::uint64_t number, const Line& line, std::string_view) {
          std::string_view kept = line.text;
          if (KindOf(kept) == LineKind::kText ||
              CommandAfterFix(kept, Makes(FixKind::kCommandCase, number)) !=
                  Command::kEntry) {
            return;
          }
          std::string key(TopicKey(EntryNameOf(kept)));
          by_lower_[LowerAscii(key)].insert(key);
          defined_.insert(std::move(key));
        },
        true);
  }

  void Add(std::uint64_t begin, std::uint64_t end, std::string text,
           FixKind kind, std::uint64_t line) {
    plan_.edits.push_back({begin, end, std::move(text), kind, line});
  }

  void Leave(FixKind kind, std::uint64_t line, std::string why) {
    plan_.left.push_back({kind, line, std::move(why)});
  }

  void OnLine(std::uint64_t number, const Line& line, std::string_view raw) {
    last_line_ = number;
    std::string_view kept = line.text;
    std::uint64_t at = line.offset;
    if (KindOf(kept) != LineKind::kText) {
      bool command_case = Makes(FixKind::kCommandCase, number);
      // The entry state follows the command as the fixes leave it.
      LineKind fixed = LineKind::kBadCommand;
      switch (CommandAfterFix(kept, command_case)) {
        case Command::kEntry:
          if (entry_.open && Makes(FixKind::kEndBeforeEntry, number)) {
            Add(at, at, std::string(kEndCommand) + std::string(kLineEnd),
                FixKind::kEndBeforeEntry, number);
          }
          if (KindOf(kept) != LineKind::kEntry) {
            Add(at, at + kEntryCommand.size(), std::string(kEntryCommand),
                FixKind::kCommandCase, number);
          }
          fixed = LineKind::kEntry;
          break;
        case Command::kEnd:
          fixed = LineKind::kEnd;
          break;
        case Command::kMisspeltEnd:
          Add(at, at + raw.size(), std::string(kEndCommand),
              FixKind::kCommandCase, number);
          fixed = LineKind::kEnd;
          break;
        case Command::kBad:
          break;
      }
      entry_.Apply(fixed, false);
      return;
    }
    // A text line's bad link, kept, ends its handling first.
    bool keeps_bad_link =
        (line.has_tab || line.has_tilde) && !TextLine(number, line, raw);
    entry_.Apply(LineKind::kText, keeps_bad_link);
  }

  /// Edits for a text line; false when a bad link stays in it.
  bool TextLine(std::uint64_t number, const Line& line, std::string_view raw) {
    std::string_view kept = line.text;
    std::uint64_t at = line.offset;
    // The link walk: targets, for target-case and to keep TABs out of
    // them, and where a bad link opens, for stray-tilde.
    // One list for every line: a line's links are many lines' allocations
    // otherwise.
    std::vector<LinkPiece>& links = links_;
    links.clear();
    std::size_t bad_link_at = LineMax;
    if (line.has_tilde && kept_ != nullptr) {
      // The analysis walked the line: its links, by the line's bytes.
      const std::vector<LinkSite>& sites = kept_->links;
      while (kept_link_ < sites.size() && sites[kept_link_].line < number) {
        ++kept_link_;
      }
      for (; kept_link_ < sites.size() && sites[kept_link_].line == number;
           ++kept_link_) {
        LinkPiece piece;
        piece.kind = LinkPieceKind::kLink;
        piece.target_begin = sites[kept_link_].target_begin - at;
        piece.target_end = sites[kept_link_].target_end - at;
        links.push_back(piece);
      }
      if (std::uint8_t bad = kept_->bad_link[number - 1]; bad != 0) {
        bad_link_at = bad - 1U;
      }
    } else if (line.has_tilde) {
      LinkWalk walk(kept, line.tildes);
      while (!walk.done) {
        LinkPiece piece = NextLinkPiece(walk);
        if (piece.kind == LinkPieceKind::kLink) links.push_back(piece);
        if (piece.kind == LinkPieceKind::kBadLink) bad_link_at = piece.text_end;
      }
    }
    std::size_t length = raw.size();
    if (Makes(FixKind::kTabs, number) && line.has_tab) {
      length = Tabs(number, at, raw, links);
    }
    if (Makes(FixKind::kTargetCase, number)) {
      for (const LinkPiece& l : links) TargetCase(number, at, kept, l);
    }
    if (bad_link_at == LineMax) return true;
    if (!Makes(FixKind::kStrayTilde, number)) return false;
    std::vector<std::size_t> stray;
    for (std::size_t i = bad_link_at; i < kept.size(); ++i) {
      if (kept[i] == kTilde) stray.push_back(i);
    }
    if (length + stray.size() > LineMax) {
      Leave(FixKind::kStrayTilde, number,
            "an escaped tilde would make the line longer than 255 bytes");
      return false;
    }
    for (std::size_t i : stray) {
      Add(at + i, at + i, std::string(1, kBackslash), FixKind::kStrayTilde,
          number);
    }
    return true;
  }

  /// Edits for the TABs of a text line; returns the line's length after
  /// them.
  std::size_t Tabs(std::uint64_t number, std::uint64_t at, std::string_view raw,
                   const std::vector<LinkPiece>& links) {
    if (raw.size() > LineMax) {
      Leave(FixKind::kTabs, number,
            "the line is longer than 255 bytes already");
      return raw.size();
    }
    for (const LinkPiece& l : links) {
      if (raw.substr(l.target_begin, l.target_end - l.target_begin)
              .find(kTab) != std::string_view::npos) {
        Leave(FixKind::kTabs, number,
              "a TAB in a link's target is part of the topic's name");
        return raw.size();
      }
    }
    std::size_t width = options_.tab_width;
    std::size_t column = 0;
    std::vector<FixEdit> edits;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != kTab) {
        ++column;
        continue;
      }
      std::size_t blanks = width - column % width;
      edits.push_back({at + i, at + i + 1, std::string(blanks, ' '),
                       FixKind::kTabs, number});
      column += blanks;
    }
    if (column > LineMax) {
      Leave(FixKind::kTabs, number,
            "blanks for its TABs would make the line longer than 255 bytes");
      return raw.size();
    }
    for (FixEdit& e : edits) plan_.edits.push_back(std::move(e));
    return column;
  }

  void TargetCase(std::uint64_t number, std::uint64_t at, std::string_view kept,
                  const LinkPiece& l) {
    std::string_view key =
        TopicKey(kept.substr(l.target_begin, l.target_end - l.target_begin));
    if (key.empty() || defined_.contains(key)) return;
    auto it = by_lower_.find(LowerAscii(key));
    if (it == by_lower_.end() || it->second.size() != 1) return;
    // Only the letters that differ change: every other byte, in whatever
    // encoding, stays as it stands.
    const std::string& topic = *it->second.begin();
    for (std::size_t i = 0; i < key.size();) {
      if (key[i] == topic[i]) {
        ++i;
        continue;
      }
      std::size_t run = i;
      while (i < key.size() && key[i] != topic[i]) ++i;
      Add(at + l.target_begin + run, at + l.target_begin + i,
          topic.substr(run, i - run), FixKind::kTargetCase, number);
    }
  }

  std::string_view text_;
  const FixOptions& options_;
  FixPlan& plan_;
  const Analysis* kept_;
  const LeftOut& left_out_;
  std::size_t input_end_ = 0;
  /// The checker's entry state, over the file as the fixes leave it.
  EntryState entry_;
  std::uint64_t last_line_ = 0;
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };
  std::unordered_set<std::string, KeyHash, std::equal_to<>> defined_;
  std::vector<LinkPiece> links_;
  /// The first of the kept analysis's links not behind the line planned.
  std::size_t kept_link_ = 0;
  std::map<std::string, std::set<std::string>> by_lower_;
};

}  // namespace

FixOptions DefaultFixes() {
  FixOptions options;
  for (const FixInfo& info : kFixCatalog) {
    options.enabled[static_cast<std::size_t>(info.kind)] = info.by_default;
  }
  return options;
}

bool ParseFixNames(std::string_view names, FixOptions& options,
                   std::string& error) {
  if (names.empty()) {
    std::size_t tab_width = options.tab_width;
    options = DefaultFixes();
    options.tab_width = tab_width;
    return true;
  }
  while (!names.empty()) {
    std::size_t comma = names.find(',');
    std::string_view name = names.substr(0, comma);
    bool known = false;
    for (const FixInfo& info : kFixCatalog) {
      if (name == info.name || name == info.mends) {
        options.enabled[static_cast<std::size_t>(info.kind)] = true;
        known = true;
      }
    }
    if (!known) {
      error = "no fix is named '" + std::string(name) + "' (";
      for (std::size_t i = 0; i < std::size(kFixCatalog); ++i) {
        error += kFixCatalog[i].name;
        error += i + 1 == std::size(kFixCatalog) ? ")" : ", ";
      }
      return false;
    }
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  return true;
}

namespace {

/// A message as "was it there before" compares it: its kind, and what it
/// quotes (a name, a line) in ASCII lower case, as target-case mends a
/// name's letters; how often each is there counts. Lines move as fixes
/// insert an .END, and entries begin as command-case mends an .entry:
/// neither is part of it.
using MessageId = std::pair<MessageKind, std::string>;
using MessageIds = std::map<MessageId, std::size_t>;

MessageIds IdsOf(const Analysis& a, std::string_view bytes) {
  MessageIds ids;
  for (const KeptMessage& m : a.messages) {
    ++ids[{m.kind, LowerAscii(QuotedOf(a, bytes, m))}];
  }
  return ids;
}

/// A message of `now` that `before` has not as often, or none.
const MessageId* NewIn(const MessageIds& now, const MessageIds& before) {
  for (const auto& [id, count] : now) {
    auto it = before.find(id);
    if (it == before.end() || it->second < count) return &id;
  }
  return nullptr;
}

/// The changes that undo `changes` (as ReanalyzeMany takes them) of the
/// text they made.
std::vector<ByteChange> Undoing(const std::vector<ByteChange>& changes) {
  std::vector<ByteChange> undo;
  undo.reserve(changes.size());
  std::int64_t shift = 0;
  for (const ByteChange& c : changes) {
    auto begin =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(c.begin) + shift);
    undo.push_back(
        {begin, begin + (c.new_end - c.begin), begin + (c.old_end - c.begin)});
    shift += static_cast<std::int64_t>(c.new_end) -
             static_cast<std::int64_t>(c.old_end);
  }
  return undo;
}

/// The changes that `edits` (on one text, in order) make of it.
std::vector<ByteChange> ChangesOf(const std::vector<FixEdit>& edits) {
  std::vector<ByteChange> changes;
  changes.reserve(edits.size());
  for (const FixEdit& e : edits) {
    changes.push_back({e.begin, e.end, e.begin + e.text.size()});
  }
  return changes;
}

/// The messages of one part of a text that the checker decides line by
/// line: from an .ENTRY line (or the text's start) up to the next, since
/// each .ENTRY line sets the entry state anew. The topic table's messages
/// are the whole text's.
struct PartIds {
  std::vector<MessageId> ids;
  std::size_t tab_lines = 0;
  bool open_at_end = false;
};

/// The parts of a text, the first of them the lines before the first
/// entry and each other begun by an entry's .ENTRY line, and the text's TAB
/// lines.
struct Ledger {
  std::vector<PartIds> parts;
  std::size_t tab_lines = 0;
};

/// Part `k`'s messages in the text `a` analyses, as Decide makes them.
PartIds IdsOfPart(const Analysis& a, std::string_view text, std::size_t k) {
  enum class State { kOutside, kEmpty, kWithText };
  std::size_t begin =
      k == 0 ? 0 : static_cast<std::size_t>(a.entries[k - 1].line - 1);
  std::size_t end = k < a.entries.size()
                        ? static_cast<std::size_t>(a.entries[k].line - 1)
                        : a.kinds.size();
  PartIds part;
  auto say = [&](MessageKind kind, Quote quote, std::size_t index) {
    KeptMessage m;
    m.kind = kind;
    m.quote = quote;
    m.index = static_cast<std::uint32_t>(index);
    part.ids.emplace_back(kind, LowerAscii(QuotedOf(a, text, m)));
  };
  State open = k == 0 ? State::kOutside : State::kEmpty;
  for (std::size_t i = k == 0 ? begin : begin + 1; i < end; ++i) {
    switch (a.kinds[i]) {
      case LineKind::kText:
        if ((a.marks[i] & kTabMark) != 0) ++part.tab_lines;
        if ((a.marks[i] & kBadLinkMark) != 0) {
          say(MessageKind::kBadLink, Quote::kNothing, 0);
        } else {
          if (open == State::kOutside) {
            say(MessageKind::kTextOutside, Quote::kNothing, 0);
          }
          open = State::kWithText;
        }
        break;
      case LineKind::kEntry:
        break;
      case LineKind::kEnd:
        if (open == State::kOutside) {
          say(MessageKind::kUnexpectedEnd, Quote::kNothing, 0);
        } else if (open == State::kEmpty) {
          say(MessageKind::kEmptyEntry, Quote::kEntryName, k - 1);
        }
        open = State::kOutside;
        break;
      case LineKind::kBadCommand:
        say(MessageKind::kBadCommand, Quote::kLine, i);
        break;
    }
  }
  part.open_at_end = open != State::kOutside;
  return part;
}

Ledger LedgerOf(const Analysis& a, std::string_view text) {
  Ledger ledger;
  ledger.parts.reserve(a.entries.size() + 1);
  for (std::size_t k = 0; k <= a.entries.size(); ++k) {
    ledger.parts.push_back(IdsOfPart(a, text, k));
    ledger.tab_lines += ledger.parts.back().tab_lines;
  }
  return ledger;
}

/// The part that line `i` (from 0) is in.
std::size_t PartOf(const Analysis& a, std::size_t i) {
  auto after = std::upper_bound(
      a.entries.begin(), a.entries.end(), static_cast<Counter>(i + 1),
      [](Counter line, const EntrySite& e) { return line < e.line; });
  return static_cast<std::size_t>(after - a.entries.begin());
}

/// Keeps of `plan`'s edits those that bring out no message the text did
/// not have: the edits of one kind on one line make one fix; fixes are
/// taken in file order, a run of them at once while together they bring
/// out none, and a run that does is split until the fix that does is
/// found, which is left, with the message it would bring out. `base` is
/// the text the edits are on, which `analysis` analyses. Each attempt
/// reads again only the lines its fixes are on (ReanalyzeMany), and one
/// that brings out a message is read back. Once one has, the attempts of
/// the split decide again only the parts of the text their lines are in,
/// and the whole text's counts, while the entries and links they read are
/// those they replace. On return `analysis` analyses the text with the
/// fixes kept, which is in `plan.made` when there are some.
std::vector<FixLeft> KeepWhatImproves(std::string_view base, Analysis& analysis,
                                      FixPlan& plan) {
  plan.made.reset();
  plan.made_analysis.reset();
  if (plan.edits.empty()) return {};
  std::vector<std::pair<std::size_t, std::size_t>> fixes;
  for (std::size_t i = 0; i < plan.edits.size();) {
    std::size_t j = i + 1;
    while (j < plan.edits.size() && plan.edits[j].kind == plan.edits[i].kind &&
           plan.edits[j].line == plan.edits[i].line) {
      ++j;
    }
    fixes.emplace_back(i, j);
    i = j;
  }
  // The text with the fixes taken so far: `base` until one is.
  std::string made;
  std::string_view current = base;
  MessageIds ids = IdsOf(analysis, current);
  std::vector<bool> taken(fixes.size(), false);
  std::string trial;
  std::vector<ByteChange> changes;
  // The parts' messages, once the split begins; and whether the analysis's
  // decisions are behind its lines (the parts decided instead).
  std::optional<Ledger> ledger;
  bool undecided = false;
  // Makes fixes [lo, hi) on the current text, which has those taken before
  // them, and reads the lines they are on again: the first message that is
  // new, or null, when the trial is kept. An edit stands in the current
  // text where it stands in `base`, moved by the taken edits before it.
  auto attempt = [&](std::size_t lo,
                     std::size_t hi) -> std::optional<MessageId> {
    changes.clear();
    trial.clear();
    trial.reserve(current.size() + 64);
    std::int64_t shift = 0;
    std::size_t copied = 0;
    for (std::size_t f = 0; f < fixes.size(); ++f) {
      bool tried = !taken[f] && f >= lo && f < hi;
      if (!taken[f] && !tried) continue;
      for (std::size_t i = fixes[f].first; i < fixes[f].second; ++i) {
        const FixEdit& e = plan.edits[i];
        if (tried) {
          auto begin = static_cast<std::size_t>(
              static_cast<std::int64_t>(e.begin) + shift);
          auto end = static_cast<std::size_t>(static_cast<std::int64_t>(e.end) +
                                              shift);
          trial.append(current, copied, begin - copied);
          trial += e.text;
          copied = end;
          changes.push_back({begin, end, begin + e.text.size()});
        } else {
          shift += static_cast<std::int64_t>(e.text.size()) -
                   static_cast<std::int64_t>(e.end - e.begin);
        }
      }
    }
    trial.append(current.substr(copied));
    // Decided at once while the decisions are the text's; else as below.
    Reread reread =
        ReanalyzeMany(analysis, trial, changes, !ledger && !undecided);
    if (ledger && reread.same_mentions) {
      // The topic table decides as before: what changes is the parts the
      // lines read are in, and the counts of the whole text.
      std::map<MessageId, std::int64_t> delta;
      std::vector<std::pair<std::size_t, PartIds>> redone;
      std::size_t tab_lines = ledger->tab_lines;
      const std::size_t last_part = ledger->parts.size() - 1;
      bool open_at_end = ledger->parts[last_part].open_at_end;
      for (const auto& [first, last] : reread.lines) {
        std::size_t from = PartOf(analysis, first > 0 ? first - 1 : 0);
        std::size_t to = PartOf(analysis, last > first ? last - 1 : first);
        for (std::size_t k = from; k <= to; ++k) {
          if (!redone.empty() && redone.back().first >= k) continue;
          PartIds now = IdsOfPart(analysis, trial, k);
          const PartIds& was = ledger->parts[k];
          // Most parts read again say what they said, in the same order.
          if (now.ids != was.ids) {
            for (const MessageId& id : was.ids) --delta[id];
            for (const MessageId& id : now.ids) ++delta[id];
          }
          tab_lines = tab_lines - was.tab_lines + now.tab_lines;
          if (k == last_part) open_at_end = now.open_at_end;
          redone.emplace_back(k, std::move(now));
        }
      }
      if ((ledger->tab_lines > 0) != (tab_lines > 0)) {
        delta[{MessageKind::kTabs, ""}] += tab_lines > 0 ? 1 : -1;
      }
      if (ledger->parts[last_part].open_at_end != open_at_end) {
        delta[{MessageKind::kMissingEnd, ""}] += open_at_end ? 1 : -1;
      }
      for (const auto& [id, count] : delta) {
        if (count > 0) {
          MessageId fresh = id;
          ReanalyzeMany(analysis, current, Undoing(changes), false);
          return fresh;
        }
      }
      for (const auto& [id, count] : delta) {
        if (count == 0) continue;
        std::size_t& n = ids[id];
        n = static_cast<std::size_t>(static_cast<std::int64_t>(n) + count);
        if (n == 0) ids.erase(id);
      }
      for (auto& [k, now] : redone) ledger->parts[k] = std::move(now);
      ledger->tab_lines = tab_lines;
      undecided = true;
    } else {
      if (ledger || undecided) Redecide(analysis);
      MessageIds now = IdsOf(analysis, trial);
      if (const MessageId* fresh = NewIn(now, ids)) {
        MessageId id = *fresh;
        ReanalyzeMany(analysis, current, Undoing(changes), false);
        // The split begins: its attempts decide part by part.
        if (!ledger) ledger = LedgerOf(analysis, current);
        undecided = true;
        return id;
      }
      ids = std::move(now);
      undecided = false;
      if (ledger) ledger = LedgerOf(analysis, trial);
    }
    made.swap(trial);
    current = made;
    return std::nullopt;
  };
  std::vector<FixLeft> left;
  // Each attempt decides the whole text's messages again: a source where
  // very many fixes would bring out messages leaves the rest of them
  // unmade rather than take hours.
  constexpr std::size_t kMostAttempts = 256;
  std::size_t attempts = 0;
  auto take = [&](auto& self, std::size_t lo, std::size_t hi) -> void {
    if (++attempts > kMostAttempts) {
      for (std::size_t f = lo; f < hi; ++f) {
        const FixEdit& e = plan.edits[fixes[f].first];
        left.push_back({e.kind, e.line,
                        "too many fixes of this source would bring out "
                        "messages to check each one"});
      }
      return;
    }
    std::optional<MessageId> fresh = attempt(lo, hi);
    if (!fresh) {
      for (std::size_t f = lo; f < hi; ++f) taken[f] = true;
      return;
    }
    if (hi - lo == 1) {
      const FixEdit& e = plan.edits[fixes[lo].first];
      left.push_back({e.kind, e.line,
                      "it would bring out a message that is not there (" +
                          std::string(KindInfo(fresh->first).id) + ")"});
      return;
    }
    std::size_t mid = lo + (hi - lo) / 2;
    self(self, lo, mid);
    self(self, mid, hi);
  };
  take(take, 0, fixes.size());
  // A fix left may improve the text once the fixes after it are taken (a
  // TAB mended before another is): each is tried again, until none is.
  for (bool again = true; again;) {
    again = false;
    for (std::size_t f = 0; f < fixes.size() && attempts < kMostAttempts; ++f) {
      if (taken[f]) continue;
      ++attempts;
      if (!attempt(f, f + 1)) {
        taken[f] = true;
        again = true;
      }
    }
  }
  std::erase_if(left, [&](const FixLeft& l) {
    for (std::size_t f = 0; f < fixes.size(); ++f) {
      const FixEdit& e = plan.edits[fixes[f].first];
      if (taken[f] && e.kind == l.kind && e.line == l.line) return true;
    }
    return false;
  });
  std::vector<FixEdit> kept;
  for (std::size_t f = 0; f < fixes.size(); ++f) {
    if (!taken[f]) continue;
    for (std::size_t e = fixes[f].first; e < fixes[f].second; ++e) {
      kept.push_back(std::move(plan.edits[e]));
    }
  }
  plan.edits = std::move(kept);
  if (undecided) Redecide(analysis);
  if (!plan.edits.empty()) plan.made = std::move(made);
  return left;
}

/// Plans the fixes of `text`, which `analysis` analyses, and keeps those
/// that improve it; a fix left out changes what the planner makes of the
/// lines after it, so the plan is made again without it until no fix it
/// makes is left out. The text with the kept fixes made, and its analysis,
/// go to `plan.made` and `plan.made_analysis`.
void PlanWhatImproves(std::string_view text, Analysis analysis,
                      const FixOptions& options, FixPlan& plan) {
  LeftOut left_out;
  std::vector<FixLeft> refused;
  std::vector<FixLeft> planned_left = std::move(plan.left);
  // Each round leaves out one fix more at least, and checks the whole text
  // up to a few hundred times: a bound on the rounds keeps a source where
  // fix after fix is left from taking hours. The edits kept by the last
  // round bring out no message either way.
  constexpr int kMostRounds = 8;
  for (int round = 0; round < kMostRounds; ++round) {
    if (plan.made) {
      // The edits kept were planned with the fixes since left out: the
      // analysis is of the text again, to plan again.
      ReanalyzeMany(analysis, text, Undoing(ChangesOf(plan.edits)));
      plan.made.reset();
    }
    plan.edits.clear();
    plan.left = planned_left;
    Planner(text, options, plan, &analysis, left_out).Run();
    std::vector<FixLeft> now = KeepWhatImproves(text, analysis, plan);
    bool more = false;
    for (FixLeft& l : now) {
      more = left_out.insert({l.kind, l.line}).second || more;
      refused.push_back(std::move(l));
    }
    if (!more) break;
  }
  if (plan.made) {
    plan.made_analysis = std::make_shared<Analysis>(std::move(analysis));
  }
  for (FixLeft& l : refused) plan.left.push_back(std::move(l));
  std::stable_sort(
      plan.left.begin(), plan.left.end(),
      [](const FixLeft& x, const FixLeft& y) { return x.line < y.line; });
}

/// PlanFixes on `bytes`, which `a` analyses.
FixPlan PlanFrom(Analysis a, std::string_view bytes, const FixOptions& options);

}  // namespace

FixPlan PlanFixes(std::string_view bytes, const FixOptions& options) {
  FixPlan plan;
  std::string_view text = bytes;
  if (options.On(FixKind::kLineEnds) &&
      bytes.find(kCr) == std::string_view::npos &&
      bytes.find(kLf) != std::string_view::npos) {
    plan.line_ends = true;
    plan.base.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
      if (c == kLf) plan.base += kCr;
      plan.base += c;
    }
    text = plan.base;
  }
  // The line ends are made first, whatever they bring out: a text read as
  // one line has its faults hidden, not mended. The fixes are planned from
  // the analysis that checks them.
  PlanWhatImproves(text, Analyze(text), options, plan);
  return plan;
}

FixPlan PlanFixes(const Analysis& a, std::string_view bytes,
                  const FixOptions& options) {
  return PlanFrom(a, bytes, options);
}

namespace {

FixPlan PlanFrom(Analysis a, std::string_view bytes,
                 const FixOptions& options) {
  FixPlan plan;
  if (options.On(FixKind::kLineEnds) &&
      bytes.find(kCr) == std::string_view::npos) {
    // Planned on the text with CR LF, which the analysis did not read.
    return PlanFixes(bytes, options);
  }
  PlanWhatImproves(bytes, std::move(a), options, plan);
  return plan;
}

}  // namespace

std::string ApplyFixes(const FixPlan& plan, std::string_view bytes) {
  std::string_view base = plan.line_ends ? std::string_view(plan.base) : bytes;
  std::string fixed;
  fixed.reserve(base.size() + plan.edits.size() * 8);
  std::size_t at = 0;
  for (const FixEdit& e : plan.edits) {
    fixed.append(base, at, static_cast<std::size_t>(e.begin) - at);
    fixed += e.text;
    at = static_cast<std::size_t>(e.end);
  }
  fixed.append(base, at);
  return fixed;
}

FixResult FixToTheEnd(std::string_view bytes, const FixOptions& options,
                      const Analysis* kept) {
  FixResult r;
  r.made.assign(std::size(kFixCatalog), 0);
  // The text as the rounds have made it: `bytes` itself until one changes
  // it, so that a large source is not copied before it is fixed.
  std::string_view fixed = bytes;
  // Each round makes fixes, and none undoes another's: a few rounds end
  // it; the bound only keeps a fault in the planner from looping.
  constexpr std::size_t kMostRounds = 16;
  // The analysis of the text, when a round's check made one.
  std::shared_ptr<Analysis> made;
  for (; r.rounds < kMostRounds; ++r.rounds) {
    FixPlan plan = made != nullptr ? PlanFrom(std::move(*made), fixed, options)
                   : r.rounds == 0 && kept != nullptr
                       ? PlanFixes(*kept, fixed, options)
                       : PlanFixes(fixed, options);
    r.left = plan.left;
    if (!plan.Changes()) break;
    for (const FixEdit& e : plan.edits) {
      ++r.made[static_cast<std::size_t>(e.kind)];
    }
    if (plan.line_ends) {
      r.made[static_cast<std::size_t>(FixKind::kLineEnds)] +=
          static_cast<std::size_t>(std::count(fixed.begin(), fixed.end(), kLf));
    }
    std::string next =
        plan.made ? std::move(*plan.made) : ApplyFixes(plan, fixed);
    made = std::move(plan.made_analysis);
    plan.made.reset();
    if (r.rounds == 0) r.first = std::move(plan);
    r.fixed = std::move(next);
    fixed = r.fixed;
  }
  if (r.rounds == 0) r.fixed = std::string(bytes);
  return r;
}

}  // namespace topicvet
