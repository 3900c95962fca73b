#ifndef TOPICVET_CI_ENCODING_H_
#define TOPICVET_CI_ENCODING_H_

#include <string>
#include <string_view>

namespace topicvet {

/// Converts bytes of a help source to valid UTF-8 for reports.
struct Decoder {
  /// The source's encoding as iconv(3) names it; "utf-8" keeps valid UTF-8
  /// as it is.
  std::string encoding = "utf-8";
};

/// Whether iconv(3) knows `encoding`; "utf-8" always counts.
bool KnownEncoding(const std::string& encoding);

/// `bytes` as valid UTF-8: decoded from the decoder's encoding, every byte
/// that is not valid there taken as U+FFFD.
std::string ToUtf8(const Decoder& d, std::string_view bytes);

}  // namespace topicvet

#endif  // TOPICVET_CI_ENCODING_H_
