#include "front/document.h"

#include <algorithm>
#include <cstring>

#include "checks/column_rules.h"
#include "checks/topic_rules.h"
#include "io/byte_masks.h"
#include "io/help_syntax.h"
#include "io/line_reader.h"

namespace topicvet {

std::string_view QuotedOf(const Analysis& a, std::string_view bytes,
                          const KeptMessage& m) {
  switch (m.quote) {
    case Quote::kNothing:
      break;
    case Quote::kLine:
      return bytes.substr(a.line_offsets[m.index], a.line_lengths[m.index]);
    case Quote::kEntryName:
      return a.entries[m.index].name;
    case Quote::kEntryKey:
      return TopicKey(a.entries[m.index].name);
    case Quote::kLinkKey:
      return TopicKey(TargetOf(bytes, a.links[m.index]));
  }
  return {};
}

std::string TextOf(const Analysis& a, std::string_view bytes,
                   const KeptMessage& m) {
  const MessageKindInfo& row = KindInfo(m.kind);
  std::string text(row.before());
  if (!row.quoted.empty()) {
    text += QuotedOf(a, bytes, m);
    text += row.after();
  }
  return text;
}

std::vector<MessageRecord> RecordsOf(const Analysis& a,
                                     std::string_view bytes) {
  std::vector<MessageRecord> records;
  records.reserve(a.messages.size());
  for (const KeptMessage& m : a.messages) {
    records.push_back({m.kind, m.line, m.placement_line, TextOf(a, bytes, m),
                       std::string(QuotedOf(a, bytes, m))});
  }
  return records;
}

const EntrySite* DefinitionOf(const Analysis& a, std::string_view key) {
  std::uint32_t id = a.topics.Find(key);
  if (id == TopicIds::kNone || id >= a.first_entry.size() ||
      a.first_entry[id] == 0) {
    return nullptr;
  }
  return &a.entries[a.first_entry[id] - 1];
}

TopicHere TopicAt(const Analysis& a, std::string_view bytes,
                  std::uint64_t offset) {
  for (const EntrySite& e : a.entries) {
    std::uint64_t line_begin =
        a.line_offsets[static_cast<std::size_t>(e.line - 1)];
    if (offset >= line_begin && offset <= e.end) {
      return {true, std::string(TopicKey(e.name)), e.begin, e.end};
    }
  }
  for (const LinkSite& l : a.links) {
    if (offset >= l.open() && offset <= l.target_end) {
      return {true, std::string(TopicKey(TargetOf(bytes, l))), l.target_begin,
              l.target_end};
    }
  }
  return {};
}

namespace {

/// Lines read anew, in the columns of an Analysis.
using ReadLines = LineColumns;

/// An edit reads a few lines: a block of this size holds them, where the
/// reader's own would be filled for each keystroke.
constexpr std::size_t kEditBlockSize = std::size_t{16} * 1024;

/// Each of many edits read in one pass reads a line or two: a block this
/// small is filled for each, and filled again where more is read.
constexpr std::size_t kSmallEditBlockSize = 1024;

/// Reads the lines of `bytes` from `from`, a line start, numbering them
/// from `first_number`, until a line begins at or past `unchanged_from`
/// where `is_old_start` says an old line began: the index of that old line,
/// or `npos` when the input ended first.
template <typename IsOldStart>
std::size_t ReadFrom(std::string_view bytes, std::uint64_t from,
                     Counter first_number, std::uint64_t unchanged_from,
                     std::size_t block_size, TopicIds& topics,
                     IsOldStart is_old_start, ReadLines& out) {
  Io io;
  LineReader r;
  AttachInputMemory(r, bytes.substr(from), "", block_size);
  Line line;
  LineRun run;
  Counter number = first_number - 1;
  while (NextLines(io, r, {}, run, line) != Handed::kEnd) {
    std::uint64_t at = from + line.offset;
    if (at >= unchanged_from) {
      std::size_t old = is_old_start(at);
      if (old != std::string_view::npos) return old;
    }
    ++number;
    std::string_view text = line.text;
    LineKind kind = KindOf(text);
    out.line_offsets.push_back(at);
    out.line_lengths.push_back(static_cast<std::uint8_t>(text.size()));
    out.kinds.push_back(kind);
    out.marks.push_back(kind == LineKind::kText &&
                                text.find(kTab) != std::string_view::npos
                            ? kTabMark
                            : 0);
    out.bad_link.push_back(0);
    if (kind == LineKind::kEntry) {
      std::string_view name = EntryNameOf(text);
      out.entries.push_back({number, at + EntryNameOffset(text),
                             at + text.size(), std::string(name)});
      out.entry_topics.push_back(topics.Intern(TopicKey(name)));
    }
    if (kind == LineKind::kText && line.has_tilde) {
      LinkWalk walk(text, line.tildes);
      while (!walk.done) {
        LinkPiece p = NextLinkPiece(walk);
        if (p.kind == LinkPieceKind::kBadLink) {
          out.bad_link.back() = static_cast<std::uint8_t>(p.text_end + 1);
          out.marks.back() |= kBadLinkMark;
        }
        if (p.kind != LinkPieceKind::kLink) continue;
        out.marks.back() |= kLinkMark;
        auto abs = [at](std::size_t offset) {
          return static_cast<std::uint32_t>(at + offset);
        };
        out.links.push_back({static_cast<std::uint32_t>(number),
                             abs(p.visible_begin), abs(p.visible_end),
                             abs(p.target_begin), abs(p.target_end)});
        out.link_topics.push_back(topics.Intern(TopicKey(
            text.substr(p.target_begin, p.target_end - p.target_begin))));
      }
    }
  }
  return std::string_view::npos;
}

/// Whether the lines read again, which replace lines [first, last) of `a`,
/// are as many, of the same kinds, with TABs and bad links where those
/// were: what the checker's decisions read of a line but its topics.
bool SameLines(const Analysis& a, std::size_t first, std::size_t last,
               const ReadLines& read) {
  if (read.kinds.size() != last - first) return false;
  for (std::size_t i = 0; i < read.kinds.size(); ++i) {
    if (read.kinds[i] != a.kinds[first + i] ||
        read.marks[i] != a.marks[first + i]) {
      return false;
    }
  }
  return true;
}

/// Whether entries `read` and links `read_links` are cut where `entries` and
/// `links` were, item by item.
bool SameCuts(const std::vector<EntrySite>& read, const EntrySite* entries,
              const std::vector<LinkSite>& read_links, const LinkSite* links) {
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (IsCutName(read[i].name.size()) != IsCutName(entries[i].name.size())) {
      return false;
    }
  }
  for (std::size_t i = 0; i < read_links.size(); ++i) {
    const LinkSite& x = read_links[i];
    const LinkSite& y = links[i];
    if (IsCutName(x.target_end - x.target_begin) !=
        IsCutName(y.target_end - y.target_begin)) {
      return false;
    }
  }
  return true;
}

/// The items of `sites` (entries or links, in line order) that stand on
/// lines [first, last), counted from 0: their indices [begin, end).
template <typename Site>
std::pair<std::size_t, std::size_t> OnLines(const std::vector<Site>& sites,
                                            std::size_t first,
                                            std::size_t last) {
  auto before = [](const Site& site, Counter line) {
    return static_cast<Counter>(site.line) < line;
  };
  auto begin = std::lower_bound(sites.begin(), sites.end(),
                                static_cast<Counter>(first + 1), before);
  auto end = std::lower_bound(begin, sites.end(),
                              static_cast<Counter>(last + 1), before);
  return {static_cast<std::size_t>(begin - sites.begin()),
          static_cast<std::size_t>(end - sites.begin())};
}

/// The index past the items of `sites` (in line order) from `from` on that
/// stand before line `end` (counted from 0): a walk, for a pass that takes
/// the lines in order.
template <typename Site>
std::size_t SitesUpTo(const std::vector<Site>& sites, std::size_t from,
                      std::size_t end) {
  while (from < sites.size() &&
         static_cast<Counter>(sites[from].line) <= static_cast<Counter>(end)) {
    ++from;
  }
  return from;
}

/// Replaces `v`'s items [begin, end) by `with`.
template <typename T>
void Splice(std::vector<T>& v, std::size_t begin, std::size_t end,
            std::vector<T>& with) {
  if (begin == 0 && end == v.size()) {
    // All of it, as when a document is read whole: no second copy.
    v.swap(with);
    return;
  }
  std::size_t common = std::min(end - begin, with.size());
  std::move(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(common),
            v.begin() + static_cast<std::ptrdiff_t>(begin));
  if (common < with.size()) {
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(begin + common),
             std::make_move_iterator(with.begin() +
                                     static_cast<std::ptrdiff_t>(common)),
             std::make_move_iterator(with.end()));
  } else {
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(begin + common),
            v.begin() + static_cast<std::ptrdiff_t>(end));
  }
}

