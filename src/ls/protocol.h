#ifndef TOPICVET_LS_PROTOCOL_H_
#define TOPICVET_LS_PROTOCOL_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ls/text_positions.h"

namespace topicvet {

// The JSON-RPC envelope of the protocol: answers and notifications as they
// go out, and safe reads of what a client sent, which may be anything.

using nlohmann::json;

/// Messages to send, in order: responses and notifications.
using Outbox = std::vector<json>;

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kServerNotInitialized = -32002;
inline constexpr int kRequestFailed = -32803;

/// The answer `result` to the request `id`.
void Respond(Outbox& out, const json& id, json result);

/// The error `code` with `text` in answer to the request `id`.
void Fail(Outbox& out, const json& id, int code, std::string_view text);

/// The notification `method` with `params`.
void Notify(Outbox& out, std::string_view method, json params);

/// A message whose body `body` is encoded already: one too large to build
/// as JSON for every keystroke. The outbox holds its bytes as a binary
/// value, which the frame writer sends as they are.
void SendEncoded(Outbox& out, std::vector<std::uint8_t> body);

/// A message of the outbox as JSON, one encoded already read back.
json Decoded(const json& message);

/// Appends `text` to `out` as a JSON string, each byte that is not UTF-8
/// as U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

/// `j`'s member `key`, or null when `j` is no object or has none: reading a
/// missing member of a const object is undefined.
const json& Field(const json& j, const char* key);

/// The string at `j`'s `key`, or an empty one: documents are large, so it
/// is not copied on the way.
const std::string& StringField(const json& j, const char* key);

/// The integer at `j`'s `key`, or `fallback`.
std::int64_t IntField(const json& j, const char* key, std::int64_t fallback);

/// Moves the string at `j`'s `key` into `to`, when it is one.
void TakeString(json& j, const char* key, std::string& to);

/// The protocol's position and range of the checker's bytes.
json PositionJson(const PositionMap& m, std::uint64_t offset);
json RangeJson(const PositionMap& m, std::uint64_t begin, std::uint64_t end);

/// Whether `j` is a position: an object whose line and character are
/// integers from 0.
bool IsPosition(const json& j);

/// Whether `j` is a range: an object of two positions.
bool IsRange(const json& j);

/// The checker's byte offset of a protocol position.
std::uint64_t OffsetFromJson(const PositionMap& m, const json& position);

}  // namespace topicvet

#endif  // TOPICVET_LS_PROTOCOL_H_
