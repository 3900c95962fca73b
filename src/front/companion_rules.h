#ifndef TOPICVET_FRONT_COMPANION_RULES_H_
#define TOPICVET_FRONT_COMPANION_RULES_H_

#include <string_view>

namespace topicvet {

/// A rule of what the companions find beyond the checker's messages (the
/// editor server's hints, the help's graph): what reports and baselines name
/// it, and the words that SARIF gives.
struct CompanionRule {
  /// Stable across releases.
  std::string_view id;
  /// One sentence on what it is about, and how to mend it.
  std::string_view description;
  std::string_view fix;
  /// An error; else a warning.
  bool error = false;
  /// Where it comes from, for SARIF's full description.
  std::string_view origin;
};

}  // namespace topicvet

#endif  // TOPICVET_FRONT_COMPANION_RULES_H_
