#ifndef TOPICVET_FRONT_DOCUMENT_H_
#define TOPICVET_FRONT_DOCUMENT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "io/ascii.h"
#include "io/keyed_hash.h"
#include "state/message_catalog.h"

namespace topicvet {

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

/// What a text line holds that the checker's decisions read: bits of an
/// Analysis's `marks`. A line of plain text has none.
enum LineMark : std::uint8_t {
  kTabMark = 1,      ///< a TAB in its kept bytes
  kLinkMark = 2,     ///< a well-formed link
  kBadLinkMark = 4,  ///< a bad link
};

/// The kind of the line whose kept bytes are `kept`.
LineKind KindOf(std::string_view kept);

/// The checker's entry state as it reads the lines: an entry is open after
/// an .ENTRY line, and after a text line outside every entry (which the
/// checker reports once, then counts the lines after it as inside); an
/// .END closes it. A text line whose bad link ends its handling changes
/// nothing. The front ends follow the checker's state through this alone.
struct EntryState {
  bool open = false;

  /// Moves the state past a line of `kind`.
  void Apply(LineKind kind, bool bad_link) {
    switch (kind) {
      case LineKind::kEntry:
        open = true;
        return;
      case LineKind::kEnd:
        open = false;
        return;
      case LineKind::kBadCommand:
        return;
      case LineKind::kText:
        if (!bad_link) open = true;
        return;
    }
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

/// The topics an analysis has met, each by a number of its own that stays
/// with it while the document changes: what the kept results name topics
/// by.
class TopicIds {
 public:
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  /// The number of the topic `key` (at most 15 bytes), given one if new.
  std::uint32_t Intern(std::string_view key);
  /// The number of `key`, or kNone.
  std::uint32_t Find(std::string_view key) const;
  const std::string& Key(std::uint32_t id) const { return keys_[id]; }
  std::size_t size() const { return keys_.size(); }

 private:
  KeyedMap<std::uint32_t> ids_;
  std::vector<std::string> keys_;
};

/// What the front ends know of one document: the checker's lines, entries
/// and links as they stand, and what the checker decides of them. The
/// first part is found by reading the lines; an edit reads again only the
/// lines about it (Reanalyze). The rest is decided from the first part
/// alone, never from the text, as the checker's run would decide it.
struct Analysis {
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
  TopicIds topics;
  /// Where the reading stopped: the first 0x1A, or the end of the bytes.
  std::uint64_t input_end = 0;

  // Decided from the above.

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
  /// The names of defined topics by their lower-case form, for the
  /// letter-case hint: the first entry's, when several agree.
  KeyedMap<std::string> by_lower_case;
};

/// What the checker's run knows of the topics, for the help's graph.
struct RunTopics {
  std::vector<std::string> names;  ///< the topic table's names, in order
  RunGraph graph;
};

/// The name or line that `m` quotes, in `bytes`, which `a` analyses.
std::string_view QuotedOf(const Analysis& a, std::string_view bytes,
                          const KeptMessage& m);

/// The text of `m` as the checker writes it, without "FILE(LINE): ".
std::string TextOf(const Analysis& a, std::string_view bytes,
                   const KeptMessage& m);

/// Analyses `bytes` as the checker reads them, with the checker's own
/// line reader and link walk.
Analysis Analyze(std::string_view bytes);

/// An edit of the bytes an analysis read: [begin, old_end) of them became
/// [begin, new_end) of the bytes now.
struct ByteChange {
  std::uint64_t begin = 0;
  std::uint64_t old_end = 0;
  std::uint64_t new_end = 0;
};

/// Reanalyze for several changes at once, in the order of their bytes and
/// none overlapping another: each is given in the bytes the analysis read
/// ([begin, old_end) of them), with `new_end` the end of what replaced
/// them as though it were the only change (`begin` plus its length). The
/// lines about each are read again in one pass, and the decisions made
/// once.
/// With `decide` false, the decisions are left as they were, for a caller
/// that decides what it needs of them itself (then calls Redecide).
struct Reread {
  /// Each run of changes read as one: the lines it read, [first, last) of
  /// the lines now.
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  /// Whether the entries and links read are those they replaced: as many,
  /// with the same names, and targets of the same topics and lengths. The
  /// topic table then decides as it did.
  bool same_mentions = true;
};
Reread ReanalyzeMany(Analysis& a, std::string_view bytes,
                     const std::vector<ByteChange>& changes,
                     bool decide = true);

/// Makes the checker's decisions of `a` anew from its lines, entries and
/// links: after ReanalyzeMany left them.
void Redecide(Analysis& a);

/// The change that makes `before` into `now`: what lies between their
/// common prefix and their common suffix.
ByteChange Difference(std::string_view before, std::string_view now);

/// Makes `a`, the analysis of some bytes, that of `bytes`, which are those
/// bytes after `change`: the lines from the one before the change on are
/// read again until one begins where an old line began, past the change;
/// the rest is moved, and the checker's decisions are made anew from it.
void Reanalyze(Analysis& a, std::string_view bytes, ByteChange change);

/// The topics and graph of `a`, as a run of the checker keeps them.
RunTopics TopicsOf(const Analysis& a);

/// The messages of `a` as the checker records them: for tests, and for a
/// front end that wants them whole.
std::vector<MessageRecord> RecordsOf(const Analysis& a, std::string_view bytes);

/// A topic name as the checker compares it: its first 15 bytes.
std::string_view TopicKey(std::string_view name);

/// The first .ENTRY of the topic `key` (a 15-byte name), or null.
const EntrySite* DefinitionOf(const Analysis& a, std::string_view key);

/// The topic under an offset: on an .ENTRY line's name, or on a link.
struct TopicHere {
  bool found = false;
  std::string key;
  std::uint64_t begin = 0;  ///< the name or target that a rename replaces
  std::uint64_t end = 0;
};

/// The topic at the byte `offset` of `bytes`, which `a` analyses.
TopicHere TopicAt(const Analysis& a, std::string_view bytes,
                  std::uint64_t offset);

}  // namespace topicvet

#endif  // TOPICVET_FRONT_DOCUMENT_H_
