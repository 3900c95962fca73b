#include "ci/findings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "front/results.h"
#include "front/version.h"
#include "state/report.h"

namespace topicvet {
namespace {

constexpr std::string_view kToolName = "topicvet-ci";
constexpr const char* kSourceRoot = "%SRCROOT%";
/// A GitHub step summary holds 1 MiB; the table stops short of it.
constexpr std::size_t kStepSummaryMax = 1024 * 1024 - 4096;

std::string_view Level(const Finding& f) {
  if (f.rule != nullptr) return f.rule->error ? "error" : "warning";
  return LevelName(f.record.kind);
}

void WriteText(const std::vector<Finding>& findings, ReportOut& report) {
  std::string& out = report.text;
  for (const Finding& f : findings) {
    // A message that names no line still names its file, whatever the
    // number of files, so that it cannot read as the previous file's.
    if (f.record.line != 0) {
      out += LocatedMessagePrefix(f.file, f.record.line);
    } else {
      out += ShowControlBytes(f.file) + ": ";
    }
    out += f.shown + "\n";
    report.Spill();
  }
}

/// An array written one element at a time, as dump(2) writes an array
/// nested `depth` levels deep, so that a report of many records is never
/// held as JSON whole.
class ArrayWriter {
 public:
  ArrayWriter(std::string& out, int depth)
      : out_(out), indent_(static_cast<std::size_t>(2 * depth), ' ') {
    out_ += '[';
  }
  void Add(const nlohmann::json& element) {
    out_ += any_ ? ",\n" : "\n";
    any_ = true;
    out_ += indent_;
    for (char c : element.dump(2)) {
      out_ += c;
      if (c == '\n') out_ += indent_;
    }
  }
  void Close() {
    if (any_) {
      out_ += '\n';
      out_.append(indent_.size() - 2, ' ');
    }
    out_ += ']';
  }

 private:
  std::string& out_;
  std::string indent_;
  bool any_ = false;
};

void WriteJson(const Decoder& d, const std::vector<Finding>& findings,
               ReportOut& report) {
  ArrayWriter records(report.text, 1);
  for (const Finding& f : findings) {
    if (!IsReportedFinding(f)) continue;
    nlohmann::json r;
    r["file"] = FileNameShown(f.file);
    if (LocationLine(f.record) != 0) {
      r["line"] = LocationLine(f.record);
    } else {
      r["line"] = nullptr;
    }
    r["severity"] = Level(f);
    r["rule"] = RuleOf(f);
    r["text"] = ToUtf8(d, f.record.text);
    records.Add(r);
    report.Spill();
  }
  records.Close();
  report.text += '\n';
}

/// `text` without the backticks that mark code in the catalogue's words.
std::string PlainWords(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '`') out += c;
  }
  return out;
}

nlohmann::json SarifRule(const MessageKindInfo& info) {
  std::string cause = PlainWords(info.cause);
  std::string fix = PlainWords(info.fix);
  return {{"id", info.id},
          {"shortDescription", {{"text", info.description}}},
          {"fullDescription",
           {{"text",
             std::string(info.description) + " Reported for " + cause + "."}}},
          {"help",
           {{"text", "Cause: " + cause + ". Fix: " + fix + "."},
            {"markdown", "**Cause:** " + std::string(info.cause) +
                             ".\n\n**Fix:** " + std::string(info.fix) + "."}}},
          {"defaultConfiguration", {{"level", LevelName(info.kind)}}}};
}

/// 64-bit FNV-1a: small, and the same on every machine and run.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

/// Where a file stands for SARIF: a URI relative to %SRCROOT%, the working
/// directory, or an absolute file URI.
nlohmann::json ArtifactLocation(const std::string& file) {
  nlohmann::json location = {{"uri", FileNameShown(UriFromPath(file))}};
  if (!file.starts_with('/')) location["uriBaseId"] = kSourceRoot;
  return location;
}

