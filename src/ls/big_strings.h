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

/// The placeholders of one session. Each begins with a NUL, and holds a
/// token the session drew at random: a client, which never sees it, cannot
/// write a string that is taken for one.
struct BigStringMarks {
  std::string encoded;  ///< as it stands in the JSON text
  std::string decoded;  ///< as the string reads once parsed
};

/// The marks of a session whose token is `token`, a few ASCII letters and
/// digits.
BigStringMarks MakeBigStringMarks(std::string_view token);

/// Decodes the valid string literals of `json` longer than `threshold` into
/// `big`, and writes to `rest` the JSON text with each replaced by a short
/// placeholder. False, with nothing written, when there is none.
bool ExtractBigStrings(std::string_view json, const BigStringMarks& marks,
                       std::string& rest, std::vector<std::string>& big,
                       std::size_t threshold = kBigString);

/// What TakeBigStrings made of a body.
enum class Taken {
  kNone,     ///< no long string: the body and `buffer` are as they were
  kTaken,    ///< decoded apart, as ExtractBigStrings does
  kInvalid,  ///< a long string that is no valid JSON string
};

/// As ExtractBigStrings on the body at [begin, begin + length) of
/// `buffer`, but the first long string is decoded where it stands, and the
/// buffer's room becomes that string: a document's text is not held twice
/// while it is decoded. Unless it returns kNone, `buffer` is left holding
/// what followed the body.
Taken TakeBigStrings(std::string& buffer, std::size_t begin, std::size_t length,
                     const BigStringMarks& marks, std::string& rest,
                     std::vector<std::string>& big,
                     std::size_t threshold = kBigString);

/// Puts the strings back where their placeholders stand in `value`.
void RestoreBigStrings(nlohmann::json& value, const BigStringMarks& marks,
                       std::vector<std::string>& big);

}  // namespace topicvet

#endif  // TOPICVET_LS_BIG_STRINGS_H_
