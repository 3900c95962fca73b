#include "html/site.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "front/document.h"
#include "front/encoding.h"
#include "front/graph.h"
#include "front/graph_writer.h"
#include "front/page_names.h"
#include "front/results.h"
#include "html/html_text.h"
#include "html/reader_aids.h"
#include "html/site_assets.h"
#include "io/help_syntax.h"
#include "io/line_reader.h"
#include "io/system.h"
#include "run/memory_run.h"
#include "state/report.h"

namespace topicvet {

namespace {

/// A page's bytes are handed to the sink in pieces of about this size, so
/// that an entry of any length costs no more memory.
constexpr std::size_t kFlushAt = std::size_t{64} * 1024;

/// What a layout writes with: the export's files and the text of the one
/// being written.
class PageOut {
 public:
  virtual ~PageOut() = default;
  virtual bool Begin(std::string_view name) = 0;
  virtual void Head(std::string_view title_utf8) = 0;
  virtual bool Foot() = 0;
  virtual bool End() = 0;
  virtual bool FlushSome() = 0;
  virtual std::string& Text() = 0;
  /// The index's title, and its body up to its messages.
  virtual void IndexHead() = 0;
  virtual void AllMessages() = 0;
};

/// Where the entries go: a page each, or a section each of the index. The
/// one place where that choice makes a difference.
class Layout {
 public:
  virtual ~Layout() = default;
  /// The files of the entries, added to `names` after the style sheet
  /// and the index.
  virtual void AddEntryFiles(const std::vector<std::string>& stems,
                             std::vector<std::string>& names) const = 0;
  /// The address of the entry `stem`, from a page of the site or from the
  /// graph's page.
  virtual std::string EntryHref(const std::string& stem,
                                bool from_graph) const = 0;
  /// What comes before the first entry, and after the last.
  virtual bool BeforeEntries(PageOut& out) const = 0;
  virtual bool AfterEntries(PageOut& out) const = 0;
  /// An entry's start, under its title, and its end; `prev` and `next`
  /// are the addresses of the entries before and after it (empty: none).
  virtual bool OpenEntry(PageOut& out, const std::string& stem,
                         const std::string& title, const std::string& prev,
                         const std::string& next) const = 0;
  virtual bool CloseEntry(PageOut& out, const std::string& prev,
                          const std::string& next) const = 0;
  /// The heading of an entry's parts: its messages and its links here.
  virtual std::string_view PartHeading() const = 0;
};

/// A page per entry, and the index last.
class PagePerEntry : public Layout {
 public:
  void AddEntryFiles(const std::vector<std::string>& stems,
                     std::vector<std::string>& names) const override {
    for (const std::string& stem : stems) names.push_back(stem + ".html");
  }
  std::string EntryHref(const std::string& stem, bool) const override {
    return stem + ".html";
  }
  bool BeforeEntries(PageOut&) const override { return true; }
  bool AfterEntries(PageOut& out) const override {
    if (!out.Begin(kIndexPage)) return false;
    out.IndexHead();
    out.Text() += "<h2>Messages</h2>\n";
    out.AllMessages();
    return out.Foot() && out.End();
  }
  bool OpenEntry(PageOut& out, const std::string& stem,
                 const std::string& title, const std::string& prev,
                 const std::string& next) const override {
    if (!out.Begin(stem + ".html")) return false;
    out.Head(title);
    Steps(out.Text(), prev, next);
    out.Text() += "<h1>";
    AppendHtmlText(out.Text(), title);
    out.Text() += "</h1>\n";
    return true;
  }
  bool CloseEntry(PageOut& out, const std::string& prev,
                  const std::string& next) const override {
    Steps(out.Text(), prev, next);
    return out.Foot() && out.End();
  }

