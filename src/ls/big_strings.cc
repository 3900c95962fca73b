#include "ls/big_strings.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "front/utf8.h"

namespace topicvet {
namespace {

/// Placeholders begin with a NUL and the session's token; the number after
/// them says which string.
constexpr std::string_view kMarkWords = "topicvet-ls big string ";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Hex4(std::string_view s, std::size_t at, std::uint32_t& value) {
  if (at + 4 > s.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    int h = HexValue(s[at + i]);
    if (h < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(h);
  }
  return true;
}

/// Whether a byte of `text` is below 0x20, which a JSON string cannot hold
/// unescaped: eight bytes at a time, since a document's text is long.
bool HoldsBelowSpace(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    // Exact as to whether any byte is below 0x20: a false mark stands only
    // above a true one.
    if (((x - kOnes * 0x20) & ~x & kHighs) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x20) return true;
  }
  return false;
}

/// Where a literal is decoded into the room of the literal itself, which
/// its decoded bytes never outgrow: each write stands at or before what is
/// still to be read.
struct InPlace {
  char* base;
  std::size_t size = 0;

  void reserve(std::size_t) {}
  void append(const char* p, std::size_t n) {
    std::memmove(base + size, p, n);
    size += n;
  }
  void operator+=(char c) { base[size++] = c; }
};

/// Decodes the literal whose opening quote is at `open` into `out` (a
/// string, or InPlace); false when it is not valid JSON, which is then left
/// to the JSON library to report.
template <typename Out>
bool DecodeLiteral(std::string_view s, std::size_t open, std::size_t& close,
                   Out& out) {
  std::size_t i = open + 1;
  std::size_t end = s.find('"', i);
  while (end != std::string_view::npos) {
    // A quote after an odd number of backslashes is escaped.
    std::size_t slashes = 0;
    while (end - slashes > i && s[end - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) break;
    end = s.find('"', end + 1);
  }
  if (end == std::string_view::npos) return false;
  out.reserve(end - i);
  while (i < end) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20) return false;
    if (c != '\\') {
      std::size_t run = s.find('\\', i);
      if (run == std::string_view::npos || run > end) run = end;
      if (HoldsBelowSpace(s.substr(i, run - i))) return false;
      if (!IsValidUtf8(s.substr(i, run - i))) {
        return false;
      }
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    if (i + 1 >= end) return false;
    char e = s[i + 1];
    i += 2;
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t code;
        if (!Hex4(s, i, code)) return false;
        i += 4;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
          std::uint32_t low;
          if (i + 6 > end || s[i] != '\\' || s[i + 1] != 'u' ||
              !Hex4(s, i + 2, low) || low < 0xDC00 || low > 0xDFFF) {
            return false;
          }
          i += 6;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        std::string utf8;
        AppendUtf8(utf8, code);
        out.append(utf8.data(), utf8.size());
        break;
      }
      default:
        return false;
    }
  }
  close = end;
  return true;
}

}  // namespace

