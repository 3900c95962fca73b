// A long random edit script: after every edit, the diagnostics that a
// server which kept its analysis publishes are those of a server opened
// afresh on the same text.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ls/server.h"

namespace topicvet {
namespace {

using nlohmann::json;

constexpr const char* kUri = "file:///nowhere/edit.hlp";

/// How a session reads documents.
struct Reading {
  bool utf8 = false;  ///< positions in bytes, else in UTF-16 units
  json options = json::object();
};

// A server driven within the test: messages go straight to HandleMessage, and what it sends is
// read from the outbox. The constructor sends initialize, so the encoding and the options are
// handed over before Open.
struct Server {
  ServerState s;

  explicit Server(const Reading& setup) {
    json capabilities = json::object();
    if (setup.utf8) {
      // The braces make a JSON array of one string, not a plain string.
      capabilities["general"]["positionEncodings"] = {"utf-8"};
    }
    Send({{"jsonrpc", "2.0"},
          {"id", 0},
          {"method", "initialize"},
          {"params",
           {{"capabilities", capabilities},
            {"initializationOptions", setup.options}}}});
  }

  /// Handles `message`; the diagnostics it published, or null.
  json Send(json message) {
    // Emptied first, so that what is found below was sent while this message was handled.
    s.outbox.clear();
    HandleMessage(s, message);
    json published;
    for (const json& out : s.outbox) {
      json m = Decoded(out);
      // A message without a method, such as a reply, reads as having an empty one and is passed
      // over. Of several publications the last is kept.
      if (m.value("method", "") == "textDocument/publishDiagnostics") {
        published = m["params"];
      }
    }
    return published;
  }

  json Open(const std::string& text) {
    return Send({{"jsonrpc", "2.0"},
                 {"method", "textDocument/didOpen"},
                 {"params",
                  {{"textDocument",
                    {{"uri", kUri}, {"version", 1}, {"text", text}}}}}});
  }
};

/// The protocol position of byte `offset` of `text`: lines end at CR, LF
/// or CR LF; characters count bytes or UTF-16 units.
json PositionIn(const std::string& text, std::size_t offset, bool utf8) {
  std::int64_t line = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Steps over the LF of a pair, which would otherwise count as a second line end.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
      start = i + 1;
    }
  }
  std::int64_t character = 0;
  for (std::size_t i = start; i < offset; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (utf8) {
      ++character;
    } else if ((c & 0xC0) != 0x80) {
      // Only a character's first byte is counted. One of 0xF0 or above begins a four-byte
      // character, which takes a surrogate pair in UTF-16, hence 2.
      character += c >= 0xF0 ? 2 : 1;
    }
  }
  return {{"line", line}, {"character", character}};
}

/// A random offset of `text` where a position can stand: not inside a
/// character, nor between the CR and the LF of a line end.
std::size_t PlaceIn(const std::string& text, std::mt19937& random) {
  // The modulus is one more than the size, so the end of the text can be drawn too, and an empty
  // text gives 0. Stepping back to a character's start also keeps the text valid UTF-8 after an
  // edit, which JSON needs.
  std::size_t at = random() % (text.size() + 1);
  while (at > 0 && at < text.size() &&
         ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 ||
          (text[at - 1] == '\r' && text[at] == '\n'))) {
    --at;
  }
  return at;
}

std::string RandomSource(std::mt19937& random, bool dos_buffer) {
  static const char* const kLines[] = {
      ".ENTRY A", ".ENTRY B", ".ENTRY a", ".ENTRY LongerThanFifteen", ".ENTRY",
      ".END", ".end", ".End ", "text", "", "a\tb", "~x~A~", "~y~B~ ~z~b~",
      "~bad", "x\\~y", "\xc3\xa9t\xc3\xa9 ~\xc3\xa9~A~",
      "~q~LongerThanFifteenToo~",
      // Names of the topic's 15 bytes, or
      // one past them: an edit moves them
      // across the limit.
      ".ENTRY ABCDEFGHIJKLMNO", ".ENTRY ABCDEFGHIJKLMNOP",
      "~q~ABCDEFGHIJKLMNO~ ~r~ABCDEFGHIJKLMNOP~", "\x1a", "nul"};
  std::string source;
  int lines = static_cast<int>(random() % 16);
  for (int i = 0; i < lines; ++i) {
    std::string line = kLines[random() % std::size(kLines)];
    if (line == "nul") line = std::string("n\0l", 3);
    source += line;
    source += dos_buffer ? "\n" : (random() % 6 == 0 ? "\n" : "\r\n");
  }
  return source;
}

