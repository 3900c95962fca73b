#include "checks/column_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "checks/entry_rules.h"
#include "checks/topic_rules.h"

namespace topicvet {
namespace {

/// What the checker's topic table holds of one row.
struct RowFacts {
  Counter first_line = 0;
  /// The first mention, whose name the row keeps cut: an entry or a link.
  Quote first = Quote::kNothing;
  std::uint32_t first_index = 0;
  bool defined = false;
  bool used = false;
};

/// How many lines from `i` on are text lines that hold none of the marks.
std::size_t PlainLines(const LineColumns& c, std::size_t i) {
  static_assert(static_cast<std::uint8_t>(LineKind::kText) == 0);
  const auto* kinds = reinterpret_cast<const std::uint8_t*>(c.kinds.data());
  const std::uint8_t* marks = c.marks.data();
  const std::size_t end = c.kinds.size();
  std::size_t j = i;
  // Eight lines at a time: a line is plain when its two bytes are 0.
  for (; j + 8 <= end; j += 8) {
    std::uint64_t k, m;
    std::memcpy(&k, kinds + j, 8);
    std::memcpy(&m, marks + j, 8);
    if (std::uint64_t any = k | m; any != 0) {
      return j - i + static_cast<std::size_t>(__builtin_ctzll(any) / 8);
    }
  }
  while (j < end && (kinds[j] | marks[j]) == 0) ++j;
  return j - i;
}

bool SameShape(const RunGraph& a, const RunGraph& b) {
  auto same_edges = [](const RunGraph::Edge& x, const RunGraph::Edge& y) {
    return x.from == y.from && x.to == y.to && x.links == y.links;
  };
  auto same_rows = [](const RunGraph::Row& x, const RunGraph::Row& y) {
    return x.linked == y.linked && (x.entry_line == 0) == (y.entry_line == 0);
  };
  return a.entries == b.entries && a.entry_edges == b.entry_edges &&
         std::equal(a.edges.begin(), a.edges.end(), b.edges.begin(),
                    b.edges.end(), same_edges) &&
         std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(),
                    same_rows);
}

/// One pass of the rules over the columns, line by line, keeping the
/// state the checker's run keeps.
class ColumnRules {
 public:
  ColumnRules(const LineColumns& c, std::size_t topic_count,
              ColumnDecisions& out)
      : c_(c),
        out_(out),
        row_of_(topic_count, kNoRow),
        graph_on_(out.keeps_graph) {
    // Sized as the last decisions were: an edit changes them little.
    rows_.reserve(out.rows.capacity());
    if (!graph_on_) return;
    graph_.rows.reserve(out.rows.capacity());
    graph_.edges.reserve(out.graph.edges.size());
    graph_.entries.reserve(c.entries.size());
    graph_.entry_edges.reserve(c.entries.size());
  }

  void Run();
  const RunGraph& graph() const { return graph_; }
  RunGraph TakeGraph() { return std::move(graph_); }

 private:
  static constexpr std::uint32_t kNoRow = static_cast<std::uint32_t>(-1);

  void Say(MessageKind kind, Counter line, Counter placement,
           Quote quote = Quote::kNothing, std::size_t index = 0) {
    out_.messages.push_back(
        {kind, quote, static_cast<std::uint32_t>(index), line, placement});
  }
  void Step(EntryLine kind, Counter line, std::size_t i);
  void CountLink(std::uint32_t row);
  std::uint32_t Mention(std::uint32_t id, bool defining, std::size_t index,
                        std::size_t size, Counter line, std::size_t line_index);
  void OnText(std::size_t i, Counter line);
  void OnEntry(std::size_t i, Counter line);
  void SayAtTheInputsEnd();

