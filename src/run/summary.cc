#include "run/summary.h"

#include <charconv>
#include <string_view>

#include "checks/topic_rules.h"
#include "state/report.h"

namespace topicvet {
namespace {

void WriteStatistic(RunState& rs, std::string_view label, Counter value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  WriteSummaryLine(rs,
                   {label, {digits, static_cast<std::size_t>(end - digits)}});
}

void WriteTopicMessages(RunState& rs) {
  const TopicTable& t = rs.Topics;
  for (std::size_t row = 0; row < t.TopicNames.size(); ++row) {
    std::string_view name = t.TopicNames[row].view();
    if (SaysUndefinedEntry(t.TopicDefined[row])) {
      WriteLocated<MessageKind::kUndefinedEntry>(rs, t.TopicFirstLine[row],
                                                 name);
    }
    if (SaysNeverUsed(t.TopicUsed[row])) {
      WriteLocated<MessageKind::kNeverUsed>(rs, t.TopicFirstLine[row], name);
    }
  }
}

}  // namespace

void WriteSummary(RunState& rs) {
  WriteSummaryLine(rs, {""});
  WriteStatistic(rs, "Total number of lines........", rs.LineNumber);
  WriteStatistic(rs, "Maximun line width...........", rs.MaxWidth);
  WriteStatistic(rs, "Total number of text lines...", rs.TextLineCount);
  WriteStatistic(rs, "Total number of help entries.", rs.Topics.TopicCount);
  WriteStatistic(rs, "Total number of help pages...", rs.PageCount);
  WriteSummaryLine(rs, {""});
  if (SaysUndefinedEntries(rs.EntryCount, rs.Topics.TopicCount)) {
    WriteUnlocated<MessageKind::kUndefinedEntries>(rs);
  }
  WriteTopicMessages(rs);
}

}  // namespace topicvet
