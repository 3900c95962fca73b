#ifndef TOPICVET_FRONT_UTF8_H_
#define TOPICVET_FRONT_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/utf8_encode.h"

namespace topicvet {

// The one test of UTF-8 that the front ends share: what JSON, SARIF and
// the protocol accept as text.

/// Length of the valid UTF-8 sequence at `p`, of `n` bytes left (at least
/// one), or 0 when none begins there: no overlong form, no surrogate,
/// nothing past U+10FFFF.
std::size_t Utf8Length(const unsigned char* p, std::size_t n);

/// Whether all of `text` is valid UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace topicvet

#endif  // TOPICVET_FRONT_UTF8_H_
