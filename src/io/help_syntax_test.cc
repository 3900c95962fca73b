/*
 * Checks the line grammar by tables: link pieces, command lines, and the test for a cursor inside
 * a link target. Pieces copies a line into a LineString, marks its tildes and drives NextLinkPiece
 * until the walk is done, turning what it finds into short strings that the tables can spell out.
 * The last test takes the same steps on lines cut at each offset, so that InLinkTarget, which
 * scans without masks, is held to the walk's answer.
 */
#include "io/help_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "io/byte_masks.h"

namespace topicvet {
namespace {

/// The pieces of `line`, one a string: "t[text]" for plain text before
/// markup, then "e" for an escaped tilde, "l[visible|target]" for a link,
/// "b@N" for a bad link opening at N.
std::vector<std::string> Pieces(std::string_view line) {
  // MarkTildes reads 16 bytes at a time and needs readable bytes past the end, which a string_view
  // does not promise, so the line is copied first.
  LineString bytes;
  bytes.Assign(line);
  std::uint64_t tildes[4];
  bool any;
  MarkTildes(bytes.bytes, bytes.len, tildes, any);
  LinkWalk walk(bytes.view(), tildes);
  std::vector<std::string> pieces;
  auto span = [&line](std::size_t from, std::size_t to) {
    return std::string(line.substr(from, to - from));
  };
  // Only a kEnd or a kBadLink piece ends the walk, so an empty line still yields one t[], and a
  // line that stops right after a link yields a last empty one.
  while (!walk.done) {
    LinkPiece p = NextLinkPiece(walk);
    pieces.push_back("t[" + span(p.text_begin, p.text_end) + "]");
    switch (p.kind) {
      case LinkPieceKind::kEnd:
        break;
      case LinkPieceKind::kEscape:
        pieces.push_back("e");
        break;
      case LinkPieceKind::kLink:
        pieces.push_back("l[" + span(p.visible_begin, p.visible_end) + "|" +
                         span(p.target_begin, p.target_end) + "]");
        break;
      case LinkPieceKind::kBadLink:
        pieces.push_back("b@" + std::to_string(p.text_end));
        break;
    }
  }
  return pieces;
}

struct Case {
  const char* line;
  std::vector<std::string> pieces;
};

// In the row with two backslashes, the tilde at 3 is escaped by the backslash at 2 alone, so the
// text ends at 2 and keeps the first backslash.
const Case kCases[] = {
    {"no markup", {"t[no markup]"}},
    {"", {"t[]"}},
    {"See ~the index~Index~ for more.",
     {"t[See ]", "l[the index|Index]", "t[ for more.]"}},
    {"a \\~ b", {"t[a ]", "e", "t[ b]"}},
    {"~a~b~c~d~e~", {"t[]", "l[a|b]", "t[c]", "l[d|e]", "t[]"}},
    {"~a~b~~c~d~", {"t[]", "l[a|b]", "t[]", "l[c|d]", "t[]"}},
    {"x\\\\~y", {"t[x\\]", "e", "t[y]"}},
    {"~~~", {"t[]", "l[|]", "t[]"}},
    {"one ~tilde", {"t[one ]", "b@4"}},
    {"two ~t~ilde", {"t[two ]", "b@4"}},
    // The backslash belongs to the target; the next tilde opens a bad link.
    {"~a~b\\~c~", {"t[]", "l[a|b\\]", "t[c]", "b@7"}},
    // A backslash that ended a link does not escape the tilde after it.
    {"~a~b\\~~c~", {"t[]", "l[a|b\\]", "t[]", "b@6"}},
};

TEST(LinksTest, PiecesOfALine) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Pieces(c.line), c.pieces) << c.line;
  }
}

TEST(LinksTest, TildesPastTheFirstWordAreFound) {
  // The tildes stand at 200, 202 and 204, which are bits 8, 10 and 12 of word 3, so NextTilde has
  // to step over three empty words.
  std::string line = std::string(200, 'x') + "~v~T~";
  std::vector<std::string> want = {"t[" + std::string(200, 'x') + "]", "l[v|T]",
                                   "t[]"};
  EXPECT_EQ(Pieces(line), want);
}

