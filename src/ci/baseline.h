#ifndef TOPICVET_CI_BASELINE_H_
#define TOPICVET_CI_BASELINE_H_

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ci/findings.h"
#include "io/keyed_hash.h"

namespace topicvet {

/// Accepted messages, one a line: a message text without its location, as
/// topicvet writes it, optionally after "FILE: " to hold for that file only.
/// A file name that a line could not hold as it is (one that begins with
/// '"' or '#', or holds ": ", a backslash or a control byte) is written in
/// double quotes, with \\, \", \n, \r, \t and \xHH escapes. Lines that begin
/// with "#", and empty lines, are comments; a CR before a line's LF is no
/// part of it. Each line accepts one message.
struct Baseline {
  struct Entry {
    std::string file;  ///< normalised; empty: any file
    std::string text;
    int line_number = 0;
    bool matched = false;
  };
  std::vector<Entry> entries;
  /// The entries not yet matched, by file and text, in file order.
  KeyedMap<std::deque<std::size_t>> unmatched;
};

/// Reads the baseline at `path`; `files` are the files being checked, whose
/// names may begin an entry unquoted. False, with the reason in `error`,
/// when the file cannot be read or a quoted name is not closed.
bool ReadBaseline(const std::string& path,
                  const std::vector<std::string>& files, Baseline& baseline,
                  std::string& error);

/// Whether `f` is accepted by an entry not yet used, one for its file
/// first, then one for any file; marks the entry that matches.
bool Accepted(Baseline& baseline, const Finding& f);

/// The first line of every baseline topicvet-ci writes.
inline constexpr std::string_view kBaselineHeader =
    "# Messages that topicvet-ci accepts, one a line: FILE: MESSAGE.";

/// Today's results as a baseline file: one line a message.
std::string BaselineText(const std::vector<Finding>& findings);

/// `name` as a baseline line's file part shows it: quoted when a line
/// could not hold it as it is.
std::string BaselineFileName(std::string_view name);

}  // namespace topicvet

#endif  // TOPICVET_CI_BASELINE_H_
