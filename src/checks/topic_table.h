#ifndef TOPICVET_CHECKS_TOPIC_TABLE_H_
#define TOPICVET_CHECKS_TOPIC_TABLE_H_

#include <cstdint>
#include <string_view>

#include "state/run_state.h"

namespace topicvet {

/// Empties the table and reserves `MaxTopics` rows.
void ResetTopicTable(TopicTable& t);

/// Records a mention of `name`: a definition by an .ENTRY line when
/// `defining`, else a link target. The first mention adds a row that keeps
/// the first `TopicNameMax` bytes and the current line number. Writes the
/// doubly-defined message for a second definition, and the too-long message
/// when a new row gets a name longer than `TopicNameMax`.
/// Returns the row. Recorded in `rs.Graph` when a graph is attached.
std::uint32_t AddTopic(RunState& rs, std::string_view name, bool defining);

/// AddTopic(rs, name, false): a link to `name`. Cheaper when the topic is
/// known, as most link targets are.
void UseTopic(RunState& rs, std::string_view name);

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_TOPIC_TABLE_H_
