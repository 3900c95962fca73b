// Feeds topicvet-ci's baselines arbitrary bytes, as a file it reads and as
// the findings it writes one of: a baseline read back accepts each finding
// it was written from once, and only once; any file reads without harm.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ci/baseline.h"
#include "front/results.h"
#include "state/report.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

/// A name for `bytes` that ReadBaseline can open: a file in memory.
std::string InMemory(std::string_view bytes, int& fd) {
  fd = memfd_create("baseline", MFD_CLOEXEC);
  if (fd < 0) Fail("memfd_create", "");
  if (write(fd, bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    Fail("write", "");
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> files = {"a.hlp", "dir/b c.hlp", "\"q.hlp"};
  // Any bytes as a baseline file.
  {
    int fd = -1;
    std::string path = InMemory(bytes, fd);
    topicvet::Baseline baseline;
    std::string error;
    if (topicvet::ReadBaseline(path, files, baseline, error)) {
      for (const topicvet::Baseline::Entry& e : baseline.entries) {
        topicvet::Finding f;
        f.file = e.file.empty() ? files[0] : e.file;
        f.shown = e.text;
        if (!topicvet::Accepted(baseline, f))
          Fail("entry not accepted", e.text);
      }
    }
    close(fd);
  }
  // The same bytes as findings: file and text, each ended by 0xFF. A
  // baseline of them accepts each once, and no more.
  std::vector<topicvet::Finding> findings;
  std::size_t at = 0;
  auto field = [&] {
    std::size_t end = bytes.find('\xFF', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string out(bytes.substr(at, end - at));
    at = end < bytes.size() ? end + 1 : end;
    return out;
  };
  while (at < bytes.size() && findings.size() < 32) {
    topicvet::Finding f;
    f.file = field();
    f.record.text = field();
    f.shown = topicvet::ShowControlBytes(f.record.text);
    // The reports name files as NormalPath makes them.
    f.file = topicvet::NormalPath(f.file.empty() ? files[0] : f.file);
    findings.push_back(std::move(f));
  }
  std::string text = topicvet::BaselineText(findings);
  int fd = -1;
  std::string path = InMemory(text, fd);
  std::vector<std::string> named = files;
  for (const topicvet::Finding& f : findings) named.push_back(f.file);
  topicvet::Baseline baseline;
  std::string error;
  if (!topicvet::ReadBaseline(path, named, baseline, error)) {
    Fail("a written baseline does not read", text + "\n" + error);
  }
  close(fd);
  for (const topicvet::Finding& f : findings) {
    if (!topicvet::Accepted(baseline, f)) Fail("not accepted", text);
  }
  for (const topicvet::Finding& f : findings) {
    if (topicvet::Accepted(baseline, f)) Fail("accepted twice", text);
  }
  return 0;
}
