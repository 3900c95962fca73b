#ifndef TOPICVET_FRONT_ENCODING_H_
#define TOPICVET_FRONT_ENCODING_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace topicvet {

/// Converts bytes of a help source to valid UTF-8 for reports.
struct Decoder {
  /// The source's encoding as iconv(3) names it; "utf-8" keeps valid UTF-8
  /// as it is.
  std::string encoding = "utf-8";
};

/// Whether iconv(3) knows `encoding`; "utf-8" always counts.
bool KnownEncoding(const std::string& encoding);

/// Why `encoding` cannot be a help source's, or nothing when it can: iconv
/// must know it, and it must write the bytes 0 to 127 as ASCII does, since
/// the checker reads CR, LF, tildes and full stops as those bytes (UTF-16,
/// UTF-32 and UTF-7 do not).
std::string EncodingProblem(const std::string& encoding);

/// `bytes` as valid UTF-8: decoded from the decoder's encoding, every byte
/// that is not valid there taken as U+FFFD.
std::string ToUtf8(const Decoder& d, std::string_view bytes);

/// Offsets of the bytes of `bytes` that are not valid in the decoder's
/// encoding: each one ToUtf8 would write as U+FFFD.
std::vector<std::uint64_t> InvalidByteOffsets(const Decoder& d,
                                              std::string_view bytes);

/// A UTF-8 text in the decoder's encoding, and where each byte came from.
struct EncodedText {
  /// The encoding is UTF-8: the bytes are the text's own, and `bytes` is
  /// left empty rather than hold a second copy of a large document.
  bool same_as_text = false;
  std::string bytes;
  /// By byte offset in `bytes`, and one past the end: the offset in the
  /// UTF-8 text of the character that the byte belongs to. Empty when the
  /// encoding is UTF-8 and the offsets are the same.
  std::vector<std::uint32_t> utf8_offset;
  /// By offset in the UTF-8 text, and one past the end: the offset in
  /// `bytes` of its character. Empty as `utf8_offset` is.
  std::vector<std::uint32_t> byte_offset;
  /// Offsets in the UTF-8 text of the characters that the encoding lacks,
  /// each written as '?'.
  std::vector<std::uint32_t> substituted;
};

/// `utf8` in the decoder's encoding.
EncodedText FromUtf8(const Decoder& d, std::string_view utf8);

}  // namespace topicvet

#endif  // TOPICVET_FRONT_ENCODING_H_
