/*
 * Builds outgoing JSON-RPC messages onto the back of an outbox, and reads client JSON through
 * accessors that give a default where a member is missing or of the wrong type. The accessors rest
 * on Field, so a chain of lookups through absent objects ends in null instead of throwing.
 * Positions pass through a PositionMap in both directions, between the protocol's line and
 * character and a byte offset.
 */
#include "ls/protocol.h"

#include <utility>

#include "front/utf8.h"

namespace topicvet {

void Respond(Outbox& out, const json& id, json result) {
  out.push_back(
      {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Fail(Outbox& out, const json& id, int code, std::string_view text) {
  out.push_back({{"jsonrpc", "2.0"},
                 {"id", id},
                 {"error", {{"code", code}, {"message", text}}}});
}

void Notify(Outbox& out, std::string_view method, json params) {
  out.push_back(
      {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void SendEncoded(Outbox& out, std::vector<std::uint8_t> body) {
  out.push_back(json::binary(std::move(body)));
}

// A plain message comes back as a copy. An encoded one is parsed, and throws if its bytes are not
// valid JSON.
json Decoded(const json& message) {
  if (!message.is_binary()) return message;
  const json::binary_t& bytes = message.get_binary();
  return json::parse(bytes.begin(), bytes.end());
}

namespace {

/// How many bytes from `p` (of `n`) begin a UTF-8 sequence but do not end
/// one: at least 1, the lead byte, and the continuation bytes after it that
/// the sequence could still take. They show as one U+FFFD, as the JSON
/// library writes them.
std::size_t InvalidRun(const unsigned char* p, std::size_t n) {
  unsigned char lead = p[0];
  std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4) return 1;
  // Four leads narrow the range of the byte after them: E0 and F0 to shut out overlong forms, ED
  // surrogates, and F4 code points above U+10FFFF. For ED A0 80 the A0 is over 9F, so the run is
  // 1, and the two bytes left are runs of their own.
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  std::size_t k = 1;
  for (; k < want && k < n; ++k) {
    // E2 82 41 stops here at 41 with k = 2: one U+FFFD for the two bytes, and the 41 is then
    // written as the letter it is.
    if (p[k] < low || p[k] > high) break;
    low = 0x80;
    high = 0xBF;
  }
  return k;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = p[i];
    // Escaped as the JSON library escapes them, so that a frame reads the
    // same whichever of the two wrote it.
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else if (c < 0x80) {
          // 0x7F comes here too and is written unescaped.
          out += static_cast<char>(c);
        } else if (std::size_t n = Utf8Length(p + i, text.size() - i); n > 0) {
          out.append(text.data() + i, n);
          i += n;
          continue;
        } else {
          out += "\xEF\xBF\xBD";
          i += InvalidRun(p + i, text.size() - i);
          continue;
        }
    }
    ++i;
  }
  out += '"';
}

const json& Field(const json& j, const char* key) {
  // Static, so that the reference returned for a missing member stays valid; any other result
  // points into `j` and lives no longer than it.
  static const json kNull;
  if (!j.is_object()) return kNull;
  auto it = j.find(key);
  return it == j.end() ? kNull : *it;
}

const std::string& StringField(const json& j, const char* key) {
  static const std::string kEmpty;
  const json& v = Field(j, key);
  return v.is_string() ? v.get_ref<const std::string&>() : kEmpty;
}

std::int64_t IntField(const json& j, const char* key, std::int64_t fallback) {
  const json& v = Field(j, key);
  return v.is_number_integer() ? v.get<std::int64_t>() : fallback;
}

void TakeString(json& j, const char* key, std::string& to) {
  if (!j.is_object()) return;
  auto it = j.find(key);
  if (it != j.end() && it->is_string()) {
    to = std::move(it->get_ref<std::string&>());
  }
}

json PositionJson(const PositionMap& m, std::uint64_t offset) {
  TextPosition p = PositionOf(m, offset);
  return {{"line", p.line}, {"character", p.character}};
}

json RangeJson(const PositionMap& m, std::uint64_t begin, std::uint64_t end) {
  return {{"start", PositionJson(m, begin)}, {"end", PositionJson(m, end)}};
}

bool IsPosition(const json& j) {
  auto whole = [&j](const char* key) {
    const json& v = Field(j, key);
    // A float such as 1e308 fails the first test. An unsigned number too large for int64_t turns
    // negative in the conversion, and so fails the second.
    return v.is_number_integer() && v.get<std::int64_t>() >= 0;
  };
  return j.is_object() && whole("line") && whole("character");
}

bool IsRange(const json& j) {
  return IsPosition(Field(j, "start")) && IsPosition(Field(j, "end"));
}

// A missing line or character counts as 0, so a null position gives the offset of the document's
// start.
std::uint64_t OffsetFromJson(const PositionMap& m, const json& position) {
  return OffsetOf(
      m, {IntField(position, "line", 0), IntField(position, "character", 0)});
}

}  // namespace topicvet
