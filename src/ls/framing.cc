#include "ls/framing.h"

#include <strings.h>

#include <charconv>
#include <string_view>

namespace topicvet {

Frame FindFrame(const std::string& pending, std::size_t& body_begin,
                std::size_t& body_length, std::size_t& frame_size) {
  frame_size = 0;
  std::size_t end = pending.find("\r\n\r\n");
  if (end == std::string::npos) {
    // Headers are short: a megabyte without their end is no header.
    return pending.size() > (1 << 20) ? Frame::kMalformed : Frame::kNeedMore;
  }
  std::size_t length = std::string::npos;
  for (std::size_t at = 0; at < end;) {
    std::size_t eol = pending.find("\r\n", at);
    std::string_view line(pending.data() + at, eol - at);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return Frame::kMalformed;
    // Header names match in any case, as HTTP's do.
    if (strncasecmp(line.data(), "Content-Length", colon) == 0 &&
        colon == std::string_view("Content-Length").size()) {
      // A second length could frame the stream two ways.
      if (length != std::string::npos) return Frame::kMalformed;
      std::string_view value = line.substr(colon + 1);
      while (value.starts_with(' ')) value.remove_prefix(1);
      std::size_t n = 0;
      auto [stop, error] =
          std::from_chars(value.data(), value.data() + value.size(), n);
      // Digits and nothing after them: no sign, no NUL, no blank.
      if (error != std::errc() || value.empty() ||
          stop != value.data() + value.size() || n > (std::size_t{1} << 31)) {
        return Frame::kMalformed;
      }
      length = n;
    }
    at = eol + 2;
  }
  if (length == std::string::npos) return Frame::kMalformed;
  frame_size = end + 4 + length;
  if (pending.size() < frame_size) return Frame::kNeedMore;
  body_begin = end + 4;
  body_length = length;
  return Frame::kMessage;
}

}  // namespace topicvet
