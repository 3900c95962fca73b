#include "checks/line_columns.h"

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

std::uint32_t TopicIds::Intern(std::string_view key) {
  auto it = ids_.find(key);
  if (it != ids_.end()) return it->second;
  auto id = static_cast<std::uint32_t>(keys_.size());
  keys_.emplace_back(key);
  ids_.emplace(keys_.back(), id);
  return id;
}

std::uint32_t TopicIds::Find(std::string_view key) const {
  auto it = ids_.find(key);
  return it == ids_.end() ? kNone : it->second;
}

}  // namespace topicvet