// Runs 500 rounds of 40 steps when nothing fails. Each round opens a new document in one kept
// server, and each step sends that server a change and opens the resulting text in a new one.
TEST(EditScriptTest, KeptDiagnosticsAreThoseOfAFreshServer) {
  static const char* const kTyped[] = {"x",
                                       "~",
                                       "\r",
                                       "\n",
                                       "\r\n",
                                       ".ENTRY X\r\n",
                                       ".END\r\n",
                                       ".",
                                       "\t",
                                       "\x1a",
                                       "~a~A~",
                                       "\xc3\xa9",
                                       "\xf0\x9f\x98\x80",
                                       "B",
                                       ".ENTRY ",
                                       ""};
  const std::vector<Reading> setups = {
      {false, json::object()},
      {true, json::object()},
      {false, {{"lineEnds", "dos"}}},
      {true, {{"lineEnds", "asis"}, {"root", {"B", "A"}}}},
      {false, {{"encoding", "latin1"}}},
  };
  // The seed is fixed, so each run draws the same script and a failure can be repeated.
  std::mt19937 random(2033);
  int edits = 0;
  for (int round = 0; edits < 20000; ++round) {
    // The setups take turns, 100 rounds each. Since 5 shares no factor with the 7 and the 97 used
    // below, each setup also meets the bare LF sources and the overlong documents.
    const Reading& setup =
        setups[static_cast<std::size_t>(round) % setups.size()];
    std::string text = RandomSource(random, round % 7 == 3);
    // Now and then a document with more faults than are shown.
    if (round % 97 == 5) {
      for (int i = 0; i < 1100; ++i) text += ".bad\r\n";
    }
    Server kept(setup);
    kept.Open(text);
    int version = 1;
    for (int step = 0; step < 40 && edits < 20000; ++step, ++edits) {
      json changes = json::array();
      int count = random() % 8 == 0 ? 3 : 1;
      // Changes of one message apply in order, each to the text the previous one left. `text` is
      // therefore edited inside this loop, before the next positions are computed.
      for (int c = 0; c < count; ++c) {
        if (random() % 25 == 0) {
          // A client that sends the whole text, with one thing changed.
          std::size_t at = PlaceIn(text, random);
          text.insert(at, kTyped[random() % std::size(kTyped)]);
          changes.push_back({{"text", text}});
          continue;
        }
        std::size_t begin = PlaceIn(text, random);
        std::size_t end = begin;
        // About one change in three replaces or deletes up to 11 bytes; the others insert at
        // `begin`.
        if (random() % 3 == 0) {
          end = std::min(text.size(), begin + random() % 12);
          // The end moves forward, where PlaceIn moves back, so it can't fall before `begin`. In
          // "a\r\nb" with begin 1 and one byte drawn, end 2 lies between CR and LF and becomes 3,
          // so the pair goes as a whole.
          while (end < text.size() &&
                 ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 ||
                  (end > 0 && text[end - 1] == '\r' && text[end] == '\n'))) {
            ++end;
          }
        }
        std::string typed = kTyped[random() % std::size(kTyped)];
        // Both positions are those of the text before this change, so they must be computed ahead
        // of the replace below.
        changes.push_back({{"range",
                            {{"start", PositionIn(text, begin, setup.utf8)},
                             {"end", PositionIn(text, end, setup.utf8)}}},
                           {"text", typed}});
        text.replace(begin, end - begin, typed);
      }
      ++version;
      json published =
          kept.Send({{"jsonrpc", "2.0"},
                     {"method", "textDocument/didChange"},
                     {"params",
                      {{"textDocument", {{"uri", kUri}, {"version", version}}},
                       {"contentChanges", changes}}}});
      Server fresh(setup);
      json want = fresh.Open(text);
      // Had the change published nothing, `published` would be null and this would fail, so a
      // missing answer can't pass for an unchanged list.
      ASSERT_EQ(published["version"], version);
      // Only the lists are compared, in their order: the fresh server opened its document as
      // version 1, so the versions differ.
      ASSERT_EQ(published["diagnostics"], want["diagnostics"])
          << "edit " << edits << " of setup " << round % setups.size()
          << "\ntext: " << json(text).dump() << "\nchanges: " << changes.dump();
    }
  }
}

}  // namespace
}  // namespace topicvet
