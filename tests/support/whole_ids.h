#ifndef TOPICVET_TESTS_SUPPORT_WHOLE_IDS_H_
#define TOPICVET_TESTS_SUPPORT_WHOLE_IDS_H_

#include <cstdint>
#include <map>
#include <string_view>

#include "front/document.h"
#include "front/fix_lines.h"
#include "front/hints.h"
#include "io/ascii.h"

namespace topicvet {

/// The plain twin of what the fixes' check compares: the messages of a
/// whole text read whole, and with `hints` its hints but those no fix adds
/// (the encoding's, a byte-order mark, no CR), each by its kind and what it
/// quotes in lower case.
inline std::map<MessageId, std::int64_t> WholeIds(std::string_view text,
                                                  bool hints) {
  Analysis a = Analyze(text);
  std::map<MessageId, std::int64_t> ids;
  for (const KeptMessage& m : a.messages) {
    ++ids[IdOf(m.kind, LowerAscii(QuotedOf(a, text, m)))];
  }
  if (hints) {
    for (const Hint& h : FindHints(a, text, {}, {})) {
      if (h.kind == HintKind::kByteOrderMark || h.kind == HintKind::kNoCr) {
        continue;
      }
      ++ids[HintIdOf(h.kind,
                     LowerAscii(text.substr(h.begin, h.end - h.begin)))];
    }
  }
  return ids;
}

}  // namespace topicvet

#endif  // TOPICVET_TESTS_SUPPORT_WHOLE_IDS_H_
