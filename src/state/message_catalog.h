#ifndef TOPICVET_STATE_MESSAGE_CATALOG_H_
#define TOPICVET_STATE_MESSAGE_CATALOG_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/types.h"

namespace topicvet {

// Every kind of message, in one catalogue: its id, severity and placement,
// the text the checker writes, and the words that reports and docs give
// about it. Writers build their text from the row; SARIF rules, the editor
// server's codes and the manual page's fixes read the same rows.
//
// Adding a kind: a value here, its row below, one writer call, its tests
// and its lines in the manual pages, with its fix (a test holds those to
// the rows).

/// Every kind of message the checker writes.
enum class MessageKind : std::uint8_t {
  kUnexpectedEnd,
  kEmptyEntry,
  kBadCommand,
  kDoublyDefined,
  kTooLongName,
  kTabs,
  kBadLink,
  kTextOutside,
  kMissingEnd,
  kUndefinedEntries,
  kUndefinedEntry,
  kNeverUsed,
  kUsage,
  kCannotOpen,
  /// Not a kind: how many there are, for the check on the catalogue.
  kCount,
};

enum class Severity : std::uint8_t {
  kError,
  kWarning,
  /// Introduces the findings after it, and is none itself.
  kHeading,
  /// The run could not check the file at all.
  kFailure,
};

/// Where a message printed without a line belongs.
enum class Placement : std::uint8_t {
  /// At the line it names.
  kNamedLine,
  /// At the line being handled when it was found: a too-long name's first
  /// mention.
  kCurrentLine,
  /// At the line that opened the entry state that the end of the input
  /// found open.
  kEntryStart,
  /// Nowhere in the file.
  kNone,
};

/// What of its line a message marks in an editor.
enum class MarkedRange : std::uint8_t {
  kLine,         ///< the whole line
  kCommandWord,  ///< the command, to the first blank
  kLinkTarget,   ///< the target of the link that names the quoted topic
  kBadLink,      ///< the bad link, from its opening tilde to the line's end
};

/// When the checker writes a message: while it reads the lines, or in the
/// summary, after its heading.
enum class Phase : std::uint8_t { kLines, kSummary };

/// What of a help source decides a message: the lines from the last
/// .ENTRY line before it (each .ENTRY line sets the entry state anew), the
/// entry state where the input ends, the topic table of the whole text,
/// the whole text's lines, or the command line alone.
enum class Scope : std::uint8_t {
  kEntryLines,
  kInputEnd,
  kTopicTable,
  kWholeText,
  kRun,
};

/// What stands in a message text for the part it quotes.
inline constexpr std::string_view kQuotedMark = "{}";

struct MessageKindInfo {
  /// Stable across releases: baselines and reports name kinds by it.
  std::string_view id;
  MessageKind kind;
  Severity severity;
  Placement placement;
  MarkedRange range;
  Phase phase;
  Scope scope;
  /// The text as written, after any "FILE(LINE): ", with kQuotedMark where
  /// the quoted name, line or file stands; a text quotes at most one.
  std::string_view text;
  /// What the quoted part is, as the docs name it ("name", "line", "file");
  /// empty when the text quotes nothing.
  std::string_view quoted;
  /// One sentence on what the kind is about.
  std::string_view description;
  /// What makes the checker write it, and how to mend it.
  std::string_view cause;
  std::string_view fix;

