// Feeds topicvet-ci's option parser command lines made of arbitrary bytes,
// one argument a NUL-ended piece: it takes or refuses each the same way
// twice, says why it refuses, and what it takes is a usable run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ci/options.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  while (!bytes.empty() && pieces.size() < 64) {
    std::size_t end = bytes.find('\0');
    pieces.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  std::vector<const char*> args;
  for (const std::string& piece : pieces) args.push_back(piece.c_str());
  topicvet::CiOptions first, second;
  std::string why, why_again;
  bool taken = topicvet::ParseOptions(args, first, why);
  bool taken_again = topicvet::ParseOptions(args, second, why_again);
  if (taken != taken_again || why != why_again) Fail("not the same twice", why);
  if (!taken && why.empty()) Fail("refused without a reason", "");
  // A usable run names its files, or a list of them.
  if (taken && !first.show_help && !first.show_version && first.files.empty() &&
      !first.files0_given) {
    Fail("taken with no file", "");
  }
  if (taken && first.files0_given &&
      (!first.files.empty() || first.files0_from.empty())) {
    Fail("a list of files taken beside files, or naming none", "");
  }
  return 0;
}
