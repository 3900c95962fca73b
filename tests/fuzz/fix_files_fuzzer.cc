// Feeds --fix's file replacement and --diff arbitrary help sources: the
// diff of a source's fixes, applied as patch(1) applies it, gives the fixed
// bytes, with or without a last line end; and files replaced on disk with
// a system call failing at a point the input chooses are all replaced or
// all as they were, with no temporary file left beside them.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ci/fix_files.h"
#include "front/fixes.h"
#include "state/report.h"
#include "support/fault_plan.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view bytes) {
  std::fprintf(stderr, "%s: \"%s\"\n", what,
               topicvet::ShowControlBytes(bytes).c_str());
  std::abort();
}

struct FileLine {
  std::string text;
  bool ends = true;  ///< an LF follows it
};

std::vector<FileLine> LinesOf(std::string_view text) {
  std::vector<FileLine> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    lines.push_back(
        {std::string(text.substr(0, lf)), lf != std::string_view::npos});
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

/// `diff` applied to `before` as patch(1) applies a unified diff: the hunks
/// in order, context and removed lines checked against the file, and "\ No
/// newline at end of file" after a line taking its LF away on its side.
std::string Patch(std::string_view before, std::string_view diff) {
  std::vector<FileLine> old_lines = LinesOf(before), out;
  std::vector<FileLine> patch = LinesOf(diff);
  std::size_t at = 0, next = 0;  // in old_lines; in patch
  if (patch.size() < 2 || !patch[0].text.starts_with("--- ") ||
      !patch[1].text.starts_with("+++ ")) {
    Fail("no headers", diff);
  }
  next = 2;
  while (next < patch.size()) {
    const std::string& head = patch[next++].text;
    long a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(head.c_str(), "@@ -%ld,%ld +%ld,%ld @@", &a, &b, &c, &d) !=
        4) {
      Fail("not a hunk", head);
    }
    std::size_t start =
        b == 0 ? static_cast<std::size_t>(a) : static_cast<std::size_t>(a - 1);
    if (start < at || start > old_lines.size()) Fail("hunk out of place", diff);
    while (at < start) out.push_back(old_lines[at++]);
    long olds = 0, news = 0;
    while (next < patch.size() && (olds < b || news < d)) {
      const FileLine& p = patch[next++];
      if (p.text.empty()) Fail("an empty hunk line", diff);
      char sign = p.text[0];
      std::string text = p.text.substr(1);
      bool no_newline = next < patch.size() &&
                        patch[next].text == "\\ No newline at end of file";
      if (no_newline) ++next;
      if (sign == ' ' || sign == '-') {
        if (at >= old_lines.size() || old_lines[at].text != text ||
            old_lines[at].ends == no_newline) {
          Fail("context differs", diff);
        }
        ++at;
        ++olds;
      }
      if (sign == ' ' || sign == '+') {
        out.push_back({text, !no_newline});
        ++news;
      }
      if (sign != ' ' && sign != '-' && sign != '+') Fail("a bad sign", diff);
    }
  }
  while (at < old_lines.size()) out.push_back(old_lines[at++]);
  std::string after;
  for (const FileLine& l : out) {
    after += l.text;
    if (l.ends) after += '\n';
  }
  return after;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace topicvet;
  if (size < 1) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto control = static_cast<unsigned char>(data[0]);
  FixOptions all;
  for (bool& on : all.enabled) on = true;
  std::string fixed = ApplyFixes(PlanFixes(bytes, all), bytes);
  std::string diff = UnifiedDiff("a b.hlp", bytes, fixed);
  if (diff.empty() != (fixed == bytes)) Fail("a diff of no change", bytes);
  if (!diff.empty() && Patch(bytes, diff) != fixed) Fail("patched", bytes);

  // On disk: two files, the first with these fixes, a system call failing.
  static const std::string folder = [] {
    std::string name =
        std::filesystem::temp_directory_path() / "fix_files_fuzz_XXXXXX";
    if (mkdtemp(name.data()) == nullptr) Fail("mkdtemp", "");
    return name;
  }();
  std::vector<FileFix> fixes(2);
  const std::string originals[2] = {std::string(bytes), ".end\r\n"};
  Io reading;
  for (int i = 0; i < 2; ++i) {
    std::string path = folder + "/" + std::to_string(i) + ".hlp";
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << originals[i]; }
    std::string error;
    if (!ReadForFixing(reading, path, fixes[i], error)) Fail("read", error);
  }
  fixes[0].fixed = fixed;
  fixes[1].fixed = ".END\r\n";
  FaultPlan faults(control % 24, 28);
  Io io;
  io.faults = &faults;
  std::string error;
  bool replaced = ReplaceFixedFiles(io, fixes, error);
  for (int i = 0; i < 2; ++i) {
    std::string now = Read(fixes[i].path);
    if (now != (replaced ? fixes[i].fixed : originals[i])) {
      Fail(replaced ? "not replaced" : "not as it was", error);
    }
  }
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    ++files;
    static_cast<void>(e);
  }
  if (files != 2) Fail("a temporary file left", error);
  return 0;
}
