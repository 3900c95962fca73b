#include "html/reader_aids.h"

#include <algorithm>
#include <array>

namespace topicvet {
namespace {

constexpr bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || c >= 0x80;
}

/// By byte: the byte of a word as the search keeps it (ASCII letters in
/// lower case), or 0 for a byte that parts words.
constexpr std::array<char, 256> kWordBytes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (!IsWordByte(static_cast<unsigned char>(c))) continue;
    table[static_cast<std::size_t>(c)] =
        static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return table;
}();

void AppendEscape(std::string& out, unsigned code) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kHex[(code >> shift) & 15];
}

}  // namespace

void AppendScriptString(std::string& out, std::string_view utf8) {
  out += '"';
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>') {
      AppendEscape(out, c);
    } else if (c == 0xE2 && i + 2 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line in a script older than ES2019.
      AppendEscape(out,
                   0x2000 + static_cast<unsigned char>(utf8[i + 2]) - 0x80);
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::vector<std::string> SearchWords(std::string_view utf8) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < utf8.size()) {
    while (i < utf8.size() && !IsWordByte(static_cast<unsigned char>(utf8[i])))
      ++i;
    std::size_t begin = i;
    while (i < utf8.size() && IsWordByte(static_cast<unsigned char>(utf8[i])))
      ++i;
    if (i == begin) continue;
    std::string word(utf8.substr(begin, i - begin));
    for (char& c : word) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    words.push_back(std::move(word));
  }
  return words;
}

void ReaderAids::BeginEntry(std::string href, std::string title) {
  entries_.push_back({std::move(href), std::move(title), {}});
  AddWords(entries_.back().title);
}

void ReaderAids::AddLine(std::string_view utf8) {
  if (entries_.empty()) return;
  text_bytes_ += utf8.size();
  Entry& e = entries_.back();
  if (e.first_line.empty() &&
      utf8.find_first_not_of(" \t") != std::string_view::npos) {
    e.first_line = utf8;
  }
  AddWords(utf8);
}

void ReaderAids::AddWords(std::string_view utf8) {
  auto entry = static_cast<std::uint32_t>(entries_.size() - 1);
  // SearchWords, a word at a time into one buffer: a page's every word is
  // looked up, and most are there already.
  if (recent_.empty()) recent_.resize(kRecentWords);
  std::size_t i = 0;
  while (i < utf8.size()) {
    while (i < utf8.size() &&
           kWordBytes[static_cast<unsigned char>(utf8[i])] == 0) {
      ++i;
    }
    if (i == utf8.size()) break;
    // FNV-1a, for the cache of recent words alone: a word that misses it,
    // however made to, is looked up in the keyed table.
    word_.clear();
    std::uint32_t h = 2166136261u;
    for (char c; i < utf8.size() &&
                 (c = kWordBytes[static_cast<unsigned char>(utf8[i])]) != 0;
         ++i) {
      word_ += c;
      h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    Recent& slot = recent_[h & (kRecentWords - 1)];
    if (slot.pages == nullptr || slot.hash != h || slot.word != word_) {
      auto it = pages_of_.find(word_);
      if (it == pages_of_.end()) it = pages_of_.emplace(word_, 0).first;
      slot.word = word_;
      slot.hash = h;
      slot.pages = &it->second;
    }
    std::vector<std::uint32_t>& pages = *slot.pages;
    if (pages.empty() || pages.back() != entry) pages.push_back(entry);
  }
}

std::string ReaderAids::ContentsScript() const {
  std::string out = "var topicvetContents = [\n";
  for (const Entry& e : entries_) {
    out += '[';
    AppendScriptString(out, e.href);
    out += ',';
    AppendScriptString(out, e.title);
    out += "],\n";
  }
  out += "];\n";
  return out;
}

std::string ReaderAids::SearchScript() const {
  std::vector<const std::pair<const std::string, std::vector<std::uint32_t>>*>
      words;
  words.reserve(pages_of_.size());
  for (const auto& w : pages_of_) words.push_back(&w);
  std::sort(words.begin(), words.end(),
            [](const auto* x, const auto* y) { return x->first < y->first; });
  std::string out = "var topicvetSearch = {\nlines: [\n";
  for (const Entry& e : entries_) {
    AppendScriptString(out, e.first_line);
    out += ",\n";
  }
  out += "],\nwords: [\n";
  for (const auto* w : words) {
    AppendScriptString(out, w->first);
    out += ",\n";
  }
  // Each word's entries as the steps from one to the next: most words are
  // in many entries, and small steps take few digits.
  out += "],\npages: [\n";
  for (const auto* w : words) {
    out += '[';
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < w->second.size(); ++i) {
      if (i > 0) out += ',';
      out += std::to_string(w->second[i] - last);
      last = w->second[i];
    }
    out += "],\n";
  }
  out += "]};\n";
  return out;
}

}  // namespace topicvet
