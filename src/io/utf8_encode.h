#ifndef TOPICVET_IO_UTF8_ENCODE_H_
#define TOPICVET_IO_UTF8_ENCODE_H_

#include <cstdint>
#include <string>

namespace topicvet {

/// Appends the code point `code` (at most U+10FFFF) to `out` in UTF-8. A
/// lone surrogate is encoded as any other number of its size, so that a
/// Windows name that holds one comes back as it was.
inline void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace topicvet

#endif  // TOPICVET_IO_UTF8_ENCODE_H_
