#include "checks/line_columns.h"

#include <algorithm>
#include <bit>

#include "checks/topic_key.h"
#include "io/help_syntax.h"

namespace topicvet {

LineKind KindOf(std::string_view kept) {
  if (!IsCommandLine(kept)) return LineKind::kText;
  switch (CommandOf(kept)) {
    case CommandKind::kEnd:
      return LineKind::kEnd;
    case CommandKind::kEntry:
      return LineKind::kEntry;
    case CommandKind::kBad:
      break;
  }
  return LineKind::kBadCommand;
}

std::size_t TopicIds::SlotOf(const TopicName& name, bool& long_probe) const {
  using namespace topic_key;
  const std::size_t mask = index_.size() - 1;
  std::size_t i = keyed_ ? KeyedNameHash(name, key_) & mask
                         : FixedSlot(FixedHash(name), shift_);
  for (std::size_t probes = 0;; ++probes) {
    std::uint32_t held = index_[i];
    if (held == 0 || SameName(names_[held - 1], name)) {
      long_probe = probes > kMaxProbe;
      return i;
    }
    i = (i + 1) & mask;
  }
}

void TopicIds::Clear() {
  keys_.clear();
  names_.clear();
  std::fill(index_.begin(), index_.end(), 0);
  // The fast hash again: the names that made it collide are gone.
  keyed_ = false;
}

void TopicIds::Rebuild(std::size_t slots) {
  index_.assign(slots, 0);
  shift_ = static_cast<unsigned>(std::countl_zero(slots)) + 1;
  for (std::size_t id = 0; id < names_.size(); ++id) {
    bool long_probe = false;
    index_[SlotOf(names_[id], long_probe)] = static_cast<std::uint32_t>(id + 1);
  }
}

std::uint32_t TopicIds::Intern(std::string_view key) {
  TopicName name = topic_key::MakeName(key);
  if (index_.empty()) Rebuild(16);
  bool long_probe = false;
  std::size_t slot = SlotOf(name, long_probe);
  if (long_probe && !keyed_) {
    // Names made to collide under the fast hash: a key of this table's own
    // spreads them.
    keyed_ = true;
    key_ = FreshHashKey();
    Rebuild(index_.size());
    slot = SlotOf(name, long_probe);
  }
  if (index_[slot] != 0) return index_[slot] - 1;
  auto id = static_cast<std::uint32_t>(keys_.size());
  keys_.emplace_back(key);
  names_.push_back(name);
  index_[slot] = id + 1;
  // At most half full, so that probes stay short.
  if (names_.size() * 2 > index_.size()) Rebuild(index_.size() * 2);
  return id;
}

std::uint32_t TopicIds::Find(std::string_view key) const {
  if (index_.empty()) return kNone;
  bool long_probe = false;
  std::size_t slot = SlotOf(topic_key::MakeName(key), long_probe);
  return index_[slot] == 0 ? kNone : index_[slot] - 1;
}

}  // namespace topicvet
