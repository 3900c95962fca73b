#ifndef TOPICVET_HTML_SITE_H_
#define TOPICVET_HTML_SITE_H_

#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"

namespace topicvet {

/// A help source that an export reads twice: once to check it, once to
/// render it, so that only names, links and messages are kept in between.
struct SiteSource {
  /// An open descriptor of a regular file, at its start; -1 to read
  /// `memory` instead.
  int fd = -1;
  std::string_view memory;
  /// The file's name, as the messages give it.
  std::string name;
  /// A test's faults, which fail the calls that read it.
  SystemCallFaults* faults = nullptr;
};

struct SiteOptions {
  /// The source's encoding, as iconv(3) names it; the pages are UTF-8.
  std::string encoding = "utf-8";
  /// The start topics; the first entry when none.
  std::vector<std::string> roots;
  /// One page with an anchor per entry, instead of a page per entry.
  bool single = false;
  /// Each page asks the preview's server for a reload after a rebuild.
  bool live_reload = false;
  /// Draw the topic graph's page, when the library that lays it out is
  /// built in.
  bool graph = true;
};

/// Where an export's files go, one after another.
class SiteSink {
 public:
  virtual ~SiteSink() = default;
  /// Told once, before the first file, the names of the files to come
  /// (but the graph's page).
  virtual void Plan(const std::vector<std::string>& /*names*/) {}
  /// Starts the file `name`, one that IsSiteFileName accepts. False, with
  /// the reason in `error`, when it cannot.
  virtual bool Begin(std::string_view name, std::string& error) = 0;
  virtual bool Write(std::string_view bytes, std::string& error) = 0;
  /// Ends the file begun last, which from now on stands for its name.
  virtual bool End(std::string& error) = 0;
};

/// What an export wrote.
struct SiteSummary {
  std::size_t pages = 0;
  std::size_t messages = 0;
  /// The graph's page was left out, and why (empty when it was drawn or
  /// not asked for).
  std::string graph_left_out;
};

/// Exports `source` as a static site into `sink`: a page per entry with its
/// text as the listing renders it, links to defined topics as links to
/// their pages, the checker's messages, and an index. False, with the
/// reason in `error`, when the source cannot be read or a file cannot be
/// written; the sink then has the files it ended so far.
bool ExportSite(const SiteSource& source, const SiteOptions& options,
                SiteSink& sink, SiteSummary& summary, std::string& error);

}  // namespace topicvet

#endif  // TOPICVET_HTML_SITE_H_
