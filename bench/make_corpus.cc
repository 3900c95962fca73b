// Writes a help source of a chosen kind and size to standard output, the
// same bytes on every run, for the benchmark and the large-input tests.
//
//   make_corpus realistic BYTES   1,000 topics, entries of 10 to 60 lines of
//                                 words, a link on about a third of the lines
//   make_corpus links BYTES       three links on every line, 2,500 topics
//   make_corpus plain BYTES       the realistic text with every tilde taken
//                                 out: plain lines only
//   make_corpus random BYTES      bytes of every value but 0x1A, which would
//                                 end the input
//   make_corpus entry             one short entry
//   make_corpus topics NAMES      links to NAMES distinct ordinary topics
//   make_corpus flood NAMES       links to NAMES distinct 8-byte topics that
//                                 the index's fixed hash sends to one slot
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kWords[] = {
    "the",    "help",    "file",   "topic",  "open",  "save",   "search",
    "text",   "editor",  "line",   "window", "press", "key",    "menu",
    "choose", "find",    "and",    "to",     "of",    "in",     "a",
    "for",    "with",    "each",   "page",   "print", "select", "copy",
    "paste",  "cursor",  "moves",  "end",    "start", "next",   "last",
    "word",   "options", "dialog", "box",    "shows", "list",   "name",
    "when",   "you",     "can",    "then",   "is",    "not",    "it",
    "this"};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

/// splitmix64: small, fast and the same everywhere.
struct Random {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) {
    return static_cast<int>(Next() % static_cast<unsigned>(n));
  }
};

std::string Topic(int i) {
  std::string digits = std::to_string(i);
  return "Topic" +
         std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits;
}

void Words(Random& rng, std::string& out, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += kWords[rng.Below(kWordCount)];
  }
}

void Link(Random& rng, std::string& out, int topics) {
  out += '~';
  Words(rng, out, 1 + rng.Below(3));
  out += '~';
  out += Topic(rng.Below(topics));
  out += '~';
}

/// One entry of the corpus, CR LF line ends and all.
std::string Entry(Random& rng, int topic, int topics, bool heavy) {
  std::string e = ".ENTRY " + Topic(topic) + "\r\n";
  int lines = 10 + rng.Below(51);
  for (int i = 0; i < lines; ++i) {
    Words(rng, e, 3 + rng.Below(8));
    int links = heavy ? 3 : (rng.Below(3) == 0 ? 1 : 0);
    for (int k = 0; k < links; ++k) {
      e += ' ';
      Link(rng, e, topics);
      e += ' ';
      Words(rng, e, 1 + rng.Below(3));
    }
    e += "\r\n";
  }
  return e + ".END\r\n";
}

/// The inverse of an odd number modulo 2^64, by Newton's iteration.
constexpr std::uint64_t Inverse(std::uint64_t a) {
  std::uint64_t x = a;
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}

/// An 8-byte name whose hash under the topic index's fixed hash has the
/// same 32 high bits as every other such name, so that all land in the
/// same slot of any index of up to 2^32 slots; `low` picks which. Zero
/// when the name would hold a byte that a link target cannot hold (a
/// tilde, CR, LF or 0x1A).
std::uint64_t CollidingName(std::uint32_t low) {
  constexpr std::uint64_t kC1 = 0x9E3779B97F4A7C15ull;
  constexpr std::uint64_t kC2 = 0xC2B2AE3D27D4EB4Full;
  std::uint64_t h = std::uint64_t{0x5EED} << 32 | low;
  std::uint64_t length_word = std::uint64_t{8} << 56;
  std::uint64_t name = (h ^ length_word * kC2) * Inverse(kC1);
  for (int i = 0; i < 8; ++i) {
    auto c = static_cast<unsigned char>(name >> (8 * i));
    if (c == '~' || c == '\r' || c == '\n' || c == 0x1A) return 0;
  }
  return name;
}

/// One entry whose lines link to `count` topics, eight to a line, named by
/// `name_of(i)`.
template <typename NameOf>
int WriteLinks(long long count, NameOf name_of) {
  std::string out = ".ENTRY Links\r\n";
  for (long long i = 0; i < count; ++i) {
    out += "~x~" + name_of(i) + "~ ";
    if (i % 8 == 7 || i + 1 == count) out += "\r\n";
    if (out.size() > (1 << 16)) {
      if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
        return 1;
      out.clear();
    }
  }
  out += ".END\r\n";
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Usage() {
  static_cast<void>(
      std::fputs("usage: make_corpus realistic|links|plain|random BYTES | "
                 "make_corpus topics|flood NAMES | make_corpus entry\n",
                 stderr));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "entry") == 0) {
    return std::fputs(".ENTRY Only\r\nOne ~link~Only~ to itself.\r\n.END\r\n",
                      stdout) < 0 ||
           std::fflush(stdout) != 0;
  }
  if (argc != 3) return Usage();
  if (std::strcmp(argv[1], "topics") == 0) {
    return WriteLinks(std::atoll(argv[2]), [](long long i) {
      std::string name = "T";
      name += std::to_string(i);
      return name;
    });
  }
  if (std::strcmp(argv[1], "flood") == 0) {
    std::uint32_t low = 1;
    return WriteLinks(std::atoll(argv[2]), [&low](long long) {
      std::uint64_t name = 0;
      while (name == 0) name = CollidingName(low++);
      return std::string(reinterpret_cast<const char*>(&name), 8);
    });
  }
  if (std::strcmp(argv[1], "random") == 0) {
    Random rng{7};
    std::string block(1 << 16, '\0');
    for (long long left = std::atoll(argv[2]); left > 0;) {
      for (char& c : block) {
        c = static_cast<char>(rng.Next());
        if (c == 0x1A) c = 0x1B;
      }
      std::size_t n = left < static_cast<long long>(block.size())
                          ? static_cast<std::size_t>(left)
                          : block.size();
      if (std::fwrite(block.data(), 1, n, stdout) != n) return 1;
      left -= static_cast<long long>(n);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  bool heavy = std::strcmp(argv[1], "links") == 0;
  bool plain = std::strcmp(argv[1], "plain") == 0;
  if (!heavy && !plain && std::strcmp(argv[1], "realistic") != 0) {
    return Usage();
  }
  long long want = std::atoll(argv[2]);
  int topics = heavy ? 2500 : 1000;
  Random rng{42};
  long long written = 0;
  for (int i = 0; written < want; ++i) {
    std::string e = Entry(rng, i % topics, topics, heavy);
    if (plain) std::erase(e, '~');
    if (std::fwrite(e.data(), 1, e.size(), stdout) != e.size()) return 1;
    written += static_cast<long long>(e.size());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
