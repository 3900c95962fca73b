#ifndef TOPICVET_HTML_HTML_TEXT_H_
#define TOPICVET_HTML_HTML_TEXT_H_

#include <string>
#include <string_view>

#include "front/encoding.h"

namespace topicvet {

/// Appends valid UTF-8 `utf8` to `out` as HTML text, fit for an element's
/// content and a quoted attribute alike: '&', '<', '>', '"' and '\'' as
/// references; a control character, which HTML does not allow, as its
/// picture (U+2400 on: a NUL as U+2400, a stray LF as U+240A, DEL as
/// U+2421), but TAB, which stays; C1 controls and noncharacters as U+FFFD.
void AppendHtmlText(std::string& out, std::string_view utf8);

/// Appends `bytes` of the help source, decoded by `d`, as HTML text.
void AppendSourceText(std::string& out, const Decoder& d,
                      std::string_view bytes);

/// Appends `bytes` of the help source, decoded by `d`, as UTF-8.
void AppendDecoded(std::string& out, const Decoder& d, std::string_view bytes);

/// `bytes` of the help source, decoded by `d`, as HTML text.
std::string SourceHtml(const Decoder& d, std::string_view bytes);

}  // namespace topicvet

#endif  // TOPICVET_HTML_HTML_TEXT_H_