 private:
  /// The links to the entries before and after, in file order, as a
  /// reader steps through a book.
  static void Steps(std::string& out, const std::string& prev,
                    const std::string& next) {
    if (prev.empty() && next.empty()) return;
    out += "<nav class=\"steps\" aria-label=\"Entries before and after\">";
    if (!prev.empty()) {
      out += "<a rel=\"prev\" href=\"" + prev + "\">&larr; Previous</a>";
    }
    if (!next.empty()) {
      out += "<a rel=\"next\" href=\"" + next + "\">Next &rarr;</a>";
    }
    out += "</nav>\n";
  }
  std::string_view PartHeading() const override { return "h2"; }
};

/// One page, the index, with an anchored section an entry.
class OnePage : public Layout {
 public:
  void AddEntryFiles(const std::vector<std::string>&,
                     std::vector<std::string>&) const override {}
  std::string EntryHref(const std::string& stem,
                        bool from_graph) const override {
    return (from_graph ? std::string(kIndexPage) : std::string()) + "#" + stem;
  }
  bool BeforeEntries(PageOut& out) const override {
    if (!out.Begin(kIndexPage)) return false;
    out.IndexHead();
    return true;
  }
  bool AfterEntries(PageOut& out) const override {
    out.Text() += "<h2>All messages</h2>\n";
    out.AllMessages();
    return out.Foot() && out.End();
  }
  bool OpenEntry(PageOut& out, const std::string& stem,
                 const std::string& title, const std::string&,
                 const std::string&) const override {
    out.Text() += "<section id=\"" + stem + "\">\n<h2>";
    AppendHtmlText(out.Text(), title);
    out.Text() += "</h2>\n";
    return true;
  }
  bool CloseEntry(PageOut& out, const std::string&,
                  const std::string&) const override {
    out.Text() += "</section>\n";
    return out.FlushSome();
  }
  std::string_view PartHeading() const override { return "h3"; }
};

/// What the first pass learns of the help for the pages: the check's
/// records, the graph, the pages' names and addresses, and the messages in
/// the order the pages show them. The writer reads it and decides nothing
/// of it again.
struct SiteModel {
  FileCheck check;
  TopicGraph graph;
  std::vector<std::size_t> starts;
  std::vector<std::string> unknown_roots;
  Reach reach;
  /// By entry: its page's name without ".html".
  std::vector<std::string> stems;
  /// By topic: its first entry, or kNoNode.
  std::vector<std::size_t> first_entry;
  /// By topic: the link to its first entry's page; empty when it has none.
  std::vector<std::string> hrefs;
  /// The topics, in the order of their names.
  std::vector<std::size_t> by_name;
  /// By topic: the topics whose entries link to it.
  std::vector<std::vector<std::size_t>> linked_from;
  /// The results among the messages, in input order and by placement line.
  std::vector<std::size_t> results;
  std::vector<std::size_t> located;

  /// The node of a link's target, or kNoNode. A sorted table rather than a
  /// hash, since the names are the source's to choose.
  std::size_t NodeNamed(std::string_view target) const {
    std::string_view key = TopicKey(target);
    auto it = std::lower_bound(by_name.begin(), by_name.end(), key,
                               [&](std::size_t node, std::string_view k) {
                                 return std::string_view(graph.names[node]) < k;
                               });
    if (it == by_name.end() || graph.names[*it] != key) return kNoNode;
    return *it;
  }
};

/// Builds `m` from its check, `m.check`: the start topics that `roots`
/// name, and each topic's address as `layout` makes it.
void PrepareSite(SiteModel& m, const std::vector<std::string>& roots,
                 const Layout& layout) {
  m.graph = GraphFromRun(std::move(m.check.topics), m.check.graph);
  m.check.graph = {};
  m.starts = StartTopics(m.graph, roots, m.unknown_roots);
  m.reach = ReachFrom(m.graph, m.starts);
  std::vector<std::size_t> seen(m.graph.names.size(), 0);
  m.first_entry.assign(m.graph.names.size(), kNoNode);
  for (std::size_t k = 0; k < m.graph.entries.size(); ++k) {
    std::size_t topic = m.graph.entries[k];
    m.stems.push_back(PageStem(m.graph.names[topic], ++seen[topic]));
    if (m.first_entry[topic] == kNoNode) m.first_entry[topic] = k;
  }
  m.hrefs.resize(m.graph.names.size());
  for (std::size_t i = 0; i < m.hrefs.size(); ++i) {
    if (m.first_entry[i] != kNoNode) {
      m.hrefs[i] = layout.EntryHref(m.stems[m.first_entry[i]], false);
    }
  }
  m.by_name.resize(m.graph.names.size());
  for (std::size_t i = 0; i < m.by_name.size(); ++i) m.by_name[i] = i;
  std::sort(m.by_name.begin(), m.by_name.end(),
            [&](std::size_t a, std::size_t b) {
              return m.graph.names[a] < m.graph.names[b];
            });
  m.linked_from.resize(m.graph.names.size());
  for (const TopicGraph::Edge& e : m.graph.edges) {
    m.linked_from[e.to].push_back(e.from);
  }
  for (std::size_t i = 0; i < m.check.messages.size(); ++i) {
    if (!IsResult(m.check.messages[i].kind)) continue;
    m.results.push_back(i);
  }
  m.located = m.results;
  std::stable_sort(m.located.begin(), m.located.end(),
                   [&](std::size_t a, std::size_t b) {
                     return LocationLine(m.check.messages[a]) <
                            LocationLine(m.check.messages[b]);
                   });
}

/// The state of one export: the writer of the pages, over the model.
class Exporter : private PageOut {
 public:
  Exporter(const SiteSource& source, const SiteOptions& options, SiteSink& sink,
           SiteSummary& summary, std::string& error)
      : source_(source),
        options_(options),
        sink_(sink),
        summary_(summary),
        error_(error) {
    decoder_.encoding = options.encoding;
    if (options.single) {
      layout_ = std::make_unique<OnePage>();
    } else {
      layout_ = std::make_unique<PagePerEntry>();
    }
  }

