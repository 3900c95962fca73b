#ifndef TOPICVET_LS_WORKSPACE_H_
#define TOPICVET_LS_WORKSPACE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "front/document.h"
#include "front/encoding.h"
#include "front/fixes.h"
#include "front/graph.h"
#include "ls/line_ends.h"
#include "ls/protocol.h"
#include "ls/text_positions.h"

namespace topicvet {

// The documents a client has open, kept in step with its edits, and what
// the checker made of each.

/// A diagnostic as published, in a form cheap to compare.
struct Diagnostic {
  TextPosition start;
  TextPosition end;
  int severity = 0;
  bool hint = false;  ///< the server's own, not the checker's
  std::string_view code;
  std::string message;

  bool operator==(const Diagnostic& o) const {
    return start.line == o.start.line && start.character == o.start.character &&
           end.line == o.end.line && end.character == o.end.character &&
           severity == o.severity && hint == o.hint && code == o.code &&
           message == o.message;
  }
};

/// An open document: the client's text, its version, and what the checker
/// made of it.
struct OpenDocument {
  std::string uri;
  std::string text;
  /// Where the protocol lines of `text` begin, kept up to date as the text
  /// changes rather than found anew for every request.
  std::shared_ptr<std::vector<std::uint64_t>> line_starts;
  std::int64_t version = 0;
  /// What the file the document names holds, learnt when it opens.
  DiskLineEnds disk = DiskLineEnds::kNoFile;
  /// The analysis reads each LF of the text as CR LF: edits then write LF
  /// where the file has CR LF.
  bool dos = false;
  /// The text in the help source's encoding, its line ends as the checker
  /// reads them: what the checker reads.
  EncodedText encoded;
  Analysis analysis;
  /// The CRs of `text`, counted as it changes: a document without one may
  /// be a DOS buffer.
  std::uint64_t crs = 0;
  /// The topics as a graph, its start topics, and what they reach; made
  /// again only when the analysis's graph changed its shape.
  TopicGraph graph;
  std::vector<std::size_t> starts;
  Reach reach;
  std::uint64_t graph_changes = static_cast<std::uint64_t>(-1);
  /// The diagnostics last published, as compared and as sent: an edit that
  /// leaves them as they were sends them again without encoding them.
  std::vector<Diagnostic> published;
  std::string published_array;
  /// The fixes of the text, planned at the first request for them, since
  /// an editor asks for code actions whenever the cursor moves: the quick
  /// fixes' (every kind) and fix-all's (the default kinds). Reset when the
  /// text changes.
  std::unique_ptr<FixPlan> quick_fixes;
  std::unique_ptr<FixPlan> fix_all;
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
  /// How documents' line ends are read, from the option `lineEnds`.
  LineEnds line_ends = LineEnds::kAuto;
  /// The start topics, from the option `root`: none, each document's first
  /// entry.
  std::vector<std::string> roots;
  std::map<std::string, OpenDocument> documents;
  Outbox outbox;
  /// The previews of help sources this session started, made at the first
  /// request for one; topicvet-html's path from the option `htmlCommand`.
  std::shared_ptr<class PreviewStarter> previews;
  std::string html_command;
  /// The id of the next request this server sends the client.
  std::int64_t next_request_id = 1;
  /// The client opens documents that the server asks it to show.
  bool can_show_documents = false;
};

/// A request about one open document, and where in it.
struct DocumentRequest {
  ServerState& s;
  const json& id;
  const json& params;
  OpenDocument& d;
  PositionMap m;
  /// The checker's byte offset of the request's `position`.
  std::uint64_t offset = 0;
};

/// The bytes the checker read: offsets of the analysis count in them.
const std::string& Bytes(const OpenDocument& d);

/// Maps the protocol's positions of `d` to the checker's bytes.
PositionMap MapOf(const ServerState& s, const OpenDocument& d);

/// A line end as the client's text writes it: LF in a buffer read as DOS,
/// where the editor saves CR LF for it.
std::string_view LineEndOf(const OpenDocument& d);

/// Bytes of the help source as the client's UTF-8.
std::string Shown(const ServerState& s, std::string_view bytes);

/// The open document that `params`' textDocument names, or null.
OpenDocument* FindDocument(ServerState& s, const json& params);

/// The document sync notifications: each checks the document anew and
/// publishes its diagnostics.
void DidOpen(ServerState& s, json& params);
void DidChange(ServerState& s, json& params);
void DidSave(ServerState& s, json& params);
void DidClose(ServerState& s, json& params);

}  // namespace topicvet

#endif  // TOPICVET_LS_WORKSPACE_H_
