#ifndef TOPICVET_FRONT_VERSION_H_
#define TOPICVET_FRONT_VERSION_H_

#include <string>
#include <string_view>

namespace topicvet {

/// The release, from the project's version in CMake: every program,
/// report and protocol answer that names a version names this one.
inline constexpr std::string_view kVersion = TOPICVET_VERSION;

/// What `program --version` prints, as GNU programs print it.
inline std::string VersionText(std::string_view program) {
  return std::string(program) + " (topicvet) " + std::string(kVersion) +
         "\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute "
         "it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace topicvet

#endif  // TOPICVET_FRONT_VERSION_H_
