#ifndef TOPICVET_IO_HELP_SYNTAX_H_
#define TOPICVET_IO_HELP_SYNTAX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "io/types.h"

namespace topicvet {

// The syntax of a help source, in one place: the bytes that end lines and
// the input, what a command line is, .ENTRY and its name, .END and its near
// misses, and the link grammar with its escapes. The reader's byte masks,
// the checks, the editor server and the CI gate all take it from here, so
// that a change to the syntax is made here (and in the masks' compares).

/// Ends a line; a LF right after it belongs to the line end.
inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
/// Ends the input: nothing after it is read.
inline constexpr char kEndOfInput = 0x1A;
/// Warned about once a run.
inline constexpr char kTab = '\t';
/// Opens, divides and closes a link.
inline constexpr char kTilde = '~';
/// Right before a tilde outside a link, makes it a literal tilde.
inline constexpr char kBackslash = '\\';
/// The first byte of a command line.
inline constexpr char kCommandStart = '.';

inline constexpr std::string_view kEndCommand = ".END";
inline constexpr std::string_view kEntryCommand = ".ENTRY";
/// Where an .ENTRY line's name begins: the byte after the command word is
/// skipped whatever it is, and everything after it, blanks included, is the
/// name.
inline constexpr std::size_t kEntryNameStart = kEntryCommand.size() + 1;

/// `name` without the blanks that end it, and how many they are: blanks
/// that are part of a topic's name, and that no one sees.
inline std::pair<std::string_view, std::size_t> SplitTrailingBlanks(
    std::string_view name) {
  std::size_t end = name.find_last_not_of(' ');
  std::size_t kept = end == std::string_view::npos ? 0 : end + 1;
  return {name.substr(0, kept), name.size() - kept};
}

/// Whether `line` is a command line: its first byte is a full stop. An
/// empty line is a text line.
constexpr bool IsCommandLine(std::string_view line) {
  return !line.empty() && line[0] == kCommandStart;
}

enum class CommandKind : std::uint8_t { kEnd, kEntry, kBad };

/// What a command line is: exactly .END (tested first), a line that begins
/// with .ENTRY, or anything else.
constexpr CommandKind CommandOf(std::string_view line) {
  if (line == kEndCommand) return CommandKind::kEnd;
  if (line.starts_with(kEntryCommand)) return CommandKind::kEntry;
  return CommandKind::kBad;
}

/// The name of an .ENTRY line, not cut to a topic name; empty when the line
/// ends before it.
constexpr std::string_view EntryNameOf(std::string_view entry_line) {
  return entry_line.size() > kEntryNameStart
             ? entry_line.substr(kEntryNameStart)
             : std::string_view{};
}

/// Where the name of an .ENTRY line begins, as an offset into the line:
/// at its end when it has none.
constexpr std::size_t EntryNameOffset(std::string_view entry_line) {
  return entry_line.size() > kEntryNameStart ? kEntryNameStart
                                             : entry_line.size();
}

/// The .ENTRY line that defines `name`.
inline std::string EntryLineFor(std::string_view name) {
  std::string line(kEntryCommand);
  line += ' ';
  line += name;
  return line;
}

/// Whether a command line is an .END spelt wrong: in another case, or with
/// blanks or TABs after it. Such a line closes no entry.
constexpr bool IsMisspeltEnd(std::string_view line) {
  std::size_t end = line.find_last_not_of(" \t");
  std::string_view word =
      line.substr(0, end == std::string_view::npos ? 0 : end + 1);
  if (line == kEndCommand || word.size() != kEndCommand.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kEndCommand[i]) return false;
  }
  return true;
}

/// Whether a bad command line is an .ENTRY in another case: ".entry",
/// ".Entry" and the like, alone or with the name after a blank or TAB.
constexpr bool IsMisspeltEntry(std::string_view line) {
  if (line.size() < kEntryCommand.size() || line.starts_with(kEntryCommand)) {
    return false;
  }
  for (std::size_t i = 0; i < kEntryCommand.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kEntryCommand[i]) return false;
  }
  return line.size() == kEntryCommand.size() ||
         line[kEntryCommand.size()] == ' ' ||
         line[kEntryCommand.size()] == kTab;
}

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
///
/// NextLinkPiece takes any walk with this shape: `line`, the bytes its
/// offsets count from; `len`, the offset where the line ends; `rest`; and
/// NextTilde(), the offset of the next tilde, or one at or past `len` when
/// the line has no more.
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
template <typename Walk>
[[gnu::always_inline]] inline LinkPiece NextLinkPiece(Walk& w) {
  LinkPiece piece;
  piece.text_begin = w.rest;
  std::size_t p = w.NextTilde();
  if (p >= w.len) {
    piece.kind = LinkPieceKind::kEnd;
    piece.text_end = w.len;
    if constexpr (requires { w.done; }) w.done = true;
    return piece;
  }
  // Only the unscanned rest counts: a backslash that closed a link or an
  // escape before does not escape this tilde.
  if (p > w.rest && w.line[p - 1] == kBackslash) {
    piece.kind = LinkPieceKind::kEscape;
    piece.text_end = p - 1;
    w.rest = p + 1;
    return piece;
  }
  piece.text_end = p;
  std::size_t q = w.NextTilde();
  std::size_t r = q >= w.len ? q : w.NextTilde();
  if (r >= w.len) {
    piece.kind = LinkPieceKind::kBadLink;
    if constexpr (requires { w.done; }) w.done = true;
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

/// Whether a cursor after `line_before` (the bytes of its line before it)
/// stands in the target of a link being written: after a link's second
/// tilde, by the walk's own rules.
constexpr bool InLinkTarget(std::string_view line_before) {
  // Tildes of the link being read: 0 at a piece's start, 1 in the visible
  // text, 2 in the target.
  int tildes = 0;
  for (std::size_t i = 0; i < line_before.size(); ++i) {
    if (line_before[i] != kTilde) continue;
    // At a piece's start, the byte before is never a tilde that closed
    // something, so it is the unscanned rest's own.
    if (tildes == 0 && i > 0 && line_before[i - 1] == kBackslash) continue;
    tildes = (tildes + 1) % 3;
  }
  return tildes == 2;
}

}  // namespace topicvet

#endif  // TOPICVET_IO_HELP_SYNTAX_H_