  bool Run() {
    if (!Check()) return false;
    PrepareSite(model_, options_.roots, *layout_);
    summary_.messages = model_.results.size() + model_.unknown_roots.size();
    std::vector<std::string> names = {std::string(kStyleSheet),
                                      std::string(kIndexPage)};
    if (!options_.single) {
      names.emplace_back(kSharedScript);
      names.emplace_back(kContentsScript);
      names.emplace_back(kSearchScript);
    }
    layout_->AddEntryFiles(model_.stems, names);
    sink_.Plan(names);
    if (!Begin(kStyleSheet) || !Write(kSiteStyle) || !End()) return false;
    if (!options_.single &&
        (!Begin(kSharedScript) || !Write(kSiteScript) || !End())) {
      return false;
    }
    if (!layout_->BeforeEntries(*this) || !Render()) return false;
    if (!options_.single &&
        (!Begin(kContentsScript) || !Write(aids_.ContentsScript()) || !End() ||
         !Begin(kSearchScript) || !Write(aids_.SearchScript()) || !End())) {
      return false;
    }
    if (!layout_->AfterEntries(*this)) return false;
    return GraphPage();
  }

 private:
  // -- the first pass: the checker's own run, keeping names and links.

  bool Check() {
    if (source_.fd >= 0) {
      // The two passes must read the same bytes: a file written to in
      // place between them (a save that does not rename) is read again.
      Io quiet;
      if (SysFstat(quiet, source_.fd, &read_as_) != 0) {
        error_ = std::string("cannot stat the file: ") + SysErrorText(errno);
        return false;
      }
      model_.check = CheckDescriptorQuietly(source_.fd, source_.name, true,
                                            source_.faults);
    } else {
      MemoryRunOptions run_options;
      run_options.keep_outputs = false;
      run_options.graph = true;
      MemoryRun run = CheckInMemory(source_.memory, source_.name, run_options);
      model_.check.opened = true;
      model_.check.messages = std::move(run.messages);
      model_.check.graph = std::move(run.graph);
      model_.check.topics = std::move(run.topics);
    }
    if (!model_.check.opened) {
      error_ = "cannot read the file";
      return false;
    }
    if (model_.check.failure.failed) {
      error_ = "cannot " + model_.check.failure.operation +
               " the file: " + model_.check.failure.reason;
      return false;
    }
    return true;
  }

  // -- the files.

  bool Begin(std::string_view name) override {
    out_.clear();
    return sink_.Begin(name, error_);
  }
  bool Write(std::string_view bytes) { return sink_.Write(bytes, error_); }
  bool FlushSome() override {
    if (out_.size() < kFlushAt) return true;
    bool ok = Write(out_);
    out_.clear();
    return ok;
  }
  bool End() override {
    bool ok = Write(out_) && sink_.End(error_);
    out_.clear();
    return ok;
  }

  std::string& Text() override { return out_; }

  void IndexHead() override {
    Head(FileNameShown(source_.name));
    IndexBody();
  }

