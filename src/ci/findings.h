#ifndef TOPICVET_CI_FINDINGS_H_
#define TOPICVET_CI_FINDINGS_H_

#include <string>
#include <vector>

#include "front/encoding.h"
#include "front/hints.h"
#include "state/message_catalog.h"

namespace topicvet {

/// The formats of a report.
enum class ReportFormat { kText, kJson, kSarif, kGithub };

/// One message of one file, as the reports show it.
struct Finding {
  std::string file;
  /// For a hint, its kind's row, and `record` holds its line and text; null
  /// for a message of the checker's.
  const HintInfo* hint = nullptr;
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

/// Whether the reports show `f`, and as a warning.
bool IsReportedFinding(const Finding& f);
bool IsResultFinding(const Finding& f);

/// The rule id of `f`.
std::string_view RuleOf(const Finding& f);

/// Writes a report of `findings` in `format` to `out`.
void WriteReport(ReportFormat format, const Decoder& decoder,
                 const std::vector<Finding>& findings, std::string& out);

/// Appends a Markdown table of `findings` to `summary`, cut with a note
/// before the 1 MiB that a GitHub step summary holds.
void WriteStepSummary(const Decoder& d, const std::vector<Finding>& findings,
                      std::string& summary);

}  // namespace topicvet

#endif  // TOPICVET_CI_FINDINGS_H_
