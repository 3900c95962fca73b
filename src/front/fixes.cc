#include "front/fixes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "front/document.h"
#include "front/fix_lines.h"
#include "front/hints.h"
#include "io/ascii.h"
#include "io/help_syntax.h"
#include "io/keyed_hash.h"
#include "io/line_reader.h"
#include "io/types.h"
#include "run/memory_run.h"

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

/// Fixes, by kind and line: those a plan leaves out, as they would bring
/// out a message, or those whose leaving out would change what the planner
/// makes of other lines.
/// Looked up for nearly every line the planner reads, and holding as many
/// as the fixes left: hashed, not ordered.
class FixKeys {
 public:
  /// False when the fix was in already.
  bool insert(FixKind kind, std::uint64_t line) {
    return keys_.insert(KeyOf(kind, line)).second;
  }
  bool contains(FixKind kind, std::uint64_t line) const {
    return !keys_.empty() && keys_.contains(KeyOf(kind, line));
  }

 private:
  static std::uint64_t KeyOf(FixKind kind, std::uint64_t line) {
    return line * static_cast<std::uint64_t>(FixKind::kCount) +
           static_cast<std::uint64_t>(kind);
  }
  std::unordered_set<std::uint64_t> keys_;
};

class Planner {
 public:
  /// With `steering`, it receives the fixes planned whose leaving out
  /// would change what the planner makes of another line: the others, left
  /// out, leave the rest of the plan as it is.
  Planner(std::string_view text, const FixOptions& options, FixPlan& plan,
          const Analysis* kept, const FixKeys& left_out,
          FixKeys* steering = nullptr)
      : text_(text),
        options_(options),
        plan_(plan),
        kept_(kept),
        left_out_(left_out),
        steering_(steering) {
    if (steering_ != nullptr) *steering_ = FixKeys();
    std::size_t stop = text.find(kEndOfInput);
    input_end_ = stop == std::string_view::npos ? text.size() : stop;
  }

  /// The lines Run read.
  std::uint64_t lines() const { return last_line_; }

