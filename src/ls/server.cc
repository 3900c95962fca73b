#include "ls/server.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "ls/text_positions.h"
#include "state/message_catalog.h"

namespace topicvet {
namespace {

using nlohmann::json;

constexpr int kParseError = -32700;
constexpr int kInvalidParams = -32602;
constexpr int kMethodNotFound = -32601;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;
constexpr std::string_view kSource = "topicvet";

// SymbolKind and CompletionItemKind values of the protocol.
constexpr int kSymbolNamespace = 3;
constexpr int kCompletionReference = 18;

/// `j`'s member `key`, or null when `j` is no object or has none: a client
/// may send anything, and reading a missing member of a const object is
/// undefined.
const json& Field(const json& j, const char* key) {
  static const json kNull;
  if (!j.is_object()) return kNull;
  auto it = j.find(key);
  return it == j.end() ? kNull : *it;
}

void Respond(ServerState& s, const json& id, json result) {
  s.outbox.push_back(
      {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Fail(ServerState& s, const json& id, int code, std::string_view text) {
  s.outbox.push_back({{"jsonrpc", "2.0"},
                      {"id", id},
                      {"error", {{"code", code}, {"message", text}}}});
}

void Notify(ServerState& s, std::string_view method, json params) {
  s.outbox.push_back(
      {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

/// The file path of a file: URI, percent-decoding undone; the URI itself
/// for other schemes. It names the document in the checker's messages.
std::string PathOf(std::string_view uri) {
  std::string_view rest = uri;
  if (rest.starts_with("file://")) rest.remove_prefix(7);
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size()) {
      unsigned value = 0;
      if (std::sscanf(std::string(rest.substr(i + 1, 2)).c_str(), "%2x",
                      &value) == 1) {
        path += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    path += rest[i];
  }
  return path;
}

json PositionJson(const PositionMap& m, std::uint64_t offset) {
  TextPosition p = PositionOf(m, offset);
  return {{"line", p.line}, {"character", p.character}};
}

json RangeJson(const PositionMap& m, std::uint64_t begin, std::uint64_t end) {
  return {{"start", PositionJson(m, begin)}, {"end", PositionJson(m, end)}};
}

std::int64_t IntField(const json& j, const char* key, std::int64_t fallback) {
  const json& v = Field(j, key);
  return v.is_number_integer() ? v.get<std::int64_t>() : fallback;
}

std::uint64_t OffsetFromJson(const PositionMap& m, const json& position) {
  return OffsetOf(m, {IntField(position, "line", 0),
                      IntField(position, "character", 0)});
}

/// The bytes the checker read: offsets of the analysis count in them.
const std::string& Bytes(const OpenDocument& d) {
  return d.encoded.same_as_text ? d.text : d.encoded.bytes;
}

void Analyze(const ServerState& s, OpenDocument& d) {
  // The old analysis goes first, so that two are never held at once.
  d.analysis = Analysis{};
  d.encoded = FromUtf8(s.decoder, d.text);
  d.analysis = topicvet::Analyze(Bytes(d), PathOf(d.uri));
}

PositionMap MapOf(const ServerState& s, const OpenDocument& d) {
  PositionMap m = MapPositions(d.text, s.utf16);
  if (!d.encoded.utf8_offset.empty()) {
    m.utf8_offset = &d.encoded.utf8_offset;
    m.byte_offset = &d.encoded.byte_offset;
  }
  return m;
}

/// Bytes of the help source as the client's UTF-8.
std::string Shown(const ServerState& s, std::string_view bytes) {
  return ToUtf8(s.decoder, bytes);
}

/// The range a message marks: the first link's target for an undefined
/// entry, the bad link from its opening tilde, the command of a command
/// line, and else the whole line.
json DiagnosticRange(const OpenDocument& d, const PositionMap& m,
                     const MessageRecord& r) {
  const Analysis& a = d.analysis;
  std::size_t index = static_cast<std::size_t>(r.placement_line - 1);
  std::uint64_t begin = a.line_offsets[index];
  std::uint64_t end = begin + a.line_lengths[index];
  if (r.kind == MessageKind::kUndefinedEntry) {
    // The links stand in line order: look on the message's line only.
    auto it = std::lower_bound(
        a.links.begin(), a.links.end(), r.placement_line,
        [](const LinkSite& l, Counter line) { return l.line < line; });
    for (; it != a.links.end() && it->line == r.placement_line; ++it) {
      if (TopicKey(TargetOf(Bytes(d), *it)) == r.quoted) {
        return RangeJson(m, it->target_begin, it->target_end);
      }
    }
  } else if (r.kind == MessageKind::kBadLink && a.bad_link[index] != 0) {
    return RangeJson(m, a.bad_link[index] - 1, end);
  } else if (r.kind == MessageKind::kBadCommand ||
             r.kind == MessageKind::kUnexpectedEnd ||
             r.kind == MessageKind::kEmptyEntry ||
             r.kind == MessageKind::kDoublyDefined) {
    std::string_view line(Bytes(d).data() + begin, end - begin);
    std::size_t word = line.find(' ');
    return RangeJson(m, begin,
                     word == std::string_view::npos ? end : begin + word);
  }
  return RangeJson(m, begin, end);
}

const EntrySite* Definition(const OpenDocument& d, std::string_view key) {
  auto it = d.analysis.definitions.find(std::string(key));
  return it == d.analysis.definitions.end() ? nullptr
                                            : &d.analysis.entries[it->second];
}

constexpr std::string_view kHintSource = "topicvet-ls";
constexpr int kInformation = 3;

/// Whether a command line is an .END spelt wrong: another case, or blanks
/// after it.
bool IsMisspeltEnd(std::string_view line) {
  std::size_t end = line.find_last_not_of(" \t");
  std::string_view word = line.substr(0, end == std::string_view::npos ? 0 : end + 1);
  return line != ".END" && LowerCase(word) == ".end";
}

/// What the command line cannot say, as information with a source of its
/// own: an .ENTRY while an entry is open, a line cut at 255 bytes, a text
/// with no CR at all, a byte-order mark, a misspelt .END, and a link target
/// that differs from a defined topic only in letter case.
void AddHints(const OpenDocument& d, const PositionMap& m, json& diagnostics) {
  const Analysis& a = d.analysis;
  const std::string& text = Bytes(d);
  auto hint = [&](std::uint64_t begin, std::uint64_t end, std::string message) {
    diagnostics.push_back({{"range", RangeJson(m, begin, end)},
                           {"severity", kInformation},
                           {"source", kHintSource},
                           {"message", std::move(message)}});
  };
  if (text.starts_with("\xEF\xBB\xBF")) {
    hint(0, 3, "A byte-order mark begins the text: the first line starts with "
               "it, so a command there is not seen");
  }
  std::size_t data_end = text.find('\x1A');
  if (data_end == std::string::npos) data_end = text.size();
  if (data_end > 0 && text.find('\r') >= data_end) {
    hint(0, std::min<std::uint64_t>(data_end, a.line_lengths.empty() ? 0 : a.line_lengths[0]),
         "The text holds no CR: saved with Unix line ends, the whole file is "
         "one line to the checker");
  }
  for (std::uint32_t at : d.encoded.substituted) {
    std::uint64_t byte = d.encoded.byte_offset[at];
    hint(byte, byte + 1,
         "The file's encoding has no such character: it is checked as '?'");
  }
  bool open = false;
  for (std::size_t i = 0; i < a.line_offsets.size(); ++i) {
    std::uint64_t begin = a.line_offsets[i];
    std::uint64_t kept_end = begin + a.line_lengths[i];
    std::uint64_t next = i + 1 < a.line_offsets.size() ? a.line_offsets[i + 1]
                                                       : data_end;
    std::uint64_t raw_end = next;
    while (raw_end > begin && (text[raw_end - 1] == '\n' || text[raw_end - 1] == '\r') &&
           raw_end > kept_end) {
      --raw_end;
    }
    if (raw_end > kept_end) {
      hint(kept_end, raw_end,
           "The line is cut at 255 bytes: what follows is never checked, and "
           "a link after the cut is not seen");
    }
    std::string_view line(text.data() + begin, a.line_lengths[i]);
    if (!line.empty() && line[0] == '.') {
      if (line == ".END") {
        open = false;
      } else if (line.starts_with(".ENTRY")) {
        if (open) {
          hint(begin, kept_end,
               "An entry is open here: is an .END missing before this line?");
        }
        open = true;
      } else if (IsMisspeltEnd(line)) {
        hint(begin, kept_end,
             "This closes no entry: .END must be upper case, with nothing "
             "after it");
      }
    } else if (a.bad_link[i] == 0) {
      open = true;
    }
  }
  for (const LinkSite& l : a.links) {
    std::string_view key = TopicKey(TargetOf(Bytes(d), l));
    if (Definition(d, key) != nullptr) continue;
    auto it = a.by_lower_case.find(LowerCase(key));
    if (it != a.by_lower_case.end()) {
      hint(l.target_begin, l.target_end,
           "No topic is named so, but \"" + it->second +
               "\" differs only in letter case");
    }
  }
}

void Publish(ServerState& s, const OpenDocument& d) {
  PositionMap m = MapOf(s, d);
  json diagnostics = json::array();
  for (const MessageRecord& r : d.analysis.messages) {
    Severity severity = KindInfo(r.kind).severity;
    if (severity != Severity::kError && severity != Severity::kWarning) {
      continue;
    }
    if (r.placement_line < 1 ||
        static_cast<std::size_t>(r.placement_line) >
            d.analysis.line_offsets.size()) {
      continue;
    }
    diagnostics.push_back(
        {{"range", DiagnosticRange(d, m, r)},
         {"severity", severity == Severity::kError ? 1 : 2},
         {"source", kSource},
         {"code", KindInfo(r.kind).id},
         {"message", Shown(s, r.text)}});
  }
  AddHints(d, m, diagnostics);
  Notify(s, "textDocument/publishDiagnostics",
         {{"uri", d.uri}, {"version", d.version}, {"diagnostics", diagnostics}});
}

/// The topic under an offset: on an .ENTRY line's name, or on a link.
struct TopicHere {
  bool found = false;
  std::string key;
  std::uint64_t begin = 0;  ///< the name or target that a rename replaces
  std::uint64_t end = 0;
};

TopicHere TopicAt(const OpenDocument& d, std::uint64_t offset) {
  const Analysis& a = d.analysis;
  for (const EntrySite& e : a.entries) {
    std::uint64_t line_begin = a.line_offsets[static_cast<std::size_t>(e.line - 1)];
    if (offset >= line_begin && offset <= e.end) {
      return {true, std::string(TopicKey(e.name)), e.begin, e.end};
    }
  }
  for (const LinkSite& l : a.links) {
    if (offset >= l.open() && offset <= l.target_end) {
      return {true, std::string(TopicKey(TargetOf(Bytes(d), l))),
              l.target_begin, l.target_end};
    }
  }
  return {};
}

OpenDocument* Find(ServerState& s, const json& params) {
  const json& uri_field = Field(Field(params, "textDocument"), "uri");
  std::string uri = uri_field.is_string() ? uri_field.get<std::string>() : "";
  auto it = s.documents.find(uri);
  return it == s.documents.end() ? nullptr : &it->second;
}

json Location(const OpenDocument& d, const PositionMap& m, std::uint64_t begin,
              std::uint64_t end) {
  return {{"uri", d.uri}, {"range", RangeJson(m, begin, end)}};
}

/// The string at `j`, or an empty one: documents are large, so it is not
/// copied on the way.
const std::string& StringField(const json& j, const char* key) {
  static const std::string kEmpty;
  const json& v = Field(j, key);
  return v.is_string() ? v.get_ref<const std::string&>() : kEmpty;
}

void ApplyChange(OpenDocument& d, const json& change, bool utf16) {
  const std::string& text = StringField(change, "text");
  if (!Field(change, "range").is_object()) {
    d.text = text;
    return;
  }
  PositionMap m = MapPositions(d.text, utf16);
  const json& range = Field(change, "range");
  auto text_offset = [&m](const json& p) {
    return TextOffsetOf(m, {IntField(p, "line", 0), IntField(p, "character", 0)});
  };
  std::uint64_t begin = text_offset(Field(range, "start"));
  std::uint64_t end = text_offset(Field(range, "end"));
  if (end < begin) std::swap(begin, end);
  d.text.replace(begin, end - begin, text);
}

void Initialize(ServerState& s, const json& id, const json& params) {
  json encodings = params.value("capabilities", json::object())
                       .value("general", json::object())
                       .value("positionEncodings", json::array());
  s.utf16 = std::find(encodings.begin(), encodings.end(), "utf-8") ==
            encodings.end();
  const json& encoding =
      Field(Field(params, "initializationOptions"), "encoding");
  if (encoding.is_string()) {
    if (KnownEncoding(encoding.get<std::string>())) {
      s.decoder.encoding = encoding.get<std::string>();
    } else {
      static_cast<void>(std::fprintf(stderr,
                                     "topicvet-ls: unknown encoding '%s', "
                                     "reading UTF-8\n",
                                     encoding.get<std::string>().c_str()));
    }
  }
  s.initialized = true;
  Respond(s, id,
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
             {"codeActionProvider", true}}},
           {"serverInfo", {{"name", "topicvet-ls"}, {"version", "1.0.0"}}}});
}

/// Whether the cursor at `offset` is in the target of a link being written:
/// after a link's second tilde on its line.
bool InLinkTarget(const OpenDocument& d, std::uint64_t offset) {
  const std::string& text = Bytes(d);
  std::uint64_t start = offset;
  while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n') {
    --start;
  }
  int tildes = 0;
  for (std::uint64_t i = start; i < offset; ++i) {
    if (text[i] != '~') continue;
    // An escaped tilde opens nothing.
    if (tildes % 3 == 0 && i > start && text[i - 1] == '\\') continue;
    ++tildes;
  }
  return tildes % 3 == 2;
}

void Request(ServerState& s, const std::string& method, const json& id,
             const json& params) {
  if (method == "initialize") {
    Initialize(s, id, params);
    return;
  }
  if (!s.initialized) {
    Fail(s, id, kServerNotInitialized, "the server is not initialized");
    return;
  }
  if (method == "shutdown") {
    s.shut_down = true;
    Respond(s, id, nullptr);
    return;
  }
  OpenDocument* d = Find(s, params);
  bool on_document = method.starts_with("textDocument/");
  if (on_document && d == nullptr) {
    // A request for a document that was never opened gets nothing.
    Respond(s, id, nullptr);
    return;
  }
  if (!on_document) {
    Fail(s, id, kMethodNotFound, "unknown method " + method);
    return;
  }
  PositionMap m = MapOf(s, *d);
  std::uint64_t offset =
      OffsetFromJson(m, Field(params, "position"));
  const Analysis& a = d->analysis;
  if (method == "textDocument/definition") {
    TopicHere t = TopicAt(*d, offset);
    const EntrySite* e = t.found ? Definition(*d, t.key) : nullptr;
    Respond(s, id, e == nullptr ? json(nullptr) : Location(*d, m, e->begin, e->end));
  } else if (method == "textDocument/references") {
    TopicHere t = TopicAt(*d, offset);
    json result = json::array();
    if (t.found) {
      for (const EntrySite& e : a.entries) {
        if (TopicKey(e.name) == t.key) result.push_back(Location(*d, m, e.begin, e.end));
      }
      for (const LinkSite& l : a.links) {
        if (TopicKey(TargetOf(Bytes(*d), l)) == t.key) {
          result.push_back(Location(*d, m, l.target_begin, l.target_end));
        }
      }
    }
    Respond(s, id, result);
  } else if (method == "textDocument/documentSymbol") {
    json result = json::array();
    for (const EntrySite& e : a.entries) {
      std::uint64_t line_begin = a.line_offsets[static_cast<std::size_t>(e.line - 1)];
      // Clients reject an empty symbol name.
      std::string name = e.name.empty() ? "(empty name)" : Shown(s, e.name);
      result.push_back({{"name", name},
                        {"kind", kSymbolNamespace},
                        {"range", RangeJson(m, line_begin, e.end)},
                        {"selectionRange", RangeJson(m, e.begin, e.end)}});
    }
    Respond(s, id, result);
  } else if (method == "textDocument/hover") {
    TopicHere t = TopicAt(*d, offset);
    if (!t.found) {
      Respond(s, id, nullptr);
      return;
    }
    const EntrySite* e = Definition(*d, t.key);
    int links = 0;
    for (const LinkSite& l : a.links) links += TopicKey(TargetOf(Bytes(*d), l)) == t.key;
    std::string text = "Topic `" + Shown(s, t.key) + "`: " +
                       (e != nullptr ? "defined at line " + std::to_string(e->line)
                                     : std::string("undefined")) +
                       ", " + std::to_string(links) +
                       (links == 1 ? " link" : " links");
    Respond(s, id,
            {{"contents", {{"kind", "markdown"}, {"value", text}}},
             {"range", RangeJson(m, t.begin, t.end)}});
  } else if (method == "textDocument/completion") {
    json items = json::array();
    if (InLinkTarget(*d, offset)) {
      std::vector<std::string> seen;
      auto add = [&](std::string_view name, bool defined) {
        std::string key(TopicKey(name));
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) return;
        seen.push_back(key);
        std::string label = Shown(s, key);
        items.push_back({{"label", label},
                         {"kind", kCompletionReference},
                         {"sortText", (defined ? "0" : "1") + label},
                         {"detail", defined ? "defined" : "undefined"}});
      };
      for (const EntrySite& e : a.entries) add(e.name, true);
      for (const LinkSite& l : a.links) add(TargetOf(Bytes(*d), l), false);
    }
    Respond(s, id, {{"isIncomplete", false}, {"items", items}});
  } else if (method == "textDocument/prepareRename") {
    TopicHere t = TopicAt(*d, offset);
    if (!t.found) {
      Respond(s, id, nullptr);
      return;
    }
    Respond(s, id,
            {{"range", RangeJson(m, t.begin, t.end)}, {"placeholder", Shown(s, t.key)}});
  } else if (method == "textDocument/rename") {
    TopicHere t = TopicAt(*d, offset);
    std::string new_name = params.value("newName", "");
    // Names are bytes of the file's encoding, and their limit counts them.
    EncodedText encoded_name = FromUtf8(s.decoder, new_name);
    std::string name =
        encoded_name.same_as_text ? new_name : encoded_name.bytes;
    if (!t.found) {
      Fail(s, id, kRequestFailed, "there is no topic here to rename");
      return;
    }
    if (name.empty() || name.find_first_of("~\r\n") != std::string::npos ||
        name.size() > TopicNameMax) {
      Fail(s, id, kInvalidParams,
           "a topic name must be 1 to 15 bytes, without a tilde, CR or LF");
      return;
    }
    bool taken = Definition(*d, name) != nullptr;
    for (const LinkSite& l : a.links) taken = taken || TopicKey(TargetOf(Bytes(*d), l)) == name;
    if (taken && name != t.key) {
      Fail(s, id, kRequestFailed, "\"" + new_name + "\" is a topic already");
      return;
    }
    json edits = json::array();
    for (const EntrySite& e : a.entries) {
      if (TopicKey(e.name) == t.key) {
        edits.push_back(
            {{"range", RangeJson(m, e.begin, e.end)}, {"newText", new_name}});
      }
    }
    for (const LinkSite& l : a.links) {
      if (TopicKey(TargetOf(Bytes(*d), l)) == t.key) {
        edits.push_back({{"range", RangeJson(m, l.target_begin, l.target_end)},
                         {"newText", new_name}});
      }
    }
    Respond(s, id, {{"changes", {{d->uri, edits}}}});
  } else if (method == "textDocument/codeAction") {
    json actions = json::array();
    const json& range = Field(params, "range");
    std::int64_t first = IntField(Field(range, "start"), "line", 0);
    std::int64_t last = IntField(Field(range, "end"), "line", first);
    for (const MessageRecord& r : a.messages) {
      if (r.kind != MessageKind::kUndefinedEntry) continue;
      TextPosition at = PositionOf(
          m, a.line_offsets[static_cast<std::size_t>(r.placement_line - 1)]);
      if (at.line < first || at.line > last) continue;
      // Before any 0x1A, which ends the input, and after a line end.
      const std::string& bytes = Bytes(*d);
      std::size_t end = bytes.find('\x1A');
      if (end == std::string::npos) end = bytes.size();
      std::string insert;
      if (end > 0 && bytes[end - 1] != '\n' && bytes[end - 1] != '\r') {
        insert = "\r\n";
      }
      std::string name = Shown(s, r.quoted);
      insert += ".ENTRY " + name + "\r\n\r\n.END\r\n";
      actions.push_back(
          {{"title", "Add an entry for " + name},
           {"kind", "quickfix"},
           {"edit",
            {{"changes",
              {{d->uri, json::array({{{"range", RangeJson(m, end, end)},
                                      {"newText", insert}}})}}}}}});
    }
    for (std::size_t i = 0; i < a.line_offsets.size(); ++i) {
      std::uint64_t begin = a.line_offsets[i];
      std::string_view line(Bytes(*d).data() + begin, a.line_lengths[i]);
      TextPosition at = PositionOf(m, begin);
      if (at.line < first || at.line > last || !IsMisspeltEnd(line)) continue;
      actions.push_back(
          {{"title", "Write .END"},
           {"kind", "quickfix"},
           {"edit",
            {{"changes",
              {{d->uri,
                json::array({{{"range", RangeJson(m, begin, begin + line.size())},
                              {"newText", ".END"}}})}}}}}});
    }
    Respond(s, id, actions);
  } else {
    Fail(s, id, kMethodNotFound, "unknown method " + method);
  }
}

/// Moves the string at `j`'s `key` into `to`, when it is one.
void TakeString(json& j, const char* key, std::string& to) {
  if (!j.is_object()) return;
  auto it = j.find(key);
  if (it != j.end() && it->is_string()) {
    to = std::move(it->get_ref<std::string&>());
  }
}

void Notification(ServerState& s, const std::string& method, json& params) {
  if (method == "exit") {
    s.exit_requested = true;
    return;
  }
  if (!s.initialized) return;
  const json& document = Field(params, "textDocument");
  std::string uri = StringField(document, "uri");
  if (method == "textDocument/didOpen") {
    OpenDocument& d = s.documents[uri];
    d.uri = uri;
    d.text.clear();
    TakeString(params["textDocument"], "text", d.text);
    d.version = IntField(document, "version", 0);
    Analyze(s, d);
    Publish(s, d);
  } else if (method == "textDocument/didChange") {
    auto it = s.documents.find(uri);
    if (it == s.documents.end()) return;
    OpenDocument& d = it->second;
    const json& changes = Field(params, "contentChanges");
    if (changes.is_array()) {
      for (const json& change : changes) ApplyChange(d, change, s.utf16);
    }
    d.version = IntField(document, "version", d.version);
    Analyze(s, d);
    Publish(s, d);
  } else if (method == "textDocument/didSave") {
    auto it = s.documents.find(uri);
    if (it == s.documents.end()) return;
    if (params.contains("text")) {
      it->second.text = Field(params, "text").get<std::string>();
      Analyze(s, it->second);
    }
    Publish(s, it->second);
  } else if (method == "textDocument/didClose") {
    s.documents.erase(uri);
    Notify(s, "textDocument/publishDiagnostics",
           {{"uri", uri}, {"diagnostics", json::array()}});
  }
  // Any other notification is ignored, as the protocol asks.
}

}  // namespace

void HandleParseError(ServerState& s) {
  s.outbox.push_back({{"jsonrpc", "2.0"},
                      {"id", nullptr},
                      {"error", {{"code", kParseError},
                                 {"message", "the message is not valid JSON"}}}});
}

void HandleMessage(ServerState& s, json& message) {
  if (!message.is_object() || !message.contains("method") ||
      !message["method"].is_string()) {
    return;  // A response to nothing that this server asked.
  }
  std::string method = message["method"];
  try {
    json no_params = json::object();
    json& given = message["params"];
    json& params = given.is_object() ? given : no_params;
    if (message.contains("id")) {
      Request(s, method, message["id"], params);
    } else {
      Notification(s, method, params);
    }
  } catch (const json::exception& e) {
    if (message.contains("id")) Fail(s, message["id"], kInvalidParams, e.what());
  }
}

}  // namespace topicvet