void WriteSarif(const Decoder& d, const std::vector<Finding>& findings,
                ReportOut& report) {
  nlohmann::json rules = nlohmann::json::array();
  std::vector<int> rule_index(AllMessageKinds().size(), -1);
  for (const MessageKindInfo& info : AllMessageKinds()) {
    if (!IsResult(info.kind)) continue;
    rule_index[static_cast<std::size_t>(info.kind)] =
        static_cast<int>(rules.size());
    rules.push_back(SarifRule(info));
  }
  // The companions' rules, after the checker's, as the findings name them.
  std::vector<const CompanionRule*> companion_rules;
  std::size_t companion_base = rules.size();
  for (const Finding& f : findings) {
    if (f.rule == nullptr ||
        std::find(companion_rules.begin(), companion_rules.end(), f.rule) !=
            companion_rules.end()) {
      continue;
    }
    companion_rules.push_back(f.rule);
    rules.push_back(
        {{"id", f.rule->id},
         {"shortDescription", {{"text", f.rule->description}}},
         {"fullDescription",
          {{"text", std::string(f.rule->description) + " " +
                        std::string(f.rule->origin)}}},
         {"help",
          {{"text", "Fix: " + std::string(f.rule->fix) + "."},
           {"markdown", "**Fix:** " + std::string(f.rule->fix) + "."}}},
         {"defaultConfiguration",
          {{"level", f.rule->error ? "error" : "warning"}}}});
  }
  auto companion_index = [&](const CompanionRule* rule) {
    auto at = std::find(companion_rules.begin(), companion_rules.end(), rule);
    return static_cast<int>(companion_base + static_cast<std::size_t>(
                                                 at - companion_rules.begin()));
  };

  nlohmann::json notifications = nlohmann::json::array();
  for (const Finding& f : findings) {
    if (f.record.kind != MessageKind::kCannotOpen) continue;
    // A file that was never checked is no result about its text.
    notifications.push_back(
        {{"level", "error"},
         {"message", {{"text", ToUtf8(d, f.record.text)}}},
         {"locations",
          nlohmann::json::array(
              {{{"physicalLocation",
                 {{"artifactLocation", ArtifactLocation(f.file)}}}}})}});
  }
  nlohmann::json driver = {
      {"name", kToolName}, {"version", kVersion}, {"rules", rules}};
  if (!std::string_view(TOPICVET_INFORMATION_URI).empty()) {
    driver["informationUri"] = TOPICVET_INFORMATION_URI;
  }
  nlohmann::json invocation = {{"executionSuccessful", notifications.empty()}};
  if (!notifications.empty()) {
    invocation["toolExecutionNotifications"] = notifications;
  }
  nlohmann::json run = {
      {"tool", {{"driver", driver}}},
      {"originalUriBaseIds",
       {{kSourceRoot, {{"uri", FileNameShown(WorkingDirectoryUri())}}}}},
      {"invocations", nlohmann::json::array({invocation})},
      {"results", nlohmann::json::array()}};
  nlohmann::json sarif = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs", nlohmann::json::array({run})}};
  // The results are written one at a time where the document's empty
  // "results" stands, at the depth that dump(2) gives them there.
  std::string document = sarif.dump(2);
  constexpr std::string_view kEmptyResults = "\"results\": []";
  std::size_t at = document.find(kEmptyResults);
  report.text.append(document, 0, at + kEmptyResults.size() - 2);
  ArrayWriter results(report.text, 4);
  // The identity of a result survives lines that shift: its rule, file and
  // text, and its place among the results that share them.
  std::map<std::string, std::size_t> equal_before;
  for (const Finding& f : findings) {
    if (!IsResultFinding(f)) continue;
    nlohmann::json location = {
        {"physicalLocation", {{"artifactLocation", ArtifactLocation(f.file)}}}};
    if (LocationLine(f.record) != 0) {
      location["physicalLocation"]["region"] = {
          {"startLine", LocationLine(f.record)}};
    }
    std::string identity(RuleOf(f));
    identity.append(1, '\0').append(f.file).append(1, '\0').append(
        f.record.text);
    std::size_t ordinal = equal_before[identity]++;
    identity.append(1, '\0').append(std::to_string(ordinal));
    char hash[17];
    static_cast<void>(
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(Fnv1a(identity))));
    results.Add({{"ruleId", RuleOf(f)},
                 {"ruleIndex",
                  f.rule != nullptr
                      ? companion_index(f.rule)
                      : rule_index[static_cast<std::size_t>(f.record.kind)]},
                 {"level", Level(f)},
                 {"message", {{"text", ToUtf8(d, f.record.text)}}},
                 {"locations", nlohmann::json::array({location})},
                 {"partialFingerprints", {{"topicvetResult/v1", hash}}}});
    report.Spill();
  }
  results.Close();
  report.text.append(document, at + kEmptyResults.size());
  report.text += '\n';
}

