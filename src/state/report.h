#ifndef TOPICVET_STATE_REPORT_H_
#define TOPICVET_STATE_REPORT_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "io/types.h"
#include "state/message_catalog.h"

namespace topicvet {

struct RunState;

// The one place that writes messages. Each writer also appends the message
// to `rs.Messages` as a record when a list is attached there. Like every
// write, they do nothing once the run has failed.
//
// A message quotes lines and names from the help source, and the file name,
// which may hold any byte. On standard output and standard error, the
// control bytes among them are written in caret notation (^@, ^J, ^[, ^?),
// so that a quoted LF cannot forge a line of its own and an escape sequence
// cannot reach the terminal. TAB and the bytes from 0x80 on stay as they
// are. The records and the listing keep the raw bytes.

/// Whether `text` holds a byte that is shown in caret notation.
bool HoldsControlBytes(std::string_view text);

/// `text` as messages show it: its control bytes in caret notation.
std::string ShowControlBytes(std::string_view text);

/// The start of a located message: the file name with its control bytes
/// shown, "(", `line`, "): ".
std::string LocatedMessagePrefix(std::string_view file_name, Counter line);

/// Makes the parts of messages and headers that depend only on the file
/// name; called when a check starts, once `rs.FileName` is set.
void PrepareMessages(RunState& rs);

/// Writes a located message to standard output: the file name as typed,
/// "(", `line`, "): ", then `text`. `quoted` is the name or line it quotes,
/// the one part of `text` that comes from the help source. Writers call it
/// through WriteLocated, which takes the text from the catalogue.
void WriteLocatedText(RunState& rs, MessageKind kind, Counter line,
                      std::initializer_list<std::string_view> text,
                      std::string_view quoted);

/// Writes a message made of `text` alone to standard output; its record is
/// placed where its kind says. `quoted` is as for WriteLocatedText.
void WriteUnlocatedText(RunState& rs, MessageKind kind,
                        std::initializer_list<std::string_view> text,
                        std::string_view quoted);

/// Writes the message of `kKind` with its catalogue text, at `line`;
/// `quoted` stands where the text quotes a name, a line or a file. The
/// text's parts are found when the writer is compiled.
template <MessageKind kKind>
void WriteLocated(RunState& rs, Counter line, std::string_view quoted = {}) {
  constexpr const MessageKindInfo& row = KindInfo(kKind);
  constexpr std::string_view before = row.before();
  constexpr std::string_view after = row.after();
  if constexpr (row.quoted.empty()) {
    WriteLocatedText(rs, kKind, line, {before}, {});
  } else {
    WriteLocatedText(rs, kKind, line, {before, quoted, after}, quoted);
  }
}

/// Writes the message of `kKind` with its catalogue text and no line.
template <MessageKind kKind>
void WriteUnlocated(RunState& rs, std::string_view quoted = {}) {
  constexpr const MessageKindInfo& row = KindInfo(kKind);
  constexpr std::string_view before = row.before();
  constexpr std::string_view after = row.after();
  if constexpr (row.quoted.empty()) {
    WriteUnlocatedText(rs, kKind, {before}, {});
  } else {
    WriteUnlocatedText(rs, kKind, {before, quoted, after}, quoted);
  }
}

/// Writes a line of the summary that is no message: a statistic, or an
/// empty line.
void WriteSummaryLine(RunState& rs,
                      std::initializer_list<std::string_view> text);

/// Writes the listing's header line for the entry opened on this line.
void WriteEntryHeader(RunState& rs);

/// Writes one rendered text line to the listing.
void WriteListingLine(RunState& rs, std::string_view rendered);

}  // namespace topicvet

#endif  // TOPICVET_STATE_REPORT_H_
