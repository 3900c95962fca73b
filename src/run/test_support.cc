/*
 * Lets a test hand lines to ProcessLine one at a time, with no reader, and find the output in
 * strings. StartHarness must come before the first Feed, as it makes the run that Feed works on.
 */
#include "run/test_support.h"

#include <string_view>

#include "run/check_run.h"

namespace topicvet {

void StartHarness(LineHarness& h, std::string_view file_name) {
  h.rs = std::make_unique<RunState>();
  h.out.clear();
  h.listing.clear();
  h.err.clear();
  RunState& rs = *h.rs;
  rs.FileName = file_name;
  AttachMemory(rs.standard_output, &h.out, "standard output");
  rs.standard_output.is_standard_output = true;
  AttachMemory(rs.listing, &h.listing, kListingName);
  AttachMemory(rs.standard_error, &h.err, "standard error");
  ResetRunState(rs);
}

// The harness changes through the run it owns, which cppcheck cannot see.
// cppcheck-suppress constParameter
void Feed(LineHarness& h, std::string_view line) {
  RunState& rs = *h.rs;
  rs.CurrentLine.Assign(line);
  // The marks come from the stored line, which is cut to 255 bytes, so a TAB beyond that does not
  // count.
  std::string_view kept = rs.CurrentLine.view();
  MarkTildes(rs.CurrentLine.bytes, rs.CurrentLine.len, rs.CurrentMarks.tildes,
             rs.CurrentMarks.tilde);
  rs.CurrentMarks.tab = kept.find('\t') != std::string_view::npos;
  ProcessLine(rs);
  // Without a flush, short output would stay in the stream's buffer and the test's strings would
  // lag behind the line just fed.
  FlushStream(rs.io, rs.standard_output);
  FlushStream(rs.io, rs.listing);
}

}  // namespace topicvet
