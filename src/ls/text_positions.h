#ifndef TOPICVET_LS_TEXT_POSITIONS_H_
#define TOPICVET_LS_TEXT_POSITIONS_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace topicvet {

/// A position as the protocol counts it: a line, ended by CR, LF or CR LF,
/// and a character in the client's units.
struct TextPosition {
  std::int64_t line = 0;
  std::int64_t character = 0;
};

/// Maps byte offsets of a UTF-8 text to protocol positions and back.
struct PositionMap {
  std::string_view text;
  bool utf16 = true;  ///< characters in UTF-16 code units, else in bytes
  std::vector<std::uint64_t> line_starts;
};

/// Finds the protocol lines of `text`.
PositionMap MapPositions(std::string_view text, bool utf16);

TextPosition PositionOf(const PositionMap& m, std::uint64_t offset);

/// The byte offset of `p`, kept inside its line.
std::uint64_t OffsetOf(const PositionMap& m, TextPosition p);

}  // namespace topicvet

#endif  // TOPICVET_LS_TEXT_POSITIONS_H_