  void Head(std::string_view title_utf8) override {
    out_ +=
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, "
        "initial-scale=1\">\n<title>";
    AppendHtmlText(out_, title_utf8);
    out_ += "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n";
    out_ += "</head>\n<body>\n<nav><a href=\"index.html\">Index</a>";
    if (GraphDrawn()) out_ += "<a href=\"graph.html\">Graph</a>";
    out_ += "</nav>\n";
  }

  bool Foot() override {
    if (!options_.single) {
      // Scripts for every page, which the browser keeps: a page does not
      // grow with the entries its list shows. The search's index is read
      // when the search is first used.
      for (std::string_view script : {kContentsScript, kSharedScript}) {
        out_ += "<script src=\"";
        out_ += script;
        out_ += "\"></script>\n";
      }
    }
    if (options_.live_reload) {
      out_ += "<script>\n";
      out_ += kReloadScript;
      out_ += "</script>\n";
    }
    out_ += "</body>\n</html>\n";
    return true;
  }

  /// The address of the entry `step` places from entry `entry` in file
  /// order; empty past either end.
  std::string NeighbourHref(std::size_t entry, int step) const {
    if ((step < 0 && entry == 0) ||
        (step > 0 && entry + 1 >= model_.stems.size())) {
      return {};
    }
    return layout_->EntryHref(model_.stems[step < 0 ? entry - 1 : entry + 1],
                              false);
  }

  /// The link to the page of topic `node`'s first entry, from a page of the
  /// site; empty when the topic has no entry.
  std::string HrefOf(std::size_t node, bool from_graph = false) const {
    if (node == kNoNode || model_.first_entry[node] == kNoNode) return {};
    return layout_->EntryHref(model_.stems[model_.first_entry[node]],
                              from_graph);
  }

  /// Appends `<a href="...">` for topic `node`, which has an entry.
  void OpenLink(std::string& out, std::size_t node) const {
    out += "<a href=\"";
    out += model_.hrefs[node];
    out += "\">";
  }

  /// A topic's name as a reader sees it: a blank that ends it is shown.
  void TopicName(std::string_view name) {
    auto [shown, blanks] = SplitTrailingBlanks(name);
    AppendSourceText(out_, decoder_, shown);
    for (std::size_t i = 0; i < blanks; ++i) out_ += kShownTrailingBlank;
  }

  void TopicLink(std::size_t node) {
    if (model_.hrefs[node].empty()) {
      TopicName(model_.graph.names[node]);
      return;
    }
    OpenLink(out_, node);
    TopicName(model_.graph.names[node]);
    out_ += "</a>";
  }

  void Message(const MessageRecord& r) {
    out_ +=
        IsWarning(r.kind) ? "<li class=\"warning\">" : "<li class=\"error\">";
    Counter line = LocationLine(r);
    std::string where = line == 0 ? ShowControlBytes(source_.name) + ": "
                                  : LocatedMessagePrefix(source_.name, line);
    AppendSourceText(out_, decoder_, where);
    AppendSourceText(out_, decoder_, r.text);
    out_ += "</li>\n";
  }

  void AllMessages() override {
    if (model_.results.empty() && model_.unknown_roots.empty()) {
      out_ += "<p>No messages.</p>\n";
      return;
    }
    out_ += "<ul class=\"messages\">\n";
    for (const std::string& root : model_.unknown_roots) {
      out_ += "<li class=\"error\">";
      AppendSourceText(
          out_, decoder_,
          ShowControlBytes(source_.name) + ": " + UnknownRootText(root));
      out_ += "</li>\n";
    }
    for (std::size_t i : model_.results) Message(model_.check.messages[i]);
    out_ += "</ul>\n";
  }

  void Marks(std::size_t topic, std::size_t entry) {
    bool start = std::find(model_.starts.begin(), model_.starts.end(), topic) !=
                 model_.starts.end();
    if (start) out_ += "<span class=\"mark start\">start</span>";
    if (model_.first_entry[topic] != entry) {
      out_ += "<span class=\"mark doubly-defined\">doubly defined</span>";
    } else if (!model_.graph.linked[topic] && !start) {
      out_ += "<span class=\"mark never-used\">never used</span>";
    } else if (model_.graph.linked[topic] && !model_.reach.reached[topic]) {
      out_ += "<span class=\"mark unreachable\">unreachable</span>";
    }
  }