/// Makes the checker's decisions of `a` from its lines, entries and links;
/// and when its entries changed, the letter-case hint's names.
void Decide(Analysis& a, bool entries_changed) {
  DecideColumns(a, a.topics.size(), a);
  if (!entries_changed) return;
  a.by_lower_case.clear();
  for (std::uint32_t id : a.entry_topics) {
    const std::string& key = a.topics.Key(id);
    a.by_lower_case.emplace(LowerAscii(key), key);
  }
}

}  // namespace

void Reanalyze(Analysis& a, std::string_view bytes, ByteChange change) {
  const auto delta = static_cast<std::int64_t>(change.new_end) -
                     static_cast<std::int64_t>(change.old_end);
  // An edit past the 0x1A that ended the input changes no line.
  if (a.input_end < change.begin) return;
  std::uint64_t old_input_end = a.input_end;
  std::string_view inserted =
      bytes.substr(change.begin, change.new_end - change.begin);
  if (std::size_t z = inserted.find(kEndOfInput); z != inserted.npos) {
    a.input_end = change.begin + z;
  } else if (old_input_end >= change.old_end) {
    a.input_end = static_cast<std::uint64_t>(
        static_cast<std::int64_t>(old_input_end) + delta);
  } else {
    std::size_t z2 = bytes.find(kEndOfInput, change.new_end);
    a.input_end = z2 == bytes.npos ? bytes.size() : z2;
  }

  // The lines before the one that holds the byte before the edit stand as
  // they are: their bytes, their line ends and where the next line begins
  // all lie before it.
  const std::size_t old_count = a.line_offsets.size();
  std::size_t first = 0;
  if (change.begin > 0 && old_count > 0) {
    first = static_cast<std::size_t>(std::upper_bound(a.line_offsets.begin(),
                                                      a.line_offsets.end(),
                                                      change.begin - 1) -
                                     a.line_offsets.begin()) -
            1;
  }
  std::uint64_t from = first < old_count ? a.line_offsets[first] : 0;
  ReadLines read;
  if (old_count == 0 && bytes.size() > kEditBlockSize) {
    // A text read whole has about a line for each CR: its columns are made
    // at their size rather than grown by doubling.
    ByteCounts counts = CountCrsAndTildes(bytes.data(), bytes.size());
    std::size_t lines = counts.crs + 1;
    read.line_offsets.reserve(lines);
    read.line_lengths.reserve(lines);
    read.kinds.reserve(lines);
    read.marks.reserve(lines);
    read.bad_link.reserve(lines);
    // And a link for each three tildes, at most, but no more than a line
    // each: tildes that make no link reserve nothing to speak of.
    std::size_t links = std::min(counts.tildes / 3, lines);
    read.links.reserve(links);
    read.link_topics.reserve(links);
  }
  // Past the edit, a line that begins where an old line began reads as that
  // line did, and so does every line after it.
  std::size_t cursor = first;
  std::size_t last = ReadFrom(
      bytes, from, static_cast<Counter>(first + 1), change.new_end,
      // A short text read whole, as a fix's check reads an entry's, fits
      // the small block.
      old_count == 0 && bytes.size() > kEditBlockSize ? kInBlockSize
                                                      : kEditBlockSize,
      a.topics,
      [&](std::uint64_t at) {
        auto old_at =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(at) - delta);
        while (cursor < old_count && a.line_offsets[cursor] < old_at) ++cursor;
        return cursor < old_count && a.line_offsets[cursor] == old_at
                   ? cursor
                   : std::string_view::npos;
      },
      read);
  if (last == std::string_view::npos) last = old_count;

  const auto line_shift = static_cast<std::int64_t>(read.line_offsets.size()) -
                          static_cast<std::int64_t>(last - first);
  // The entries and links of the lines read again, by their lines from 1.
  auto [entry_begin, entry_end] = OnLines(a.entries, first, last);
  auto [link_begin, link_end] = OnLines(a.links, first, last);
  bool entries_changed = entry_begin != entry_end || !read.entries.empty();
  bool same_shape =
      SameLines(a, first, last, read) &&
      std::equal(
          read.entry_topics.begin(), read.entry_topics.end(),
          a.entry_topics.begin() + static_cast<std::ptrdiff_t>(entry_begin),
          a.entry_topics.begin() + static_cast<std::ptrdiff_t>(entry_end)) &&
      std::equal(
          read.link_topics.begin(), read.link_topics.end(),
          a.link_topics.begin() + static_cast<std::ptrdiff_t>(link_begin),
          a.link_topics.begin() + static_cast<std::ptrdiff_t>(link_end)) &&
      std::equal(read.links.begin(), read.links.end(),
                 a.links.begin() + static_cast<std::ptrdiff_t>(link_begin),
                 a.links.begin() + static_cast<std::ptrdiff_t>(link_end),
                 [](const LinkSite& x, const LinkSite& y) {
                   return x.line == y.line;
                 }) &&
      // A name that grows past the topic's bytes, or shrinks to them, keeps
      // its topic but not its message.
      SameCuts(read.entries, a.entries.data() + entry_begin, read.links,
               a.links.data() + link_begin);

  std::size_t new_lines = read.line_offsets.size();
  Splice(a.line_offsets, first, last, read.line_offsets);
  Splice(a.line_lengths, first, last, read.line_lengths);
  Splice(a.kinds, first, last, read.kinds);
  Splice(a.marks, first, last, read.marks);
  Splice(a.bad_link, first, last, read.bad_link);
  std::size_t new_entries = read.entries.size();
  Splice(a.entries, entry_begin, entry_end, read.entries);
  Splice(a.entry_topics, entry_begin, entry_end, read.entry_topics);
  std::size_t new_links = read.links.size();
  Splice(a.links, link_begin, link_end, read.links);
  Splice(a.link_topics, link_begin, link_end, read.link_topics);

  // What follows moves by the edit's bytes and lines.
  if (delta != 0) {
    for (std::size_t i = first + new_lines; i < a.line_offsets.size(); ++i) {
      a.line_offsets[i] += static_cast<std::uint64_t>(delta);
    }
  }
  if (delta != 0 || line_shift != 0) {
    for (std::size_t i = entry_begin + new_entries; i < a.entries.size(); ++i) {
      EntrySite& e = a.entries[i];
      e.line += line_shift;
      e.begin += static_cast<std::uint64_t>(delta);
      e.end += static_cast<std::uint64_t>(delta);
    }
    const auto d32 = static_cast<std::uint32_t>(delta);
    const auto l32 = static_cast<std::uint32_t>(line_shift);
    for (std::size_t i = link_begin + new_links; i < a.links.size(); ++i) {
      LinkSite& l = a.links[i];
      l.line += l32;
      l.visible_begin += d32;
      l.visible_end += d32;
      l.target_begin += d32;
      l.target_end += d32;
    }
  }
  // Lines read as they read before, with the same topics where they were,
  // leave every decision as it was: the messages name what they quote by
  // its place, not by its bytes.
  if (!same_shape) Decide(a, entries_changed);
}

