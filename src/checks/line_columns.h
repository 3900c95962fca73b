#ifndef TOPICVET_CHECKS_LINE_COLUMNS_H_
#define TOPICVET_CHECKS_LINE_COLUMNS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks/entry_rules.h"
#include "io/keyed_hash.h"
#include "state/message_catalog.h"
#include "state/run_state.h"

namespace topicvet {

// A help source read into columns, line by line, for a driver that keeps
// what the checker reads of each line and decides again after an edit
// (DecideColumns) rather than reading the text once as it streams.

/// An .ENTRY line's name: where it stands, in bytes of the document.
struct EntrySite {
  Counter line = 0;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::string name;  ///< as written, not cut
};

/// A well-formed link: its visible text and its target, in bytes. Kept
/// small, since a large help source has a great many.
struct LinkSite {
  std::uint32_t line = 0;
  std::uint32_t visible_begin = 0;  ///< one past the opening tilde
  std::uint32_t visible_end = 0;
  std::uint32_t target_begin = 0;
  std::uint32_t target_end = 0;

  std::uint64_t open() const { return visible_begin - 1; }
};

/// The target of `l` in the document's bytes.
inline std::string_view TargetOf(std::string_view bytes, const LinkSite& l) {
  return bytes.substr(l.target_begin, l.target_end - l.target_begin);
}

/// What a line is to the checker.
enum class LineKind : std::uint8_t { kText, kEntry, kEnd, kBadCommand };

/// What a text line holds that the checker's decisions read: bits of the
/// columns' `marks`. A line of plain text has none.
enum LineMark : std::uint8_t {
  kTabMark = 1,      ///< a TAB in its kept bytes
  kLinkMark = 2,     ///< a well-formed link
  kBadLinkMark = 4,  ///< a bad link
};

/// The kind of the line whose kept bytes are `kept`.
LineKind KindOf(std::string_view kept);

/// A line of `kind` as the entry state reads it; a text line's
/// `bad_link`, kept, leaves it out of the text.
constexpr EntryLine EntryLineOf(LineKind kind, bool bad_link) {
  switch (kind) {
    case LineKind::kText:
      break;
    case LineKind::kEntry:
      return EntryLine::kEntry;
    case LineKind::kEnd:
      return EntryLine::kEnd;
    case LineKind::kBadCommand:
      return EntryLine::kBadCommand;
  }
  return bad_link ? EntryLine::kBadLinkText : EntryLine::kText;
}

/// A topic name as the checker compares it: its first 15 bytes.
inline std::string_view TopicKey(std::string_view name) {
  return name.substr(0,
                     name.size() < TopicNameMax ? name.size() : TopicNameMax);
}

/// The topics a reading has met, each by a number of its own that stays
/// with it while the document changes: what the kept results name topics
/// by. Indexed as the checker's topic table is, by the names' 16-byte form
/// under the fast hash, and under a keyed one once a probe runs long.
class TopicIds {
 public:
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  /// The number of the topic `key` (at most 15 bytes), given one if new.
  std::uint32_t Intern(std::string_view key);
  /// The number of `key`, or kNone.
  std::uint32_t Find(std::string_view key) const;
  const std::string& Key(std::uint32_t id) const { return keys_[id]; }
  std::size_t size() const { return keys_.size(); }
  /// Forgets every topic, keeping the room: for a reading made again and
  /// again of a line or two.
  void Clear();

 private:
  /// The slot that holds `name`'s number plus one, or the empty slot where
  /// it belongs; `long_probe` when it took more than kMaxProbe slots.
  std::size_t SlotOf(const TopicName& name, bool& long_probe) const;
  void Rebuild(std::size_t slots);

  std::vector<std::string> keys_;
  std::vector<TopicName> names_;
  std::vector<std::uint32_t> index_;  ///< a number plus one; 0: empty
  unsigned shift_ = 64;
  bool keyed_ = false;
  HashKey key_;
};

/// The lines of a text as the checker reads them, one row a line, and its
/// entries and links in line order: what the checker's decisions read.
/// Whole, they are a document's; a stretch of them is what a reading
/// again of some lines found.
struct LineColumns {
  /// Where each checker line begins, from line 1 on.
  std::vector<std::uint64_t> line_offsets;
  std::vector<std::uint8_t> line_lengths;  ///< kept bytes, at most 255
  /// By line: what it is, and for a text line what it holds (LineMarks).
  std::vector<LineKind> kinds;
  std::vector<std::uint8_t> marks;
  /// By line: 1 + the offset in the line of the tilde that opens its bad
  /// link; 0: none.
  std::vector<std::uint8_t> bad_link;
  std::vector<EntrySite> entries;
  std::vector<LinkSite> links;
  /// The topic of each entry and of each link's target.
  std::vector<std::uint32_t> entry_topics;
  std::vector<std::uint32_t> link_topics;

  /// Empties every column, keeping its room.
  void Clear() {
    line_offsets.clear();
    line_lengths.clear();
    kinds.clear();
    marks.clear();
    bad_link.clear();
    entries.clear();
    links.clear();
    entry_topics.clear();
    link_topics.clear();
  }
};

/// What of the document a kept message quotes: the part is found when the
/// message is shown, so that an edit that moves bytes moves no message.
enum class Quote : std::uint8_t {
  kNothing,
  kLine,       ///< the kept bytes of line `index` (from 0)
  kEntryName,  ///< the name of entry `index`, whole
  kEntryKey,   ///< its first 15 bytes, as the topic table keeps it
  kLinkKey,    ///< the first 15 bytes of link `index`'s target
};

/// A checker message, kept small: its text is made when it is shown, from
/// its kind's row and the part of the document it quotes.
struct KeptMessage {
  MessageKind kind = MessageKind::kBadLink;
  Quote quote = Quote::kNothing;
  std::uint32_t index = 0;
  /// As MessageRecord's: the line it names (0: none), and where it belongs.
  Counter line = 0;
  Counter placement_line = 0;
};

/// What the checker decides of a text's columns, as its run decides it.
struct ColumnDecisions {
  /// By line: whether an entry was open before it.
  std::vector<std::uint8_t> open_before;
  /// Every message, in the checker's order.
  std::vector<KeptMessage> messages;
  /// By topic: 1 + the index in `entries` of its first entry; 0: none.
  std::vector<std::uint32_t> first_entry;
  /// The topics in the checker's table order, its order of first mention.
  std::vector<std::uint32_t> rows;
  /// The help's graph as the checker's run would keep it, by row; and how
  /// often its edges, entries or rows have changed (not its lines).
  RunGraph graph;
  std::uint64_t graph_changes = 0;
  /// Whether the decisions keep the graph: a caller that reads their
  /// messages alone (the fixes' check) leaves it out, and its room.
  bool keeps_graph = true;
};

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_LINE_COLUMNS_H_
