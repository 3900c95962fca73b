#ifndef TOPICVET_LS_SERVER_H_
#define TOPICVET_LS_SERVER_H_

#include <nlohmann/json.hpp>

#include "ls/transport.h"
#include "ls/workspace.h"

namespace topicvet {

/// Handles one message from the client; what it answers goes to the
/// outbox. A document's text is moved out of `message`, not copied.
void HandleMessage(ServerState& s, nlohmann::json& message);

/// Handles a message body that is not valid JSON.
void HandleParseError(ServerState& s);

/// Handles a message body that nests deeper than the reader takes.
void HandleTooDeep(ServerState& s);

/// Handles what the reader made of a body: a message, or why it is none.
void HandleBody(ServerState& s, Parsed parsed, nlohmann::json& message);

}  // namespace topicvet

#endif  // TOPICVET_LS_SERVER_H_
