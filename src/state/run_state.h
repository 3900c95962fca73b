#ifndef TOPICVET_STATE_RUN_STATE_H_
#define TOPICVET_STATE_RUN_STATE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/keyed_hash.h"
#include "io/line_reader.h"
#include "io/listing_file.h"
#include "io/out_stream.h"
#include "io/pipeline.h"
#include "io/types.h"
#include "state/message_catalog.h"

namespace topicvet {

/// Rows reserved up front: no limit, since the table grows past it for
/// larger help files.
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

  /// Open-addressing index into the rows, keyed by name. A slot holds only
  /// its row, so that a large table stays small.
  struct Slot {
    std::uint32_t row_plus_one = 0;  ///< 0: the slot is empty
  };
  std::vector<Slot> Index;
  /// Index.size() - 1, and 64 less its log2, kept beside it for the
  /// lookup of every link.
  std::size_t IndexMask = 0;
  unsigned IndexShift = 64;
  /// The index hashes with `Key`: set once a probe ran so long that the
  /// names may have been made to collide under the fixed hash.
  bool KeyedHash = false;
  HashKey Key;
};

/// The run-wide state of one check: created once, reset before the first
/// line, alive until the run ends.
struct RunState {
  /// The large buffers of a run on files, in one allocation: the input's
  /// block, the listing's and standard output's. First, so that it goes
  /// last.
  PageBuffer Buffers;
  LineReader InputFile;
  OutStream ListingFile;
  /// Where the listing is written until it is complete, and its name.
  ListingPlace ListingTarget;
  /// The line being handled.
  Line CurrentLine;
  /// The command-line argument exactly as typed, never cut.
  std::string FileName;
  /// Made from `FileName` when the check starts (PrepareMessages), since
  /// every located message and every entry header repeats it: the start of
  /// a located message, "NAME(" with the name's control bytes shown, and the
  /// part of a header between the entry's name and its line number,
  /// "-------------NAME(" with the name raw.
  std::string LocatedPrefix;
  std::string HeaderMiddle;
  Counter TextLineCount = 0;
  Counter PageCount = 0;
  Counter MaxWidth = 0;
  Counter LineNumber = 0;
  Counter EntryCount = 0;
  bool InEntry = false;
  bool EntryEmpty = false;
  /// The name from the most recent .ENTRY line, not cut to a topic name.
  LineString EntryName;
  bool TabsWarned = false;
  /// The line that opened the entry state: an .ENTRY line, or a text line
  /// outside an entry.
  Counter EntryStartLine = 0;
  /// 1 + the row of the topic of the open entry; 0 while none is open or
  /// the text is outside every entry.
  std::uint32_t EntryRowPlusOne = 0;

  TopicTable Topics;

  OutStream StandardOutput;
  OutStream StandardError;
  /// The first I/O failure of the run, and any hand a test has in its
  /// system calls.
  Io IoStatus;
  /// When set, every message written is also appended here.
  std::vector<MessageRecord>* Messages = nullptr;
  /// When set, the help's graph is kept here as the links are walked.
  RunGraph* Graph = nullptr;
  /// The threads that read the input ahead and make the writes, for a run
  /// large enough to gain from them. Last, so that they end before
  /// anything they use goes.
  std::unique_ptr<Pipeline> Helpers;
};

}  // namespace topicvet

#endif  // TOPICVET_STATE_RUN_STATE_H_
