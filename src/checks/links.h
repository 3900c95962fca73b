#ifndef TOPICVET_CHECKS_LINKS_H_
#define TOPICVET_CHECKS_LINKS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/types.h"

namespace topicvet {

// The link syntax of a text line, in one place: the text handler renders
// from it, and the companions show links from it.
//
// A link is three tildes: visible text between the first two, the target
// topic between the last two. A backslash right before a tilde, in the part
// of the line not yet scanned, makes that tilde literal. A tilde that lacks
// its second or third tilde starts a bad link, which ends the line's scan.

enum class LinkPieceKind : std::uint8_t {
  /// The rest of the line is plain text.
  kEnd,
  /// Plain text, then an escaped tilde (the backslash and tilde stand at
  /// `text_end` and `text_end + 1`), which renders as one tilde.
  kEscape,
  /// Plain text, then a well-formed link.
  kLink,
  /// Plain text, then a link that lacks a tilde, opening at `text_end`.
  kBadLink,
};

/// One piece of a line: plain text [text_begin, text_end) and the markup
/// right after it. Offsets count bytes from the line's start.
struct LinkPiece {
  LinkPieceKind kind = LinkPieceKind::kEnd;
  std::size_t text_begin = 0;
  std::size_t text_end = 0;
  /// For a link: the visible text and the target, between their tildes.
  std::size_t visible_begin = 0;
  std::size_t visible_end = 0;
  std::size_t target_begin = 0;
  std::size_t target_end = 0;
};

/// Walks the pieces of one line of at most `LineMax` bytes, given where
/// its tildes stand (bit i % 64 of word i / 64 for byte i).
struct LinkWalk {
  const char* line;
  std::size_t len;
  const std::uint64_t* words;
  std::size_t last_word;
  std::size_t word = 0;
  std::uint64_t bits;
  std::size_t rest = 0;  ///< where the unscanned rest begins
  bool done = false;

  LinkWalk(std::string_view text, const std::uint64_t tildes[4])
      : line(text.data()),
        len(text.size()),
        words(tildes),
        last_word(text.size() / 64),
        bits(tildes[0]) {}

  /// Offset of the next tilde, or `LineMax` when there is none.
  std::size_t NextTilde() {
    while (bits == 0) {
      if (word == last_word) return LineMax;
      bits = words[++word];
    }
    std::size_t at =
        word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    bits &= bits - 1;
    return at;
  }
};

/// The next piece of the line. After a kEnd or a kBadLink piece, the walk
/// is done.
inline LinkPiece NextLinkPiece(LinkWalk& w) {
  LinkPiece piece;
  piece.text_begin = w.rest;
  std::size_t p = w.NextTilde();
  if (p == LineMax) {
    piece.kind = LinkPieceKind::kEnd;
    piece.text_end = w.len;
    w.done = true;
    return piece;
  }
  // Only the unscanned rest counts: a backslash that closed a link or an
  // escape before does not escape this tilde.
  if (p > w.rest && w.line[p - 1] == '\\') {
    piece.kind = LinkPieceKind::kEscape;
    piece.text_end = p - 1;
    w.rest = p + 1;
    return piece;
  }
  piece.text_end = p;
  std::size_t q = w.NextTilde();
  std::size_t r = q == LineMax ? LineMax : w.NextTilde();
  if (r == LineMax) {
    piece.kind = LinkPieceKind::kBadLink;
    w.done = true;
    return piece;
  }
  piece.kind = LinkPieceKind::kLink;
  piece.visible_begin = p + 1;
  piece.visible_end = q;
  piece.target_begin = q + 1;
  piece.target_end = r;
  w.rest = r + 1;
  return piece;
}

}  // namespace topicvet

#endif  // TOPICVET_CHECKS_LINKS_H_
