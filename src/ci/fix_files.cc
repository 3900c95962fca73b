#include "ci/fix_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(TOPICVET_HAVE_DTL)
#include <dtl/dtl.hpp>
#endif

#include "io/system.h"

namespace topicvet {

namespace {

std::string Reason(int error) { return std::strerror(error); }

/// The temporary file beside `path` that its fixed bytes go to first.
std::string TemporaryFor(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".topicvet-fix." + std::to_string(getpid());
}

bool Unchanged(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

/// Writes `bytes` to a new temporary file for `path` with `mode`.
bool WriteTemporary(Io& io, const std::string& temporary,
                    std::string_view bytes, mode_t mode, std::string& error) {
  unlink(temporary.c_str());
  int fd = SysOpen(io, temporary.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write '" + temporary + "': " + Reason(errno);
    return false;
  }
  // The fixed file keeps the mode of the one it replaces.
  int code = fchmod(fd, mode) == 0 ? 0 : errno;
  if (code == 0) code = SysWriteAll(io, fd, bytes.data(), bytes.size());
  if (SysClose(io, fd) != 0 && code == 0) code = errno;
  if (code != 0) {
    unlink(temporary.c_str());
    error = "cannot write '" + temporary + "': " + Reason(code);
    return false;
  }
  return true;
}

}  // namespace

/// Why `path` cannot be replaced by a rename without harm, or nothing.
static std::string UnsafeToReplace(Io& io, const std::string& path) {
  struct stat link;
  if (SysLstat(io, path.c_str(), &link) != 0) {
    return "cannot read: " + Reason(errno);
  }
  if (S_ISLNK(link.st_mode)) {
    return "is a symbolic link, which a fix would replace by a file; fix "
           "the file it names";
  }
  if (!S_ISREG(link.st_mode)) return "is not a regular file";
  if (link.st_nlink > 1) {
    return "has " + std::to_string(link.st_nlink) +
           " hard links, which a fix would part; fix a copy";
  }
  return {};
}

bool ReadForFixing(Io& io, const std::string& path, FileFix& fix,
                   std::string& error, bool replacing) {
  fix.path = path;
  if (replacing) {
    error = UnsafeToReplace(io, path);
    if (!error.empty()) return false;
  }
  int fd = SysOpen(io, path.c_str(),
                   O_RDONLY | O_CLOEXEC | (replacing ? O_NOFOLLOW : 0));
  if (fd < 0) {
    error = "cannot read: " + Reason(errno);
    return false;
  }
  int code = SysFstat(io, fd, &fix.read_as) == 0 ? 0 : errno;
  char chunk[65536];
  while (code == 0) {
    ssize_t n = SysRead(io, fd, chunk, sizeof chunk);
    if (n < 0) code = errno;
    if (n <= 0) break;
    fix.original.append(chunk, static_cast<std::size_t>(n));
  }
  SysClose(io, fd);
  if (code != 0) {
    error = "cannot read: " + Reason(code);
    return false;
  }
  return true;
}

bool ReplaceFixedFiles(Io& io, const std::vector<FileFix>& fixes,
                       std::string& error) {
  std::vector<const FileFix*> changed;
  for (const FileFix& fix : fixes) {
    if (fix.fixed != fix.original) changed.push_back(&fix);
  }
  std::vector<std::string> temporaries;
  auto remove_temporaries = [&] {
    for (const std::string& t : temporaries) unlink(t.c_str());
  };
  for (const FileFix* fix : changed) {
    std::string temporary = TemporaryFor(fix->path);
    if (!WriteTemporary(io, temporary, fix->fixed, fix->read_as.st_mode & 07777,
                        error)) {
      remove_temporaries();
      return false;
    }
    temporaries.push_back(temporary);
  }
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const FileFix& fix = *changed[i];
    struct stat now;
    bool present = SysLstat(io, fix.path.c_str(), &now) == 0;
    int code = present ? 0 : errno;
    if (present && !Unchanged(now, fix.read_as)) {
      error = "'" + fix.path + "' changed while it was fixed; run again";
      code = -1;
    } else if (present &&
               SysRename(io, temporaries[i].c_str(), fix.path.c_str()) != 0) {
      code = errno;
    }
    if (code > 0) error = "cannot replace '" + fix.path + "': " + Reason(code);
    if (code == 0) continue;
    // Puts back what was replaced already, the same way.
    for (std::size_t k = 0; k < i; ++k) {
      const FileFix& done = *changed[k];
      std::string back = TemporaryFor(done.path);
      Io quiet;
      std::string ignored;
      if (WriteTemporary(quiet, back, done.original,
                         done.read_as.st_mode & 07777, ignored)) {
        static_cast<void>(rename(back.c_str(), done.path.c_str()));
      }
    }
    for (std::size_t k = i; k < temporaries.size(); ++k) {
      unlink(temporaries[k].c_str());
    }
    return false;
  }
  return true;
}

#if defined(TOPICVET_HAVE_DTL)

bool CanDiff() { return true; }

namespace {

std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    lines.push_back(text.substr(0, lf));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

/// A path as diff headers name it: in quotes with C escapes when it holds a
/// control byte, a quote or a backslash, as Git writes such a name.
std::string HeaderPath(std::string_view prefix, std::string_view path) {
  bool plain = true;
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') plain = false;
  }
  std::string quoted;
  if (plain) {
    quoted.append(prefix).append(path);
    return quoted;
  }
  quoted.append("\"").append(prefix);
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kOctal[] = "01234567";
      quoted += '\\';
      quoted += kOctal[byte >> 6];
      quoted += kOctal[(byte >> 3) & 7];
      quoted += kOctal[byte & 7];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string UnifiedDiff(std::string_view path, std::string_view before,
                        std::string_view after) {
  if (before == after) return {};
  std::vector<std::string_view> a = LinesOf(before), b = LinesOf(after);
  dtl::Diff<std::string_view, std::vector<std::string_view>> diff(a, b);
  diff.compose();
  diff.composeUnifiedHunks();
  bool a_ends = before.empty() || before.back() == '\n';
  bool b_ends = after.empty() || after.back() == '\n';
  std::string out = "--- " + HeaderPath("a/", path) + "\n+++ " +
                    HeaderPath("b/", path) + "\n";
  auto line = [&](char sign, const auto& element) {
    out += sign;
    out += element.first;
    out += '\n';
    const dtl::elemInfo& info = element.second;
    bool last_before =
        sign != '+' && info.beforeIdx == static_cast<long long>(a.size());
    bool last_after =
        sign != '-' && info.afterIdx == static_cast<long long>(b.size());
    if ((last_before && !a_ends) || (last_after && !b_ends)) {
      out += "\\ No newline at end of file\n";
    }
  };
  for (const auto& hunk : diff.getUniHunks()) {
    out += "@@ -" + std::to_string(hunk.a) + "," + std::to_string(hunk.b) +
           " +" + std::to_string(hunk.c) + "," + std::to_string(hunk.d) +
           " @@\n";
    for (const auto& e : hunk.common[0]) line(' ', e);
    for (const auto& e : hunk.change) {
      line(e.second.type == dtl::SES_ADD      ? '+'
           : e.second.type == dtl::SES_DELETE ? '-'
                                              : ' ',
           e);
    }
    for (const auto& e : hunk.common[1]) line(' ', e);
  }
  return out;
}

#else

bool CanDiff() { return false; }

std::string UnifiedDiff(std::string_view, std::string_view, std::string_view) {
  return {};
}

#endif

}  // namespace topicvet
