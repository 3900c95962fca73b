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
/// Changes past this many, with fewer lines than this many a change, are
/// read as a whole text.
constexpr std::size_t kManyChanges = 4096;
constexpr std::size_t kLinesForAChange = 16;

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
                     LineReader& r, std::size_t block_size, TopicIds& topics,
                     IsOldStart is_old_start, ReadLines& out) {
  Io io;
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

/// Reads `bytes` whole into `a`, which holds no line yet, with `r`, and
/// decides when `decide`.
void ReadWhole(Analysis& a, std::string_view bytes, LineReader& r,
               bool decide) {
  std::size_t z = bytes.find(kEndOfInput);
  a.input_end = z == std::string_view::npos ? bytes.size() : z;
  const bool large = bytes.size() > kEditBlockSize;
  if (large) {
    // A text read whole has about a line for each CR: its columns are made
    // at their size rather than grown by doubling.
    ByteCounts counts = CountCrsAndTildes(bytes.data(), bytes.size());
    std::size_t lines = counts.crs + 1;
    a.line_offsets.reserve(lines);
    a.line_lengths.reserve(lines);
    a.kinds.reserve(lines);
    a.marks.reserve(lines);
    a.bad_link.reserve(lines);
    // And a link for each three tildes, at most, but no more than a line
    // each: tildes that make no link reserve nothing to speak of.
    std::size_t links = std::min(counts.tildes / 3, lines);
    a.links.reserve(links);
    a.link_topics.reserve(links);
  }
  // A short text, as a fix's check reads an entry's, fits the small block.
  ReadFrom(
      bytes, 0, 1, bytes.size() + 1, r, large ? kInBlockSize : kEditBlockSize,
      a.topics, [](std::uint64_t) { return std::string_view::npos; }, a);
  if (decide) Decide(a, true);
}

/// Each change as in the bytes now: where it begins and ends.
struct ChangesNow {
  std::vector<std::uint64_t> begin;
  std::vector<std::uint64_t> end;
  std::int64_t moved = 0;  ///< bytes now less bytes before, of them all
};

ChangesNow MapChanges(const std::vector<ByteChange>& changes,
                      std::size_t count) {
  ChangesNow now;
  now.begin.resize(count);
  now.end.resize(count);
  std::int64_t moved = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const ByteChange& c = changes[k];
    now.begin[k] =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(c.begin) + moved);
    now.end[k] = static_cast<std::uint64_t>(
        static_cast<std::int64_t>(c.new_end) + moved);
    moved += static_cast<std::int64_t>(c.new_end) -
             static_cast<std::int64_t>(c.old_end);
  }
  now.moved = moved;
  return now;
}

/// A run of changes read as one.
struct Cluster {
  std::size_t first = 0, last = 0;                ///< the old lines read again
  std::size_t lines = 0, entries = 0, links = 0;  ///< where its reads begin
  std::size_t entry_begin = 0, entry_end = 0, link_begin = 0, link_end = 0;
  std::int64_t delta = 0;  ///< how far the changes before it move bytes
};

/// What reading the changes found: the lines about each cluster, in one
/// set of columns, and what they replace.
struct ChangesRead {
  std::vector<Cluster> clusters;
  ReadLines read;
  /// The lines read are of the kinds and marks they replace, with the
  /// same topics, cut alike, on the same lines: no rule decides otherwise.
  bool same_shape = true;
  /// As `same_shape`, but for lines that gained or lost a TAB.
  bool same_but_tabs = true;
  bool entries_changed = false;
  /// Each cluster read as many lines, entries and links as it replaces.
  bool same_count = true;
  std::int64_t lines = 0;  ///< lines now less lines before
  std::int64_t delta = 0;  ///< bytes now less bytes before
};

