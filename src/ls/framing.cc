#include "ls/framing.h"

#include <cerrno>
#include <cstdlib>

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
    std::string line = pending.substr(at, eol - at);
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) return Frame::kMalformed;
    if (line.compare(0, colon, "Content-Length") == 0) {
      const char* digits = line.c_str() + colon + 1;
      while (*digits == ' ') ++digits;
      char* stop = nullptr;
      errno = 0;
      unsigned long long n = std::strtoull(digits, &stop, 10);
      if (errno != 0 || stop == digits || *stop != '\0' || n > (1ull << 31)) {
        return Frame::kMalformed;
      }
      length = static_cast<std::size_t>(n);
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
