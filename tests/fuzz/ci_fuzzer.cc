// Feeds records made from arbitrary bytes (hostile file names and message
// texts among them) to topicvet-ci's writers: every format and the step
// summary. JSON and SARIF must parse; no annotation line or table row may
// hold a raw control byte, and no row may open a tag or end early.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ci/findings.h"
#include "state/report.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

bool HoldsControl(std::string_view line) {
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return true;
  }
  return false;
}

/// Records from `bytes`: each is a kind byte, a line byte, and a file name
/// and a text that end at a 0xFF byte each.
std::vector<topicvet::Finding> Records(std::string_view bytes) {
  std::vector<topicvet::Finding> findings;
  std::size_t at = 0;
  auto field = [&]() {
    std::size_t end = bytes.find('\xFF', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string out(bytes.substr(at, end - at));
    at = end < bytes.size() ? end + 1 : end;
    return out;
  };
  while (at + 2 <= bytes.size() && findings.size() < 64) {
    topicvet::Finding f;
    f.record.kind = static_cast<topicvet::MessageKind>(
        static_cast<unsigned char>(bytes[at]) %
        static_cast<unsigned>(topicvet::MessageKind::kCount));
    f.record.line = f.record.placement_line =
        static_cast<unsigned char>(bytes[at + 1]) % 8;
    at += 2;
    f.file = field();
    f.record.text = field();
    f.shown = topicvet::ShowControlBytes(f.record.text);
    findings.push_back(std::move(f));
  }
  return findings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<topicvet::Finding> findings =
      Records({reinterpret_cast<const char*>(data), size});
  const topicvet::Decoder decoder;
  for (topicvet::ReportFormat format :
       {topicvet::ReportFormat::kJson, topicvet::ReportFormat::kSarif}) {
    std::string out;
    topicvet::WriteReport(format, decoder, findings, out);
    if (nlohmann::json::parse(out, nullptr, false).is_discarded()) {
      Fail("not JSON", out);
    }
  }
  std::string text;
  topicvet::WriteReport(topicvet::ReportFormat::kText, decoder, findings, text);
  std::string github;
  topicvet::WriteReport(topicvet::ReportFormat::kGithub, decoder, findings,
                        github);
  std::string summary;
  topicvet::WriteStepSummary(decoder, findings, summary);
  for (const std::string* out : {&text, &github, &summary}) {
    std::size_t lines = 0;
    for (std::size_t at = 0; at < out->size();) {
      std::size_t end = out->find('\n', at);
      if (end == std::string::npos) end = out->size();
      std::string_view line(out->data() + at, end - at);
      if (HoldsControl(line)) Fail("a raw control byte", std::string(line));
      if (out == &summary && line.starts_with("| ") &&
          (line.find('<') != std::string_view::npos || !line.ends_with(" |"))) {
        Fail("a row that is not one cell after another", std::string(line));
      }
      at = end + 1;
      ++lines;
    }
    // One line a record, and no more: a name cannot forge a line.
    if (out == &github && lines > findings.size()) Fail("forged lines", github);
  }
  return 0;
}
