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
  d.dos = ReadsAsDos(s, d);
  d.encoded = d.dos ? DosBytes(s.decoder, d.text) : FromUtf8(s.decoder, d.text);
  d.analysis = topicvet::Analyze(Bytes(d), PathFromUri(d.uri));
  d.graph = BuildGraph(d.analysis, Bytes(d));
  std::vector<std::string> unknown;
  d.starts = StartTopics(d.graph, s.roots, unknown);
  d.reach = ReachFrom(d.graph, d.starts);
}

/// The line starts of a text that a batch of changes edits, found only as
/// far as a change needs them and forgotten past each change: a batch costs
/// about one pass over the text, not one a change.
class ChangingLines {
 public:
  explicit ChangingLines(const std::string& text) : text_(text) {}

  /// The offset of `p` in the text, kept inside its line, as TextOffsetOf
  /// gives it.
  std::uint64_t OffsetOf(TextPosition p, bool utf16) {
    if (p.line < 0) return 0;
    auto line = static_cast<std::size_t>(p.line);
    while (starts_.size() <= line + 1 && FindNextStart()) {
    }
    if (line >= starts_.size()) return text_.size();
    PositionMap one_line{text_, utf16, {starts_[line]}};
    if (line + 1 < starts_.size())
      one_line.line_starts.push_back(starts_[line + 1]);
    return TextOffsetOf(one_line, {0, p.character});
  }

  /// The text has changed from byte `begin` on.
  void ChangedFrom(std::uint64_t begin) {
    // A start depends on the two bytes before it and the one at it: those
    // before `begin` stand.
    auto kept = std::lower_bound(starts_.begin() + 1, starts_.end(), begin);
    starts_.erase(kept, starts_.end());
    scanned_ = starts_.back();
  }

 private:
  bool FindNextStart() {
    std::size_t end = text_.find_first_of("\r\n", scanned_);
    if (end == std::string::npos) {
      scanned_ = text_.size();
      return false;
    }
    if (text_[end] == '\r' && end + 1 < text_.size() &&
        text_[end + 1] == '\n') {
      ++end;
    }
    scanned_ = end + 1;
    starts_.push_back(scanned_);
    return true;
  }

  const std::string& text_;
  std::vector<std::uint64_t> starts_ = {0};
  std::uint64_t scanned_ = 0;
};

void ApplyChange(OpenDocument& d, ChangingLines& lines, const json& change,
                 bool utf16) {
  const std::string& text = StringField(change, "text");
  if (!Field(change, "range").is_object()) {
    d.text = text;
    lines.ChangedFrom(0);
    return;
  }
  const json& range = Field(change, "range");
  auto text_offset = [&](const json& p) {
    return lines.OffsetOf({IntField(p, "line", 0), IntField(p, "character", 0)},
                          utf16);
  };
  std::uint64_t begin = text_offset(Field(range, "start"));
  std::uint64_t end = text_offset(Field(range, "end"));
  if (end < begin) std::swap(begin, end);
  d.text.replace(begin, end - begin, text);
  lines.ChangedFrom(begin);
}

const std::string& UriOf(const json& params) {
  return StringField(Field(params, "textDocument"), "uri");
}

}  // namespace

const std::string& Bytes(const OpenDocument& d) {
  return d.encoded.same_as_text ? d.text : d.encoded.bytes;
}

PositionMap MapOf(const ServerState& s, const OpenDocument& d) {
  PositionMap m = MapPositions(d.text, s.utf16);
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
  ChangingLines lines(d->text);
  for (const json& change : changes) ApplyChange(*d, lines, change, s.utf16);
  d->version = IntField(Field(params, "textDocument"), "version", d->version);
  Analyze(s, *d);
  Publish(s, *d);
}

void DidSave(ServerState& s, json& params) {
  OpenDocument* d = FindDocument(s, params);
  if (d == nullptr) return;
  if (params.contains("text")) {
    d->text = Field(params, "text").get<std::string>();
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
