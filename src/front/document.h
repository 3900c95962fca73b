#ifndef TOPICVET_FRONT_DOCUMENT_H_
#define TOPICVET_FRONT_DOCUMENT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

/// What the server knows of one document: the checker's lines and
/// messages, and where its entries and links stand.
struct Analysis {
  /// Where each checker line begins, from line 1 on.
  std::vector<std::uint64_t> line_offsets;
  std::vector<std::uint8_t> line_lengths;  ///< kept bytes, at most 255
  std::vector<EntrySite> entries;
  std::vector<LinkSite> links;
  /// By line: 1 + the offset of the tilde that opens its bad link; 0: none.
  std::vector<std::uint64_t> bad_link;
  /// By line: what it is, and whether an entry was open before it.
  std::vector<LineKind> kinds;
  std::vector<std::uint8_t> open_before;
  std::vector<MessageRecord> messages;
  /// The first entry of each topic, by its 15-byte name; and the names of
  /// defined topics by their lower-case form, for the letter-case hint.
  std::unordered_map<std::string, std::size_t> definitions;
  std::unordered_map<std::string, std::string> by_lower_case;
};

/// What the checker's run knows of the topics, for the help's graph.
struct RunTopics {
  std::vector<std::string> names;  ///< the topic table's names, in order
  RunGraph graph;
};

/// Checks `bytes` as the help source `file_name`, in memory, and finds its
/// entries and links with the checker's own reader and link walk; with
/// `topics`, also the run's topics and their graph.
Analysis Analyze(std::string_view bytes, std::string_view file_name,
                 RunTopics* topics = nullptr);

/// A topic name as the checker compares it: its first 15 bytes.
std::string_view TopicKey(std::string_view name);

/// `text` with A to Z made a to z.
std::string LowerCase(std::string_view text);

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
