#include "html/site_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "front/page_names.h"
#include "io/io.h"
#include "io/replacement.h"
#include "io/system.h"

namespace topicvet {

namespace {

constexpr std::string_view kMarkerHeader = "topicvet-html site\n";

/// A marker longer than this is no marker of ours.
constexpr std::size_t kMostMarkerBytes = std::size_t{64} << 20;

constexpr std::size_t kWholePageMost = std::size_t{1} << 20;

bool WriteAll(Io& io, int fd, std::string_view bytes) {
  int code = SysWriteAll(io, fd, bytes.data(), bytes.size());
  errno = code;
  return code == 0;
}

/// Whether the folder holds nothing but "." and "..".
bool IsEmptyFolder(Io& io, int dir_fd, bool& empty) {
  std::vector<SysFolderEntry> entries;
  if (SysFolderEntries(io, dir_fd, entries) != 0) return false;
  empty = entries.empty();
  return true;
}

/// Adds to `names` each name in the folder that is the file `source`: its
/// number, where the folder tells it, rules out the others without a look.
bool FindNames(Io& io, int dir_fd, const SysStatus& source,
               std::set<std::string>& names) {
  std::vector<SysFolderEntry> entries;
  if (SysFolderEntries(io, dir_fd, entries) != 0) return false;
  for (const SysFolderEntry& e : entries) {
    if (e.number != 0) {
      if (e.number == static_cast<std::uint64_t>(source.st_ino))
        names.insert(e.name);
      continue;
    }
    SysStatus st;
    if (SysLstatAt(io, dir_fd, e.name.c_str(), &st) == 0 &&
        SysSameFile(st, source)) {
      names.insert(e.name);
    }
  }
  return true;
}

}  // namespace

SiteDirectory::~SiteDirectory() {
  // The writers are done before the folder closes.
  writers_.reset();
  if (file_fd_ >= 0) {
    // A file this export made, half written.
    SysClose(quiet_, file_fd_);
    RemovePartPage();
  }
  // Removed while the folder it is named in is open.
  page_.Discard();
  if (marker_fd_ >= 0) SysClose(quiet_, marker_fd_);
  if (dir_fd_ >= 0) SysClose(quiet_, dir_fd_);
}

bool SiteDirectory::Fail(std::string& error, std::string_view what,
                         std::string_view name, int code) {
  error = "cannot ";
  error += what;
  error += " '";
  error += path_;
  if (!name.empty()) {
    error += '/';
    error += name;
  }
  error += "': ";
  error += SysErrorText(code);
  return false;
}

bool SiteDirectory::Open(const std::string& path, const SysStatus* source,
                         std::string& error) {
  path_ = path;
  bool made = SysMakeFolder(path.c_str()) == 0;
  if (!made && errno != EEXIST) return Fail(error, "make", "", errno);
  dir_fd_ = SysOpen(io_, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return Fail(error, "open the folder", "", errno);
  SysStatus here;
  if (SysFstat(io_, dir_fd_, &here) != 0) {
    return Fail(error, "stat", "", errno);
  }
  bool empty = made;
  if (!made && !IsEmptyFolder(quiet_, dir_fd_, empty)) {
    return Fail(error, "read the folder", "", errno);
  }
  fresh_ = empty;
  if (!empty && !ReadMarker(error)) return false;
  // Pages are written beside the rendering, by three threads where the
  // machine has cores to spare: a folder makes its files one at a time, but
  // their bytes are written side by side, and three measured best.
  unsigned cores = std::thread::hardware_concurrency();
  writers_ = std::make_unique<PageWriters>(
      dir_fd_, cores > 1 ? std::min(3u, cores - 1) : 0, io_.faults);
  // One look at the folder finds every name the source has in it, rather
  // than one look a page.
  if (source != nullptr && source->st_dev == here.st_dev) {
    source_ = *source;
    has_source_ = true;
    if (!empty && !FindNames(quiet_, dir_fd_, *source, source_names_)) {
      return Fail(error, "read the folder", "", errno);
    }
  }
  if (source_names_.contains(std::string(kSiteMarker))) {
    error = "'" + path_ + "/" + std::string(kSiteMarker) +
            "' is the help source itself; it is not written over";
    return false;
  }
  return OpenMarkerForAppend(error);
}

bool SiteDirectory::ReadMarker(std::string& error) {
  int fd = SysOpenAt(io_, dir_fd_, std::string(kSiteMarker).c_str(),
                     O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int code = errno;
    if (code != ENOENT) return Fail(error, "read", kSiteMarker, code);
    error = "'" + path_ +
            "' is a folder that topicvet-html did not make (it has no " +
            std::string(kSiteMarker) +
            "); name a new or empty folder, so that no file of yours is "
            "replaced";
    return false;
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t n = SysRead(io_, fd, chunk, sizeof chunk);
    if (n < 0) {
      int code = errno;
      SysClose(quiet_, fd);
      return Fail(error, "read", kSiteMarker, code);
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > kMostMarkerBytes) break;
  }
  SysClose(quiet_, fd);
  if (!text.starts_with(kMarkerHeader) || text.size() > kMostMarkerBytes) {
    error = "'" + path_ + "/" + std::string(kSiteMarker) +
            "' is no marker of topicvet-html's; the folder is left alone";
    return false;
  }
  // Only names an export writes are taken: a marker's other lines never
  // make it remove a file.
  std::string_view rest = std::string_view(text).substr(kMarkerHeader.size());
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view name = rest.substr(0, end);
    if (IsSiteFileName(name)) listed_.emplace(name);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  finished_ = listed_;
  return true;
}

bool SiteDirectory::OpenMarkerForAppend(std::string& error) {
  // The marker is rewritten whole: the files it listed, which are still
  // there until Finish, and then each file as this export begins it.
  std::string text(kMarkerHeader);
  for (const std::string& name : listed_) text += name + "\n";
  Replacement marker;
  int fd = marker.Create(io_, dir_fd_, kSiteMarker, 0666);
  if (fd < 0) return Fail(error, "write", kSiteMarker, errno);
  if (!WriteAll(io_, fd, text)) {
    int code = errno;
    SysClose(quiet_, fd);
    return Fail(error, "write", marker.temporary(), code);
  }
  // The marker it replaces is closed first: Windows replaces no file that
  // is open.
  if (marker_fd_ >= 0) SysClose(quiet_, marker_fd_);
  marker_fd_ = -1;
  if (int code = marker.PutInPlace(io_); code != 0) {
    SysClose(quiet_, fd);
    return Fail(error, "write", kSiteMarker, code);
  }
  marker_fd_ = fd;
  return true;
}

namespace {
constexpr std::string_view kStopped = "the export was stopped";
}  // namespace

void SiteDirectory::Cancel() {
  std::lock_guard<std::mutex> hold(mutex_);
  cancelled_ = true;
  if (writers_) writers_->Cancel(std::string(kStopped));
}

void SiteDirectory::Plan(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (cancelled_) return;
  // One write lists every page of the export before the first is written,
  // rather than one write a page.
  std::string text;
  for (const std::string& name : names) {
    if (!IsSiteFileName(name) || listed_.contains(name) ||
        planned_.contains(name)) {
      continue;
    }
    planned_.insert(name);
    text += name;
    text += '\n';
  }
  if (!WriteAll(io_, marker_fd_, text)) marker_failed_ = errno;
}

bool SiteDirectory::Begin(std::string_view name, std::string& error) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (cancelled_) {
    error = kStopped;
    return false;
  }
  if (!IsSiteFileName(name)) {
    error = "no file of a site is named '" + std::string(name) + "'";
    return false;
  }
  if (marker_failed_ != 0)
    return Fail(error, "write", kSiteMarker, marker_failed_);
  name_ = name;
  temp_.clear();
  buffer_.clear();
  if (!listed_.contains(name_) && !planned_.contains(name_) &&
      !written_.contains(name_)) {
    if (!WriteAll(io_, marker_fd_, name_ + "\n")) {
      return Fail(error, "write", kSiteMarker, errno);
    }
  }
  return true;
}

bool SiteDirectory::InPlace() const {
  return fresh_ && !written_.contains(name_);
}

bool SiteDirectory::OpenFile(std::string& error) {
  if (InPlace()) {
    temp_ = name_;
    file_fd_ =
        SysOpenAt(io_, dir_fd_, temp_.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } else {
    file_fd_ = page_.Create(io_, dir_fd_, name_, 0666);
    temp_ = page_.temporary();
  }
  if (file_fd_ < 0) return Fail(error, "write", temp_, errno);
  return true;
}

void SiteDirectory::RemovePartPage() {
  // A page written in place is a name this export made in a folder that
  // held nothing.
  if (temp_ == name_) {
    SysRemoveAt(quiet_, dir_fd_, temp_.c_str());
  } else {
    page_.Discard();
  }
}

bool SiteDirectory::IsSource(const std::string& name) const {
  SysStatus st;
  return has_source_ && SysLstatAt(quiet_, dir_fd_, name.c_str(), &st) == 0 &&
         SysSameFile(st, source_);
}

void SiteDirectory::Remove(const std::string& name) {
  // A name of an export before this one may have become the source since,
  // by a copy or a link: an input is never removed.
  if (!IsSource(name)) SysRemoveAt(quiet_, dir_fd_, name.c_str());
}

bool SiteDirectory::Flush(std::string& error) {
  if (file_fd_ < 0 && !OpenFile(error)) return false;
  if (!WriteAll(io_, file_fd_, buffer_))
    return Fail(error, "write", temp_, errno);
  buffer_.clear();
  return true;
}

bool SiteDirectory::Write(std::string_view bytes, std::string& error) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (cancelled_) {
    error = kStopped;
    return false;
  }
  buffer_ += bytes;
  // A page is kept whole up to this size, to be compared with the one it
  // replaces; a longer one streams out.
  return buffer_.size() < kWholePageMost || Flush(error);
}

bool SiteDirectory::End(std::string& error) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (cancelled_) {
    error = kStopped;
    return false;
  }
  if (source_names_.contains(name_)) {
    error = "'" + path_ + "/" + name_ +
            "' is the help source itself; it is not written over";
    if (file_fd_ >= 0) {
      SysClose(quiet_, file_fd_);
      RemovePartPage();
    }
    file_fd_ = -1;
    return false;
  }
  if (file_fd_ < 0) {
    // A page kept whole goes to the writers; one the same as the page there
    // is left as it is, so that a rebuild after an edit touches only the
    // pages it changed.
    writers_->Write({name_, InPlace(), std::move(buffer_),
                     !fresh_ && listed_.contains(name_)});
    buffer_.clear();
    written_.insert(name_);
    error = writers_->Failure();
    return error.empty();
  }
  bool ok = Flush(error);
  int fd = file_fd_;
  file_fd_ = -1;
  if (fd >= 0 && SysClose(quiet_, fd) != 0 && ok) {
    ok = Fail(error, "write", temp_, errno);
  }
  if (ok && temp_ != name_) {
    if (int code = page_.PutInPlace(io_); code != 0) {
      ok = Fail(error, "write", name_, code);
    }
  }
  if (!ok) {
    if (fd >= 0) RemovePartPage();
    return false;
  }
  written_.insert(name_);
  return true;
}