  void Run() {
    if (options_.On(FixKind::kTargetCase)) FindDefinitions();
    Lines([&](std::uint64_t number, const Line& line, std::string_view raw) {
      OnLine(number, line, raw);
    });
    Asks();
    if (EndsInsideAnEntry(entry_) && Makes(FixKind::kMissingEnd, last_line_)) {
      bool ended = input_end_ == 0 || text_[input_end_ - 1] == kCr ||
                   (input_end_ >= 2 && text_[input_end_ - 2] == kCr &&
                    text_[input_end_ - 1] == kLf);
      std::string end = ended ? "" : std::string(kLineEnd);
      end += kEndCommand;
      end += kLineEnd;
      Add(input_end_, input_end_, std::move(end), FixKind::kMissingEnd,
          last_line_);
    }
    auto before = [](const FixEdit& a, const FixEdit& b) {
      return a.begin < b.begin || (a.begin == b.begin && a.end < b.end);
    };
    // Edits are made in the order of their lines, and mostly of their
    // bytes: a sort of millions of them in order already would move each
    // as many times as it is deep.
    if (!std::is_sorted(plan_.edits.begin(), plan_.edits.end(), before)) {
      std::stable_sort(plan_.edits.begin(), plan_.edits.end(), before);
    }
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
    return options_.On(kind) && !left_out_.contains(kind, line);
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
          defined_.Intern(key);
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

  /// Notes that the fix of `kind` on `line`, left out, changes what the
  /// planner makes of another line.
  void Steers(FixKind kind, std::uint64_t line) {
    if (steering_ != nullptr) steering_->insert(kind, line);
  }

  // All the planner asks of the entry state is whether an entry is open,
  // at an .ENTRY line and at the input's end. A fix that makes a line an
  // .END, or a text line, may leave that apart, left out; but a line whose
  // kind no fix decides, a text line or an .END, sets the state alike
  // either way. So such fixes steer only when no such line stands between
  // them and the next question, however many of them are left out.

  /// Notes a fix that decides its line's kind for the entry state, as
  /// `made` or, left out, as `unmade`. Where nothing since the last line
  /// that settles the state is unsettled, the state before the line is
  /// the same whatever is left out: the fix then unsettles it only if the
  /// two kinds leave an entry open after it in one case alone.
  void Unsettles(FixKind kind, std::uint64_t line, EntryLine made,
                 EntryLine unmade) {
    if (steering_ == nullptr) return;
    if (unsettled_.empty() &&
        EndsInsideAnEntry(StepEntryState(entry_, made).after) ==
            EndsInsideAnEntry(StepEntryState(entry_, unmade).after)) {
      return;
    }
    unsettled_.emplace_back(kind, line);
  }
  /// A line whose kind no fix decides: the state after it is the same
  /// whatever was left out before it.
  void Settles() { unsettled_.clear(); }
  /// The planner asks whether an entry is open.
  void Asks() {
    for (const auto& [kind, line] : unsettled_) Steers(kind, line);
    unsettled_.clear();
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
          if (entry_ != EntryOpen::kOutside &&
              Makes(FixKind::kEndBeforeEntry, number)) {
            Add(at, at, std::string(kEndCommand) + std::string(kLineEnd),
                FixKind::kEndBeforeEntry, number);
          }
          if (KindOf(kept) != LineKind::kEntry) {
            Add(at, at + kEntryCommand.size(), std::string(kEntryCommand),
                FixKind::kCommandCase, number);
            // An entry it opens, and a topic it defines.
            Steers(FixKind::kCommandCase, number);
          }
          Asks();
          fixed = LineKind::kEntry;
          break;
        case Command::kEnd:
          Settles();
          fixed = LineKind::kEnd;
          break;
        case Command::kMisspeltEnd:
          Add(at, at + raw.size(), std::string(kEndCommand),
              FixKind::kCommandCase, number);
          Unsettles(FixKind::kCommandCase, number, EntryLine::kEnd,
                    EntryLine::kBadCommand);
          fixed = LineKind::kEnd;
          break;
        case Command::kBad:
          break;
      }
      entry_ = StepEntryState(entry_, EntryLineOf(fixed, false)).after;
      return;
    }
    // A text line's bad link, kept, ends its handling first.
    std::size_t unsettled = unsettled_.size();
    bool keeps_bad_link =
        (line.has_tab || line.has_tilde) && !TextLine(number, line, raw);
    // Text, unless a tilde's fix decides it.
    if (!keeps_bad_link && unsettled_.size() == unsettled) Settles();
    entry_ =
        StepEntryState(entry_, EntryLineOf(LineKind::kText, keeps_bad_link))
            .after;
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
    // The line's length, which its TABs make, decides its tildes' fix.
    if (length != raw.size()) Steers(FixKind::kTabs, number);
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
    if (!stray.empty()) {
      Unsettles(FixKind::kStrayTilde, number, EntryLine::kText,
                EntryLine::kBadLinkText);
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
    // Made in the plan at once, and taken back when the line is too long.
    std::size_t planned = plan_.edits.size();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != kTab) {
        ++column;
        continue;
      }
      std::size_t blanks = width - column % width;
      Add(at + i, at + i + 1, std::string(blanks, ' '), FixKind::kTabs, number);
      column += blanks;
    }
    if (column > LineMax) {
      plan_.edits.resize(planned);
      Leave(FixKind::kTabs, number,
            "blanks for its TABs would make the line longer than 255 bytes");
      return raw.size();
    }
    return column;
  }

  void TargetCase(std::uint64_t number, std::uint64_t at, std::string_view kept,
                  const LinkPiece& l) {
    std::string_view key =
        TopicKey(kept.substr(l.target_begin, l.target_end - l.target_begin));
    if (key.empty() || defined_.Find(key) != TopicIds::kNone) return;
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
  const FixKeys& left_out_;
  FixKeys* steering_;
  /// The fixes that decide their lines' kinds since the last line whose
  /// kind none decides.
  std::vector<std::pair<FixKind, std::uint64_t>> unsettled_;
  std::size_t input_end_ = 0;
  /// The checker's entry state, over the file as the fixes leave it.
  EntryOpen entry_ = EntryOpen::kOutside;
  std::uint64_t last_line_ = 0;
  /// The topics defined, as the fixes leave the .ENTRY lines.
  TopicIds defined_;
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
/// Where hints count as messages (as topicvet-ci's report counts them
/// under --hints), a hint is one too, of a kind past the messages', and
/// quotes the bytes it is about.
using MessageIds = std::map<MessageId, std::size_t>;

/// The rule a message or hint of `id`'s kind belongs to, as the reports
/// name it.
std::string_view RuleOf(const MessageId& id) {
  if (id.first < kFirstHintId) {
    return KindInfo(static_cast<MessageKind>(id.first)).id;
  }
  return HintKindInfo(static_cast<HintKind>(id.first - kFirstHintId)).rule.id;
}

MessageIds IdsOf(const Analysis& a, std::string_view bytes, bool with_hints) {
  MessageIds ids;
  for (const KeptMessage& m : a.messages) {
    ++ids[IdOf(m.kind, LowerAscii(QuotedOf(a, bytes, m)))];
  }
  if (with_hints) {
    // No fix puts in a byte that the text's encoding may lack: a mended
    // target takes its entry's bytes but for ASCII letters' case, so the
    // encoding's hints are left out.
    for (const Hint& h : FindHints(a, bytes, {}, {})) {
      // Nor does a fix add a byte-order mark or take a CR away, as the
      // fixes' lines count hints: those hints quote whole lines, which any
      // fix on them changes.
      if (h.kind == HintKind::kByteOrderMark || h.kind == HintKind::kNoCr) {
        continue;
      }
      ++ids[{kFirstHintId + static_cast<int>(h.kind),
             LowerAscii(bytes.substr(h.begin, h.end - h.begin))}];
    }
  }
  return ids;
}

/// IdsOf, without hints, from the checker's own run on `text`.
MessageIds CheckedIdsOf(std::string_view text) {
  MemoryRunOptions options;
  options.keep_outputs = false;
  MessageIds ids;
  for (const MessageRecord& m : CheckInMemory(text, "", options).messages) {
    ++ids[IdOf(m.kind, LowerAscii(m.quoted))];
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

/// Whether a fix of `kind` brings out no message, whatever the text about
/// it: blanks for a text line's TABs change no line's kind, link or entry,
/// and the TAB warning, which quotes nothing, can only go. Only a hint,
/// which quotes a line's bytes, could tell them, where hints count.
bool BringsOutNothing(FixKind kind, bool count_hints) {
  return !count_hints && kind == FixKind::kTabs;
}

/// Fixes on lines cost far more a line than the whole text's reading:
/// fixes are tried on their lines first only where the text has this many
/// lines for each fix that needs a trial.
constexpr std::size_t kFewFixes = 16;

/// Keeps of `plan`'s edits on `base`, which `analysis` analyses, those that
/// bring out no message the text did not have. The edits of one kind on
/// one line make one fix. Fixes are taken in file order, a run of them at
/// once while together they bring out none, and a run that does is split
/// (Split) until the fix that does is found, which is left, with the
/// message it would bring out.
///
/// Once a run has brought out a message, each run is decided on the lines
/// it makes anew (FixLines), where every fix stands on one line; else on
/// the whole text. On return `analysis` analyses the text with the fixes
/// kept, which is in `plan.made` when there are some.
class FixChecker {
 public:
  FixChecker(std::string_view base, Analysis& analysis, FixPlan& plan,
             bool count_hints, bool lines_first, const MessageId* all_fresh)
      : base_(base),
        current_(base),
        analysis_(analysis),
        plan_(plan),
        count_hints_(count_hints),
        lines_first_(lines_first),
        all_fresh_(all_fresh) {
    for (std::size_t i = 0; i < plan.edits.size();) {
      std::size_t j = i + 1;
      while (j < plan.edits.size() &&
             plan.edits[j].kind == plan.edits[i].kind &&
             plan.edits[j].line == plan.edits[i].line) {
        ++j;
      }
      fixes_.emplace_back(i, j);
      i = j;
    }
    taken_.assign(fixes_.size(), false);
    synced_.assign(fixes_.size(), false);
    budget_ = kMostAttempts * (base.size() + kAttemptBytes);
  }

  std::vector<FixLeft> Run() {
    ids_ = IdsOf(analysis_, base_, count_hints_);
    // Fixes like some just left, and few beside the text's lines, are tried
    // on their lines from the first, rather than on a whole text that is
    // likely to be read back; so are fixes known to bring out a message
    // all at once, which are split at once.
    std::size_t tried = 0;
    for (std::size_t f = 0; f < fixes_.size(); ++f) tried += Inert(f) ? 0 : 1;
    if (all_fresh_ != nullptr ||
        (lines_first_ && tried * kFewFixes < analysis_.kinds.size())) {
      StartLines();
    }
    if (lines_) {
      if (all_fresh_ != nullptr) {
        Split(0, fixes_.size(), *all_fresh_);
      } else if (std::optional<MessageId> fresh = Attempt(0, fixes_.size())) {
        Split(0, fixes_.size(), *fresh);
      }
    } else {
      std::optional<MessageId> fresh = Whole(0, fixes_.size());
      if (!fresh) {
        // Most sources: every fix improves the text, and the one attempt
        // made and read it.
        KeepTaken();
        return {};
      }
      Redecide(analysis_);
      undecided_ = false;
      StartLines();
      Split(0, fixes_.size(), *fresh);
    }
    // A fix left may improve the text once the fixes after it are taken (a
    // TAB mended before another is): each is tried again, until none is.
    for (bool again = true; again;) {
      again = false;
      for (std::size_t f = 0; f < fixes_.size() && !OutOfBudget(); ++f) {
        if (!taken_[f] && !Attempt(f, f + 1)) again = true;
      }
    }
    // A fix is its kind and line, whose edits may stand apart (TABs about
    // a target mended): one taken is the fix made.
    // Only the kinds and lines of fixes left are looked for: the fixes
    // taken may be millions.
    FixKeys left_keys;
    for (const auto& [f, why] : left_) {
      const FixEdit& e = plan_.edits[fixes_[f].first];
      left_keys.insert(e.kind, e.line);
    }
    FixKeys made_fixes;
    for (std::size_t f = 0; f < fixes_.size(); ++f) {
      const FixEdit& e = plan_.edits[fixes_[f].first];
      if (taken_[f] && left_keys.contains(e.kind, e.line)) {
        made_fixes.insert(e.kind, e.line);
      }
    }
    std::vector<FixLeft> left;
    for (const auto& [f, why] : left_) {
      const FixEdit& e = plan_.edits[fixes_[f].first];
      if (!made_fixes.contains(e.kind, e.line)) {
        left.push_back({e.kind, e.line, why});
      }
    }
    KeepTaken();
    return left;
  }

 private:
  /// Each attempt costs reading what it tries, and a little more: a source
  /// where very many fixes would bring out messages leaves the rest of
  /// them unmade once the attempts have read this many times its size,
  /// rather than take hours.
  static constexpr std::size_t kMostAttempts = 256;
  static constexpr std::size_t kAttemptBytes = 4096;
  /// What an attempt on lines costs beyond their bytes.
  static constexpr std::size_t kLineAttemptBytes = 64;
  /// How many times over the halving of runs tries the fixes, at most.
  static constexpr std::size_t kHalvings = 4;

  bool OutOfBudget() const { return spent_ > budget_; }

  void LeaveFor(std::size_t f, const MessageId& fresh) {
    left_.emplace_back(f, "it would bring out a message that is not there (" +
                              std::string(RuleOf(fresh)) + ")");
  }

  void LeaveUnchecked(std::size_t f) {
    left_.emplace_back(f,
                       "too many fixes of this source would bring out "
                       "messages to check each one");
  }

  /// The fixes of [lo, hi), which all at once brought out `fresh`: halved,
  /// each half taken as a run in turn, until the fix that brings it out is
  /// found. Fixes that need each other (a mended .entry and the links
  /// mended to it) stay together so. Once the halving has tried as many
  /// fixes as kHalvings times the plan's, a run still to halve is taken a
  /// fix at a time instead, each checked against the text with those taken
  /// before it: where fixes that bring out messages are dense, every run
  /// halves down to single fixes, and halving would try each fix as many
  /// times as it is deep.
  void Split(std::size_t lo, std::size_t hi, const MessageId& fresh) {
    if (hi - lo == 1) {
      LeaveFor(lo, fresh);
      return;
    }
    if (halved_ > kHalvings * fixes_.size()) {
      for (std::size_t f = lo; f < hi; ++f) {
        if (OutOfBudget()) {
          LeaveUnchecked(f);
        } else if (std::optional<MessageId> one = Attempt(f, f + 1)) {
          LeaveFor(f, *one);
        }
      }
      return;
    }
    std::size_t mid = lo + (hi - lo) / 2;
    Take(lo, mid);
    Take(mid, hi);
  }

  void Take(std::size_t lo, std::size_t hi) {
    if (OutOfBudget()) {
      for (std::size_t f = lo; f < hi; ++f) LeaveUnchecked(f);
      return;
    }
    halved_ += hi - lo;
    if (std::optional<MessageId> fresh = Attempt(lo, hi)) {
      Split(lo, hi, *fresh);
    }
  }

  /// Makes the fixes of [lo, hi) not taken yet, on the text with those
  /// taken before them: the first message that is new, or none, when they
  /// are taken.
  /// Keeps the text with the fixes taken on the base's lines, when each
  /// fix stands on one line: a run of fixes is then decided on the lines
  /// it makes anew, and the topics they mention.
  void StartLines() {
    FixLines lines(base_, analysis_, count_hints_);
    std::size_t count = analysis_.kinds.size();
    fix_line_.resize(fixes_.size());
    for (std::size_t f = 0; f < fixes_.size(); ++f) {
      // A fix's edits are mostly on the line the planner numbered.
      const FixEdit& first = plan_.edits[fixes_[f].first];
      std::size_t guess = static_cast<std::size_t>(first.line) - 1;
      std::size_t line = lines.LineOf(first.begin, first.end, guess);
      for (std::size_t e = fixes_[f].first; e < fixes_[f].second; ++e) {
        const FixEdit& edit = plan_.edits[e];
        if (lines.LineOf(edit.begin, edit.end, line) != line) line = count;
      }
      if (line == count) return;
      fix_line_[f] = line;
    }
    lines_.emplace(std::move(lines));
  }

  /// Attempt on the lines the fixes of [lo, hi) stand on.
  std::optional<MessageId> AttemptLines(std::size_t lo, std::size_t hi) {
    // The lines in file order, which is the lines' order, each made with
    // its fixes taken before and those tried, side by side in file order.
    made_lines_.clear();
    for (std::size_t f = lo; f < hi; ++f) {
      if (taken_[f] || Inert(f)) continue;
      std::size_t line = fix_line_[f];
      if (!made_lines_.empty() && made_lines_.back().first == line) continue;
      std::size_t first = f;
      while (first > 0 && fix_line_[first - 1] == line) --first;
      on_line_.clear();
      for (std::size_t g = first; g < fixes_.size() && fix_line_[g] == line;
           ++g) {
        if (taken_[g] || (g >= lo && g < hi)) on_line_.push_back(g);
      }
      // Halving tries most lines again with the same fixes.
      auto [kept, fresh] = line_bytes_.try_emplace(line);
      if (fresh || kept->second.first != on_line_) {
        kept->second = {on_line_, LineWith(line, on_line_)};
      }
      spent_ += kept->second.second.size() + kLineAttemptBytes;
      made_lines_.emplace_back(line, &kept->second.second);
    }
    if (made_lines_.empty()) {
      for (std::size_t f = lo; f < hi; ++f) taken_[f] = true;
      return std::nullopt;
    }
    MessageDelta delta;
    lines_->Try(made_lines_, delta);
    for (const auto& [id, count] : delta) {
      if (count > 0) {
        lines_->Drop();
        return id;
      }
    }
    lines_->Take();
    for (std::size_t f = lo; f < hi; ++f) taken_[f] = true;
    return std::nullopt;
  }

  /// Whether fix `f` brings out nothing, whatever the text about it: it is
  /// taken without a trial, and the lines' trials leave it out. A line it
  /// alone made still reads as the base's in `lines_`, which differs from
  /// the text by its TAB mark alone: no fix adds a TAB, so the warning it
  /// may keep there is never one that a trial brings out.
  bool Inert(std::size_t f) const {
    return BringsOutNothing(plan_.edits[fixes_[f].first].kind, count_hints_);
  }

  /// The base's line `line` with the edits of `fixes` (in order) made.
  std::string LineWith(std::size_t line,
                       const std::vector<std::size_t>& fixes) {
    std::string_view bytes = lines_->BytesOf(line);
    std::uint64_t start = analysis_.line_offsets[line];
    std::string text;
    std::size_t at = 0;
    for (std::size_t f : fixes) {
      for (std::size_t i = fixes_[f].first; i < fixes_[f].second; ++i) {
        const FixEdit& e = plan_.edits[i];
        auto begin = static_cast<std::size_t>(e.begin - start);
        text.append(bytes, at, begin - at);
        text += e.text;
        at = static_cast<std::size_t>(e.end - start);
      }
    }
    text.append(bytes, at, std::string_view::npos);
    return text;
  }

  std::optional<MessageId> Attempt(std::size_t lo, std::size_t hi) {
    if (lines_) return AttemptLines(lo, hi);
    // A fix on two lines: each attempt is decided on the whole text.
    for (std::size_t f = lo; f < hi; ++f) {
      if (!taken_[f]) return Whole(lo, hi);
    }
    return std::nullopt;
  }

  /// `current_` with the edits of the fixes that `make` picks made: fixes
  /// not made in it yet, whose edits stand there where they stand in
  /// `base`, moved by the fixes made before them. The changes they make go
  /// to `changes`.
  template <typename Make>
  std::string MadeOnCurrent(Make make, std::vector<ByteChange>& changes) {
    // Made at its size at once: a text that grows as it is made would be
    // copied, and held twice over, on the way.
    std::size_t size = current_.size();
    for (std::size_t f = 0; f < fixes_.size(); ++f) {
      if (!make(f)) continue;
      for (std::size_t i = fixes_[f].first; i < fixes_[f].second; ++i) {
        const FixEdit& e = plan_.edits[i];
        size = size + e.text.size() - static_cast<std::size_t>(e.end - e.begin);
      }
    }
    std::string made;
    made.reserve(size);
    std::int64_t shift = 0;
    std::size_t copied = 0;
    for (std::size_t f = 0; f < fixes_.size(); ++f) {
      bool made_here = make(f);
      if (!synced_[f] && !made_here) continue;
      for (std::size_t i = fixes_[f].first; i < fixes_[f].second; ++i) {
        const FixEdit& e = plan_.edits[i];
        if (!made_here) {
          shift += static_cast<std::int64_t>(e.text.size()) -
                   static_cast<std::int64_t>(e.end - e.begin);
          continue;
        }
        auto begin = static_cast<std::size_t>(
            static_cast<std::int64_t>(e.begin) + shift);
        auto end =
            static_cast<std::size_t>(static_cast<std::int64_t>(e.end) + shift);
        made.append(current_, copied, begin - copied);
        made += e.text;
        copied = end;
        changes.push_back({begin, end, begin + e.text.size()});
      }
    }
    made.append(current_.substr(copied));
    return made;
  }

  /// Brings `analysis_` and `made_` to the text with the fixes taken, and
  /// its decisions and `ids_` to date.
  void Sync() {
    auto pending = [this](std::size_t f) { return taken_[f] && !synced_[f]; };
    bool made_some = false;
    for (std::size_t f = 0; f < fixes_.size() && !made_some; ++f) {
      made_some = pending(f);
    }
    if (made_some) {
      std::vector<ByteChange> changes;
      std::string next = MadeOnCurrent(pending, changes);
      for (std::size_t f = 0; f < fixes_.size(); ++f) {
        if (taken_[f]) synced_[f] = true;
      }
      // Lines read again that are as they were leave the decisions be:
      // those a read-back attempt left are decided anew.
      ReanalyzeMany(analysis_, next, changes, !undecided_);
      made_ = std::move(next);
      current_ = made_;
      spent_ += current_.size();
    }
    if (undecided_) Redecide(analysis_);
    if (made_some || undecided_) {
      ids_ = IdsOf(analysis_, current_, count_hints_);
    }
    undecided_ = false;
  }

  /// Attempt on the whole text.
  std::optional<MessageId> Whole(std::size_t lo, std::size_t hi) {
    Sync();
    std::vector<ByteChange> changes;
    std::string trial = MadeOnCurrent(
        [&](std::size_t f) { return !taken_[f] && f >= lo && f < hi; },
        changes);
    spent_ += trial.size() + kAttemptBytes;
    ReanalyzeMany(analysis_, trial, changes, true);
    MessageIds now = IdsOf(analysis_, trial, count_hints_);
    if (const MessageId* fresh = NewIn(now, ids_)) {
      MessageId id = *fresh;
      // Read back, not decided: the next attempt on the whole text decides.
      ReanalyzeMany(analysis_, current_, Undoing(changes), false);
      undecided_ = true;
      return id;
    }
    for (std::size_t f = lo; f < hi; ++f) {
      if (!taken_[f]) taken_[f] = synced_[f] = true;
    }
    made_ = std::move(trial);
    current_ = made_;
    ids_ = std::move(now);
    return std::nullopt;
  }

  /// Leaves in `plan_` the edits of the fixes taken, the text they make in
  /// `plan_.made`, and `analysis_` analysing it.
  void KeepTaken() {
    // What the attempts kept of the lines is not needed past them, and the
    // text made at its size is about to be held beside the base.
    lines_.reset();
    decltype(line_bytes_)().swap(line_bytes_);
    Sync();
    // Kept where they stand, moved up over those left: millions of edits
    // are not copied into room of their own.
    std::size_t kept = 0;
    for (std::size_t f = 0; f < fixes_.size(); ++f) {
      if (!taken_[f]) continue;
      for (std::size_t e = fixes_[f].first; e < fixes_[f].second; ++e) {
        if (e != kept) plan_.edits[kept] = std::move(plan_.edits[e]);
        ++kept;
      }
    }
    plan_.edits.resize(kept);
    if (!plan_.edits.empty()) plan_.made = std::move(made_);
  }

  std::string_view base_;
  /// The text `analysis_` analyses: `base_` with the fixes `synced_` made,
  /// in `made_` once there are some.
  std::string_view current_;
  std::string made_;
  Analysis& analysis_;
  FixPlan& plan_;
  /// Hints are messages too.
  bool count_hints_;
  /// The fixes are tried on their lines from the first attempt on, where
  /// they are few; and what all of them at once bring out, when known.
  bool lines_first_;
  const MessageId* all_fresh_;
  /// The text with the fixes taken on the base's lines, once a split has
  /// begun and each fix stands on one line; and the line of each fix, in
  /// file order as the fixes are.
  std::optional<FixLines> lines_;
  std::vector<std::size_t> fix_line_;
  /// An attempt's lines and the bytes each is to become; and the fixes of
  /// the line being made.
  std::vector<std::pair<std::size_t, const std::string*>> made_lines_;
  std::vector<std::size_t> on_line_;
  /// By line: the fixes last tried on it, and the bytes they make of it.
  std::unordered_map<std::size_t,
                     std::pair<std::vector<std::size_t>, std::string>>
      line_bytes_;
  /// By fix: its edits, [first, second) of the plan's; whether it is
  /// taken, and made in `current_`; and its stretch.
  std::vector<std::pair<std::size_t, std::size_t>> fixes_;
  std::vector<bool> taken_;
  std::vector<bool> synced_;
  /// The messages of `current_`, and whether `analysis_`'s decisions are
  /// behind its lines (a whole attempt read back).
  MessageIds ids_;
  bool undecided_ = false;
  /// The fixes left, and why.
  std::vector<std::pair<std::size_t, std::string>> left_;
  std::size_t budget_ = 0;
  std::size_t spent_ = 0;
  /// The fixes the halving of runs has tried.
  std::size_t halved_ = 0;
};

}  // namespace

std::vector<FixLeft> KeepWhatImproves(std::string_view base, Analysis& analysis,
                                      FixPlan& plan, bool count_hints,
                                      bool lines_first,
                                      const MessageId* all_fresh) {
  plan.made.reset();
  plan.made_analysis.reset();
  if (plan.edits.empty()) return {};
  return FixChecker(base, analysis, plan, count_hints, lines_first, all_fresh)
      .Run();
}

FixPlan PlanUnchecked(std::string_view text, const FixOptions& options) {
  FixPlan plan;
  Analysis a = Analyze(text, false);
  Planner(text, options, plan, &a, FixKeys{}).Run();
  return plan;
}

namespace {

bool SameEdits(const std::vector<FixEdit>& x, const std::vector<FixEdit>& y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const FixEdit& a, const FixEdit& b) {
                      return a.begin == b.begin && a.end == b.end &&
                             a.kind == b.kind && a.line == b.line &&
                             a.text == b.text;
                    });
}

/// What a plan made already, and found to bring out a message all at
/// once, hands on to its check.
struct Planned {
  /// The plan's `left` before the planner ran.
  std::vector<FixLeft> left_before;
  /// A message its fixes bring out all at once, when it was checked so.
  std::optional<MessageId> all_fresh;
  /// Its fixes whose leaving out changes what the planner makes of other
  /// lines.
  FixKeys steering;
};

/// Plans the fixes of `text`, which `analysis` analyses, and keeps those
/// that improve it; a fix left out changes what the planner makes of the
/// lines after it, so the plan is made again without it until no fix it
/// makes is left out. The text with the kept fixes made, and its analysis,
/// go to `plan.made` and `plan.made_analysis`. With `planned`, `plan` is
/// made already.
void PlanWhatImproves(std::string_view text, Analysis analysis,
                      const FixOptions& options, FixPlan& plan,
                      bool lines_first, Planned* planned = nullptr) {
  FixKeys left_out;
  std::vector<FixLeft> refused;
  FixKeys steering;
  std::vector<FixLeft> planned_left;
  if (planned != nullptr) {
    planned_left = std::move(planned->left_before);
    steering = std::move(planned->steering);
  } else {
    planned_left = std::move(plan.left);
  }
  // Each round leaves out one fix more at least, and checks the whole text
  // up to a few hundred times: a bound on the rounds keeps a source where
  // fix after fix is left from taking hours. The edits kept by the last
  // round bring out no message either way.
  constexpr int kMostRounds = 8;
  for (int round = 0; round < kMostRounds; ++round) {
    if (plan.made) {
      // The edits kept were planned with the fixes since left out: the plan
      // is made again from the text itself, while the analysis stays that
      // of the fixes kept.
      FixPlan again;
      again.left = planned_left;
      Planner(text, options, again, nullptr, left_out, &steering).Run();
      if (SameEdits(again.edits, plan.edits)) {
        // The plan is the fixes kept, each run of which brought out no
        // message: neither do they all, and they are made already.
        plan.left = std::move(again.left);
        break;
      }
      ReanalyzeMany(analysis, text, Undoing(ChangesOf(plan.edits)));
      plan.made.reset();
      plan.edits = std::move(again.edits);
      plan.left = std::move(again.left);
    } else if (round > 0 || planned == nullptr) {
      plan.edits.clear();
      plan.left = planned_left;
      Planner(text, options, plan, &analysis, left_out, &steering).Run();
    }
    // After a round that left fixes, those like them may well be left too.
    bool first_planned = round == 0 && planned != nullptr;
    std::vector<FixLeft> now = KeepWhatImproves(
        text, analysis, plan, options.count_hints, lines_first || round > 0,
        first_planned && planned->all_fresh ? &*planned->all_fresh : nullptr);
    bool more = false;
    bool steers = false;
    for (FixLeft& l : now) {
      if (left_out.insert(l.kind, l.line)) {
        more = true;
        steers = steers || steering.contains(l.kind, l.line);
      }
      refused.push_back(std::move(l));
    }
    // Made again without fixes that steer nothing else, the plan would be
    // the fixes kept: they are the plan.
    if (!more || !steers) break;
  }
  if (plan.made) {
    plan.made_analysis = std::make_shared<Analysis>(std::move(analysis));
  }
  plan.refused = refused.size();
  for (FixLeft& l : refused) plan.left.push_back(std::move(l));
  std::stable_sort(
      plan.left.begin(), plan.left.end(),
      [](const FixLeft& x, const FixLeft& y) { return x.line < y.line; });
}

/// PlanFixes on `bytes`, which `a` analyses.
FixPlan PlanFrom(Analysis a, std::string_view bytes, const FixOptions& options,
                 bool lines_first);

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
  // one line has its faults hidden, not mended.
  if (options.count_hints) {
    // Hints are found on an analysis: the fixes are planned from the one
    // that checks them.
    PlanWhatImproves(text, Analyze(text, false), options, plan, false);
    return plan;
  }
  // Most fixes of most sources improve them: planned from the text, they
  // are checked all at once by the checker's own run on the text they
  // make, which keeps nothing of the lines. Only a source where some would
  // bring out a message is analysed, to find them.
  Planned planned;
  planned.left_before = plan.left;
  std::uint64_t lines = 0;
  {
    // Its tables are not needed past the plan. It holds on to what it
    // leaves out: none, here.
    const FixKeys none;
    Planner planner(text, options, plan, nullptr, none, &planned.steering);
    planner.Run();
    lines = planner.lines();
  }
  if (plan.edits.empty()) return plan;
  // The fixes that need a trial, counted as the check groups edits.
  std::size_t tried = 0;
  for (std::size_t i = 0; i < plan.edits.size(); ++i) {
    const FixEdit& e = plan.edits[i];
    bool next_of_fix = i > 0 && plan.edits[i - 1].kind == e.kind &&
                       plan.edits[i - 1].line == e.line;
    if (!next_of_fix && !BringsOutNothing(e.kind, false)) ++tried;
  }
  if (tried == 0) {
    plan.made = ApplyFixes(plan, text);
    return plan;
  }
  // Few fixes that need a trial, beside the text's lines, are tried on
  // their lines: an analysis costs about what the check of the text made
  // and of the text itself do.
  if (tried * kFewFixes < lines) {
    PlanWhatImproves(text, Analyze(text, false), options, plan, true, &planned);
    return plan;
  }
  std::string made = ApplyFixes(plan, text);
  MessageIds now = CheckedIdsOf(made);
  const MessageId* fresh = NewIn(now, CheckedIdsOf(text));
  if (fresh == nullptr) {
    plan.made = std::move(made);
    return plan;
  }
  std::string().swap(made);
  planned.all_fresh = *fresh;
  PlanWhatImproves(text, Analyze(text, false), options, plan, true, &planned);
  return plan;
}