  void IndexBody() {
    out_ += "<h1>";
    AppendSourceText(out_, decoder_, ShowControlBytes(source_.name));
    out_ += "</h1>\n<p>" + std::to_string(model_.graph.entries.size()) +
            (model_.graph.entries.size() == 1 ? " entry, " : " entries, ") +
            std::to_string(summary_.messages) +
            (summary_.messages == 1 ? " message.</p>\n" : " messages.</p>\n");
    if (!model_.starts.empty()) {
      out_ += "<h2>Start</h2>\n<ul class=\"start\">\n";
      for (std::size_t s : model_.starts) {
        out_ += "<li>";
        TopicLink(s);
        out_ += "</li>\n";
      }
      out_ += "</ul>\n";
    }
    out_ += "<h2>Entries</h2>\n";
    if (model_.graph.entries.empty()) {
      out_ += "<p>No entries.</p>\n";
      return;
    }
    out_ += "<ol class=\"entries\">\n";
    for (std::size_t k = 0; k < model_.graph.entries.size(); ++k) {
      std::size_t topic = model_.graph.entries[k];
      std::string href = layout_->EntryHref(model_.stems[k], false);
      out_ += "<li><a href=\"" + href + "\">";
      TopicName(model_.graph.names[topic]);
      out_ += "</a>";
      Marks(topic, k);
      out_ += "</li>\n";
    }
    out_ += "</ol>\n";
  }

  // -- the second pass: the entries' pages, rendered as the listing is.

  /// Appends a text line's HTML to `out_`; false, with nothing appended,
  /// for a line with a bad link, which the listing leaves out.
  /// Renders a text line; `shown_` gets the text a reader sees of it, for
  /// the search. False, rendering nothing, for a line with a bad link.
  bool RenderLine(const Line& line) {
    std::string_view text = line.text;
    shown_.clear();
    if (!line.has_tilde) {
      AppendSourceText(out_, decoder_, text);
      if (!options_.single) AppendDecoded(shown_, decoder_, text);
      return true;
    }
    std::size_t rollback = out_.size();
    LinkWalk walk(text, line.tildes);
    while (!walk.done) {
      LinkPiece piece = NextLinkPiece(walk);
      std::string_view plain =
          text.substr(piece.text_begin, piece.text_end - piece.text_begin);
      AppendSourceText(out_, decoder_, plain);
      if (!options_.single) AppendDecoded(shown_, decoder_, plain);
      switch (piece.kind) {
        case LinkPieceKind::kEnd:
          break;
        case LinkPieceKind::kEscape:
          out_ += kTilde;
          shown_ += kTilde;
          break;
        case LinkPieceKind::kBadLink:
          out_.resize(rollback);
          return false;
        case LinkPieceKind::kLink: {
          std::string_view visible = text.substr(
              piece.visible_begin, piece.visible_end - piece.visible_begin);
          if (!options_.single) AppendDecoded(shown_, decoder_, visible);
          std::string_view target = text.substr(
              piece.target_begin, piece.target_end - piece.target_begin);
          std::size_t node = model_.NodeNamed(target);
          if (node == kNoNode || model_.hrefs[node].empty()) {
            const MessageKindInfo& undefined =
                KindInfo(MessageKind::kUndefinedEntry);
            out_ += "<span class=\"dead\" title=\"";
            AppendSourceText(out_, decoder_, undefined.before());
            AppendSourceText(out_, decoder_, TopicKey(target));
            AppendSourceText(out_, decoder_, undefined.after());
            out_ += "\">";
            AppendSourceText(out_, decoder_, visible);
            out_ += "</span>";
          } else {
            OpenLink(out_, node);
            AppendSourceText(out_, decoder_, visible);
            out_ += "</a>";
          }
          break;
        }
      }
    }
    return true;
  }

