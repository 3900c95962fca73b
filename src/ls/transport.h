#ifndef TOPICVET_LS_TRANSPORT_H_
#define TOPICVET_LS_TRANSPORT_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "ls/big_strings.h"

namespace topicvet {

// A message's body read into JSON, and a message's JSON written as a frame:
// what the server's main loop and its fuzzer share.

/// Most levels of arrays and objects that a message may nest. The
/// protocol's own go a few deep; a message past this is refused before it
/// is built, long before anything that walks it could exhaust the stack.
inline constexpr std::size_t kMaxNesting = 64;

/// How a body read.
enum class Parsed { kMessage, kInvalidJson, kTooDeep };

/// Reads `body` into `message`: long strings decoded apart, once, into
/// strings of their size, and each other string moved out of the lexer
/// rather than copied. `marks` are the session's placeholders.
Parsed ParseMessage(std::string_view body, const BigStringMarks& marks,
                    nlohmann::json& message);

/// As ParseMessage on the body at [begin, begin + length) of `pending`,
/// which it takes out of `pending`: a long string's room is the frame's
/// own (TakeBigStrings).
Parsed ParseFrame(std::string& pending, std::size_t begin, std::size_t length,
                  const BigStringMarks& marks, nlohmann::json& message);

/// The frame that sends `message`: its header and its JSON, in which a
/// string that is not UTF-8 has U+FFFD for what is not.
std::string EncodeMessage(const nlohmann::json& message);

/// A token for the session's placeholders, drawn at random.
std::string SessionToken();

}  // namespace topicvet

#endif  // TOPICVET_LS_TRANSPORT_H_
