#include "front/results.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "front/encoding.h"
#include "io/ascii.h"
#include "io/system.h"

namespace topicvet {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FileNameShown(std::string_view name) {
  return ToUtf8(Decoder{}, name);
}

std::string UriFromPath(std::string_view path) {
  std::string uri = path.starts_with('/') ? "file://" : "";
  // A Windows folder's name begins with its drive: file:///C:/...
  bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '/' &&
               ((path[0] >= 'A' && path[0] <= 'Z') ||
                (path[0] >= 'a' && path[0] <= 'z'));
  if (drive) {
    uri = "file:///";
    uri.append(path.substr(0, 2));
    path.remove_prefix(2);
  }
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                 (byte >= '0' && byte <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += c;
    } else {
      // Room for '%', two digits and the closing zero.
      char hex[4];
      static_cast<void>(std::snprintf(hex, sizeof hex, "%%%02X", byte));
      uri += hex;
    }
  }
  return uri;
}

std::string WorkingDirectoryUri() {
  std::string dir = SysWorkingFolder();
  // A base URI without the final slash would lose its last folder when a relative reference is
  // resolved against it.
  if (!dir.ends_with('/')) dir += '/';
  return UriFromPath(dir);
}

namespace {

/// On Windows, the drive that begins an absolute `path` ("C:"), or nothing.
std::string_view DriveOf(std::string_view path) {
  if (!SysBackslashSeparates() || path.size() < 3 || path[1] != ':' ||
      path[2] != '/') {
    return {};
  }
  char c = path[0];
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return letter ? path.substr(0, 2) : std::string_view{};
}

/// Whether `path` begins with the folder `dir` and a slash, as the system
/// compares names.
bool InFolder(std::string_view path, std::string_view dir) {
  if (path.size() <= dir.size() || path[dir.size()] != '/') return false;
  std::string_view head = path.substr(0, dir.size());
  return SysNamesFoldCase() ? LowerAscii(head) == LowerAscii(dir) : head == dir;
}

}  // namespace

std::string NormalPath(std::string_view given) {
  // Windows parts a path at '\' as at '/': the name is written with '/'.
  std::string unified;
  if (SysBackslashSeparates() && given.find('\\') != std::string_view::npos) {
    unified = given;
    std::replace(unified.begin(), unified.end(), '\\', '/');
    given = unified;
  }
  std::string_view path = given;
  std::string_view drive = DriveOf(path);
  // A share's name (//host/share) keeps its two slashes.
  bool share = SysBackslashSeparates() && path.starts_with("//");
  bool absolute = path.starts_with('/') || !drive.empty();
  std::string dir;
  if (absolute) dir = SysWorkingFolder();
  if (!drive.empty()) path.remove_prefix(2);
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part != ".." || !absolute) {
      parts.push_back(part);
    }
  }
  std::string out = std::string(drive) + (share ? "//" : absolute ? "/" : "");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // `-` alone is standard input: a file of that name keeps the `./` that
  // tells it apart.
  if (out == "-" && given != "-") return "./-";
  // A directory's trailing slash stays: it is no file name.
  if (path.ends_with('/') && !parts.empty()) out += '/';
  if (!dir.empty() && dir != "/" && InFolder(out, dir)) {
    out.erase(0, dir.size() + 1);
  }
  if (out.empty()) {
    return absolute ? std::string(drive) + (share ? "//" : "/") : ".";
  }
  return out;
}

std::string PathFromUri(std::string_view uri) {
  std::string_view rest = uri;
  bool file = rest.starts_with("file://");
  if (file) rest.remove_prefix(7);
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // An escape that is cut short or not hex is copied as it stands. Decoded bytes are not read
    // again: "%2541" gives "%41".
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      path +=
          static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
      continue;
    }
    path += rest[i];
  }
  if (!file) return path;
  // What comes before the path's first slash is the host's name.
  std::size_t slash = path.find('/');
  std::string host = path.substr(0, slash);
  path.erase(0, slash == std::string::npos ? path.size() : slash);
  return SysNameFromUriPath(path, host);
}

}  // namespace topicvet
