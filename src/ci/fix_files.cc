#include "ci/fix_files.h"

#include <cerrno>
#include <cstring>

#if defined(TOPICVET_HAVE_DTL)
#include <dtl/dtl.hpp>
#endif

#include "io/replacement.h"
#include "io/system.h"
#include "io/whole_file.h"

namespace topicvet {

namespace {

std::string Reason(int error) { return SysErrorText(error); }

bool Unchanged(const SysStatus& a, const SysStatus& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

/// Writes `bytes` to `file`, a new temporary file beside `fix.path`, with
/// the mode, group and (for root) owner of the file it is to replace.
/// False, with the reason in `error`, when it cannot; then no temporary
/// file is left.
bool WriteTemporary(Io& io, const FileFix& fix, std::string_view bytes,
                    Replacement& file, std::string& error) {
  int fd = file.Create(io, AT_FDCWD, fix.path, 0600);
  if (fd < 0) {
    error = "cannot write beside '" + fix.path + "': " + Reason(errno);
    return false;
  }
  const SysStatus& was = fix.read_as;
  // The fixed file keeps the group of the one it replaces, and for root
  // its owner too: a new file would take the fixer's own. Where the
  // system does not allow that, the file is not replaced at all.
  SysStatus made;
  int code = SysFstat(io, fd, &made) == 0 ? 0 : errno;
  bool root = SysEffectiveUser() == 0;
  if (code == 0 &&
      (made.st_gid != was.st_gid || (root && made.st_uid != was.st_uid)) &&
      SysSetOwners(fd, root ? static_cast<long>(was.st_uid) : -1, was.st_gid) !=
          0) {
    error = "cannot fix '" + fix.path + "' and keep its group (" +
            std::to_string(was.st_gid) + "): " + Reason(errno) +
            "; fix it as its owner or as a member of its group";
    SysClose(io, fd);
    file.Discard();
    return false;
  }
  if (code == 0 &&
      SysSetMode(fd, static_cast<mode_t>(was.st_mode & 07777)) != 0)
    code = errno;
  if (code == 0) code = SysWriteAll(io, fd, bytes.data(), bytes.size());
  if (SysClose(io, fd) != 0 && code == 0) code = errno;
  if (code != 0) {
    file.Discard();
    error = "cannot write '" + file.temporary() + "': " + Reason(code);
    return false;
  }
  return true;
}

std::string Octal(unsigned mode) {
  std::string digits;
  for (int shift = 9; shift >= 0; shift -= 3) {
    digits += static_cast<char>('0' + ((mode >> shift) & 7));
  }
  return digits;
}

}  // namespace

/// Why `path` cannot be replaced by a rename without harm, or nothing.
static std::string UnsafeToReplace(Io& io, const std::string& path) {
  SysStatus link;
  if (SysLstat(io, path.c_str(), &link) != 0) {
    return "cannot read: " + Reason(errno);
  }
  if (S_ISLNK(link.st_mode)) {
    return "is a symbolic link, which a fix would replace by a file; fix "
           "the file it names";
  }
  if (!S_ISREG(link.st_mode)) return "is not a regular file";
  if ((link.st_mode & S_IWUSR) == 0) {
    // As rm and sed -i ask or refuse, a fix does not replace a file that
    // its owner may not write.
    return "is read-only (mode " + Octal(link.st_mode & 07777) +
           "), which says its owner wants it kept; make it writable "
           "(chmod u+w) to fix it";
  }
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
  if (code == 0) code = ReadAll(io, fd, fix.original);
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
  // Each fixed file is written before any is put in place; those left
  // unplaced are removed as they go.
  std::vector<Replacement> temporaries(changed.size());
  for (std::size_t i = 0; i < changed.size(); ++i) {
    if (!WriteTemporary(io, *changed[i], changed[i]->fixed, temporaries[i],
                        error)) {
      error += "; no file was fixed";
      return false;
    }
  }
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const FileFix& fix = *changed[i];
    SysStatus now;
    bool present = SysLstat(io, fix.path.c_str(), &now) == 0;
    int code = present ? 0 : errno;
    if (present && !Unchanged(now, fix.read_as)) {
      error = "'" + fix.path + "' changed while it was fixed; run again";
      code = -1;
    } else if (present) {
      code = temporaries[i].PutInPlace(io);
    }
    if (code > 0) error = "cannot replace '" + fix.path + "': " + Reason(code);
    if (code == 0) continue;
    for (std::size_t k = i; k < temporaries.size(); ++k) {
      temporaries[k].Discard();
    }
    // Puts back what was replaced already, the same way; what cannot be
    // put back is named, with where its original bytes are.
    std::string left;
    for (std::size_t k = 0; k < i; ++k) {
      const FileFix& done = *changed[k];
      Replacement back;
      std::string why;
      if (!WriteTemporary(io, done, done.original, back, why)) {
        left += "; '" + done.path + "' stays fixed (" + why + ")";
      } else if (int failed = back.PutInPlace(io, true); failed != 0) {
        left += "; '" + done.path + "' stays fixed (" + Reason(failed) +
                "), its original is in '" + back.temporary() + "'";
      }
    }
    error += left.empty() ? "; no file was fixed" : left;
    return false;
  }
  return true;
}

#if defined(TOPICVET_HAVE_DTL)

bool CanDiff() { return true; }

namespace {

/// The lines of `text`, each with its LF: a last line without one is then
/// another line than the same text with one, as patch(1) takes it.
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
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
    // patch(1) takes a name up to its first blank unless a TAB ends it, as
    // diff -u writes it (here with no time after it).
    if (path.find(' ') != std::string_view::npos) quoted += '\t';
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
    std::string_view text = element.first;
    if (text.ends_with('\n')) text.remove_suffix(1);
    out += text;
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
