#include "support/line_harness.h"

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
  current.has_tab = current.text.find('\t') != std::string_view::npos;
  current.copyable = false;
  MarkTildes(h.line.bytes, h.line.len, current.tildes, current.has_tilde);
}

void Feed(LineHarness& h, std::string_view line) {
  SetCurrentLine(h, line);
  RunState& rs = *h.rs;
  ProcessLine(rs);
  FlushStream(rs.IoStatus, rs.StandardOutput);
  FlushStream(rs.IoStatus, rs.ListingFile);
}

}  // namespace topicvet
