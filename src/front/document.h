#ifndef TOPICVET_FRONT_DOCUMENT_H_
#define TOPICVET_FRONT_DOCUMENT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/line_columns.h"
#include "io/ascii.h"
#include "io/keyed_hash.h"
#include "io/line_reader.h"
#include "state/message_catalog.h"

namespace topicvet {

/// What the front ends know of one document: the checker's lines, entries
/// and links as they stand, and what the checker decides of them. The
/// first part is found by reading the lines; an edit reads again only the
/// lines about it (Reanalyze). The rest is decided from the first part
/// alone, never from the text, as the checker's run would decide it.
struct Analysis : LineColumns, ColumnDecisions {
  TopicIds topics;
  /// Where the reading stopped: the first 0x1A, or the end of the bytes.
  std::uint64_t input_end = 0;
  /// The names of defined topics by their lower-case form, for the
  /// letter-case hint: the first entry's, when several agree.
  KeyedMap<std::string> by_lower_case;
};

/// What the checker's run knows of the topics, for the help's graph.
struct RunTopics {
  std::vector<std::string> names;  ///< the topic table's names, in order
  RunGraph graph;
};

/// The name or line that `m` quotes, in `bytes`, which `a` analyses.
std::string_view QuotedOf(const Analysis& a, std::string_view bytes,
                          const KeptMessage& m);

/// The text of `m` as the checker writes it, without "FILE(LINE): ".
std::string TextOf(const Analysis& a, std::string_view bytes,
                   const KeptMessage& m);

/// Analyses `bytes` as the checker reads them, with the checker's own
/// line reader and link walk; with `keep_graph` false, the decisions leave
/// the help's graph out, now and after every edit.
Analysis Analyze(std::string_view bytes, bool keep_graph = true);

/// The lines of `bytes` as Analyze reads them, with nothing decided, into
/// `a`, whose room it keeps: for a caller that reads a line or two and
/// decides itself, again and again with the same `a` and `reader`. `a`
/// then holds that reading alone.
void ReadUndecidedInto(Analysis& a, std::string_view bytes, LineReader& reader);

/// An edit of the bytes an analysis read: [begin, old_end) of them became
/// [begin, new_end) of the bytes now.
struct ByteChange {
  std::uint64_t begin = 0;
  std::uint64_t old_end = 0;
  std::uint64_t new_end = 0;
};

/// Reanalyze for several changes at once, in the order of their bytes and
/// none overlapping another: each is given in the bytes the analysis read
/// ([begin, old_end) of them), with `new_end` the end of what replaced
/// them as though it were the only change (`begin` plus its length). The
/// lines about each are read again in one pass, and the decisions made
/// once.
/// With `decide` false, the decisions are left as they were, for a caller
/// that decides what it needs of them itself (then calls Redecide).
struct Reread {
  /// Each run of changes read as one: the lines it read, [first, last) of
  /// the lines now.
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  /// Whether the entries and links read are those they replaced: as many,
  /// with the same names, and targets of the same topics and lengths. The
  /// topic table then decides as it did.
  bool same_mentions = true;
};
Reread ReanalyzeMany(Analysis& a, std::string_view bytes,
                     const std::vector<ByteChange>& changes,
                     bool decide = true);

/// Makes the checker's decisions of `a` anew from its lines, entries and
/// links: after ReanalyzeMany left them.
void Redecide(Analysis& a);

/// The change that makes `before` into `now`: what lies between their
/// common prefix and their common suffix.
ByteChange Difference(std::string_view before, std::string_view now);

/// Makes `a`, the analysis of some bytes, that of `bytes`, which are those
/// bytes after `change`: the lines from the one before the change on are
/// read again until one begins where an old line began, past the change;
/// the rest is moved, and the checker's decisions are made anew from it.
void Reanalyze(Analysis& a, std::string_view bytes, ByteChange change);

/// The topics and graph of `a`, as a run of the checker keeps them.
RunTopics TopicsOf(const Analysis& a);

/// The messages of `a` as the checker records them: for tests, and for a
/// front end that wants them whole.
std::vector<MessageRecord> RecordsOf(const Analysis& a, std::string_view bytes);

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