  bool OpenEntry(std::string_view line) {
    if (entry_ >= model_.graph.entries.size()) return Changed();
    in_entry_ = true;
    entry_start_ = line_number_;
    auto [shown, blanks] = SplitTrailingBlanks(EntryNameOf(line));
    std::string title = ToUtf8(decoder_, shown);
    for (std::size_t i = 0; i < blanks; ++i) title += kShownTrailingBlank;
    if (!options_.single) {
      aids_.BeginEntry(layout_->EntryHref(model_.stems[entry_], false), title);
    }
    if (!layout_->OpenEntry(*this, model_.stems[entry_], title,
                            NeighbourHref(entry_, -1),
                            NeighbourHref(entry_, 1))) {
      return false;
    }
    out_ += "<p class=\"where\">";
    AppendSourceText(out_, decoder_,
                     LocatedMessagePrefix(source_.name, line_number_));
    AppendSourceText(out_, decoder_, line);
    out_ += "</p>\n<pre class=\"text\">\n";
    return true;
  }

  bool CloseEntry(Counter last_line) {
    in_entry_ = false;
    out_ += "</pre>\n";
    std::string heading(layout_->PartHeading());
    // The messages placed on the entry's lines, from its .ENTRY to its end.
    while (next_located_ < model_.located.size() &&
           LocationLine(model_.check.messages[model_.located[next_located_]]) <
               entry_start_) {
      ++next_located_;
    }
    bool any = false;
    while (next_located_ < model_.located.size() &&
           LocationLine(model_.check.messages[model_.located[next_located_]]) <=
               last_line) {
      if (!any) {
        out_ += "<section class=\"messages\">\n<";
        out_ += heading;
        out_ += ">Messages</";
        out_ += heading;
        out_ += ">\n<ul class=\"messages\">\n";
        any = true;
      }
      Message(model_.check.messages[model_.located[next_located_++]]);
    }
    if (any) out_ += "</ul>\n</section>\n";
    std::size_t topic = model_.graph.entries[entry_];
    out_ += "<footer>\n<";
    out_ += heading;
    out_ += ">Links here</";
    out_ += heading;
    out_ += ">\n";
    if (model_.first_entry[topic] != entry_) {
      // Links to the topic land on its first entry, and are listed there.
      out_ += "<p>Links to this topic open ";
      OpenLink(out_, topic);
      out_ += "its first entry</a>.</p>\n";
    } else if (model_.linked_from[topic].empty()) {
      out_ += "<p>No entry links here.</p>\n";
    } else {
      out_ += "<ul class=\"links-here\">\n";
      for (std::size_t from : model_.linked_from[topic]) {
        out_ += "<li>";
        TopicLink(from);
        out_ += "</li>\n";
      }
      out_ += "</ul>\n";
    }
    out_ += "</footer>\n";
    ++entry_;
    ++summary_.pages;
    return layout_->CloseEntry(*this, NeighbourHref(entry_ - 1, -1),
                               NeighbourHref(entry_ - 1, 1));
  }

  bool Changed() {
    error_ = "the file changed while it was read";
    return false;
  }

  bool Render() {
    Io io;
    io.faults = source_.faults;
    LineReader reader;
    if (source_.fd >= 0) {
      if (SysRewind(source_.fd) != 0) {
        error_ =
            std::string("cannot read the file again: ") + SysErrorText(errno);
        return false;
      }
      int own = SysDuplicate(source_.fd);
      if (own < 0) {
        error_ =
            std::string("cannot read the file again: ") + SysErrorText(errno);
        return false;
      }
      AttachInputDescriptor(reader, own, source_.name);
    } else {
      AttachInputMemory(reader, source_.memory, source_.name, kInBlockSize);
    }
    bool ok = RenderLines(io, reader);
    AbandonInput(reader);
    if (ok && io.failure.failed) {
      error_ = "cannot read the file: " + io.failure.reason;
      return false;
    }
    SysStatus now;
    Io quiet;
    if (ok && source_.fd >= 0 &&
        (SysFstat(quiet, source_.fd, &now) != 0 ||
         now.st_size != read_as_.st_size ||
         now.st_mtim.tv_sec != read_as_.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != read_as_.st_mtim.tv_nsec)) {
      return Changed();
    }
    return ok;
  }

