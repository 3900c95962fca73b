// Runs a whole check on arbitrary bytes as a help source, and asserts what
// must hold for every input, beyond not crashing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "io/types.h"
#include "run/memory_run.h"

namespace {

constexpr std::string_view kFileName = "FUZZ.HLP";

void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

/// Every line ends with CR LF, and a CR stands nowhere else.
void CheckLineEnds(const std::string& out) {
  if (!out.empty() && !out.ends_with("\r\n")) Fail("output ends mid-line");
  for (std::size_t i = out.find('\r'); i != std::string::npos;
       i = out.find('\r', i + 1)) {
    if (i + 1 == out.size() || out[i + 1] != '\n') Fail("CR without LF");
  }
}

/// Messages show control bytes in caret notation: standard output holds no
/// control byte but TAB and the CR LF that ends each line.
void CheckNoControlBytes(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
      ++i;
      continue;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      Fail("a control byte reached standard output");
    }
  }
}

bool IsEntryHeader(std::string_view line) {
  if (line.size() > 21 + topicvet::LineMax + 13 + kFileName.size() + 22) {
    return false;
  }
  return line.starts_with("---------------------") && line.ends_with(")") &&
         line.find("-------------FUZZ.HLP(") != std::string_view::npos;
}

/// A rendered line never holds more than a line's kept bytes.
void CheckListing(const std::string& listing) {
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find("\r\n", start);
    std::string_view line(listing.data() + start, end - start);
    if (line.size() > topicvet::LineMax && !IsEntryHeader(line)) {
      Fail("listing line longer than 255 bytes");
    }
    start = end + 2;
  }
}

void CheckTopics(const std::vector<std::string>& topics) {
  std::set<std::string> seen;
  for (const std::string& name : topics) {
    if (name.size() > 15) Fail("stored topic name longer than 15 bytes");
    if (!seen.insert(name).second) Fail("topic name stored twice");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  topicvet::MemoryRun whole =
      topicvet::CheckInMemory(input, kFileName, {.block_size = 64 * 1024});
  if (whole.status != 0 || !whole.standard_error.empty()) {
    Fail("a run in memory failed");
  }
  CheckLineEnds(whole.standard_output);
  CheckNoControlBytes(whole.standard_output);
  CheckLineEnds(whole.listing);
  CheckListing(whole.listing);
  CheckTopics(whole.topics);
  for (std::size_t block : {1, 7}) {
    topicvet::MemoryRun run =
        topicvet::CheckInMemory(input, kFileName, {.block_size = block});
    if (run.standard_output != whole.standard_output) {
      Fail("standard output depends on the block size");
    }
    if (run.listing != whole.listing) Fail("listing depends on the block size");
  }
  // Read ahead and written on helper threads, in small blocks and a ring
  // whose size the input picks: the same bytes.
  std::size_t ring = size == 0 ? 1 : 1 + data[0] % 4;
  topicvet::MemoryRun helped =
      topicvet::CheckInMemory(input, kFileName,
                              {.block_size = 61,
                               .out_buffer_size = 97,
                               .helpers = true,
                               .shape = {0, ring, ring}});
  if (helped.standard_output != whole.standard_output ||
      helped.listing != whole.listing || helped.status != 0) {
    Fail("the helper threads changed the outputs");
  }
  return 0;
}