  const LineColumns& c_;
  ColumnDecisions& out_;
  std::vector<std::uint32_t> row_of_;
  std::vector<RowFacts> rows_;
  RunGraph graph_;
  bool graph_on_;
  EntryOpen open_ = EntryOpen::kOutside;
  Counter start_line_ = 0;
  std::size_t open_entry_ = 0;
  std::uint32_t entry_row_plus_one_ = 0;
  bool tabs_warned_ = false;
  std::size_t entry_count_ = 0;
  std::size_t link_ = 0;
};

// A line's message comes from the state it finds, and quotes what its kind
// quotes.
void ColumnRules::Step(EntryLine kind, Counter line, std::size_t i) {
  EntryStep s = StepEntryState(open_, kind);
  if (s.says) {
    if (s.said == MessageKind::kEmptyEntry) {
      Say(s.said, line, line, Quote::kEntryName, open_entry_);
    } else if (s.said == MessageKind::kBadCommand) {
      Say(s.said, line, line, Quote::kLine, i);
    } else {
      Say(s.said, line, line);
    }
    if (s.said == MessageKind::kTextOutside) start_line_ = line;
  }
  open_ = s.after;
}

// A link to `row` counts on its entry's edge to the row, or makes that
// edge, as the run's RecordLink does.
void ColumnRules::CountLink(std::uint32_t row) {
  if (!graph_on_) return;
  RunGraph::Row& r = graph_.rows[row];
  r.linked = true;
  if (entry_row_plus_one_ == 0) return;
  auto entry = static_cast<std::uint32_t>(graph_.entries.size());
  if (r.edge_entry == entry) {
    ++graph_.edges[r.edge_index].links;
  } else {
    r.edge_entry = entry;
    r.edge_index = static_cast<std::uint32_t>(graph_.edges.size());
    graph_.edges.push_back({entry_row_plus_one_ - 1, row, 1});
  }
}

// A mention of topic `id` on `line`, by entry or link `index`, whose name
// has `size` bytes: the row it makes or finds, as the topic table's
// AddTopic.
std::uint32_t ColumnRules::Mention(std::uint32_t id, bool defining,
                                   std::size_t index, std::size_t size,
                                   Counter line, std::size_t line_index) {
  std::uint32_t row = row_of_[id];
  if (row == kNoRow) {
    row = static_cast<std::uint32_t>(rows_.size());
    row_of_[id] = row;
    out_.rows.push_back(id);
    Quote key = defining ? Quote::kEntryKey : Quote::kLinkKey;
    MentionStep s = StepFirstMention(defining, size);
    rows_.push_back({line, key, static_cast<std::uint32_t>(index),
                     s.marks_defined, s.marks_used});
    if (graph_on_) graph_.rows.emplace_back();
    if (s.says) Say(s.said, 0, line, key, index);
  } else {
    RowFacts& r = rows_[row];
    MentionStep s = StepLaterMention(r.defined, defining);
    if (s.says) Say(s.said, line, line, Quote::kLine, line_index);
    r.defined = r.defined || s.marks_defined;
    r.used = r.used || s.marks_used;
  }
  if (!graph_on_) return row;
  if (defining) {
    graph_.entries.push_back(row);
    graph_.entry_edges.push_back(
        static_cast<std::uint32_t>(graph_.edges.size()));
    if (graph_.rows[row].entry_line == 0) graph_.rows[row].entry_line = line;
  } else {
    CountLink(row);
  }
  return row;
}

void ColumnRules::OnText(std::size_t i, Counter line) {
  const std::uint8_t marks = c_.marks[i];
  if (SaysTabs(tabs_warned_, (marks & kTabMark) != 0)) {
    Say(MessageKind::kTabs, line, line);
    tabs_warned_ = true;
  }
  if ((marks & kLinkMark) != 0) {
    for (; link_ < c_.links.size() && c_.links[link_].line == line; ++link_) {
      // Most links name a topic met before: the row is marked used, and the
      // link counts on its entry's edge, as RecordLink does.
      static_assert(LinkToAKnownTopicOnlyMarksItUsed());
      std::uint32_t row = row_of_[c_.link_topics[link_]];
      if (row == kNoRow) {
        const LinkSite& l = c_.links[link_];
        Mention(c_.link_topics[link_], false, link_,
                l.target_end - l.target_begin, line, i);
        continue;
      }
      rows_[row].used = true;
      CountLink(row);
    }
  }
  Step((marks & kBadLinkMark) != 0 ? EntryLine::kBadLinkText : EntryLine::kText,
       line, i);
}

void ColumnRules::OnEntry(std::size_t i, Counter line) {
  const EntrySite& e = c_.entries[entry_count_];
  std::uint32_t id = c_.entry_topics[entry_count_];
  ++entry_count_;
  if (out_.first_entry[id] == 0) {
    out_.first_entry[id] = static_cast<std::uint32_t>(entry_count_);
  }
  entry_row_plus_one_ =
      Mention(id, true, entry_count_ - 1, e.end - e.begin, line, i) + 1;
  Step(EntryLine::kEntry, line, i);
  start_line_ = line;
  open_entry_ = entry_count_ - 1;
}

void ColumnRules::SayAtTheInputsEnd() {
  if (EndsInsideAnEntry(open_)) Say(MessageKind::kMissingEnd, 0, start_line_);
  if (SaysUndefinedEntries(entry_count_, rows_.size())) {
    Say(MessageKind::kUndefinedEntries, 0, 0);
  }
  for (const RowFacts& r : rows_) {
    if (SaysUndefinedEntry(r.defined)) {
      Say(MessageKind::kUndefinedEntry, r.first_line, r.first_line, r.first,
          r.first_index);
    }
    if (SaysNeverUsed(r.used)) {
      Say(MessageKind::kNeverUsed, r.first_line, r.first_line, r.first,
          r.first_index);
    }
  }
}

void ColumnRules::Run() {
  const std::size_t line_count = c_.kinds.size();
  out_.open_before.resize(line_count);
  for (std::size_t i = 0; i < line_count; ++i) {
    auto line = static_cast<Counter>(i + 1);
    out_.open_before[i] = open_ != EntryOpen::kOutside;
    // Most lines are text without a link, a TAB or a bad link: after the
    // first of a stretch of them, each only finds an entry open.
    if (std::size_t n = PlainLines(c_, i); n > 0) {
      Step(EntryLine::kText, line, i);
      std::memset(out_.open_before.data() + i + 1, 1, n - 1);
      i += n - 1;
      continue;
    }
    switch (c_.kinds[i]) {
      case LineKind::kText:
        OnText(i, line);
        break;
      case LineKind::kEntry:
        OnEntry(i, line);
        break;
      case LineKind::kEnd:
        Step(EntryLine::kEnd, line, i);
        entry_row_plus_one_ = 0;
        break;
      case LineKind::kBadCommand:
        Step(EntryLine::kBadCommand, line, i);
        break;
    }
  }
  SayAtTheInputsEnd();
}

/// Whether the rules say messages of `kind` once the lines are read, after
/// every message of a line.
constexpr bool SaidAtTheInputsEnd(MessageKind kind) {
  switch (kind) {
    case MessageKind::kMissingEnd:
    case MessageKind::kUndefinedEntries:
    case MessageKind::kUndefinedEntry:
    case MessageKind::kNeverUsed:
      return true;
    case MessageKind::kUnexpectedEnd:
    case MessageKind::kEmptyEntry:
    case MessageKind::kBadCommand:
    case MessageKind::kDoublyDefined:
    case MessageKind::kTooLongName:
    case MessageKind::kTabs:
    case MessageKind::kBadLink:
    case MessageKind::kTextOutside:
    case MessageKind::kUsage:
    case MessageKind::kCannotOpen:
    case MessageKind::kCount:
      break;
  }
  return false;
}

}  // namespace

