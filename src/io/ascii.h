#ifndef TOPICVET_IO_ASCII_H_
#define TOPICVET_IO_ASCII_H_

#include <string>
#include <string_view>

namespace topicvet {

/// `c`, an ASCII capital made small: where letter case does not count (a
/// target's case, a name on Windows), only ASCII's letters are folded, so
/// that every other byte, and every encoding's, compares as it is.
constexpr char LowerAsciiByte(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `text` with each byte LowerAsciiByte.
inline std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAsciiByte(c);
  return lower;
}

}  // namespace topicvet

#endif  // TOPICVET_IO_ASCII_H_
