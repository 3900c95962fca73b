#ifndef TOPICVET_TESTS_SUPPORT_SCRATCH_FOLDER_H_
#define TOPICVET_TESTS_SUPPORT_SCRATCH_FOLDER_H_

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace topicvet {

/// A new folder in the temporary folder, `prefix` and a random number, whose
/// name no other run takes; empty when none could be made.
inline std::filesystem::path MakeScratchFolder(std::string_view prefix) {
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (std::string(prefix) + std::to_string(random()));
    if (std::filesystem::create_directory(folder)) return folder;
  }
  return {};
}

}  // namespace topicvet

#endif  // TOPICVET_TESTS_SUPPORT_SCRATCH_FOLDER_H_
