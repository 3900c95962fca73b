// Fixes arbitrary bytes as help sources with every kind of fix. Fixing the
// result again must change nothing; no missing .END and no open entry may
// be left; no message may be there more often than before the fixes (by
// kind and what it quotes, in lower case); and each edit may change only
// what its kind may: a TAB into blanks, the case of letters, a misspelt
// command into its spelling, and insertions elsewhere.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "front/document.h"
#include "front/fixes.h"
#include "front/hints.h"
#include "run/memory_run.h"
#include "state/report.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view bytes) {
  std::fprintf(stderr, "%s: \"%s\"\n", what,
               topicvet::ShowControlBytes(bytes).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace topicvet;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FixOptions all;
  for (bool& on : all.enabled) on = true;
  all.tab_width = 1 + size % 8;
  FixPlan plan = PlanFixes(bytes, all);
  FixResult result = FixToTheEnd(bytes, all);
  const std::string& fixed = result.fixed;
  if (PlanFixes(fixed, all).Changes()) Fail("a second fix changed", bytes);
  // A fault of a fixed kind stays only where its fix was left.
  auto left_of = [&result](FixKind kind) {
    for (const FixLeft& l : result.left) {
      if (l.kind == kind) return true;
    }
    return false;
  };
  for (const MessageRecord& m : CheckInMemory(fixed, "fuzz.hlp").messages) {
    if (m.kind == MessageKind::kMissingEnd && !left_of(FixKind::kMissingEnd)) {
      Fail("a missing .END left", bytes);
    }
  }
  // The line ends are made whatever they bring out; the other fixes bring
  // out nothing that their text did not have.
  std::string_view planned_on =
      plan.line_ends ? std::string_view(plan.base) : bytes;
  std::map<std::pair<MessageKind, std::string>, int> counts;
  for (const MessageRecord& m : CheckInMemory(planned_on, "f").messages) {
    ++counts[{m.kind, LowerAscii(m.quoted)}];
  }
  for (const MessageRecord& m : CheckInMemory(fixed, "f").messages) {
    if (--counts[{m.kind, LowerAscii(m.quoted)}] < 0) {
      Fail("a fix brought out a message", bytes);
    }
  }
  Analysis a = Analyze(fixed);
  for (const Hint& h : FindHints(a, fixed, {}, "a byte the encoding lacks")) {
    if ((h.kind == HintKind::kOpenEntry &&
         !left_of(FixKind::kEndBeforeEntry)) ||
        (h.kind == HintKind::kMisspeltEnd && !left_of(FixKind::kCommandCase))) {
      Fail("an open entry or a misspelt .END left", bytes);
    }
  }
  std::string_view base = plan.line_ends ? std::string_view(plan.base) : bytes;
  for (const FixEdit& e : plan.edits) {
    std::string_view old = base.substr(e.begin, e.end - e.begin);
    bool fits = true;
    switch (e.kind) {
      case FixKind::kTabs:
        fits =
            old == "\t" && e.text.find_first_not_of(' ') == std::string::npos;
        break;
      case FixKind::kTargetCase:
      case FixKind::kCommandCase:
        fits = LowerAscii(old.substr(0, e.text.size())) == LowerAscii(e.text) &&
               old.substr(e.text.size()).find_first_not_of(" \t") ==
                   std::string_view::npos;
        break;
      default:
        fits = old.empty();
    }
    if (!fits) Fail("an edit changed what its kind may not", bytes);
  }
  return 0;
}
