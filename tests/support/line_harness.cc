/*
 * Runs the checker on one line at a time, with its three output streams going to strings.
 * StartHarness comes first, since it makes the state and attaches the streams; each Feed then sets
 * a line, processes it and flushes, so results can be read between lines.
 */
#include "support/line_harness.h"

#include <algorithm>
#include <string_view>

#include "io/byte_masks.h"
#include "run/check_run.h"

namespace topicvet {

void StartHarness(LineHarness& h, std::string_view file_name) {
  h.rs = std::make_unique<RunState>();
  h.out.clear();
  h.listing.clear();
  h.err.clear();
  RunState& rs = *h.rs;
  rs.FileName = file_name;
  AttachMemory(rs.StandardOutput, &h.out, "standard output");
  rs.StandardOutput.is_standard_output = true;
  AttachMemory(rs.ListingFile, &h.listing, kListingName);
  AttachMemory(rs.StandardError, &h.err, "standard error");
  ResetRunState(rs);
}

void SetCurrentLine(LineHarness& h, std::string_view line) {
  h.line.Assign(line);
  Line& current = h.rs->CurrentLine;
  current.text = h.line.view();
  // Searches the stored copy, not `line`, so a TAB beyond the cut does not count.
  current.has_tab = current.text.find('\t') != std::string_view::npos;
  current.copyable = false;
  MarkTildes(h.line.bytes, h.line.len, current.tildes, current.has_tilde);
}

void Feed(LineHarness& h, std::string_view line) {
  SetCurrentLine(h, line);
  RunState& rs = *h.rs;
  ProcessLine(rs);
  // Standard error is not flushed here.
  FlushStream(rs.IoStatus, rs.StandardOutput);
  FlushStream(rs.IoStatus, rs.ListingFile);
}

void UseHashKey(LineHarness& h, HashKey key) {
  TopicTable& t = h.rs->Topics;
  // An empty index has nothing to move: the key holds for every row made.
  t.Key = key;
  t.KeyedHash = true;
}

std::int64_t FindTopic(const TopicTable& t, std::string_view name) {
  std::string_view key = name.substr(0, std::min(name.size(), TopicNameMax));
  // Scans the rows in order without the index, so the result does not depend on the hash key.
  for (std::size_t row = 0; row < t.TopicNames.size(); ++row) {
    if (t.TopicNames[row].view() == key) return static_cast<std::int64_t>(row);
  }
  return -1;
}

}  // namespace topicvet