/// `text` as the value of a workflow command: %, CR and LF escaped, and in
/// a property also ':' and ','.
std::string WorkflowEscaped(std::string_view text, bool property) {
  std::string out;
  for (char c : text) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else if (property && c == ':') {
      out += "%3A";
    } else if (property && c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

void WriteGithub(const Decoder& d, const std::vector<Finding>& findings,
                 ReportOut& report) {
  std::string& out = report.text;
  for (const Finding& f : findings) {
    if (!IsReportedFinding(f)) continue;
    out += "::";
    out += Level(f);
    // A control byte of a name would reach the runner's log raw: it is
    // shown in caret notation, as in every message.
    out += " file=" +
           WorkflowEscaped(FileNameShown(ShowControlBytes(f.file)), true);
    if (LocationLine(f.record) != 0) {
      out += ",line=" + std::to_string(LocationLine(f.record));
    }
    out += "::" + WorkflowEscaped(ToUtf8(d, f.shown), false) + "\n";
    report.Spill();
  }
}

/// `text` as a cell of a Markdown table that shows it as it is: control
/// bytes in caret notation, so that no LF ends the row; the punctuation
/// that Markdown reads as markup escaped with a backslash, '|' included;
/// and '<', '>' and '&' as HTML entities, so that no tag or comment opens.
std::string TableCell(std::string_view text) {
  std::string out;
  for (char c : ShowControlBytes(text)) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\\':
      case '`':
      case '*':
      case '_':
      case '[':
      case ']':
      case '!':
      case '|':
      case '~':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

bool IsReportedFinding(const Finding& f) {
  return f.rule != nullptr || IsReported(f.record.kind);
}

bool IsResultFinding(const Finding& f) {
  return f.rule != nullptr || IsResult(f.record.kind);
}

std::string_view RuleOf(const Finding& f) {
  return f.rule != nullptr ? f.rule->id : KindInfo(f.record.kind).id;
}

void WriteReport(ReportFormat format, const Decoder& decoder,
                 const std::vector<Finding>& findings, ReportOut& report) {
  switch (format) {
    case ReportFormat::kText:
      WriteText(findings, report);
      break;
    case ReportFormat::kJson:
      WriteJson(decoder, findings, report);
      break;
    case ReportFormat::kSarif:
      WriteSarif(decoder, findings, report);
      break;
    case ReportFormat::kGithub:
      WriteGithub(decoder, findings, report);
      break;
    case ReportFormat::kDot:
    case ReportFormat::kSvg:
      // The graphs are drawn a file at a time, not from the findings.
      break;
  }
  if (report.drain && !report.text.empty()) {
    report.drain(report.text);
    report.text.clear();
  }
}

void WriteReport(ReportFormat format, const Decoder& decoder,
                 const std::vector<Finding>& findings, std::string& out) {
  ReportOut report;
  WriteReport(format, decoder, findings, report);
  out += report.text;
}

void WriteStepSummary(const Decoder& d, const std::vector<Finding>& findings,
                      std::string& summary) {
  std::string table =
      "### topicvet-ci\n\n| File | Line | Severity | Message |\n"
      "|---|---|---|---|\n";
  std::size_t shown = 0, total = 0;
  for (const Finding& f : findings) {
    if (!IsReportedFinding(f)) continue;
    ++total;
    std::string row = "| ";
    row += TableCell(FileNameShown(f.file));
    row += " | ";
    if (LocationLine(f.record) != 0) {
      row += std::to_string(LocationLine(f.record));
    }
    row += " | ";
    row += Level(f);
    row += " | ";
    row += TableCell(ToUtf8(d, f.shown));
    row += " |\n";
    if (table.size() + row.size() > kStepSummaryMax) continue;
    table += row;
    ++shown;
  }
  if (total == 0) table += "| | | | No messages. |\n";
  if (shown < total) {
    table += '\n';
    table += std::to_string(total - shown);
    table +=
        " more messages are not shown: a step summary holds at most "
        "1 MiB.\n";
  }
  summary += table + "\n";
}

}  // namespace topicvet
