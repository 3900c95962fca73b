#ifndef TOPICVET_CHECKS_TOPIC_TABLE_H_
#define TOPICVET_CHECKS_TOPIC_TABLE_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "run/types.h"

namespace topicvet {

struct RunState;

/// Bytes of a name that make a topic: longer names are cut to these.
inline constexpr std::size_t TopicNameMax = 15;
/// Rows reserved up front; the table grows past it for larger help files.
inline constexpr std::size_t MaxTopics = 1000;

/// A stored topic name: its bytes, zero bytes after them, and its length in
/// the last byte, so that a name is hashed and compared as two machine words.
struct TopicName {
  std::uint64_t words[2] = {};

  const char* bytes() const { return reinterpret_cast<const char*>(words); }
  std::size_t len() const {
    return static_cast<unsigned char>(bytes()[TopicNameMax]);
  }
  std::string_view view() const { return {bytes(), len()}; }
};

/// Every topic name met in the run, one row per name, in order of first
/// mention. Rows are never removed or moved. Row i of the table is element i
/// of each column, from 0.
struct TopicTable {
  std::vector<TopicName> TopicNames;
  std::vector<char> TopicDefined;
  std::vector<char> TopicUsed;
  std::vector<Counter> TopicFirstLine;
  Counter TopicCount = 0;

  /// Open-addressing index into the rows, keyed by name. A slot keeps the
  /// name beside its row, so that a lookup reads one place.
  struct Slot {
    TopicName name;
    std::uint32_t row_plus_one = 0;  ///< 0: the slot is empty
  };
  std::vector<Slot> index;
};

/// Empties the table and reserves `MaxTopics` rows.
void ResetTopicTable(TopicTable& t);

/// Row of `name` (cut to `TopicNameMax` bytes), or -1 when it has none.
std::int64_t FindTopic(const TopicTable& t, std::string_view name);

/// Records a mention of `name`: a definition by an .ENTRY line when
/// `defining`, else a link target. The first mention adds a row that keeps
/// the first `TopicNameMax` bytes and the current line number. Writes the
/// doubly-defined message for a second definition, and the too-long message
/// when a new row gets a name longer than `TopicNameMax`.
void AddTopic(RunState& rs, std::string_view name, bool defining);

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_TOPIC_TABLE_H_
