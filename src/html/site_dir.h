#ifndef TOPICVET_HTML_SITE_DIR_H_
#define TOPICVET_HTML_SITE_DIR_H_

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "html/page_writers.h"
#include "html/site.h"
#include "io/io.h"
#include "io/replacement.h"
#include "io/system.h"

namespace topicvet {

/// The file that marks a folder as an export's, and lists its files.
inline constexpr std::string_view kSiteMarker = ".topicvet-html";

/// An export's folder. It is made when missing; an existing one is taken
/// only when it is empty or an export made it. Each file is written to a
/// temporary file beside it and renamed over the old one, so that a reader
/// sees the old page or the new, never half of one (in a folder that was
/// empty, with nothing to replace, each is written in place), and a page
/// the same as the old is not written at all; the marker lists every
/// file written, before it is written, so that a run stopped halfway
/// still knows its files.
class SiteDirectory : public SiteSink {
 public:
  SiteDirectory() = default;
  /// One whose calls a test's `faults` fail, its pages written one after
  /// another so that the calls come in one order.
  explicit SiteDirectory(SystemCallFaults* faults) { io_.faults = faults; }
  SiteDirectory(const SiteDirectory&) = delete;
  SiteDirectory& operator=(const SiteDirectory&) = delete;
  ~SiteDirectory() override;

  /// Opens the folder `path` for an export of the file `source` (null when
  /// it is no file of the file system), which is never written over. False,
  /// with the reason in `error`, when it cannot.
  bool Open(const std::string& path, const SysStatus* source,
            std::string& error);

  void Plan(const std::vector<std::string>& names) override;
  bool Begin(std::string_view name, std::string& error) override;
  bool Write(std::string_view bytes, std::string& error) override;
  bool End(std::string& error) override;

  /// After an export that succeeded: removes the files of the exports
  /// before it that this one did not write (the pages of entries that are
  /// gone), and lists this one's files alone in the marker.
  bool Finish(std::string& error);

  /// Starts another export into the same folder, as the preview does after
  /// a save.
  bool Restart(std::string& error);

  /// Removes every file the exports wrote, the marker and the folder: for
  /// a folder that is the preview's alone.
  void RemoveAll();

  /// Ends the export under way from another thread, as a stop does: every
  /// call after it fails, and once it returns no file is made or written
  /// in the folder but by RemoveAll.
  void Cancel();

  /// The files the last finished export wrote.
  const std::set<std::string>& Files() const { return finished_; }

  /// The folder, open for reading its files.
  int Descriptor() const { return dir_fd_; }

 private:
  bool ReadMarker(std::string& error);
  bool OpenMarkerForAppend(std::string& error);
  bool OpenFile(std::string& error);
  /// Removes the page being written, which is not whole.
  void RemovePartPage();
  bool Flush(std::string& error);
  bool Fail(std::string& error, std::string_view what, std::string_view name,
            int code);
  /// Whether the page being written goes to its own name, with no
  /// temporary file: in a folder that held nothing.
  bool InPlace() const;
  /// Whether `name` in the folder is the help source, by volume and number.
  bool IsSource(const std::string& name) const;
  /// Removes `name` from the folder, unless it is the source.
  void Remove(const std::string& name);

  /// Each call holds it, so that Cancel and RemoveAll may come from
  /// another thread than the export's.
  std::mutex mutex_;
  bool cancelled_ = false;
  int dir_fd_ = -1;
  /// The folder's calls, with a test's faults when it has some.
  Io io_;
  /// The calls that a test's faults leave alone: the clean-up after a
  /// failure, and the looks at what the folder holds.
  mutable Io quiet_;
  std::string path_;
  /// The names in the folder that are the source itself, found when it is
  /// opened: none of them is replaced.
  std::set<std::string> source_names_;
  /// The source, when it is a file on the folder's device.
  SysStatus source_ = {};
  bool has_source_ = false;
  /// The folder held nothing when it was opened: with no file to replace,
  /// each is written in place.
  bool fresh_ = false;
  int marker_fd_ = -1;
  /// What the marker listed when this export began, and what it wrote.
  std::set<std::string> listed_;
  std::set<std::string> written_;
  /// What this export said it will write, and the errno of a failure to
  /// list it in the marker.
  std::set<std::string> planned_;
  int marker_failed_ = 0;
  std::set<std::string> finished_;
  int file_fd_ = -1;
  std::string name_;
  /// Where the page being written goes until it is whole: its own name in
  /// a fresh folder, else the temporary of `page_`.
  std::string temp_;
  Replacement page_;
  std::string buffer_;
  /// Write the pages kept whole; null until the folder is open.
  std::unique_ptr<PageWriters> writers_;
};

}  // namespace topicvet

#endif  // TOPICVET_HTML_SITE_DIR_H_