  bool RenderLines(Io& io, LineReader& reader) {
    LineRun run;
    Line line;
    while (NextLines(io, reader, RunRule{}, run, line) != Handed::kEnd) {
      ++line_number_;
      std::string_view text = line.text;
      // A page is open from an .ENTRY to the .END or .ENTRY after it: text
      // outside every entry has no page.
      switch (KindOf(text)) {
        case LineKind::kEntry:
          if (in_entry_ && !CloseEntry(line_number_ - 1)) return false;
          if (!OpenEntry(text)) return false;
          continue;
        case LineKind::kEnd:
          if (in_entry_ && !CloseEntry(line_number_)) return false;
          continue;
        case LineKind::kBadCommand:
          continue;
        case LineKind::kText:
          break;
      }
      if (!in_entry_ || !RenderLine(line)) continue;
      if (!options_.single) aids_.AddLine(shown_);
      out_ += '\n';
      if (!FlushSome()) return false;
    }
    if (io.failure.failed) return true;
    if (in_entry_ && !CloseEntry(line_number_)) return false;
    if (entry_ != model_.graph.entries.size()) return Changed();
    return true;
  }

  // -- the graph.

  bool GraphDrawn() const { return options_.graph && CanRenderSvg(); }

  bool GraphPage() {
    if (!options_.graph) return true;
    if (!GraphDrawn()) {
      summary_.graph_left_out =
          SystemWithoutSvg().empty()
              ? "built without Graphviz's library"
              : "the build for " + std::string(SystemWithoutSvg()) +
                    " draws no pictures (--no-graph leaves the page out)";
      return true;
    }
    // Every page's navigation links here, so a picture that cannot be
    // drawn leaves a page that says why.
    std::string svg, why = SvgSizeProblem(model_.graph.names.size(),
                                          model_.graph.edges.size());
    if (why.empty()) {
      std::vector<std::string> pages(model_.graph.names.size());
      for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i] = HrefOf(i, true);
      }
      std::string dot = TopicGraphDot(source_.name, model_.graph, model_.starts,
                                      "", 0, pages);
      // What comes before the <svg> element is for a file of its own; the
      // drawing goes inline, so that its links open pages in the window.
      if (RenderSvg(dot, svg, why)) {
        std::size_t at = svg.find("<svg");
        if (at == std::string::npos) {
          why = "Graphviz wrote no drawing";
        } else {
          svg.erase(0, at);
        }
      }
    }
    if (!why.empty()) summary_.graph_left_out = why;
    if (!Begin(kGraphPage)) return false;
    Head("Topic graph of " + FileNameShown(source_.name));
    out_ += "<h1>Topic graph</h1>\n";
    if (!why.empty()) {
      out_ += "<p class=\"left-out\">The picture is left out: ";
      AppendHtmlText(out_, ToUtf8(Decoder{}, ShowControlBytes(why)));
      out_ += ".</p>\n";
    } else {
      // What each look of a box means, as the drawing's own legend says
      // it, above the drawing, where zooming does not take it away.
      out_ += "<p class=\"legend\">";
      for (auto [kind, words] : {std::pair{"start-topic", "start topic"},
                                 {"topic", "topic"},
                                 {"never-used", "never used"},
                                 {"unreachable", "unreachable"},
                                 {"undefined", "undefined"}}) {
        out_ += std::string("<span class=\"mark ") + kind + "\">" + words +
                "</span>";
      }
      out_ +=
          "</p>\n<p class=\"hint\">Scroll or press + and &minus; to "
          "zoom, drag or use the arrow keys to move, 0 to see it whole; "
          "each box links to its page.</p>\n";
      out_ += "<div class=\"graph\">\n";
      out_ += svg;
      out_ += "</div>\n<script>\n";
      out_ += kGraphScript;
      out_ += "</script>\n";
    }
    return Foot() && End();
  }

  const SiteSource& source_;
  const SiteOptions& options_;
  SiteSink& sink_;
  SiteSummary& summary_;
  std::string& error_;
  Decoder decoder_;

  /// The source's status when the first pass began.
  SysStatus read_as_ = {};
  SiteModel model_;
  std::size_t next_located_ = 0;

  std::string out_;
  /// What a reader sees of the line rendered last.
  std::string shown_;
  ReaderAids aids_;
  Counter line_number_ = 0;
  std::size_t entry_ = 0;
  bool in_entry_ = false;
  std::unique_ptr<Layout> layout_;
  Counter entry_start_ = 0;
};

}  // namespace

bool ExportSite(const SiteSource& source, const SiteOptions& options,
                SiteSink& sink, SiteSummary& summary, std::string& error) {
  summary = {};
  Exporter exporter(source, options, sink, summary, error);
  return exporter.Run();
}

}  // namespace topicvet
