#include "html/html_text.h"

#include <cstdint>

#include "front/utf8.h"

namespace topicvet {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool IsNoncharacter(std::uint32_t code) {
  return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      ++i;
      switch (lead) {
        case '&':
          out += "&amp;";
          continue;
        case '<':
          out += "&lt;";
          continue;
        case '>':
          out += "&gt;";
          continue;
        case '"':
          out += "&quot;";
          continue;
        case '\'':
          out += "&#39;";
          continue;
        case '\t':
          out += '\t';
          continue;
        default:
          break;
      }
      if (lead < 0x20) {
        AppendUtf8(out, 0x2400 + lead);
      } else if (lead == 0x7F) {
        AppendUtf8(out, 0x2421);
      } else {
        out += static_cast<char>(lead);
      }
      continue;
    }
    // The text is valid UTF-8: the lead byte tells the length.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + length > utf8.size()) length = utf8.size() - i;
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    if ((code >= 0x80 && code <= 0x9F) || IsNoncharacter(code)) {
      AppendUtf8(out, kReplacement);
    } else {
      out.append(utf8, i, length);
    }
    i += length;
  }
}

void AppendSourceText(std::string& out, const Decoder& d,
                      std::string_view bytes) {
  // Most help text is printable ASCII that needs no reference, the same in
  // every encoding a source may have: it is copied as it stands, and only
  // the rest is decoded.
  std::size_t plain = 0;
  while (plain < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[plain]);
    if (c < 0x20 || c >= 0x7F || c == '&' || c == '<' || c == '>' || c == '"' ||
        c == '\'') {
      break;
    }
    ++plain;
  }
  out.append(bytes.data(), plain);
  if (plain < bytes.size()) {
    AppendHtmlText(out, ToUtf8(d, bytes.substr(plain)));
  }
}

void AppendDecoded(std::string& out, const Decoder& d, std::string_view bytes) {
  // Printable ASCII is itself in every encoding a source may have.
  std::size_t ascii = 0;
  while (ascii < bytes.size() &&
         static_cast<unsigned char>(bytes[ascii]) >= 0x20 &&
         static_cast<unsigned char>(bytes[ascii]) < 0x7F) {
    ++ascii;
  }
  out.append(bytes.data(), ascii);
  if (ascii < bytes.size()) out += ToUtf8(d, bytes.substr(ascii));
}

std::string SourceHtml(const Decoder& d, std::string_view bytes) {
  std::string out;
  AppendSourceText(out, d, bytes);
  return out;
}

}  // namespace topicvet
