#include "front/page_names.h"

#include <array>

#include "io/ascii.h"

namespace topicvet {

namespace {

constexpr bool IsKeptByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

/// Names that the site's own files take, and those that Windows reserves
/// whatever follows them.
constexpr std::array<std::string_view, 26> kReservedStems = {
    "index", "graph", "style", "con",  "prn",  "aux",  "nul",  "com1",  "com2",
    "com3",  "com4",  "com5",  "com6", "com7", "com8", "com9", "lpt1",  "lpt2",
    "lpt3",  "lpt4",  "lpt5",  "lpt6", "lpt7", "lpt8", "lpt9", "clock$"};

// Matches whole names and lower case only, so callers pass a stem whose letters are already
// lowered.
bool IsReserved(std::string_view lower) {
  for (std::string_view stem : kReservedStems) {
    if (lower == stem) return true;
  }
  return false;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string PageStem(std::string_view topic, std::size_t ordinal) {
  std::string readable;
  readable.reserve(topic.size() + 1);
  bool changed = topic.empty();
  for (char c : topic) {
    char kept = LowerAsciiByte(c);
    if (!IsKeptByte(kept)) kept = '_';
    changed = changed || kept != c;
    readable += kept;
  }
  // The readable part is never empty, and a reserved one is changed, so
  // that "CON.434f4e" is "con_.434f4e" on every file system.
  if (readable.empty()) readable.push_back('_');
  if (IsReserved(readable)) {
    readable += '_';
    changed = true;
  }
  std::string stem = readable;
  if (changed) {
    static constexpr char kHex[] = "0123456789abcdef";
    stem += '.';
    for (char c : topic) {
      auto byte = static_cast<unsigned char>(c);
      stem += kHex[byte >> 4];
      stem += kHex[byte & 0xF];
    }
  }
  if (ordinal > 1) {
    stem += '-';
    stem += std::to_string(ordinal);
  }
  return stem;
}

bool IsSiteFileName(std::string_view name) {
  if (name == kIndexPage || name == kGraphPage || name == kStyleSheet ||
      name == kSharedScript || name == kContentsScript ||
      name == kSearchScript) {
    return true;
  }
  constexpr std::string_view kSuffix = ".html";
  if (!name.ends_with(kSuffix)) return false;
  std::string_view stem = name.substr(0, name.size() - kSuffix.size());
  // readable [ '.' hex ] [ '-' ordinal ], as PageStem writes it.
  std::size_t dash = stem.find('-');
  if (dash != std::string_view::npos) {
    std::string_view ordinal = stem.substr(dash + 1);
    if (ordinal.empty() || ordinal[0] == '0') return false;
    for (char c : ordinal) {
      if (c < '0' || c > '9') return false;
    }
    stem = stem.substr(0, dash);
  }
  std::size_t dot = stem.find('.');
  std::string_view readable = stem.substr(0, dot);
  if (readable.empty()) return false;
  for (char c : readable) {
    if (!IsKeptByte(c)) return false;
  }
  if (dot == std::string_view::npos) return !IsReserved(readable);
  std::string_view hex = stem.substr(dot + 1);
  if (hex.size() % 2 != 0) return false;
  for (char c : hex) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

}  // namespace topicvet