struct CommandCase {
  std::string_view line;
  bool command;
  CommandKind kind;
  std::string_view entry_name;
  bool misspelt_end;
};

// A misspelt .END is still of kind kBad, so those rows expect both.
const CommandCase kCommandCases[] = {
    {"", false, CommandKind::kBad, "", false},
    {" .END", false, CommandKind::kBad, "", false},
    {".END", true, CommandKind::kEnd, "", false},
    {".END ", true, CommandKind::kBad, "", true},
    {".END\t \t", true, CommandKind::kBad, "", true},
    {".end", true, CommandKind::kBad, "", true},
    {".EnD", true, CommandKind::kBad, "", true},
    {".ENDX", true, CommandKind::kBad, "", false},
    {".EN", true, CommandKind::kBad, "", false},
    {".", true, CommandKind::kBad, "", false},
    {".ENTRY", true, CommandKind::kEntry, "", false},
    {".ENTRY ", true, CommandKind::kEntry, "", false},
    {".ENTRY Index", true, CommandKind::kEntry, "Index", false},
    {".ENTRYXIndex", true, CommandKind::kEntry, "Index", false},
    {".ENTRY  two blanks ", true, CommandKind::kEntry, " two blanks ", false},
    {".entry Index", true, CommandKind::kBad, "", false},
};

TEST(HelpSyntaxTest, CommandLines) {
  for (const CommandCase& c : kCommandCases) {
    EXPECT_EQ(IsCommandLine(c.line), c.command) << c.line;
    if (!c.command) continue;
    EXPECT_EQ(CommandOf(c.line), c.kind) << c.line;
    if (c.kind == CommandKind::kEntry) {
      EXPECT_EQ(EntryNameOf(c.line), c.entry_name) << c.line;
      // With no name the offset is the line's own length, 6 for a bare .ENTRY, which substr takes
      // and answers with an empty view; an offset of 7 would throw there.
      EXPECT_EQ(c.line.substr(EntryNameOffset(c.line)), c.entry_name) << c.line;
    }
    EXPECT_EQ(IsMisspeltEnd(c.line), c.misspelt_end) << c.line;
  }
  EXPECT_EQ(EntryLineFor("Index"), ".ENTRY Index");
  // The name is a view into the temporary line, so it must be compared within this one expression.
  EXPECT_EQ(EntryNameOf(EntryLineFor(" a b")), " a b");
}

// The cursor stands in a link's target exactly where the walk would take
// the bytes up to it for a target.
TEST(HelpSyntaxTest, InLinkTargetFollowsTheWalk) {
  const std::string_view kLines[] = {"See ~the index~Index~ for more.",
                                     "a \\~ b ~v~T",
                                     "~a~b~c~d~e~",
                                     "~a~b\\~~c~d",
                                     "\\~\\~~x~Y",
                                     "x\\\\~y~z",
                                     "~~~~~~"};
  for (std::string_view line : kLines) {
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
      // Closed by a tilde at the cursor, a target being written is a link
      // whose target ends there.
      std::string closed = std::string(line.substr(0, cut)) + "~";
      bool target_ends_here = false;
      LineString bytes;
      bytes.Assign(closed);
      std::uint64_t tildes[4];
      bool any;
      MarkTildes(bytes.bytes, bytes.len, tildes, any);
      LinkWalk walk(bytes.view(), tildes);
      while (!walk.done) {
        LinkPiece p = NextLinkPiece(walk);
        // Links closed before the cursor end at smaller offsets and do not count. In the line of
        // six tildes, only cuts 2 and 5 match: the added tilde is then the third of its link.
        if (p.kind == LinkPieceKind::kLink && p.target_end == cut) {
          target_ends_here = true;
        }
      }
      EXPECT_EQ(InLinkTarget(line.substr(0, cut)), target_ends_here)
          << line << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace topicvet