namespace {

/// Where the literal that opens at `open` closes: the next quote that no
/// backslash escapes; npos when there is none.
std::size_t LiteralEnd(std::string_view json, std::size_t open) {
  for (std::size_t end = json.find('"', open + 1);
       end != std::string_view::npos; end = json.find('"', end + 1)) {
    std::size_t slashes = 0;
    while (json[end - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return end;
  }
  return std::string_view::npos;
}

/// Writes to `rest` the JSON text from `copied` to the literal that opens
/// at `at`, and the placeholder of `decoded`, the literal's string, which
/// goes to `big`; the text after the literal's closing quote is next.
void PutPlaceholder(std::string_view json, std::size_t& copied, std::size_t at,
                    std::size_t close, const BigStringMarks& marks,
                    std::string& rest, std::vector<std::string>& big,
                    std::string decoded) {
  rest.append(json.substr(copied, at - copied));
  rest += '"';
  rest += marks.encoded;
  rest += std::to_string(big.size());
  rest += '"';
  big.push_back(std::move(decoded));
  copied = close + 1;
}

}  // namespace

BigStringMarks MakeBigStringMarks(std::string_view token) {
  BigStringMarks marks;
  marks.encoded =
      "\\u0000" + std::string(kMarkWords) + std::string(token) + " ";
  marks.decoded =
      std::string(1, '\0') + std::string(kMarkWords) + std::string(token) + " ";
  return marks;
}

bool ExtractBigStrings(std::string_view json, const BigStringMarks& marks,
                       std::string& rest, std::vector<std::string>& big,
                       std::size_t threshold) {
  std::size_t copied = 0;
  bool any = false;
  for (std::size_t at = json.find('"'); at != std::string_view::npos;) {
    std::size_t end = LiteralEnd(json, at);
    if (end == std::string_view::npos) break;
    std::size_t close = std::string_view::npos;
    std::string decoded;
    // A member's name stays: only values are put back.
    std::size_t after = json.find_first_not_of(" \t\r\n", end + 1);
    bool is_name = after != std::string_view::npos && json[after] == ':';
    if (end - at > threshold && !is_name &&
        DecodeLiteral(json, at, close, decoded)) {
      if (!any) rest.reserve(json.size() - (close - at) + 64);
      any = true;
      PutPlaceholder(json, copied, at, close, marks, rest, big,
                     std::move(decoded));
    }
    at = json.find('"', end + 1);
  }
  if (!any) return false;
  rest.append(json.substr(copied));
  return true;
}

Taken TakeBigStrings(std::string& buffer, std::size_t begin, std::size_t length,
                     const BigStringMarks& marks, std::string& rest,
                     std::vector<std::string>& big, std::size_t threshold) {
  std::string_view json(buffer.data() + begin, length);
  std::size_t copied = 0;
  bool any = false;
  // The first long string, decoded where it stands: where, and how long.
  std::size_t first_at = std::string_view::npos;
  std::size_t first_size = 0;
  for (std::size_t at = json.find('"'); at != std::string_view::npos;) {
    std::size_t end = LiteralEnd(json, at);
    if (end == std::string_view::npos) break;
    std::size_t close = std::string_view::npos;
    std::size_t after = json.find_first_not_of(" \t\r\n", end + 1);
    bool is_name = after != std::string_view::npos && json[after] == ':';
    if (end - at > threshold && !is_name) {
      std::string decoded;
      if (first_at == std::string_view::npos) {
        InPlace out{buffer.data() + begin + at + 1};
        if (!DecodeLiteral(json, at, close, out)) {
          // Its bytes are half rewritten, but a string that does not decode
          // is no JSON anyway.
          buffer.erase(0, begin + length);
          return Taken::kInvalid;
        }
        first_at = begin + at + 1;
        first_size = out.size;
      } else if (!DecodeLiteral(json, at, close, decoded)) {
        at = json.find('"', end + 1);
        continue;
      }
      if (!any) rest.reserve(json.size() - (close - at) + 64);
      any = true;
      PutPlaceholder(json, copied, at, close, marks, rest, big,
                     std::move(decoded));
    }
    at = json.find('"', end + 1);
  }
  if (!any) return Taken::kNone;
  rest.append(json.substr(copied));
  std::string next(buffer, begin + length);
  std::memmove(buffer.data(), buffer.data() + first_at, first_size);
  buffer.resize(first_size);
  big.front() = std::move(buffer);
  buffer = std::move(next);
  return Taken::kTaken;
}

void RestoreBigStrings(nlohmann::json& value, const BigStringMarks& marks,
                       std::vector<std::string>& big) {
  if (value.is_string()) {
    std::string& s = value.get_ref<std::string&>();
    if (s.size() > marks.decoded.size() && s.starts_with(marks.decoded)) {
      std::size_t index = big.size();
      const char* digits = s.data() + marks.decoded.size();
      auto [end, error] = std::from_chars(digits, s.data() + s.size(), index);
      if (error == std::errc() && end == s.data() + s.size() &&
          index < big.size()) {
        s = std::move(big[index]);
      }
    }
    return;
  }
  if (value.is_object() || value.is_array()) {
    // The parser bounds how deep a message nests, and so this recursion.
    for (auto& member : value) RestoreBigStrings(member, marks, big);
  }
}

}  // namespace topicvet
