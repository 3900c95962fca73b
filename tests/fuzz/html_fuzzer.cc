// Exports arbitrary bytes as help sources with topicvet-html's exporter, a
// page per entry and as one page, in two encodings. Every page must be
// well-formed (every element closed, no '<', '>' or '&' of the source but
// as references, valid UTF-8 without control bytes), every file name one
// that stays inside the site's folder, and every link must land on a file
// of the site or an anchor of its page.
#include <algorithm>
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
    if (name == topicvet::kStyleSheet) continue;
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
