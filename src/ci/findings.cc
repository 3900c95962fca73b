#include "ci/findings.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "front/results.h"
#include "front/version.h"
#include "state/report.h"

namespace topicvet {
namespace {

constexpr std::string_view kToolName = "topicvet-ci";
/// A GitHub step summary holds 1 MiB; the table stops short of it.
constexpr std::size_t kStepSummaryMax = 1024 * 1024 - 4096;

std::string_view Level(const Finding& f) { return LevelName(f.record.kind); }

void WriteText(const std::vector<Finding>& findings, std::string& out) {
  for (const Finding& f : findings) {
    if (f.record.line != 0) out += LocatedMessagePrefix(f.file, f.record.line);
    out += f.shown + "\n";
  }
}

void WriteJson(const Decoder& d, const std::vector<Finding>& findings,
               std::string& out) {
  nlohmann::json records = nlohmann::json::array();
  for (const Finding& f : findings) {
    if (!IsReported(f.record.kind)) continue;
    nlohmann::json r;
    r["file"] = FileNameShown(f.file);
    if (LocationLine(f.record) != 0) {
      r["line"] = LocationLine(f.record);
    } else {
      r["line"] = nullptr;
    }
    r["severity"] = Level(f);
    r["rule"] = KindInfo(f.record.kind).id;
    r["text"] = ToUtf8(d, f.record.text);
    records.push_back(std::move(r));
  }
  out += records.dump(2) + "\n";
}

void WriteSarif(const Decoder& d, const std::vector<Finding>& findings,
                std::string& out) {
  nlohmann::json rules = nlohmann::json::array();
  std::vector<int> rule_index(AllMessageKinds().size(), -1);
  for (const MessageKindInfo& info : AllMessageKinds()) {
    if (!IsReported(info.kind)) continue;
    rule_index[static_cast<std::size_t>(info.kind)] =
        static_cast<int>(rules.size());
    bool warning = info.severity == Severity::kWarning;
    rules.push_back(
        {{"id", info.id},
         {"shortDescription", {{"text", info.description}}},
         {"defaultConfiguration", {{"level", warning ? "warning" : "error"}}}});
  }
  nlohmann::json results = nlohmann::json::array();
  for (const Finding& f : findings) {
    if (!IsReported(f.record.kind)) continue;
    nlohmann::json location = {
        {"physicalLocation",
         {{"artifactLocation",
           {{"uri", FileNameShown(UriFromPath(f.file))}}}}}};
    if (LocationLine(f.record) != 0) {
      location["physicalLocation"]["region"] = {
          {"startLine", LocationLine(f.record)}};
    }
    results.push_back(
        {{"ruleId", KindInfo(f.record.kind).id},
         {"ruleIndex", rule_index[static_cast<std::size_t>(f.record.kind)]},
         {"level", Level(f)},
         {"message", {{"text", ToUtf8(d, f.record.text)}}},
         {"locations", nlohmann::json::array({location})}});
  }
  nlohmann::json sarif = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs", nlohmann::json::array({{{"tool",
                                        {{"driver",
                                          {{"name", kToolName},
                                           {"version", kVersion},
                                           {"rules", rules}}}}},
                                       {"results", results}}})}};
  out += sarif.dump(2) + "\n";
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
                 std::string& out) {
  for (const Finding& f : findings) {
    if (!IsReported(f.record.kind)) continue;
    out += "::";
    out += Level(f);
    out += " file=" + WorkflowEscaped(FileNameShown(f.file), true);
    if (LocationLine(f.record) != 0) {
      out += ",line=" + std::to_string(LocationLine(f.record));
    }
    out += "::" + WorkflowEscaped(ToUtf8(d, f.shown), false) + "\n";
  }
}

std::string TableCell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

void WriteReport(ReportFormat format, const Decoder& decoder,
                 const std::vector<Finding>& findings, std::string& out) {
  switch (format) {
    case ReportFormat::kText:
      WriteText(findings, out);
      return;
    case ReportFormat::kJson:
      WriteJson(decoder, findings, out);
      return;
    case ReportFormat::kSarif:
      WriteSarif(decoder, findings, out);
      return;
    case ReportFormat::kGithub:
      WriteGithub(decoder, findings, out);
      return;
  }
}

void WriteStepSummary(const Decoder& d, const std::vector<Finding>& findings,
                      std::string& summary) {
  std::string table =
      "### topicvet-ci\n\n| File | Line | Severity | Message |\n"
      "|---|---|---|---|\n";
  std::size_t shown = 0, total = 0;
  for (const Finding& f : findings) {
    if (!IsReported(f.record.kind)) continue;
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
