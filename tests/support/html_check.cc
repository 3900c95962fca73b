/*
 * Scans HTML text by hand, without building a tree, and stores an exported site in memory.
 * HtmlProblem goes through a page once with a stack of open elements and returns the first problem
 * as text, or an empty string. HrefsOf, IdsOf and PreTexts search the same text more loosely and
 * report no errors, so their results are dependable only for pages HtmlProblem accepts. MemorySite
 * takes each file as Begin, then Write calls, then End, and can be set to fail at a chosen call.
 */
#include "support/html_check.h"

#include <algorithm>
#include <array>

namespace topicvet {

namespace {

// An element not listed here must be closed by its own end tag or by "/>", so a page that starts
// using another void element needs it added.
constexpr std::array<std::string_view, 4> kVoidElements = {"meta", "link", "br",
                                                           "img"};

// Serves tag and attribute names alike; the ':' keeps "xlink:href" one name.
bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

/// Whether a reference starts at `html[at]` ('&'), and its length.
std::size_t ReferenceLength(std::string_view html, std::size_t at) {
  // For "&amp;" the scan stops at the ';' at offset 4 and the result is 5; 0 means no reference.
  // Names are not looked up, and hexadecimal forms such as "&#x27;" give 0.
  std::size_t i = at + 1;
  if (i < html.size() && html[i] == '#') {
    ++i;
    std::size_t digits = i;
    while (i < html.size() && html[i] >= '0' && html[i] <= '9') ++i;
    if (i == digits) return 0;
  } else {
    std::size_t letters = i;
    while (i < html.size() && ((html[i] >= 'a' && html[i] <= 'z') ||
                               (html[i] >= 'A' && html[i] <= 'Z'))) {
      ++i;
    }
    if (i == letters) return 0;
  }
  if (i >= html.size() || html[i] != ';') return 0;
  return i + 1 - at;
}

std::string Utf8Problem(std::string_view html) {
  for (std::size_t i = 0; i < html.size();) {
    auto c = static_cast<unsigned char>(html[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
        return "a control byte at " + std::to_string(i);
      }
      ++i;
      continue;
    }
    // 0x80 to 0xBF cannot start a character, and 0xC0 and 0xC1 could only start overlong forms, so
    // these get length 0. The size test comes before the loop below reads the following bytes.
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > html.size() || c > 0xF4) {
      return "a byte that is not UTF-8 at " + std::to_string(i);
    }
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(html[i + k]) & 0xC0) != 0x80) {
        return "a byte that is not UTF-8 at " + std::to_string(i + k);
      }
    }
    i += length;
  }
  return {};
}

/// Calls `take(name, value)` for each attribute of each start tag.
template <typename Take>
void EachAttribute(std::string_view html, Take take) {
  // Ends a tag at the first '>', which holds because HtmlProblem refuses '>' inside values. Values
  // are passed as written, with references undecoded.
  for (std::size_t at = html.find('<'); at != std::string_view::npos;
       at = html.find('<', at + 1)) {
    std::size_t end = html.find('>', at);
    if (end == std::string_view::npos) return;
    std::string_view tag = html.substr(at + 1, end - at - 1);
    std::size_t i = 0;
    while (i < tag.size() && IsNameByte(tag[i])) ++i;
    while (i < tag.size()) {
      while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\n')) ++i;
      std::size_t name_begin = i;
      while (i < tag.size() && IsNameByte(tag[i])) ++i;
      std::string_view name = tag.substr(name_begin, i - name_begin);
      // Also ends the scan of end tags, comments and the doctype, whose first byte after '<' is no
      // name byte, and of the '/' in "/>".
      if (name.empty()) break;
      if (i + 1 < tag.size() && tag[i] == '=' && tag[i + 1] == '"') {
        std::size_t close = tag.find('"', i + 2);
        if (close == std::string_view::npos) break;
        take(name, tag.substr(i + 2, close - i - 2));
        i = close + 1;
      }
    }
  }
}

}  // namespace

