#include "io/text_stretch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "io/help_syntax.h"
#include "io/line_reader.h"

namespace topicvet {
namespace {

/// A line as a reading hands it out: its kept bytes, where it stands, and
/// for a text line with a tilde its link pieces, offsets from its start.
struct ReadLine {
  std::string text;
  std::uint64_t offset = 0;
  std::vector<LinkPiece> pieces;

  bool operator==(const ReadLine& o) const {
    if (text != o.text || offset != o.offset ||
        pieces.size() != o.pieces.size()) {
      return false;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const LinkPiece& a = pieces[i];
      const LinkPiece& b = o.pieces[i];
      if (a.kind != b.kind || a.text_begin != b.text_begin ||
          a.text_end != b.text_end ||
          (a.kind == LinkPieceKind::kLink &&
           (a.visible_begin != b.visible_begin ||
            a.visible_end != b.visible_end ||
            a.target_begin != b.target_begin ||
            a.target_end != b.target_end))) {
        return false;
      }
    }
    return true;
  }
};

/// Walks a line's pieces to its end or its bad link, as the checker does,
/// with offsets moved back by `from`.
template <typename Walk>
std::vector<LinkPiece> PiecesOf(Walk& walk, std::size_t from) {
  std::vector<LinkPiece> pieces;
  for (;;) {
    LinkPiece p = NextLinkPiece(walk);
    p.text_begin -= from;
    p.text_end -= from;
    if (p.kind == LinkPieceKind::kLink) {
      p.visible_begin -= from;
      p.visible_end -= from;
      p.target_begin -= from;
      p.target_end -= from;
    }
    pieces.push_back(p);
    if (p.kind == LinkPieceKind::kEnd || p.kind == LinkPieceKind::kBadLink) {
      return pieces;
    }
  }
}

ReadLine FromLine(const Line& line) {
  ReadLine l{std::string(line.text), line.offset, {}};
  if (!IsCommandLine(line.text) && line.has_tilde) {
    LinkWalk walk(line.text, line.tildes);
    l.pieces = PiecesOf(walk, 0);
  }
  return l;
}

/// Follows the entry state as far as the reader's rules need it: whether
/// runs may be taken, and whether their lines may hold a TAB.
struct Rules {
  bool in_entry = false;
  bool tabs_warned = false;

  void Text(const ReadLine& l) {
    bool bad =
        !l.pieces.empty() && l.pieces.back().kind == LinkPieceKind::kBadLink;
    if (!bad) in_entry = true;
    if (l.text.find('\t') != std::string::npos) tabs_warned = true;
  }
  void Command(std::string_view text) {
    switch (CommandOf(text)) {
      case CommandKind::kEntry:
        in_entry = true;
        return;
      case CommandKind::kEnd:
        in_entry = false;
        return;
      case CommandKind::kBad:
        return;
    }
  }
};

/// Every line of `input`, each handed out alone: the plain reading.
std::vector<ReadLine> LineByLine(std::string_view input,
                                 std::size_t block_size) {
  Io io;
  LineReader r;
  AttachInputMemory(r, input, "H.SRC", block_size);
  std::vector<ReadLine> lines;
  Line line;
  LineRun run;
  while (NextLines(io, r, {}, run, line) != Handed::kEnd) {
    lines.push_back(FromLine(line));
  }
  return lines;
}

/// Every line of `input`, as the checker's read loop takes them: stretches
/// in the block wherever one can start, runs, and single lines between.
std::vector<ReadLine> ByStretches(std::string_view input,
                                  std::size_t block_size) {
  Io io;
  LineReader r;
  AttachInputMemory(r, input, "H.SRC", block_size);
  std::vector<ReadLine> lines;
  Rules rules;
  Line line;
  auto split_run = [&](std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
      std::size_t cr = bytes.find("\r\n");
      ReadLine l{std::string(bytes.substr(0, cr)), offset, {}};
      rules.Text(l);
      lines.push_back(l);
      offset += cr + 2;
      bytes.remove_prefix(cr + 2);
    }
  };
  for (;;) {
    if (rules.in_entry && StretchCanStart(r)) {
      const char* base = r.block.get();
      const std::uint64_t block_offset = r.block_offset;
      TakeTextStretch(
          r, rules.tabs_warned, line,
          [&](std::string_view bytes, Counter, std::size_t) {
            split_run(bytes, block_offset + (bytes.data() - base));
            return true;
          },
          [&](std::size_t start, std::size_t first, std::size_t cr) {
            BlockLinkWalk walk(base, r.tilde_bits, start, first, cr);
            ReadLine l{std::string(base + start, cr - start),
                       block_offset + start, PiecesOf(walk, start)};
            rules.Text(l);
            lines.push_back(l);
            return walk.last;
          },
          [&] {
            lines.push_back(FromLine(line));
            rules.Command(line.text);
            return rules.in_entry ? AfterCommand::kInEntry
                                  : AfterCommand::kOutsideAll;
          });
    }
    LineRun run;
    RunRule rule{rules.in_entry, rules.tabs_warned};
    Handed handed = NextLines(io, r, rule, run, line);
    if (handed == Handed::kEnd) break;
    if (handed != Handed::kLine) {
      split_run(run.bytes, line.offset - run.bytes.size());
    }
    if (handed == Handed::kRun) continue;
    ReadLine l = FromLine(line);
    if (IsCommandLine(line.text)) {
      rules.Command(line.text);
    } else {
      rules.Text(l);
    }
    lines.push_back(l);
  }
  return lines;
}

std::string RandomInput(std::mt19937& random) {
  static const std::string kPieces[] = {"plain text",
                                        "~a~Topic~",
                                        "~bad",
                                        "\\~",
                                        "\t",
                                        ".ENTRY Topic",
                                        ".END",
                                        ".end",
                                        "x~y~z~w",
                                        "~~~",
                                        std::string(70, 'w'),
                                        std::string(300, 'l') + "~q~T~",
                                        std::string("n\0l", 3),
                                        "\xe9",
                                        "~vis~",
                                        ""};
  static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", ""};
  std::string input;
  int lines = static_cast<int>(random() % 60);
  for (int i = 0; i < lines; ++i) {
    int parts = static_cast<int>(random() % 4);
    for (int k = 0; k < parts; ++k) input += kPieces[random() % 16];
    input += kEnds[random() % 6];
  }
  if (random() % 20 == 0)
    input +=
        "\x1a"
        "after the end\r\n";
  return input;
}

TEST(TextStretchTest, StretchesHandOutTheLinesOfTheLineByLineReading) {
  std::mt19937 random(20270103);
  for (int round = 0; round < 60; ++round) {
    std::string input = RandomInput(random);
    // The lines do not depend on the block size: the plain reading of one
    // large block is the reference.
    std::vector<ReadLine> want = LineByLine(input, 64 * 1024);
    // Every block size up to past the input, so that each line, each CR LF
    // and each link crosses a block's edge somewhere.
    for (std::size_t block = 1; block <= input.size() + 1; ++block) {
      std::vector<ReadLine> got = ByStretches(input, block);
      ASSERT_EQ(got.size(), want.size())
          << "block " << block << " of " << ::testing::PrintToString(input);
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(got[i] == want[i])
            << "line " << i << " (" << ::testing::PrintToString(want[i].text)
            << ", read as " << ::testing::PrintToString(got[i].text)
            << "), block " << block << " of "
            << ::testing::PrintToString(input);
      }
    }
  }
}

}  // namespace
}  // namespace topicvet
