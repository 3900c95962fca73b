#ifndef TOPICVET_FRONT_FIXES_H_
#define TOPICVET_FRONT_FIXES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/document.h"
#include "front/fix_lines.h"
#include "front/hints.h"
#include "state/message_catalog.h"

namespace topicvet {

// The faults of a help source that have one right fix, and their fixes as
// edits of its bytes. Every byte outside an edit stays as it was, whatever
// the encoding; fixing the result again changes nothing.

enum class FixKind : std::uint8_t {
  kLineEnds,
  kTabs,
  kMissingEnd,
  kEndBeforeEntry,
  kCommandCase,
  kTargetCase,
  kStrayTilde,
  /// Not a kind: how many there are.
  kCount,
};

struct FixInfo {
  FixKind kind;
  /// Made by --fix and fix-all without naming it.
  bool by_default;
  /// The fix's name, for --fix=NAME.
  std::string_view name;
  /// What a report calls one that was made: the name, but where that is a
  /// plural ("1 tab", "3 tabs").
  std::string_view one;
  /// The rule it mends: a message's id or a hint's, from their catalogues;
  /// --fix takes it as well as the name.
  std::string_view mends;
  /// What it does, as a quick fix's title says it.
  std::string_view title;
};

inline constexpr FixInfo kFixCatalog[] = {
    {FixKind::kLineEnds, true, "line-ends", "line-end",
     HintKindInfo(HintKind::kNoCr).rule.id, "End each line with CR LF"},
    {FixKind::kTabs, true, "tabs", "tab", KindInfo(MessageKind::kTabs).id,
     "Replace TABs with blanks"},
    {FixKind::kMissingEnd, true, "missing-end", "missing-end",
     KindInfo(MessageKind::kMissingEnd).id, "Add the missing .END"},
    {FixKind::kEndBeforeEntry, true, "end-before-entry", "end-before-entry",
     HintKindInfo(HintKind::kOpenEntry).rule.id, "Add .END before this .ENTRY"},
    {FixKind::kCommandCase, true, "command-case", "command-case",
     HintKindInfo(HintKind::kMisspeltEnd).rule.id,
     "Write the command as .END or .ENTRY"},
    {FixKind::kTargetCase, true, "target-case", "target-case",
     HintKindInfo(HintKind::kTargetCase).rule.id,
     "Write the topic's name as its .ENTRY does"},
    {FixKind::kStrayTilde, false, "stray-tilde", "stray-tilde",
     KindInfo(MessageKind::kBadLink).id, "Write each stray tilde as \\~"},
};
static_assert(std::size(kFixCatalog) ==
                  static_cast<std::size_t>(FixKind::kCount),
              "every fix kind has one row of the catalogue");

constexpr const FixInfo& FixKindInfo(FixKind kind) {
  return kFixCatalog[static_cast<std::size_t>(kind)];
}

/// Which fixes to make, and how.
struct FixOptions {
  bool enabled[static_cast<std::size_t>(FixKind::kCount)] = {};
  std::size_t tab_width = 8;
  /// The editor server's hints count as messages: a fix that would bring
  /// one out is left, as one that would bring out a message is.
  bool count_hints = false;

  bool On(FixKind kind) const {
    return enabled[static_cast<std::size_t>(kind)];
  }
};

/// The fixes made by default.
FixOptions DefaultFixes();

/// Turns on the fixes `names` lists, comma-separated (a fix's name or the
/// rule it mends), or the default ones when it is empty. False, with the
/// reason in `error`, for a name that is none.
bool ParseFixNames(std::string_view names, FixOptions& options,
                   std::string& error);

/// One edit: bytes [begin, end) become `text`.
struct FixEdit {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::string text;
  FixKind kind = FixKind::kTabs;
  /// The checker's line the edit is on, from 1.
  std::uint64_t line = 0;
};

/// A fault of a fixed kind that is left as it is, and why.
struct FixLeft {
  FixKind kind;
  std::uint64_t line = 0;
  std::string why;
};

/// The fixes of one source.
struct FixPlan {
  /// `line-ends` was made: `edits` are on `base`, the source with CR LF for
  /// each LF; else on the source itself, and `base` is empty.
  bool line_ends = false;
  std::string base;
  /// In order of their bytes, none overlapping another.
  std::vector<FixEdit> edits;
  std::vector<FixLeft> left;
  /// The source with `edits` made, and its analysis, when checking them
  /// made and read it: the next round starts from them rather than make
  /// and read it again.
  std::optional<std::string> made;
  std::shared_ptr<Analysis> made_analysis;
  /// How many of `left` are left for a message they would bring out.
  std::size_t refused = 0;

  bool Changes() const { return line_ends || !edits.empty(); }
};

/// The fixes `options` asks for on the help source `bytes`.
FixPlan PlanFixes(std::string_view bytes, const FixOptions& options);

/// PlanFixes on `bytes`, which `a` analyses, from the lines it keeps: only
/// a line where a fix may stand is read again.
FixPlan PlanFixes(const Analysis& a, std::string_view bytes,
                  const FixOptions& options);

/// The fixes `options` asks for on `text`, planned and not checked: every
/// fault of a fixed kind, with its edits.
FixPlan PlanUnchecked(std::string_view text, const FixOptions& options);

/// Keeps of `plan`'s edits on `base`, which `analysis` analyses (decided),
/// those that bring out no message the text did not have, as --fix
/// describes it: the fixes of one kind on one line are one fix, taken in
/// file order, a run of them at once while together they bring out none,
/// and a run that does is halved until the fix that does is found, which
/// is left; once the halving has tried every fix a few times over, a run
/// still to halve is taken a fix at a time. Each fix left is tried again,
/// alone, until none is taken. On
/// return `analysis` analyses the text with the fixes kept, which is in
/// `plan.made` when there are some. With `count_hints`, hints count as
/// messages; with `lines_first`, the fixes are tried on their lines from
/// the first attempt, where they stand on one line each and are few beside
/// the text's lines. `all_fresh`, when given, is a message that all of
/// them at once bring out: they are halved at once.
std::vector<FixLeft> KeepWhatImproves(std::string_view base, Analysis& analysis,
                                      FixPlan& plan, bool count_hints,
                                      bool lines_first,
                                      const MessageId* all_fresh = nullptr);

/// `bytes` with `plan`'s fixes made.
std::string ApplyFixes(const FixPlan& plan, std::string_view bytes);

/// What fixing a source comes to. A fix left out for the message it would
/// bring out, or one made, can let another be made: the fixes are planned
/// again on their result until none is left to make.
struct FixResult {
  std::string fixed;
  /// The first plan, whose edits are all there is when `rounds` is 1.
  FixPlan first;
  std::size_t rounds = 0;
  /// By FixKind: the fixes made (line-ends: the LFs it mended).
  std::vector<std::size_t> made;
  /// What is left, as the last plan says.
  std::vector<FixLeft> left;

  bool Changes(std::string_view bytes) const { return fixed != bytes; }
};

/// Fixes `bytes` as `options` asks, to the end; with `kept`, its analysis,
/// the first plan is made from its lines.
FixResult FixToTheEnd(std::string_view bytes, const FixOptions& options,
                      const Analysis* kept = nullptr);

}  // namespace topicvet

#endif  // TOPICVET_FRONT_FIXES_H_
