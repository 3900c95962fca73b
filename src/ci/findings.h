#ifndef TOPICVET_CI_FINDINGS_H_
#define TOPICVET_CI_FINDINGS_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "front/encoding.h"
#include "front/hints.h"
#include "state/message_catalog.h"

namespace topicvet {

/// The formats of a report.
enum class ReportFormat { kText, kJson, kSarif, kGithub, kDot, kSvg };

/// A format's name, as --format takes it.
struct ReportFormatInfo {
  std::string_view name;
  ReportFormat format;
};

inline constexpr ReportFormatInfo kReportFormats[] = {
    {"text", ReportFormat::kText},   {"json", ReportFormat::kJson},
    {"sarif", ReportFormat::kSarif}, {"github", ReportFormat::kGithub},
    {"dot", ReportFormat::kDot},     {"svg", ReportFormat::kSvg},
};

/// The formats' names, as a complaint lists them: "text, json, ... or svg".
inline std::string ReportFormatNames() {
  std::string names;
  for (std::size_t i = 0; i < std::size(kReportFormats); ++i) {
    if (i > 0) names += i + 1 == std::size(kReportFormats) ? " or " : ", ";
    names += kReportFormats[i].name;
  }
  return names;
}

/// One message of one file, as the reports show it.
struct Finding {
  std::string file;
  /// For a finding of the companions' own (a hint, the help's graph), its
  /// rule, and `record` holds its line and text; null for a message of the
  /// checker's.
  const CompanionRule* rule = nullptr;
  MessageRecord record;
  /// The message text as topicvet writes it: control bytes in caret
  /// notation. Baselines match on this.
  std::string shown;
};

/// Whether the reports show `f`, and as a warning.
bool IsReportedFinding(const Finding& f);
bool IsResultFinding(const Finding& f);

/// The rule id of `f`.
std::string_view RuleOf(const Finding& f);

/// Where a report goes: its text is gathered here and, when `drain` is
/// set, handed to it in pieces of about kReportPiece bytes and at the end,
/// so that a long report is never held whole.
struct ReportOut {
  static constexpr std::size_t kReportPiece = std::size_t{256} * 1024;
  std::string text;
  std::function<void(std::string_view)> drain;

  void Spill() {
    if (drain && text.size() >= kReportPiece) {
      drain(text);
      text.clear();
    }
  }
};

/// Writes a report of `findings` in `format` to `report`.
void WriteReport(ReportFormat format, const Decoder& decoder,
                 const std::vector<Finding>& findings, ReportOut& report);

/// Writes a report of `findings` in `format` to `out`.
void WriteReport(ReportFormat format, const Decoder& decoder,
                 const std::vector<Finding>& findings, std::string& out);

/// Appends a Markdown table of `findings` to `summary`, cut with a note
/// before the 1 MiB that a GitHub step summary holds.
void WriteStepSummary(const Decoder& d, const std::vector<Finding>& findings,
                      std::string& summary);

}  // namespace topicvet

#endif  // TOPICVET_CI_FINDINGS_H_