void RetellTabWarning(const LineColumns& lines, ColumnDecisions& out) {
  std::vector<KeptMessage>& said = out.messages;
  std::erase_if(
      said, [](const KeptMessage& m) { return m.kind == MessageKind::kTabs; });
  // Only a text line is marked for a TAB.
  const std::uint8_t* marks = lines.marks.data();
  std::size_t i = 0;
  while (i < lines.marks.size() && (marks[i] & kTabMark) == 0) ++i;
  if (i == lines.marks.size()) return;
  auto line = static_cast<Counter>(i + 1);
  // A line's messages are said at it, in line order: the warning goes
  // before the first said at its line or after it, or at the input's end.
  auto at =
      std::find_if(said.begin(), said.end(), [line](const KeptMessage& m) {
        return SaidAtTheInputsEnd(m.kind) || m.placement_line >= line;
      });
  said.insert(at, {MessageKind::kTabs, Quote::kNothing, 0, line, line});
}

void DecideColumns(const LineColumns& lines, std::size_t topic_count,
                   ColumnDecisions& out) {
  std::size_t old_messages = out.messages.size();
  out.messages.clear();
  out.messages.reserve(old_messages);
  out.first_entry.assign(topic_count, 0);
  std::vector<std::uint32_t> old_rows = std::move(out.rows);
  out.rows.clear();
  out.rows.reserve(old_rows.size());
  ColumnRules rules(lines, topic_count, out);
  rules.Run();
  if (!out.keeps_graph) return;
  if (old_rows != out.rows || !SameShape(rules.graph(), out.graph)) {
    ++out.graph_changes;
  }
  out.graph = rules.TakeGraph();
}

}  // namespace topicvet
