#include "checks/links.h"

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
  std::string line = std::string(200, 'x') + "~v~T~";
  std::vector<std::string> want = {"t[" + std::string(200, 'x') + "]",
                                   "l[v|T]", "t[]"};
  EXPECT_EQ(Pieces(line), want);
}

}  // namespace
}  // namespace topicvet
