#ifndef TOPICVET_LS_SERVER_H_
#define TOPICVET_LS_SERVER_H_

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "front/encoding.h"
#include "ls/document.h"

namespace topicvet {

/// An open document: the client's text, its version, and what the checker
/// made of it.
struct OpenDocument {
  std::string uri;
  std::string text;
  std::int64_t version = 0;
  /// The text in the help source's encoding: what the checker reads.
  EncodedText encoded;
  Analysis analysis;
};

/// The state of one server session.
struct ServerState {
  bool initialized = false;
  bool shut_down = false;
  bool exit_requested = false;
  /// Positions count UTF-16 code units unless the client offered UTF-8.
  bool utf16 = true;
  /// The help sources' encoding, from the initialization option
  /// `encoding`.
  Decoder decoder;
  std::map<std::string, OpenDocument> documents;
  /// Messages to send, in order: responses and notifications.
  std::vector<nlohmann::json> outbox;
};

/// Handles one message from the client; what it answers goes to the
/// outbox. A document's text is moved out of `message`, not copied.
void HandleMessage(ServerState& s, nlohmann::json& message);

/// Handles a message body that is not valid JSON.
void HandleParseError(ServerState& s);

}  // namespace topicvet

#endif  // TOPICVET_LS_SERVER_H_
