// Feeds the topic table mentions made of arbitrary bytes, with names that
// collide under its fixed hash mixed in, so that it grows and turns to its
// keyed hash: every row says what a plain map of the same mentions says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "checks/topic_key.h"
#include "checks/topic_table.h"
#include "support/line_harness.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

/// Names whose fixed hash starts them all in one slot of the first index:
/// more of them than a probe may pass make the table take its keyed hash.
const std::vector<std::string>& CollidingNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> found;
    for (std::uint64_t n = 0; found.size() < 2 * topicvet::topic_key::kMaxProbe;
         ++n) {
      std::string name = "c" + std::to_string(n);
      topicvet::TopicName key = topicvet::topic_key::MakeName(name);
      if (topicvet::topic_key::FixedSlot(topicvet::topic_key::FixedHash(key),
                                         64 - 11) == 7) {
        found.push_back(name);
      }
    }
    return found;
  }();
  return names;
}

struct Expected {
  bool defined = false;
  bool used = false;
  topicvet::Counter first_line = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  topicvet::LineHarness h;
  topicvet::StartHarness(h);
  std::map<std::string, Expected> model;
  topicvet::Counter line = 0;
  const std::vector<std::string>& colliding = CollidingNames();
  // Each mention: an operation byte, then a name up to a 0xFF byte; an
  // operation byte with its high bit set mentions a run of colliding or
  // numbered names instead, for growth.
  while (!bytes.empty()) {
    auto op = static_cast<unsigned char>(bytes[0]);
    bytes.remove_prefix(1);
    std::vector<std::string> names;
    if (op & 0x80) {
      std::size_t count = 1 + (op & 0x3F) * 8;
      for (std::size_t i = 0; i < count; ++i) {
        names.push_back((op & 0x40) ? colliding[i % colliding.size()]
                                    : "n" + std::to_string(line * 7 + i));
      }
    } else {
      std::size_t end = bytes.find('\xFF');
      names.emplace_back(bytes.substr(0, end));
      bytes.remove_prefix(end == std::string_view::npos ? bytes.size()
                                                        : end + 1);
    }
    bool defining = op & 1;
    for (const std::string& name : names) {
      h.rs->LineNumber = ++line;
      topicvet::SetCurrentLine(h, ".ENTRY " + name);
      if (defining) {
        topicvet::AddTopic(*h.rs, name, true);
      } else if (op & 2) {
        topicvet::UseTopic(*h.rs, name);
      } else {
        topicvet::AddTopic(*h.rs, name, false);
      }
      std::string key = name.substr(0, topicvet::TopicNameMax);
      auto [it, added] = model.try_emplace(key);
      if (added) it->second.first_line = line;
      (defining ? it->second.defined : it->second.used) = true;
    }
    h.out.clear();
  }
  const topicvet::TopicTable& t = h.rs->Topics;
  if (static_cast<std::size_t>(t.TopicCount) != model.size()) {
    Fail("rows", std::to_string(t.TopicCount));
  }
  for (std::size_t r = 0; r < t.TopicNames.size(); ++r) {
    std::string name(t.TopicNames[r].view());
    auto it = model.find(name);
    if (it == model.end()) Fail("a row of no mention", name);
    const Expected& want = it->second;
    if (static_cast<bool>(t.TopicDefined[r]) != want.defined ||
        static_cast<bool>(t.TopicUsed[r]) != want.used ||
        t.TopicFirstLine[r] != want.first_line) {
      Fail("row differs", name);
    }
  }
  // Each name is found again through the index: no row is added.
  for (const auto& [name, want] : model) {
    topicvet::UseTopic(*h.rs, name);
    h.out.clear();
  }
  if (static_cast<std::size_t>(t.TopicCount) != model.size()) {
    Fail("a known name got a new row", "");
  }
  return 0;
}
