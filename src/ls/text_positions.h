#ifndef TOPICVET_LS_TEXT_POSITIONS_H_
#define TOPICVET_LS_TEXT_POSITIONS_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace topicvet {

/// A position as the protocol counts it: a line, ended by CR, LF or CR LF,
/// and a character in the client's units.
struct TextPosition {
  std::int64_t line = 0;
  std::int64_t character = 0;
};

/// Maps offsets in the bytes that the checker reads to protocol positions
/// in the client's UTF-8 text, and back.
struct PositionMap {
  std::string_view text;  ///< the client's text
  bool utf16 = true;      ///< characters in UTF-16 code units, else in bytes
  /// Where each protocol line begins; `keep` holds them, shared with the
  /// document that keeps them up to date.
  std::span<const std::uint64_t> line_starts;
  std::shared_ptr<const std::vector<std::uint64_t>> keep;
  /// The checker's byte offsets against the text's, when the two differ
  /// (see EncodedText); null when they are the same.
  const std::vector<std::uint32_t>* utf8_offset = nullptr;
  const std::vector<std::uint32_t>* byte_offset = nullptr;
};

/// Where the protocol lines of `text` begin: at 0, and after each CR, LF
/// and CR LF.
std::vector<std::uint64_t> LineStartsOf(std::string_view text);

/// Makes `starts`, the line starts of a text, those of `text`, which is
/// that text with its bytes [begin, end) replaced by `inserted` bytes:
/// only the lines about the change are scanned again.
void UpdateLineStarts(std::vector<std::uint64_t>& starts, std::string_view text,
                      std::uint64_t begin, std::uint64_t end,
                      std::uint64_t inserted);

/// Finds the protocol lines of `text`.
PositionMap MapPositions(std::string_view text, bool utf16);

/// The map of `text`, whose line starts `starts` holds.
PositionMap MapWithStarts(
    std::string_view text, bool utf16,
    std::shared_ptr<const std::vector<std::uint64_t>> starts);

/// The position of the checker's byte at `offset`.
TextPosition PositionOf(const PositionMap& m, std::uint64_t offset);

/// The offset in the client's text of `p`, kept inside its line.
std::uint64_t TextOffsetOf(const PositionMap& m, TextPosition p);

/// The checker's byte offset of `p`, kept inside its line.
std::uint64_t OffsetOf(const PositionMap& m, TextPosition p);

}  // namespace topicvet

#endif  // TOPICVET_LS_TEXT_POSITIONS_H_
