/*
 * Takes one parsed message from the client to the handler of its method. HandleBody sorts out
 * bodies that are no message, HandleMessage checks the envelope and splits requests from
 * notifications, and Request and Notification look the method up in the tables. The handlers share
 * one ServerState: they put their answers in its outbox, and its flags hold the session's order,
 * in which initialize comes before any other request and shutdown ends what is served.
 */
#include "ls/server.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "front/version.h"
#include "ls/editing.h"
#include "ls/navigation.h"
#include "ls/preview.h"
#include "ls/transport.h"
#include "state/report.h"

namespace topicvet {
namespace {

// The method-to-handler tables: a new request is one handler and one row.

using SessionHandler = void (*)(ServerState& s, const json& id,
                                const json& params);
using DocumentHandler = void (*)(DocumentRequest& r);
using NotificationHandler = void (*)(ServerState& s, json& params);

template <typename Handler>
struct Route {
  std::string_view method;
  Handler handler;
};

// The array is taken by reference so that its length is deduced. Names must match exactly, and a
// null result means an unknown method, which callers have to test before calling.
template <typename Handler, std::size_t n>
Handler Lookup(const Route<Handler> (&routes)[n], std::string_view method) {
  for (const Route<Handler>& route : routes) {
    if (route.method == method) return route.handler;
  }
  return nullptr;
}

/// Start topics the option `root` may name; the rest are not read.
constexpr std::size_t kMostRoots = 64;

void Initialize(ServerState& s, const json& id, const json& params) {
  // A `capabilities` or `general` that is present but no object makes value() throw. HandleMessage
  // then answers with an error, and nothing has been stored in the state yet.
  json encodings = params.value("capabilities", json::object())
                       .value("general", json::object())
                       .value("positionEncodings", json::array());
  // UTF-16 is the protocol's default, so UTF-8 is used only when the client lists it.
  s.utf16 =
      std::find(encodings.begin(), encodings.end(), "utf-8") == encodings.end();
  const json& encoding =
      Field(Field(params, "initializationOptions"), "encoding");
  if (encoding.is_string()) {
    // An empty problem means the encoding can be used. Otherwise the decoder keeps the encoding it
    // had, and the session goes on.
    std::string problem = EncodingProblem(encoding.get<std::string>());
    if (problem.empty()) {
      s.decoder.encoding = encoding.get<std::string>();
    } else {
      // Refused, as an unknown one: the server reads UTF-8 and says so.
      static_cast<void>(std::fprintf(stderr, "topicvet-ls: %s; reading UTF-8\n",
                                     ShowControlBytes(problem).c_str()));
    }
  }
  const json& root = Field(Field(params, "initializationOptions"), "root");
  if (root.is_string()) s.roots.push_back(root.get<std::string>());
  if (root.is_array()) {
    // Each start topic is looked up in every analysis: a bounded few.
    for (const json& name : root) {
      // Entries that are not strings are skipped and do not count toward the limit.
      if (name.is_string() && s.roots.size() < kMostRoots) {
        s.roots.push_back(name.get<std::string>());
      }
    }
  }
  const json& html_command =
      Field(Field(params, "initializationOptions"), "htmlCommand");
  if (html_command.is_string()) s.html_command = html_command;
  // Only the JSON value true counts. Any missing step in the chain gives null, which is unequal to
  // true, and PreviewTopic then falls back to a message with the address.
  s.can_show_documents =
      Field(
          Field(Field(Field(params, "capabilities"), "window"), "showDocument"),
          "support") == true;
  // A missing or null option leaves the default without a word; another value leaves it too, but
  // is reported on stderr.
  const json& line_ends =
      Field(Field(params, "initializationOptions"), "lineEnds");
  if (line_ends == "dos") {
    s.line_ends = LineEnds::kDos;
  } else if (line_ends == "asis") {
    s.line_ends = LineEnds::kAsIs;
  } else if (!line_ends.is_null()) {
    static_cast<void>(std::fputs(
        "topicvet-ls: lineEnds is \"dos\" or \"asis\"; reading them as "
        "each document's file has them\n",
        stderr));
  }
  s.initialized = true;
  // What is promised here must agree with the tables below and with ExecuteCommand, since a client
  // sends what it finds offered. The position encoding repeats the choice made above, because both
  // sides must count characters alike. A change of 2 asks for incremental edits.
  Respond(s.outbox, id,
          {{"capabilities",
            {{"positionEncoding", s.utf16 ? "utf-16" : "utf-8"},
             {"textDocumentSync",
              {{"openClose", true}, {"change", 2}, {"save", true}}},
             {"definitionProvider", true},
             {"referencesProvider", true},
             {"documentSymbolProvider", true},
             {"hoverProvider", true},
             {"completionProvider", {{"triggerCharacters", {"~"}}}},
             {"renameProvider", {{"prepareProvider", true}}},
             {"codeActionProvider",
              {{"codeActionKinds", {"quickfix", "source.fixAll"}}}},
             {"codeLensProvider", {{"resolveProvider", false}}},
             {"foldingRangeProvider", true},
             {"documentLinkProvider", {{"resolveProvider", false}}},
             {"workspaceSymbolProvider", true},
             {"executeCommandProvider",
              {{"commands", json::array({kShowReferences, kPreviewTopic})}}}}},
           {"serverInfo", {{"name", "topicvet-ls"}, {"version", kVersion}}}});
}

void Shutdown(ServerState& s, const json& id, const json&) {
  // From here on Request refuses what follows, and the exit notification is still taken.
  s.shut_down = true;
  Respond(s.outbox, id, nullptr);
}

// A command that is missing or no string reads as empty, matches neither name and ends in the
// error.
void ExecuteCommand(ServerState& s, const json& id, const json& params) {
  if (StringField(params, "command") == kShowReferences) {
    ShowReferences(s, id, params);
    return;
  }
  if (StringField(params, "command") == kPreviewTopic) {
    PreviewTopic(s, id, params);
    return;
  }
  Fail(s.outbox, id, kInvalidParams, "no such command");
}

// These handlers run without an open document being looked up first, and check their own
// parameters.
constexpr Route<SessionHandler> kSessionRequests[] = {
    {"shutdown", Shutdown},
    {"workspace/symbol", WorkspaceSymbols},
    {"workspace/executeCommand", ExecuteCommand},
};

// Request looks in this table only for names that begin with textDocument/, and calls these
// handlers with an open document and an offset worked out.
constexpr Route<DocumentHandler> kDocumentRequests[] = {
    {"textDocument/definition", Definition},
    {"textDocument/references", References},
    {"textDocument/documentSymbol", DocumentSymbols},
    {"textDocument/hover", Hover},
    {"textDocument/completion", Completion},
    {"textDocument/prepareRename", PrepareRename},
    {"textDocument/rename", Rename},
    {"textDocument/codeAction", CodeActions},
    {"textDocument/codeLens", CodeLenses},
    {"textDocument/foldingRange", FoldingRanges},
    {"textDocument/documentLink", DocumentLinks},
};

constexpr Route<NotificationHandler> kNotifications[] = {
    {"textDocument/didOpen", DidOpen},
    {"textDocument/didChange", DidChange},
    {"textDocument/didSave", DidSave},
    {"textDocument/didClose", DidClose},
};

void Request(ServerState& s, const std::string& method, const json& id,
             const json& params) {
  // Matched before the two state checks, as it is the request that makes the session initialized.
  if (method == "initialize") {
    Initialize(s, id, params);
    return;
  }
  if (!s.initialized) {
    Fail(s.outbox, id, kServerNotInitialized, "the server is not initialized");
    return;
  }
  if (s.shut_down) {
    Fail(s.outbox, id, kInvalidRequest, "the server is shut down");
    return;
  }
  if (SessionHandler handler = Lookup(kSessionRequests, method)) {
    handler(s, id, params);
    return;
  }
  // The lookup comes before the method is known to exist, so an unknown textDocument/ method on an
  // unopened document is answered with null, not with an error.
  OpenDocument* d = FindDocument(s, params);
  bool on_document = method.starts_with("textDocument/");
  if (on_document && d == nullptr) {
    // A request for a document that was never opened gets nothing.
    Respond(s.outbox, id, nullptr);
    return;
  }
  DocumentHandler handler =
      on_document ? Lookup(kDocumentRequests, method) : nullptr;
  if (handler == nullptr) {
    Fail(s.outbox, id, kMethodNotFound, "unknown method " + method);
    return;
  }
  const json& position = Field(params, "position");
  if (!position.is_null() && !IsPosition(position)) {
    Fail(s.outbox, id, kInvalidParams,
         "a position is an object of a line and a character, integers from "
         "0");
    return;
  }
  DocumentRequest r{s, id, params, *d, MapOf(s, *d)};
  r.offset = OffsetFromJson(r.m, position);
  handler(r);
}

void Notification(ServerState& s, const std::string& method, json& params) {
  // Taken before the check for initialization, so a client can end a server that it never
  // initialized.
  if (method == "exit") {
    s.exit_requested = true;
    return;
  }
  if (!s.initialized) return;
  // Any other notification is ignored, as the protocol asks.
  if (NotificationHandler handler = Lookup(kNotifications, method)) {
    handler(s, params);
  }
}

}  // namespace

void HandleParseError(ServerState& s) {
  // The id is null because none could be read from the body.
  Fail(s.outbox, nullptr, kParseError, "the message is not valid JSON");
}

void HandleTooDeep(ServerState& s) {
  Fail(s.outbox, nullptr, kInvalidRequest,
       "the message nests deeper than " + std::to_string(kMaxNesting) +
           " levels");
}

void HandleBody(ServerState& s, Parsed parsed, json& message) {
  switch (parsed) {
    case Parsed::kMessage:
      HandleMessage(s, message);
      return;
    case Parsed::kInvalidJson:
      HandleParseError(s);
      return;
    case Parsed::kTooDeep:
      HandleTooDeep(s);
      return;
  }
}

void HandleMessage(ServerState& s, json& message) {
  // The order of the tests matters: contains() guards the indexing after it, which would otherwise
  // add a null member to the message.
  if (!message.is_object() || !message.contains("method") ||
      !message["method"].is_string()) {
    return;  // A response to nothing that this server asked.
  }
  std::string method = message["method"];
  // An id is echoed in the answer: only an integer or a string is one, and
  // nothing else a client sends is copied into an answer.
  if (message.contains("id") && !message["id"].is_number_integer() &&
      !message["id"].is_string()) {
    Fail(s.outbox, nullptr, kInvalidRequest,
         "an id must be an integer or a string");
    return;
  }
  try {
    json no_params = json::object();
    // Indexing adds a null `params` when there is none. That, like parameters given as an array,
    // is replaced by the empty object, so handlers can rely on an object.
    json& given = message["params"];
    json& params = given.is_object() ? given : no_params;
    if (message.contains("id")) {
      Request(s, method, message["id"], params);
    } else {
      // Passed as non-const, so that a handler can move a document's text out of the message.
      Notification(s, method, params);
    }
  } catch (const json::exception& e) {
    // Wrong types deep in the parameters end here as a JSON exception. A notification has no id to
    // answer to, so its failure is dropped; exceptions of other kinds pass through.
    if (message.contains("id")) {
      Fail(s.outbox, message["id"], kInvalidParams, e.what());
    }
  }
}

}  // namespace topicvet