void Redecide(Analysis& a) { Decide(a, true); }

Reread ReanalyzeMany(Analysis& a, std::string_view bytes,
                     const std::vector<ByteChange>& changes, bool decide) {
  Reread reread;
  if (changes.empty()) return reread;
  // Each change as in the bytes now: where it begins, and by how much it
  // moves what follows it.
  const std::size_t count = changes.size();
  std::vector<std::uint64_t> new_begin(count);
  std::vector<std::uint64_t> new_end(count);
  std::int64_t moved = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const ByteChange& c = changes[k];
    new_begin[k] =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(c.begin) + moved);
    new_end[k] = static_cast<std::uint64_t>(
        static_cast<std::int64_t>(c.new_end) + moved);
    moved += static_cast<std::int64_t>(c.new_end) -
             static_cast<std::int64_t>(c.old_end);
  }
  // A change that makes or takes the 0x1A that ends the input, or lies
  // past it, is read whole, as a document with no line yet: where the
  // input ends is the reading's.
  const auto old_size = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(bytes.size()) - moved);
  bool whole = a.line_offsets.empty();
  for (std::size_t k = 0; k < count && !whole; ++k) {
    std::string_view inserted =
        bytes.substr(new_begin[k], new_end[k] - new_begin[k]);
    whole = inserted.find(kEndOfInput) != std::string_view::npos ||
            (a.input_end < old_size && changes[k].old_end > a.input_end);
  }
  if (whole) {
    // The graph's version moves on from the one it had, so that a holder of
    // the last one sees it change.
    std::uint64_t graph_changes = a.graph_changes;
    a = Analyze(bytes);
    a.graph_changes = graph_changes + 1;
    reread.lines.emplace_back(0, a.line_offsets.size());
    reread.same_mentions = false;
    return reread;
  }
  a.input_end = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(a.input_end) + moved);

  const std::size_t old_count = a.line_offsets.size();
  // First every change is read: the lines about each, in one ReadLines,
  // and what they replace. A cluster is a run of changes read as one.
  struct Cluster {
    std::size_t first = 0, last = 0;  ///< the old lines read again
    std::size_t lines = 0, entries = 0, links = 0;  ///< where its reads begin
    std::size_t entry_begin = 0, entry_end = 0, link_begin = 0, link_end = 0;
    std::int64_t delta = 0;  ///< how far the changes before it move bytes
  };
  std::vector<Cluster> clusters;
  ReadLines read;
  bool same_shape = true;
  bool entries_changed = false;
  bool same_count = true;
  std::size_t done = 0;  // old lines up to here are read or stand as they are
  std::size_t entry_at = 0;
  std::size_t link_at = 0;
  std::int64_t delta = 0;
  std::int64_t lines = 0;
  std::size_t cursor = 0;
  for (std::size_t k = 0; k < count;) {
    // From the line that holds the byte before the change, as Reanalyze
    // reads one change.
    const ByteChange& c = changes[k];
    std::size_t first = 0;
    if (c.begin > 0) {
      first = static_cast<std::size_t>(std::upper_bound(a.line_offsets.begin(),
                                                        a.line_offsets.end(),
                                                        c.begin - 1) -
                                       a.line_offsets.begin()) -
              1;
    }
    first = std::max(first, done);
    Cluster cl;
    cl.first = first;
    cl.lines = read.line_offsets.size();
    cl.entries = read.entries.size();
    cl.links = read.links.size();
    cl.delta = delta;
    cl.entry_begin = SitesUpTo(a.entries, entry_at, first);
    cl.link_begin = SitesUpTo(a.links, link_at, first);
    auto from = static_cast<std::uint64_t>(
        static_cast<std::int64_t>(a.line_offsets[first]) + delta);
    // The changes the reading reaches join this one: it reads on until a
    // line begins where an old line began, past the last of them.
    std::int64_t after = delta + static_cast<std::int64_t>(c.new_end) -
                         static_cast<std::int64_t>(c.old_end);
    std::size_t joined = k + 1;
    std::uint64_t unchanged_from = new_end[k];
    cursor = std::max(cursor, first);
    std::size_t last = ReadFrom(
        bytes, from,
        static_cast<Counter>(static_cast<std::int64_t>(first) + lines + 1),
        unchanged_from, kSmallEditBlockSize, a.topics,
        [&](std::uint64_t at) -> std::size_t {
          while (joined < count && at >= new_begin[joined]) {
            after += static_cast<std::int64_t>(changes[joined].new_end) -
                     static_cast<std::int64_t>(changes[joined].old_end);
            unchanged_from = new_end[joined];
            ++joined;
          }
          if (at < unchanged_from) return std::string_view::npos;
          auto old_at =
              static_cast<std::uint64_t>(static_cast<std::int64_t>(at) - after);
          while (cursor < old_count && a.line_offsets[cursor] < old_at) {
            ++cursor;
          }
          return cursor < old_count && a.line_offsets[cursor] == old_at
                     ? cursor
                     : std::string_view::npos;
        },
        read);
    if (last == std::string_view::npos) {
      last = old_count;
      joined = count;
    }
    cl.last = last;
    cl.entry_end = SitesUpTo(a.entries, cl.entry_begin, last);
    cl.link_end = SitesUpTo(a.links, cl.link_begin, last);
    const std::size_t read_lines = read.line_offsets.size() - cl.lines;
    const std::size_t read_entries = read.entries.size() - cl.entries;
    const std::size_t read_links = read.links.size() - cl.links;
    entries_changed =
        entries_changed || cl.entry_begin != cl.entry_end || read_entries != 0;
    const auto first_now =
        static_cast<std::size_t>(static_cast<std::int64_t>(first) + lines);
    reread.lines.emplace_back(first_now, first_now + read_lines);
    if (reread.same_mentions) {
      bool same = read_entries == cl.entry_end - cl.entry_begin &&
                  read_links == cl.link_end - cl.link_begin;
      for (std::size_t j = 0; same && j < read_entries; ++j) {
        // An .ENTRY line read again whose bytes before its name no change
        // touched: with its name as it was, so is the line that a second
        // definition quotes.
        const EntrySite& e = read.entries[cl.entries + j];
        std::size_t at =
            cl.lines + static_cast<std::size_t>(e.line) - 1 - first_now;
        std::uint64_t line_begin = read.line_offsets[at];
        std::uint64_t name_begin = e.begin;
        for (std::size_t m = k; same && m < joined; ++m) {
          same = new_end[m] <= line_begin || new_begin[m] >= name_begin;
        }
        same = same &&
               read.entry_topics[cl.entries + j] ==
                   a.entry_topics[cl.entry_begin + j] &&
               e.name == a.entries[cl.entry_begin + j].name;
      }
      for (std::size_t j = 0; same && j < read_links; ++j) {
        const LinkSite& x = read.links[cl.links + j];
        const LinkSite& y = a.links[cl.link_begin + j];
        same = read.link_topics[cl.links + j] ==
                   a.link_topics[cl.link_begin + j] &&
               x.target_end - x.target_begin == y.target_end - y.target_begin;
      }
      reread.same_mentions = same;
    }
    same_count = same_count && read_lines == last - first &&
                 read_entries == cl.entry_end - cl.entry_begin &&
                 read_links == cl.link_end - cl.link_begin;
    if (same_shape) {
      // As Reanalyze decides it: the same kinds and marks of lines, and the
      // same topics and lines of entries and links.
      same_shape = read_lines == last - first &&
                   read_entries == cl.entry_end - cl.entry_begin &&
                   read_links == cl.link_end - cl.link_begin;
      for (std::size_t j = 0; same_shape && j < read_lines; ++j) {
        same_shape = read.kinds[cl.lines + j] == a.kinds[first + j] &&
                     read.marks[cl.lines + j] == a.marks[first + j];
      }
      for (std::size_t j = 0; same_shape && j < read_entries; ++j) {
        same_shape = read.entry_topics[cl.entries + j] ==
                         a.entry_topics[cl.entry_begin + j] &&
                     IsCutName(read.entries[cl.entries + j].name.size()) ==
                         IsCutName(a.entries[cl.entry_begin + j].name.size());
      }
      for (std::size_t j = 0; same_shape && j < read_links; ++j) {
        const LinkSite& x = read.links[cl.links + j];
        const LinkSite& y = a.links[cl.link_begin + j];
        same_shape =
            read.link_topics[cl.links + j] ==
                a.link_topics[cl.link_begin + j] &&
            IsCutName(x.target_end - x.target_begin) ==
                IsCutName(y.target_end - y.target_begin) &&
            static_cast<std::int64_t>(read.links[cl.links + j].line) ==
                static_cast<std::int64_t>(a.links[cl.link_begin + j].line) +
                    lines;
      }
    }
    lines += static_cast<std::int64_t>(read_lines) -
             static_cast<std::int64_t>(last - first);
    clusters.push_back(cl);
    entry_at = cl.entry_end;
    link_at = cl.link_end;
    done = last;
    delta = after;
    k = joined;
  }
  const std::int64_t final_delta = delta;

  auto move_entry = [](EntrySite& e, std::int64_t by_bytes,
                       std::int64_t by_lines) {
    e.line += by_lines;
    e.begin = static_cast<std::uint64_t>(static_cast<std::int64_t>(e.begin) +
                                         by_bytes);
    e.end =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(e.end) + by_bytes);
  };
  auto move_link = [](LinkSite& l, std::int64_t by_bytes,
                      std::int64_t by_lines) {
    const auto d32 = static_cast<std::uint32_t>(by_bytes);
    l.line += static_cast<std::uint32_t>(by_lines);
    l.visible_begin += d32;
    l.visible_end += d32;
    l.target_begin += d32;
    l.target_end += d32;
  };
  if (same_count) {
    // Every change left as many lines, entries and links as it found (a
    // TAB mended, a name's letters): they are written over where they
    // stand, and what lies between moves by the bytes before it.
    std::size_t line = 0, entry = 0, link = 0;
    auto move_to = [&](std::size_t line_end, std::size_t entry_end,
                       std::size_t link_end, std::int64_t by) {
      if (by != 0) {
        for (; line < line_end; ++line) {
          a.line_offsets[line] = static_cast<std::uint64_t>(
              static_cast<std::int64_t>(a.line_offsets[line]) + by);
        }
        for (; entry < entry_end; ++entry) move_entry(a.entries[entry], by, 0);
        for (; link < link_end; ++link) move_link(a.links[link], by, 0);
      }
      line = line_end;
      entry = entry_end;
      link = link_end;
    };
    for (const Cluster& cl : clusters) {
      move_to(cl.first, cl.entry_begin, cl.link_begin, cl.delta);
      const std::size_t n = cl.last - cl.first;
      std::copy_n(read.line_offsets.begin() + cl.lines, n,
                  a.line_offsets.begin() + cl.first);
      std::copy_n(read.line_lengths.begin() + cl.lines, n,
                  a.line_lengths.begin() + cl.first);
      std::copy_n(read.kinds.begin() + cl.lines, n, a.kinds.begin() + cl.first);
      std::copy_n(read.marks.begin() + cl.lines, n, a.marks.begin() + cl.first);
      std::copy_n(read.bad_link.begin() + cl.lines, n,
                  a.bad_link.begin() + cl.first);
      const std::size_t ne = cl.entry_end - cl.entry_begin;
      std::move(read.entries.begin() + cl.entries,
                read.entries.begin() + cl.entries + ne,
                a.entries.begin() + cl.entry_begin);
      std::copy_n(read.entry_topics.begin() + cl.entries, ne,
                  a.entry_topics.begin() + cl.entry_begin);
      const std::size_t nl = cl.link_end - cl.link_begin;
      std::copy_n(read.links.begin() + cl.links, nl,
                  a.links.begin() + cl.link_begin);
      std::copy_n(read.link_topics.begin() + cl.links, nl,
                  a.link_topics.begin() + cl.link_begin);
      line = cl.last;
      entry = cl.entry_end;
      link = cl.link_end;
    }
    move_to(old_count, a.entries.size(), a.links.size(), final_delta);
  } else {
    // The lines are laid out anew: what stands between the changes, moved,
    // and what each read.
    ReadLines out;
    out.line_offsets.reserve(
        static_cast<std::size_t>(static_cast<std::int64_t>(old_count) + lines));
    out.line_lengths.reserve(out.line_offsets.capacity());
    out.kinds.reserve(out.line_offsets.capacity());
    out.marks.reserve(out.line_offsets.capacity());
    out.bad_link.reserve(out.line_offsets.capacity());
    out.entries.reserve(a.entries.size() + read.entries.size());
    out.entry_topics.reserve(out.entries.capacity());
    out.links.reserve(a.links.size() + read.links.size());
    out.link_topics.reserve(out.links.capacity());
    std::size_t line = 0, entry = 0, link = 0;
    std::int64_t moved_lines = 0;
    auto copy_to = [&](std::size_t line_end, std::size_t entry_end,
                       std::size_t link_end, std::int64_t by) {
      for (; line < line_end; ++line) {
        out.line_offsets.push_back(static_cast<std::uint64_t>(
            static_cast<std::int64_t>(a.line_offsets[line]) + by));
        out.line_lengths.push_back(a.line_lengths[line]);
        out.kinds.push_back(a.kinds[line]);
        out.marks.push_back(a.marks[line]);
        out.bad_link.push_back(a.bad_link[line]);
      }
      for (; entry < entry_end; ++entry) {
        out.entries.push_back(std::move(a.entries[entry]));
        move_entry(out.entries.back(), by, moved_lines);
        out.entry_topics.push_back(a.entry_topics[entry]);
      }
      for (; link < link_end; ++link) {
        out.links.push_back(a.links[link]);
        move_link(out.links.back(), by, moved_lines);
        out.link_topics.push_back(a.link_topics[link]);
      }
    };
    for (std::size_t c = 0; c < clusters.size(); ++c) {
      const Cluster& cl = clusters[c];
      copy_to(cl.first, cl.entry_begin, cl.link_begin, cl.delta);
      const std::size_t read_end = c + 1 < clusters.size()
                                       ? clusters[c + 1].lines
                                       : read.line_offsets.size();
      const std::size_t entries_end = c + 1 < clusters.size()
                                          ? clusters[c + 1].entries
                                          : read.entries.size();
      const std::size_t links_end =
          c + 1 < clusters.size() ? clusters[c + 1].links : read.links.size();
      for (std::size_t j = cl.lines; j < read_end; ++j) {
        out.line_offsets.push_back(read.line_offsets[j]);
        out.line_lengths.push_back(read.line_lengths[j]);
        out.kinds.push_back(read.kinds[j]);
        out.marks.push_back(read.marks[j]);
        out.bad_link.push_back(read.bad_link[j]);
      }
      for (std::size_t j = cl.entries; j < entries_end; ++j) {
        out.entries.push_back(std::move(read.entries[j]));
        out.entry_topics.push_back(read.entry_topics[j]);
      }
      for (std::size_t j = cl.links; j < links_end; ++j) {
        out.links.push_back(read.links[j]);
        out.link_topics.push_back(read.link_topics[j]);
      }
      moved_lines += static_cast<std::int64_t>(read_end - cl.lines) -
                     static_cast<std::int64_t>(cl.last - cl.first);
      line = cl.last;
      entry = cl.entry_end;
      link = cl.link_end;
    }
    copy_to(old_count, a.entries.size(), a.links.size(), final_delta);
    a.line_offsets.swap(out.line_offsets);
    a.line_lengths.swap(out.line_lengths);
    a.kinds.swap(out.kinds);
    a.marks.swap(out.marks);
    a.bad_link.swap(out.bad_link);
    a.entries.swap(out.entries);
    a.entry_topics.swap(out.entry_topics);
    a.links.swap(out.links);
    a.link_topics.swap(out.link_topics);
  }
  if (!same_shape && decide) Decide(a, entries_changed);
  return reread;
}

