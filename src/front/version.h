#ifndef TOPICVET_FRONT_VERSION_H_
#define TOPICVET_FRONT_VERSION_H_

#include <string_view>

namespace topicvet {

/// The release, from the project's version in CMake: every program,
/// report and protocol answer that names a version names this one.
inline constexpr std::string_view kVersion = TOPICVET_VERSION;

}  // namespace topicvet

#endif  // TOPICVET_FRONT_VERSION_H_
