#ifndef TOPICVET_FRONT_RESULTS_H_
#define TOPICVET_FRONT_RESULTS_H_

#include <string>
#include <string_view>

#include "state/message_catalog.h"

namespace topicvet {

// What the front ends decide alike about the checker's records: which are
// results, at what level, where they stand, and how files are named in
// what they write.

/// Whether a kind is a finding of the file's text: an error or a warning.
/// The summary's heading only introduces the undefined entries, and the
/// usage and cannot-open lines say the file was not checked.
constexpr bool IsResult(MessageKind kind) {
  Severity s = KindInfo(kind).severity;
  return s == Severity::kError || s == Severity::kWarning;
}

/// Whether the reports show a kind: the results, and a file that cannot be
/// opened.
constexpr bool IsReported(MessageKind kind) {
  return IsResult(kind) || kind == MessageKind::kCannotOpen;
}

/// Whether a kind is reported as a warning; every other kind that is
/// reported is an error.
constexpr bool IsWarning(MessageKind kind) {
  return KindInfo(kind).severity == Severity::kWarning;
}

/// "error" or "warning", as SARIF, JSON and workflow commands name levels.
constexpr std::string_view LevelName(MessageKind kind) {
  return IsWarning(kind) ? "warning" : "error";
}

/// The line in the file where a record belongs (its placement line), or 0
/// when it belongs to no line: a report then gives the file alone.
constexpr Counter LocationLine(const MessageRecord& r) {
  return r.placement_line;
}

/// A file's name as valid UTF-8, for reports: each byte that is not UTF-8
/// becomes U+FFFD.
std::string FileNameShown(std::string_view name);

/// `path` as a URI reference: relative as given, or a file URI when
/// absolute, every byte but the unreserved ones and '/' percent-encoded.
std::string UriFromPath(std::string_view path);

/// The working directory as a file URI, ending in '/'.
std::string WorkingDirectoryUri();

/// `path` as reports name it: "." segments and a segment before ".." gone,
/// so that ./a.hlp and d/../a.hlp are a.hlp; an absolute path inside the
/// working directory made relative to it. Lexical: links are not followed.
std::string NormalPath(std::string_view path);

/// The path of a file: URI, percent-encoding undone; the URI itself for
/// other schemes.
std::string PathFromUri(std::string_view uri);

}  // namespace topicvet

#endif  // TOPICVET_FRONT_RESULTS_H_