/// Whether cluster `cl`, which the changes [k, joined) made, read again the
/// entries and links it replaces: as many, with the same names, the
/// .ENTRY lines alike before their names, and targets of the same topics
/// and lengths.
bool SameMentions(const Analysis& a, const ChangesNow& now,
                  const ChangesRead& r, const Cluster& cl, std::size_t k,
                  std::size_t joined, std::size_t first_now) {
  const ReadLines& read = r.read;
  const std::size_t read_entries = read.entries.size() - cl.entries;
  const std::size_t read_links = read.links.size() - cl.links;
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
    for (std::size_t m = k; same && m < joined; ++m) {
      same = now.end[m] <= line_begin || now.begin[m] >= e.begin;
    }
    same = same &&
           read.entry_topics[cl.entries + j] ==
               a.entry_topics[cl.entry_begin + j] &&
           e.name == a.entries[cl.entry_begin + j].name;
  }
  for (std::size_t j = 0; same && j < read_links; ++j) {
    const LinkSite& x = read.links[cl.links + j];
    const LinkSite& y = a.links[cl.link_begin + j];
    same = read.link_topics[cl.links + j] == a.link_topics[cl.link_begin + j] &&
           x.target_end - x.target_begin == y.target_end - y.target_begin;
  }
  return same;
}

/// Whether cluster `cl` read lines that every rule decides as it decided
/// those they replace, but for the marks of `may_differ`: ChangesRead's
/// `same_shape`, for this cluster, with none.
bool SameShape(const Analysis& a, const ChangesRead& r, const Cluster& cl,
               std::uint8_t may_differ) {
  const ReadLines& read = r.read;
  const std::size_t read_lines = read.line_offsets.size() - cl.lines;
  const std::size_t read_entries = read.entries.size() - cl.entries;
  const std::size_t read_links = read.links.size() - cl.links;
  if (read_lines != cl.last - cl.first ||
      read_entries != cl.entry_end - cl.entry_begin ||
      read_links != cl.link_end - cl.link_begin) {
    return false;
  }
  for (std::size_t j = 0; j < read_lines; ++j) {
    if (read.kinds[cl.lines + j] != a.kinds[cl.first + j] ||
        ((read.marks[cl.lines + j] ^ a.marks[cl.first + j]) & ~may_differ) !=
            0) {
      return false;
    }
  }
  // A name that grows past the topic's bytes, or shrinks to them, keeps its
  // topic but not its message.
  for (std::size_t j = 0; j < read_entries; ++j) {
    if (read.entry_topics[cl.entries + j] !=
            a.entry_topics[cl.entry_begin + j] ||
        IsCutName(read.entries[cl.entries + j].name.size()) !=
            IsCutName(a.entries[cl.entry_begin + j].name.size())) {
      return false;
    }
  }
  for (std::size_t j = 0; j < read_links; ++j) {
    const LinkSite& x = read.links[cl.links + j];
    const LinkSite& y = a.links[cl.link_begin + j];
    if (read.link_topics[cl.links + j] != a.link_topics[cl.link_begin + j] ||
        IsCutName(x.target_end - x.target_begin) !=
            IsCutName(y.target_end - y.target_begin) ||
        static_cast<std::int64_t>(x.line) !=
            static_cast<std::int64_t>(y.line) + r.lines) {
      return false;
    }
  }
  return true;
}

