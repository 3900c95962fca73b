#include "ls/transport.h"

#include <cstdint>
#include <ctime>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "io/system.h"

namespace topicvet {
namespace {

/// Builds a message's JSON as nlohmann's own parser does, but moves each
/// string out of the lexer rather than copying it: a document's text, which
/// may be megabytes, is then held once. It is made in Serve, whose caller
/// catches what its members' constructors may throw.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct MovingBuilder {
  using json = nlohmann::json;
  json root;
  // Containers still being filled, outermost first. The pointers stay valid because a container
  // gains a child only while it is last here, so an array that reallocates has no open element.
  std::vector<json*> open;
  std::string key_name;
  bool failed = false;
  bool too_deep = false;

  json* Put(json&& value) {
    if (open.empty()) {
      root = std::move(value);
      return &root;
    }
    json* top = open.back();
    if (top->is_array()) {
      top->push_back(std::move(value));
      return &top->back();
    }
    // A repeated key finds its existing slot, so the last value wins. One `key_name` is enough,
    // since a nested object's slot is taken before its own keys overwrite the name.
    json& slot = (*top)[key_name];
    slot = std::move(value);
    return &slot;
  }
  bool null() {
    Put(nullptr);
    return true;
  }
  bool boolean(bool v) {
    Put(v);
    return true;
  }
  bool number_integer(json::number_integer_t v) {
    Put(v);
    return true;
  }
  bool number_unsigned(json::number_unsigned_t v) {
    Put(v);
    return true;
  }
  bool number_float(json::number_float_t v, const std::string&) {
    Put(v);
    return true;
  }
  bool string(std::string& v) {
    Put(json(std::move(v)));
    return true;
  }
  bool binary(json::binary_t& v) {
    Put(json::binary(std::move(v)));
    return true;
  }
  bool start_object(std::size_t) {
    // With 64 containers open, the 65th is refused; returning false makes the parser stop there.
    if (open.size() >= kMaxNesting) return Deep();
    open.push_back(Put(json::object()));
    return true;
  }
  bool key(std::string& v) {
    key_name = std::move(v);
    return true;
  }
  bool end_object() {
    open.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (open.size() >= kMaxNesting) return Deep();
    open.push_back(Put(json::array()));
    return true;
  }
  bool Deep() {
    too_deep = true;
    return false;
  }
  bool end_array() {
    open.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const std::exception&) {
    failed = true;
    return false;
  }
};

}  // namespace

namespace {

Parsed Build(std::string_view body, const BigStringMarks& marks,
             std::vector<std::string>& big, nlohmann::json& message) {
  // The JSON library takes a NUL byte for the end of its input, so that a
  // value, a NUL and junk would read as the value alone; a NUL is never
  // part of JSON text, escaped placeholders included.
  if (body.find('\0') != std::string_view::npos) return Parsed::kInvalidJson;
  MovingBuilder builder;
  bool parsed = nlohmann::json::sax_parse(body.begin(), body.end(), &builder) &&
                !builder.failed && !builder.too_deep;
  if (builder.too_deep) return Parsed::kTooDeep;
  if (!parsed) return Parsed::kInvalidJson;
  message = std::move(builder.root);
  if (!big.empty()) RestoreBigStrings(message, marks, big);
  return Parsed::kMessage;
}

}  // namespace

Parsed ParseMessage(std::string_view body, const BigStringMarks& marks,
                    nlohmann::json& message) {
  std::string rest;
  std::vector<std::string> big;
  // `body` then views `rest`, which must outlive the Build call.
  if (ExtractBigStrings(body, marks, rest, big)) body = rest;
  return Build(body, marks, big, message);
}

Parsed ParseFrame(std::string& pending, std::size_t begin, std::size_t length,
                  const BigStringMarks& marks, nlohmann::json& message) {
  std::string rest;
  std::vector<std::string> big;
  switch (TakeBigStrings(pending, begin, length, marks, rest, big)) {
    case Taken::kInvalid:
      return Parsed::kInvalidJson;
    case Taken::kTaken:
      return Build(rest, marks, big, message);
    case Taken::kNone:
      break;
  }
  Parsed parsed = Build(std::string_view(pending.data() + begin, length), marks,
                        big, message);
  // Erased only after Build, whose view points into `pending`, and whatever the result, so a bad
  // body is not read again. Bytes before `begin` go too: begin 20 and length 2 drop 22 bytes.
  pending.erase(0, begin + length);
  return parsed;
}

std::string EncodeMessage(const nlohmann::json& message) {
  // A binary value holds a body already encoded, which is framed byte for byte instead of being
  // dumped.
  if (message.is_binary()) {
    const nlohmann::json::binary_t& body = message.get_binary();
    std::string frame =
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    frame.append(body.begin(), body.end());
    return frame;
  }
  std::string body =
      message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The length counts bytes, not characters: `{}` gives 2.
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string SessionToken() {
  unsigned char random[12] = {};
  if (!SysRandomBytes(random, sizeof random)) {
    // No randomness to be had: the process and the time still make a token
    // that a client does not see.
    std::uint64_t seed = SysMomentSeed() * 0x9E3779B97F4A7C15ull;
    for (unsigned char& byte : random) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // The top byte is taken because the low bits of such a generator repeat after short periods.
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : random) {
    // High half first: 0xA7 becomes "a7", so 12 bytes give 24 digits.
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

}  // namespace topicvet
