#include "ls/workspace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "front/results.h"
#include "io/ascii.h"
#include "io/help_syntax.h"
#include "io/system.h"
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
  return d.crs == 0 && d.disk != DiskLineEnds::kNoCrLf;
}

std::uint64_t CountCrs(std::string_view text) {
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), kCr));
}

/// Makes the graph of `d`, its start topics and what they reach follow its
/// analysis: walked again only when the graph's shape changed.
void FollowGraph(const ServerState& s, OpenDocument& d) {
  const Analysis& a = d.analysis;
  if (d.graph_changes == a.graph_changes) {
    // Only lines moved, and with them the lines of the entries.
    for (std::size_t row = 0; row < a.graph.rows.size(); ++row) {
      d.graph.entry_line[row] =
          static_cast<std::uint64_t>(a.graph.rows[row].entry_line);
    }
    return;
  }
  RunTopics topics = TopicsOf(a);
  d.graph = GraphFromRun(std::move(topics.names), topics.graph);
  std::vector<std::string> unknown;
  d.starts = StartTopics(d.graph, s.roots, unknown);
  d.reach = ReachFrom(d.graph, d.starts);
  d.graph_changes = a.graph_changes;
}

/// Analyses `d`'s text whole, as when it opens.
void AnalyzeWhole(const ServerState& s, OpenDocument& d) {
  // The old analysis goes first, so that two are never held at once.
  d.analysis = Analysis{};
  d.graph_changes = static_cast<std::uint64_t>(-1);
  d.quick_fixes.reset();
  d.fix_all.reset();
  d.dos = ReadsAsDos(s, d);
  d.encoded = d.dos ? DosBytes(s.decoder, d.text) : FromUtf8(s.decoder, d.text);
  d.analysis = topicvet::Analyze(Bytes(d));
  FollowGraph(s, d);
}

/// The bytes that an edit's changes touched, in the text before and after
/// them, gathered change by change: what lies before `begin` and the last
/// `suffix` bytes were left alone by every one.
struct TouchedSpan {
  std::uint64_t begin = static_cast<std::uint64_t>(-1);
  std::uint64_t suffix = static_cast<std::uint64_t>(-1);

  /// A change of [b, e) of a text of `size` bytes.
  void Add(std::uint64_t b, std::uint64_t e, std::uint64_t size) {
    begin = std::min(begin, b);
    suffix = std::min(suffix, size - e);
  }
  ByteChange In(std::uint64_t old_size, std::uint64_t new_size) const {
    return {begin, old_size - suffix, new_size - suffix};
  }
};

/// Checks `d` again after its text changed where `span` says: in place
/// when the checker reads the text as it is, else from the bytes it reads
/// now against those it read before.
void AfterEdit(const ServerState& s, OpenDocument& d, const TouchedSpan& span,
               std::uint64_t old_size) {
  d.quick_fixes.reset();
  d.fix_all.reset();
  bool dos = ReadsAsDos(s, d);
  if (d.encoded.same_as_text && !dos) {
    Reanalyze(d.analysis, d.text, span.In(old_size, d.text.size()));
  } else {
    EncodedText now =
        dos ? DosBytes(s.decoder, d.text) : FromUtf8(s.decoder, d.text);
    if (now.same_as_text || d.encoded.same_as_text) {
      d.dos = dos;
      d.encoded = std::move(now);
      d.analysis = Analysis{};
      d.graph_changes = static_cast<std::uint64_t>(-1);
      d.analysis = topicvet::Analyze(Bytes(d));
    } else {
      ByteChange change = Difference(d.encoded.bytes, now.bytes);
      d.dos = dos;
      d.encoded = std::move(now);
      Reanalyze(d.analysis, Bytes(d), change);
    }
  }
  FollowGraph(s, d);
}

/// Sets `d`'s line index anew, for a text replaced whole.
void IndexLines(OpenDocument& d) {
  d.line_starts =
      std::make_shared<std::vector<std::uint64_t>>(LineStartsOf(d.text));
  d.line_starts->shrink_to_fit();
}

