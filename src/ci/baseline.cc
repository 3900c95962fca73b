#include "ci/baseline.h"

#include <fstream>
#include <sstream>

#include "front/results.h"

namespace topicvet {

bool ReadBaseline(const std::string& path,
                  const std::vector<std::string>& files, Baseline& baseline,
                  std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the baseline '" + path + "'";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A baseline edited with DOS line ends reads the same.
    if (line.ends_with('\r')) line.pop_back();
    if (line.empty() || line.starts_with('#')) continue;
    Baseline::Entry entry;
    entry.line_number = number;
    entry.text = line;
    // Message texts hold ": " too, so only the name of a file being checked
    // makes a prefix.
    for (const std::string& file : files) {
      if (line.size() > file.size() + 2 && line.starts_with(file) &&
          line.compare(file.size(), 2, ": ") == 0) {
        entry.file = file;
        entry.text = line.substr(file.size() + 2);
        break;
      }
    }
    baseline.entries.push_back(std::move(entry));
  }
  if (in.bad()) {
    error = "cannot read the baseline '" + path + "'";
    return false;
  }
  return true;
}

bool Accepted(Baseline& baseline, const Finding& f) {
  bool accepted = false;
  for (Baseline::Entry& entry : baseline.entries) {
    if (entry.text == f.shown && (entry.file.empty() || entry.file == f.file)) {
      entry.matched = true;
      accepted = true;
    }
  }
  return accepted;
}

std::string BaselineText(const std::vector<Finding>& findings) {
  std::string out =
      "# Messages that topicvet-ci accepts, one a line: FILE: MESSAGE.\n";
  for (const Finding& f : findings) {
    if (IsResult(f.record.kind)) out += f.file + ": " + f.shown + "\n";
  }
  return out;
}

}  // namespace topicvet
