#ifndef TOPICVET_FRONT_HINTS_H_
#define TOPICVET_FRONT_HINTS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/companion_rules.h"
#include "front/document.h"

namespace topicvet {

// What the checker's messages cannot say about a help source, and authors
// trip over: the editor server shows these as hints, and topicvet-ci
// reports them as warnings with --hints.

enum class HintKind : std::uint8_t {
  kByteOrderMark,
  kNoCr,
  kEncoding,
  kCutLine,
  kOpenEntry,
  kMisspeltEnd,
  kTargetCase,
  kTrailingBlank,
  /// Not a kind: how many there are, for the check on the catalogue.
  kCount,
};

struct HintInfo {
  HintKind kind;
  CompanionRule rule;
};

inline constexpr std::string_view kHintOrigin =
    "A hint of topicvet-ls, reported with --hints.";

inline constexpr HintInfo kHintCatalog[] = {
    {HintKind::kByteOrderMark,
     {"byte-order-mark", "A byte-order mark begins the file.",
      "save the file without it", false, kHintOrigin}},
    {HintKind::kNoCr,
     {"no-cr", "The file holds no CR: it is one line.",
      "save the file with DOS line ends (CR LF)", false, kHintOrigin}},
    {HintKind::kEncoding,
     {"encoding", "A byte or character that the file's encoding does not have.",
      "write the character in the file's encoding", false, kHintOrigin}},
    {HintKind::kCutLine,
     {"cut-line", "A line longer than 255 bytes, whose rest is never checked.",
      "split the line", false, kHintOrigin}},
    {HintKind::kOpenEntry,
     {"open-entry", "An .ENTRY while an entry is open: an .END may be missing.",
      "add the .END before it", false, kHintOrigin}},
    {HintKind::kMisspeltEnd,
     {"misspelt-end",
      "An .END in another case, or with blanks after it, which closes "
      "nothing.",
      "write .END, alone on its line", false, kHintOrigin}},
    {HintKind::kTargetCase,
     {"target-case",
      "A link to no topic, but to one that differs only in letter case.",
      "write the topic's name as its .ENTRY does", false, kHintOrigin}},
    {HintKind::kTrailingBlank,
     {"trailing-blank",
      "A link to no topic, but to one that differs only by the blanks that "
      "end its name.",
      "make the link's target and the .ENTRY agree, with the blanks or "
      "without",
      false, kHintOrigin}},
};

static_assert(std::size(kHintCatalog) ==
                  static_cast<std::size_t>(HintKind::kCount),
              "every hint kind has one row of the catalogue");

constexpr const HintInfo& HintKindInfo(HintKind kind) {
  return kHintCatalog[static_cast<std::size_t>(kind)];
}

/// One hint: bytes [begin, end) of the document that it is about.
struct Hint {
  HintKind kind;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::string message;
};

/// The hints about `bytes`, which `a` analyses, in the order of the kinds
/// above and then of the bytes; `encoding_offsets` are the offsets of the
/// bytes that the file's encoding lacks, each hinted with
/// `encoding_message`; the first `most` of them.
std::vector<Hint> FindHints(const Analysis& a, std::string_view bytes,
                            std::span<const std::uint64_t> encoding_offsets,
                            std::string_view encoding_message,
                            std::size_t most = static_cast<std::size_t>(-1));

/// The checker line, from 1, that holds the byte at `offset`.
std::uint64_t LineOfOffset(const Analysis& a, std::uint64_t offset);

}  // namespace topicvet

#endif  // TOPICVET_FRONT_HINTS_H_