namespace {

/// How many bytes `a` and `b` agree in from their starts (`forward`) or
/// their ends, up to `most`: compared a block at a time, then byte by byte
/// in the block that differs.
std::size_t Agreeing(std::string_view a, std::string_view b, std::size_t most,
                     bool forward) {
  auto at = [forward](std::string_view s, std::size_t n, std::size_t size) {
    return forward ? s.data() + n : s.data() + s.size() - n - size;
  };
  std::size_t n = 0;
  for (std::size_t block :
       {std::size_t{4096}, std::size_t{64}, std::size_t{1}}) {
    while (n + block <= most &&
           std::memcmp(at(a, n, block), at(b, n, block), block) == 0) {
      n += block;
    }
  }
  return n;
}

}  // namespace

ByteChange Difference(std::string_view before, std::string_view now) {
  std::size_t most = std::min(before.size(), now.size());
  std::size_t prefix = Agreeing(before, now, most, true);
  std::size_t suffix = Agreeing(before, now, most - prefix, false);
  return {prefix, before.size() - suffix, now.size() - suffix};
}

Analysis Analyze(std::string_view bytes) {
  Analysis a;
  Reanalyze(a, bytes, {0, 0, bytes.size()});
  // Read whole, the columns grew by doubling: a document kept open keeps
  // only what it holds. A short one, as a fix's check reads, is let be.
  if (bytes.size() <= kEditBlockSize) return a;
  auto fit = [](auto& column) {
    // A column made about its size is let be.
    if (column.capacity() - column.size() > column.size() / 16) {
      column.shrink_to_fit();
    }
  };
  fit(a.line_offsets);
  fit(a.line_lengths);
  fit(a.kinds);
  fit(a.marks);
  fit(a.bad_link);
  fit(a.open_before);
  fit(a.links);
  fit(a.link_topics);
  fit(a.entries);
  fit(a.entry_topics);
  return a;
}

RunTopics TopicsOf(const Analysis& a) {
  RunTopics t;
  t.names.reserve(a.rows.size());
  for (std::uint32_t id : a.rows) t.names.push_back(a.topics.Key(id));
  t.graph = a.graph;
  return t;
}

}  // namespace topicvet
