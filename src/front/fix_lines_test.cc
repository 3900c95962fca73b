#include "front/fix_lines.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "front/document.h"
#include "front/hints.h"
#include "io/ascii.h"
#include "io/types.h"
#include "state/report.h"
#include "support/whole_ids.h"

namespace topicvet {
namespace {

std::map<MessageId, std::int64_t> NonZero(const MessageDelta& delta) {
  std::map<MessageId, std::int64_t> out;
  for (const auto& [id, count] : delta) {
    if (count != 0) out[id] = count;
  }
  return out;
}

// Lines made anew, taken or dropped at random, change the text's messages
// (and, where they count, its hints) as reading the whole text again
// says: the entry state stepped to where it is as before, the topic
// table's messages on the topics that move, the TAB warning's count.
TEST(FixLinesTest, EveryTrialIsTheWholeTextsChange) {
  static const char* const kLines[] = {".ENTRY A",
                                       ".ENTRY B",
                                       ".ENTRY a",
                                       ".ENTRY LongerThanFifteenBytes",
                                       ".END",
                                       ".end",
                                       ".End  ",
                                       "text",
                                       "",
                                       "a\tb",
                                       "~x~A~",
                                       "~y~b~ ~z~B~",
                                       "~bad",
                                       ".bad",
                                       "~l~longerthanfifteenbytes~",
                                       ".entry C",
                                       "~c~c~",
                                       ".ENTRY B ",
                                       "~u~A ~"};
  std::mt19937 random(44);
  auto line = [&] {
    std::string l = kLines[random() % std::size(kLines)];
    if (random() % 40 == 0) l += std::string(LineMax, 'x') + "\tcut";
    return l + "\r\n";
  };
  for (int round = 0; round < 400; ++round) {
    bool hints = round % 2 == 1;
    std::vector<std::string> base_lines;
    for (int i = 1 + static_cast<int>(random() % 20); i > 0; --i) {
      base_lines.push_back(line());
    }
    std::string base;
    for (const std::string& l : base_lines) base += l;
    Analysis a = Analyze(base);
    ASSERT_EQ(a.kinds.size(), base_lines.size());
    FixLines lines(base, a, hints);
    std::vector<std::string> now = base_lines;
    auto text_of = [](const std::vector<std::string>& parts) {
      std::string t;
      for (const std::string& p : parts) t += p;
      return t;
    };
    for (int step = 0; step < 12; ++step) {
      std::vector<std::string> tried = now;
      std::vector<std::pair<std::size_t, std::string>> made;
      for (std::size_t i = 0; i < now.size(); ++i) {
        if (random() % 4 != 0) continue;
        std::string bytes = line();
        if (random() % 4 == 0) bytes += line();
        tried[i] = bytes;
        made.emplace_back(i, bytes);
      }
      if (made.empty()) continue;
      std::vector<std::pair<std::size_t, const std::string*>> given;
      for (const auto& [i, bytes] : made) given.emplace_back(i, &bytes);
      MessageDelta delta;
      lines.Try(given, delta);
      std::map<MessageId, std::int64_t> want = WholeIds(text_of(tried), hints);
      for (const auto& [id, count] : WholeIds(text_of(now), hints)) {
        want[id] -= count;
      }
      ASSERT_EQ(NonZero(delta), NonZero(want))
          << "hints " << hints << "\nfrom " << ShowControlBytes(text_of(now))
          << "\nto " << ShowControlBytes(text_of(tried));
      if (random() % 2 == 0) {
        lines.Take();
        now = tried;
      } else {
        lines.Drop();
      }
    }
  }
}

// The line an edit stands on, looked for from a guess, is the line that
// the search from nothing finds, or none alike, whatever the guess: bytes
// and ranges anywhere, lines of every length, insertions at a line's start.
TEST(FixLinesTest, ALineFoundFromAGuessIsTheLineFound) {
  std::mt19937 random(45);
  for (int round = 0; round < 200; ++round) {
    std::string base;
    for (int i = static_cast<int>(random() % 12); i > 0; --i) {
      base += std::string(random() % 5, 'x');
      base += random() % 4 == 0 ? "\n" : "\r\n";
    }
    if (random() % 2 == 0) base += "tail";
    Analysis a = Analyze(base);
    FixLines lines(base, a, false);
    for (int probe = 0; probe < 50; ++probe) {
      std::uint64_t begin = random() % (base.size() + 2);
      std::uint64_t end = begin + random() % 4;
      std::size_t guess = random() % (a.kinds.size() + 2);
      ASSERT_EQ(lines.LineOf(begin, end, guess), lines.LineOf(begin, end))
          << ShowControlBytes(base) << " [" << begin << ", " << end << ") from "
          << guess;
    }
  }
}

}  // namespace
}  // namespace topicvet
