#include "checks/topic_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "checks/run_graph.h"
#include "checks/topic_key.h"
#include "checks/topic_rules.h"
#include "io/keyed_hash.h"
#include "io/system.h"
#include "state/report.h"

namespace topicvet {

std::uint64_t topic_key::KeyedNameHash(const TopicName& n, const HashKey& key) {
  SipHash13 hash(key);
  hash.Add(n.words[0]);
  hash.Add(n.words[1]);
  hash.Add(std::uint64_t{16} << 56);
  return hash.Finish();
}

namespace {

using namespace topic_key;

constexpr std::size_t kInitialIndexSize = 2048;

/// The slot where the probe for `n` starts.
std::size_t HomeSlot(const TopicTable& t, const TopicName& n) {
  if (t.KeyedHash) return KeyedNameHash(n, t.Key) & t.IndexMask;
  return FixedSlot(FixedHash(n), t.IndexShift);
}

/// Makes the index `size` slots, a power of two, all empty.
void ResizeIndex(TopicTable& t, std::size_t size) {
  t.Index.assign(size, TopicTable::Slot{});
  t.IndexMask = size - 1;
  t.IndexShift = static_cast<unsigned>(std::countl_zero(size)) + 1;
}

struct Probe {
  std::size_t slot;     ///< the slot that holds the name, or the empty one
  std::uint32_t entry;  ///< what that slot holds
  bool long_probe;      ///< it took more than kMaxProbe slots to find
};

/// The index slot that holds `name`, or the empty slot where it belongs.
inline Probe FindSlot(const TopicTable& t, const TopicName& name) {
  const TopicTable::Slot* index = t.Index.data();
  const TopicName* names = t.TopicNames.data();
  std::size_t mask = t.IndexMask;
  std::size_t i = HomeSlot(t, name);
  for (std::size_t probes = 0;; ++probes) {
    std::uint32_t entry = index[i].row_plus_one;
    if (entry == 0 || SameName(names[entry - 1], name)) {
      return {i, entry, probes > kMaxProbe};
    }
    i = (i + 1) & mask;
  }
}

/// Builds the index anew at `size` slots from the rows.
void Rebuild(TopicTable& t, std::size_t size) {
  ResizeIndex(t, size);
  for (std::size_t row = 0; row < t.TopicNames.size(); ++row) {
    Probe p = FindSlot(t, t.TopicNames[row]);
    t.Index[p.slot] = {static_cast<std::uint32_t>(row + 1)};
  }
}

[[gnu::noinline]] void UseKeyedHash(TopicTable& t) {
  t.Key = FreshHashKey();
  t.KeyedHash = true;
  Rebuild(t, t.Index.size());
}

}  // namespace

void ResetTopicTable(TopicTable& t) {
  t.TopicNames.clear();
  t.TopicDefined.clear();
  t.TopicUsed.clear();
  t.TopicFirstLine.clear();
  t.TopicNames.reserve(MaxTopics);
  t.TopicDefined.reserve(MaxTopics);
  t.TopicUsed.reserve(MaxTopics);
  t.TopicFirstLine.reserve(MaxTopics);
  t.TopicCount = 0;
  t.KeyedHash = false;
  ResizeIndex(t, kInitialIndexSize);
}

namespace {

/// The doubly-defined message, for the rare second definition.
[[gnu::noinline]] void ReportDoublyDefined(RunState& rs) {
  WriteLocated<MessageKind::kDoublyDefined>(rs, rs.LineNumber,
                                            rs.CurrentLine.text);
}

/// Adds the row of a name met for the first time, whose empty index slot
/// is `slot`. Kept apart from the lookup, which most mentions end at, so
/// that a lookup saves and restores few registers.
[[gnu::noinline]] std::uint32_t AddRow(RunState& rs, std::string_view name,
                                       const TopicName& short_name,
                                       std::size_t slot, bool defining) {
  TopicTable& t = rs.Topics;
  MentionStep step = StepFirstMention(defining, name.size());
  t.TopicNames.push_back(short_name);
  t.TopicDefined.push_back(step.marks_defined);
  t.TopicUsed.push_back(step.marks_used);
  t.TopicFirstLine.push_back(rs.LineNumber);
  t.TopicCount = static_cast<Counter>(t.TopicNames.size());
  t.Index[slot] = {static_cast<std::uint32_t>(t.TopicNames.size())};
  if (rs.Graph != nullptr) [[unlikely]]
    rs.Graph->rows.emplace_back();
  // Keep the index at most half full, so that probes stay short.
  if (t.TopicNames.size() * 2 > t.Index.size()) Rebuild(t, t.Index.size() * 2);

  if (step.says) {
    WriteUnlocated<MessageKind::kTooLongName>(rs, short_name.view());
  }
  return static_cast<std::uint32_t>(t.TopicNames.size() - 1);
}

/// An .ENTRY of `row` in the graph a front end attached. A topic's second
/// entry takes the edges of its first back, to count on them.
[[gnu::noinline]] void RecordEntry(RunState& rs, std::uint32_t row) {
  RunGraph& g = *rs.Graph;
  // The entry's place is the stamp of the edges it makes, so that each of
  // its edges is made once; a later entry of the same topic makes its own.
  g.entries.push_back(row);
  g.entry_edges.push_back(static_cast<std::uint32_t>(g.edges.size()));
  RunGraph::Row& r = g.rows[row];
  if (r.entry_line == 0) r.entry_line = rs.LineNumber;
}

[[gnu::noinline]] void RecordMention(RunState& rs, std::uint32_t row,
                                     bool defining) {
  if (defining) {
    RecordEntry(rs, row);
  } else {
    RecordLink(rs, row);
  }
}

}  // namespace

std::uint32_t AddTopic(RunState& rs, std::string_view name, bool defining) {
  TopicTable& t = rs.Topics;
  TopicName short_name = MakeName(name);
  Probe probe = FindSlot(t, short_name);
  if (probe.long_probe && !t.KeyedHash) [[unlikely]] {
    UseKeyedHash(t);
    probe = FindSlot(t, short_name);
  }
  std::uint32_t row = 0;
  if (probe.entry == 0) {
    row = AddRow(rs, name, short_name, probe.slot, defining);
  } else {
    row = probe.entry - 1;
    MentionStep step = StepLaterMention(t.TopicDefined[row], defining);
    if (step.says) ReportDoublyDefined(rs);
    if (step.marks_used) t.TopicUsed[row] = true;
    if (step.marks_defined) t.TopicDefined[row] = true;
  }
  if (rs.Graph != nullptr) [[unlikely]]
    RecordMention(rs, row, defining);
  return row;
}

void UseTopic(RunState& rs, std::string_view name) {
  std::uint32_t row = 0;
  if (!FindKnownTopic(rs.Topics, topic_key::MakeName(name), row)) {
    AddTopic(rs, name, false);
  }
}

}  // namespace topicvet