  /// The text before and after the quoted part; all of it is `before` for
  /// a text that quotes nothing.
  constexpr std::string_view before() const {
    return text.substr(0, text.find(kQuotedMark));
  }
  constexpr std::string_view after() const {
    std::size_t at = text.find(kQuotedMark);
    return at == std::string_view::npos ? std::string_view{}
                                        : text.substr(at + kQuotedMark.size());
  }
};

inline constexpr MessageKindInfo kMessageCatalog[] = {
    {"unexpected-end", MessageKind::kUnexpectedEnd, Severity::kError,
     Placement::kNamedLine, MarkedRange::kCommandWord, Phase::kLines,
     Scope::kEntryLines, "Unexpected .END", "",
     "An .END line with no entry open.", "`.END` with no entry open",
     "remove it, or add the `.ENTRY` it closes"},
    {"empty-entry", MessageKind::kEmptyEntry, Severity::kWarning,
     Placement::kNamedLine, MarkedRange::kCommandWord, Phase::kLines,
     Scope::kEntryLines, "Warning: emtpy ENTRY ({})", "name",
     "An entry with no text line.", "the entry has no text line",
     "write its text, or remove it"},
    {"bad-command", MessageKind::kBadCommand, Severity::kError,
     Placement::kNamedLine, MarkedRange::kCommandWord, Phase::kLines,
     Scope::kEntryLines, "Bad command: {}", "line",
     "A line that begins with a full stop but is no command.",
     "a line begins with a full stop but is neither `.ENTRY` nor exactly "
     "`.END` (case and trailing blanks count)",
     "correct the command, or do not begin text with a full stop"},
    {"doubly-defined", MessageKind::kDoublyDefined, Severity::kError,
     Placement::kNamedLine, MarkedRange::kCommandWord, Phase::kLines,
     Scope::kTopicTable, "Entry \"{}\" doubly defined", "line",
     "A second .ENTRY line for a topic.",
     "a second `.ENTRY` for a name; the whole line is shown",
     "rename or merge one of them"},
    {"too-long-name", MessageKind::kTooLongName, Severity::kError,
     Placement::kCurrentLine, MarkedRange::kLine, Phase::kLines,
     Scope::kTopicTable, "Error: topic has too long a name ({})", "name",
     "A topic name longer than 15 bytes.",
     "a topic name longer than 15 bytes (shown cut)",
     "shorten it; names that agree in 15 bytes are one topic"},
    {"tabs", MessageKind::kTabs, Severity::kWarning, Placement::kNamedLine,
     MarkedRange::kLine, Phase::kLines, Scope::kWholeText,
     "Warning - Tabs are not supported", "", "A TAB in the help text.",
     "the first line with a TAB (given once a run)", "use blanks"},
    {"bad-link", MessageKind::kBadLink, Severity::kError, Placement::kNamedLine,
     MarkedRange::kBadLink, Phase::kLines, Scope::kEntryLines, "Bad link", "",
     "A link that lacks its second or third tilde.",
     "a link lacks its second or third tilde; the line is left out of the "
     "listing",
     "close the link, or write `\\~` for a tilde"},
    {"text-outside", MessageKind::kTextOutside, Severity::kWarning,
     Placement::kNamedLine, MarkedRange::kLine, Phase::kLines,
     Scope::kEntryLines, "text out side an ENTRY", "",
     "Help text outside an entry.",
     "text before the first `.ENTRY` or after an `.END` (once for each "
     "stretch of such lines, at its first)",
     "move it into an entry"},
    {"missing-end", MessageKind::kMissingEnd, Severity::kError,
     Placement::kEntryStart, MarkedRange::kLine, Phase::kLines,
     Scope::kInputEnd, "Unexpected End Of File (Missing .END)", "",
     "The input ended inside an entry.", "the input ended inside an entry",
     "add `.END`"},
    {"undefined-entries", MessageKind::kUndefinedEntries, Severity::kHeading,
     Placement::kNone, MarkedRange::kLine, Phase::kLines, Scope::kTopicTable,
     "** Error: File contains undefined entries", "",
     "The file links to topics that no entry defines.",
     "more distinct topics than `.ENTRY` lines", "see the messages below it"},
    {"undefined-entry", MessageKind::kUndefinedEntry, Severity::kError,
     Placement::kNamedLine, MarkedRange::kLinkTarget, Phase::kSummary,
     Scope::kTopicTable, "ERROR: Undefined entry \"{}\"", "name",
     "A link to a topic that no entry defines.",
     "a link to a topic that no `.ENTRY` defines; the line is that of the "
     "first link",
     "write the entry, or correct the link"},
    {"never-used", MessageKind::kNeverUsed, Severity::kWarning,
     Placement::kNamedLine, MarkedRange::kLine, Phase::kSummary,
     Scope::kTopicTable, "WARNING: entry \"{}\" defined, but never used",
     "name", "An entry that no link points to.",
     "an entry that no link points to; the line is that of its `.ENTRY`",
     "link to it, or remove it"},
    {"usage", MessageKind::kUsage, Severity::kFailure, Placement::kNone,
     MarkedRange::kLine, Phase::kLines, Scope::kRun,
     "Usage: topicvet <file name>", "", "The command line is not usable.",
     "not exactly one argument", "name one help source"},
    {"cannot-open", MessageKind::kCannotOpen, Severity::kFailure,
     Placement::kNone, MarkedRange::kLine, Phase::kLines, Scope::kRun,
     "Cannot open the file '{}' for reading", "file",
     "A file that cannot be opened.",
     "it does not exist, cannot be read, or is a directory",
     "correct the name"},
};

namespace catalog_checks {

constexpr bool RowsFollowTheKinds() {
  for (std::size_t i = 0; i < std::size(kMessageCatalog); ++i) {
    if (static_cast<std::size_t>(kMessageCatalog[i].kind) != i) return false;
    // A text quotes one part at most, and names it when it does.
    std::string_view text = kMessageCatalog[i].text;
    std::size_t mark = text.find(kQuotedMark);
    if (mark != std::string_view::npos &&
        text.find(kQuotedMark, mark + 1) != std::string_view::npos) {
      return false;
    }
    if ((mark == std::string_view::npos) != kMessageCatalog[i].quoted.empty()) {
      return false;
    }
  }
  return true;
}

}  // namespace catalog_checks

static_assert(std::size(kMessageCatalog) ==
                  static_cast<std::size_t>(MessageKind::kCount),
              "every message kind has one row of the catalogue");
static_assert(catalog_checks::RowsFollowTheKinds(),
              "rows stand in the order of MessageKind and quote one part");

/// The row of `kind`.
constexpr const MessageKindInfo& KindInfo(MessageKind kind) {
  return kMessageCatalog[static_cast<std::size_t>(kind)];
}

/// Every row, in the order of MessageKind.
constexpr std::span<const MessageKindInfo> AllMessageKinds() {
  return kMessageCatalog;
}

/// One message as data, for the front ends that show messages their own
/// way.
struct MessageRecord {
  MessageKind kind = MessageKind::kBadLink;
  /// The line the message names; 0 for a message printed without one.
  Counter line = 0;
  /// Where the message belongs: `line`, or for a message printed without
  /// one, the line its kind places it at (0: none).
  Counter placement_line = 0;
  /// The message as printed, without the "FILE(LINE): " before it.
  std::string text;
  /// The name or line the message quotes, raw; empty when it quotes none.
  std::string quoted;
};

/// The help's graph as a run finds it, for a front end that asks for it:
/// kept inside the link walk, so that no list of every mention is made and
/// walked again. Columns by topic row, which may be shorter than the table
/// for rows no mention reached.
struct RunGraph {
  struct Edge {
    std::uint32_t from;   ///< the row of the entry's topic
    std::uint32_t to;     ///< the row of the topic linked to
    std::uint32_t links;  ///< the links that make it
  };
  /// Each pair of an entry and a topic it links to once, in order of first
  /// link, so that an entry's edges stand together: a topic of several
  /// entries may have several edges to a topic.
  std::vector<Edge> edges;
  /// The entries, first to last: the row each opens, and the first of its
  /// edges (those up to the next entry's first are its own).
  std::vector<std::uint32_t> entries;
  std::vector<std::uint32_t> entry_edges;
  struct Row {
    /// The line of the row's first .ENTRY; 0 when it has none.
    Counter entry_line = 0;
    /// The entry (by its place in `entries`, from 1) whose edge to the row
    /// is `edge_index`: a second link from the same entry counts on the
    /// edge it made.
    std::uint32_t edge_entry = 0;
    std::uint32_t edge_index = 0;
    /// A link names the row.
    bool linked = false;
  };
  std::vector<Row> rows;
};

}  // namespace topicvet

#endif  // TOPICVET_STATE_MESSAGE_CATALOG_H_
