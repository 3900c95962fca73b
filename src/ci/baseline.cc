#include "ci/baseline.h"

#include "front/results.h"
#include "io/ascii.h"
#include "io/system.h"
#include "io/whole_file.h"

namespace topicvet {
namespace {

/// A file's name as the system tells names apart: on Windows, two names
/// that differ only in the case of their letters are one file.
std::string FileKey(std::string_view file) {
  return SysNamesFoldCase() ? LowerAscii(file) : std::string(file);
}

std::string Key(std::string_view file, std::string_view text) {
  std::string key = FileKey(file);
  key += '\0';
  key += text;
  return key;
}

bool NeedsQuotes(std::string_view name) {
  // An empty name needs quotes because ReadBaseline takes no prefix from a ": " at the line's
  // start.
  if (name.empty() || name.starts_with('"') || name.starts_with('#')) {
    return true;
  }
  if (name.find(": ") != std::string_view::npos) return true;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes
    // without this cast.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') return true;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Reads the quoted name that opens `line` into `name`, and sets `rest` to
/// what follows its closing quote. False when it is not closed or holds an
/// unknown escape.
bool ReadQuoted(std::string_view line, std::string& name,
                std::string_view& rest) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      rest = line.substr(i + 1);
      return true;
    }
    if (c != '\\') {
      name += c;
      continue;
    }
    if (++i == line.size()) return false;
    switch (line[i]) {
      case '\\':
        name += '\\';
        break;
      case '"':
        name += '"';
        break;
      case 'n':
        name += '\n';
        break;
      case 'r':
        name += '\r';
        break;
      case 't':
        name += '\t';
        break;
      case 'x': {
        // Both digits must be on the line: \x1f gives 1 * 16 + 15 = 31. Adding 2 to i then stops
        // on the second digit, which the loop's own step passes.
        if (i + 2 >= line.size()) return false;
        int high = HexDigit(line[i + 1]), low = HexDigit(line[i + 2]);
        if (high < 0 || low < 0) return false;
        name += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

std::string BaselineFileName(std::string_view name) {
  if (!NeedsQuotes(name)) return std::string(name);
  std::string out = "\"";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool ReadBaseline(const std::string& path,
                  const std::vector<std::string>& files, Baseline& baseline,
                  std::string& error) {
  std::string text;
  Io io;
  if (ReadWholeFile(io, path, text) != 0) {
    error = "cannot read the baseline '" + path + "'";
    return false;
  }
  KeyedSet normal_files;
  for (const std::string& file : files) {
    normal_files.insert(FileKey(NormalPath(file)));
  }
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    // A baseline edited with DOS line ends reads the same.
    if (line.ends_with('\r')) line.pop_back();
    if (line.empty() || line.starts_with('#')) continue;
    Baseline::Entry entry;
    entry.line_number = number;
    entry.text = line;
    if (line.starts_with('"')) {
      std::string name;
      std::string_view rest;
      if (!ReadQuoted(line, name, rest) || !rest.starts_with(": ")) {
        error = path + ":" + std::to_string(number) +
                ": a quoted file name must be closed and followed by \": \"";
        return false;
      }
      entry.file = NormalPath(name);
      entry.text = rest.substr(2);
    } else {
      // Message texts hold ": " too, so only the name of a file being
      // checked makes a prefix, however it was written (./h.hlp is h.hlp).
      for (std::size_t colon = line.find(": "); colon != std::string::npos;
           colon = line.find(": ", colon + 1)) {
        std::string file = NormalPath(std::string_view(line).substr(0, colon));
        if (colon > 0 && normal_files.contains(FileKey(file))) {
          entry.file = std::move(file);
          entry.text = line.substr(colon + 2);
          break;
        }
      }
    }
    baseline.unmatched[Key(entry.file, entry.text)].push_back(
        baseline.entries.size());
    baseline.entries.push_back(std::move(entry));
  }
  return true;
}

bool Accepted(Baseline& baseline, const Finding& f) {
  for (const std::string& key : {Key(f.file, f.shown), Key("", f.shown)}) {
    auto it = baseline.unmatched.find(key);
    // A spent queue stays in the map, so an empty one counts as no entry.
    if (it == baseline.unmatched.end() || it->second.empty()) continue;
    baseline.entries[it->second.front()].matched = true;
    it->second.pop_front();
    return true;
  }
  return false;
}

std::string BaselineText(const std::vector<Finding>& findings) {
  std::string out(kBaselineHeader);
  out += '\n';
  for (const Finding& f : findings) {
    if (IsResultFinding(f)) {
      // Accepted looks up this same f.shown, so equal findings need a line each.
      out += BaselineFileName(f.file) + ": " + f.shown + "\n";
    }
  }
  return out;
}

}  // namespace topicvet
