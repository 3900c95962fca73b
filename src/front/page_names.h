#ifndef TOPICVET_FRONT_PAGE_NAMES_H_
#define TOPICVET_FRONT_PAGE_NAMES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace topicvet {

// The names of an HTML export's pages. A topic name may hold any byte, so a
// page name keeps only lower-case ASCII letters, digits and '_' of it as
// they stand, and adds the name's bytes in hex after a '.' whenever it
// changed anything, or the name is one a file system reserves: then no two
// topics share a page, also where case is ignored, and no name leaves the
// site's folder. A topic's second and later entries get "-2", "-3" and so
// on; no other part holds a '-'.

/// The page name, without ".html", of the `ordinal`-th entry (1 for the
/// first) of the topic `topic`, as the checker keeps it.
std::string PageStem(std::string_view topic, std::size_t ordinal = 1);

/// Whether `name` is a file that an export writes: a page (a stem PageStem
/// makes, and ".html"), or one of the site's own files.
bool IsSiteFileName(std::string_view name);

/// The site's own files beside the pages.
inline constexpr std::string_view kIndexPage = "index.html";
inline constexpr std::string_view kGraphPage = "graph.html";
inline constexpr std::string_view kStyleSheet = "style.css";
/// The pages' shared script, in a site made a page an entry, and what it
/// reads: the list of the entries, and the search's index.
inline constexpr std::string_view kSharedScript = "site.js";
inline constexpr std::string_view kContentsScript = "contents.js";
inline constexpr std::string_view kSearchScript = "search.js";

}  // namespace topicvet

#endif  // TOPICVET_FRONT_PAGE_NAMES_H_