std::string HtmlProblem(std::string_view html) {
  if (std::string problem = Utf8Problem(html); !problem.empty()) {
    return problem;
  }
  // Names of the elements still open, innermost last. "<b><i></b>" fails because "i" is on top
  // when "</b>" comes.
  std::vector<std::string> open;
  std::size_t i = 0;
  while (i < html.size()) {
    char c = html[i];
    if (c == '&') {
      std::size_t length = ReferenceLength(html, i);
      if (length == 0) return "a bare '&' at " + std::to_string(i);
      i += length;
      continue;
    }
    if (c == '>') return "a bare '>' at " + std::to_string(i);
    if (c != '<') {
      ++i;
      continue;
    }
    if (html.substr(i).starts_with("<!--")) {
      // Searching from past the opening four bytes keeps the dashes of "<!-->" from counting as
      // the end too.
      std::size_t end = html.find("-->", i + 4);
      if (end == std::string_view::npos) return "an unclosed comment";
      i = end + 3;
      continue;
    }
    if (html.substr(i).starts_with("<!DOCTYPE html>")) {
      i += 15;
      continue;
    }
    bool closing = i + 1 < html.size() && html[i + 1] == '/';
    std::size_t name_begin = i + (closing ? 2 : 1);
    std::size_t j = name_begin;
    while (j < html.size() && IsNameByte(html[j])) ++j;
    std::string name(html.substr(name_begin, j - name_begin));
    if (name.empty()) return "a bare '<' at " + std::to_string(i);
    // The attributes: name="value" pairs, each value free of markup.
    bool self_closed = false;
    for (;;) {
      while (j < html.size() && (html[j] == ' ' || html[j] == '\n')) ++j;
      if (j >= html.size()) return "an unclosed tag <" + name + ">";
      if (html[j] == '>') break;
      if (html[j] == '/' && j + 1 < html.size() && html[j + 1] == '>') {
        self_closed = true;
        // Leaves j on the '>', as the plain ending does, so that the step past the tag suits both.
        ++j;
        break;
      }
      if (closing) return "attributes on </" + name + ">";
      std::size_t attribute = j;
      while (j < html.size() && IsNameByte(html[j])) ++j;
      if (j == attribute || j + 1 >= html.size() || html[j] != '=' ||
          html[j + 1] != '"') {
        return "an attribute without a quoted value in <" + name + ">";
      }
      j += 2;
      while (j < html.size() && html[j] != '"') {
        if (html[j] == '<' || html[j] == '>') {
          return "markup in an attribute value of <" + name + ">";
        }
        if (html[j] == '&') {
          std::size_t length = ReferenceLength(html, j);
          if (length == 0) return "a bare '&' in <" + name + ">";
          j += length;
          continue;
        }
        ++j;
      }
      if (j >= html.size()) return "an unclosed attribute value";
      ++j;
    }
    i = j + 1;
    if (closing) {
      if (open.empty() || open.back() != name) {
        return "</" + name + "> closes " +
               (open.empty() ? std::string("nothing")
                             : "<" + open.back() + ">");
      }
      open.pop_back();
      continue;
    }
    if (self_closed || std::find(kVoidElements.begin(), kVoidElements.end(),
                                 name) != kVoidElements.end()) {
      continue;
    }
    // Their content is raw text, where '<' and '&' are ordinary, so it is skipped unchecked up to
    // the first matching end tag.
    if (name == "script" || name == "style") {
      std::string end = "</" + name + ">";
      std::size_t at = html.find(end, i);
      if (at == std::string_view::npos) return "an unclosed <" + name + ">";
      i = at + end.size();
      continue;
    }
    open.push_back(name);
  }
  if (!open.empty()) return "<" + open.back() + "> is never closed";
  return {};
}

std::vector<std::string> HrefsOf(std::string_view html) {
  std::vector<std::string> hrefs;
  EachAttribute(html, [&](std::string_view name, std::string_view value) {
    if (name == "href" || name == "xlink:href") hrefs.emplace_back(value);
  });
  return hrefs;
}

std::vector<std::string> IdsOf(std::string_view html) {
  std::vector<std::string> ids;
  EachAttribute(html, [&](std::string_view name, std::string_view value) {
    if (name == "id") ids.emplace_back(value);
  });
  return ids;
}

std::vector<std::string> PreTexts(std::string_view html) {
  std::vector<std::string> texts;
  // HTML parsers drop a newline directly after this tag, so it is matched here and stays out of
  // the text.
  constexpr std::string_view kOpen = "<pre class=\"text\">\n";
  for (std::size_t at = html.find(kOpen); at != std::string_view::npos;
       at = html.find(kOpen, at + 1)) {
    std::size_t end = html.find("</pre>", at);
    if (end == std::string_view::npos) break;
    std::string text;
    for (std::size_t i = at + kOpen.size(); i < end; ++i) {
      if (html[i] == '<') {
        // Always finds one, since the "</pre>" at `end` has a '>' itself. References in the text
        // stay undecoded.
        i = html.find('>', i);
        continue;
      }
      text += html[i];
    }
    texts.push_back(text);
  }
  return texts;
}

bool MemorySite::Counted(std::string& error) {
  // Negative never fails. With 2, two calls of Begin, Write or End pass and the third fails; the
  // counter is then -1, so later calls succeed again.
  if (fail_after < 0) return true;
  if (fail_after-- == 0) {
    error = "a planned failure";
    return false;
  }
  return true;
}

bool MemorySite::Begin(std::string_view name, std::string& error) {
  if (!Counted(error)) return false;
  name_ = name;
  bytes_.clear();
  // Records the name even if the file never reaches End, unlike `files`.
  begun.push_back(name_);
  return true;
}

bool MemorySite::Write(std::string_view bytes, std::string& error) {
  if (!Counted(error)) return false;
  bytes_ += bytes;
  return true;
}

bool MemorySite::End(std::string& error) {
  if (!Counted(error)) return false;
  // Only here does a file become visible in `files`; a repeated name replaces the earlier content.
  files[name_] = bytes_;
  return true;
}

}  // namespace topicvet
