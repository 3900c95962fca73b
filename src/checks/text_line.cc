#include <cstring>
#include <string_view>

#include "checks/line_checks.h"
#include "checks/run_entry_state.h"
#include "checks/run_graph.h"
#include "checks/topic_key.h"
#include "checks/topic_table.h"
#include "io/help_syntax.h"
#include "io/text_stretch.h"
#include "state/report.h"

namespace topicvet {
namespace {

// The rendered text is built 16 bytes at a time, reading past the end of
// the line's pieces and writing past the end of the rendered text.
// cppcheck-suppress knownConditionTrueFalse
static_assert(kPieceSlack >= 16 && kOutSlack >= 16);

/// The rendered text of one line, built where it is to be written; markup
/// only shrinks, so it fits the line. Pieces are copied 16 bytes at a time:
/// the line's slack makes the reads safe, and the place written to has slack
/// for the overrun.
struct Rendered {
  char* bytes;
  std::size_t len = 0;

  void Append(const char* from, const char* to) {
    std::size_t n = static_cast<std::size_t>(to - from);
    // Most pieces are short: the first 16 bytes go whatever the length.
    std::memcpy(bytes + len, from, 16);
    for (std::size_t i = 16; i < n; i += 16) {
      std::memcpy(bytes + len + i, from + i, 16);
    }
    len += n;
  }
  void Append(char c) { bytes[len++] = c; }
};

/// What `count` text lines do to the run, the longest of them `widest`
/// bytes rendered; an `accepted` line is one without a bad link. This is the
/// one place that applies a text line's effects, for a single line and for a
/// run of plain lines alike.
void NoteTextLines(RunState& rs, Counter count, std::size_t widest,
                   bool accepted) {
  rs.TextLineCount += count;
  if (!accepted) {
    StepRunEntryState(rs, EntryLine::kBadLinkText, {});
    return;
  }
  if (static_cast<Counter>(widest) > rs.MaxWidth) {
    rs.MaxWidth = static_cast<Counter>(widest);
  }
  // Of a run of lines, only the first can find no entry open.
  StepRunEntryState(rs, EntryLine::kText, {});
}

/// Renders a line that holds a tilde into `out`, walking it with `walk`,
/// and records its link targets in link order. False at a bad link.
template <bool kRecordMentions, typename Walk>
[[gnu::always_inline]] inline bool RenderLinks(RunState& rs, Walk& walk,
                                               Rendered& out) {
  const char* text = walk.line;
  for (;;) {
    LinkPiece piece = NextLinkPiece(walk);
    switch (piece.kind) {
      case LinkPieceKind::kEnd:
        out.Append(text + piece.text_begin, text + piece.text_end);
        return true;
      case LinkPieceKind::kEscape:
        out.Append(text + piece.text_begin, text + piece.text_end);
        out.Append(kTilde);
        break;
      case LinkPieceKind::kLink:
        out.Append(text + piece.text_begin, text + piece.text_end);
        out.Append(text + piece.visible_begin, text + piece.visible_end);
        {
          // A link to a known topic, as most are, is looked up here; the
          // rest goes to the table's own code.
          std::string_view target(text + piece.target_begin,
                                  piece.target_end - piece.target_begin);
          std::uint32_t row = 0;
          // The target is followed in its line by a tilde, the line's end
          // and slack: 16 bytes from its start are readable.
          if (!FindKnownTopic(rs.Topics, topic_key::MakeNameInLine(target),
                              row)) {
            AddTopic(rs, target, false);
          } else if constexpr (kRecordMentions) {
            RecordLink(rs, row);
          }
        }
        break;
      case LinkPieceKind::kBadLink:
        return false;
    }
  }
}

/// The text line of `size` bytes that holds a tilde, which `walk` walks:
/// renders it, applies its effects, and writes it unless a link is bad.
template <bool kRecordMentions, typename Walk>
[[gnu::always_inline]] inline void RenderLinkLine(RunState& rs, Walk& walk,
                                                  std::size_t size) {
  // The rendered text is built in the listing's buffer, or here once the
  // run has failed or when the buffer is too small for the line.
  char scratch[LineMax + kOutSlack];
  Rendered rendered{ReserveLine(rs.IoStatus, rs.ListingFile, size)};
  bool in_place = rendered.bytes != nullptr;
  if (!in_place) rendered.bytes = scratch;
  if (!RenderLinks<kRecordMentions>(rs, walk, rendered)) {
    NoteTextLines(rs, 1, 0, false);
    return;
  }
  NoteTextLines(rs, 1, rendered.len, true);
  if (in_place) {
    CommitLine(rs.IoStatus, rs.ListingFile, rendered.len);
  } else {
    WriteListingLine(rs, {scratch, rendered.len});
  }
}

/// The block's line [start, cr), whose first tilde is `first`, rendered
/// with the walk `kRecordMentions` asks for. Returns the first tilde after
/// the line that its walk found, or kStopStretch once the run has failed.
template <bool kRecordMentions>
[[gnu::always_inline]] inline std::size_t RenderBlockLine(RunState& rs,
                                                          std::size_t start,
                                                          std::size_t first,
                                                          std::size_t cr) {
  const LineReader& r = rs.InputFile;
  BlockLinkWalk walk(r.block.get(), r.tilde_bits, start, first, cr);
  RenderLinkLine<kRecordMentions>(rs, walk, cr - start);
  return rs.IoStatus.failure.failed ? kStopStretch : walk.last;
}

/// RenderBlockLine for a run that records mentions for a front end, out of
/// line, so that a plain run's link loop tests nothing for it and its walk
/// stays in registers.
[[gnu::noinline]] std::size_t RenderBlockLineRecorded(RunState& rs,
                                                      std::size_t start,
                                                      std::size_t first,
                                                      std::size_t cr) {
  return RenderBlockLine<true>(rs, start, first, cr);
}

/// A line with links in a text stretch, out of the stretch's loop, which
/// keeps its own values in registers: see RenderBlockLine.
[[gnu::noinline]] std::size_t HandleBlockLinkLine(RunState& rs,
                                                  std::size_t start,
                                                  std::size_t first,
                                                  std::size_t cr) {
  ++rs.LineNumber;
  if (rs.Graph != nullptr) return RenderBlockLineRecorded(rs, start, first, cr);
  return RenderBlockLine<false>(rs, start, first, cr);
}

/// The current line, which holds a tilde, rendered with the walk
/// `kRecordMentions` asks for.
template <bool kRecordMentions>
void RenderCurrentLine(RunState& rs) {
  const Line& line = rs.CurrentLine;
  LinkWalk walk(line.text, line.tildes);
  RenderLinkLine<kRecordMentions>(rs, walk, line.text.size());
}

}  // namespace

void HandleTextLine(RunState& rs) {
  const Line& line = rs.CurrentLine;
  if (SaysTabs(rs.TabsWarned, line.has_tab)) {
    WriteLocated<MessageKind::kTabs>(rs, rs.LineNumber);
    rs.TabsWarned = true;
  }

  // Most lines hold no markup: they render as they stand.
  if (!line.has_tilde) {
    NoteTextLines(rs, 1, line.text.size(), true);
    if (line.copyable) {
      PutLines(rs.IoStatus, rs.ListingFile,
               {line.text.data(), line.text.size() + 2});
    } else {
      WriteListingLine(rs, line.text);
    }
    return;
  }
  if (rs.Graph != nullptr) {
    RenderCurrentLine<true>(rs);
  } else {
    RenderCurrentLine<false>(rs);
  }
}

void HandleTextStretch(RunState& rs) {
  Io& io = rs.IoStatus;
  // Inside an entry a TAB needs no warning once one was given, and until
  // then the stretch leaves a line with a TAB to the line-by-line path.
  TakeTextStretch(
      rs.InputFile, PlainRunTabsAllowed(rs), rs.CurrentLine,
      [&rs, &io](std::string_view bytes, Counter count, std::size_t widest) {
        rs.LineNumber += count;
        HandlePlainRun(rs, LineRun{bytes, count, widest});
        return !io.failure.failed;
      },
      [&rs](std::size_t start, std::size_t first, std::size_t cr) {
        return HandleBlockLinkLine(rs, start, first, cr);
      },
      [&rs, &io] {
        ++rs.LineNumber;
        HandleCommandLine(rs);
        if (io.failure.failed) return AfterCommand::kStop;
        return PlainRunsAllowed(rs) ? AfterCommand::kInEntry
                                    : AfterCommand::kOutsideAll;
      });
}

void HandlePlainRun(RunState& rs, const LineRun& run) {
  NoteTextLines(rs, run.count, static_cast<std::size_t>(run.widest), true);
  PutLines(rs.IoStatus, rs.ListingFile, run.bytes);
}

}  // namespace topicvet