/// Replaces `d`'s text by `text`, which it takes, and notes what differs.
void ReplaceText(OpenDocument& d, std::string& text, TouchedSpan& span) {
  ByteChange c = Difference(d.text, text);
  span.Add(c.begin, c.old_end, d.text.size());
  std::string_view before(d.text);
  d.crs -= CountCrs(before.substr(c.begin, c.old_end - c.begin));
  d.crs +=
      CountCrs(std::string_view(text).substr(c.begin, c.new_end - c.begin));
  d.text.swap(text);
  // The old text goes now, not with the message that brought the new one.
  std::string().swap(text);
  UpdateLineStarts(*d.line_starts, d.text, c.begin, c.old_end,
                   c.new_end - c.begin);
}

void ApplyChange(OpenDocument& d, json& change, bool utf16, TouchedSpan& span) {
  std::string& text = change["text"].get_ref<std::string&>();
  if (!Field(change, "range").is_object()) {
    ReplaceText(d, text, span);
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
  span.Add(begin, end, d.text.size());
  d.crs -= CountCrs(std::string_view(d.text).substr(begin, end - begin));
  d.crs += CountCrs(text);
  d.text.replace(begin, end - begin, text);
  UpdateLineStarts(*d.line_starts, d.text, begin, end, text.size());
}

const std::string& UriOf(const json& params) {
  return StringField(Field(params, "textDocument"), "uri");
}

/// What a document is found by: its URI; on a system whose file names
/// ignore case, a file: URI by its file's name in lower case, so that
/// file:///c%3A/Help.hlp (VS Code's) and file:///C:/help.hlp (Neovim's)
/// are one document.
std::string DocumentKey(const std::string& uri) {
  if (!SysNamesFoldCase() || !uri.starts_with("file:")) return uri;
  std::string name = PathFromUri(uri);
  return "file:" + LowerAscii(name);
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
  auto it = s.documents.find(DocumentKey(UriOf(params)));
  return it == s.documents.end() ? nullptr : &it->second;
}

void DidOpen(ServerState& s, json& params) {
  std::string uri = UriOf(params);
  OpenDocument& d = s.documents[DocumentKey(uri)];
  d.uri = uri;
  d.disk = uri.starts_with("file:") ? ReadDiskLineEnds(PathFromUri(uri))
                                    : DiskLineEnds::kNoFile;
  d.text.clear();
  TakeString(params["textDocument"], "text", d.text);
  d.crs = CountCrs(d.text);
  IndexLines(d);
  d.version = IntField(Field(params, "textDocument"), "version", 0);
  AnalyzeWhole(s, d);
  Publish(s, d);
}

// The handler table gives every notification its params to take from, as
// DidOpen takes the text.
// cppcheck-suppress constParameter
void DidChange(ServerState& s, json& params) {
  OpenDocument* d = FindDocument(s, params);
  if (d == nullptr) return;
  json& changes = params["contentChanges"];
  // A notification has no answer: one that is not well formed changes
  // nothing, rather than what it would garble, and the diagnostics of the
  // text as it stands are published again, under its version.
  bool well_formed = changes.is_array();
  // (Walked in place: a conditional over it would copy every text in it.)
  for (std::size_t i = 0; well_formed && i < changes.size(); ++i) {
    const json& change = changes[i];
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
  TouchedSpan span;
  std::uint64_t old_size = d->text.size();
  for (json& change : changes) ApplyChange(*d, change, s.utf16, span);
  d->version = IntField(Field(params, "textDocument"), "version", d->version);
  // A change of no changes leaves the text, and its analysis, as they were.
  if (!changes.empty()) AfterEdit(s, *d, span, old_size);
  Publish(s, *d);
}

void DidSave(ServerState& s, json& params) {
  OpenDocument* d = FindDocument(s, params);
  if (d == nullptr) return;
  if (params.contains("text") && params["text"].is_string()) {
    TouchedSpan span;
    std::uint64_t old_size = d->text.size();
    ReplaceText(*d, params["text"].get_ref<std::string&>(), span);
    AfterEdit(s, *d, span, old_size);
  }
  Publish(s, *d);
}

// cppcheck-suppress constParameter
void DidClose(ServerState& s, json& params) {
  std::string uri = UriOf(params);
  s.documents.erase(DocumentKey(uri));
  Notify(s.outbox, "textDocument/publishDiagnostics",
         {{"uri", uri}, {"diagnostics", json::array()}});
}

}  // namespace topicvet
