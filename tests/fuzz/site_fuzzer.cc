// Feeds the export's folder arbitrary markers, files and sources on disk:
// a marker of any bytes, files of any names beside it, and the help source
// saved in the folder under a name of the input's. The source is never
// removed nor written over, a file the marker does not list stays, and no
// file appears outside the folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "html/build.h"
#include "html/site_dir.h"
#include "state/report.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what, std::string_view bytes) {
  std::fprintf(stderr, "%s: \"%s\"\n", what,
               topicvet::ShowControlBytes(bytes).c_str());
  std::abort();
}

/// A name of a file in the folder from the input: no '/', not "." or "..".
std::string NameFrom(std::string_view bytes) {
  std::string name;
  for (char c : bytes.substr(0, 40)) {
    if (c != '/' && c != '\0') name += c;
  }
  if (name.empty() || name == "." || name == "..") name = "x";
  return name;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Fields end at 0xFF: the marker's lines, the source's name, the source,
  // then names of files of the user's.
  std::vector<std::string_view> fields;
  while (fields.size() < 12) {
    std::size_t end = bytes.find('\xFF');
    fields.push_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  while (fields.size() < 3) fields.emplace_back();
  static const fs::path root = [] {
    std::string name = fs::temp_directory_path() / "site_fuzz_XXXXXX";
    if (mkdtemp(name.data()) == nullptr) Fail("mkdtemp", "");
    return fs::path(name);
  }();
  fs::path site = root / "site";
  fs::remove_all(site);
  fs::create_directory(site);
  bool marked = !fields[0].empty() && fields[0][0] != '!';
  if (marked) {
    std::ofstream(site / ".topicvet-html", std::ios::binary)
        << "topicvet-html site\n"
        << fields[0];
  }
  std::map<std::string, std::string> theirs;
  for (std::size_t i = 3; i < fields.size(); ++i) {
    std::string name = NameFrom(fields[i]);
    if (name == ".topicvet-html") continue;
    theirs[name] = "theirs " + std::to_string(i);
    std::ofstream(site / name, std::ios::binary) << theirs[name];
  }
  std::string source_name = NameFrom(fields[1]);
  if (source_name == ".topicvet-html" && marked) source_name = "s.hlp";
  theirs.erase(source_name);
  std::string source_text(fields[2]);
  std::ofstream(site / source_name, std::ios::binary | std::ios::trunc)
      << source_text;
  topicvet::SiteOptions options;
  options.graph = false;
  options.single = size % 2 == 1;
  topicvet::SiteSummary summary;
  std::string error;
  bool written = topicvet::ExportToFolder(
      (site / source_name).string(), site.string(), options, summary, error);
  if (Read(site / source_name) != source_text) {
    Fail("the source changed", source_name);
  }
  // A file the marker did not list, and that no page of this export is
  // named, is the user's and stays as it was.
  std::string listed(fields[0]);
  for (const auto& [name, text] : theirs) {
    bool may_go = marked && (listed.find(name) != std::string::npos ||
                             name.ends_with(".html") || name.ends_with(".css"));
    if (!may_go && Read(site / name) != text) Fail("a file of theirs", name);
  }
  for (const auto& e : fs::directory_iterator(root)) {
    if (e.path() != site) Fail("a file outside the folder", e.path().string());
  }
  if (written && !fs::exists(site / "index.html")) Fail("no index", "");
  return 0;
}
