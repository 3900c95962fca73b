// Exports arbitrary bytes as help sources with topicvet-html's exporter, a
// page per entry and as one page, in two encodings. Every page must be
// well-formed (every element closed, no '<', '>' or '&' of the source but
// as references, valid UTF-8 without control bytes), every file name one
// that stays inside the site's folder, and every link must land on a file
// of the site or an anchor of its page.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "front/page_names.h"
#include "html/site.h"
#include "support/html_check.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), detail.c_str());
  std::abort();
}

/// What is wrong with a script the export made from the source: a string
/// that holds a control byte, markup or a script's line end as it stands,
/// an escape that is no escape, or a string that does not end; empty when
/// none. Outside its strings a script holds ASCII alone, and no '<'.
std::string ScriptProblem(std::string_view js) {
  bool in_string = false;
  for (std::size_t i = 0; i < js.size(); ++i) {
    auto c = static_cast<unsigned char>(js[i]);
    if (c == 0xE2 && i + 2 < js.size() &&
        static_cast<unsigned char>(js[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(js[i + 2]) & 0xFE) == 0xA8) {
      return "U+2028 or U+2029 as it stands at " + std::to_string(i);
    }
    if (!in_string) {
      if (c == '"') {
        in_string = true;
      } else if (c >= 0x80 || c == '<') {
        return "a byte outside a string at " + std::to_string(i);
      }
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == '<' || c == '>') {
      return "a byte a string must escape at " + std::to_string(i);
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\') {
      if (i + 1 >= js.size()) return "a backslash at the end";
      char next = js[++i];
      if (next == 'u') {
        if (i + 4 >= js.size() ||
            !std::all_of(js.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         js.begin() + static_cast<std::ptrdiff_t>(i) + 5,
                         [](char h) {
                           return std::isxdigit(static_cast<unsigned char>(h));
                         })) {
          return "a \\u escape without four digits at " + std::to_string(i);
        }
        i += 4;
      } else if (next != '"' && next != '\\') {
        return "an escape that is none at " + std::to_string(i);
      }
    }
  }
  return in_string ? "a string that does not end" : "";
}

void ExportAndCheck(std::string_view bytes, bool single, const char* encoding) {
  topicvet::SiteSource source;
  source.memory = bytes;
  source.name = "F<&>.HLP";
  topicvet::SiteOptions options;
  options.single = single;
  options.graph = false;
  options.encoding = encoding;
  options.roots = {"Root", "<x>"};
  topicvet::MemorySite site;
  topicvet::SiteSummary summary;
  std::string error;
  if (!topicvet::ExportSite(source, options, site, summary, error)) {
    Fail("an export in memory failed", error);
  }
  for (const auto& [name, html] : site.files) {
    if (!topicvet::IsSiteFileName(name) ||
        name.find('/') != std::string::npos || name.starts_with(".")) {
      Fail("a file name outside the folder", name);
    }
    if (name == topicvet::kStyleSheet || name == topicvet::kSharedScript) {
      continue;
    }
    if (name.ends_with(".js")) {
      if (std::string problem = ScriptProblem(html); !problem.empty()) {
        Fail(name + " is no sound script", problem);
      }
      continue;
    }
    if (std::string problem = topicvet::HtmlProblem(html); !problem.empty()) {
      Fail(name + " is not well-formed", problem);
    }
    std::vector<std::string> ids = topicvet::IdsOf(html);
    for (const std::string& href : topicvet::HrefsOf(html)) {
      bool lands =
          href.starts_with("#")
              ? std::find(ids.begin(), ids.end(), href.substr(1)) != ids.end()
              : site.files.contains(href);
      if (!lands) Fail(name + " links to nothing", href);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ExportAndCheck(bytes, false, "utf-8");
  ExportAndCheck(bytes, true, size % 2 == 0 ? "utf-8" : "cp437");
  return 0;
}
