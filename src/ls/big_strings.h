#ifndef TOPICVET_LS_BIG_STRINGS_H_
#define TOPICVET_LS_BIG_STRINGS_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace topicvet {

/// String literals of a JSON text that are longer than this are decoded
/// here, once, into a string of the right size: a JSON library that grows
/// a string as it reads would hold a document's text several times over.
inline constexpr std::size_t kBigString = std::size_t{64} * 1024;

/// Decodes the valid string literals of `json` longer than `threshold` into
/// `big`, and writes
/// to `rest` the JSON text with each replaced by a short placeholder. False,
/// with nothing written, when there is none.
bool ExtractBigStrings(std::string_view json, std::string& rest,
                       std::vector<std::string>& big,
                       std::size_t threshold = kBigString);

/// Puts the strings back where their placeholders stand in `value`.
void RestoreBigStrings(nlohmann::json& value, std::vector<std::string>& big);

}  // namespace topicvet

#endif  // TOPICVET_LS_BIG_STRINGS_H_