/// Reads every change: the lines about each, from the line that holds the
/// byte before it, until a line begins where an old line began past it and
/// every change the reading reached. Notes what each cluster read in
/// `reread`.
ChangesRead ReadChanges(Analysis& a, std::string_view bytes,
                        const std::vector<ByteChange>& changes,
                        const ChangesNow& now, Reread& reread) {
  const std::size_t count = now.begin.size();
  const std::size_t old_count = a.line_offsets.size();
  // A keystroke reads a line or two: a small block serves it, where many
  // edits read in one pass would each fill a larger one.
  const std::size_t block_size =
      count == 1 ? kEditBlockSize : kSmallEditBlockSize;
  ChangesRead r;
  ReadLines& read = r.read;
  // One reader for every cluster: its block is kept from one to the next.
  LineReader reader;
  std::size_t done = 0;  // old lines up to here are read or stand as they are
  std::size_t entry_at = 0;
  std::size_t link_at = 0;
  std::size_t cursor = 0;
  for (std::size_t k = 0; k < count;) {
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
    cl.delta = r.delta;
    cl.entry_begin = SitesUpTo(a.entries, entry_at, first);
    cl.link_begin = SitesUpTo(a.links, link_at, first);
    auto from = static_cast<std::uint64_t>(
        static_cast<std::int64_t>(a.line_offsets[first]) + r.delta);
    // The changes the reading reaches join this one: it reads on until a
    // line begins where an old line began, past the last of them.
    std::int64_t after = r.delta + static_cast<std::int64_t>(c.new_end) -
                         static_cast<std::int64_t>(c.old_end);
    std::size_t joined = k + 1;
    std::uint64_t unchanged_from = now.end[k];
    cursor = std::max(cursor, first);
    std::size_t last = ReadFrom(
        bytes, from,
        static_cast<Counter>(static_cast<std::int64_t>(first) + r.lines + 1),
        unchanged_from, reader, block_size, a.topics,
        [&](std::uint64_t at) -> std::size_t {
          while (joined < count && at >= now.begin[joined]) {
            after += static_cast<std::int64_t>(changes[joined].new_end) -
                     static_cast<std::int64_t>(changes[joined].old_end);
            unchanged_from = now.end[joined];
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
    r.entries_changed = r.entries_changed || cl.entry_begin != cl.entry_end ||
                        read.entries.size() != cl.entries;
    const auto first_now =
        static_cast<std::size_t>(static_cast<std::int64_t>(first) + r.lines);
    reread.lines.emplace_back(first_now, first_now + read_lines);
    reread.same_mentions = reread.same_mentions &&
                           SameMentions(a, now, r, cl, k, joined, first_now);
    r.same_count =
        r.same_count && read_lines == last - first &&
        read.entries.size() - cl.entries == cl.entry_end - cl.entry_begin &&
        read.links.size() - cl.links == cl.link_end - cl.link_begin;
    bool same = SameShape(a, r, cl, 0);
    r.same_shape = r.same_shape && same;
    r.same_but_tabs =
        r.same_but_tabs && (same || SameShape(a, r, cl, kTabMark));
    r.lines += static_cast<std::int64_t>(read_lines) -
               static_cast<std::int64_t>(last - first);
    r.clusters.push_back(cl);
    entry_at = cl.entry_end;
    link_at = cl.link_end;
    done = last;
    r.delta = after;
    k = joined;
  }
  return r;
}

void MoveEntry(EntrySite& e, std::int64_t by_bytes, std::int64_t by_lines) {
  e.line += by_lines;
  e.begin =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(e.begin) + by_bytes);
  e.end =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(e.end) + by_bytes);
}

void MoveLink(LinkSite& l, std::int64_t by_bytes, std::int64_t by_lines) {
  const auto d32 = static_cast<std::uint32_t>(by_bytes);
  l.line += static_cast<std::uint32_t>(by_lines);
  l.visible_begin += d32;
  l.visible_end += d32;
  l.target_begin += d32;
  l.target_end += d32;
}

/// Every cluster read as many lines, entries and links as it found (a TAB
/// mended, a name's letters): they are written over where they stand, and
/// what lies between moves by the bytes before it.
void WriteOver(Analysis& a, ChangesRead& r) {
  ReadLines& read = r.read;
  std::size_t line = 0, entry = 0, link = 0;
  auto move_to = [&](std::size_t line_end, std::size_t entry_end,
                     std::size_t link_end, std::int64_t by) {
    if (by != 0) {
      for (; line < line_end; ++line) {
        a.line_offsets[line] = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(a.line_offsets[line]) + by);
      }
      for (; entry < entry_end; ++entry) MoveEntry(a.entries[entry], by, 0);
      for (; link < link_end; ++link) MoveLink(a.links[link], by, 0);
    }
    line = line_end;
    entry = entry_end;
    link = link_end;
  };
  for (const Cluster& cl : r.clusters) {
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
  move_to(a.line_offsets.size(), a.entries.size(), a.links.size(), r.delta);
}

/// One cluster, of another count than it replaces: its columns are put in
/// place of the old ones, and what follows moves by its bytes and lines.
/// Moving the columns' tails in place holds no second copy of them.
void SpliceOne(Analysis& a, ChangesRead& r) {
  const Cluster& cl = r.clusters.front();
  ReadLines& read = r.read;
  const std::size_t new_lines = read.line_offsets.size();
  Splice(a.line_offsets, cl.first, cl.last, read.line_offsets);
  Splice(a.line_lengths, cl.first, cl.last, read.line_lengths);
  Splice(a.kinds, cl.first, cl.last, read.kinds);
  Splice(a.marks, cl.first, cl.last, read.marks);
  Splice(a.bad_link, cl.first, cl.last, read.bad_link);
  const std::size_t new_entries = read.entries.size();
  Splice(a.entries, cl.entry_begin, cl.entry_end, read.entries);
  Splice(a.entry_topics, cl.entry_begin, cl.entry_end, read.entry_topics);
  const std::size_t new_links = read.links.size();
  Splice(a.links, cl.link_begin, cl.link_end, read.links);
  Splice(a.link_topics, cl.link_begin, cl.link_end, read.link_topics);
  if (r.delta != 0) {
    for (std::size_t i = cl.first + new_lines; i < a.line_offsets.size(); ++i) {
      a.line_offsets[i] = static_cast<std::uint64_t>(
          static_cast<std::int64_t>(a.line_offsets[i]) + r.delta);
    }
  }
  if (r.delta != 0 || r.lines != 0) {
    for (std::size_t i = cl.entry_begin + new_entries; i < a.entries.size();
         ++i) {
      MoveEntry(a.entries[i], r.delta, r.lines);
    }
    for (std::size_t i = cl.link_begin + new_links; i < a.links.size(); ++i) {
      MoveLink(a.links[i], r.delta, r.lines);
    }
  }
}

/// Appends line `i` of `from` to `to`, moved by `by` bytes.
void AppendLine(ReadLines& to, const ReadLines& from, std::size_t i,
                std::int64_t by) {
  to.line_offsets.push_back(static_cast<std::uint64_t>(
      static_cast<std::int64_t>(from.line_offsets[i]) + by));
  to.line_lengths.push_back(from.line_lengths[i]);
  to.kinds.push_back(from.kinds[i]);
  to.marks.push_back(from.marks[i]);
  to.bad_link.push_back(from.bad_link[i]);
}

/// Several clusters, of other counts than they replace: the lines are laid
/// out anew, what stands between the clusters moved and what each read.
void LayOutAnew(Analysis& a, ChangesRead& r) {
  ReadLines& read = r.read;
  const std::size_t old_count = a.line_offsets.size();
  ReadLines out;
  const auto lines_now =
      static_cast<std::size_t>(static_cast<std::int64_t>(old_count) + r.lines);
  out.line_offsets.reserve(lines_now);
  out.line_lengths.reserve(lines_now);
  out.kinds.reserve(lines_now);
  out.marks.reserve(lines_now);
  out.bad_link.reserve(lines_now);
  out.entries.reserve(a.entries.size() + read.entries.size());
  out.entry_topics.reserve(out.entries.capacity());
  out.links.reserve(a.links.size() + read.links.size());
  out.link_topics.reserve(out.links.capacity());
  std::size_t line = 0, entry = 0, link = 0;
  std::int64_t moved_lines = 0;
  auto copy_to = [&](std::size_t line_end, std::size_t entry_end,
                     std::size_t link_end, std::int64_t by) {
    for (; line < line_end; ++line) AppendLine(out, a, line, by);
    for (; entry < entry_end; ++entry) {
      out.entries.push_back(std::move(a.entries[entry]));
      MoveEntry(out.entries.back(), by, moved_lines);
      out.entry_topics.push_back(a.entry_topics[entry]);
    }
    for (; link < link_end; ++link) {
      out.links.push_back(a.links[link]);
      MoveLink(out.links.back(), by, moved_lines);
      out.link_topics.push_back(a.link_topics[link]);
    }
  };
  for (std::size_t c = 0; c < r.clusters.size(); ++c) {
    const Cluster& cl = r.clusters[c];
    copy_to(cl.first, cl.entry_begin, cl.link_begin, cl.delta);
    const bool last = c + 1 == r.clusters.size();
    const Cluster* next = last ? nullptr : &r.clusters[c + 1];
    const std::size_t read_end = last ? read.line_offsets.size() : next->lines;
    const std::size_t entries_end = last ? read.entries.size() : next->entries;
    const std::size_t links_end = last ? read.links.size() : next->links;
    for (std::size_t j = cl.lines; j < read_end; ++j) {
      AppendLine(out, read, j, 0);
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
  copy_to(old_count, a.entries.size(), a.links.size(), r.delta);
  static_cast<LineColumns&>(a) = std::move(out);
}

}  // namespace

void Reanalyze(Analysis& a, std::string_view bytes, ByteChange change) {
  ReanalyzeMany(a, bytes, {change});
}

void Redecide(Analysis& a) { Decide(a, true); }

Reread ReanalyzeMany(Analysis& a, std::string_view bytes,
                     const std::vector<ByteChange>& changes, bool decide) {
  Reread reread;
  if (changes.empty()) return reread;
  std::int64_t moved = 0;
  for (const ByteChange& c : changes) {
    moved += static_cast<std::int64_t>(c.new_end) -
             static_cast<std::int64_t>(c.old_end);
  }
  const auto old_size = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(bytes.size()) - moved);
  // Changes past the 0x1A that ended the input change no line.
  std::size_t count = changes.size();
  while (count > 0 && changes[count - 1].begin > a.input_end &&
         !a.line_offsets.empty()) {
    --count;
  }
  if (count == 0) return reread;
  const ChangesNow now = MapChanges(changes, count);
  // A change that makes or takes the 0x1A that ends the input is read
  // whole, as a document with no line yet: where the input ends is the
  // reading's.
  // So are changes on a good part of the lines, as a fix-all's are:
  // reading the text whole costs less than finding the lines about each.
  bool whole = a.line_offsets.empty() ||
               (count > kManyChanges &&
                count * kLinesForAChange > a.line_offsets.size());
  for (std::size_t k = 0; k < count && !whole; ++k) {
    std::string_view inserted =
        bytes.substr(now.begin[k], now.end[k] - now.begin[k]);
    whole = inserted.find(kEndOfInput) != std::string_view::npos ||
            (a.input_end < old_size && changes[k].old_end > a.input_end);
  }
  if (whole) {
    // The graph's version moves on from the one it had, so that a holder of
    // the last one sees it change.
    std::uint64_t graph_changes = a.graph_changes;
    bool keeps_graph = a.keeps_graph;
    a = Analysis{};
    a.keeps_graph = keeps_graph;
    LineReader reader;
    ReadWhole(a, bytes, reader, true);
    a.graph_changes = graph_changes + 1;
    reread.lines.emplace_back(0, a.line_offsets.size());
    reread.same_mentions = false;
    return reread;
  }
  ChangesRead r = ReadChanges(a, bytes, changes, now, reread);
  // Every change read moves the input's end: a reading that ran to the end
  // joined the last ones without counting their bytes.
  a.input_end = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(a.input_end) + now.moved);
  if (r.same_count) {
    WriteOver(a, r);
  } else if (r.clusters.size() == 1) {
    SpliceOne(a, r);
  } else {
    LayOutAnew(a, r);
  }
  if (!r.same_shape && decide) {
    if (r.same_but_tabs) {
      RetellTabWarning(a, a);
    } else {
      Decide(a, r.entries_changed);
    }
  }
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

Analysis Analyze(std::string_view bytes, bool keep_graph) {
  Analysis a;
  a.keeps_graph = keep_graph;
  LineReader reader;
  ReadWhole(a, bytes, reader, true);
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

void ReadUndecidedInto(Analysis& a, std::string_view bytes,
                       LineReader& reader) {
  a.LineColumns::Clear();
  a.topics.Clear();
  a.by_lower_case.clear();
  a.input_end = 0;
  ReadWhole(a, bytes, reader, false);
}

RunTopics TopicsOf(const Analysis& a) {
  RunTopics t;
  t.names.reserve(a.rows.size());
  for (std::uint32_t id : a.rows) t.names.push_back(a.topics.Key(id));
  t.graph = a.graph;
  return t;
}

}  // namespace topicvet
