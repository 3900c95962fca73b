#ifndef TOPICVET_CI_FINDINGS_H_
#define TOPICVET_CI_FINDINGS_H_

#include <string>
#include <vector>

#include "front/encoding.h"
#include "ci/options.h"
#include "run/memory_run.h"
#include "state/run_state.h"

namespace topicvet {

/// One message of one file, as the reports show it.
struct Finding {
  std::string file;
  MessageRecord record;
  /// The message text as topicvet writes it: control bytes in caret
  /// notation. Baselines match on this.
  std::string shown;
};

/// Every message of every file checked, in order, and what went wrong.
struct CiResult {
  std::vector<Finding> findings;
  /// A file could not be read, or its check failed.
  bool trouble = false;
};

/// Whether `f` is a result: the summary's heading only introduces the
/// undefined entries, and a file that cannot be opened is trouble.
bool IsResult(const Finding& f);

/// Writes a report of `findings` in `format` to `out`.
void WriteReport(ReportFormat format, const Decoder& decoder,
                 const std::vector<Finding>& findings, std::string& out);

/// Appends a Markdown table of `findings` to `summary`, cut with a note
/// before the 1 MiB that a GitHub step summary holds.
void WriteStepSummary(const Decoder& d, const std::vector<Finding>& findings,
                      std::string& summary);

}  // namespace topicvet

#endif  // TOPICVET_CI_FINDINGS_H_