FixPlan PlanFixes(const Analysis& a, std::string_view bytes,
                  const FixOptions& options) {
  return PlanFrom(a, bytes, options, false);
}

namespace {

/// PlanFixes on `bytes`, which `a` analyses; with `lines_first`, the
/// fixes are checked on their lines from the first attempt on.
FixPlan PlanFrom(Analysis a, std::string_view bytes, const FixOptions& options,
                 bool lines_first) {
  FixPlan plan;
  if (options.On(FixKind::kLineEnds) &&
      bytes.find(kCr) == std::string_view::npos) {
    // Planned on the text with CR LF, which the analysis did not read.
    return PlanFixes(bytes, options);
  }
  PlanWhatImproves(bytes, std::move(a), options, plan, lines_first);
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
  // A round after one that left fixes plans them again, and likely leaves
  // them again.
  bool refused = false;
  for (; r.rounds < kMostRounds; ++r.rounds) {
    FixPlan plan =
        made != nullptr ? PlanFrom(std::move(*made), fixed, options, refused)
        : r.rounds == 0 && kept != nullptr ? PlanFixes(*kept, fixed, options)
                                           : PlanFixes(fixed, options);
    r.left = plan.left;
    refused = plan.refused > 0;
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
    // Blanks for a TAB change no line's kind, link or entry: a round that
    // mended TABs alone, and left nothing but TABs, leaves the next one
    // nothing to make.
    bool tabs_alone =
        !plan.line_ends &&
        std::all_of(
            plan.edits.begin(), plan.edits.end(),
            [](const FixEdit& e) { return e.kind == FixKind::kTabs; }) &&
        std::all_of(plan.left.begin(), plan.left.end(),
                    [](const FixLeft& l) { return l.kind == FixKind::kTabs; });
    if (r.rounds == 0) r.first = std::move(plan);
    r.fixed = std::move(next);
    fixed = r.fixed;
    if (tabs_alone) {
      ++r.rounds;
      break;
    }
  }
  if (r.rounds == 0) r.fixed = std::string(bytes);
  return r;
}

}  // namespace topicvet
