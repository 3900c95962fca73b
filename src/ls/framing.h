#ifndef TOPICVET_LS_FRAMING_H_
#define TOPICVET_LS_FRAMING_H_

#include <cstddef>
#include <string>

namespace topicvet {

enum class Frame { kNeedMore, kMessage, kMalformed };

/// Finds the first message in `pending`, the bytes read so far: headers,
/// each "Name: value", a Content-Length among them, an empty line, then
/// that many bytes of body. For a message, its body is at [body_begin,
/// body_begin + body_length); while the body is still coming, `frame_size`
/// says how many bytes the whole message takes, or 0 while the headers are
/// not all there.
Frame FindFrame(const std::string& pending, std::size_t& body_begin,
                std::size_t& body_length, std::size_t& frame_size);

}  // namespace topicvet

#endif  // TOPICVET_LS_FRAMING_H_
