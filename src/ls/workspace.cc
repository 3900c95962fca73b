#include "ls/workspace.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "front/results.h"
#include "io/help_syntax.h"
#include "ls/diagnostics.h"

namespace topicvet {
namespace {

/// Whether `d`'s text is checked with each LF as CR LF.
bool ReadsAsDos(const ServerState& s, const OpenDocument& d) {
  switch (s.line_ends) {
    case LineEnds::kDos:
      return true;
    case LineEnds::kAsIs:
      return false;
    case LineEnds::kAuto:
      break;
  }
  // A document with a CR is what the file holds; one without is a DOS
  // buffer that its editor stripped, unless the file has no CR LF either.
  return d.text.find(kCr) == std::string::npos &&
         d.disk != DiskLineEnds::kNoCrLf;
}

void Analyze(const ServerState& s, OpenDocument& d) {
  // The old analysis goes first, so that two are never held at once.
  d.analysis = Analysis{};
  d.quick_fixes.reset();
  d.fix_all.reset();
  d.dos = ReadsAsDos(s, d);
  d.encoded = d.dos ? DosBytes(s.decoder, d.text) : FromUtf8(s.decoder, d.text);
  // The graph the checker's own link walk kept: no second walk.
  RunTopics topics;
  d.analysis = topicvet::Analyze(Bytes(d), PathFromUri(d.uri), &topics);
  d.graph = GraphFromRun(std::move(topics.names), topics.graph);
  std::vector<std::string> unknown;
  d.starts = StartTopics(d.graph, s.roots, unknown);
  d.reach = ReachFrom(d.graph, d.starts);
}

/// Sets `d`'s line index anew, for a text replaced whole.
void IndexLines(OpenDocument& d) {
  d.line_starts =
      std::make_shared<std::vector<std::uint64_t>>(LineStartsOf(d.text));
}

void ApplyChange(OpenDocument& d, const json& change, bool utf16) {
  const std::string& text = StringField(change, "text");
  if (!Field(change, "range").is_object()) {
    d.text = text;
    IndexLines(d);
    return;
  }
  const json& range = Field(change, "range");
  std::uint64_t begin = 0, end = 0;
  {
    PositionMap m = MapWithStarts(d.text, utf16, d.line_starts);
    auto text_offset = [&](const json& p) {
      return TextOffsetOf(
          m, {IntField(p, "line", 0), IntField(p, "character", 0)});
    };
    begin = text_offset(Field(range, "start"));
    end = text_offset(Field(range, "end"));
  }
  if (end < begin) std::swap(begin, end);
  d.text.replace(begin, end - begin, text);
  UpdateLineStarts(*d.line_starts, d.text, begin, end, text.size());
}

const std::string& UriOf(const json& params) {
  return StringField(Field(params, "textDocument"), "uri");
}

}  // namespace

const std::string& Bytes(const OpenDocument& d) {
  return d.encoded.same_as_text ? d.text : d.encoded.bytes;
}

PositionMap MapOf(const ServerState& s, const OpenDocument& d) {
  PositionMap m = MapWithStarts(d.text, s.utf16, d.line_starts);
  if (!d.encoded.utf8_offset.empty()) {
    m.utf8_offset = &d.encoded.utf8_offset;
    m.byte_offset = &d.encoded.byte_offset;
  }
  return m;
}

std::string_view LineEndOf(const OpenDocument& d) {
  return d.dos ? "\n" : "\r\n";
}

std::string Shown(const ServerState& s, std::string_view bytes) {
  return ToUtf8(s.decoder, bytes);
}

OpenDocument* FindDocument(ServerState& s, const json& params) {
  auto it = s.documents.find(UriOf(params));
  return it == s.documents.end() ? nullptr : &it->second;
}

void DidOpen(ServerState& s, json& params) {
  std::string uri = UriOf(params);
  OpenDocument& d = s.documents[uri];
  d.uri = uri;
  d.disk = uri.starts_with("file:") ? ReadDiskLineEnds(PathFromUri(uri))
                                    : DiskLineEnds::kNoFile;
  d.text.clear();
  TakeString(params["textDocument"], "text", d.text);
  IndexLines(d);
  d.version = IntField(Field(params, "textDocument"), "version", 0);
  Analyze(s, d);
  Publish(s, d);
}

// The handler table gives every notification its params to take from, as
// DidOpen takes the text.
// cppcheck-suppress constParameter
void DidChange(ServerState& s, json& params) {
  OpenDocument* d = FindDocument(s, params);
  if (d == nullptr) return;
  const json& changes = Field(params, "contentChanges");
  // A notification has no answer: one that is not well formed changes
  // nothing, rather than what it would garble, and the diagnostics of the
  // text as it stands are published again, under its version.
  bool well_formed = changes.is_array();
  for (const json& change : well_formed ? changes : json::array()) {
    const json& range = Field(change, "range");
    if (!Field(change, "text").is_string() ||
        (!range.is_null() && !IsRange(range))) {
      well_formed = false;
    }
  }
  if (!well_formed) {
    static_cast<void>(std::fputs(
        "topicvet-ls: a didChange that is not well formed is ignored\n",
        stderr));
    Publish(s, *d);
    return;
  }
  for (const json& change : changes) ApplyChange(*d, change, s.utf16);
  d->version = IntField(Field(params, "textDocument"), "version", d->version);
  Analyze(s, *d);
  Publish(s, *d);
}

void DidSave(ServerState& s, json& params) {
  OpenDocument* d = FindDocument(s, params);
  if (d == nullptr) return;
  if (params.contains("text")) {
    d->text = Field(params, "text").get<std::string>();
    IndexLines(*d);
    Analyze(s, *d);
  }
  Publish(s, *d);
}

// cppcheck-suppress constParameter
void DidClose(ServerState& s, json& params) {
  std::string uri = UriOf(params);
  s.documents.erase(uri);
  Notify(s.outbox, "textDocument/publishDiagnostics",
         {{"uri", uri}, {"diagnostics", json::array()}});
}

}  // namespace topicvet
