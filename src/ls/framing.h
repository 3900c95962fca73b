#ifndef TOPICVET_LS_FRAMING_H_
#define TOPICVET_LS_FRAMING_H_

#include <string>

namespace topicvet {

enum class Frame { kNeedMore, kMessage, kMalformed };

/// Takes the first whole message off `pending`, the bytes read so far:
/// headers, each "Name: value", a Content-Length among them, an empty line,
/// then that many bytes of body, which go to `body`.
Frame TakeFrame(std::string& pending, std::string& body);

}  // namespace topicvet

#endif  // TOPICVET_LS_FRAMING_H_
