#include "run/summary.h"

#include <charconv>
#include <string_view>

#include "run/report.h"
#include "run/run_state.h"

namespace topicvet {
namespace {

bool WriteStatistic(RunState& rs, std::string_view label, Counter value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  WriteUnlocated(rs, {label, {digits, static_cast<std::size_t>(end - digits)}});
  return !rs.io.failure.failed;
}

bool WriteStatistics(RunState& rs) {
  return WriteStatistic(rs, "Total number of lines........", rs.LineNumber) &&
         WriteStatistic(rs, "Maximun line width...........", rs.MaxWidth) &&
         WriteStatistic(rs, "Total number of text lines...",
                        rs.TextLineCount) &&
         WriteStatistic(rs, "Total number of help entries.",
                        rs.topics.TopicCount) &&
         WriteStatistic(rs, "Total number of help pages...", rs.PageCount);
}

bool WriteTopicMessages(RunState& rs) {
  const TopicTable& t = rs.topics;
  for (std::size_t row = 0; row < t.TopicNames.size(); ++row) {
    std::string_view name = t.TopicNames[row].view();
    if (!t.TopicDefined[row]) {
      WriteLocated(rs, t.TopicFirstLine[row],
                   {"): ERROR: Undefined entry \"", name, "\""});
    }
    if (!t.TopicUsed[row]) {
      WriteLocated(
          rs, t.TopicFirstLine[row],
          {"): WARNING: entry \"", name, "\" defined, but never used"});
    }
    if (rs.io.failure.failed) return false;
  }
  return true;
}

}  // namespace

void WriteSummary(RunState& rs) {
  WriteUnlocated(rs, {""});
  if (rs.io.failure.failed || !WriteStatistics(rs)) return;
  WriteUnlocated(rs, {""});
  if (rs.io.failure.failed) return;
  if (rs.EntryCount < rs.topics.TopicCount) {
    WriteUnlocated(rs, {"** Error: File contains undefined entries"});
    if (rs.io.failure.failed) return;
  }
  WriteTopicMessages(rs);
}

}  // namespace topicvet
