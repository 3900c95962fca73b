#ifndef TOPICVET_CI_BASELINE_H_
#define TOPICVET_CI_BASELINE_H_

#include <string>
#include <vector>

#include "ci/findings.h"

namespace topicvet {

/// Accepted messages, one a line: a message text without its location, as
/// topicvet writes it, optionally after "FILE: " to hold for that file only.
/// Lines that begin with "#", and empty lines, are comments.
struct Baseline {
  struct Entry {
    std::string file;  ///< empty: any file
    std::string text;
    int line_number = 0;
    bool matched = false;
  };
  std::vector<Entry> entries;
};

/// Reads the baseline at `path`; `files` are the files being checked, whose
/// names may begin an entry. False, with the reason in `error`, when the
/// file cannot be read.
bool ReadBaseline(const std::string& path,
                  const std::vector<std::string>& files, Baseline& baseline,
                  std::string& error);

/// Whether `f` is accepted by an entry; marks the entries that match.
bool Accepted(Baseline& baseline, const Finding& f);

/// Today's results as a baseline file.
std::string BaselineText(const std::vector<Finding>& findings);

}  // namespace topicvet

#endif  // TOPICVET_CI_BASELINE_H_
