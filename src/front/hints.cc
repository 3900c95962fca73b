#include "front/hints.h"

#include <algorithm>
#include <cstring>

#include "io/help_syntax.h"
#include "io/keyed_hash.h"
#include "io/line_reader.h"

namespace topicvet {
namespace {

/// The first line from `i` on that may have a hint of its own: one that
/// kept LineMax bytes, an .ENTRY line or a bad command. Most lines are
/// none, and are passed over eight at a time.
std::size_t NextHintedLine(const Analysis& a, std::size_t i) {
  static_assert(static_cast<std::uint8_t>(LineKind::kEntry) == 1 &&
                static_cast<std::uint8_t>(LineKind::kBadCommand) == 3);
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const auto* kinds = reinterpret_cast<const std::uint8_t*>(a.kinds.data());
  const std::uint8_t* lengths = a.line_lengths.data();
  const std::size_t n = a.kinds.size();
  auto hinted = [&](std::size_t j) {
    return (kinds[j] & 1) != 0 || lengths[j] == LineMax;
  };
  for (; i + 8 <= n; i += 8) {
    std::uint64_t k, l;
    std::memcpy(&k, kinds + i, 8);
    std::memcpy(&l, lengths + i, 8);
    std::uint64_t full = ~l;  // a byte of 0xFF is 0 here
    if ((k & kOnes) != 0 || ((full - kOnes) & ~full & kHighs) != 0) break;
  }
  while (i < n && !hinted(i)) ++i;
  return i;
}

}  // namespace

std::vector<Hint> FindHints(const Analysis& a, std::string_view text,
                            std::span<const std::uint64_t> encoding_offsets,
                            std::string_view encoding_message,
                            std::size_t most) {
  std::vector<Hint> hints;
  auto hint = [&](HintKind kind, std::uint64_t begin, std::uint64_t end,
                  std::string message) {
    if (hints.size() < most)
      hints.push_back({kind, begin, end, std::move(message)});
  };
  if (text.starts_with("\xEF\xBB\xBF")) {
    hint(HintKind::kByteOrderMark, 0, 3,
         "A byte-order mark begins the text: the first line starts with "
         "it, so a command there is not seen");
  }
  std::size_t data_end = std::min<std::size_t>(a.input_end, text.size());
  // Unix line ends: LFs and no CR. A text without either is one line to
  // any reader, and has no line end to mend.
  if (data_end > 0 && text.find(kCr) >= data_end &&
      text.substr(0, data_end).find(kLf) != std::string_view::npos) {
    hint(HintKind::kNoCr, 0,
         std::min<std::uint64_t>(
             data_end, a.line_lengths.empty() ? 0 : a.line_lengths[0]),
         "The text holds no CR: saved with Unix line ends, the whole file is "
         "one line to the checker");
  }
  for (std::uint64_t byte : encoding_offsets) {
    if (hints.size() >= most) return hints;
    hint(HintKind::kEncoding, byte, byte + 1, std::string(encoding_message));
  }
  for (std::size_t i = NextHintedLine(a, 0);
       i < a.line_offsets.size() && hints.size() < most;
       i = NextHintedLine(a, i + 1)) {
    std::uint64_t begin = a.line_offsets[i];
    std::uint64_t kept_end = begin + a.line_lengths[i];
    // Only a line that kept LineMax bytes may have been cut.
    std::uint64_t raw_end =
        a.line_lengths[i] < LineMax
            ? kept_end
            : RawLineEnd(text.substr(0, data_end),
                         static_cast<std::size_t>(begin), a.line_lengths[i]);
    if (raw_end > kept_end) {
      hint(HintKind::kCutLine, kept_end, raw_end,
           "The line is cut at 255 bytes: what follows is never checked, and "
           "a link after the cut is not seen");
    }
    std::string_view line(text.data() + begin, a.line_lengths[i]);
    if (a.kinds[i] == LineKind::kEntry && a.open_before[i] != 0) {
      hint(HintKind::kOpenEntry, begin, kept_end,
           "An entry is open here: is an .END missing before this line?");
    } else if (a.kinds[i] == LineKind::kBadCommand && IsMisspeltEnd(line)) {
      hint(HintKind::kMisspeltEnd, begin, kept_end,
           "This closes no entry: .END must be upper case, with nothing "
           "after it");
    }
  }
  // The topics that no entry defines but one does in another letter case:
  // most help sources have none, and their links are then not walked.
  std::vector<std::uint8_t> case_only(a.topics.size(), 0);
  bool any_case_only = false;
  for (std::uint32_t topic : a.rows) {
    if (a.first_entry[topic] == 0 &&
        a.by_lower_case.contains(LowerAscii(a.topics.Key(topic)))) {
      case_only[topic] = 1;
      any_case_only = true;
    }
  }
  for (std::size_t i = 0;
       any_case_only && i < a.links.size() && hints.size() < most; ++i) {
    const LinkSite& l = a.links[i];
    std::uint32_t topic = a.link_topics[i];
    if (case_only[topic] == 0) continue;
    auto it = a.by_lower_case.find(LowerAscii(a.topics.Key(topic)));
    if (it != a.by_lower_case.end()) {
      hint(HintKind::kTargetCase, l.target_begin, l.target_end,
           "No topic is named so, but \"" + it->second +
               "\" differs only in letter case");
    }
  }
  // Likewise the topics no entry defines but one does with other blanks at
  // its name's end, which no one sees: the first entry's name, by the name
  // without them.
  KeyedMap<std::string> by_unblanked;
  for (std::uint32_t topic : a.entry_topics) {
    std::string_view key = a.topics.Key(topic);
    by_unblanked.try_emplace(std::string(SplitTrailingBlanks(key).first),
                             std::string(key));
  }
  for (std::size_t i = 0;
       !by_unblanked.empty() && i < a.links.size() && hints.size() < most;
       ++i) {
    const LinkSite& l = a.links[i];
    std::uint32_t topic = a.link_topics[i];
    if (a.first_entry[topic] != 0) continue;
    auto it = by_unblanked.find(
        std::string(SplitTrailingBlanks(a.topics.Key(topic)).first));
    if (it != by_unblanked.end()) {
      hint(HintKind::kTrailingBlank, l.target_begin, l.target_end,
           "No topic is named so, but \"" + it->second +
               "\" differs only by the blanks that end its name");
    }
  }
  return hints;
}

std::uint64_t LineOfOffset(const Analysis& a, std::uint64_t offset) {
  auto it =
      std::upper_bound(a.line_offsets.begin(), a.line_offsets.end(), offset);
  return it == a.line_offsets.begin()
             ? 1
             : static_cast<std::uint64_t>(it - a.line_offsets.begin());
}

}  // namespace topicvet