bool SiteDirectory::Finish(std::string& error) {
  std::lock_guard<std::mutex> hold(mutex_);
  error = writers_->Wait();
  if (!error.empty()) return false;
  for (const std::string& name : listed_) {
    if (written_.contains(name) || IsSource(name)) continue;
    if (SysRemoveAt(quiet_, dir_fd_, name.c_str()) != 0 && errno != ENOENT) {
      return Fail(error, "remove", name, errno);
    }
  }
  listed_ = written_;
  planned_.clear();
  if (!OpenMarkerForAppend(error)) return false;
  finished_ = written_;
  written_.clear();
  fresh_ = false;
  return true;
}

bool SiteDirectory::Restart(std::string& error) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (cancelled_) {
    error = kStopped;
    return false;
  }
  static_cast<void>(writers_->Wait());
  // The files of the export before are there now, to be replaced.
  fresh_ = fresh_ && written_.empty() && finished_.empty();
  // Files of a failed export stay listed until one succeeds.
  for (const std::string& name : written_) listed_.insert(name);
  for (const std::string& name : planned_) listed_.insert(name);
  written_.clear();
  planned_.clear();
  marker_failed_ = 0;
  return OpenMarkerForAppend(error);
}

void SiteDirectory::RemoveAll() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (dir_fd_ < 0) return;
  if (writers_) static_cast<void>(writers_->Wait());
  for (const std::string& name : listed_) Remove(name);
  for (const std::string& name : written_) Remove(name);
  for (const std::string& name : planned_) Remove(name);
  Remove(std::string(kSiteMarker));
  if (marker_fd_ >= 0) SysClose(quiet_, marker_fd_);
  marker_fd_ = -1;
  SysClose(quiet_, dir_fd_);
  dir_fd_ = -1;
  SysRemoveFolder(path_.c_str());
}

}  // namespace topicvet
