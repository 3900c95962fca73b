#ifndef TOPICVET_HTML_BUILD_H_
#define TOPICVET_HTML_BUILD_H_

#include <string>

#include "html/site.h"
#include "html/site_dir.h"

namespace topicvet {

/// Exports the help source at `path` into `dir`, which is open, and on
/// success removes the pages of entries that are gone: the preview's
/// rebuild. The source must be a regular file (a FIFO put in its place is
/// refused, never waited on). False, with the reason in `error`, when the
/// source cannot be read or the site cannot be written.
bool BuildSite(const std::string& path, const SiteOptions& options,
               SiteDirectory& dir, SiteSummary& summary, std::string& error);

/// What `topicvet-html SOURCE -o DIR` does: opens the help source `path`
/// once, as OpenSource does, then the folder `folder`, and exports into
/// it. False, with the reason in `error` (after the source's name when it
/// is the source's), when it cannot.
/// A test's `faults` fail its calls one by one.
bool ExportToFolder(const std::string& path, const std::string& folder,
                    const SiteOptions& options, SiteSummary& summary,
                    std::string& error, SystemCallFaults* faults = nullptr);

/// BuildSite on the source `fd`, open and at its start, as OpenSource
/// opens it; named `name` in the messages.
bool ExportFile(int fd, const std::string& name, const SiteOptions& options,
                SiteDirectory& dir, SiteSummary& summary, std::string& error,
                SystemCallFaults* faults = nullptr);

/// Where temporary files go: TMPDIR when it names a folder by an absolute
/// path, /tmp otherwise (on Windows, the user's temporary folder).
std::string TemporaryFolder();

/// Opens the help source at `path` for BuildSite, with its status in `st`.
/// -1, with the reason in `error`, when it cannot.
int OpenSource(const std::string& path, SysStatus& st, std::string& error,
               SystemCallFaults* faults = nullptr);

}  // namespace topicvet

#endif  // TOPICVET_HTML_BUILD_H_
