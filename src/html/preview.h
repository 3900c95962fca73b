#ifndef TOPICVET_HTML_PREVIEW_H_
#define TOPICVET_HTML_PREVIEW_H_

#include <string>

#include "html/site.h"

namespace topicvet {

/// Whether the preview's server is built in (it needs cpp-httplib).
bool CanServe();

/// Serves the export of the help source `path` on 127.0.0.1, at `port` (a
/// free one when 0), from a folder of its own; prints the address on
/// standard output; rebuilds the site whenever the file is saved (also by
/// rename) and tells open pages to reload. Answers only requests whose Host
/// is the address printed, and only with the site's own files. Ends on
/// SIGINT, SIGTERM or SIGHUP, removing its folder. Returns the exit status:
/// 0 after such a signal, 2 when it cannot start.
int ServePreview(const std::string& path, const SiteOptions& options, int port);

}  // namespace topicvet

#endif  // TOPICVET_HTML_PREVIEW_H_
