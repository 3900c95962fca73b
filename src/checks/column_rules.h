#ifndef TOPICVET_CHECKS_COLUMN_RULES_H_
#define TOPICVET_CHECKS_COLUMN_RULES_H_

#include <cstddef>

#include "checks/line_columns.h"

namespace topicvet {

/// Makes the checker's decisions of `lines` into `out`, in the order and
/// with the state the checker's run keeps as it streams the same text: the
/// entry state, the topic table, the tab warning, the input's end, the
/// summary's messages and the graph. `topic_count` numbers the topics that
/// `lines` names (their TopicIds). What `out` held sizes what it holds
/// now, and moves its graph's count of changes on when the graph changes.
void DecideColumns(const LineColumns& lines, std::size_t topic_count,
                   ColumnDecisions& out);

/// Brings `out`, DecideColumns's decisions of some lines, to those of
/// `lines`, which are those lines with TABs taken or put in them and
/// nothing else changed: a TAB decides the tab warning alone, which stands
/// at the first line with one, before that line's other messages.
void RetellTabWarning(const LineColumns& lines, ColumnDecisions& out);

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_COLUMN_RULES_H_
